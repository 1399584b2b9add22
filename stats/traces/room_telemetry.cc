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
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetRtcBusinessId(business_id);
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
