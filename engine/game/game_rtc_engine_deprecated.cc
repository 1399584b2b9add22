#include "engine/game/game_rtc_engine_deprecated.h"

#include <json/json.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "room/game/game_message_body.h"
#include "room/signaling/signaling_event.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/rtc_sdk_callback_report.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {
namespace game_rtc_engine_deprecated {

constexpr int32_t kRequestBusType = 0x1000c;
constexpr int32_t kInternalNotifyBusType = 0x10012;
constexpr int32_t kRoomGameInfoBusType = 0x10013;
constexpr int32_t kNotifyGameProfile = 8;
constexpr int32_t kNotifyGameStrategy = 9;
constexpr int32_t kGameRoomProfile = 2;
constexpr int32_t kUserCallbackBusType = 0x10005;
constexpr int32_t kRegisterAckBusType = 0x20001;
constexpr int32_t kRegisterPushBusType = 0x20002;
constexpr int32_t kForwardedAckBusType = 0x20003;
constexpr int32_t kForwardedPushBusType = 0x20004;
constexpr int32_t kTaskBusType = 0x10014;
constexpr int32_t kJoinAckKind = 1;
constexpr char kUserCallbackSubscriber[] = "GameRtcEngine";
constexpr char kPushSubscriber[] = "pushExtensionEvent";
constexpr char kAckSubscriber[] = "pushExtensionAck";
// Subscription states of a GameUserRecord.
constexpr int32_t kNotSubscribed = 0;
constexpr int32_t kAdmittedWithoutStream = 1;
constexpr int32_t kAudioSubscribed = 2;
constexpr int32_t kRangeSendMode = 2;
constexpr int32_t kDefaultPlaybackVolume = 100;

// Beyond 32 bits a number is clamped, not wrapped.
int32_t ClampTo32(int64_t value) {
  return static_cast<int32_t>(std::max<int64_t>(
      std::numeric_limits<int32_t>::min(),
      std::min<int64_t>(std::numeric_limits<int32_t>::max(), value)));
}

bool ParseBody(const std::string& text, Json::Value* root) {
  return Json::Reader().parse(text, *root, true);
}

std::string TextAt(const BusMessage& message, size_t position) {
  const std::string* text = BusParamAt<std::string>(message, position);
  return text ? *text : std::string();
}

// The interface addresses of the live older game engines.
std::mutex& LiveEnginesMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::set<const void*>& LiveEngines() {
  static std::set<const void*>* engines = new std::set<const void*>();
  return *engines;
}

// Creation and destruction of older game engines are serialised.
std::mutex& GameEngineDoorMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

const char* TextOrEmpty(const char* text) {
  return text ? text : "";
}

void PostRequest(const std::shared_ptr<SignalingRequest>& request,
                 const EngineContextRef& engine) {
  BusMessage(kRequestBusType, VEXO_FROM_HERE)
      .AddParam("request_obj",
                std::make_shared<BusParam>(
                    request, std::make_shared<std::string>("Obj")))
      .Post(engine);
}

void StopGameHandlerManager(const std::shared_ptr<EngineContextRef>& engine) {
  if (std::shared_ptr<EventHandlerManager> manager =
          engine->GetComponentAs<EventHandlerManager>(kSlotEventHandlerManager))
    manager->Stop();
}

vexortc::IRtcEngine* CreateGameEngine(const char* app_id,
                                      vexortc::IRtcEngineEventHandler* handler,
                                      const char* parameters,
                                      const char* api_name) {
  if (!app_id || !handler)
    return nullptr;
  // The application keeps ownership of its handler.
  std::shared_ptr<vexortc::IRtcEngineEventHandler> holder(
      handler, [](vexortc::IRtcEngineEventHandler*) {});
  auto install = [holder](const std::shared_ptr<EngineContextRef>& engine) {
    engine->SetComponent(kSlotEventHandlerHolder, holder);
    auto manager = std::make_shared<EventHandlerManager>(*engine);
    manager->SetEngineEventHandler(holder.get());
    manager->Start();
    engine->SetComponent(kSlotEventHandlerManager, manager);
  };
  GameRtcEngineDeprecated* created = nullptr;
  std::string id(app_id);
  auto factory =
      [&created, id](const std::shared_ptr<EngineContextRef>& engine) -> void* {
    auto game_engine = std::make_shared<GameRtcEngineDeprecated>(id, engine);
    vexortc::IRtcEngine* facade = game_engine.get();
    engine->SetComponent(kSlotEngine,
                         std::shared_ptr<void>(game_engine, facade));
    game_engine->Startup();
    created = game_engine.get();
    return facade;
  };
  std::lock_guard<std::mutex> lock(GameEngineDoorMutex());
  void* result = EngineFactory::CreateEngine(
      app_id, api_name, parameters, install, factory, &StopGameHandlerManager);
  return result ? static_cast<vexortc::IRtcEngine*>(created) : nullptr;
}

}  // namespace game_rtc_engine_deprecated

