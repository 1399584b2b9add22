#include "engine/game/game_rtc_engine.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "engine/game/game_rtc_event_handler_manager.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "room/connection/signaling_manager.h"
#include "room/game/game_message_body.h"
#include "room/manager/room_manager.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/webrtc_log_sink.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/room_stats_log.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/telemetry_identity.h"
#include "vexortc/vexo_rtc_audio_device_manager.h"
#include "vexortc/vexo_rtc_device_collection.h"

namespace vexo {
namespace game_rtc_engine {

constexpr char kSourceFile[] = "game_rtc_engine";
constexpr int32_t kRoomCallbackType = 0x10005;
constexpr int32_t kRegisterAckType = 0x20001;
constexpr int32_t kRegisterPushType = 0x20002;
constexpr int32_t kForwardedAckType = 0x20003;
constexpr int32_t kForwardedPushType = 0x20004;
constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kEngineDataCallbackType = 0x10008;
constexpr int32_t kJoinAckKind = 1;
constexpr char kRoomCallbackSubscriber[] = "gameRoomCallback";
constexpr char kPushSubscriber[] = "pushExtensionEvent";
constexpr char kAckSubscriber[] = "pushExtensionAck";
// Device texts: 512 octets each, at most 511 characters and a NUL.
constexpr size_t kDeviceTextSize = 512;
constexpr size_t kDeviceEntrySize = 2 * kDeviceTextSize;

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

const char* Flag(bool value) {
  return value ? "1" : "0";
}

bool ParseJson(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

std::string RoomIdOf(const Json::Value& body) {
  if (body.isObject() && body["roomId"].isString())
    return body["roomId"].asString();
  return std::string();
}

// Copies at most 511 characters and a NUL into a 512-octet half.
void CopyDeviceText(char* target, const char* source) {
  const size_t length = strnlen(source, kDeviceTextSize - 1);
  memcpy(target, source, length);
  target[length] = '\0';
}

// The interface addresses of the live game voice engines.
std::mutex& LiveEnginesMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::set<const void*>& LiveEngines() {
  static std::set<const void*>* engines = new std::set<const void*>();
  return *engines;
}

// The engine's telemetry room key, which the room manager keeps (the
// joined room's key, or empty).
std::string EngineRoomKey(const EngineContextRef& engine) {
  std::shared_ptr<RoomManager> rooms = GetRoomManager(engine).lock();
  return rooms ? rooms->room_key() : std::string();
}

void StopHandlerManager(const std::shared_ptr<EngineContextRef>& engine) {
  if (std::shared_ptr<GameRTCEventHandlerManager> manager =
          GetGameRTCEventHandlerManager(*engine))
    manager->Stop();
}

}  // namespace game_rtc_engine

namespace gre = game_rtc_engine;

GameVoiceEngine::GameVoiceEngine(
    const std::shared_ptr<EngineContextRef>& engine)
    : engine_(engine) {
  std::lock_guard<std::mutex> lock(gre::LiveEnginesMutex());
  gre::LiveEngines().insert(static_cast<vexortc::IGameVoiceEngine*>(this));
}

GameVoiceEngine::~GameVoiceEngine() {
  {
    std::lock_guard<std::mutex> lock(gre::LiveEnginesMutex());
    gre::LiveEngines().erase(static_cast<vexortc::IGameVoiceEngine*>(this));
  }
  // No guarded task, bus handler or monitor callback runs after this.
  Invalidate();
  audio_kit_.reset();
  device_observer_.reset();
  network_monitor_.reset();
  std::map<std::string, std::shared_ptr<GameRtcRoom>> rooms;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    rooms.swap(rooms_);
  }
}

void GameVoiceEngine::Initialize(const char* app_id, const char* parameters) {
  app_id_ = gre::Text(app_id);
  audio_kit_ = std::make_unique<AudioKitImplBase>(*engine_);
  PostWorkerTask(VEXO_FROM_HERE, [this] { StartupTask(); });
  if (parameters)
    SetRuntimeParameters(parameters);
  std::string text = "{ app_id: " + app_id_;
  if (parameters)
    text += ", params: " + std::string(parameters);
  ReportApiCall("", "GStartup", text + "}");
  auto subscribe = [this](int32_t type, const char* name,
                          void (GameVoiceEngine::*member)(const BusMessage&)) {
    MessageBus::Subscribe(type, Wrap([this, member](const BusMessage& message) {
                            (this->*member)(message);
                          }),
                          name, *engine_);
  };
  subscribe(gre::kRoomCallbackType, gre::kRoomCallbackSubscriber,
            &GameVoiceEngine::OnGameRoomCallback);
  subscribe(gre::kForwardedPushType, gre::kPushSubscriber,
            &GameVoiceEngine::OnPushExtensionEvent);
  subscribe(gre::kForwardedAckType, gre::kAckSubscriber,
            &GameVoiceEngine::OnPushExtensionAck);
  BusMessage(gre::kRegisterAckType, VEXO_FROM_HERE)
      .AddParam("register_type", MakeIntTextParam(gre::kJoinAckKind))
      .Post(*engine_);
  for (const char* name :
       {"gameServerMessage", "userConnection", "onUpdateUserAttributes"}) {
    BusMessage(gre::kRegisterPushType, VEXO_FROM_HERE)
        .AddParam("register_type", MakeTextParam(name))
        .Post(*engine_);
  }
}

void GameVoiceEngine::SetRuntimeParameters(const char* parameters) {
  Json::Value root;
  if (!parameters || !gre::ParseJson(parameters, &root) || !root.isObject())
    return;
  const Json::Value& extra = root["rtc.common_extra_info"];
  if (extra.isString())
    SetTelemetryCommonExtraInfo(*engine_, extra.asString());
}

void GameVoiceEngine::PostWorkerTask(const SourceLocation& location,
                                     std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_->GetWorkerQueue().lock();
  if (!queue || !task)
    return;
  queue->PostTask(location, Wrap(std::move(task)));
}

void GameVoiceEngine::ReportApiCall(const std::string& room_key,
                                    const std::string& name,
                                    const std::string& params) {
  ReportRtcSdkApiCall(*engine_, room_key, name, 0, params);
}

// Bus subscribers.

void GameVoiceEngine::OnGameRoomCallback(const BusMessage& message) {
  BusMessage copy(message);
  PostWorkerTask(VEXO_FROM_HERE, [this, copy] { RoomCallbackTask(copy); });
}

void GameVoiceEngine::OnPushExtensionEvent(const BusMessage& message) {
  const std::string* name = BusParamByName<std::string>(message, "sig_name");
  const std::string* text = BusParamByName<std::string>(message, "push_name");
  if (!name || !text)
    return;
  if (*name != "userConnection" && *name != "onUpdateUserAttributes")
    return;
  Json::Value body;
  if (!gre::ParseJson(*text, &body))
    return;
  std::string room_id = gre::RoomIdOf(body);
  std::string event = *name;
  PostWorkerTask(VEXO_FROM_HERE, [this, room_id, event, body] {
    UserEventTask(room_id, event, body);
  });
}

void GameVoiceEngine::OnPushExtensionAck(const BusMessage& message) {
  const int32_t* kind = BusParamByName<int32_t>(message, "sig_name");
  const std::string* text = BusParamByName<std::string>(message, "push_name");
  if (!kind || !text)
    return;
  Json::Value body;
  if (!gre::ParseJson(*text, &body))
    return;
  std::string room_id = gre::RoomIdOf(body);
  const int32_t ack_kind = *kind;
  PostWorkerTask(VEXO_FROM_HERE, [this, room_id, ack_kind, body] {
    AckTask(room_id, ack_kind, body);
  });
}

void GameVoiceEngine::OnNetworkTypeChanged(int32_t type,
                                           const std::string& extra_info) {
  PostWorkerTask(VEXO_FROM_HERE, [this, type, extra_info] {
    NetworkTypeTask(type, extra_info);
  });
}

// Room table.

std::shared_ptr<GameRtcRoom> GameVoiceEngine::FindRoom(
    const std::string& room_id) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto it = rooms_.find(room_id);
  return it == rooms_.end() ? nullptr : it->second;
}

