#include "stats/traces/room_telemetry.h"

#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace room_telemetry {

struct EngineRooms {
  std::map<std::string, TelemetryRoomIdentity> rooms;
  std::vector<std::string> info_list;
  std::string device_policy_id;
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

template <typename F>
void WithIdentity(const EngineContextRef& engine,
                  const std::string& key,
                  F&& f) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto& rooms = Engines()[engine.engine_id()].rooms;
  auto it = rooms.find(key);
  if (it != rooms.end())
    f(it->second);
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
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  room_telemetry::Engines()[engine.engine_id()].rooms.emplace(
      key, TelemetryRoomIdentity());
}

void RemoveTelemetryRoom(const EngineContextRef& engine,
                         const std::string& key) {
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  room_telemetry::Engines()[engine.engine_id()].rooms.erase(key);
}

bool HasTelemetryRoom(const EngineContextRef& engine, const std::string& key) {
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  return room_telemetry::Engines()[engine.engine_id()].rooms.count(key) != 0;
}

bool GetTelemetryRoom(const EngineContextRef& engine,
                      const std::string& key,
                      TelemetryRoomIdentity* identity) {
  bool found = false;
  room_telemetry::WithIdentity(engine, key,
                               [&](const TelemetryRoomIdentity& entry) {
                                 *identity = entry;
                                 found = true;
                               });
  return found;
}

void SetTelemetryRoomId(const EngineContextRef& engine,
                        const std::string& key,
                        const std::string& value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.room_id = value; });
}

void SetTelemetryRoomUserId(const EngineContextRef& engine,
                            const std::string& key,
                            const std::string& value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.user_id = value; });
}

void SetTelemetryRoomSessionId(const EngineContextRef& engine,
                               const std::string& key,
                               const std::string& value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.session_id = value; });
}

void SetTelemetryRoomCallId(const EngineContextRef& engine,
                            const std::string& key,
                            const std::string& value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.call_id = value; });
}

void SetTelemetryRoomVid(const EngineContextRef& engine,
                         const std::string& key,
                         const std::string& value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.vid = value; });
}

void SetTelemetryRoomIntField6(const EngineContextRef& engine,
                               const std::string& key,
                               int32_t value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.int_field6 = value; });
}

void SetTelemetryRoomIntField7(const EngineContextRef& engine,
                               const std::string& key,
                               int32_t value) {
  room_telemetry::WithIdentity(
      engine, key, [&](TelemetryRoomIdentity& e) { e.int_field7 = value; });
}

void AddTelemetryRoomInfoList(const EngineContextRef& engine,
                              const std::string& room_id,
                              const std::string& user_id,
                              const std::string& session_id) {
  std::string entry = room_id + "/" + user_id + "/" + session_id;
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  auto& list = room_telemetry::Engines()[engine.engine_id()].info_list;
  for (const std::string& existing : list) {
    if (existing == entry)
      return;
  }
  list.push_back(entry);
}

void RemoveTelemetryRoomInfoList(const EngineContextRef& engine,
                                 const std::string& room_id,
                                 const std::string& session_id,
                                 const std::string& user_id) {
  std::string entry = room_id + "/" + user_id + "/" + session_id;
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  auto& list = room_telemetry::Engines()[engine.engine_id()].info_list;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == entry) {
      list.erase(it);
      return;
    }
  }
}

std::vector<std::string> TelemetryRoomInfoList(const EngineContextRef& engine) {
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  return room_telemetry::Engines()[engine.engine_id()].info_list;
}

void SetTelemetryDevicePolicyId(const EngineContextRef& engine,
                                const std::string& policy_id) {
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  room_telemetry::Engines()[engine.engine_id()].device_policy_id = policy_id;
}

std::string TelemetryDevicePolicyId(const EngineContextRef& engine) {
  std::lock_guard<std::mutex> lock(room_telemetry::Mutex());
  return room_telemetry::Engines()[engine.engine_id()].device_policy_id;
}

void SetTelemetryBusinessId(const EngineContextRef& engine,
                            const std::string& business_id) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine))
    report->SetBusinessId(business_id);
}

void ReportRtcInvokeStatus(const EngineContextRef& engine,
                           const std::string& key,
                           const std::string& text,
                           int32_t number,
                           const std::string& operation,
                           const std::string& text2,
                           int32_t number2) {
  (void)number2;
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
