#include "room/facade/vexo_rtc_room.h"

#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "features/game/range_audio_impl.h"
#include "features/game/spatial_audio_impl.h"
#include "features/transcoding/public_stream_param.h"
#include "room/facade/room_canvas_registry.h"
#include "room/facade/room_media_control.h"
#include "room/facade/room_message_module.h"
#include "room/game/game_server_messager.h"
#include "room/manager/room_manager.h"
#include "room/manager/vexo_rtc_post_process_manager.h"
#include "room/room_bus_params.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/record_text_formatters.h"
#include "stats/traces/room_stats_log.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/telemetry_identity.h"

namespace vexo {
namespace vexo_rtc_room {

constexpr char kSourceFile[] = "vexo_rtc_room";
constexpr size_t kMaxJoinTextLength = 128;
constexpr size_t kMaxExtraInfoLength = 200;

std::atomic<int64_t> g_user_message_id{1};
std::atomic<int64_t> g_room_message_id{1};

bool IsValidJoinText(const char* text) {
  if (!text)
    return false;
  size_t length = std::strlen(text);
  if (length == 0 || length > kMaxJoinTextLength)
    return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '.' || c == '@' || c == '_' ||
              c == '-';
    if (!ok)
      return false;
  }
  return true;
}

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

const char* Bool(bool value) {
  return value ? "true" : "false";
}

// "{a: b, c: d}" of the pairs.
class ApiParams {
 public:
  ApiParams& Add(const std::string& name, const std::string& value) {
    if (!text_.empty())
      text_ += ", ";
    text_ += name + ": " + value;
    return *this;
  }
  std::string Text() const { return "{" + text_ + "}"; }

 private:
  std::string text_;
};

std::string JsonNumberText(int32_t value) {
  return JsonToText(Json::Value(value));
}

}  // namespace vexo_rtc_room

#define FACADE_LOG(function)                                             \
  EngineLogMessage(kEngineLogWarning,                                    \
                   SourceLocation(vexo_rtc_room::kSourceFile, __LINE__), \
                   (function), "Talv")
#define PUBLIC_STREAM_LOG(function)                                      \
  EngineLogMessage(kEngineLogWarning,                                    \
                   SourceLocation(vexo_rtc_room::kSourceFile, __LINE__), \
                   (function), "PublicStream")

int CheckJoinParams(const char* user_id, const char* room_id) {
  if (!vexo_rtc_room::IsValidJoinText(user_id))
    return -1;
  if (!vexo_rtc_room::IsValidJoinText(room_id))
    return -1;
  return 0;
}

int CheckJoinToken(const char* token) {
  if (!token)
    return 0;
  const size_t length = strnlen(token, kMaxJoinTokenLength + 1);
  if (length <= kMaxJoinTokenLength)
    return 0;
  VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
      << "token refused: longer than " << kMaxJoinTokenLength << " octets";
  return -1;
}

int64_t NextUserMessageId() {
  return vexo_rtc_room::g_user_message_id.fetch_add(1);
}

int64_t NextRoomMessageId() {
  return vexo_rtc_room::g_room_message_id.fetch_add(1);
}

RTCRoomImpl::RTCRoomImpl(const EngineContextRef& engine,
                         const std::string& room_id,
                         bool is_standalone)
    : RoomBase(engine, room_id), is_standalone_(is_standalone) {
  subscriber_name_ = roomparam::PointerText(this);
  BusMessage notice(roomparam::kRoomNoticeType,
                    SourceLocation(vexo_rtc_room::kSourceFile, __LINE__));
  notice.AddParam("api_name", roomparam::MakeOpaqueIntParam(0));
  notice.AddParam("room_id", roomparam::MakeTextParam(room_id_));
  notice.Post(engine_);
  MessageBus::Subscribe(
      roomparam::kRoomNoticeType,
      [ref = guard_.Share()](const BusMessage& message) {
        SharedObserverReadLock<RoomBase> lock(ref);
        if (lock.get())
          static_cast<RTCRoomImpl*>(lock.get())->OnRoomNotice(message);
      },
      subscriber_name_, engine_);
  if (is_standalone) {
    AddTelemetryRoom(engine_, room_id_);
    SetTelemetryRoomId(engine_, room_id_, room_id_);
    ReportRtcInvokeStatus(engine_, room_id_, "{room_id: " + room_id_ + "}", 0,
                          "CreateRtcRoom", "", 0);
    std::weak_ptr<RoomManager> manager = room_manager_;
    Post(__LINE__, [manager] {
      if (std::shared_ptr<RoomManager> rooms = manager.lock())
        rooms->set_auto_publish(false);
    });
  }
  messager_ = std::make_shared<GameServerMessager>(
      engine_, std::weak_ptr<RTCRoom>(room_core_), room_id_);
  if (room_core_)
    room_core_->SetGameServerMessager(messager_);
}

RTCRoomImpl::~RTCRoomImpl() {
  if (is_in_room_.load()) {
    FACADE_LOG("ReleaseSource") << " sdk internal leave room ";
    leaveRoom();
  }
  std::string room_id = room_id_;
  if (is_standalone_.load()) {
    BusMessage update(roomparam::kHandlerUpdateType,
                      SourceLocation(vexo_rtc_room::kSourceFile, __LINE__));
    update.AddParam("room_id", roomparam::MakeTextParam(room_id));
    update.AddParam(
        "handler",
        roomparam::MakePointerParam<vexortc::IRTCRoomEventHandler>(nullptr));
    update.Post(engine_);
  }
  BusMessage released(roomparam::kRoomReleasedType,
                      SourceLocation(vexo_rtc_room::kSourceFile, __LINE__));
  released.AddParam("room_id", roomparam::MakeTextParam(room_id));
  released.AddParam("is_common", roomparam::MakeBoolParam(true));
  released.Post(engine_);
  RemoveTelemetryRoom(engine_, room_id);
  MessageBus::Unsubscribe(roomparam::kRoomNoticeType, subscriber_name_,
                          engine_);
  InvokeOnWorker(__LINE__, [this] {
    {
      std::lock_guard<std::mutex> lock(identity_mutex_);
      user_id_.clear();
      session_id_.clear();
    }
    is_standalone_.store(false);
    range_audio_ptr_.store(nullptr);
    spatial_audio_ptr_.store(nullptr);
    range_audio_.reset();
    spatial_audio_.reset();
    messager_.reset();
  });
  // Tasks still queued for this facade do nothing from here on; the room
  // core is torn down by the room base.
  InvalidateGuard();
  range_audio_ptr_.store(nullptr);
  spatial_audio_ptr_.store(nullptr);
  range_audio_.reset();
  spatial_audio_.reset();
  messager_.reset();
}

