#include "stats/traces/room_telemetry.h"

#include <any>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/telemetry_event_writer.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/telemetry_recorder.h"

namespace vexo {
namespace room_telemetry {

struct EngineRooms {
  TelemetrySessionContext session;
};

std::mutex& Mutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::map<int64_t, EngineRooms>& Engines() {
  static auto* engines = new std::map<int64_t, EngineRooms>;
  return *engines;
}

void Write(const EngineContextRef& engine, TelemetryEvent event) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine))
    report->WriteEvent(std::move(event));
}

std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line))
    return std::string();
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
  return line;
}

TelemetryEvent Event(const char* name,
                     int32_t result,
                     const std::string& message) {
  TelemetryEvent event;
  event.event_name = name;
  event.result = result;
  event.message = message;
  return event;
}

std::string Ids(const std::string& a,
                const std::string& b,
                const std::string& c) {
  return a + "|" + b + "|" + c;
}

template <typename F>
void WithSession(const EngineContextRef& engine, F&& f) {
  std::lock_guard<std::mutex> lock(Mutex());
  f(Engines()[engine.engine_id()].session);
}

}  // namespace room_telemetry

void AddTelemetryRoom(const EngineContextRef& engine, const std::string& key) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->AddRoom(key);
}

void RemoveTelemetryRoom(const EngineContextRef& engine,
                         const std::string& key) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->RemoveRoom(key);
}

bool HasTelemetryRoom(const EngineContextRef& engine, const std::string& key) {
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(engine);
  return recorder && recorder->Room(key).has_value();
}

bool GetTelemetryRoom(const EngineContextRef& engine,
                      const std::string& key,
                      TelemetryRoomIdentity* identity) {
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(engine);
  std::optional<TelemetryRoomInfo> room =
      recorder ? recorder->Room(key) : std::nullopt;
  if (!room)
    return false;
  identity->room_id = room->room_id.value_or(std::string());
  identity->user_id = room->user_id.value_or(std::string());
  identity->session_id = room->rtc_session_id.value_or(std::string());
  identity->call_id = room->rtc_call_id.value_or(std::string());
  identity->vid = room->rtc_vid.value_or(std::string());
  identity->multi_chat_mode = room->multi_chat_mode.value_or(false);
  identity->channel_role = room->channel_role.value_or(0);
  return true;
}

void SetTelemetryRoomId(const EngineContextRef& engine,
                        const std::string& key,
                        const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomId(key, value);
}

void SetTelemetryRoomUserId(const EngineContextRef& engine,
                            const std::string& key,
                            const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomUserId(key, value);
}

void SetTelemetryRoomSessionId(const EngineContextRef& engine,
                               const std::string& key,
                               const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomSessionId(key, value);
}

void SetTelemetryRoomCallId(const EngineContextRef& engine,
                            const std::string& key,
                            const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomCallId(key, value);
}

void SetTelemetryRoomVid(const EngineContextRef& engine,
                         const std::string& key,
                         const std::string& value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomVid(key, value);
}

void SetTelemetryRoomMultiChatMode(const EngineContextRef& engine,
                                   const std::string& key,
                                   bool value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomFlag41(key, value);
}

void SetTelemetryRoomChannelRole(const EngineContextRef& engine,
                                 const std::string& key,
                                 int32_t value) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRoomField42(key, value);
}

std::vector<std::string> TelemetryRoomInfoList(const EngineContextRef& engine) {
  std::vector<std::string> list;
  if (std::shared_ptr<RecordingTelemetryEventWriter> recorder =
          GetTelemetryRecorder(engine)) {
    for (const TelemetryRoomInfoListElement& e : recorder->RoomInfoLists())
      list.push_back(e.room_id.value_or(std::string()) + "/" +
                     e.user_id.value_or(std::string()) + "/" +
                     e.rtc_session_id.value_or(std::string()));
  }
  return list;
}

void SetTelemetryDevicePolicyId(const EngineContextRef& engine,
                                const std::string& policy_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetDevicePolicyId(policy_id);
}