namespace gred = game_rtc_engine_deprecated;

GameRtcEngineDeprecated::GameRtcEngineDeprecated(
    const std::string& app_id,
    const std::shared_ptr<EngineContextRef>& engine)
    : VexoRtcEngine(app_id, engine), engine_ref_(engine) {
  users_.max_load_factor(1.0f);
  std::lock_guard<std::mutex> lock(gred::LiveEnginesMutex());
  gred::LiveEngines().insert(static_cast<vexortc::IRtcEngine*>(this));
}

GameRtcEngineDeprecated::~GameRtcEngineDeprecated() {
  {
    std::lock_guard<std::mutex> lock(gred::LiveEnginesMutex());
    gred::LiveEngines().erase(static_cast<vexortc::IRtcEngine*>(this));
  }
  // No guarded task or bus handler starts after this, and none is running.
  Invalidate();
}

void GameRtcEngineDeprecated::Startup() {
  VexoRtcEngine::Startup();
  stopVideoCapture();
  SubscribeBus(gred::kUserCallbackBusType, gred::kUserCallbackSubscriber,
               &GameRtcEngineDeprecated::OnUserCallbackRecord);
  SubscribeBus(gred::kForwardedPushBusType, gred::kPushSubscriber,
               &GameRtcEngineDeprecated::OnPushExtensionEvent);
  SubscribeBus(gred::kForwardedAckBusType, gred::kAckSubscriber,
               &GameRtcEngineDeprecated::OnPushExtensionAck);
  // The signaling manager forwards the join acknowledgement and these pushes
  // only on request.
  BusMessage(gred::kRegisterAckBusType, VEXO_FROM_HERE)
      .AddParam("register_type", MakeIntParam(gred::kJoinAckKind))
      .Post(*engine_ref_);
  for (const char* name :
       {"userConnection", "onUpdateUserAttributes", "gameServerMessage"}) {
    BusMessage(gred::kRegisterPushBusType, VEXO_FROM_HERE)
        .AddParam("register_type", MakeTextParam(name))
        .Post(*engine_ref_);
  }
}

void GameRtcEngineDeprecated::Shutdown() {
  MessageBus::Unsubscribe(gred::kForwardedPushBusType, gred::kPushSubscriber,
                          *engine_ref_);
  MessageBus::Unsubscribe(gred::kForwardedAckBusType, gred::kAckSubscriber,
                          *engine_ref_);
  MessageBus::Unsubscribe(gred::kUserCallbackBusType,
                          gred::kUserCallbackSubscriber, *engine_ref_);
  VexoRtcEngine::Shutdown();
}

void GameRtcEngineDeprecated::SubscribeBus(
    int32_t type,
    const char* name,
    void (GameRtcEngineDeprecated::*task)(const BusMessage&)) {
  // The handler runs on the publishing thread and only hands the message on.
  MessageBus::Subscribe(
      type, Wrap([this, task](const BusMessage& message) {
        BusMessage copy(message);
        PostGuardedTask([this, task, copy] { (this->*task)(copy); });
      }),
      name, *engine_ref_);
}

void GameRtcEngineDeprecated::PostGuardedTask(std::function<void()> task) {
  BusMessage(gred::kTaskBusType, VEXO_FROM_HERE)
      .AddParam("task", MakeValueParam<std::function<void()>>(
                            Wrap(std::move(task)), "function_type"))
      .Post(*engine_ref_);
}

void GameRtcEngineDeprecated::PostRoomProfileNotifications(int32_t profile) {
  const bool game = profile == gred::kGameRoomProfile;
  BusMessage(gred::kInternalNotifyBusType, VEXO_FROM_HERE)
      .AddParam("internal_notify",
                MakeEnumMessageValue(gred::kNotifyGameProfile))
      .AddParam("enable", MakeBoolMessageValue(game))
      .Post(*engine_ref_);
  BusMessage(gred::kInternalNotifyBusType, VEXO_FROM_HERE)
      .AddParam("internal_notify",
                MakeEnumMessageValue(gred::kNotifyGameStrategy))
      .AddParam("strategy", MakeIntMessageValue(game ? 1 : 0))
      .Post(*engine_ref_);
}

int GameRtcEngineDeprecated::joinRoom(const char* token,
                                      const char* room_id,
                                      const vexortc::UserInfo& user_info,
                                      vexortc::RoomProfileType profile) {
  return JoinRoomLocked(token, room_id, user_info, profile, nullptr);
}