std::string RTCRoomImpl::session_id() {
  std::lock_guard<std::mutex> lock(identity_mutex_);
  return session_id_;
}

std::string RTCRoomImpl::user_id() {
  std::lock_guard<std::mutex> lock(identity_mutex_);
  return user_id_;
}

std::string RTCRoomImpl::RoomKey() {
  return JoinWithUnderscore(room_id_, session_id());
}

std::string RTCRoomImpl::DisableText() const {
  return vexo_rtc_room::Bool(room_disabled_.load());
}

void RTCRoomImpl::Record(int32_t api_id, const std::string& params) {
  RecordName(ApiIdName(api_id), params);
}

void RTCRoomImpl::RecordName(const std::string& api_name,
                             const std::string& params) {
  ReportRtcSdkApiCall(engine_, RoomKey(), api_name, 0, params);
}

void RTCRoomImpl::destroy() {
  Record(2, vexo_rtc_room::ApiParams()
                .Add("room_id", room_id_)
                .Add("session_id", session_id())
                .Add("room_disable", DisableText())
                .Text());
  delete this;
}

void RTCRoomImpl::setRtcRoomEventHandler(
    vexortc::IRTCRoomEventHandler* handler) {
  std::ostringstream pointer;
  pointer << static_cast<const void*>(handler);
  Record(6, vexo_rtc_room::ApiParams()
                .Add("handler", pointer.str())
                .Add("room_disable", DisableText())
                .Text());
  PublishHandlerUpdate(handler);
}

void RTCRoomImpl::PublishHandlerUpdate(vexortc::IRTCRoomEventHandler* handler) {
  BusMessage update(roomparam::kHandlerUpdateType,
                    SourceLocation(vexo_rtc_room::kSourceFile, __LINE__));
  update.AddParam("room_id", roomparam::MakeTextParam(room_id_));
  update.AddParam("handler", roomparam::MakePointerParam(handler));
  update.Post(engine_);
}

// ---------------------------------------------------------------------------
// Join and leave.

int RTCRoomImpl::CheckInRoom(const vexortc::UserInfo& user_info) {
  if (join_task_pending_.load()) {
    FACADE_LOG("CheckInRoom")
        << " user has in room ,has join in task in worker queue";
  }
  int32_t state = last_room_state();
  if (is_in_room_.load() && state != 5 && state != 6) {
    FACADE_LOG("CheckInRoom") << " user has in room ";
    return -2;
  }
  std::function<bool()> echo_test_running;
  {
    std::lock_guard<std::mutex> lock(echo_mutex_);
    echo_test_running = echo_test_running_;
  }
  if (echo_test_running && echo_test_running()) {
    FACADE_LOG("CheckInRoom") << "there is a room in echo testing ";
    return -2;
  }
  std::string stored = user_id();
  if (!stored.empty() && stored != vexo_rtc_room::Text(user_info.uid)) {
    FACADE_LOG("CheckInRoom") << " rejoin room with unequal uid ";
    return -2;
  }
  return 0;
}

void RTCRoomImpl::PrepareJoinIdentity(const std::string& user_id) {
  std::string session_id = CreateRandomHexString32();
  {
    std::lock_guard<std::mutex> lock(identity_mutex_);
    user_id_ = user_id;
    session_id_ = session_id;
  }
  std::string key = JoinWithUnderscore(room_id_, session_id);
  AddTelemetryRoom(engine_, key);
  SetTelemetryRoomId(engine_, key, room_id_);
  SetTelemetryRoomUserId(engine_, key, user_id);
  SetTelemetryRoomMultiChatMode(engine_, key, false);
  SetTelemetryRoomSessionId(engine_, key, session_id);
  std::shared_ptr<FeedbackClient> feedback =
      GetFeedbackClientComponent(engine_);
  if (is_standalone_.load()) {
    SetTelemetryRoomSessionId(engine_, room_id_, session_id);
    SetTelemetryRoomUserId(engine_, room_id_, user_id);
  } else if (feedback) {
    feedback->ClearRoomInfos();
  }
  AddTelemetryRoomInfoList(engine_,
                           MakeRoomInfoListArgs(room_id_, user_id, session_id));
  if (feedback)
    feedback->AddRoomInfo(FeedbackRoomInfo{room_id_, user_id, session_id});
  std::shared_ptr<RoomStatsLogComponent> stats =
      GetRoomStatsLogComponent(engine_);
  if (stats && !stats->Has(room_id_, session_id)) {
    if (std::shared_ptr<RoomStatsLog> log =
            stats->Create(room_id_, session_id).lock())
      log->BeginTrace();
  }
}

void RTCRoomImpl::ReleaseJoinIdentity() {
  std::string session = session_id();
  std::string user = user_id();
  if (std::shared_ptr<RoomStatsLogComponent> stats =
          GetRoomStatsLogComponent(engine_))
    stats->Remove(room_id_, session);
  RemoveTelemetryRoomInfoList(engine_,
                              MakeRoomInfoListArgs(room_id_, user, session));
  if (is_standalone_.load()) {
    if (std::shared_ptr<FeedbackClient> feedback =
            GetFeedbackClientComponent(engine_))
      feedback->RemoveRoomInfo(session);
    SetTelemetryRoomSessionId(engine_, room_id_, "");
    SetTelemetryRoomUserId(engine_, room_id_, "");
  }
}