std::string TelemetryDevicePolicyId(const EngineContextRef& engine) {
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(engine);
  std::optional<std::any> field =
      recorder ? recorder->CommonField(1543) : std::nullopt;
  const std::string* text =
      field ? std::any_cast<std::string>(&*field) : nullptr;
  return text ? *text : std::string();
}

void SetTelemetryBusinessId(const EngineContextRef& engine,
                            const std::string& business_id) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine)) {
    // The older flat events still stamp the business id themselves.
    report->SetBusinessId(business_id);
    report->GetEventWriter()->SetRtcBusinessId(business_id);
  }
}

void ReportRtcInvokeStatus(const EngineContextRef& engine,
                           const std::string& key,
                           const std::string& text,
                           int32_t number,
                           const std::string& operation,
                           const std::string& text2,
                           int32_t number2) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcInvokeStatus(key, text, number, operation, text2, number2);
  // The flat event stays for the readers not yet moved to the writer.
  TelemetryEvent event;
  event.event_name = "RtcInvokeStatusMessage";
  event.room_key = key;
  event.sdk_api_name = operation;
  event.result = number;
  event.message = text;
  event.stream_id = text2;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcError(const EngineContextRef& engine,
                    const std::string& key,
                    const std::string& message,
                    int32_t code) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcError(key, message, code);
  // The flat event stays for the readers not yet moved to the writer.
  TelemetryEvent event;
  event.event_name = "RtcErrorMessage";
  event.room_key = key;
  event.result = code;
  event.message = message;
  room_telemetry::Write(engine, std::move(event));
}