std::vector<std::pair<std::string, std::shared_ptr<GameRtcRoom>>>
GameVoiceEngine::TableCopy() {
  std::lock_guard<std::mutex> lock(table_mutex_);
  std::vector<std::pair<std::string, std::shared_ptr<GameRtcRoom>>> copy;
  for (const auto& entry : rooms_) {
    if (entry.second)
      copy.push_back(entry);
  }
  return copy;
}

std::vector<std::shared_ptr<GameRtcRoom>> GameVoiceEngine::Rooms() {
  std::vector<std::shared_ptr<GameRtcRoom>> rooms;
  for (const auto& entry : TableCopy())
    rooms.push_back(entry.second);
  return rooms;
}

// Rooms and dual-room mode.

std::shared_ptr<GameRtcRoom> GameVoiceEngine::CreateGameRoom(
    const std::string& room_id,
    const vexortc::GameJoinRoomConfig& config) {
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    if (rooms_.count(room_id))
      return nullptr;
  }
  const std::string params = "{room_id: " + room_id + "}";
  AddTelemetryRoom(*engine_, room_id);
  SetTelemetryRoomId(*engine_, room_id, room_id);
  ReportRtcInvokeStatus(*engine_, room_id, params, 0, "CreateRtcRoom", "", 0);
  if (std::shared_ptr<RoomManager> manager = GetRoomManager(*engine_).lock())
    manager->set_auto_publish(false);
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(*engine_))
    properties->SetAutoPublish(false);
  ReportApiCall(room_id, "CreateRtcRoom", params);
  if (config.room_type == 1)
    return std::make_shared<GameRtcTeamRoom>(
        *engine_, room_id, config.enable_range_audio,
        config.enable_spatial_audio, config.enable_remote_orient);
  if (config.room_type == 0)
    return std::make_shared<GameRtcBasicRoom>(*engine_, room_id,
                                              config.enable_spatial_audio,
                                              config.enable_remote_orient);
  return nullptr;
}

std::string GameVoiceEngine::GetRoomTelemetryKey(const std::string& room_id) {
  std::shared_ptr<GameRtcRoom> room = FindRoom(room_id);
  if (!room)
    return std::string();
  std::string session = room->GetSessionId();
  return session.empty() ? room_id : room_id + "_" + session;
}

void GameVoiceEngine::AddRoomTelemetry(const std::string& room_id,
                                       const std::string& user_id,
                                       const std::string& session_id) {
  const std::string key =
      session_id.empty() ? room_id : room_id + "_" + session_id;
  AddTelemetryRoom(*engine_, key);
  SetTelemetryRoomId(*engine_, key, room_id);
  SetTelemetryRoomUserId(*engine_, key, user_id);
  SetTelemetryRoomSessionId(*engine_, key, session_id);
  SetTelemetryRoomChannelRole(*engine_, key, 0);
  if (std::shared_ptr<RoomStatsLogComponent> logs =
          GetRoomStatsLogComponent(*engine_)) {
    if (!logs->Has(room_id, session_id)) {
      if (std::shared_ptr<RoomStatsLog> trace =
              logs->Create(room_id, session_id).lock())
        trace->BeginTrace();
    }
  }
  AddTelemetryRoomInfoList(*engine_,
                           MakeRoomInfoListArgs(room_id, user_id, session_id));
}

void GameVoiceEngine::RemoveRoomTelemetry(const std::string& room_id,
                                          const std::string& user_id,
                                          const std::string& session_id) {
  if (std::shared_ptr<RoomStatsLogComponent> logs =
          GetRoomStatsLogComponent(*engine_))
    logs->Remove(room_id, session_id);
  RemoveTelemetryRoomInfoList(
      *engine_, MakeRoomInfoListArgs(room_id, user_id, session_id));
}