int RTCRoomImpl::joinRoom(const char* token,
                          const vexortc::UserInfo& user_info,
                          const vexortc::RoomConfig& config) {
  if (CheckJoinParams(user_info.uid, room_id_.c_str()) != 0) {
    FACADE_LOG("joinRoom") << " join room with invalid input parameters ";
    return -1;
  }
  if (CheckJoinToken(token) != 0)
    return -1;
  int check = CheckInRoom(user_info);
  if (check != 0)
    return check;
  PrepareJoinIdentity(user_info.uid);
  std::string token_copy = vexo_rtc_room::Text(token);
  std::string extra = vexo_rtc_room::Text(user_info.extra_info);
  if (extra.size() > vexo_rtc_room::kMaxExtraInfoLength)
    extra.resize(vexo_rtc_room::kMaxExtraInfoLength);
  auto_publish_.store(config.is_auto_publish);
  enableAutoSubscribe(1 - (config.is_auto_subscribe_audio ? 1 : 0),
                      1 - (config.is_auto_subscribe_video ? 1 : 0));
  SetDefaultRemoteVideoConfig(config.remote_video_config);
  PostJoin(user_info.uid, session_id(), config.room_profile_type, token_copy,
           extra);
  is_in_room_.store(true);
  return 0;
}

int RTCRoomImpl::joinRoom(const char* token,
                          const vexortc::UserInfo& user_info,
                          vexortc::RoomProfileType profile) {
  if (!user_info.uid || !*user_info.uid) {
    FACADE_LOG("JoinRoom") << " user id empty ";
    return -1;
  }
  // The same id rules as the RoomConfig overload: a room id or user id the
  // service refuses is refused here, before any bookkeeping.
  if (CheckJoinParams(user_info.uid, room_id_.c_str()) != 0) {
    FACADE_LOG("JoinRoom") << " join room with invalid input parameters ";
    return -1;
  }
  if (CheckJoinToken(token) != 0)
    return -1;
  int check = CheckInRoom(user_info);
  if (check != 0)
    return check;
  PrepareJoinIdentity(user_info.uid);
  std::string token_copy = vexo_rtc_room::Text(token);
  std::string extra = vexo_rtc_room::Text(user_info.extra_info);
  if (extra.size() > vexo_rtc_room::kMaxExtraInfoLength)
    extra.resize(vexo_rtc_room::kMaxExtraInfoLength);
  std::shared_ptr<RoomManager> manager = room_manager_.lock();
  auto_publish_.store(manager ? manager->auto_publish() : true);
  PostJoin(user_id(), session_id(), profile, token_copy, extra);
  is_in_room_.store(true);
  return 0;
}

void RTCRoomImpl::PostJoin(const std::string& user_id,
                           const std::string& session_id,
                           int32_t room_profile,
                           const std::string& token,
                           const std::string& extra_info) {
  // The token stays out of the record.
  Record(0, vexo_rtc_room::ApiParams()
                .Add("user_id", user_id)
                .Add("profile_type", ChannelProfileToString(room_profile))
                .Add("user_info", extra_info)
                .Add("in_room", is_in_room_.load() ? "1" : "0")
                .Add("autosub_affect_screen", "0")
                .Text());
  join_task_pending_.store(true);
  bool posted = Post(__LINE__, [this, session_id, room_profile, token, user_id,
                                extra_info] {
    std::shared_ptr<RTCRoom> core = room_core();
    if (core) {
      std::shared_ptr<RoomManager> manager = room_manager_.lock();
      if (!is_standalone_.load() && manager)
        manager->set_room_key(JoinWithUnderscore(room_id_, session_id));
      if (range_audio_)
        range_audio_->SetTelemetryKeySuffix(session_id);
      if (spatial_audio_)
        spatial_audio_->SetTelemetryKeySuffix(session_id);
      if (messager_) {
        messager_->SetSessionId(session_id);
        messager_->SetRoomProfile(room_profile);
      }
      core->SetRoomSession(room_id_, session_id);
      if (std::shared_ptr<RTCRoomEventSender> sender = event_sender())
        sender->SetSessionId(session_id);
      int32_t interval = manager ? manager->volume_indication_interval() : 0;
      if (interval > 0)
        core->EnableAudioVolumeIndication(interval);
      core->EnableAutoPublish(auto_publish_.load());
      core->SetAutoSubFlagAffectScreen(true);
      core->JoinRoom(token, user_id, extra_info, room_profile);
      if (auto_publish_.load())
        core->Publish();
    }
    join_task_pending_.store(false);
  });
  if (!posted)
    join_task_pending_.store(false);
}

void RTCRoomImpl::SetDefaultRemoteVideoConfig(
    const vexortc::RemoteVideoConfig& config) {
  if (config.resolution_width <= 0 && config.resolution_height <= 0)
    return;
  Post(__LINE__, [this, config] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetDefaultRemoteVideoConfig(config);
  });
}

void RTCRoomImpl::leaveRoom() {
  RecordName(ApiIdName(1), "");
  ReleaseJoinIdentity();
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->LeaveRoom();
    if (!is_standalone_.load()) {
      if (std::shared_ptr<RoomManager> manager = room_manager_.lock())
        manager->set_room_key("");
    }
  });
  // The room's remote canvases go at once, on the caller's thread.
  if (std::shared_ptr<CanvasManager> registry = GetCanvasManager(engine_))
    registry->RemoveAllRemoteVideo(room_id_);
  is_in_room_.store(false);
  std::lock_guard<std::mutex> lock(identity_mutex_);
  user_id_.clear();
  session_id_.clear();
}

void RTCRoomImpl::ApplyEngineRoomSettings(const EngineRoomSettings& settings) {
  Post(__LINE__, [this, settings] {
    std::shared_ptr<RTCRoom> core = room_core();
    if (!core)
      return;
    if (settings.role_set == 1)
      core->SetUserRole(settings.role);
    if (settings.custom_role_set == 1)
      core->SetCustomUserRole(settings.custom_role);
    if (settings.mute_all_remote_video_set == 1)
      core->MuteAllRemoteVideo(settings.mute_all_remote_video_state == 1);
    if (settings.mute_all_remote_audio_set == 1)
      core->MuteAllRemoteAudio(settings.mute_all_remote_audio_state == 1);
    if (settings.subscribe_self_set == 1)
      core->EnableSubscribeLocalStream(settings.subscribe_self != 0);
    if (settings.visibility_set == 1)
      core->SetUserVisibility(settings.visible != 0);
    if (settings.volume_indication_set == 1) {
      if (std::shared_ptr<RoomManager> manager = room_manager_.lock())
        manager->set_volume_indication_interval(
            settings.volume_indication_interval);
      if (std::shared_ptr<RoomMediaControl> control =
              GetRoomMediaControl(engine_))
        control->SetVolumeReportEnabled(settings.volume_indication_interval >
                                        0);
      core->EnableAudioVolumeIndication(settings.volume_indication_interval);
    }
    if (settings.auto_subscribe_audio_set == 1)
      core->EnableAutoSubscribe(settings.auto_subscribe_audio_mode,
                                settings.auto_subscribe_video_mode);
    if (settings.audio_pause_set == 1 && settings.audio_paused)
      core->PauseAllSubscribedStream(0);
    if (settings.video_pause_set == 1 && settings.video_paused)
      core->PauseAllSubscribedStream(1);
    if (settings.multi_device_sync_set == 1)
      core->SetMultiDeviceAVSync(settings.multi_device_sync_user_id);
    core->SetPublishMediaFlags(false, settings.main_audio_off,
                               settings.main_video_off);
    core->SetPublishMediaFlags(true, settings.screen_audio_off,
                               settings.screen_video_off);
  });
}