void ReportMultiLinkStatus(const EngineContextRef& engine,
                           const std::string& message,
                           int32_t status,
                           const std::string& connection_id) {
  TelemetryEvent event;
  event.event_name = "RtcMultiLinkStatusMessage";
  event.result = status;
  event.message = message;
  event.host = connection_id;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcIceWorkerInvoke(const EngineContextRef& engine,
                              const std::string& key,
                              const std::string& connection_id) {
  TelemetryEvent event;
  event.event_name = "RtcIceWorkerInvokeMessage";
  event.room_key = key;
  event.message = connection_id;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcSendSignaling(const EngineContextRef& engine,
                            const std::string& key,
                            int32_t first,
                            int32_t second,
                            int32_t third,
                            int32_t fourth,
                            int32_t fifth) {
  TelemetryEvent event;
  event.event_name = "RtcSendSignalingMessage";
  event.room_key = key;
  event.result = second;
  event.message = std::to_string(first) + "|" + std::to_string(second) + "|" +
                  std::to_string(third) + "|" + std::to_string(fourth) + "|" +
                  std::to_string(fifth);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcSignaling(const EngineContextRef& engine,
                        const std::string& key,
                        int32_t code,
                        const std::string& message,
                        int32_t signaling_event,
                        const std::string& event_session_id,
                        const std::string& stream_id,
                        const std::string& stream_user_id,
                        const std::string& user_id,
                        bool down,
                        int64_t elapsed_ms,
                        int32_t half_rtt,
                        bool is_screen,
                        const std::string& audio_session_id) {
  (void)event_session_id;
  (void)stream_id;
  (void)stream_user_id;
  (void)user_id;
  (void)down;
  (void)half_rtt;
  (void)is_screen;
  (void)audio_session_id;
  TelemetryEvent event;
  event.event_name = "RtcSignalingMessage";
  event.room_key = key;
  event.sdk_api_name = std::to_string(signaling_event);
  event.result = code;
  event.message = message;
  event.rtt_ms = elapsed_ms;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcJoinRoom(const EngineContextRef& engine,
                       const std::string& key,
                       int32_t result,
                       const std::string& device_model,
                       const std::string& device_maker,
                       int64_t elapsed_ms) {
  TelemetryEvent event;
  event.event_name = "RtcJoinRoomMessage";
  event.room_key = key;
  event.result = result;
  event.message =
      device_model + "|" + device_maker + "|" + std::to_string(elapsed_ms);
  room_telemetry::Write(engine, std::move(event));
}

void ReportJoinRoom(const EngineContextRef& engine,
                    const std::string& key,
                    int32_t phase,
                    uint64_t join_start_ms,
                    bool success,
                    int32_t reason,
                    int32_t uptime_s,
                    bool no_cached_config,
                    int64_t elapsed_ms,
                    bool has_cloud_proxy) {
  TelemetryEvent event;
  event.event_name = "JoinRoomMessage";
  event.room_key = key;
  event.stage = phase;
  event.result = reason;
  event.rtt_ms = elapsed_ms;
  event.create_time_ms = static_cast<int64_t>(join_start_ms);
  event.message =
      std::to_string(phase) + "|" + std::to_string(join_start_ms) + "|" +
      (success ? "1" : "0") + "|" + std::to_string(reason) + "|" +
      std::to_string(uptime_s) + "|" + (no_cached_config ? "1" : "0") + "|" +
      std::to_string(elapsed_ms) + "|" + (has_cloud_proxy ? "1" : "0");
  room_telemetry::Write(engine, std::move(event));
}

void ReportRoomLeaveEvent(const EngineContextRef& engine,
                          const std::string& key,
                          const std::string& text,
                          int64_t elapsed_ms) {
  TelemetryEvent event;
  event.event_name = "RoomLeaveMessage";
  event.room_key = key;
  event.sdk_api_name = text;
  event.message = std::to_string(elapsed_ms);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRoomApiEvent(const EngineContextRef& engine,
                        const std::string& key,
                        const std::string& text,
                        int32_t code,
                        const std::string& api_name,
                        const std::string& text2) {
  (void)text2;
  TelemetryEvent event;
  event.event_name = "RoomApiEventMessage";
  event.room_key = key;
  event.sdk_api_name = api_name;
  event.result = code;
  event.message = text;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcStreamStep(const EngineContextRef& engine,
                         const std::string& event_name,
                         const std::string& key,
                         int32_t code,
                         const std::string& event_session_id,
                         int64_t elapsed_ms) {
  TelemetryEvent event;
  event.event_name = event_name;
  event.room_key = key;
  event.result = code;
  event.message = event_session_id;
  event.rtt_ms = elapsed_ms;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcRecvAnswer(const EngineContextRef& engine,
                         const std::string& room_key,
                         int32_t code,
                         bool not_full_answer,
                         int32_t answer_value,
                         bool not_up,
                         const std::string& stream_id,
                         const std::string& user_id,
                         const std::string& event_session_id,
                         int64_t elapsed_ms,
                         const std::string& media_server_ip,
                         bool screen,
                         const std::string& audio_session_id) {
  TelemetryEvent event =
      room_telemetry::Event("RtcRecvAnswerMessage", code, event_session_id);
  event.room_key = room_key;
  event.sdk_api_name =
      room_telemetry::Ids(stream_id, user_id, audio_session_id);
  event.rtt_ms = elapsed_ms;
  event.host = media_server_ip;
  event.stage = screen ? 1 : 0;
  // The telemetry record has no fields for the answer's kind, number and
  // direction.
  (void)not_full_answer, (void)answer_value, (void)not_up;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcBeginCreateOffer(const EngineContextRef& engine,
                               const std::string& room_key,
                               int32_t direction,
                               const std::string& stream_id,
                               const std::string& stream_user_id,
                               const std::string& pc_session_id,
                               bool screen) {
  TelemetryEvent event =
      room_telemetry::Event("RtcBeginCreateOfferMessage", direction, "");
  event.room_key = room_key;
  event.sdk_api_name =
      room_telemetry::Ids(stream_id, stream_user_id, pc_session_id);
  event.stage = screen ? 1 : 0;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcIceState(const EngineContextRef& engine,
                       const std::string& message,
                       int64_t code,
                       int32_t kind,
                       const std::string& stream_id,
                       const std::string& stream_user_id,
                       const std::string& peer_connection_id,
                       const std::string& pc_session_id,
                       int64_t value,
                       const std::string& media_server_ip,
                       const std::string& ice_config,
                       const std::string& proxy_server) {
  TelemetryEvent event = room_telemetry::Event(
      "RtcIceStateMessage", static_cast<int32_t>(code), message);
  event.stage = kind;
  event.sdk_api_name =
      room_telemetry::Ids(stream_id, stream_user_id, peer_connection_id) + "|" +
      room_telemetry::Ids(pc_session_id, ice_config, proxy_server);
  event.host = media_server_ip;
  event.rtt_ms = value;
  room_telemetry::Write(engine, std::move(event));
}

std::string GetDeviceModel() {
  std::string model =
      room_telemetry::ReadFirstLine("/sys/class/dmi/id/product_name");
  return model.empty() ? "unknown" : model;
}

std::string GetDeviceBrand() {
  std::string maker =
      room_telemetry::ReadFirstLine("/sys/class/dmi/id/sys_vendor");
  return maker.empty() ? "unknown" : maker;
}

void ReportRtcGetAccess(const EngineContextRef& engine,
                        int32_t code,
                        const std::string& message,
                        int64_t elapsed_ms,
                        int32_t type,
                        const std::string& host,
                        const std::string& ip,
                        const std::string& request_id,
                        const std::string& connect_session_id,
                        const std::string& conn_session_id,
                        int32_t refresh,
                        bool cloud_proxy) {
  TelemetryEvent event =
      room_telemetry::Event("RtcGetAccessMessage", code, message);
  event.rtt_ms = elapsed_ms;
  event.host = host + "|" + ip;
  event.sdk_api_name =
      room_telemetry::Ids(request_id, connect_session_id, conn_session_id);
  event.stage = type;
  event.device_status = refresh * 2 + (cloud_proxy ? 1 : 0);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcGetAccessPhase(const EngineContextRef& engine,
                             const std::string& message,
                             int32_t phase,
                             int64_t elapsed_ms,
                             const std::string& host,
                             const std::string& ip,
                             int32_t refresh,
                             const std::string& request_id,
                             const std::string& connect_session_id,
                             const std::string& conn_session_id,
                             const std::string& proxy,
                             int32_t proxy_state,
                             bool cloud_proxy) {
  TelemetryEvent event =
      room_telemetry::Event("RtcGetAccessPhaseMessage", phase, message);
  event.rtt_ms = elapsed_ms;
  event.host = host + "|" + ip + "|" + proxy;
  event.sdk_api_name =
      room_telemetry::Ids(request_id, connect_session_id, conn_session_id);
  event.stage = proxy_state;
  event.device_status = refresh * 2 + (cloud_proxy ? 1 : 0);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcPreIceState(const EngineContextRef& engine,
                          const std::string& state_name,
                          int32_t state,
                          const std::string& ip,
                          const std::string& connection_id,
                          const std::string& conn_session_id,
                          const std::string& proxy_server) {
  TelemetryEvent event =
      room_telemetry::Event("RtcPreIceStateMessage", state, state_name);
  event.host = ip;
  event.sdk_api_name =
      room_telemetry::Ids(connection_id, conn_session_id, proxy_server);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcPreIce(const EngineContextRef& engine,
                     const std::string& message,
                     int32_t kind,
                     int64_t elapsed_ms,
                     int64_t total_elapsed_ms,
                     const std::string& ip,
                     const std::string& channel_id,
                     const std::string& batch_id,
                     const std::string& conn_session_id,
                     bool is_cache,
                     bool is_reconnect,
                     bool encrypted,
                     int32_t cache_kind,
                     bool cloud_proxy) {
  TelemetryEvent event =
      room_telemetry::Event("RtcPreIceMessage", kind, message);
  event.rtt_ms = elapsed_ms;
  event.create_time_ms = total_elapsed_ms;
  event.host = ip;
  event.sdk_api_name =
      room_telemetry::Ids(channel_id, batch_id, conn_session_id);
  event.stage = cache_kind;
  event.device_status = (is_cache ? 1 : 0) | (is_reconnect ? 2 : 0) |
                        (encrypted ? 4 : 0) | (cloud_proxy ? 8 : 0);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcPreConnection(const EngineContextRef& engine,
                            const std::string& message,
                            int32_t reason,
                            int64_t elapsed_ms,
                            const std::string& conn_session_id,
                            bool is_cache,
                            bool is_reconnect,
                            bool cloud_proxy) {
  TelemetryEvent event =
      room_telemetry::Event("RtcPreConnectionMessage", reason, message);
  event.rtt_ms = elapsed_ms;
  event.sdk_api_name = conn_session_id;
  event.device_status =
      (is_cache ? 1 : 0) | (is_reconnect ? 2 : 0) | (cloud_proxy ? 8 : 0);
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcNodeChange(const EngineContextRef& engine,
                         int32_t code,
                         const std::string& content,
                         int32_t reason,
                         const std::string& ip,
                         const std::string& connection_id,
                         const std::string& conn_session_id) {
  TelemetryEvent event =
      room_telemetry::Event("RtcNodeChangeMessage", code, content);
  event.stage = reason;
  event.host = ip;
  event.sdk_api_name =
      room_telemetry::Ids(connection_id, conn_session_id, std::string());
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcSignalingSendFeedback(const EngineContextRef& engine,
                                    int32_t code,
                                    const std::string& text) {
  room_telemetry::Write(
      engine,
      room_telemetry::Event("RtcSignalingSendFeedbackMessage", code, text));
}

void ReportRtcTransportStatistics(const EngineContextRef& engine,
                                  const std::string& transport_json,
                                  const std::string& media_server_ip) {
  TelemetryEvent event =
      room_telemetry::Event("RtcTransportStatisticsMessage", 0, transport_json);
  event.host = media_server_ip;
  room_telemetry::Write(engine, std::move(event));
}

void ReportSignalingMsgError(const EngineContextRef& engine,
                             int32_t code,
                             const std::string& content,
                             int32_t reason) {
  TelemetryEvent event =
      room_telemetry::Event("RtcSignalingMsgErrorMessage", reason, content);
  event.stage = code;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcMultiLinkConfig(const EngineContextRef& engine,
                              const std::string& message,
                              int32_t kind) {
  room_telemetry::Write(
      engine,
      room_telemetry::Event("RtcMultiLinkConfigMessage", kind, message));
}

void ReportRtcInterruptState(const EngineContextRef& engine,
                             int32_t count,
                             int32_t state,
                             int32_t reason,
                             int32_t error) {
  TelemetryEvent event = room_telemetry::Event(
      "RtcInterruptStateMessage", state,
      "count: " + std::to_string(count) + ", state: " + std::to_string(state) +
          ", reason: " + std::to_string(reason) +
          ", error: " + std::to_string(error));
  event.stage = reason;
  room_telemetry::Write(engine, std::move(event));
}

void ReportRtcReportPreIceResult(const EngineContextRef& engine,
                                 int32_t code,
                                 const std::string& body,
                                 const std::string& url) {
  TelemetryEvent event =
      room_telemetry::Event("RtcReportPreIceResultMessage", code, body);
  event.host = url;
  room_telemetry::Write(engine, std::move(event));
}

void SetTelemetryMediaServerIp(const EngineContextRef& engine,
                               const std::string& ip) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.media_server_ip = ip; });
}

void SetTelemetryConnectionId(const EngineContextRef& engine,
                              const std::string& id) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.connection_id = id; });
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetConnectionId(id);
}

void SetTelemetryConnSessionId(const EngineContextRef& engine,
                               const std::string& id) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.conn_session_id = id; });
}

void SetTelemetryConnectionKind(const EngineContextRef& engine, int32_t kind) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.connection_kind = kind; });
}

void SetTelemetryEncryptionKind(const EngineContextRef& engine, int32_t kind) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.encryption_kind = kind; });
}

void SetTelemetryPeerMode(const EngineContextRef& engine, bool peer_mode) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.peer_mode = peer_mode; });
}

void SetTelemetryIceProtocol(const EngineContextRef& engine, int32_t protocol) {
  room_telemetry::WithSession(
      engine, [&](TelemetrySessionContext& c) { c.ice_protocol = protocol; });
}

void SetTelemetryMultiLinkSwitches(const EngineContextRef& engine,
                                   const std::vector<int32_t>& switches) {
  room_telemetry::WithSession(engine, [&](TelemetrySessionContext& c) {
    c.multi_link_switches = switches;
  });
}

TelemetrySessionContext GetTelemetrySessionContext(
    const EngineContextRef& engine) {
  TelemetrySessionContext copy;
  room_telemetry::WithSession(engine,
                              [&](TelemetrySessionContext& c) { copy = c; });
  return copy;
}

}  // namespace vexo