int GameRtcEngineDeprecated::joinRoom(const char* token,
                                      const char* room_id,
                                      const vexortc::UserInfo& user_info,
                                      const vexortc::RoomConfig& config) {
  return JoinRoomLocked(token, room_id, user_info, config.room_profile_type,
                        &config);
}

int GameRtcEngineDeprecated::JoinRoomLocked(const char* token,
                                            const char* room_id,
                                            const vexortc::UserInfo& user_info,
                                            int32_t profile,
                                            const vexortc::RoomConfig* config) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  room_id_ = gred::TextOrEmpty(room_id);
  // The token is never part of the record.
  std::string text = std::string(", channelId") + room_id_ +
                     ", uid: " + gred::TextOrEmpty(user_info.uid) +
                     ", info:" + gred::TextOrEmpty(user_info.extra_info);
  if (!config)
    text += "traceId";
  ReportRtcInvokeStatus(*engine_ref_, RoomKey(), text, 0, "joinRoom", "", 0);
  if (!config && (!room_id || !user_info.uid))
    return -3;
  PostRoomProfileNotifications(profile);
  auto facade_join = [&]() {
    return config ? VexoRtcEngine::joinRoom(token, room_id, user_info, *config)
                  : VexoRtcEngine::joinRoom(
                        token, room_id, user_info,
                        static_cast<vexortc::RoomProfileType>(profile));
  };
  if (rtc_mode_ == 1) {
    if (team_id_.empty())
      return -1;
    PostGameMessage();
    local_user_id_ = gred::TextOrEmpty(user_info.uid);
    const int result = facade_join();
    if (config && result != 0)
      return result;
    if (audio_send_mode_ != 0)
      publish();
    joined_ = true;
    return 0;
  }
  if (rtc_mode_ == 0) {
    const int result = facade_join();
    return config ? result : 0;
  }
  return 0;
}

void GameRtcEngineDeprecated::leaveRoom() {
  VexoRtcEngine::leaveRoom();
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  rtc_mode_ = 0;
  ResetGameState();
  position_set_ = false;
  receive_range_set_ = false;
  x_ = y_ = z_ = 0;
  range_min_ = range_max_ = 0;
}

void GameRtcEngineDeprecated::ResetGameState() {
  local_user_id_.clear();
  team_id_.clear();
  audio_send_mode_ = 0;
  audio_recv_mode_ = 0;
  joined_ = false;
  range_audio_enabled_ = true;
  users_.clear();
  playback_volumes_.clear();
}

void GameRtcEngineDeprecated::setRemoteAudioPlaybackVolume(const char* user_id,
                                                           int volume) {
  {
    // Only the map update is locked: the application's threads and the
    // callback tasks both reach it.
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    auto entry = playback_volumes_.find(gred::TextOrEmpty(user_id));
    if (entry != playback_volumes_.end())
      entry->second = volume;
  }
  VexoRtcEngine::setRemoteAudioPlaybackVolume(user_id, volume);
}

void GameRtcEngineDeprecated::ReportApiCall(const char* api_name,
                                            const std::string& params) {
  ReportRtcSdkApiCall(*engine_ref_, RoomKey(), api_name, 0, params);
}

int32_t GameRtcEngineDeprecated::SetRtcMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  ReportApiCall("SetRtcMode", std::to_string(mode));
  if (joined_)
    return -1;
  ResetGameState();
  rtc_mode_ = mode;
  // Outside normal mode the engine's own rules decide the subscriptions.
  const vexortc::SubscribeMode subscribe =
      mode != 0 ? vexortc::kSubscribeModeManual : vexortc::kSubscribeModeAuto;
  enableAutoSubscribe(subscribe, subscribe);
  enableAutoPublish(mode == 0);
  return 0;
}

int32_t GameRtcEngineDeprecated::SetAudioSendMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  ReportApiCall("SetAudioSendMode", std::to_string(mode));
  if (rtc_mode_ != 1)
    return -1;
  if (mode == audio_send_mode_)
    return 0;
  const int32_t old_mode = audio_send_mode_;
  audio_send_mode_ = mode;
  SendUserAttributes(true, false);
  SendPositionUpdate();
  if (joined_) {
    if (mode == 0)
      unpublish();
    else if (old_mode == 0)
      publish();
  }
  return 0;
}

int32_t GameRtcEngineDeprecated::SetAudioRecvMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  ReportApiCall("SetAudioRecvMode", std::to_string(mode));
  if (rtc_mode_ != 1)
    return -1;
  if (mode == audio_recv_mode_)
    return 0;
  audio_recv_mode_ = mode;
  SendUserAttributes(false, true);
  SendPositionUpdate();
  if (joined_)
    WalkReceiveMode(mode);
  return 0;
}