// ---------------------------------------------------------------------------
// Room creation notices.

void RTCRoomImpl::SetEchoTestProbe(std::function<bool()> echo_test_running) {
  std::lock_guard<std::mutex> lock(echo_mutex_);
  echo_test_running_ = std::move(echo_test_running);
}

void RTCRoomImpl::SetEchoTestProcessor(
    const std::shared_ptr<EchoTestState>& processor) {
  // Only a weak reference: the engine owns the processor, and a room that
  // outlives it sees no echo test running.
  SetEchoTestProbe([weak = std::weak_ptr<EchoTestState>(processor)] {
    std::shared_ptr<EchoTestState> locked = weak.lock();
    return locked && locked->IsTesting();
  });
}

void RTCRoomImpl::OnRoomNotice(const BusMessage& message) {
  const auto& params = message.params();
  if (params.empty() || !params[0].second || !params[0].second->value)
    return;
  int32_t kind = *static_cast<const int32_t*>(params[0].second->value.get());
  if (kind == 1) {
    Post(__LINE__, [this] { DisableAllRoom(); });
    return;
  }
  if (kind != 0 || params.size() < 2 || !params[1].second ||
      !params[1].second->value)
    return;
  std::string new_room_id =
      *static_cast<const std::string*>(params[1].second->value.get());
  Post(__LINE__, [this, new_room_id] { HandleNewRoomCreate(new_room_id); });
}

void RTCRoomImpl::HandleNewRoomCreate(const std::string& new_room_id) {
  if (new_room_id != room_id_)
    return;
  ReportRtcInvokeStatus(engine_, RoomKey(),
                        "create new room with had existed room id", 0,
                        "HandleNewRoomCreate", "", 0);
  BusMessage replaced(roomparam::kRoomCallbackType,
                      SourceLocation(vexo_rtc_room::kSourceFile, __LINE__));
  replaced.AddParam("callback_name",
                    roomparam::MakeCallbackNameParam(kOnRoomStateChanged));
  replaced.AddParam("room_id", roomparam::MakeTextParam(room_id_));
  replaced.AddParam("session_id", roomparam::MakeTextParam(session_id()));
  replaced.AddParam("room_id", roomparam::MakeTextParam(new_room_id));
  replaced.AddParam("user_id", roomparam::MakeTextParam(user_id()));
  replaced.AddParam("state", roomparam::MakeIntParam(-2016));
  replaced.AddParam("extra_info", roomparam::MakeTextParam(""));
  replaced.Post(engine_);
  Disable();
  set_room_disabled();
}

void RTCRoomImpl::DisableAllRoom() {
  ReportRtcInvokeStatus(engine_, RoomKey(),
                        "engine destroyed and destroy all core rooms", 0,
                        "DisableAllRoom", "", 0);
  Disable();
  set_room_disabled();
}

// ---------------------------------------------------------------------------
// Publishing and room-level operations.

void RTCRoomImpl::setUserVisibility(bool enable) {
  Record(5, vexo_rtc_room::ApiParams()
                .Add("enable", vexo_rtc_room::Bool(enable))
                .Add("room_id", room_id_)
                .Add("room_disable", DisableText())
                .Text());
  Post(__LINE__, [this, enable] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetUserVisibility(enable);
  });
}

void RTCRoomImpl::updateToken(const char* token) {
  if (CheckJoinToken(token) != 0)
    return;
  std::string copy = vexo_rtc_room::Text(token);
  Record(3, vexo_rtc_room::ApiParams()
                .Add("room_id", room_id_)
                .Add("room_disable", DisableText())
                .Text());
  if (copy.empty())
    return;
  std::shared_ptr<RTCRoom> core = room_core();
  if (core && core->token_error()) {
    // A join refused for its token starts over with a new session.
    std::string user = user_id();
    ReleaseJoinIdentity();
    PrepareJoinIdentity(user);
  }
  Post(__LINE__, [this, copy] {
    std::shared_ptr<RTCRoom> room = room_core();
    if (!room)
      return;
    if (room->token_error()) {
      std::string session = session_id();
      room->SetRoomSession(room_id_, session);
      if (std::shared_ptr<RTCRoomEventSender> sender = event_sender())
        sender->SetSessionId(session);
    }
    room->UpdateToken(copy);
  });
}

int64_t RTCRoomImpl::sendUserMessage(const char* uid,
                                     const char* message,
                                     vexortc::MessageConfig config) {
  // A null user id or text is refused before a message id is taken.
  if (!uid || !message) {
    FACADE_LOG("sendUserMessage")
        << "sendUserMessage refused: null " << (uid ? "message" : "user id");
    return -1;
  }
  int64_t id = NextUserMessageId();
  std::string user = vexo_rtc_room::Text(uid);
  std::string text = vexo_rtc_room::Text(message);
  int32_t cfg = config;
  Post(__LINE__, [this, user, text, id, cfg] {
    if (std::shared_ptr<RoomMessageModule> module = message_module())
      module->SendUserMessage(user, text, id, cfg, 1);
  });
  return id;
}

int64_t RTCRoomImpl::sendUserBinaryMessage(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           vexortc::MessageConfig config) {
  // A negative length, or no data behind a positive length, is refused
  // before a message id is taken.
  if (length < 0 || (!message && length > 0)) {
    FACADE_LOG("sendUserBinaryMessage")
        << "sendUserBinaryMessage refused, length:" << length;
    return -1;
  }
  int64_t id = NextUserMessageId();
  std::string user = vexo_rtc_room::Text(uid);
  auto data = std::make_shared<const std::string>(
      reinterpret_cast<const char*>(message), static_cast<size_t>(length));
  int32_t cfg = config;
  Post(__LINE__, [this, user, length, data, id, cfg] {
    if (std::shared_ptr<RoomMessageModule> module = message_module())
      module->SendUserBinaryMessage(user, length, data, id, cfg, 1);
  });
  return id;
}

