#include "stats/traces/telemetry_identity.h"

#include <memory>

#include "rtc/util/logsdk/telemetry_event_writer.h"
#include "stats/traces/event_reports.h"

namespace vexo {

void SetTelemetryDeviceId(const EngineContextRef& engine,
                          const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetDeviceId(std::string(value));
}

void SetTelemetryCommonField12(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonField12(value);
}

void SetTelemetryCommonField13(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonField13(value);
}

void SetTelemetryOs(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetOs(value);
}

void SetTelemetryRtcSdkVersion(const EngineContextRef& engine,
                               const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRtcSdkVersion(std::string(value));
}

void SetTelemetryTimestamp(const EngineContextRef& engine, int64_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetEventTimeMs(value);
}

void SetTelemetryRtcSdkGitCommit(const EngineContextRef& engine,
                                 const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRtcSdkGitCommit(std::string(value));
}

void SetTelemetryCommonField20(const EngineContextRef& engine, bool value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonFlag20(value);
}

void SetTelemetryServerIp(const EngineContextRef& engine,
                          const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetServerIp(std::string(value));
}

void SetTelemetryConnectSessionId(const EngineContextRef& engine,
                                  const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetConnectSessionId(std::string(value));
}

void SetTelemetryProtocol(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetProtocol(value);
}

void SetTelemetryRtcSid(const EngineContextRef& engine,
                        const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRtcSid(std::string(value));
}

void SetTelemetryEngineSessionId(const EngineContextRef& engine,
                                 const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetEngineSessionId(std::string(value));
}

void SetTelemetryRtcBusinessId(const EngineContextRef& engine,
                               const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRtcBusinessId(std::string(value));
}

void SetTelemetryAppState(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonField28(value);
}

void SetTelemetryProjectKey(const EngineContextRef& engine,
                            const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetProjectKey(std::string(value));
}

void SetTelemetryNetworkType(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetNetworkType(value);
}

void SetTelemetryPeerConnectionIdV1(const EngineContextRef& engine,
                                    const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetPeerConnectionIdV1(std::string(value));
}

void SetTelemetryServerIpV1(const EngineContextRef& engine,
                            const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetServerIpV1(std::string(value));
}

void SetTelemetryConnectionIdV1(const EngineContextRef& engine,
                                const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetConnectionIdV1(std::string(value));
}

void SetTelemetryConnectSessionIdV1(const EngineContextRef& engine,
                                    const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetConnectSessionIdV1(std::string(value));
}

void SetTelemetryCommonField35(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonField35(value);
}

void SetTelemetrySrtpType(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetSrtpType(value);
}

void SetTelemetryOsVersion(const EngineContextRef& engine,
                           const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetOsVersion(std::string(value));
}

void SetTelemetryAppVersion(const EngineContextRef& engine,
                            const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetAppVersion(std::string(value));
}

void SetTelemetryAid(const EngineContextRef& engine, const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetAid(std::string(value));
}

void SetTelemetryDeviceModel(const EngineContextRef& engine,
                             const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetDeviceModel(std::string(value));
}

void SetTelemetryDeviceBrand(const EngineContextRef& engine,
                             const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetDeviceBrand(std::string(value));
}

void SetTelemetryLogSdkGitCommit(const EngineContextRef& engine,
                                 const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetLogSdkGitCommit(std::string(value));
}

void SetTelemetryCommonExtraInfo(const EngineContextRef& engine,
                                 const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonExtraInfo(std::string(value));
}

void SetTelemetryCommonField912(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonField912(value);
}

void SetTelemetryP2pSessionId(const EngineContextRef& engine,
                              const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetP2pSessionId(std::string(value));
}

void SetTelemetryCommonField977(const EngineContextRef& engine, bool value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetCommonFlag977(value);
}

void SetTelemetryServerTime(const EngineContextRef& engine, int64_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetServerTime(value);
}

void SetTelemetryCommonField1316(const EngineContextRef& engine,
                                 int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRtcEnvType(value);
}

void SetTelemetryWifiFrequency(const EngineContextRef& engine, int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetWifiFrequency(value);
}

void SetTelemetryMultiLinkStates(const EngineContextRef& engine,
                                 const std::vector<int32_t>& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetMultiLinkList(value);
}

void SetTelemetryRomVersion(const EngineContextRef& engine,
                            const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRomVersion(std::string(value));
}

void SetTelemetryRtcAppId(const EngineContextRef& engine,
                          const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetAppId(std::string(value));
}

void AddTelemetryRoomInfoList(const EngineContextRef& engine,
                              const RoomInfoEntry& args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->AddRoomInfoList(args);
}

void RemoveTelemetryRoomInfoList(const EngineContextRef& engine,
                                 const RoomInfoEntry& args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->RemoveRoomInfoList(args);
}

void UpdateTelemetryRoomInfoLists(
    const EngineContextRef& engine,
    const RoomInfoEntry& args,
    const std::function<bool(const RoomInfoEntry&)>& matches) {
  if (!matches)
    return;
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->UpdateRoomInfoLists(args, matches);
}

RoomInfoEntry MakeRoomInfoListArgs(const std::string& room_id,
                                   const std::string& user_id,
                                   const std::string& session_id) {
  RoomInfoEntry args;
  args.room_id = MakeEventSlot(room_id);
  args.user_id = MakeEventSlot(user_id);
  args.rtc_session_id = MakeEventSlot(session_id);
  return args;
}

}  // namespace vexo