int32_t GameRtcEngineDeprecated::SetTeamId(const char* team_id) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  const std::string id = gred::TextOrEmpty(team_id);
  ReportApiCall("SetTeamId", id);
  if (rtc_mode_ != 1)
    return -1;
  if (joined_)
    return -2;
  team_id_ = id;
  return 0;
}

int32_t GameRtcEngineDeprecated::UpdateAudioRecvRange(int32_t min,
                                                      int32_t max) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  ReportApiCall(
      "UpdateAudioRecvRange",
      "minRange:" + std::to_string(min) + "; maxRange: " + std::to_string(max));
  if (max <= 0 || max < min || rtc_mode_ != 1 || !range_audio_enabled_)
    return -1;
  range_min_ = min;
  range_max_ = max;
  receive_range_set_ = true;
  SendPositionUpdate();
  return 0;
}

int32_t GameRtcEngineDeprecated::UpdateSelfPosition(int32_t x,
                                                    int32_t y,
                                                    int32_t z) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  ReportApiCall("UpdateSelfPosition", "x:" + std::to_string(x) +
                                          ", y: " + std::to_string(y) +
                                          ", z: " + std::to_string(z));
  if (rtc_mode_ != 1 || !range_audio_enabled_)
    return -1;
  x_ = x;
  y_ = y;
  z_ = z;
  position_set_ = true;
  SendPositionUpdate();
  return 0;
}

int32_t GameRtcEngineDeprecated::EnableRangeAudio(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  ReportApiCall("EnableRangeAudio", enable ? "true" : "false");
  if (rtc_mode_ != 1)
    return -1;
  range_audio_enabled_ = enable;
  return 0;
}

void GameRtcEngineDeprecated::SendUserAttributes(bool send_changed,
                                                 bool recv_changed) {
  auto request = std::make_shared<UserModeAttributesRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->sendMode = send_changed ? audio_send_mode_ : -1;
  request->recvMode = recv_changed ? audio_recv_mode_ : -1;
  if (request->sendMode == -1 && request->recvMode == -1)
    return;
  gred::PostRequest(request, *engine_ref_);
  PostGameMessage();
}

void GameRtcEngineDeprecated::SendPositionUpdate() {
  if (!join_acknowledged_ || !receive_range_set_ || !position_set_ ||
      !range_audio_enabled_)
    return;
  auto request = std::make_shared<GameMessageRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->appId = app_id();
  request->userId = local_user_id_;
  request->businessId = business_id();
  request->teamId = team_id_;
  request->x = x_;
  request->y = y_;
  request->z = z_;
  request->min = range_min_;
  request->max = range_max_;
  request->sendMode = audio_send_mode_;
  request->recvMode = audio_recv_mode_;
  gred::PostRequest(request, *engine_ref_);
}

void GameRtcEngineDeprecated::PostGameMessage() {
  Json::Value message(Json::objectValue);
  message["sendMode"] = audio_send_mode_;
  message["recvMode"] = audio_recv_mode_;
  message["teamId"] = team_id_;
  const std::string text = Json::StyledWriter().write(message);
  BusMessage(gred::kRoomGameInfoBusType, VEXO_FROM_HERE)
      .AddParam("room_id", MakeTextParam(room_id_))
      .AddParam("business_type", MakeTextParam("game_rtc"))
      .AddParam("game_message", MakeTextParam(text))
      .Post(*engine_ref_);
}

// ---------------------------------------------------------------------------
// Server pushes and callback records, each a task on "rtc_callback_queue".

void GameRtcEngineDeprecated::OnUserCallbackRecord(const BusMessage& message) {
  const int32_t callback_id = BusValueAt<int32_t>(message, 1, -1);
  if (callback_id == kOnStreamAdd || callback_id == kOnStreamRemove) {
    const StreamRecord* stream = BusParamAt<StreamRecord>(message, 4);
    if (!stream)
      return;
    if (callback_id == kOnStreamAdd)
      OnGameStreamAdd(*stream);
    else
      OnGameStreamRemove(*stream);
  } else if (callback_id == kOnUserLeave) {
    OnGameUserLeave(gred::TextAt(message, 4));
  }
}

void GameRtcEngineDeprecated::OnPushExtensionEvent(const BusMessage& message) {
  const std::string name = gred::TextAt(message, 1);
  Json::Value root;
  if (!gred::ParseBody(gred::TextAt(message, 2), &root))
    return;
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (name == "onUpdateUserAttributes")
    OnUserAttributesPush(root);
  else if (name == "userConnection")
    OnUserConnectionPush(root);
  else if (name == "gameServerMessage")
    OnGameServerMessagePush(root);
}