int64_t RTCRoomImpl::sendRoomMessage(const char* message) {
  if (!message) {
    FACADE_LOG("sendRoomMessage") << "sendRoomMessage refused: null message";
    return -1;
  }
  int64_t id = NextRoomMessageId();
  std::string text = vexo_rtc_room::Text(message);
  Post(__LINE__, [this, text, id] {
    if (std::shared_ptr<RoomMessageModule> module = message_module())
      module->SendRoomMessage(text, id);
  });
  return id;
}

int64_t RTCRoomImpl::sendRoomBinaryMessage(int length, const uint8_t* message) {
  if (length < 0 || (!message && length > 0)) {
    FACADE_LOG("sendRoomBinaryMessage")
        << "sendRoomBinaryMessage refused, length:" << length;
    return -1;
  }
  int64_t id = NextRoomMessageId();
  auto data = std::make_shared<const std::string>(
      reinterpret_cast<const char*>(message), static_cast<size_t>(length));
  Post(__LINE__, [this, length, data, id] {
    if (std::shared_ptr<RoomMessageModule> module = message_module())
      module->SendRoomBinaryMessage(length, data, id);
  });
  return id;
}

void RTCRoomImpl::publishStream(vexortc::MediaStreamType type) {
  int32_t bits = type;
  Record(21, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("type", vexo_rtc_room::JsonNumberText(bits))
                 .Text());
  Post(__LINE__, [this, bits] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->PublishStream(bits);
  });
}

void RTCRoomImpl::unpublishStream(vexortc::MediaStreamType type) {
  int32_t bits = type;
  Record(22, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("type", vexo_rtc_room::JsonNumberText(bits))
                 .Text());
  Post(__LINE__, [this, bits] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UnpublishStream(bits);
  });
}

void RTCRoomImpl::publishScreen(vexortc::MediaStreamType type) {
  int32_t bits = type;
  Record(56, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("type", std::to_string(bits))
                 .Text());
  Post(__LINE__, [this, bits] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->PublishScreen(bits);
  });
}

void RTCRoomImpl::unpublishScreen(vexortc::MediaStreamType type) {
  int32_t bits = type;
  Record(57, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("type", std::to_string(bits))
                 .Text());
  Post(__LINE__, [this, bits] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UnpublishScreen(bits);
  });
}

void RTCRoomImpl::setUserRole(vexortc::UserRoleType role) {
  int32_t value = role;
  Record(4, vexo_rtc_room::ApiParams()
                .Add("role", UserRoleToString(value))
                .Add("room_id", room_id_)
                .Add("room_disable", DisableText())
                .Text());
  Post(__LINE__, [this, value] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetUserRole(value);
  });
}

void RTCRoomImpl::publish() {
  Record(19, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->Publish();
  });
}

void RTCRoomImpl::unpublish() {
  Record(20, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->Unpublish();
  });
}

void RTCRoomImpl::publishScreen() {
  Record(56, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->PublishScreen();
  });
}

void RTCRoomImpl::publishScreen(const vexortc::ScreenSize& screen_size) {
  (void)screen_size;
  publishScreen();
}

void RTCRoomImpl::publishScreenWithProfile(int32_t frame_rate, int32_t kbps) {
  Record(56, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  // The screen stream keeps its size and takes the caller's rate and kbps.
  if (std::shared_ptr<RoomMediaControl> control =
          GetRoomMediaControl(engine_)) {
    RoomScreenProfile profile = control->GetScreenVideoProfile();
    profile.frame_rate = frame_rate;
    profile.kbps = kbps;
    control->SetScreenVideoProfile(profile);
  }
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->PublishScreen();
  });
}

void RTCRoomImpl::unpublishScreen() {
  Record(57, vexo_rtc_room::ApiParams()
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UnpublishScreen();
  });
}

void RTCRoomImpl::enableAutoSubscribe(int32_t audio_mode, int32_t video_mode) {
  Record(106, vexo_rtc_room::ApiParams()
                  .Add("audio_mode", std::to_string(audio_mode))
                  .Add("video_mode", std::to_string(video_mode))
                  .Add("room_disable", DisableText())
                  .Text());
  Post(__LINE__, [this, audio_mode, video_mode] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->EnableAutoSubscribe(audio_mode, video_mode);
  });
}

void RTCRoomImpl::enableAutoSubscribe(vexortc::SubscribeMode audio_mode,
                                      vexortc::SubscribeMode video_mode) {
  // The public enumeration counts 1 as automatic; the room core 0.
  enableAutoSubscribe(audio_mode == vexortc::kSubscribeModeAuto ? 0 : 1,
                      video_mode == vexortc::kSubscribeModeAuto ? 0 : 1);
}

// ---------------------------------------------------------------------------
// Subscription.

bool RTCRoomImpl::RangeAudioEnabled() {
  std::shared_ptr<GameServerMessager> messager = messager_;
  return messager && messager->IsRangeAudioEnabled();
}

void RTCRoomImpl::subscribeUserStream(
    const char* user_id,
    vexortc::StreamType stream_type,
    vexortc::MediaStreamType media_type,
    const vexortc::SubscribeVideoConfig& video_config) {
  std::string user = vexo_rtc_room::Text(user_id);
  int32_t type = media_type;
  if (RangeAudioEnabled()) {
    if (type == 3)
      type = 2;
    else if (type == 1)
      type = 0;
  }
  bool is_screen = stream_type == 1;
  std::string info =
      vexo_rtc_room::ApiParams()
          .Add("subVideo", (type & 2) ? "1" : "0")
          .Add("subAudio", (type & 1) ? "1" : "0")
          .Add("videoIndex", std::to_string(video_config.video_index))
          .Text();
  Record(112, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("info", info)
                  .Add("isScreen", is_screen ? "1" : "0")
                  .Add("room_id", room_id_)
                  .Add("room_disable", DisableText())
                  .Text());
  if (user.empty())
    return;
  vexortc::SubscribeVideoConfig config = video_config;
  Post(__LINE__, [this, user, is_screen, type, config] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SubscribeStreamWithConfig(user, is_screen, type, config);
  });
}