void GameVoiceEngine::RefreshTeamIds() {
  std::set<std::string> team_ids;
  std::shared_ptr<GameRtcRoom> team;
  for (const auto& entry : TableCopy()) {
    if (entry.second->GetRoomType() == 0)
      team_ids.insert(entry.first);
    else if (entry.second->GetRoomType() == 1)
      team = entry.second;
  }
  // The team room's teammates are the basic rooms' users.
  if (team)
    team->SetTeamId(team_ids);
}

bool GameVoiceEngine::IsDualRoomMode() {
  std::vector<std::pair<std::string, std::shared_ptr<GameRtcRoom>>> rooms =
      TableCopy();
  if (rooms.empty())
    return false;
  std::string reference;
  int team_rooms = 0;
  int basic_rooms = 0;
  for (const auto& entry : rooms) {
    const std::string user = entry.second->GetUserId();
    if (reference.empty())
      reference = user;
    else if (user != reference)
      return false;
    const int type = entry.second->GetRoomType();
    if (type == 1)
      ++team_rooms;
    else if (type == 0)
      ++basic_rooms;
  }
  return team_rooms == 1 && basic_rooms >= 1;
}

bool GameVoiceEngine::DualRooms(std::shared_ptr<GameRtcRoom>* team,
                                std::shared_ptr<GameRtcRoom>* basic) {
  for (const auto& entry : TableCopy()) {
    if (entry.second->GetRoomType() == 1)
      *team = entry.second;
    else if (entry.second->GetRoomType() == 0)
      *basic = entry.second;
  }
  return *team && *basic;
}

void GameVoiceEngine::ApplyDualRoomJoin(
    const std::shared_ptr<GameRtcRoom>& room) {
  std::shared_ptr<GameRtcRoom> other;
  for (const auto& entry : TableCopy()) {
    if (entry.second != room)
      other = entry.second;
  }
  if (!other || !other->IsSpeakerphoneEnabled())
    return;
  room->SetAudioRecvMode(1);
  // The team room applies its receive mode again with the new room present.
  if (other->GetRoomType() == 1)
    other->SetAudioRecvMode(other->GetAudioRecvMode());
}

void GameVoiceEngine::EnableSpeakerForTeamAudioMode(
    bool enable,
    const std::shared_ptr<GameRtcRoom>& room) {
  std::shared_ptr<GameRtcRoom> team;
  std::shared_ptr<GameRtcRoom> basic;
  if (!room || !DualRooms(&team, &basic))
    return;
  const bool team_kind = room->GetRoomType() == 1;
  const bool bs = basic->IsSpeakerphoneEnabled();
  const int32_t br = basic->GetAudioRecvMode();
  const bool ts = team->IsSpeakerphoneEnabled();
  const int32_t tr = team->GetAudioRecvMode();
  int32_t state = -1;
  if (bs) {
    if (tr == 2 && br == 1 && ts) {
      state = 2;
      if (enable)
        return;
    } else if (tr == 1 && br == 1 && !ts) {
      state = 1;
      if (team_kind != enable)
        return;
    }
  } else if (tr == 0 && br == 0 && !ts) {
    state = 0;
    if (!enable)
      return;
  }
  const std::string room_id = room->GetRoomId();
  ReportApiCall(GetRoomTelemetryKey(room_id), "GEnableSpeakerForTeamAudioMode",
                "{ recv: " + std::to_string(state) + ", room_id: " + room_id +
                    ", type: " + gre::Flag(team_kind) +
                    ", enable: " + gre::Flag(enable) + " }");
  room->EnableSpeakerphone(enable);
  if (enable) {
    basic->SetAudioRecvMode(1);
    if (team_kind) {
      basic->EnableSpeakerphone(true);
      team->SetAudioRecvMode(2);
    } else if (!team->IsSpeakerphoneEnabled()) {
      team->SetAudioRecvMode(1);
    }
    return;
  }
  if (team_kind && basic->IsSpeakerphoneEnabled()) {
    team->SetAudioRecvMode(1);
    return;
  }
  basic->SetAudioRecvMode(0);
  team->SetAudioRecvMode(0);
  team->EnableSpeakerphone(false);
}

void GameVoiceEngine::ReceiveTeammateInTeamRoom(const std::string& user_id) {
  for (const auto& entry : TableCopy()) {
    if (entry.second->GetRoomType() != 1)
      continue;
    if (entry.second->HasUser(user_id) && entry.second->GetAudioRecvMode() != 0)
      entry.second->EnableAudioReceive(true, user_id);
    return;
  }
}

bool GameVoiceEngine::IsTeammate(const std::string& user_id) {
  for (const auto& entry : TableCopy()) {
    if (entry.second->GetRoomType() == 0 && entry.second->HasUser(user_id))
      return true;
  }
  return false;
}

// Room API.

int32_t GameVoiceEngine::JoinRoom(const char* room_id_text,
                                  const char* user_id_text,
                                  const char* token_text,
                                  const vexortc::GameJoinRoomConfig& config) {
  const std::string room_id = gre::Text(room_id_text);
  const std::string user_id = gre::Text(user_id_text);
  // The token is never part of the record.
  ReportApiCall(
      "", "GJoinRoom",
      "room_id: " + room_id + ", user_id:" + user_id +
          ", enable_range_audio: " + gre::Flag(config.enable_range_audio) +
          ", enable_spatial_audio: " + gre::Flag(config.enable_spatial_audio) +
          ", enable_remote_orient: " + gre::Flag(config.enable_remote_orient) +
          ", audio_volume_indication_interval: " +
          std::to_string(config.audio_volume_indication_interval) +
          ", room_type: " + std::to_string(config.room_type));
  if (room_id.empty() || user_id.empty())
    return -1;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    if (rooms_.count(room_id))
      return -1;
  }
  const std::string session_id = CreateRandomHexString32();
  AddRoomTelemetry(room_id, user_id, session_id);
  const std::string token = gre::Text(token_text);
  const vexortc::GameJoinRoomConfig copy = config;
  PostWorkerTask(VEXO_FROM_HERE,
                 [this, room_id, user_id, token, session_id, copy] {
                   JoinTask(room_id, user_id, token, session_id, copy);
                 });
  return 0;
}