void GameRtcEngineDeprecated::OnPushExtensionAck(const BusMessage& message) {
  const int32_t kind = BusValueAt<int32_t>(message, 1, -1);
  Json::Value root;
  if (!gred::ParseBody(gred::TextAt(message, 2), &root))
    return;
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (kind == gred::kJoinAckKind)
    OnGameJoinAck(root);
}

bool GameRtcEngineDeprecated::IsForOtherRoom(const Json::Value& root,
                                             const char* push) {
  if (!root.isObject() || !root["roomId"].isString())
    return false;
  const std::string room = root["roomId"].asString();
  if (room.empty() || room == room_id_)
    return false;
  VEXO_ENGINE_LOG(kEngineLogWarning, "GameRtcEngine")
      << push << " for room " << room << " dropped, joined room: " << room_id_;
  return true;
}

void GameRtcEngineDeprecated::AddUser(const std::string& user_id,
                                      const std::string& stream_id,
                                      const std::string& team_id,
                                      int32_t send_mode,
                                      int32_t recv_mode) {
  GameUserRecord& user = users_[user_id];
  user.user_id = user_id;
  user.stream_id = stream_id;
  user.team_id = team_id;
  user.subscription_state = gred::kNotSubscribed;
  user.audio_send_mode = send_mode;
  user.audio_recv_mode = recv_mode;
  playback_volumes_[user_id] = gred::kDefaultPlaybackVolume;
  PostUserModeEvent(user_id, send_mode, recv_mode);
}

void GameRtcEngineDeprecated::OnGameJoinAck(const Json::Value& root) {
  GameJoinRoomAckWithStreams ack;
  ReadGameJoinRoomAckWithStreams(root, &ack);
  if (ack.code != 200)
    return;
  session_id_ = ack.sessionId;
  for (const auto& entry : ack.users) {
    if (users_.count(entry.first))
      continue;
    const GameUserEntry& user = entry.second;
    AddUser(entry.first, user.streamId, user.teamId, user.sendMode,
            user.recvMode);
  }
  if (audio_send_mode_ != 0)
    publish();
  SendUserAttributes(audio_send_mode_ != 0, audio_recv_mode_ != 0);
  join_acknowledged_ = true;
  SendPositionUpdate();
}

void GameRtcEngineDeprecated::OnUserAttributesPush(const Json::Value& root) {
  if (IsForOtherRoom(root, "onUpdateUserAttributes"))
    return;
  UserModeAttributesEvent event;
  ReadUserModeAttributesEvent(root, &event);
  auto user = users_.find(event.clientId);
  if (event.clientId.empty() || user == users_.end()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "GameRtcEngine")
        << "onUpdateUserAttributes for unknown user " << event.clientId
        << " dropped";
    return;
  }
  int32_t send_mode = event.sendMode;
  if (send_mode == user->second.audio_send_mode)
    send_mode = -1;
  else if (send_mode != -1)
    user->second.audio_send_mode = send_mode;
  int32_t recv_mode = event.recvMode;
  if (recv_mode == user->second.audio_recv_mode)
    recv_mode = -1;
  else if (recv_mode != -1)
    user->second.audio_recv_mode = recv_mode;
  PostUserModeEvent(event.clientId, send_mode, recv_mode);
  if (send_mode != -1)
    OnRemoteSendModeChanged(event.clientId, send_mode);
}

void GameRtcEngineDeprecated::OnUserConnectionPush(const Json::Value& root) {
  if (IsForOtherRoom(root, "userConnection"))
    return;
  UserConnectionEvent event;
  event.Parse(root);
  const SignalingUser& user = event.user;
  if (users_.count(user.clientId))
    return;
  AddUser(user.clientId, "", user.attributes.teamId,
          gred::ClampTo32(user.attributes.sendMode),
          gred::ClampTo32(user.attributes.recvMode));
}

void GameRtcEngineDeprecated::OnGameServerMessagePush(const Json::Value& root) {
  if (IsForOtherRoom(root, "gameServerMessage"))
    return;
  GameServerMessageEvent event;
  event.Parse(root);
  if (!event.entries.empty())
    ApplyRangeUpdate(event.entries);
}