void RTCRoomImpl::setRemoteVideoConfig(
    const char* user_id,
    const vexortc::RemoteVideoConfig& config) {
  std::string user = vexo_rtc_room::Text(user_id);
  std::string video =
      vexo_rtc_room::ApiParams()
          .Add("framerate", std::to_string(config.framerate))
          .Add("width", std::to_string(config.resolution_width))
          .Add("height", std::to_string(config.resolution_height))
          .Text();
  Record(113, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("remote_video_config", video)
                  .Text());
  if (user.empty() ||
      (config.resolution_width <= 0 && config.resolution_height <= 0))
    return;
  vexortc::RemoteVideoConfig copy = config;
  Post(__LINE__, [this, user, copy] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetRemoteVideoConfig(user, copy);
  });
}

void RTCRoomImpl::subscribeStream(const char* user_id,
                                  vexortc::MediaStreamType media_type) {
  int32_t type = media_type;
  if (RangeAudioEnabled()) {
    if (type == 1)
      return;
    type = 2;
  }
  std::string user = vexo_rtc_room::Text(user_id);
  Record(108, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("info", vexo_rtc_room::ApiParams()
                                   .Add("subVideo", (type & 2) ? "1" : "0")
                                   .Add("subAudio", (type & 1) ? "1" : "0")
                                   .Add("room_id", room_id_)
                                   .Text())
                  .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, type] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SubscribeStream(user, type);
  });
}

void RTCRoomImpl::unsubscribeStream(const char* user_id,
                                    vexortc::MediaStreamType media_type) {
  int32_t type = media_type;
  std::string user = vexo_rtc_room::Text(user_id);
  Record(109, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("info", vexo_rtc_room::ApiParams()
                                   .Add("subVideo", (type & 2) ? "1" : "0")
                                   .Add("subAudio", (type & 1) ? "1" : "0")
                                   .Add("room_id", room_id_)
                                   .Text())
                  .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, type] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UnsubscribeStream(user, type);
  });
}

void RTCRoomImpl::subscribeScreen(const char* user_id,
                                  vexortc::MediaStreamType media_type) {
  int32_t type = media_type;
  std::string user = vexo_rtc_room::Text(user_id);
  Record(111, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("room_id", room_id_)
                  .Add("type", std::to_string(type))
                  .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, type] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SubscribeScreen(user, type);
  });
}

void RTCRoomImpl::unsubscribeScreen(const char* user_id,
                                    vexortc::MediaStreamType media_type) {
  int32_t type = media_type;
  std::string user = vexo_rtc_room::Text(user_id);
  Record(110, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("room_id", room_id_)
                  .Add("type", std::to_string(type))
                  .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, type] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UnsubscribeScreen(user, type);
  });
}

void RTCRoomImpl::enableSubscribeLocalStream(bool enable) {
  Record(11, vexo_rtc_room::ApiParams()
                 .Add("enable", enable ? "1" : "0")
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, enable] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->EnableSubscribeLocalStream(enable);
  });
}

void RTCRoomImpl::pauseAllSubscribedStream(
    vexortc::PauseResumeMediaType media_type) {
  int32_t type = media_type;
  Record(16, vexo_rtc_room::ApiParams()
                 .Add("media_type", PauseResumeMediaTypeToString(type))
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, type] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->PauseAllSubscribedStream(type);
  });
}

void RTCRoomImpl::resumeAllSubscribedStream(
    vexortc::PauseResumeMediaType media_type) {
  int32_t type = media_type;
  Record(17, vexo_rtc_room::ApiParams()
                 .Add("media_type", PauseResumeMediaTypeToString(type))
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, type] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->ResumeAllSubscribedStream(type);
  });
}

void RTCRoomImpl::subscribeStream(const char* user_id,
                                  const vexortc::SubscribeConfig& info) {
  std::string user = vexo_rtc_room::Text(user_id);
  vexortc::SubscribeConfig config = info;
  if (RangeAudioEnabled())
    config.sub_audio = false;
  Record(108,
         vexo_rtc_room::ApiParams()
             .Add("user_id", user)
             .Add("info",
                  vexo_rtc_room::ApiParams()
                      .Add("subVideo", config.sub_video ? "1" : "0")
                      .Add("subAudio", config.sub_audio ? "1" : "0")
                      .Add("videoIndex", std::to_string(config.video_index))
                      .Text())
             .Add("isScreen", config.is_screen ? "1" : "0")
             .Add("room_id", room_id_)
             .Add("room_disable", DisableText())
             .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, config] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SubscribeStream(user, config);
  });
}

void RTCRoomImpl::unsubscribe(const char* user_id, bool is_screen) {
  std::string user = vexo_rtc_room::Text(user_id);
  Record(107, vexo_rtc_room::ApiParams()
                  .Add("user_id", user)
                  .Add("room_id", room_id_)
                  .Add("is_screen", is_screen ? "1" : "0")
                  .Add("room_disable", DisableText())
                  .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, is_screen] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UnsubscribeStream(user, false, is_screen);
  });
}

// ---------------------------------------------------------------------------
// Playback, mutes, canvases, forwarding and the audio objects.

void RTCRoomImpl::setMultiDeviceAVSync(const char* audio_user_id) {
  std::string user = vexo_rtc_room::Text(audio_user_id);
  Record(34, vexo_rtc_room::ApiParams()
                 .Add("audio_user_id_sync", user)
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, user] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetMultiDeviceAVSync(user);
  });
}

void RTCRoomImpl::updateCloudRending(const char* cloudrender_json_string) {
  std::string json = vexo_rtc_room::Text(cloudrender_json_string);
  Record(33, vexo_rtc_room::ApiParams()
                 .Add("cloudrender_json_string", json)
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, json] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UpdateCloudRending(json);
  });
}

void RTCRoomImpl::setCustomUserRole(const char* role) {
  std::string text = vexo_rtc_room::Text(role);
  Record(127, vexo_rtc_room::ApiParams()
                  .Add("role", text)
                  .Add("room_id", room_id_)
                  .Add("room_disable", DisableText())
                  .Text());
  Post(__LINE__, [this, text] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetCustomUserRole(text);
  });
}