int32_t GameVoiceEngine::LeaveRoom(const char* room_id_text) {
  const std::string room_id = gre::Text(room_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GLeaveRoom",
                "room_id: " + room_id);
  if (room_id.empty())
    return -1;
  std::shared_ptr<GameRtcRoom> room = FindRoom(room_id);
  if (!room)
    return -1;
  RemoveRoomTelemetry(room_id, room->GetUserId(), room->GetSessionId());
  std::weak_ptr<GameRtcRoom> weak = room;
  PostWorkerTask(VEXO_FROM_HERE,
                 [this, weak, room_id] { LeaveTask(weak, room_id); });
  return 0;
}

int32_t GameVoiceEngine::UpdateToken(const char* room_id_text,
                                     const char* token_text) {
  const std::string room_id = gre::Text(room_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GUpdateToken",
                "room_id: " + room_id);
  if (room_id.empty())
    return -1;
  std::shared_ptr<GameRtcRoom> room = FindRoom(room_id);
  if (room && room->IsJoined()) {
    // A new telemetry session; the room guards its session id.
    const std::string user_id = room->GetUserId();
    RemoveRoomTelemetry(room_id, user_id, room->GetSessionId());
    const std::string session_id = CreateRandomHexString32();
    room->SetSessionId(session_id);
    AddRoomTelemetry(room_id, user_id, session_id);
  }
  const std::string token = gre::Text(token_text);
  PostWorkerTask(VEXO_FROM_HERE, [this, room_id, token] {
    if (std::shared_ptr<GameRtcRoom> target = FindRoom(room_id))
      target->UpdateToken(token);
  });
  return 0;
}

void GameVoiceEngine::PostRoomTask(
    const std::string& room_id,
    std::function<void(const std::shared_ptr<GameRtcRoom>&)> task) {
  PostWorkerTask(VEXO_FROM_HERE, [this, room_id, task] {
    if (std::shared_ptr<GameRtcRoom> room = FindRoom(room_id))
      task(room);
  });
}

int32_t GameVoiceEngine::UpdateReceiveRange(
    const char* room_id_text,
    const vexortc::AudioReceiveRange& range) {
  const std::string room_id = gre::Text(room_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GUpdateReceiveRange",
                "room_id: " + room_id +
                    ", minRange:" + std::to_string(range.min) +
                    ", maxRange: " + std::to_string(range.max));
  if (room_id.empty() || range.min < 0 || range.max <= 0 ||
      range.max < range.min)
    return -1;
  const int32_t min = range.min;
  const int32_t max = range.max;
  PostRoomTask(room_id, [min, max](const std::shared_ptr<GameRtcRoom>& room) {
    room->UpdateReceiveRange(min, max);
  });
  return 0;
}

int32_t GameVoiceEngine::SetAttenuationModel(const char* room_id_text,
                                             int32_t type,
                                             float coefficient) {
  const std::string room_id = gre::Text(room_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GSetAttenuationModel",
                "room_id: " + room_id +
                    ", attenuaiton type: " + std::to_string(type) +
                    ", coefficient: " + std::to_string(coefficient));
  PostRoomTask(room_id,
               [type, coefficient](const std::shared_ptr<GameRtcRoom>& room) {
                 room->SetAttenuationModel(type, coefficient);
               });
  return 0;
}

int32_t GameVoiceEngine::UpdatePosition(
    const char* room_id_text,
    const vexortc::SpatialPosition& position) {
  const std::string room_id = gre::Text(room_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GUpdatePosition",
                "room_id: " + room_id + ", x:" + std::to_string(position.x) +
                    ", y: " + std::to_string(position.y) +
                    ", z: " + std::to_string(position.z));
  if (room_id.empty())
    return -1;
  const vexortc::SpatialPosition p = position;
  PostRoomTask(room_id, [p](const std::shared_ptr<GameRtcRoom>& room) {
    room->UpdatePosition(p.x, p.y, p.z);
  });
  return 0;
}

int32_t GameVoiceEngine::UpdateSelfOrientation(
    const char* room_id_text,
    const vexortc::SpatialVector& forward,
    const vexortc::SpatialVector& right,
    const vexortc::SpatialVector& up) {
  const std::string room_id = gre::Text(room_id_text);
  std::string params = "room_id: " + room_id;
  const std::pair<char, const vexortc::SpatialVector*> vectors[] = {
      {'f', &forward}, {'r', &right}, {'u', &up}};
  for (const auto& v : vectors) {
    const std::string l(1, v.first);
    params += ", " + l + "x:" + std::to_string(v.second->x) + ", " + l +
              "y: " + std::to_string(v.second->y) + ", " + l +
              "z: " + std::to_string(v.second->z);
  }
  ReportApiCall(GetRoomTelemetryKey(room_id), "GUpdateSelfOrientation", params);
  if (room_id.empty())
    return -1;
  const vexortc::SpatialVector f = forward;
  const vexortc::SpatialVector r = right;
  const vexortc::SpatialVector u = up;
  PostRoomTask(room_id, [f, r, u](const std::shared_ptr<GameRtcRoom>& room) {
    room->UpdateSelfOrientation(f, r, u);
  });
  return 0;
}

int32_t GameVoiceEngine::PostRoomSwitch(const char* room_id_text,
                                        const char* name,
                                        bool enable,
                                        RoomSwitchTask task) {
  const std::string room_id = gre::Text(room_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), name,
                "room_id: " + room_id + ", enable:" + gre::Flag(enable));
  if (room_id.empty())
    return -1;
  PostRoomTask(room_id,
               [this, enable, task](const std::shared_ptr<GameRtcRoom>& r) {
                 (this->*task)(r, enable);
               });
  return 0;
}