void GameRtcEngineDeprecated::PostUserModeEvent(const std::string& user_id,
                                                int32_t send_mode,
                                                int32_t recv_mode) {
  std::shared_ptr<EngineContext> found = EngineContextRegistry::FindByComponent(
      kSlotEngine, static_cast<vexortc::IRtcEngine*>(this));
  if (!found)
    return;
  const int64_t engine_id = found->engine_id();
  if (!EngineContextRegistry::Find(engine_id))
    return;
  // The task finds the context again rather than holding it: the last
  // reference must not go away on the callback queue the context owns.
  PostGuardedTask([this, engine_id, user_id, send_mode, recv_mode] {
    std::shared_ptr<EngineContext> context =
        EngineContextRegistry::Find(engine_id);
    std::shared_ptr<vexortc::IRtcEngineEventHandler> handler =
        context ? context->GetComponentAs<vexortc::IRtcEngineEventHandler>(
                      kSlotEventHandlerHolder)
                : nullptr;
    if (!handler)
      return;
    if (send_mode != -1) {
      ReportRtcSdkCallback(
          *engine_ref_, RoomKey(), "OnUserAudioSendModeChange", 0,
          "user_id: " + user_id + ", send_mode: " + std::to_string(send_mode));
      handler->onUserAudioSendModeChange(user_id.c_str(), send_mode);
    }
    if (recv_mode != -1) {
      ReportRtcSdkCallback(
          *engine_ref_, RoomKey(), "OnUserAudioRecvModeChange", 0,
          "user_id: " + user_id + ", recv_mode: " + std::to_string(recv_mode));
      handler->onUserAudioRecvModeChange(user_id.c_str(), recv_mode);
    }
  });
}

// ---------------------------------------------------------------------------
// Audio subscription by team, mode and range.

bool GameRtcEngineDeprecated::IsTeammate(const GameUserRecord& user) const {
  return user.team_id == team_id_;
}

void GameRtcEngineDeprecated::FacadeSubscribeAudio(
    const std::string& stream_id) {
  if (facade_call_observer_)
    facade_call_observer_("subscribe " + stream_id);
  vexortc::SubscribeConfig audio_only;
  audio_only.is_screen = false;
  audio_only.sub_video = false;
  audio_only.sub_audio = true;
  audio_only.video_index = 0;
  VexoRtcEngine::subscribeStream(stream_id.c_str(), audio_only);
}

void GameRtcEngineDeprecated::FacadeUnsubscribe(const std::string& stream_id,
                                                bool is_screen) {
  if (facade_call_observer_)
    facade_call_observer_("unsubscribe " + stream_id +
                          (is_screen ? " 1" : " 0"));
  VexoRtcEngine::unsubscribe(stream_id.c_str(), is_screen);
}

void GameRtcEngineDeprecated::FacadeRangeVolume(const std::string& user_id,
                                                int32_t volume) {
  if (facade_call_observer_)
    facade_call_observer_("volume " + user_id + " " + std::to_string(volume));
  // The facade's own operation: the application's volume stays as it asked.
  VexoRtcEngine::setRemoteAudioPlaybackVolume(user_id.c_str(), volume);
}

void GameRtcEngineDeprecated::ResetVolume(const std::string& user_id) {
  auto volume = playback_volumes_.find(user_id);
  if (volume != playback_volumes_.end())
    volume->second = gred::kDefaultPlaybackVolume;
}

void GameRtcEngineDeprecated::SubscribeStep(GameUserRecord& user) {
  if (user.subscription_state == gred::kAudioSubscribed ||
      user.stream_id.empty())
    return;
  user.subscription_state = gred::kAudioSubscribed;
  FacadeSubscribeAudio(user.stream_id);
}

void GameRtcEngineDeprecated::DropStep(GameUserRecord& user) {
  if (user.subscription_state == gred::kAudioSubscribed) {
    FacadeUnsubscribe(user.stream_id, false);
    ResetVolume(user.user_id);
  }
  user.subscription_state = gred::kNotSubscribed;
}

void GameRtcEngineDeprecated::EvaluateSubscription(GameUserRecord& user) {
  if (audio_recv_mode_ == 0)
    return;
  const bool admitted =
      IsTeammate(user) ||
      (audio_recv_mode_ == 2 && user.audio_send_mode == gred::kRangeSendMode &&
       (!range_audio_enabled_ ||
        user.subscription_state == gred::kAdmittedWithoutStream));
  if (admitted)
    SubscribeStep(user);
  else if (user.subscription_state != gred::kNotSubscribed)
    DropStep(user);
}

void GameRtcEngineDeprecated::WalkReceiveMode(int32_t mode) {
  for (auto& entry : users_) {
    GameUserRecord& user = entry.second;
    const bool teammate = IsTeammate(user);
    if (mode == 0) {
      DropStep(user);
    } else if (mode == 1) {
      if (teammate)
        SubscribeStep(user);
      else
        DropStep(user);
    } else if (mode == 2) {
      if (teammate || (user.audio_send_mode == gred::kRangeSendMode &&
                       !range_audio_enabled_))
        SubscribeStep(user);
    } else if (teammate) {
      SubscribeStep(user);
    }
  }
}