void RTCRoomImpl::setAudioVolumeIndicationInterval(int interval) {
  Record(10, vexo_rtc_room::ApiParams()
                 .Add("interval", std::to_string(interval))
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  if (std::shared_ptr<RoomMediaControl> control = GetRoomMediaControl(engine_))
    control->SetVolumeReportEnabled(interval > 0);
  Post(__LINE__, [this, interval] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->EnableAudioVolumeIndication(interval);
  });
}

void RTCRoomImpl::setRemoteAudioPlaybackVolume(const char* user_id,
                                               int volume) {
  std::string user = vexo_rtc_room::Text(user_id);
  Record(75, vexo_rtc_room::ApiParams()
                 .Add("user_id", user)
                 .Add("volume", std::to_string(volume))
                 .Add("room_disable", DisableText())
                 .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, volume] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetRemoteAudioPlaybackVolume("", user, volume);
  });
}

void RTCRoomImpl::muteAllRemoteAudio(vexortc::MuteState mute_state) {
  bool mute = mute_state == 1;
  Record(15, vexo_rtc_room::ApiParams()
                 .Add("mute_state", MuteStateToString(mute_state))
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, mute] {
    if (std::shared_ptr<RTCRoom> core = room_core()) {
      core->MuteAllRemoteAudio(mute ? 1 : 0);
      core->SendMuteAudioAttribute(mute);
    }
  });
}

void RTCRoomImpl::muteRemoteAudio(const char* user_id,
                                  vexortc::MuteState mute_state) {
  bool mute = mute_state == 1;
  std::string user = vexo_rtc_room::Text(user_id);
  Record(18, vexo_rtc_room::ApiParams()
                 .Add("user_id", user)
                 .Add("mute_state", MuteStateToString(mute_state))
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, mute] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->MuteRemoteAudio(user, mute);
  });
}

void RTCRoomImpl::muteAllRemoteVideo(vexortc::MuteState mute_state) {
  bool mute = mute_state == 1;
  Record(53, vexo_rtc_room::ApiParams()
                 .Add("mute", mute ? "1" : "0")
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  Post(__LINE__, [this, mute] {
    if (std::shared_ptr<RTCRoom> core = room_core()) {
      core->MuteAllRemoteVideo(mute ? 1 : 0);
      core->SendMuteVideoAttribute(mute);
    }
  });
}

void RTCRoomImpl::muteRemoteVideo(const char* user_id,
                                  vexortc::MuteState mute_state) {
  bool mute = mute_state == 1;
  std::string user = vexo_rtc_room::Text(user_id);
  Record(54, vexo_rtc_room::ApiParams()
                 .Add("user_id", user)
                 .Add("mute", std::to_string(static_cast<int>(mute_state)))
                 .Add("room_id", room_id_)
                 .Add("room_disable", DisableText())
                 .Text());
  if (user.empty())
    return;
  Post(__LINE__, [this, user, mute] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->MuteRemoteVideo(user, mute);
  });
}

void RTCRoomImpl::muteLocalStreamMedia(int media_flags,
                                       bool is_screen,
                                       vexortc::MuteState mute_state) {
  int32_t state = mute_state;
  Post(__LINE__, [this, media_flags, is_screen, state] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->SetLocalStreamMuteState(media_flags, is_screen, state);
  });
}

void RTCRoomImpl::muteLocalMedia(int media_kind,
                                 vexortc::StreamIndex index,
                                 vexortc::MuteState mute_state) {
  muteLocalStreamMedia(media_kind == 1 ? 1 : 2,
                       index == vexortc::kStreamIndexScreen, mute_state);
}

void RTCRoomImpl::SetRemoteVideoCanvas(const char* user_id,
                                       vexortc::StreamIndex index,
                                       const vexortc::VideoCanvas& canvas) {
  std::string user = vexo_rtc_room::Text(user_id);
  RecordName("SetRemoteVideoCanvas",
             vexo_rtc_room::ApiParams()
                 .Add("user_id", user)
                 .Add("view", roomparam::PointerText(canvas.view))
                 .Add("room_id", room_id_)
                 .Add("isScreen", vexo_rtc_room::Bool(index == 1))
                 .Add("room_disable", DisableText())
                 .Text());
  if (user.empty())
    return;
  std::shared_ptr<CanvasManager> registry = GetCanvasManager(engine_);
  if (!registry)
    return;
  RemoteCanvasEntry entry;
  entry.room_id = room_id_;
  entry.user_id = user;
  entry.is_screen = index == vexortc::kStreamIndexScreen;
  entry.view = canvas.view;
  entry.render_mode = canvas.render_mode;
  entry.background_color = canvas.background_color;
  registry->SetRemoteVideoCanvas(entry);
}

void RTCRoomImpl::removeAllRemoteVideo() {
  RecordName("RemoveAllRemoteVideo", vexo_rtc_room::ApiParams()
                                         .Add("room_id", room_id_)
                                         .Add("room_disable", DisableText())
                                         .Text());
  if (std::shared_ptr<CanvasManager> registry = GetCanvasManager(engine_))
    registry->RemoveAllRemoteVideo(room_id_);
}

void RTCRoomImpl::removeAllRemoteScreen() {
  RecordName("RemoveAllRemoteScreen", vexo_rtc_room::ApiParams()
                                          .Add("room_id", room_id_)
                                          .Add("room_disable", DisableText())
                                          .Text());
  if (std::shared_ptr<CanvasManager> registry = GetCanvasManager(engine_))
    registry->RemoveAllRemoteScreen(room_id_);
}

int RTCRoomImpl::startForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  if (configuration.dest_count <= 0 || !configuration.forward_stream_dests)
    return -1;
  std::vector<ForwardDestinationRecord> destinations =
      MakeForwardDestinationRecords(configuration.forward_stream_dests,
                                    configuration.dest_count);
  std::vector<std::pair<std::string, std::string>> list;
  for (ForwardDestinationRecord& destination : destinations)
    list.emplace_back(destination.token, destination.room_id);
  // The destinations' tokens are masked in the record.
  std::string message = ForwardDestinationsText(destinations);
  Record(264, vexo_rtc_room::ApiParams()
                  .Add("message", message)
                  .Add("room_id", room_id_)
                  .Text());
  Post(__LINE__, [this, list] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->StartForwardStreamToRooms(list);
  });
  return 0;
}