int32_t GameVoiceEngine::EnableMicrophone(const char* room_id_text,
                                          bool enable) {
  return PostRoomSwitch(room_id_text, "GEnableMicrophone", enable,
                        &GameVoiceEngine::MicrophoneTask);
}

int32_t GameVoiceEngine::EnableAudioSend(const char* room_id_text,
                                         bool enable) {
  return PostRoomSwitch(room_id_text, "GEnableAudioSend", enable,
                        &GameVoiceEngine::AudioSendTask);
}

int32_t GameVoiceEngine::EnableSpeakerphone(const char* room_id_text,
                                            bool enable) {
  return PostRoomSwitch(room_id_text, "GEnableSpeakerphone", enable,
                        &GameVoiceEngine::SpeakerphoneTask);
}

int32_t GameVoiceEngine::EnableAudioReceive(const char* room_id_text,
                                            const char* user_id_text,
                                            bool enable) {
  const std::string room_id = gre::Text(room_id_text);
  const std::string user_id = gre::Text(user_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GEnableAudioReceive",
                "room_id: " + room_id + ", user_id:" + user_id +
                    ", enable: " + gre::Flag(enable));
  if (room_id.empty() || user_id.empty())
    return -1;
  PostRoomTask(room_id,
               [user_id, enable](const std::shared_ptr<GameRtcRoom>& room) {
                 room->EnableAudioReceive(enable, user_id);
               });
  return 0;
}

int32_t GameVoiceEngine::SetRemoteAudioPlaybackVolume(const char* room_id_text,
                                                      const char* user_id_text,
                                                      int32_t volume) {
  const std::string room_id = gre::Text(room_id_text);
  const std::string user_id = gre::Text(user_id_text);
  ReportApiCall(GetRoomTelemetryKey(room_id), "GSetRemoteAudioPlaybackVolume",
                "room_id: " + room_id + ", user_id:" + user_id +
                    ", volume: " + std::to_string(volume));
  if (room_id.empty() || user_id.empty())
    return -1;
  PostRoomTask(room_id,
               [user_id, volume](const std::shared_ptr<GameRtcRoom>& room) {
                 room->SetRemoteAudioPlaybackVolume(user_id, volume);
               });
  return 0;
}

// The API tasks.

void GameVoiceEngine::JoinTask(const std::string& room_id,
                               const std::string& user_id,
                               const std::string& token,
                               const std::string& session_id,
                               const vexortc::GameJoinRoomConfig& config) {
  if (std::shared_ptr<GameRtcRoom> room = CreateGameRoom(room_id, config)) {
    room->SetSessionId(session_id);
    room->SetTeammateChecker(this);
    const int32_t profile = audio_profile_.load() == 2 ? 8 : 2;
    room->SetRoomProfile(profile);
    if (audio_kit_)
      audio_kit_->SetRoomAudioProfile(profile);
    room->JoinRoom(user_id, token);
    if (config.audio_volume_indication_interval > 0)
      room->SetAudioVolumeIndicationInterval(
          config.audio_volume_indication_interval);
    {
      std::lock_guard<std::mutex> lock(table_mutex_);
      rooms_.emplace(room_id, room);
    }
    if (IsDualRoomMode())
      ApplyDualRoomJoin(room);
  }
  RefreshTeamIds();
}

void GameVoiceEngine::LeaveTask(const std::weak_ptr<GameRtcRoom>& weak,
                                const std::string& room_id) {
  std::shared_ptr<GameRtcRoom> room = weak.lock();
  if (!room)
    return;
  room->LeaveRoom();
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    auto it = rooms_.find(room_id);
    if (it != rooms_.end() && it->second == room)
      rooms_.erase(it);
  }
  RefreshTeamIds();
  if (audio_room_id_ == room_id) {
    audio_room_id_.clear();
    if (audio_kit_)
      audio_kit_->StopAudioCapture();
  }
}

void GameVoiceEngine::SendModeOn(const std::shared_ptr<GameRtcRoom>& room) {
  room->SetAudioSendMode(room->GetRoomType() == 1 ? 2 : 1);
}

void GameVoiceEngine::MicrophoneTask(const std::shared_ptr<GameRtcRoom>& room,
                                     bool enable) {
  room->EnableMicrophone(enable);
  const std::string room_id = room->GetRoomId();
  if (enable) {
    if (audio_room_id_ == room_id)
      return;
    if (std::shared_ptr<GameRtcRoom> old = FindRoom(audio_room_id_)) {
      old->SetAudioSendMode(0);
      audio_room_id_.clear();
      old->EnableMicrophone(false);
    }
    SendModeOn(room);
    if (room->IsAudioPublished()) {
      if (audio_kit_)
        audio_kit_->StartAudioCapture();
      audio_room_id_ = room_id;
    }
    return;
  }
  if (audio_room_id_ == room_id) {
    room->SetAudioSendMode(0);
    if (audio_kit_)
      audio_kit_->StopAudioCapture();
    audio_room_id_.clear();
  }
}

void GameVoiceEngine::AudioSendTask(const std::shared_ptr<GameRtcRoom>& room,
                                    bool enable) {
  room->EnableAudioSend(enable);
  const std::string room_id = room->GetRoomId();
  if (audio_room_id_ == room_id) {
    room->MuteLocalAudio(0, enable ? 0 : 1);
    return;
  }
  if (!enable)
    return;
  if (std::shared_ptr<GameRtcRoom> old = FindRoom(audio_room_id_)) {
    old->SetAudioSendMode(0);
    old->EnableAudioSend(false);
  }
  SendModeOn(room);
  if (!room->IsAudioPublished())
    return;
  if (audio_room_id_.empty() && audio_kit_)
    audio_kit_->StartAudioCapture();
  audio_room_id_ = room_id;
  room->MuteLocalAudio(0, 0);
}