void GameRtcEngineDeprecated::OnGameStreamAdd(const StreamRecord& stream) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (rtc_mode_ != 1)
    return;
  auto found = users_.find(stream.user_id);
  if (found == users_.end()) {
    ReportRtcInvokeStatus(
        *engine_ref_, RoomKey(),
        "onStreamAdd Error user not find, user:" + stream.user_id, 0,
        "onStreamAdd error", "", 0);
    return;
  }
  GameUserRecord& user = found->second;
  if (!user.stream_id.empty()) {
    if (user.subscription_state == gred::kAudioSubscribed) {
      FacadeUnsubscribe(user.stream_id, stream.is_screen);
      ResetVolume(user.user_id);
    }
    user.subscription_state = gred::kNotSubscribed;
    ReportRtcInvokeStatus(*engine_ref_, RoomKey(),
                          "onStreamAdd Error, user:" + stream.user_id, 0,
                          "onStreamAdd error", "", 0);
  }
  user.stream_id = stream.user_id;
  EvaluateSubscription(user);
}

void GameRtcEngineDeprecated::OnGameStreamRemove(const StreamRecord& stream) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (rtc_mode_ != 1)
    return;
  auto found = users_.find(stream.user_id);
  if (found == users_.end())
    return;
  GameUserRecord& user = found->second;
  if (user.subscription_state == gred::kAdmittedWithoutStream) {
    ReportRtcInvokeStatus(
        *engine_ref_, RoomKey(),
        "OnStreamRemove Error, user:" + stream.user_id +
            ", subscribeStatus:" + std::to_string(user.subscription_state),
        0, "OnStreamRemove error", "", 0);
    return;
  }
  FacadeUnsubscribe(stream.user_id, false);
  user.stream_id.clear();
  user.subscription_state = gred::kNotSubscribed;
}

void GameRtcEngineDeprecated::OnGameUserLeave(const std::string& user_id) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (rtc_mode_ != 1)
    return;
  users_.erase(user_id);
  playback_volumes_.erase(user_id);
}

void GameRtcEngineDeprecated::OnRemoteSendModeChanged(
    const std::string& user_id,
    int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (rtc_mode_ != 1)
    return;
  auto found = users_.find(user_id);
  if (found == users_.end())
    return;
  GameUserRecord& user = found->second;
  if (mode != 0) {
    EvaluateSubscription(user);
    return;
  }
  if (user.subscription_state == gred::kAudioSubscribed)
    FacadeUnsubscribe(user_id, false);
  ResetVolume(user_id);
  user.subscription_state = gred::kNotSubscribed;
}

void GameRtcEngineDeprecated::ApplyRangeUpdate(
    const std::vector<PositionChangedEntry>& entries) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (rtc_mode_ != 1 || audio_recv_mode_ != 2 || entries.empty())
    return;
  for (const PositionChangedEntry& entry : entries) {
    auto found = users_.find(entry.userId);
    if (found == users_.end()) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "GameRtcEngine")
          << "positionChanged entry for unknown user " << entry.userId
          << " dropped";
      continue;
    }
    GameUserRecord& user = found->second;
    if (IsTeammate(user))
      continue;
    const bool in_range =
        entry.factor != 0 && entry.sendMode == gred::kRangeSendMode;
    if (!in_range) {
      DropStep(user);
      continue;
    }
    if (user.subscription_state != gred::kAudioSubscribed &&
        !user.stream_id.empty()) {
      user.subscription_state = gred::kAudioSubscribed;
      FacadeSubscribeAudio(user.stream_id);
      if (!range_audio_enabled_)
        continue;
    }
    if (user.stream_id.empty())
      user.subscription_state = gred::kAdmittedWithoutStream;
    auto volume = playback_volumes_.find(user.user_id);
    const int64_t asked = volume != playback_volumes_.end()
                              ? volume->second
                              : gred::kDefaultPlaybackVolume;
    // The server's factor times the application's volume exceeds 32 bits
    // for large factors: computed in 64 bits, clamped for the facade.
    FacadeRangeVolume(
        user.user_id,
        gred::ClampTo32(static_cast<int64_t>(entry.factor) * asked / 100));
  }
}

GameRtcEngineDeprecated::GameState GameRtcEngineDeprecated::game_state() {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  GameState s;
  s.rtc_mode = rtc_mode_;
  s.local_user_id = local_user_id_;
  s.team_id = team_id_;
  s.audio_send_mode = audio_send_mode_;
  s.audio_recv_mode = audio_recv_mode_;
  s.joined = joined_;
  s.range_audio_enabled = range_audio_enabled_;
  s.session_id = session_id_;
  s.room_id = room_id_;
  s.join_acknowledged = join_acknowledged_;
  s.position_set = position_set_;
  s.receive_range_set = receive_range_set_;
  s.x = x_;
  s.y = y_;
  s.z = z_;
  s.range_min = range_min_;
  s.range_max = range_max_;
  s.user_count = users_.size();
  return s;
}