int RTCRoomImpl::updateForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  if (configuration.dest_count < 0 ||
      (configuration.dest_count > 0 && !configuration.forward_stream_dests))
    return -1;
  std::vector<ForwardDestinationRecord> destinations =
      MakeForwardDestinationRecords(configuration.forward_stream_dests,
                                    configuration.dest_count);
  std::vector<std::pair<std::string, std::string>> list;
  for (ForwardDestinationRecord& destination : destinations)
    list.emplace_back(destination.token, destination.room_id);
  // The destinations' tokens are masked in the record.
  std::string message = ForwardDestinationsText(destinations);
  Record(265, vexo_rtc_room::ApiParams()
                  .Add("message", message)
                  .Add("room_id", room_id_)
                  .Text());
  Post(__LINE__, [this, list] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->UpdateForwardStreamToRooms(list);
  });
  return 0;
}

void RTCRoomImpl::stopForwardStreamToRooms() {
  Record(266, vexo_rtc_room::ApiParams().Add("room_id", room_id_).Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->StopForwardStreamToRooms();
  });
}

void RTCRoomImpl::pauseForwardStreamToAllRooms() {
  Record(267, vexo_rtc_room::ApiParams().Add("room_id", room_id_).Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->PauseForwardStreamToAllRooms();
  });
}

void RTCRoomImpl::resumeForwardStreamToAllRooms() {
  Record(268, vexo_rtc_room::ApiParams().Add("room_id", room_id_).Text());
  Post(__LINE__, [this] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->ResumeForwardStreamToAllRooms();
  });
}

vexortc::IRangeAudio* RTCRoomImpl::getRangeAudio() {
  if (RangeAudioImpl* existing = range_audio_ptr_.load())
    return existing;
  InvokeOnWorker(__LINE__, [this] {
    if (range_audio_)
      return;
    std::shared_ptr<RTCRoom> core = room_core();
    // Registers its core with the room core.
    range_audio_ = std::make_shared<RangeAudioImpl>(
        engine_, std::weak_ptr<GameVoiceRoom>(core), room_id_);
    range_audio_->SetTelemetryKeySuffix(session_id());
    range_audio_ptr_.store(range_audio_.get());
  });
  return range_audio_ptr_.load();
}

vexortc::ISpatialAudio* RTCRoomImpl::getSpatialAudio() {
  if (SpatialAudioImpl* existing = spatial_audio_ptr_.load())
    return existing;
  InvokeOnWorker(__LINE__, [this] {
    if (spatial_audio_)
      return;
    std::shared_ptr<RTCRoom> core = room_core();
    // Registers its core with the room core.
    spatial_audio_ = std::make_shared<SpatialAudioImpl>(
        engine_, std::weak_ptr<GameVoiceRoom>(core), room_id_);
    spatial_audio_->SetTelemetryKeySuffix(session_id());
    spatial_audio_ptr_.store(spatial_audio_.get());
  });
  return spatial_audio_ptr_.load();
}

// ---------------------------------------------------------------------------
// Public streams. The application's parameter is written to its text and
// checked on the caller's thread; the task makes a fresh parameter of the
// engine's own from that text and hands it to the room core.

int RTCRoomImpl::PushPublicStream(const char* public_stream_id,
                                  vexortc::IPublicStreamParam* param,
                                  bool update) {
  const char* name =
      update ? "UpdatePublicStreamParam" : "StartPushPublicStream";
  if (!IsValidPublicStreamId(public_stream_id) || !param) {
    PUBLIC_STREAM_LOG(name) << (update ? "PublicStream UpdatePublicStreamParam "
                                         "error, parameter is invailid."
                                       : "PublicStream StartPushPublicStream "
                                         "error, json content is invailid");
    return -1;
  }
  std::string id = public_stream_id;
  param->flatten("publicstream", update ? "layoutChanged" : "started");
  std::string json = vexo_rtc_room::Text(param->getJsonContent());
  int32_t api_id = update ? 274 : 272;
  if (!param->checkParameter(json.c_str())) {
    PUBLIC_STREAM_LOG(name) << (update ? "PublicStream UpdatePublicStreamParam "
                                         "error, parameter is invailid."
                                       : "PublicStream StartPushPublicStream "
                                         "error, parameter is invailid")
                            << json;
    Record(api_id, vexo_rtc_room::ApiParams()
                       .Add("publicStreamId", id)
                       .Add("param", json)
                       .Add("error", "parameter checks failed")
                       .Text());
    return -1;
  }
  Record(api_id, vexo_rtc_room::ApiParams()
                     .Add("publicStreamId", id)
                     .Add("param", json)
                     .Text());
  bool posted = Post(__LINE__, [this, id, json, update] {
    std::shared_ptr<RTCRoom> core = room_core();
    if (!core)
      return;
    auto fresh = std::make_unique<PublicStreamParam>();
    fresh->setJsonContent(json.c_str());
    fresh->inflatten(json.c_str());
    if (update)
      core->UpdatePublicStreamParam(id, &fresh);
    else
      core->StartPushPublicStream(id, &fresh);
  });
  return posted ? 0 : -1;
}

int RTCRoomImpl::startPushPublicStream(const char* public_stream_id,
                                       vexortc::IPublicStreamParam* param) {
  return PushPublicStream(public_stream_id, param, false);
}

int RTCRoomImpl::updatePublicStreamParam(const char* public_stream_id,
                                         vexortc::IPublicStreamParam* param) {
  return PushPublicStream(public_stream_id, param, true);
}

int RTCRoomImpl::stopPushPublicStream(const char* public_stream_id) {
  if (!public_stream_id) {
    PUBLIC_STREAM_LOG("StopPushPublicStream")
        << "PublicStream StopPushPublicStream error, streamid is null.";
    return -1;
  }
  std::string id = public_stream_id;
  Record(273, vexo_rtc_room::ApiParams().Add("publicStreamId", id).Text());
  bool posted = Post(__LINE__, [this, id] {
    if (std::shared_ptr<RTCRoom> core = room_core())
      core->StopPushPublicStream(id);
  });
  return posted ? 0 : -1;
}

#undef PUBLIC_STREAM_LOG
#undef FACADE_LOG

}  // namespace vexo