void GameVoiceEngine::SpeakerphoneTask(const std::shared_ptr<GameRtcRoom>& room,
                                       bool enable) {
  if (IsDualRoomMode()) {
    EnableSpeakerForTeamAudioMode(enable, room);
    return;
  }
  room->EnableSpeakerphone(enable);
  room->SetAudioRecvMode(!enable ? 0 : (room->GetRoomType() == 1 ? 2 : 1));
}

// Start-up, network type and forwarding.

void GameVoiceEngine::StartupTask() {
  CreateWebRtcLogSink(*engine_, "info");
  network_monitor_.reset();
  network_monitor_ = CreateNetworkStatusMonitor();
  if (network_monitor_) {
    network_monitor_->Start(
        Wrap([this](vexortc::NetworkType type, const char* debug_info) {
          OnNetworkTypeChanged(type, debug_info ? debug_info : "");
        }));
  }
  device_observer_.reset();
  device_observer_ = CreateDeviceStatusObserver();
  if (device_observer_) {
    std::shared_ptr<EngineContextRef> engine = engine_;
    device_observer_->Start(Wrap(
        [engine](int status) { SetTelemetryDeviceStatus(*engine, status); }));
  }
  BusMessage(gre::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(8))
      .AddParam("enable", MakeBoolMessageValue(true))
      .Post(*engine_);
  BusMessage(gre::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(9))
      .AddParam("strategy", MakeIntParam(1))
      .Post(*engine_);
}

void GameVoiceEngine::NetworkTypeTask(int32_t type,
                                      const std::string& extra_info) {
  // The kits' short names: negative types and types above 6 are "UNKNOWN".
  const std::string name = NetworkTypeShortName(type);
  SetTelemetryNetworkType(*engine_, type + 1);
  ReportRtcSdkCallback(*engine_, gre::EngineRoomKey(*engine_),
                       CallbackIdName(kOnNetworkTypeChanged), 0,
                       "{type: " + name + ", extra_info: " + extra_info + "}");
  if (std::shared_ptr<SignalingManager> signaling =
          GetSignalingManager(*engine_))
    signaling->SetNetworkType(type);
  network_type_ = type;
  BusMessage(gre::kEngineDataCallbackType, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(kOnNetworkTypeChanged))
      .AddParam("type", MakeIntTextParam(type))
      .Post(*engine_);
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "NetworkTypeTask",
                   "GameEngine")
      << "SetNetworkType, type:" << type << " extra_info:" << extra_info;
}

void GameVoiceEngine::RoomCallbackTask(const BusMessage& message) {
  std::shared_ptr<GameRtcRoom> room = FindRoom(BusTextAt(message, 2));
  if (!room)
    return;
  switch (BusValueAt<int32_t>(message, 1, -1)) {
    case kOnStreamAdd:
    case kOnStreamRemove: {
      const StreamRecord* record = BusParamAt<StreamRecord>(message, 4);
      if (!record)
        return;
      vexortc::MediaStreamInfo info;
      record->ToPublicMediaStreamInfo(&info);
      if (BusValueAt<int32_t>(message, 1, -1) == kOnStreamAdd)
        room->OnStreamAdd(info);
      else
        room->OnStreamRemove(info);
      return;
    }
    case kOnUserLeave:
      room->OnUserLeave(BusTextAt(message, 4));
      return;
    default:
      return;
  }
}

void GameVoiceEngine::UserEventTask(const std::string& room_id,
                                    const std::string& name,
                                    const Json::Value& body) {
  std::shared_ptr<GameRtcRoom> room = FindRoom(room_id);
  if (!room)
    return;
  if (name == "onUpdateUserAttributes") {
    room->OnUserAttributesChanged(body);
    return;
  }
  if (name != "userConnection")
    return;
  room->OnUserJoined(body);
  if (room->GetRoomType() == 0 && IsDualRoomMode()) {
    std::string user;
    if (body.isObject() && body["clientId"].isString())
      user = body["clientId"].asString();
    ReceiveTeammateInTeamRoom(user);
  }
}

void GameVoiceEngine::AckTask(const std::string& room_id,
                              int32_t kind,
                              const Json::Value& body) {
  if (kind != gre::kJoinAckKind)
    return;
  std::shared_ptr<GameRtcRoom> room = FindRoom(room_id);
  if (!room)
    return;
  room->OnJoinRoomAck(body);
  if (room->GetRoomType() != 0 || !IsDualRoomMode())
    return;
  GameJoinRoomAck ack;
  ReadGameJoinRoomAck(body, &ack);
  for (const auto& user : ack.users)
    ReceiveTeammateInTeamRoom(user.first);
}

void GameVoiceEngine::RoomTearDownTask() {
  if (std::shared_ptr<RoomManager> manager = GetRoomManager(*engine_).lock()) {
    if (std::shared_ptr<FailReportManager> reports =
            manager->GetFailReportManager().lock())
      reports->ReportPendingStreamResults();
  }
  for (const auto& entry : TableCopy())
    entry.second->LeaveRoom();
  std::map<std::string, std::shared_ptr<GameRtcRoom>> rooms;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    rooms.swap(rooms_);
  }
  // The rooms go here, outside the lock.
}

void GameVoiceEngine::ServiceTearDownTask() {
  std::unique_ptr<NetworkStatusMonitor> monitor = std::move(network_monitor_);
  monitor.reset();
  device_observer_.reset();
}

void GameVoiceEngine::BeforeDestroy() {
  {
    std::lock_guard<std::mutex> lock(device_mutex_);
    device_manager_ = nullptr;
  }
  PostWorkerTask(VEXO_FROM_HERE, [this] { RoomTearDownTask(); });
  WeakQueueRef worker(engine_->GetWorkerQueue(), VEXO_FROM_HERE);
  // The queue runs tasks in order: the rooms are gone when this returns.
  worker.InvokeSync(Wrap([this] { ServiceTearDownTask(); }));
}