std::map<std::string, int32_t> GameRtcEngineDeprecated::playback_volumes() {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  return playback_volumes_;
}

std::vector<GameUserRecord> GameRtcEngineDeprecated::users() {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  std::vector<GameUserRecord> records;
  for (const auto& entry : users_)
    records.push_back(entry.second);
  std::sort(records.begin(), records.end(),
            [](const GameUserRecord& a, const GameUserRecord& b) {
              return a.user_id < b.user_id;
            });
  return records;
}

void GameRtcEngineDeprecated::SetFacadeCallObserverForTesting(
    std::function<void(const std::string&)> observer) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  facade_call_observer_ = std::move(observer);
}

std::shared_ptr<GameRtcEngineDeprecated> FindGameRtcEngine(void* engine) {
  if (!engine)
    return nullptr;
  std::lock_guard<std::mutex> lock(gred::LiveEnginesMutex());
  if (!gred::LiveEngines().count(engine))
    return nullptr;
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, engine);
  if (!context)
    return nullptr;
  std::shared_ptr<void> held = context->GetComponent(kSlotEngine);
  if (held.get() != engine)
    return nullptr;
  return std::shared_ptr<GameRtcEngineDeprecated>(
      held, static_cast<GameRtcEngineDeprecated*>(
                static_cast<vexortc::IRtcEngine*>(engine)));
}

}  // namespace vexo

vexortc::IRtcEngine* createGameRtcEngine(
    const char* app_id,
    vexortc::IRtcEngineEventHandler* handler,
    const char* parameters) {
  return vexo::gred::CreateGameEngine(app_id, handler, parameters,
                                      "CreateGameRtcEngine");
}

vexortc::IRtcEngine* createGameRtcEngineWithPtr(
    const char* app_id,
    vexortc::IRtcEngineEventHandler** handler,
    const char* parameters) {
  vexortc::IRtcEngineEventHandler* taken = nullptr;
  if (handler) {
    taken = *handler;
    *handler = nullptr;
  }
  return vexo::gred::CreateGameEngine(app_id, taken, parameters,
                                      "CreateGameRtcEngineWithPtr");
}

void destroyGameRtcEngine(vexortc::IRtcEngine* engine) {
  if (!engine)
    return;
  std::lock_guard<std::mutex> lock(vexo::gred::GameEngineDoorMutex());
  vexo::EngineFactory::DestroyEngine(
      static_cast<void*>(engine), "DestroyVexoRtcEngine",
      [](const std::shared_ptr<vexo::EngineContextRef>& context) {
        if (auto rtc_engine =
                context->GetComponentAs<vexortc::IRtcEngine>(vexo::kSlotEngine))
          static_cast<vexo::VexoRtcEngine*>(rtc_engine.get())->Shutdown();
      },
      &vexo::gred::StopGameHandlerManager);
}

namespace {

template <typename Operation>
int32_t WithGameEngine(vexortc::IRtcEngine* engine, Operation operation) {
  std::shared_ptr<vexo::GameRtcEngineDeprecated> game =
      vexo::FindGameRtcEngine(engine);
  return game ? operation(game.get()) : -1;
}

}  // namespace

int32_t GameRtcSetRtcMode(vexortc::IRtcEngine* engine, int32_t mode) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->SetRtcMode(mode);
  });
}

int32_t GameRtcSetAudioSendMode(vexortc::IRtcEngine* engine, int32_t mode) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->SetAudioSendMode(mode);
  });
}

int32_t GameRtcSetAudioRecvMode(vexortc::IRtcEngine* engine, int32_t mode) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->SetAudioRecvMode(mode);
  });
}

int32_t GameRtcSetTeamId(vexortc::IRtcEngine* engine, const char* team_id) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->SetTeamId(team_id);
  });
}

int32_t GameRtcUpdateAudioRecvRange(vexortc::IRtcEngine* engine,
                                    int32_t min_range,
                                    int32_t max_range) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->UpdateAudioRecvRange(min_range, max_range);
  });
}

int32_t GameRtcUpdateSelfPosition(vexortc::IRtcEngine* engine,
                                  int32_t x,
                                  int32_t y,
                                  int32_t z) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->UpdateSelfPosition(x, y, z);
  });
}

int32_t GameRtcEnableRangeAudio(vexortc::IRtcEngine* engine, bool enable) {
  return WithGameEngine(engine, [&](vexo::GameRtcEngineDeprecated* game) {
    return game->EnableRangeAudio(enable);
  });
}
