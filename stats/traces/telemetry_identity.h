// The telemetry identity setters: each changes one field of the engine's
// common header template, kept by the log report's event writer, so that
// every record written afterwards carries it. Like the event-report
// functions, each takes the engine first and does nothing when the engine
// or its log report is gone. The per-room entries (AddTelemetryRoom,
// SetTelemetryRoomId, ...), the connection id and the device policy setters
// are declared in stats/traces/room_telemetry.h, the device status setter in
// stats/traces/api_call_report.h; they write through the same writer.
#ifndef STATS_TRACES_TELEMETRY_IDENTITY_H_
#define STATS_TRACES_TELEMETRY_IDENTITY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stats/traces/event_report_args.h"

namespace vexo {

class EngineContextRef;

void SetTelemetryDeviceId(const EngineContextRef& engine,
                          const std::string& value);
void SetTelemetryCommonField12(const EngineContextRef& engine, int32_t value);
void SetTelemetryCommonField13(const EngineContextRef& engine, int32_t value);
void SetTelemetryOs(const EngineContextRef& engine, int32_t value);
void SetTelemetryRtcSdkVersion(const EngineContextRef& engine,
                               const std::string& value);
void SetTelemetryTimestamp(const EngineContextRef& engine, int64_t value);
void SetTelemetryRtcSdkGitCommit(const EngineContextRef& engine,
                                 const std::string& value);
void SetTelemetryCommonField20(const EngineContextRef& engine, bool value);
void SetTelemetryServerIp(const EngineContextRef& engine,
                          const std::string& value);
// SetTelemetryConnectionId: stats/traces/room_telemetry.h.
void SetTelemetryConnectSessionId(const EngineContextRef& engine,
                                  const std::string& value);
void SetTelemetryProtocol(const EngineContextRef& engine, int32_t value);
void SetTelemetryRtcSid(const EngineContextRef& engine,
                        const std::string& value);
void SetTelemetryEngineSessionId(const EngineContextRef& engine,
                                 const std::string& value);
void SetTelemetryRtcBusinessId(const EngineContextRef& engine,
                               const std::string& value);
void SetTelemetryAppState(const EngineContextRef& engine, int32_t value);
void SetTelemetryProjectKey(const EngineContextRef& engine,
                            const std::string& value);
void SetTelemetryNetworkType(const EngineContextRef& engine, int32_t value);
void SetTelemetryPeerConnectionIdV1(const EngineContextRef& engine,
                                    const std::string& value);
void SetTelemetryServerIpV1(const EngineContextRef& engine,
                            const std::string& value);
void SetTelemetryConnectionIdV1(const EngineContextRef& engine,
                                const std::string& value);
void SetTelemetryConnectSessionIdV1(const EngineContextRef& engine,
                                    const std::string& value);
void SetTelemetryCommonField35(const EngineContextRef& engine, int32_t value);
void SetTelemetrySrtpType(const EngineContextRef& engine, int32_t value);
void SetTelemetryOsVersion(const EngineContextRef& engine,
                           const std::string& value);
void SetTelemetryAppVersion(const EngineContextRef& engine,
                            const std::string& value);
void SetTelemetryAid(const EngineContextRef& engine, const std::string& value);
void SetTelemetryDeviceModel(const EngineContextRef& engine,
                             const std::string& value);
void SetTelemetryDeviceBrand(const EngineContextRef& engine,
                             const std::string& value);
void SetTelemetryLogSdkGitCommit(const EngineContextRef& engine,
                                 const std::string& value);
void SetTelemetryCommonExtraInfo(const EngineContextRef& engine,
                                 const std::string& value);
void SetTelemetryCommonField912(const EngineContextRef& engine, int32_t value);
void SetTelemetryP2pSessionId(const EngineContextRef& engine,
                              const std::string& value);
void SetTelemetryCommonField977(const EngineContextRef& engine, bool value);
void SetTelemetryServerTime(const EngineContextRef& engine, int64_t value);
void SetTelemetryCommonField1316(const EngineContextRef& engine, int32_t value);
void SetTelemetryWifiFrequency(const EngineContextRef& engine, int32_t value);
// SetTelemetryDeviceStatus: stats/traces/api_call_report.h.
void SetTelemetryMultiLinkStates(const EngineContextRef& engine,
                                 const std::vector<int32_t>& value);
void SetTelemetryRomVersion(const EngineContextRef& engine,
                            const std::string& value);
// SetTelemetryDevicePolicyId: stats/traces/room_telemetry.h.
void SetTelemetryRtcAppId(const EngineContextRef& engine,
                          const std::string& value);

// The room list of the common header: adds the element built from the
// record's present slots unless an equal one is there; removes every equal
// element; overwrites, with the record's present slots, every element for
// which `matches` (required) returns true.
void AddTelemetryRoomInfoList(const EngineContextRef& engine,
                              const RoomInfoEntry& args);
void RemoveTelemetryRoomInfoList(const EngineContextRef& engine,
                                 const RoomInfoEntry& args);
void UpdateTelemetryRoomInfoLists(
    const EngineContextRef& engine,
    const RoomInfoEntry& args,
    const std::function<bool(const RoomInfoEntry&)>& matches);

// The record of (room id, user id, session id) with all three slots set.
RoomInfoEntry MakeRoomInfoListArgs(const std::string& room_id,
                                   const std::string& user_id,
                                   const std::string& session_id);

}  // namespace vexo

#endif  // STATS_TRACES_TELEMETRY_IDENTITY_H_