// Audio and devices.

int32_t GameVoiceEngine::SetRecordingVolume(int32_t volume) {
  ReportApiCall("", "GSetRecordingVolume", "volume: " + std::to_string(volume));
  if (audio_kit_)
    audio_kit_->SetRecordingVolume(volume);
  return 0;
}

int32_t GameVoiceEngine::SetPlaybackVolume(int32_t volume) {
  ReportApiCall("", "GSetPlaybackVolume", "volume: " + std::to_string(volume));
  if (audio_kit_)
    audio_kit_->SetPlaybackVolume(volume);
  return 0;
}

vexortc::IAudioDeviceManager* GameVoiceEngine::DeviceManager() {
  // Several threads may ask at once: fetched once, under the lock.
  std::lock_guard<std::mutex> lock(device_mutex_);
  if (!device_manager_ && audio_kit_)
    device_manager_ = audio_kit_->GetAudioDeviceManager();
  return device_manager_;
}

int32_t GameVoiceEngine::DeviceCount(bool capture) {
  vexortc::IAudioDeviceManager* manager = DeviceManager();
  if (!manager)
    return -1;
  vexortc::IDeviceCollection* devices =
      capture ? manager->enumerateAudioCaptureDevices()
              : manager->enumerateAudioPlaybackDevices();
  if (!devices)
    return -1;
  const int32_t count = devices->getCount();
  devices->release();
  return count;
}

int32_t GameVoiceEngine::AllDevices(bool capture, char* buffer, int32_t count) {
  if (!buffer || count <= 0)
    return -1;
  vexortc::IAudioDeviceManager* manager = DeviceManager();
  if (!manager)
    return -1;
  vexortc::IDeviceCollection* devices =
      capture ? manager->enumerateAudioCaptureDevices()
              : manager->enumerateAudioPlaybackDevices();
  if (!devices)
    return -1;
  if (devices->getCount() != count) {
    devices->release();
    return -2;
  }
  for (int32_t i = 0; i < count; ++i) {
    char name[gre::kDeviceTextSize] = {0};
    char id[gre::kDeviceTextSize] = {0};
    devices->getDevice(i, name, id);
    // The collection terminates its copies; the bound holds either way.
    name[gre::kDeviceTextSize - 1] = '\0';
    id[gre::kDeviceTextSize - 1] = '\0';
    char* entry = buffer + static_cast<size_t>(i) * gre::kDeviceEntrySize;
    gre::CopyDeviceText(entry, id);
    gre::CopyDeviceText(entry + gre::kDeviceTextSize, name);
  }
  devices->release();
  return 0;
}

int32_t GameVoiceEngine::GetRecordingDeviceCount() {
  ReportApiCall("", "GGetRecordingDeviceCount", "");
  return DeviceCount(true);
}

int32_t GameVoiceEngine::GetPlaybackDeviceCount() {
  ReportApiCall("", "GGetPlaybackDeviceCount", "");
  return DeviceCount(false);
}

int32_t GameVoiceEngine::SetRecordingDevice(const char* device_id) {
  ReportApiCall("", "GSetRecordingDevice",
                "device_id: " + gre::Text(device_id));
  vexortc::IAudioDeviceManager* manager = DeviceManager();
  if (!device_id || !manager)
    return -1;
  return manager->setAudioCaptureDevice(device_id);
}

int32_t GameVoiceEngine::SetPlaybackDevice(const char* device_id) {
  ReportApiCall("", "GSetPlaybackDevice", "device_id: " + gre::Text(device_id));
  vexortc::IAudioDeviceManager* manager = DeviceManager();
  if (!device_id || !manager)
    return -1;
  return manager->setAudioPlaybackDevice(device_id);
}

int32_t GameVoiceEngine::GetCurrentRecordingDevice(char* device_id) {
  ReportApiCall("", "GGetCurrentRecordingDevice", "");
  vexortc::IAudioDeviceManager* manager = DeviceManager();
  if (!device_id || !manager)
    return -1;
  return manager->getAudioCaptureDevice(device_id);
}

int32_t GameVoiceEngine::GetCurrentPlaybackDevice(char* device_id) {
  ReportApiCall("", "GGetCurrentPlaybackDevice", "");
  vexortc::IAudioDeviceManager* manager = DeviceManager();
  if (!device_id || !manager)
    return -1;
  return manager->getAudioPlaybackDevice(device_id);
}

int32_t GameVoiceEngine::GetAllRecordingDevices(char* devices, int32_t count) {
  ReportApiCall("", "GGetAllRecordingDevices", "");
  return AllDevices(true, devices, count);
}

int32_t GameVoiceEngine::GetAllPlaybackDevices(char* devices, int32_t count) {
  ReportApiCall("", "GGetAllPlaybackDevices", "");
  return AllDevices(false, devices, count);
}

void GameVoiceEngine::FollowSystemPlaybackDevice(bool followed) {
  ReportApiCall("", "GFollowSystemPlaybackDevice",
                std::string("followed: ") + gre::Flag(followed));
  if (vexortc::IAudioDeviceManager* manager = DeviceManager())
    manager->followSystemPlaybackDevice(followed);
}

void GameVoiceEngine::FollowSystemCaptureDevice(bool followed) {
  ReportApiCall("", "GFollowSystemCaptureDevice",
                std::string("followed: ") + gre::Flag(followed));
  if (vexortc::IAudioDeviceManager* manager = DeviceManager())
    manager->followSystemCaptureDevice(followed);
}

void GameVoiceEngine::EnableExternalAudioDevice(int32_t recording_sample_rate,
                                                int32_t recording_channels,
                                                int32_t playback_sample_rate,
                                                int32_t playback_channels) {
  ReportApiCall(gre::EngineRoomKey(*engine_), "EnableExternalAudioDevice", "");
  if (!audio_kit_)
    return;
  vexortc::AudioFormat recording;
  recording.sample_rate =
      static_cast<vexortc::AudioSampleRate>(recording_sample_rate);
  recording.channel = static_cast<vexortc::AudioChannel>(recording_channels);
  vexortc::AudioFormat playback;
  playback.sample_rate =
      static_cast<vexortc::AudioSampleRate>(playback_sample_rate);
  playback.channel = static_cast<vexortc::AudioChannel>(playback_channels);
  audio_kit_->EnableExternalAudioDevice(recording, playback);
}

void GameVoiceEngine::DisableExternalAudioDevice() {
  ReportApiCall(gre::EngineRoomKey(*engine_), "DisableExternalAudioDevice", "");
  if (audio_kit_)
    audio_kit_->DisableExternalAudioDevice();
}

bool GameVoiceEngine::PushExternalAudioFrame(const int16_t* data,
                                             int32_t samples_per_channel) {
  return audio_kit_ &&
         audio_kit_->PushExternalAudioData(data, samples_per_channel);
}

bool GameVoiceEngine::PullExternalAudioFrame(int16_t* data,
                                             int32_t samples_per_channel) {
  return audio_kit_ &&
         audio_kit_->PullExternalAudioData(data, samples_per_channel);
}

void GameVoiceEngine::SetAudioScenario(int32_t scenario) {
  ReportApiCall(gre::EngineRoomKey(*engine_), "GSetAudioScenario",
                "AudioScenarioType: " + std::to_string(scenario));
  if (audio_kit_)
    audio_kit_->SetAudioScenario(
        static_cast<vexortc::AudioScenarioType>(scenario));
}

void GameVoiceEngine::SetAudioProfile(int32_t profile) {
  ReportApiCall(gre::EngineRoomKey(*engine_), "GSetAudioProfile",
                "AudioProfileType:" + std::to_string(profile));
  audio_profile_.store(profile);
}

int32_t GameVoiceEngine::SetVoiceChangerType(int32_t type) {
  if (audio_kit_)
    audio_kit_->SetVoiceChangerType(
        static_cast<vexortc::VoiceChangerType>(type));
  ReportApiCall(gre::EngineRoomKey(*engine_), "GSetVoiceChangerType",
                "VoiceChangerType: " + std::to_string(type));
  return 0;
}

int32_t GameVoiceEngine::SetVoiceReverbType(int32_t type) {
  if (audio_kit_)
    audio_kit_->SetVoiceReverbType(static_cast<vexortc::VoiceReverbType>(type));
  ReportApiCall(gre::EngineRoomKey(*engine_), "GSetVoiceReverbType",
                "VoiceReverbType: " + std::to_string(type));
  return 0;
}

std::shared_ptr<GameVoiceEngine> FindGameVoiceEngine(
    vexortc::IGameVoiceEngine* engine) {
  if (!engine)
    return nullptr;
  std::lock_guard<std::mutex> lock(gre::LiveEnginesMutex());
  if (!gre::LiveEngines().count(engine))
    return nullptr;
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, engine);
  if (!context)
    return nullptr;
  std::shared_ptr<void> held = context->GetComponent(kSlotEngine);
  if (held.get() != engine)
    return nullptr;
  return std::shared_ptr<GameVoiceEngine>(
      held, static_cast<GameVoiceEngine*>(engine));
}

}  // namespace vexo

vexortc::IGameVoiceEngine* createEngine(const vexortc::GameEngineConfig* config,
                                        vexortc::IGameRTCEventHandler* handler,
                                        const char* parameters) {
  if (!handler || !config || !config->app_id)
    return nullptr;
  // The application keeps ownership of its handler.
  std::shared_ptr<vexortc::IGameRTCEventHandler> holder(
      handler, [](vexortc::IGameRTCEventHandler*) {});
  auto install = [holder](
                     const std::shared_ptr<vexo::EngineContextRef>& engine) {
    engine->SetComponent(vexo::kSlotEventHandlerHolder, holder);
    auto manager = std::make_shared<vexo::GameRTCEventHandlerManager>(*engine);
    manager->SetHandler(holder.get());
    manager->Start();
    engine->SetComponent(vexo::kSlotEventHandlerManager, manager);
  };
  const std::string app_id(config->app_id);
  const bool has_parameters = parameters != nullptr;
  const std::string parameter_text = has_parameters ? parameters : "";
  vexo::GameVoiceEngine* created = nullptr;
  auto factory =
      [&created, app_id, has_parameters, parameter_text](
          const std::shared_ptr<vexo::EngineContextRef>& engine) -> void* {
    auto game = std::make_shared<vexo::GameVoiceEngine>(engine);
    vexortc::IGameVoiceEngine* face = game.get();
    engine->SetComponent(vexo::kSlotEngine, std::shared_ptr<void>(game, face));
    game->Initialize(app_id.c_str(),
                     has_parameters ? parameter_text.c_str() : nullptr);
    created = game.get();
    return face;
  };
  void* result = vexo::EngineFactory::CreateEngine(
      config->app_id, "CreateGameRtcEngine", parameters, install, factory,
      &vexo::gre::StopHandlerManager);
  return result ? static_cast<vexortc::IGameVoiceEngine*>(created) : nullptr;
}

void destroyEngine(vexortc::IGameVoiceEngine* engine) {
  if (!engine)
    return;
  vexo::EngineFactory::DestroyEngine(
      static_cast<void*>(engine), "GDestroyEngine",
      [](const std::shared_ptr<vexo::EngineContextRef>& context) {
        if (std::shared_ptr<vexo::GameVoiceEngine> game =
                vexo::FindGameVoiceEngine(
                    static_cast<vexortc::IGameVoiceEngine*>(
                        context->GetComponent(vexo::kSlotEngine).get())))
          game->BeforeDestroy();
      },
      &vexo::gre::StopHandlerManager);
}
