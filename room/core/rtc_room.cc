#include "room/core/rtc_room.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "features/game/range_audio_impl.h"
#include "features/game/spatial_audio_internal_impl.h"
#include "features/transcoding/public_stream_param.h"
#include "features/transcoding/transcoder.h"
#include "features/transcoding_data_manager.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/core/control_request_outlet.h"
#include "room/core/room_join_engine_info.h"
#include "room/core/room_reason_tables.h"
#include "room/core/room_remote_stream_table.h"
#include "room/core/room_signaling_dispatcher.h"
#include "room/core/room_task_poster.h"
#include "room/core/rtc_server_command_executor.h"
#include "room/game/game_server_messager.h"
#include "room/manager/room_manager.h"
#include "room/manager/rtc_media_bridge.h"
#include "room/manager/vexo_rtc_post_process_manager.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "room/stream_manager/rtc_stream_manager.h"
#include "room/streams/room_media_state_reporter.h"
#include "room/streams/stream_subscriber.h"
#include "room/subscription/multi_chat.h"
#include "room/subscription/subscribe_strategy.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "rtc/util/logsdk/src/upload_service.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/room_stats_log.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace rtc_room {

// The application's subscription record in the room's full form.
SubscribeConfig ToRoomConfig(const vexortc::SubscribeConfig& in) {
  SubscribeConfig out;
  out.is_screen = in.is_screen;
  out.sub_video = in.sub_video;
  out.sub_audio = in.sub_audio;
  out.video_index = in.video_index;
  out.priority = in.priority;
  out.svc_layer = in.svc_layer;
  out.framerate = in.framerate;
  out.sub_width = in.sub_width;
  out.sub_height = in.sub_height;
  out.sub_video_index = in.sub_video_index;
  return out;
}

constexpr char kSourceFile[] = "rtc_room";
constexpr char kRenderTaskId[] = "default_empty_task_render";

int32_t LocalLeaveError(const std::string& reason) {
  if (reason == "userDuplicateLogin")
    return -1004;
  if (reason == "roomDissolvedByAdmin")
    return -1011;
  if (reason == "kickedByAdmin")
    return -1006;
  if (reason == "onUserTokenDidExpire")
    return -1009;
  return 0;
}

int32_t RemoteLeaveReason(const std::string& reason) {
  if (reason == "userLeave")
    return 0;
  if (reason == "roleChanged")
    return 2;
  if (reason == "kickedByAdmin")
    return 3;
  return 1;
}

int32_t StreamRemoveReason(const std::string& reason) {
  if (reason == "client unpublished")
    return 0;
  if (reason == "publish failed")
    return 1;
  if (reason == "stream removed")
    return 2;
  if (reason == "client disconnected")
    return 3;
  if (reason == "client republish")
    return 4;
  return 5;
}

// A new public-stream parameter read from a JSON text, as a task on the
// worker queue makes it from the text it was posted with.
std::unique_ptr<PublicStreamParam> FreshPublicStreamParam(
    const std::string& json) {
  auto param = std::make_unique<PublicStreamParam>();
  param->setJsonContent(json.c_str());
  param->inflatten(json.c_str());
  return param;
}

// Room status of the transcoding side for a room state.
int32_t TranscodingRoomStatus(int32_t state) {
  switch (state) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 7:
      return 2;
    case 6:
      return 1;
    default:
      return 3;
  }
}

// The transcode uid of a post-processing result, sent as a number or as a
// text.
std::string TranscodeUidText(const Json::Value& body) {
  const Json::Value& uid = JsonMember(body, "transcodeUid");
  if (uid.isString())
    return uid.asString();
  if (uid.isInt64())
    return std::to_string(uid.asInt64());
  if (uid.isUInt64())
    return std::to_string(uid.asUInt64());
  return std::string();
}

bool IsAnyOrLoopbackOrLinkLocal(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    uint32_t ip =
        ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    return ip == 0 || (ip >> 24) == 127 || (ip >> 16) == 0xa9fe;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& ip =
        reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    static const uint8_t kMappedAny[16] = {0, 0, 0,    0,    0, 0, 0, 0,
                                           0, 0, 0xff, 0xff, 0, 0, 0, 0};
    if (IN6_IS_ADDR_UNSPECIFIED(&ip) || IN6_IS_ADDR_LOOPBACK(&ip) ||
        IN6_IS_ADDR_LINKLOCAL(&ip))
      return true;
    return std::memcmp(ip.s6_addr, kMappedAny, 16) == 0;
  }
  return false;
}

std::vector<SignalingUserRecord> UserList(const Json::Value& body,
                                          const char* key) {
  std::vector<SignalingUserRecord> users;
  const Json::Value& list = JsonMember(body, key);
  if (list.isArray()) {
    for (const Json::Value& item : list)
      users.push_back(ParseUserRecord(item));
  }
  return users;
}

std::vector<SignalingStreamRecord> StreamList(const Json::Value& body,
                                              const char* key) {
  std::vector<SignalingStreamRecord> streams;
  const Json::Value& list = JsonMember(body, key);
  if (list.isArray()) {
    for (const Json::Value& item : list)
      streams.push_back(ParseStreamRecord(item));
  }
  return streams;
}

SignalingLeaveEntry LeaveEntry(const Json::Value& value) {
  SignalingLeaveEntry entry;
  entry.user_id = JsonString(value, "clientId");
  entry.reason = JsonString(value, "tag");
  entry.code = JsonInt(value, "code", 0);
  return entry;
}

SignalingStreamRemoveEntry RemoveEntry(const Json::Value& value) {
  SignalingStreamRemoveEntry entry;
  entry.stream_id = JsonString(value, "streamId");
  entry.user_id = JsonString(value, "clientId");
  entry.reason = JsonString(value, "reason");
  return entry;
}

}  // namespace rtc_room

#define ROOM_LOG(severity, function)                                \
  EngineLogMessage((severity),                                      \
                   SourceLocation(rtc_room::kSourceFile, __LINE__), \
                   (function), "Room")

RTCRoom::RTCRoom(const EngineContextRef& engine,
                 const std::string& room_id,
                 const std::string& app_id,
                 int32_t signaling_state,
                 std::weak_ptr<FailReportManager> fail_report_manager,
                 std::weak_ptr<LocalStreamOwner> local_stream_owner,
                 MessageStatistics message_statistics)
    : observer_(static_cast<LocalStreamHolder*>(this)),
      engine_(engine),
      signaling_state_(signaling_state),
      fail_report_manager_(std::move(fail_report_manager)),
      message_statistics_(std::move(message_statistics)),
      app_id_(app_id),
      room_id_(room_id),
      local_stream_owner_(std::move(local_stream_owner)),
      subscribe_storage_(engine) {
  state_observers_.max_load_factor(1.0f);
  InstallControlRequestOutlet();
  mux_ = GetPCSessionMux(engine_);
  ResetSession();
  auto render = std::make_unique<Transcoder>(engine_);
  render->Setup(rtc_room::kRenderTaskId, "render");
  transcoders_[rtc_room::kRenderTaskId] = std::move(render);
  public_streamer_ = std::make_unique<PublicStreamer>(engine_);
  public_streamer_->Setup("publicstream");
  if (std::shared_ptr<PostProcessManager> manager =
          GetPostProcessManager(engine_).lock())
    manager->RegisterRoom(room_id_, this);
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    rooms->AddSettingsObserver(this);
  // The statistics cache hands every cycle's stream summaries to the rooms.
  if (std::shared_ptr<StatsCache> cache = ReadStatsCache(engine_).lock())
    cache->AddObserver(this);
  // Its streams' entries reach the statistics through the registry.
  RegisterStreamInfoProvider(engine_, this, true);
}

RTCRoom::~RTCRoom() {
  RegisterStreamInfoProvider(engine_, this, false);
  if (std::shared_ptr<StatsCache> cache = ReadStatsCache(engine_).lock())
    cache->RemoveObserver(this);
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    rooms->RemoveSettingsObserver(this);
  if (std::shared_ptr<PostProcessManager> manager =
          GetPostProcessManager(engine_).lock())
    manager->UnregisterRoom(room_id_, this);
  dispatcher_.reset();
  server_command_executor_.reset();
  MessageBus::Unsubscribe(roomparam::kInternalNotifyType,
                          roomparam::PointerText(this), engine_);
  Destroy();
  for (auto& entry : transcoders_)
    entry.second->ShutDown();
  if (public_streamer_)
    public_streamer_->ShutDown();
  std::lock_guard<std::recursive_mutex> lock(timers_mutex_);
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock()) {
    for (auto& timer : transcode_data_timers_) {
      if (timer.second > 0)
        queue->CancelTask(timer.second);
      timer.second = 0;
    }
  }
  transcode_data_timers_.clear();
  transcoders_.clear();
  observer_.Reset();
}

void RTCRoom::Init() {
  if (!dispatcher_) {
    dispatcher_ =
        std::make_unique<RoomSignalingDispatcher>(engine_, this, room_id_);
  }
  if (!server_command_executor_) {
    server_command_executor_ =
        std::make_unique<ServerCommandExecutor>(engine_, this);
  }
  if (!media_state_reporter_) {
    media_state_reporter_ =
        std::make_unique<RoomMediaStateReporter>(engine_, room_id_);
    media_state_reporter_->SetEventSender(sender_);
  }
}

bool RTCRoom::InRoom() const {
  int32_t state = room_state_.load();
  return state >= 1 && state <= 4;
}

bool RTCRoom::Joined() const {
  int32_t state = room_state_.load();
  return state == 2 || state == 3;
}

bool RTCRoom::MaySend() const {
  return signaling_state_ == 3 && Joined();
}

std::string RTCRoom::Key() const {
  return JoinWithUnderscore(room_id_, session_id_);
}

void RTCRoom::ResetSession() {
  join_room_count_ = 0;
  join_attempt_count_ = 0;
  retry_delay_ = 100;
  retry_total_ = 0;
  token_error_.store(false);
  session_id_.clear();
  user_id_.clear();
  enable_mutlichat_config_ = false;
  unbundle_mode_ = false;
  ondemand_enable_ = false;
  ondemand_default_ = false;
  publish_stream_flag_ = 1;
  forward_state_ = 0;
  forward_destinations_.clear();
  media_kind_map_ = {{0, 0}, {1, 1}, {2, 2}};
}

void RTCRoom::WarnWithCode(int32_t code) {
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    sender->OnRoomWarning(code);
    sender->OnStreamStateChanged(room_id_.c_str(), user_id_.c_str(), code, "");
  }
}

int RTCRoom::Destroy() {
  ROOM_LOG(kEngineLogInfo, "Destroy")
      << "RTCRoom::Destroy. room_id_:" << room_id_;
  LeaveRoom();
  SetRoomState(7);
  return 0;
}

void RTCRoom::SetRoomSession(const std::string& room_id,
                             const std::string& session_id) {
  // The room core keeps the room id it was made with (it is registered
  // under it); the facade always names the same room.
  (void)room_id;
  session_id_ = session_id;
  SetTelemetryRoomChannelRole(engine_, Key(),
                              role_profile_.GetClientRole() == 1 ? 1 : 3);
  if (media_state_reporter_) {
    media_state_reporter_->SetRoomId(room_id_);
    media_state_reporter_->ResetRoomTextTime();
  } else {
    media_state_reporter_ =
        std::make_unique<RoomMediaStateReporter>(engine_, room_id_);
    media_state_reporter_->SetEventSender(sender_);
  }
  // The transcoding side always holds the current session of every task.
  for (const auto& entry : transcoders_) {
    PostTranscoderEvent(1,
                        {{"room_id", roomparam::MakeTextParam(room_id_)},
                         {"session_id", roomparam::MakeTextParam(session_id_)},
                         {"task_id", roomparam::MakeTextParam(entry.first)}});
  }
  if (public_streamer_)
    public_streamer_->NotifyRoomInfo(room_id_, session_id_);
  GateReadScope scope(observers_gate_);
  for (RoomStateObserver* observer : state_observers_)
    observer->OnSessionChanged(room_id_, session_id_);
}

int RTCRoom::SetRoomEventSender(std::weak_ptr<RTCRoomEventSender> sender) {
  sender_ = std::move(sender);
  if (media_state_reporter_)
    media_state_reporter_->SetEventSender(sender_);
  return 0;
}

void RTCRoom::AnnounceTranscodingStatus() {
  int32_t status = rtc_room::TranscodingRoomStatus(room_state_.load());
  for (auto& entry : transcoders_) {
    PostTranscoderEvent(0,
                        {{"room_id", roomparam::MakeTextParam(room_id_)},
                         {"room_status", roomparam::MakeIntParam(status)},
                         {"task_id", roomparam::MakeTextParam(entry.first)}});
  }
  if (public_streamer_)
    public_streamer_->NotifyRoomStatus(room_id_, status);
}

void RTCRoom::SetRoomState(int32_t state) {
  if (state == room_state_.load())
    return;
  room_state_.exchange(state);
  AnnounceTranscodingStatus();
  bool joined = Joined();
  if (main_publisher_)
    main_publisher_->SetJoined(joined);
  if (screen_publisher_)
    screen_publisher_->SetJoined(joined);
  for (auto& entry : subscribers_)
    entry.second->SetJoined(joined);
  if (auto range = range_audio_.lock())
    range->SetInRoom(joined);
  if (auto spatial = spatial_audio_.lock())
    spatial->SetInRoom(joined);
  if (auto messager = messager_.lock())
    messager->SetCanSendSignaling(joined);
  GateReadScope scope(observers_gate_);
  for (RoomStateObserver* observer : state_observers_)
    observer->OnStateChanged(room_id_, user_id_, room_state_.load());
}

void RTCRoom::AddRoomStateObserver(RoomStateObserver* observer) {
  GateWriteScope scope(observers_gate_);
  state_observers_.insert(observer);
}

void RTCRoom::RemoveRoomStateObserver(RoomStateObserver* observer) {
  GateWriteScope scope(observers_gate_);
  state_observers_.erase(observer);
}

void RTCRoom::SetSdpOfferStatus(int32_t status, const std::string& sdp) {
  // The offer's ICE password stays out of the log.
  ROOM_LOG(kEngineLogInfo, "SetSdpOfferStatus")
      << " room SetSdpOfferStatus status : " << status
      << ", sdp : " << MaskSdpSecrets(sdp);
  sdp_status_ = status;
  sdp_offer_ = sdp;
}

bool RTCRoom::PostUserAttributes(
    const std::string& log_name,
    std::shared_ptr<UpdateUserAttributesRequest> request,
    bool check_room) {
  bool may = check_room ? MaySend() : signaling_state_ == 3;
  if (!may)
    return false;
  request->roomId = room_id_;
  request->sessionId = session_id_;
  if (!log_name.empty()) {
    ReportRtcSignaling(engine_, room_id_, 0, MaskedRequestText(*request), 17,
                       "", "", "", user_id_, false, 0, 0, false, "");
  }
  PostRequest(request);
  return true;
}

void RTCRoom::SendMuteAudioAttribute(bool mute) {
  auto request = std::make_shared<UpdateUserAttributesRequest>();
  request->muteaudio = mute ? 1 : 0;
  PostUserAttributes("", request, true);
}

void RTCRoom::SendMuteVideoAttribute(bool mute) {
  auto request = std::make_shared<UpdateUserAttributesRequest>();
  request->mutevideo = mute ? 1 : 0;
  PostUserAttributes("", request, true);
}

void RTCRoom::PostGuardedTask(std::function<void()> task,
                              const SourceLocation& location) {
  RoomTaskPoster(engine_, observer_.Share(), location).Post(std::move(task));
}

void RTCRoom::PostRequest(const std::shared_ptr<SignalingRequest>& request) {
  PostRoomRequest(engine_, request);
}

// ---------------------------------------------------------------------------
// Join, leave, token, role and publishing.

int RTCRoom::SetUserRole(int32_t role) {
  ROOM_LOG(kEngineLogInfo, "SetUserRole")
      << "SetClientRole:" << role << ":"
      << "room_id:" << room_id_ << "user_id:" << user_id_
      << "session_id:" << session_id_;
  if (role != role_profile_.GetClientRole()) {
    SetTelemetryRoomChannelRole(engine_, Key(), role == 2 ? 3 : 1);
    role_profile_.SetClientRole(role);
    // Only a broadcaster's streams are expected to send: the send traces
    // stop with "audience" before the publishers go.
    WithSendFrameTraces(
        [role](SendFrameTrace* trace) { trace->SetPublisher(role == 1); });
    if (role == 1) {
      if (auto_publish_)
        Publish();
      if (screen_publish_wanted_)
        PublishScreen();
    } else {
      Unpublish();
      screen_publish_active_ = false;
      DestroyScreenPublisher(1);
    }
  }
  bool silent = role == 2;
  if (silent == silent_)
    return 0;
  silent_ = silent;
  auto request = std::make_shared<UpdateUserAttributesRequest>();
  request->role = silent ? "silentUser" : "normalUser";
  if (!PostUserAttributes("", request, true)) {
    // The role is kept and goes out with the next join; the caller learns
    // that no request was sent.
    ROOM_LOG(kEngineLogWarning, "SetUserRole")
        << "SetUserRole: role attribute not sent, room may not send. room_id:"
        << room_id_ << ", signaling_state:" << signaling_state_
        << ", room_state:" << room_state_.load();
    return -1;
  }
  return 0;
}

int RTCRoom::SetUserVisibility(bool visible) {
  return SetUserRole(2 - (visible ? 1 : 0));
}

int RTCRoom::JoinRoom(const std::string& token,
                      const std::string& user_id,
                      const std::string& extra_info,
                      int32_t room_profile) {
  ROOM_LOG(kEngineLogInfo, "JoinRoom")
      << ApiIdName(0) << "room_id:" << room_id_ << ", user_id:" << user_id
      << ", session_id:" << session_id_ << ", extraInfo:" << extra_info
      << ", in_room:" << InRoom() << ", signaling_state:" << signaling_state_
      << ", sdp_status:" << sdp_status_;
  if (InRoom())
    return -1;
  BusMessage connect(roomparam::kConnectRequestType,
                     SourceLocation(rtc_room::kSourceFile, __LINE__));
  connect.Post(engine_);
  SetRoomProfile(room_profile);
  token_ = token;
  user_id_ = user_id;
  extra_info_ = extra_info;
  join_start_ns_ = SteadyNowNs();
  join_room_count_ = 0;
  SetRoomState(1);
  if (signaling_state_ == 3 && sdp_status_ == 0)
    SendJoinRoomRequest("");
  if (auto owner = local_stream_owner_.lock())
    owner->AddJoinedRoom(room_id_);
  // The engine's first room to start joining switches the engine-wide media
  // settings of being in a room on.
  if (std::shared_ptr<RTCRoomEventSender> events = EngineRoomEvents()) {
    if (events->AddRoomId(room_id_)) {
      if (std::shared_ptr<RoomObserver> observer = GetRoomObserverOf(engine_))
        observer->OnFirstRoomJoin();
    }
  }
  if (auto range = range_audio_.lock())
    range->SetRoomIdentity(user_id_, session_id_, business_id_);
  if (auto spatial = spatial_audio_.lock())
    spatial->SetRoomIdentity(user_id_, session_id_, business_id_);
  if (auto messager = messager_.lock())
    messager->OnJoinRoom(user_id_, session_id_, business_id_);
  return 0;
}

void RTCRoom::SendJoinRoomRequest(const std::string& connection_id) {
  ROOM_LOG(kEngineLogInfo, "SendJoinRoomRequest")
      << "SendJoinRoomRequest. room_id_" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_
      << ", room_state_:" << room_state_.load();
  const int32_t state = room_state_.load();
  if (state == 0 || state == 6 || state == 7)
    return;
  std::shared_ptr<JoinRoomRequest> request = BuildJoinRoomRequest();
  request->connectionId = connection_id;
  const bool reconnected = request->name == "reconnected";
  // The telemetry copy has the authorization and the SDP secrets masked.
  ReportRtcSignaling(engine_, Key(), 0, MaskedRequestText(*request),
                     reconnected ? 2 : 0, "", "", "", user_id_, true,
                     RequestElapse(), 0, false, "");
  join_send_time_ = SteadyNowNs();
  PostRequest(request);
  SetRoomState(2);
}

std::shared_ptr<JoinRoomRequest> RTCRoom::BuildJoinRoomRequest() const {
  auto request = std::make_shared<JoinRoomRequest>();
  request->name = join_room_count_ > 0 ? "reconnected" : "joinRoom";
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->Authorization = BuildAuthorization(token_);
  SignalingUserAttributes& a = request->userAttributes;
  a.enableaudio = true;
  a.enablevideo = true;
  if (!role_text_.empty())
    a.role = role_text_;
  else
    a.role = role_profile_.GetClientRole() == 2 ? "silentUser" : "normalUser";
  a.teamId = team_id_;
  a.sendMode = send_mode_;
  a.recvMode = recv_mode_;
  a.muteaudio = mute_audio_;
  a.mutevideo = mute_video_;
  a.extra_info = extra_info_;
  a.supportStreamFlags = support_stream_flags_ ? 2 : 0;
  request->timestamp = WallClockNowMs();
  if (persistentcache_get_value(app_id_ + "join_room_request_sdp_profile") !=
      "0") {
    request->sdpInfo.sdp = sdp_offer_;
    request->sdpInfo.type = "offer";
  }
  const RoomJoinEngineInfo engine_info = ReadRoomJoinEngineInfo(engine_);
  ClientDeviceInfo& p = request->params;
  p.deviceType = GetOsName();
  p.deviceModel = GetDeviceModel();
  p.deviceManufacturer = engine_info.simulator_type.empty()
                             ? GetDeviceBrand()
                             : engine_info.simulator_type;
  p.deviceId = engine_info.default_device_id;
  p.rtcSid = engine_info.device_id;
  p.sdkVersion = "3.45.114";
  p.appId = app_id_;
  p.roomId = room_id_;
  p.userId = user_id_;
  p.channelProfile = std::to_string(engine_info.channel_profile > 0
                                        ? engine_info.channel_profile
                                        : ChannelProfileCode(role_profile_));
  p.serviceType = engine_info.service_type;
  p.rtcAbLabel = engine_info.ab_label;
  p.isOversea = engine_info.oversea;
  p.cloudGameUserIP = engine_info.cloud_game_user_ip;
  p.enableCloudProxy = engine_info.cloud_proxy;
  p.businessId = business_id_;
  p.fgLabels = fg_labels_;
  p.rtsVersion = 3;
  p.supportedCodecs = {"VexoVC1", "VexoVC1Scc", "H264"};
  p.supportedAudioCodecs = {"opus"};
  request->enableAutoSubscribe = auto_subscribe_audio_ && auto_subscribe_video_;
  request->subFallbackOption = subscribe_fallback_option_;
  request->enableUnBundleMode = unbundle_mode_;
  if (user_worker_type_ > 0) {
    request->supportSipStream = (user_worker_type_ & 1) != 0;
    request->isVexoVc1Transcoder = (user_worker_type_ & 2) != 0;
    request->needUserListAndCb = (user_worker_type_ & 4) != 0;
    request->needStreamCallback = (user_worker_type_ & 8) != 0;
  }
  request->requireP2P = engine_info.require_p2p;
  request->disableKAMedia = !engine_info.ka_media;
  request->subChannels = subscribe_channel_names_;
  return request;
}

std::string RTCRoom::BuildAuthorization(const std::string& token) const {
  return BuildAuthorizationValue(token, app_id_, room_id_, user_id_);
}

int64_t RTCRoom::RequestElapse() {
  std::shared_ptr<PCSessionMux> mux = mux_.lock();
  return mux ? mux->GetTransportDelay() / 2 : 0;
}

int RTCRoom::LeaveRoom() {
  ROOM_LOG(kEngineLogInfo, "LeaveRoom")
      << ApiIdName(1) << ":"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  int32_t state = room_state_.load();
  if (state == 0 || state == 6 || state == 7)
    return 0;
  ReportRtcLeaveRoom(engine_, Key(), 0, "", SteadyElapsedMs(join_start_ns_));
  // Taken before the users are forgotten; the next session sums anew.
  const vexortc::RtcRoomStats session_stats = SessionStats();
  total_sent_octets_ = 0;
  total_received_octets_ = 0;
  last_room_stats_ = vexortc::RtcRoomStats();
  join_time_ns_ = 0;
  SetRoomState(6);
  if (main_publisher_)
    DestroyMainPublisher(1);
  if (screen_publisher_)
    DestroyScreenPublisher(1);
  while (!subscribers_.empty())
    TearDownSubscriber(subscribers_.begin()->first);
  users_.clear();
  remote_streams_.clear();
  subscribe_storage_.Reset();
  SendLeaveRoomRequest();
  if (auto range = range_audio_.lock())
    range->Reset();
  if (auto spatial = spatial_audio_.lock())
    spatial->Reset();
  if (auto messager = messager_.lock())
    messager->OnLeaveRoom();
  JoinTraceFail(0);
  // The room's unanswered publications fail as "leave room"; its streams
  // and frame traces are forgotten.
  if (std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock())
    reports->ReportRoomStreamResults(room_id_, session_id_);
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnLeaveRoom(session_stats);
  RemoveTelemetryRoom(engine_, Key());
  ResetSession();
  SetVid("");
  if (auto owner = local_stream_owner_.lock())
    owner->RemoveJoinedRoom(room_id_);
  if (std::shared_ptr<RTCRoomEventSender> events = EngineRoomEvents())
    events->RemoveRoomId(room_id_);
  return 0;
}

void RTCRoom::SendLeaveRoomRequest() {
  ROOM_LOG(kEngineLogInfo, "SendLeaveRoomRequest")
      << "SendLeaveRoomRequest:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  auto request = std::make_shared<LeaveRoomRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->Authorization = BuildAuthorization(token_);
  // The telemetry keeps the body with its credentials masked.
  ReportRtcSignaling(engine_, Key(), 0, MaskedRequestText(*request), 18, "", "",
                     "", user_id_, true, RequestElapse(), 0, false, "");
  PostRequest(request);
}

int RTCRoom::UpdateToken(const std::string& token) {
  ROOM_LOG(kEngineLogInfo, "UpdateToken")
      << "RenewToken:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  token_ = token;
  if (token_error_.load()) {
    SendJoinRoomRequest("");
    if (main_publish_wanted_ && join_room_count_ == 0)
      CreateMainPublisher();
    if (screen_publish_active_ && screen_publish_wanted_ &&
        join_room_count_ == 0)
      CreateScreenPublisher();
    return 0;
  }
  if (room_state_.load() != 3)
    return 0;
  auto request = std::make_shared<UpdateTokenRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->token = BuildAuthorization(token_);
  request->appId = app_id_;
  request->userId = user_id_;
  ReportRtcSignaling(engine_, Key(), 0, MaskedRequestText(*request), 52, "", "",
                     "", user_id_, true, RequestElapse(), 0, false, "");
  PostRequest(request);
  return 0;
}

void RTCRoom::SetRoomProfile(int32_t profile) {
  ROOM_LOG(kEngineLogInfo, "SetRoomProfile")
      << ApiIdName(7) << ":"
      << "room_id:" << room_id_ << "user_id:" << user_id_
      << "session_id:" << session_id_;
  if (profile == role_profile_.GetRoomProfile())
    return;
  role_profile_.SetRoomProfile(profile);
}

int RTCRoom::Publish() {
  ROOM_LOG(kEngineLogInfo, "Publish")
      << "Publish:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  if (!sender_.expired() && role_profile_.GetClientRole() != 1) {
    WarnWithCode(-2009);
    return 0;
  }
  main_publish_wanted_ = true;
  if (Joined())
    CreateMainPublisher();
  WithSendFrameTrace(false,
                     [](SendFrameTrace* trace) { trace->SetPublished(true); });
  return 0;
}

int RTCRoom::PublishStream(int32_t media_bits) {
  ROOM_LOG(kEngineLogInfo, "PublishStream")
      << "PublishStream:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  if (!sender_.expired() && role_profile_.GetClientRole() != 1) {
    WarnWithCode(-2009);
    if (auto owner = local_stream_owner_.lock()) {
      owner->AcquireMainStream(room_id_, observer_.Share());
      owner->ReleaseMainStream(room_id_);
    }
    return 0;
  }
  if (!main_publish_wanted_) {
    main_stream_flags_.first = (media_bits & 1) != 0;
    main_stream_flags_.second = (media_bits & 2) != 0;
    if (main_publisher_)
      main_publisher_->SetStreamFlags(main_stream_flags_.first,
                                      main_stream_flags_.second);
  }
  if (media_bits & 1)
    main_stream_flags_.first = true;
  if (media_bits & 2)
    main_stream_flags_.second = true;
  if (main_publisher_)
    main_publisher_->SetStreamFlags(main_stream_flags_.first,
                                    main_stream_flags_.second);
  if (!main_publisher_)
    Publish();
  return 0;
}

int RTCRoom::Unpublish() {
  ROOM_LOG(kEngineLogInfo, "Unpublish")
      << "Unpublish:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  main_publish_wanted_ = false;
  WithSendFrameTrace(false,
                     [](SendFrameTrace* trace) { trace->SetPublished(false); });
  DestroyMainPublisher(1);
  return 0;
}

int RTCRoom::UnpublishStream(int32_t media_bits) {
  ROOM_LOG(kEngineLogInfo, "UnpublishStream")
      << "UnpublishStream:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  if (media_bits & 1)
    main_stream_flags_.first = false;
  if (media_bits & 2)
    main_stream_flags_.second = false;
  if (main_publisher_)
    main_publisher_->SetStreamFlags(main_stream_flags_.first,
                                    main_stream_flags_.second);
  return 0;
}

int RTCRoom::PublishScreen() {
  ROOM_LOG(kEngineLogInfo, "PublishScreen")
      << "PublishScreen:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  if (role_profile_.GetClientRole() != 1)
    return 0;
  screen_publish_active_ = true;
  screen_publish_wanted_ = true;
  if (Joined())
    CreateScreenPublisher();
  WithSendFrameTrace(true,
                     [](SendFrameTrace* trace) { trace->SetPublished(true); });
  return 0;
}

int RTCRoom::PublishScreen(int32_t media_bits) {
  ROOM_LOG(kEngineLogInfo, "PublishScreen")
      << "PublishScreen:"
      << " type:" << media_bits << " room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_;
  if (role_profile_.GetClientRole() != 1) {
    WarnWithCode(-2009);
    return 0;
  }
  if (!screen_publish_active_) {
    screen_stream_flags_.first = (media_bits & 1) != 0;
    screen_stream_flags_.second = (media_bits & 2) != 0;
  }
  if (media_bits & 1)
    screen_stream_flags_.first = true;
  if (media_bits & 2)
    screen_stream_flags_.second = true;
  if (screen_publisher_)
    screen_publisher_->SetStreamFlags(screen_stream_flags_.first,
                                      screen_stream_flags_.second);
  else
    PublishScreen();
  return 0;
}

int RTCRoom::UnpublishScreen() {
  ROOM_LOG(kEngineLogInfo, "UnpublishScreen")
      << ApiIdName(57) << ":"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  screen_publish_wanted_ = false;
  screen_publish_active_ = false;
  WithSendFrameTrace(true,
                     [](SendFrameTrace* trace) { trace->SetPublished(false); });
  DestroyScreenPublisher(1);
  return 0;
}

int RTCRoom::UnpublishScreen(int32_t media_bits) {
  ROOM_LOG(kEngineLogInfo, "UnpublishScreen")
      << "UnpublishScreen:"
      << " type:" << media_bits << " room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_;
  if (media_bits & 1)
    screen_stream_flags_.first = false;
  if (media_bits & 2)
    screen_stream_flags_.second = false;
  if (screen_publisher_) {
    screen_publisher_->SetStreamFlags(screen_stream_flags_.first,
                                      screen_stream_flags_.second);
    if (!screen_stream_flags_.first && !screen_stream_flags_.second)
      UnpublishScreen();
  }
  return 0;
}

void RTCRoom::SetLocalStreamMuteState(int32_t media_bits,
                                      bool is_screen,
                                      int32_t state) {
  bool sending = state != 1;
  if (is_screen) {
    if (media_bits & 1)
      screen_stream_flags_.first = sending;
    if (media_bits & 2)
      screen_stream_flags_.second = sending;
    if (screen_publisher_)
      screen_publisher_->SetStreamFlags(screen_stream_flags_.first,
                                        screen_stream_flags_.second);
    return;
  }
  if (media_bits & 1)
    main_stream_flags_.first = sending;
  if (media_bits & 2)
    main_stream_flags_.second = sending;
  if (main_publisher_)
    main_publisher_->SetStreamFlags(main_stream_flags_.first,
                                    main_stream_flags_.second);
}

void RTCRoom::SetPublishMediaFlags(bool is_screen,
                                   bool audio_off,
                                   bool video_off) {
  if (is_screen) {
    screen_stream_flags_.first = !audio_off;
    screen_stream_flags_.second = !video_off;
    if (screen_publisher_)
      screen_publisher_->SetStreamFlags(screen_stream_flags_.first,
                                        screen_stream_flags_.second);
  } else {
    main_stream_flags_.first = !audio_off;
    main_stream_flags_.second = !video_off;
    if (main_publisher_)
      main_publisher_->SetStreamFlags(main_stream_flags_.first,
                                      main_stream_flags_.second);
  }
}

void RTCRoom::CreateMainPublisher() {
  if (main_publisher_) {
    main_publisher_->Start();
    return;
  }
  std::shared_ptr<LocalStreamOwner> owner = local_stream_owner_.lock();
  if (!owner)
    return;
  if (owner->AcquireMainStream(room_id_, observer_.Share()) != 0) {
    WarnWithCode(-2014);
    return;
  }
  main_stream_id_ = CreateRandomHexString32();
  auto info = std::make_shared<StreamIdentity>();
  info->media_stream_id = main_stream_id_;
  info->user_id = user_id_;
  info->room_id = room_id_;
  info->local_user_id = user_id_;
  info->room_session_id = session_id_;
  info->stream_index = 0;
  main_publisher_ = std::make_unique<StreamPublisher>(
      engine_, info, mux_, sender_, static_cast<RoomPublisherOwner*>(this),
      static_cast<PublishRoomHooks*>(this),
      std::make_shared<LocalPublishStream>(engine_, main_stream_id_, 0));
  // The send trace is there before the stream's tracks are attached to it,
  // so that they hand it their current states while it is configured.
  const bool fresh_trace = AddSendFrameTrace(false);
  EnterLocalStream(main_stream_id_, false);
  if (std::shared_ptr<RTCRoomEventSender> events = EngineRoomEvents())
    events->NotifyLocalPublisherCreate(room_id_);
  main_publisher_->SetJoined(Joined());
  main_publisher_->SetChannelName(publish_channel_name_);
  main_publisher_->SetFailReportManager(fail_report_manager_);
  if (fresh_trace)
    BuildSendFrameTrace(false);
  main_publisher_->SetIpFamily(ip_stack_kind_);
  main_publisher_->SetTexts(vid_, shared_source_user_id_, shared_stream_id_);
  main_publisher_->SetStreamFlags(main_stream_flags_.first,
                                  main_stream_flags_.second);
  av_sync_state_ = -1;
  CheckAVSyncAudioUser();
  CheckAVSyncVideoUser();
  main_publisher_->SetAVSyncAudioUser(av_sync_audio_user_id_);
  main_publisher_->Start();
}

void RTCRoom::CreateScreenPublisher() {
  if (screen_publisher_) {
    screen_publisher_->Start();
    return;
  }
  std::shared_ptr<LocalStreamOwner> owner = local_stream_owner_.lock();
  if (!owner || owner->AcquireScreenStream(room_id_) != 0)
    return;
  screen_stream_id_ = CreateRandomHexString32();
  auto info = std::make_shared<StreamIdentity>();
  info->media_stream_id = screen_stream_id_;
  info->user_id = user_id_;
  info->room_id = room_id_;
  info->local_user_id = user_id_;
  info->room_session_id = session_id_;
  info->stream_index = 1;
  screen_publisher_ = std::make_unique<StreamPublisher>(
      engine_, info, mux_, sender_, static_cast<RoomPublisherOwner*>(this),
      static_cast<PublishRoomHooks*>(this),
      std::make_shared<LocalPublishStream>(engine_, screen_stream_id_, 1));
  const bool fresh_trace = AddSendFrameTrace(true);
  EnterLocalStream(screen_stream_id_, true);
  screen_publisher_->SetJoined(Joined());
  screen_publisher_->SetChannelName(publish_screen_channel_name_);
  screen_publisher_->SetFailReportManager(fail_report_manager_);
  if (fresh_trace)
    BuildSendFrameTrace(true);
  screen_publisher_->SetIpFamily(ip_stack_kind_);
  screen_publisher_->SetTexts(vid_, shared_source_user_id_, shared_stream_id_);
  screen_publisher_->SetStreamFlags(screen_stream_flags_.first,
                                    screen_stream_flags_.second);
  screen_publisher_->Start();
}

void RTCRoom::DestroyMainPublisher(int32_t reason) {
  if (!main_publisher_)
    return;
  CheckAVSyncLost();
  main_publisher_->Stop(reason);
  main_publisher_.reset();
  ForgetLocalStream(main_stream_id_);
  if (std::shared_ptr<RTCRoomEventSender> events = EngineRoomEvents())
    events->NotifyLocalPublisherDestroy();
  if (auto owner = local_stream_owner_.lock()) {
    owner->ReleaseMainStream(room_id_);
    owner->NotifyMainStreamReleased();
  }
}

void RTCRoom::DestroyScreenPublisher(int32_t reason) {
  if (!screen_publisher_)
    return;
  screen_publisher_->Stop(reason);
  screen_publisher_.reset();
  ForgetLocalStream(screen_stream_id_);
  if (auto owner = local_stream_owner_.lock())
    owner->ReleaseScreenStream(room_id_);
}

void RTCRoom::SetMainStreamFlags(std::pair<bool, bool> flags) {
  main_stream_flags_.first = flags.first;
  main_stream_flags_.second = flags.second;
  if (main_publisher_)
    main_publisher_->SetStreamFlags(flags.first, flags.second);
}

void RTCRoom::SetScreenStreamFlags(std::pair<bool, bool> flags) {
  screen_stream_flags_.first = flags.first;
  screen_stream_flags_.second = flags.second;
  if (screen_publisher_)
    screen_publisher_->SetStreamFlags(flags.first, flags.second);
}

void RTCRoom::CollectStreamKeys(std::map<std::string, StreamKey>* keys) const {
  auto add_publisher = [&](const StreamPublisher* publisher, bool is_screen) {
    if (!publisher || publisher->GetStreamId().empty())
      return;
    StreamKey key{room_id_, publisher->GetStreamId(),
                  user_id_, is_screen,
                  false,    publisher->info()->media_stream_id};
    keys->emplace(key.stream_id, key);
  };
  add_publisher(main_publisher_.get(), false);
  add_publisher(screen_publisher_.get(), true);
  for (const auto& entry : subscribers_) {
    StreamKey key{room_id_,
                  entry.first,
                  entry.second->user_id(),
                  entry.second->is_screen(),
                  true,
                  ""};
    keys->emplace(entry.first, key);
  }
}

void RTCRoom::CollectStreamStats(StreamStatsMap* stats) const {
  for (const StreamPublisher* publisher :
       {main_publisher_.get(), screen_publisher_.get()}) {
    if (publisher && !publisher->GetStreamId().empty())
      publisher->FillStreamStats(stats);
  }
  for (const auto& entry : subscribers_)
    entry.second->FillStreamStats(stats);
}

void RTCRoom::CollectStreamStats(StreamStatsMap* stats) {
  static_cast<const RTCRoom*>(this)->CollectStreamStats(stats);
}

std::shared_ptr<const StreamStatsEntry> RTCRoom::FindStream(
    const std::string& stream_id) {
  StreamStatsMap stats;
  CollectStreamStats(&stats);
  auto it = stats.find(stream_id);
  if (it == stats.end())
    return nullptr;
  return std::make_shared<const StreamStatsEntry>(it->second);
}

void RTCRoom::CollectRemoteStreamIdentities(
    std::map<std::string, RemoteStreamIdentity>* identities) {
  for (const auto& entry : subscribers_) {
    RemoteStreamIdentity identity;
    identity.room_id = room_id_;
    identity.user_id = entry.second->user_id();
    identity.stream_index = entry.second->is_screen() ? 1 : 0;
    identities->emplace(entry.first, identity);
  }
}

std::shared_ptr<StreamKey> RTCRoom::GetStreamKey(
    const std::string& stream_id) const {
  std::map<std::string, StreamKey> keys;
  CollectStreamKeys(&keys);
  auto it = keys.find(stream_id);
  if (it == keys.end() || stream_id.empty())
    return nullptr;
  return std::make_shared<StreamKey>(it->second);
}

void RTCRoom::OnMainPublishRefused() {
  PostGuardedTask(
      [this] {
        if (!main_publisher_)
          return;
        main_publisher_->StopPublish(false);
        DestroyMainPublisher(0);
      },
      SourceLocation(rtc_room::kSourceFile, __LINE__));
}

void RTCRoom::OnScreenPublishRefused() {
  PostGuardedTask(
      [this] {
        if (!screen_publisher_)
          return;
        screen_publisher_->StopPublish(false);
        DestroyScreenPublisher(0);
      },
      SourceLocation(rtc_room::kSourceFile, __LINE__));
}

void RTCRoom::OnMainPublisherFinished() {
  PostGuardedTask([this] { DestroyMainPublisher(0); },
                  SourceLocation(rtc_room::kSourceFile, __LINE__));
}

void RTCRoom::OnScreenPublisherFinished() {
  PostGuardedTask([this] { DestroyScreenPublisher(0); },
                  SourceLocation(rtc_room::kSourceFile, __LINE__));
}

bool RTCRoom::IsMainStreamMediaEnabled() {
  return main_publisher_ &&
         (main_publisher_->audio_enabled() || main_publisher_->video_enabled());
}

void RTCRoom::ReportAVSyncState(int32_t state) {
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnAVSyncStateChange(state);
  av_sync_state_ = state;
}

void RTCRoom::CheckAVSyncLost() {
  if (!av_sync_audio_user_id_.empty() && av_sync_state_ != 2)
    ReportAVSyncState(2);
  if (!av_sync_video_user_id_.empty() && av_sync_state_ != 1)
    ReportAVSyncState(1);
}

void RTCRoom::SetMultiDeviceAVSync(const std::string& audio_user_id) {
  if (audio_user_id == av_sync_audio_user_id_)
    return;
  if (main_publisher_ && !av_sync_audio_user_id_.empty() && av_sync_state_ != 1)
    ReportAVSyncState(1);
  av_sync_audio_user_id_ = audio_user_id;
  if (!main_publisher_)
    return;
  CheckAVSyncAudioUser();
  CheckAVSyncVideoUser();
  main_publisher_->SetAVSyncAudioUser(av_sync_audio_user_id_);
}

void RTCRoom::SetVid(const std::string& vid) {
  vid_ = vid;
  SetTelemetryRoomVid(engine_, Key(), vid);
}

// ---------------------------------------------------------------------------
// Subscription and playback.

void RTCRoom::SubscribeStream(const std::string& user_id,
                              const vexortc::SubscribeConfig& config) {
  ROOM_LOG(kEngineLogInfo, "SubscribeStream")
      << ApiIdName(108) << ":"
      << " room_id:" << room_id_ << ", user_id:" << user_id
      << ", session_id:" << session_id_ << ", is_screen" << config.is_screen
      << ", sub_audio:" << config.sub_audio
      << ", sub_video:" << config.sub_video
      << ", video_index:" << config.video_index;
  if (subscribe_storage_.IsAutoSubscribeAll()) {
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
      sender->OnRoomWarning(-2010);
      sender->OnStreamStateChanged(room_id_.c_str(), user_id.c_str(), -2010,
                                   "");
    }
    return;
  }
  subscribe_storage_.StoreUserConfig(
      user_id, config.is_screen, rtc_room::ToRoomConfig(config),
      FindRemoteStreamOfUser(user_id, config.is_screen));
  strategy_->OnSubscribeConfigChanged(this, user_id, config.is_screen, 2);
}

int32_t RTCRoom::SubscribeStreamWithConfig(
    const std::string& user_id,
    bool is_screen,
    int32_t media_type,
    const vexortc::SubscribeVideoConfig& config) {
  RemoteStreamInfo* stream = FindRemoteStreamOfUser(user_id, is_screen);
  if (!stream) {
    if (StreamSubscriber* subscriber = FindSubscriberOfUser(user_id, is_screen))
      stream = subscriber->mutable_remote_stream();
  }
  subscribe_storage_.StoreSubscribeRequest(user_id, is_screen, media_type & 3,
                                           config.video_index, stream);
  if (config.priority != 0)
    subscribe_storage_.SetUserPriority(user_id, config.priority);
  if (!strategy_)
    return 0;
  strategy_->OnSubscribeConfigChanged(this, user_id, is_screen, 2);
  return 0;
}

void RTCRoom::SetStreamSubscription(const std::string& user_id,
                                    bool is_screen,
                                    int32_t media_type,
                                    bool subscribe) {
  RemoteStreamInfo* stream = FindRemoteStreamOfUser(user_id, is_screen);
  if (!stream) {
    if (StreamSubscriber* subscriber = FindSubscriberOfUser(user_id, is_screen))
      stream = subscriber->mutable_remote_stream();
  }
  subscribe_storage_.StoreSubscribeState(user_id, is_screen, media_type & 3,
                                         subscribe, stream);
  if (strategy_)
    strategy_->OnSubscribeConfigChanged(this, user_id, is_screen, 2);
}

void RTCRoom::ForgetUserSubscriptions(const std::string& user_id,
                                      bool is_screen) {
  subscribe_storage_.ForgetUser(user_id, is_screen);
}

void RTCRoom::SetRemoteVideoConfig(const std::string& user_id,
                                   const vexortc::RemoteVideoConfig& config) {
  ROOM_LOG(kEngineLogInfo, "SetRemoteVideoConfig")
      << "SetRemoteVideoConfig. uid:" << user_id
      << ", framerate:" << config.framerate
      << ", width:" << config.resolution_width
      << ", height:" << config.resolution_height;
  SubscribeConfigStorage::VideoConfig video;
  video.framerate = config.framerate;
  video.width = config.resolution_width;
  video.height = config.resolution_height;
  subscribe_storage_.SetUserVideoConfig(user_id, video);
  strategy_->OnUserConfigChanged(this, user_id, false, 2);
}

void RTCRoom::SetDefaultRemoteVideoConfig(
    const vexortc::RemoteVideoConfig& config) {
  default_remote_video_config_ = config;
  subscribe_storage_.SetDefaultVideoConfig(
      config.framerate, config.resolution_width, config.resolution_height);
}

void RTCRoom::SubscribeStream(const std::string& user_id, int32_t media_type) {
  ROOM_LOG(kEngineLogInfo, "SubscribeStream")
      << "SubscribeStream. user_id:" << user_id
      << ", MediaStreamType:" << media_type;
  SetStreamSubscription(user_id, false, media_type, true);
}

void RTCRoom::UnsubscribeStream(const std::string& user_id,
                                int32_t media_type) {
  ROOM_LOG(kEngineLogInfo, "UnsubscribeStream")
      << "SubscribeStream. user_id:" << user_id
      << ", MediaStreamType:" << media_type;
  SetStreamSubscription(user_id, false, media_type, false);
}

void RTCRoom::SubscribeScreen(const std::string& user_id, int32_t media_type) {
  ROOM_LOG(kEngineLogInfo, "SubscribeScreen")
      << "SubscribeStream. user_id:" << user_id
      << ", MediaStreamType:" << media_type;
  SetStreamSubscription(user_id, true, media_type, true);
}

void RTCRoom::UnsubscribeScreen(const std::string& user_id,
                                int32_t media_type) {
  ROOM_LOG(kEngineLogInfo, "UnsubscribeScreen")
      << "SubscribeStream. user_id:" << user_id
      << ", MediaStreamType:" << media_type;
  SetStreamSubscription(user_id, true, media_type, false);
}

void RTCRoom::UnsubscribeStream(const std::string& user_id,
                                bool force,
                                bool is_screen) {
  std::string stream_id = StreamIdOf(user_id, is_screen);
  ROOM_LOG(kEngineLogInfo, "UnsubscribeStream")
      << "UnsubscribeStream. room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", is_screen:" << is_screen
      << ", force_unsub:" << force << ", uid:" << user_id
      << ", stream_id:" << stream_id;
  subscribe_storage_.StoreUnsubscribe(
      user_id, is_screen, FindRemoteStreamOfUser(user_id, is_screen));
  strategy_->UpdateStreamSubscription(this, stream_id, force);
}

void RTCRoom::PauseAllSubscribedStream(int32_t media_type) {
  if (media_type == 0 || media_type == 2)
    subscribe_storage_.SetAllAudioPaused(true);
  if (media_type == 1 || media_type == 2)
    subscribe_storage_.SetAllVideoPaused(true);
  for (auto& entry : subscribers_)
    strategy_->ReevaluateSubscriber(this, entry.second.get());
}

void RTCRoom::ResumeAllSubscribedStream(int32_t media_type) {
  if (media_type == 0 || media_type == 2)
    subscribe_storage_.SetAllAudioPaused(false);
  if (media_type == 1 || media_type == 2)
    subscribe_storage_.SetAllVideoPaused(false);
  for (auto& entry : subscribers_)
    strategy_->ReevaluateSubscriber(this, entry.second.get());
}

void RTCRoom::EnableSubscribeLocalStream(bool enable) {
  ROOM_LOG(kEngineLogInfo, "EnableSubscribeLocalStream")
      << ApiIdName(11) << ":"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", enable:" << enable;
  std::vector<RemoteStreamInfo*> infos = RemoteStreamInfos();
  subscribe_storage_.SetSubscribeLocalStream(enable, &infos);
  if (!main_publisher_)
    return;
  std::string stream_id = main_publisher_->GetStreamId();
  RemoteStreamInfo* record = FindRemoteStream(stream_id);
  if (!record)
    return;
  std::vector<vexortc::VideoSolutionDescription> profiles;
  if (enable) {
    // Only a published main stream that the server lists as a plain stream.
    if (stream_id.empty() || main_publisher_->state() != 6 ||
        record->stream_kind != 1)
      return;
    strategy_->EvaluateStream(this, stream_id, 2);
    record = FindRemoteStream(stream_id);
    std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
    if (!record || !sender)
      return;
    vexortc::MediaStreamInfo info = MakeStreamInfo(*record, &profiles);
    sender->OnStreamAdd(info);
    ReportStreamPublished(info.has_video ? (info.has_audio ? 3 : 2) : 1, info);
    return;
  }
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    vexortc::MediaStreamInfo info = MakeStreamInfo(*record, &profiles);
    sender->OnStreamRemove(info, 0);
    ReportStreamUnpublished(info, 0);
  }
  strategy_->UpdateStreamSubscription(this, stream_id, true);
}

void RTCRoom::ReevaluateUserSubscribers(const std::string& user_id) {
  for (auto& s : subscribers_) {
    if (s.second->user_id() == user_id)
      strategy_->ReevaluateSubscriber(this, s.second.get());
  }
}

vexortc::MediaStreamInfo RTCRoom::MakeStreamInfo(
    const RemoteStreamInfo& record,
    std::vector<vexortc::VideoSolutionDescription>* profiles) {
  vexortc::MediaStreamInfo info;
  info.user_id = record.user_id.c_str();
  info.is_screen = record.is_screen;
  info.has_video = record.has_video;
  info.has_audio = record.has_audio;
  profiles->clear();
  for (const RemoteVideoDescription& d : record.video_descriptions) {
    vexortc::VideoSolutionDescription p;
    p.width = d.width;
    p.height = d.height;
    p.fps = d.frame_rate;
    p.max_send_kbps = d.max_kbps;
    p.min_send_kbps = 1;
    profiles->push_back(p);
  }
  info.video_stream_descriptions =
      profiles->empty() ? nullptr : profiles->data();
  info.video_stream_description_count = static_cast<int>(profiles->size());
  if (!record.sub_video_descriptions.empty()) {
    const RemoteSubVideoDescription& max = record.sub_video_descriptions[0];
    info.max_profile.width = max.width;
    info.max_profile.height = max.height;
    info.max_profile.fps = max.frame_rate;
    info.max_profile.max_send_kbps = max.max_kbps;
  }
  return info;
}

void RTCRoom::ReportStreamPublished(int32_t type,
                                    const vexortc::MediaStreamInfo& info) {
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  bool audio_counts = !enable_mutlichat_config_ || (user_worker_type_ & 8);
  const char* uid = info.user_id ? info.user_id : "";
  auto publish = [&](int32_t media) {
    if (info.is_screen)
      sender->OnUserPublishScreen(uid, media);
    else
      sender->OnUserPublishStream(uid, media);
  };
  auto remove = [&](int32_t media) {
    if (info.is_screen)
      sender->OnUserUnPublishScreen(uid, media, 0);
    else
      sender->OnUserUnPublishStream(uid, media, 0);
  };
  switch (type) {
    case 1:
      if (!audio_counts)
        return;
      info.has_audio ? publish(1) : remove(1);
      return;
    case 2:
      info.has_video ? publish(2) : remove(2);
      return;
    case 3: {
      int32_t media = audio_counts ? 3 : 2;
      if (info.has_video && info.has_audio)
        publish(media);
      else if (!info.has_video && !info.has_audio)
        remove(media);
      return;
    }
    default:
      return;
  }
}

void RTCRoom::ReportStreamUnpublished(const vexortc::MediaStreamInfo& info,
                                      int32_t reason) {
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  bool audio_counts = !enable_mutlichat_config_ || (user_worker_type_ & 8);
  int32_t media = 0;
  if (audio_counts)
    media = (info.has_video ? 2 : 0) + (info.has_audio ? 1 : 0);
  else if (info.has_video)
    media = 2;
  if (media == 0)
    return;
  const char* uid = info.user_id ? info.user_id : "";
  if (info.is_screen)
    sender->OnUserUnPublishScreen(uid, media, reason);
  else
    sender->OnUserUnPublishStream(uid, media, reason);
}

int RTCRoom::EnableAudioVolumeIndication(int32_t interval) {
  ROOM_LOG(kEngineLogInfo, "EnableAudioVolumeIndication")
      << ApiIdName(10) << ":" << interval << " room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", interval:" << interval;
  if (interval < 0)
    interval = 0;
  if (std::shared_ptr<PCSessionMux> mux = mux_.lock())
    mux->SetAudioVolumeIndicationInterval(interval);
  return 0;
}

void RTCRoom::MuteRemoteAudio(const std::string& user_id, bool mute) {
  if (subscribe_storage_.SetUserAudioOff(user_id, mute))
    ReevaluateUserSubscribers(user_id);
}

void RTCRoom::MuteRemoteVideo(const std::string& user_id, bool mute) {
  if (subscribe_storage_.SetUserVideoOff(user_id, mute))
    ReevaluateUserSubscribers(user_id);
}

void RTCRoom::MuteAllRemoteAudio(int32_t mute) {
  subscribe_storage_.SetAllUsersAudioOff(mute == 1);
  for (auto& s : subscribers_)
    strategy_->ReevaluateSubscriber(this, s.second.get());
}

void RTCRoom::MuteAllRemoteVideo(int32_t mute) {
  subscribe_storage_.SetAllUsersVideoOff(mute == 1);
  for (auto& s : subscribers_)
    strategy_->ReevaluateSubscriber(this, s.second.get());
}

int RTCRoom::UpdateCloudRending(const std::string& json) {
  ROOM_LOG(kEngineLogInfo, "UpdateCloudRending")
      << ApiIdName(33) << ":"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", cloudrenderJsonString:" << json;
  if (!IsValidJsonText(json)) {
    ReportRtcInvokeStatus(engine_, Key(), json, 9999, "UpdateCloudRending", "",
                          0);
    return -1;
  }
  return transcoders_[rtc_room::kRenderTaskId]->UpdateTranscoding(json);
}

void RTCRoom::EnableAutoSubscribe(int32_t audio_mode, int32_t video_mode) {
  ROOM_LOG(kEngineLogInfo, "EnableAutoSubscribe")
      << ApiIdName(106) << ":"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", audio_mode:" << audio_mode
      << ", video_mode:" << video_mode;
  auto_subscribe_audio_ = audio_mode != 1;
  auto_subscribe_video_ = video_mode != 1;
  subscribe_storage_.SetAutoSubscribe(auto_subscribe_audio_,
                                      auto_subscribe_video_);
}

void RTCRoom::EnableAutoPublish(bool enable) {
  ROOM_LOG(kEngineLogInfo, "EnableAutoPublish")
      << "EnableAutoPublish :"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", autoPublish:" << enable;
  auto_publish_ = enable;
  WithSendFrameTrace(false, [enable](SendFrameTrace* trace) {
    trace->SetAutoPublish(enable);
  });
}

void RTCRoom::SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                           const std::string& user_id,
                                           int32_t volume) {
  ROOM_LOG(kEngineLogInfo, "SetRemoteAudioPlaybackVolume")
      << "SetRemoteAudioPlaybackVolume. room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", volume:" << volume << ", enable_mutlichat_config_"
      << enable_mutlichat_config_;
  if (!room_id.empty() && room_id != room_id_)
    return;
  if (enable_mutlichat_config_) {
    ReportRtcInvokeStatus(
        engine_, Key(),
        "{uid:" + user_id + ", volume:" + std::to_string(volume) + "}", 0,
        "SetRemoteAudioPlaybackVolume", "", 0);
    return;
  }
  if (volume < 0 || volume > 400) {
    ROOM_LOG(kEngineLogInfo, "SetRemoteAudioPlaybackVolume")
        << "SetRemoteAudioPlaybackVolume. room_id:" << room_id_
        << ", user_id:" << user_id << ", volume:" << volume;
    return;
  }
  auto it = users_.find(user_id);
  if (it != users_.end())
    it->second.presetValue = volume;
  for (auto& s : subscribers_) {
    if (s.second->user_id() == user_id)
      s.second->SetAudioPlaybackVolume(volume);
  }
}

void RTCRoom::SetPublishChannelName(const std::string& name) {
  publish_channel_name_ = name;
  if (main_publisher_)
    main_publisher_->SetChannelName(name);
}

void RTCRoom::SetPublishScreenChannelName(const std::string& name) {
  publish_screen_channel_name_ = name;
  if (screen_publisher_)
    screen_publisher_->SetChannelName(name);
}

void RTCRoom::SetSubscribeChannelNames(const std::vector<std::string>& names) {
  bool changed = names != subscribe_channel_names_;
  ROOM_LOG(kEngineLogInfo, "SetSubscribeChannelNames")
      << "SetSubscribeChannelNames. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << "sub_channel_changed:" << changed;
  if (!changed)
    return;
  subscribe_channel_names_ = names;
  if (!Joined())
    return;
  auto request = std::make_shared<UpdateSubscribeStreamChannelRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->eventSessionId = CreateRandomHexString32();
  request->subChannels = names;
  ReportRtcSignaling(engine_, room_id_, 0, request->ToJsonText(), 37, "", "",
                     "", user_id_, false, 0, 0, false, "");
  PostRequest(request);
}

void RTCRoom::SetPublishStreamFlag(int32_t flag) {
  ROOM_LOG(kEngineLogInfo, "SetPublishStreamFlag")
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", stream_flag:" << flag
      << ", is_in_room_:" << InRoom();
  if (!InRoom())
    publish_stream_flag_ = flag;
}

void RTCRoom::SetSubscribeStreamFlags(const std::vector<int32_t>& flags) {
  bool doc_share = std::find(flags.begin(), flags.end(), 2) != flags.end();
  ROOM_LOG(kEngineLogInfo, "SetSubscribeStreamFlags")
      << "SetSubscribeStreamFlags. room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", enable_docshare:" << doc_share;
  std::vector<RemoteStreamInfo*> infos = RemoteStreamInfos();
  subscribe_storage_.SetDocShareSubscribe(doc_share, &infos);
  support_stream_flags_ = doc_share;
  if (signaling_state_ != 3)
    return;
  auto request = std::make_shared<UpdateUserAttributesRequest>();
  request->supportStreamFlags = doc_share ? 2 : 0;
  PostUserAttributes("SetSubscribeStreamFlags", request, false);
}

void RTCRoom::SetAutoSubFlagAffectScreen(bool affect) {
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(rtc_room::kSourceFile, __LINE__),
                   "SetAutoSubFlagAffectScreen", "Talv")
      << "SetAutoSubScreenEnabled, affect:" << affect;
  subscribe_storage_.SetAutoSubscribeAffectsScreen(affect);
}

void RTCRoom::SetUnbundleMode(bool enable) {
  unbundle_mode_ = enable;
  auto request = std::make_shared<UpdateUserAttributesRequest>();
  request->enableUnBundleMode = enable ? 1 : 0;
  PostUserAttributes("SetUnbundleMode", request, true);
}

// ---------------------------------------------------------------------------
// Forwarding.

bool RTCRoom::PostForwardRequest(int32_t operation, bool with_destinations) {
  if (!MaySend())
    return false;
  auto request = std::make_shared<ForwardStreamRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->operation = operation;
  if (with_destinations) {
    for (const auto& entry : forward_destinations_) {
      request->destinations.push_back(
          {BuildAuthorizationValue(entry.second, app_id_, entry.first,
                                   user_id_),
           entry.first});
    }
  }
  PostRequest(request);
  return true;
}

void RTCRoom::ReportForwardEvents(
    const std::vector<std::pair<std::string, int32_t>>& events) {
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender || events.empty())
    return;
  std::vector<vexortc::ForwardStreamEventInfo> infos(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    infos[i].room_id = events[i].first.c_str();
    infos[i].event = static_cast<vexortc::ForwardStreamEvent>(events[i].second);
  }
  sender->OnForwardStreamEvent(infos.data(), static_cast<int>(infos.size()));
}

void RTCRoom::ReportForwardStates(
    const std::vector<ForwardStateRecord>& states) {
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender || states.empty())
    return;
  std::vector<vexortc::ForwardStreamStateInfo> infos(states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    infos[i].room_id = states[i].room_id.c_str();
    infos[i].state = static_cast<vexortc::ForwardStreamState>(states[i].state);
    infos[i].error = static_cast<vexortc::ForwardStreamError>(states[i].error);
  }
  sender->OnForwardStreamStateChanged(infos.data(),
                                      static_cast<int>(infos.size()));
}

int RTCRoom::StartForwardStreamToRooms(
    const std::vector<std::pair<std::string, std::string>>& destinations) {
  if (forward_state_ != 0 && forward_state_ != 3) {
    ReportForwardEvents({{"", 4}});
    return -1;
  }
  forward_destinations_.clear();
  for (const auto& d : destinations)
    forward_destinations_[d.second] = d.first;
  forward_state_ = 1;
  if (!PostForwardRequest(0, true)) {
    // Kept in state 1: the rejoin re-sends the destinations.
    ROOM_LOG(kEngineLogWarning, "StartForwardStreamToRooms")
        << "StartForwardStreamToRooms: request not sent, room may not send. "
           "room_id:"
        << room_id_;
    return -1;
  }
  return 0;
}

int RTCRoom::UpdateForwardStreamToRooms(
    const std::vector<std::pair<std::string, std::string>>& destinations) {
  if (forward_state_ != 1 && forward_state_ != 2) {
    ReportForwardEvents({{"", 4}});
    return -1;
  }
  forward_destinations_.clear();
  for (const auto& d : destinations)
    forward_destinations_[d.second] = d.first;
  if (forward_state_ != 2 && !PostForwardRequest(2, true)) {
    ROOM_LOG(kEngineLogWarning, "UpdateForwardStreamToRooms")
        << "UpdateForwardStreamToRooms: request not sent, room may not send. "
           "room_id:"
        << room_id_;
    return -1;
  }
  return 0;
}

void RTCRoom::StopForwardStreamToRooms() {
  forward_destinations_.clear();
  forward_state_ = 3;
  PostForwardRequest(1, false);
}

void RTCRoom::PauseForwardStreamToAllRooms() {
  if (forward_state_ != 1) {
    ReportForwardEvents({{"", 4}});
    return;
  }
  forward_state_ = 2;
  PostForwardRequest(1, false);
}

void RTCRoom::ResumeForwardStreamToAllRooms() {
  if (forward_state_ != 2) {
    ReportForwardEvents({{"", 4}});
    return;
  }
  forward_state_ = 1;
  PostForwardRequest(0, true);
}

void RTCRoom::RenewStreamForwarding() {
  int32_t operation;
  if (forward_state_ == 2 || forward_state_ == 3)
    operation = 1;
  else if (forward_state_ == 1)
    operation = 2;
  else
    return;
  if (signaling_state_ != 3 || !Joined())
    return;
  ReportForwardEvents({{"", 1}});
  PostForwardRequest(operation, operation == 2);
}

void RTCRoom::OnSignalingForwardStreamAck(const SignalingAck& ack,
                                          const SignalingRequest& request) {
  const auto* forward = dynamic_cast<const ForwardStreamRequest*>(&request);
  const auto* answer = dynamic_cast<const ForwardStreamAck*>(&ack);
  if (!forward || !answer)
    return;
  const int32_t operation = forward->operation;
  if (operation != 0 && operation != 1 && operation != 2)
    return;
  if (ack.code != 200) {
    forward_state_ = 0;
    ReportForwardStates({{"", 2, ack.code == 430 ? 1205 : 1203}});
    return;
  }
  if (operation == 1) {
    if (forward_state_ == 3)
      forward_state_ = 0;
    if (answer->forwardStreamResults.empty()) {
      ReportForwardStates({{"", 0, 0}});
      return;
    }
  }
  std::vector<ForwardStateRecord> states;
  std::vector<std::pair<std::string, int32_t>> events;
  for (const ForwardStreamResult& r : answer->forwardStreamResults) {
    if (r.code == 200 && r.forwardStreamType == 3)
      events.emplace_back(r.dstRoomId, 3);
    else if (r.code == 200)
      states.push_back({r.dstRoomId, r.forwardStreamType == 1 ? 1 : 0, 0});
    else if (r.code == 400)
      states.push_back({r.dstRoomId, 2, 1204});
    else if (r.code >= 700 && r.code <= 799)
      states.push_back({r.dstRoomId, 2, 1202});
    else
      states.push_back({r.dstRoomId, 2, 1203});
  }
  ReportForwardStates(states);
  ReportForwardEvents(events);
}

void RTCRoom::OnSignalingForwardDstRoomUserKickEvent(
    const SignalingEvent& event) {
  const auto* kick = dynamic_cast<const ForwardDstRoomUserKickEvent*>(&event);
  if (!kick)
    return;
  ReportForwardEvents({{kick->dstRoomId, 2}});
  ReportForwardStates({{kick->dstRoomId, 2, 1204}});
}

void RTCRoom::OnSignalingControlMessageAck(const SignalingAck& ack,
                                           const SignalingRequest& request) {
  ROOM_LOG(kEngineLogInfo, "OnSignalingControlMessageAck")
      << "OnSignalingControlMessageAck. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", code:" << ack.code;
  if (const auto* control =
          dynamic_cast<const ControlMessageRequest*>(&request))
    AnnounceControlMessageAck(*control);
}

void RTCRoom::OnSignalingUpdatePubStreamChannelAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  const auto* update =
      dynamic_cast<const UpdatePublishStreamChannelRequest*>(&request);
  if (!update)
    return;
  if (main_publisher_ && main_publisher_->GetStreamId() == update->streamId)
    main_publisher_->OnSignalingUpdatePubStreamChannelAck(ack, request);
  if (screen_publisher_ && screen_publisher_->GetStreamId() == update->streamId)
    screen_publisher_->OnSignalingUpdatePubStreamChannelAck(ack, request);
}

void RTCRoom::OnSignalingUpdateSubStreamChannelAck(const SignalingAck& ack,
                                                   const SignalingRequest&) {
  ReportRtcSignaling(engine_, room_id_, 0, ack.bodyText, 38, "", "", "",
                     user_id_, true, 0, 0, false, "");
}

void RTCRoom::OnSignalingControlMsgEvent(const SignalingEvent& event) {
  std::shared_ptr<PCSessionMux> mux = mux_.lock();
  ReportRtcSignaling(engine_, Key(), 0, event.bodyText, 32, "", "", "",
                     user_id_, true, 0, mux ? mux->CurrentValue() : 0, false,
                     "");
  ROOM_LOG(kEngineLogInfo, "OnSignalingControlMsgEvent")
      << "OnSignalingControlMsgEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", message:" << event.bodyText;
  // The peer connection factory takes engine control messages (a codec
  // change, for one) as configuration messages of the signaling server.
  const auto* control = dynamic_cast<const EngineControlMessageEvent*>(&event);
  if (!control)
    return;
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine_).lock();
  PeerConnectionFactoryInterface* factory =
      wrapper ? wrapper->GetFactory() : nullptr;
  if (!factory)
    return;
  factory->OnConfigMessage(ConfigMessage("engineControlMessage",
                                         control->messageText,
                                         "application/json", "signalserver"));
}

void RTCRoom::OnSignalingStreamChannelChangeEvent(const SignalingEvent& event) {
  const auto* change = dynamic_cast<const StreamChannelChangeEvent*>(&event);
  if (!change)
    return;
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamChannelChangeEvent")
      << "OnSignalingStreamChannelChangeEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", message:" << event.bodyText << ", stream_id:" << change->streamId
      << ", uid:" << change->clientId;
  bool is_screen = false;
  auto it = remote_streams_.find(change->streamId);
  if (it != remote_streams_.end())
    is_screen = it->second.stream.is_screen;
  ReportRtcSignaling(engine_, room_id_, 0, event.bodyText, 39, "", "", "",
                     change->clientId, true, 0, 0, is_screen, "");
  BusMessage message(0x10022, SourceLocation(rtc_room::kSourceFile, __LINE__));
  message.AddParam("callback_name", roomparam::MakeCallbackNameParam(120));
  message.AddParam("user_id", roomparam::MakeTextParam(change->clientId));
  message.AddParam("channel_name",
                   roomparam::MakeTextParam(change->channelName));
  message.Post(engine_);
}

void RTCRoom::OnSignalingTrackPushEvent(const SignalingEvent& event) {
  ReportRtcSignaling(engine_, Key(), 0, event.bodyText, 22, "", "", "",
                     user_id_, true, 0, 0, false, "");
  if (const auto* push = dynamic_cast<const PushTrackEvent*>(&event))
    strategy_->OnSignalingTrackPushEvent(this, *push);
}

void RTCRoom::OnSignalingTrackRemoveEvent(const SignalingEvent& event) {
  ReportRtcSignaling(engine_, Key(), 0, event.bodyText, 24, "", "", "",
                     user_id_, true, 0, 0, false, "");
  if (const auto* remove = dynamic_cast<const RemoveTrackEvent*>(&event))
    strategy_->OnSignalingTrackRemoveEvent(this, *remove);
}

void RTCRoom::OnSignalingPushClientConfig(const PushClientConfigEvent& event) {
  if (server_command_executor_)
    server_command_executor_->Execute(event);
}

// ---------------------------------------------------------------------------
// Connection and acknowledgements.

void RTCRoom::OnConnecting() {
  ROOM_LOG(kEngineLogInfo, "OnConnecting")
      << "OnConnecting:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  signaling_state_ = 1;
}

void RTCRoom::OnReconnecting() {
  ROOM_LOG(kEngineLogInfo, "OnReconnecting")
      << "OnReconnecting:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  signaling_state_ = 2;
}

int32_t RTCRoom::ComputeIpStackKind() {
  int32_t kind = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return 0;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    const sockaddr* address = entry->ifa_addr;
    if (!address)
      continue;
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6)
      continue;
    if (rtc_room::IsAnyOrLoopbackOrLinkLocal(address))
      continue;
    if (address->sa_family == AF_INET6) {
      if (kind == 1) {
        kind = 3;
        break;
      }
      kind = 2;
    } else {
      if (kind == 2) {
        kind = 3;
        break;
      }
      kind = 1;
    }
  }
  freeifaddrs(list);
  return kind;
}

void RTCRoom::ConnectedSequence(const std::string& connection_id,
                                bool reconnected) {
  signaling_state_ = 3;
  ReportRtcInvokeStatus(
      engine_, room_id_, room_id_, 0,
      reconnected ? "OnReconnected start" : "OnConnected start", "", 0);
  DestroyMainPublisher(0);
  DestroyScreenPublisher(0);
  if (sdp_status_ != -1 && InRoom()) {
    SendJoinRoomRequest(connection_id);
    if (join_room_count_ == 0) {
      if (main_publish_wanted_)
        Publish();
      if (screen_publish_active_ && screen_publish_wanted_)
        PublishScreen();
    }
  }
  ip_stack_kind_ = ComputeIpStackKind();
  ReportRtcInvokeStatus(
      engine_, room_id_, room_id_, 0,
      reconnected ? "OnReconnected finished" : "OnConnected finished", "", 0);
}

void RTCRoom::OnSdpOfferCreateInAdvance(int32_t status,
                                        const std::string& sdp,
                                        const std::string& connection_id) {
  ROOM_LOG(kEngineLogInfo, "OnSdpOfferCreateInAdvance")
      << "OnSdpOfferCreateInAdvance. room_id:" << room_id_
      << ", session_id_:" << session_id_ << "user_id_" << user_id_
      << ", sdp_status_:" << status << ", conn_id:" << connection_id;
  sdp_offer_ = sdp;
  sdp_status_ = status;
  if (status == -1 || signaling_state_ != 3 || !InRoom())
    return;
  SendJoinRoomRequest(connection_id);
  if (join_room_count_ == 0) {
    if (main_publish_wanted_)
      Publish();
    if (screen_publish_active_ && screen_publish_wanted_)
      PublishScreen();
  }
}

void RTCRoom::OnConnected(const std::string& connection_id) {
  ROOM_LOG(kEngineLogInfo, "OnConnected")
      << "OnConnected:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", conn_id" << connection_id;
  ConnectedSequence(connection_id, false);
}

void RTCRoom::OnReconnected(const std::string& connection_id) {
  ROOM_LOG(kEngineLogInfo, "OnReconnected")
      << "OnReconnected:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", conn_id" << connection_id;
  ConnectedSequence(connection_id, true);
}

void RTCRoom::OnDisconnected() {
  ROOM_LOG(kEngineLogInfo, "OnDisconnected")
      << "OnDisconnected:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  signaling_state_ = 0;
  if (!InRoom())
    return;
  SetRoomState(4);
  if (forward_state_ != 0 && forward_state_ != 3) {
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
      vexortc::ForwardStreamEventInfo info;
      info.room_id = "";
      info.event = static_cast<vexortc::ForwardStreamEvent>(0);
      sender->OnForwardStreamEvent(&info, 1);
    }
  }
}

void RTCRoom::OnConnectionFailed() {
  ROOM_LOG(kEngineLogInfo, "OnConnectionFailed")
      << "OnConnectionFailed:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  signaling_state_ = 5;
  if (!InRoom())
    return;
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -1084, "");
  LeaveRoom();
}

void RTCRoom::OnConnectionLost() {
  ROOM_LOG(kEngineLogInfo, "OnConnectionLost")
      << "OnConnectionLost:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", remote users:" << users_.size()
      << ", remote streams:" << remote_streams_.size();
  if (!InRoom())
    return;
  // What the service would have announced had it seen the connection end:
  // the streams go ("client disconnected"), then their users leave
  // ("connectionLost"). The join after the reconnection adds back those
  // still in the room, since they are no longer known here.
  std::vector<SignalingStreamRemoveEntry> streams;
  for (const auto& entry : remote_streams_) {
    SignalingStreamRemoveEntry removed;
    removed.stream_id = entry.first;
    removed.user_id = entry.second.stream.user_id;
    removed.reason = "client disconnected";
    streams.push_back(removed);
  }
  ApplyStreamRemoveList(streams);
  std::vector<SignalingLeaveEntry> users;
  for (const auto& entry : users_) {
    SignalingLeaveEntry left;
    left.user_id = entry.first;
    left.reason = "connectionLost";
    users.push_back(left);
  }
  ApplyLeaveList(users);
}

void RTCRoom::OnNetworkTypeChanged(int32_t type) {
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(rtc_room::kSourceFile, __LINE__),
                   "OnNetworkTypeChanged", "Talv")
      << "OnNetworkTypeChanged"
      << ". "
      << "type: " << type;
  network_type_ = type;
}

void RTCRoom::OnIceInterrupted(bool interrupted) {
  ROOM_LOG(kEngineLogInfo, "OnIceInterrupted")
      << "OnIceInterrupted"
      << ". "
      << "interrupted: " << interrupted;
  ice_interrupted_ = interrupted;
}

void RTCRoom::OnIceFailed() {
  ROOM_LOG(kEngineLogInfo, "OnIceFailed")
      << "OnIceFailed:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_;
  if (main_publisher_)
    main_publisher_->OnIceFailed();
  if (screen_publisher_)
    screen_publisher_->OnIceFailed();
  for (auto& entry : subscribers_)
    entry.second->OnIceFailed();
}

void RTCRoom::OnIceConnectionChange(int32_t status, int32_t second_status) {
  ROOM_LOG(kEngineLogInfo, "OnIceConnectionChange")
      << "OnIceConnectionChange:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", status" << status << ", status"
      << second_status;
  if (std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock())
    reports->SetIceConnectionState(status);
  if (status == 4)
    OnIceFailed();
  if (second_status == 1)
    OnIceFailed();
}

void RTCRoom::OnAudioVolumeInfo(const RoomVolumeReport& report) {
  if (report.local.empty() && report.remote.empty())
    return;
  struct Speaker {
    std::string user_id;
    int32_t linear;
    int32_t nonlinear;
  };
  std::vector<Speaker> speakers;
  std::string loudest_user;
  int32_t loudest = -60;
  std::string main_id =
      main_publisher_ ? main_publisher_->info()->media_stream_id : "";
  bool local_competes = main_publisher_ && main_publisher_->audio_enabled();
  for (const RoomVolumeEntry& e : report.local) {
    std::string user;
    if (!main_id.empty() && e.key == main_id) {
      user = user_id_;
    } else {
      auto it = remote_streams_.find(e.key);
      if (it == remote_streams_.end())
        continue;
      user = it->second.stream.user_id;
    }
    Speaker speaker{user, LinearVolume(e.volume), NonLinearVolume(e.volume)};
    if (local_competes && speaker.nonlinear > loudest) {
      loudest = speaker.nonlinear;
      loudest_user = user;
    }
    speakers.push_back(speaker);
  }
  std::map<std::string, int32_t> remote_levels;
  for (const RoomVolumeEntry& e : report.remote) {
    auto it = subscribers_.find(e.key);
    if (it == subscribers_.end() || it->second->is_screen())
      continue;
    Speaker speaker{it->second->user_id(), LinearVolume(e.volume),
                    NonLinearVolume(e.volume)};
    remote_levels[e.key] = speaker.nonlinear;
    if (speaker.nonlinear > loudest) {
      loudest = speaker.nonlinear;
      loudest_user = speaker.user_id;
    }
    speakers.push_back(speaker);
  }
  if (report.local.size() + report.remote.size() >= 2 && loudest >= -59) {
    BusMessage message(0x10008, VEXO_FROM_HERE);
    message.AddParam("callback_name",
                     roomparam::MakeCallbackNameParam(kOnActiveSpeaker));
    message.AddParam("room_id", roomparam::MakeTextParam(room_id_));
    message.AddParam("uid", roomparam::MakeTextParam(loudest_user));
    message.Post(engine_);
  }
  for (auto& entry : subscribers_) {
    auto level = remote_levels.find(entry.first);
    int32_t value = level == remote_levels.end() ? -127 : level->second;
    entry.second->audio_track()->SetSpeaking(value >= -59);
  }
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (speakers.empty() || !sender)
    return;
  std::vector<SpeakerVolumeEntry> entries;
  for (const Speaker& speaker : speakers) {
    SpeakerVolumeEntry entry;
    entry.user_id = speaker.user_id.c_str();
    entry.linear_volume = static_cast<uint32_t>(speaker.linear);
    entry.nonlinear_volume = static_cast<uint32_t>(speaker.nonlinear);
    entries.push_back(entry);
  }
  sender->OnAudioVolumeIndication(entries.data(),
                                  static_cast<uint32_t>(entries.size()),
                                  LinearVolume(report.total));
}

void RTCRoom::OnStreamStats(const std::string& room_id,
                            const StreamStatsRecord& stats) {
  if (room_id != room_id_)
    return;
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  auto codec_type =
      static_cast<vexortc::VideoCodecType>(CodecTypeOfText(stats.codec));
  bool local = (main_publisher_ &&
                stats.stream_id == main_publisher_->info()->media_stream_id) ||
               (screen_publisher_ &&
                stats.stream_id == screen_publisher_->info()->media_stream_id);
  if (local) {
    vexortc::LocalStreamStats out;
    out.audio_stats = stats.local_audio;
    out.audio_stats.send_kbitrate = stats.audio_bitrate / 1000;
    out.video_stats = stats.local_video;
    out.video_stats.sent_kbitrate =
        static_cast<float>(stats.video_bitrate / 1000);
    out.video_stats.codec_type = codec_type;
    out.video_stats.is_screen = stats.is_screen;
    out.is_screen = stats.is_screen;
    out.local_tx_quality = static_cast<vexortc::NetworkQuality>(send_quality_);
    out.local_rx_quality = static_cast<vexortc::NetworkQuality>(recv_quality_);
    sender->OnLocalStreamStats(out);
  }
  const StreamSubscriber* subscriber = FindSubscriber(stats.stream_id);
  if (!subscriber)
    return;
  std::string uid = subscriber->user_id();
  vexortc::RemoteStreamStats out;
  out.uid = uid.c_str();
  out.audio_stats = stats.remote_audio;
  out.video_stats = stats.remote_video;
  out.video_stats.codec_type = codec_type;
  out.video_stats.is_screen = stats.is_screen;
  out.is_screen = stats.is_screen;
  out.remote_tx_quality =
      static_cast<vexortc::NetworkQuality>(stats.remote_tx_quality);
  out.remote_rx_quality =
      static_cast<vexortc::NetworkQuality>(stats.remote_rx_quality);
  sender->OnRemoteStreamStats(out);
  if (!stats.is_screen && media_state_reporter_)
    media_state_reporter_->OnRemoteAudioLoss(
        uid, stats.stream_id,
        static_cast<double>(stats.remote_audio.audio_loss_rate));
}

namespace rtc_room_stats {

// An unsigned figure as the public statistics' int; values past INT_MAX
// (a counter that wrapped) read as INT_MAX rather than negative.
int ClampToInt(uint32_t value) {
  return static_cast<int>(std::min<uint32_t>(value, INT32_MAX));
}

}  // namespace rtc_room_stats

void RTCRoom::OnStreamStats(const std::string& room_id,
                            const StreamStatsSummary& summary) {
  using rtc_room_stats::ClampToInt;
  StreamStatsRecord stats;
  stats.stream_id = summary.stream_id;
  stats.is_screen = summary.is_screen;
  const bool published =
      (main_publisher_ &&
       summary.stream_id == main_publisher_->info()->media_stream_id) ||
      (screen_publisher_ &&
       summary.stream_id == screen_publisher_->info()->media_stream_id);
  stats.codec = published ? summary.codec_name : summary.second_codec_name;
  stats.audio_bitrate = static_cast<int32_t>(summary.audio_bitrate);
  stats.video_bitrate = static_cast<int32_t>(summary.video_bitrate);
  const int interval = static_cast<int>(summary.interval_ms);
  stats.local_audio.audio_loss_rate = summary.audio_loss;
  stats.local_audio.rtt = summary.audio_rtt_ms;
  stats.local_audio.stats_interval = interval;
  // The capture rate is what is recorded, the encoder's rate what is sent.
  stats.local_audio.record_sample_rate = summary.sample_rate;
  stats.local_audio.sent_sample_rate = summary.encoder_sample_rate;
  stats.local_audio.num_channels = ClampToInt(summary.audio_channels);
  stats.local_audio.jitter = summary.audio_jitter;
  stats.local_video.jitter = summary.video_jitter;
  stats.local_video.video_loss_rate = summary.video_loss;
  stats.local_video.rtt = summary.video_rtt_ms;
  stats.local_video.stats_interval = interval;
  stats.local_video.sent_frame_rate = static_cast<int>(summary.sent_frame_rate);
  stats.local_video.encoder_output_frame_rate =
      static_cast<int>(summary.sent_frame_rate);
  stats.local_video.encoded_bitrate =
      static_cast<int>(summary.encode_bitrate / 1000);
  stats.local_video.input_frame_rate =
      static_cast<int>(summary.input_frame_rate);
  stats.local_video.encoded_frame_width = ClampToInt(summary.frame_width);
  stats.local_video.encoded_frame_height = ClampToInt(summary.frame_height);
  stats.local_video.encoded_frame_count = summary.encoded_frame_count;
  stats.remote_audio.audio_loss_rate = summary.audio_loss;
  stats.remote_audio.received_kbitrate =
      static_cast<int>(summary.audio_bitrate / 1000);
  stats.remote_audio.rtt = summary.audio_rtt_ms;
  stats.remote_audio.stats_interval = interval;
  stats.remote_audio.quality = summary.quality;
  stats.remote_audio.received_sample_rate = summary.sample_rate;
  stats.remote_audio.playout_sample_rate = summary.sample_rate;
  stats.remote_audio.num_channels = ClampToInt(summary.audio_channels);
  stats.remote_audio.total_rtt = ClampToInt(summary.audio_total_rtt_ms);
  stats.remote_audio.e2e_delay = summary.audio_e2e_delay_ms;
  stats.remote_audio.stall_count = ClampToInt(summary.audio_stall_count);
  stats.remote_audio.stall_duration = ClampToInt(summary.audio_stall_time_ms);
  stats.remote_audio.jitter_buffer_delay = summary.jitter_buffer_delay_ms;
  stats.remote_audio.jitter = summary.audio_jitter;
  stats.remote_video.jitter = summary.video_jitter;
  stats.remote_video.width = ClampToInt(summary.frame_width);
  stats.remote_video.height = ClampToInt(summary.frame_height);
  stats.remote_video.e2e_delay = summary.video_e2e_delay_ms;
  stats.remote_video.stall_count = ClampToInt(summary.video_stall_count);
  stats.remote_video.stall_duration = ClampToInt(summary.video_stall_time_ms);
  stats.remote_video.frozen_rate = ClampToInt(summary.video_stall_percent);
  stats.remote_video.video_loss_rate = summary.video_loss;
  stats.remote_video.received_kbitrate =
      static_cast<int>(summary.video_bitrate / 1000);
  stats.remote_video.decoder_output_frame_rate =
      static_cast<int>(summary.decoded_frame_rate);
  stats.remote_video.rtt = summary.video_rtt_ms;
  stats.remote_video.stats_interval = interval;
  stats.remote_tx_quality = summary.remote_tx_level;
  stats.remote_rx_quality = summary.remote_rx_level;
  OnStreamStats(room_id, stats);
}

void RTCRoom::OnRoomStats(const std::string& room_id,
                          const RoomStatsRecord& stats) {
  if (room_id != room_id_)
    return;
  total_sent_octets_ += static_cast<uint32_t>(stats.sent_octets);
  total_received_octets_ += static_cast<uint32_t>(stats.received_octets);
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender || join_time_ns_ < 1000000)
    return;
  // A negative rate means no stream of that direction had video; the
  // record carries no packet counts to compute one from, so it is 0.
  auto lost_rate = [](float rate) { return rate >= 0 ? rate : 0.0f; };
  auto kbitrate = [](uint32_t value) {
    return static_cast<unsigned short>(std::min<uint32_t>(value, 65535));
  };
  auto cellular = [](float value) {
    if (!(value > 0))
      return static_cast<unsigned short>(0);
    return static_cast<unsigned short>(std::min(value, 65535.0f));
  };
  vexortc::RtcRoomStats out;
  out.tx_lostrate = lost_rate(stats.tx_lost_rate);
  out.rx_lostrate = lost_rate(stats.rx_lost_rate);
  out.rtt = stats.rtt_samples > 0 ? stats.rtt_sum / stats.rtt_samples : 0;
  out.duration =
      static_cast<unsigned int>((SteadyNowNs() - join_time_ns_) / 1000000000);
  out.tx_bytes = total_sent_octets_;
  out.rx_bytes = total_received_octets_;
  out.tx_kbitrate = kbitrate(stats.tx_audio_kbitrate + stats.tx_video_kbitrate +
                             stats.tx_screen_kbitrate);
  out.rx_kbitrate = kbitrate(stats.rx_audio_kbitrate + stats.rx_video_kbitrate +
                             stats.rx_screen_kbitrate);
  out.rx_audio_kbitrate = kbitrate(stats.rx_audio_kbitrate);
  out.tx_audio_kbitrate = kbitrate(stats.tx_audio_kbitrate);
  out.rx_video_kbitrate = kbitrate(stats.rx_video_kbitrate);
  out.tx_video_kbitrate = kbitrate(stats.tx_video_kbitrate);
  out.rx_screen_kbitrate = kbitrate(stats.rx_screen_kbitrate);
  out.tx_screen_kbitrate = kbitrate(stats.tx_screen_kbitrate);
  out.user_count = static_cast<unsigned int>(users_.size() + 1);
  out.tx_jitter = stats.tx_jitter;
  out.rx_jitter = stats.rx_jitter;
  out.tx_cellular_kbitrate = cellular(stats.tx_cellular_kbitrate);
  out.rx_cellular_kbitrate = cellular(stats.rx_cellular_kbitrate);
  last_room_stats_ = out;
  sender->OnRtcStats(out);
}

vexortc::RtcRoomStats RTCRoom::SessionStats() const {
  vexortc::RtcRoomStats stats = last_room_stats_;
  stats.duration = join_time_ns_ >= 1000000
                       ? static_cast<unsigned int>(
                             (SteadyNowNs() - join_time_ns_) / 1000000000)
                       : 0;
  stats.tx_bytes = total_sent_octets_;
  stats.rx_bytes = total_received_octets_;
  stats.user_count = static_cast<unsigned int>(users_.size() + 1);
  return stats;
}

void RTCRoom::OnTransportStats(const std::string& room_id,
                               const RoomTransportStats& stats) {
  OnRoomStats(room_id, stats);
}

bool RTCRoom::OnRoomQualityInfos(const std::string& room_id,
                                 const std::vector<StreamQualityInfo>& infos,
                                 uintptr_t* word) {
  if (word)
    *word = 0;
  return OnNetworkQualityStats(room_id, infos);
}

void RTCRoom::GetRoomNetworkQuality(const std::string& room_id,
                                    int32_t* tx_level,
                                    int32_t* rx_level,
                                    uintptr_t /*word*/) {
  if (room_id != room_id_)
    return;
  GetNetworkQuality(tx_level, rx_level);
}

void RTCRoom::OnRemoteStreamValue(const std::string& room_id,
                                  const std::string& stream_id,
                                  uint32_t value) {
  SetRemoteStreamAudioValue(
      room_id, stream_id,
      static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX)));
}

void RTCRoom::OnLocalStreamValue(const std::string& room_id,
                                 const std::string& stream_key,
                                 uint32_t value) {
  OnLocalVideoError(room_id, stream_key,
                    static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX)));
}

void RTCRoom::SetRemoteStreamAudioValue(const std::string& room_id,
                                        const std::string& stream_id,
                                        int32_t value) {
  if (room_id != room_id_)
    return;
  if (StreamSubscriber* subscriber = FindSubscriber(stream_id))
    subscriber->audio_track()->SetAudioValue(value);
}

void RTCRoom::OnLocalVideoError(const std::string& room_id,
                                const std::string& stream_id,
                                int32_t error) {
  if (room_id != room_id_ || error == 0 || !main_publisher_ ||
      stream_id != main_publisher_->info()->media_stream_id)
    return;
  if (media_state_reporter_)
    media_state_reporter_->OnLocalVideoCaptureFailed();
}

void RTCRoom::GetUsers(std::vector<RoomUserRecord>* users) const {
  for (const auto& entry : users_)
    users->push_back(entry.second);
}

namespace rtc_room_quality {

// One media part of a stream's quality figures.
struct QualityPart {
  double loss = 0;
  int32_t rtt = 0;
  int32_t bitrate = 0;
  int32_t quality = 0;
  int32_t qos_quality = 0;
  int32_t remote_tx_quality = 0;
  int32_t remote_rx_quality = 0;
};

QualityPart AudioPart(const StreamQualityInfo& info) {
  return {info.audio_fraction_lost,    info.audio_rtt_ms,
          info.audio_bandwidth,        info.audio_network_quality,
          info.audio_local_tx_quality, info.audio_remote_tx_qoe_quality,
          info.audio_remote_rx_quality};
}

QualityPart VideoPart(const StreamQualityInfo& info) {
  return {info.video_fraction_lost,    info.video_rtt_ms,
          info.video_bandwidth,        info.video_network_quality,
          info.video_local_tx_quality, info.video_remote_tx_qoe_quality,
          info.video_remote_rx_quality};
}

}  // namespace rtc_room_quality

bool RTCRoom::OnNetworkQualityStats(
    const std::string& room_id,
    const std::vector<StreamQualityInfo>& entries) {
  if (room_id != room_id_)
    return false;
  using rtc_room_quality::AudioPart;
  using rtc_room_quality::VideoPart;
  using StreamQualityPart = rtc_room_quality::QualityPart;
  struct QualityRecord {
    std::string user_id;
    int32_t rtt = 0;
    double loss = 0;
    int32_t bandwidth = 0;
    int32_t tx = 0;
    int32_t tx_qos = 0;
    int32_t rx = 0;
    int32_t kind = 0;
  };
  auto priority = [this](int32_t kind) { return quality_priorities_[kind]; };
  QualityRecord local;
  local.user_id = user_id_;
  std::map<std::string, QualityRecord> remote;
  int32_t histogram[6] = {0, 0, 0, 0, 0, 0};
  auto count = [&](int32_t quality) {
    if (quality >= 0 && quality <= 5)
      ++histogram[quality];
  };
  auto consider_local = [&](const StreamQualityInfo& e,
                            const StreamQualityPart& part, int32_t kind) {
    local.bandwidth += part.bitrate;
    if (priority(kind) < priority(local.kind))
      return;
    local.kind = kind;
    local.rtt = part.rtt;
    local.loss = part.loss;
    local.tx = part.quality;
    local.tx_qos = part.qos_quality;
    local.bandwidth = e.audio_bandwidth + e.video_bandwidth;
  };
  auto consider_remote = [&](QualityRecord* r, const StreamQualityPart& part,
                             int32_t kind) {
    r->bandwidth += part.bitrate;
    if (priority(kind) < priority(r->kind))
      return;
    r->kind = kind;
    r->rtt = part.rtt;
    r->loss = part.loss;
    r->tx = part.remote_tx_quality;
    r->rx = part.remote_rx_quality;
  };
  std::string main_id =
      main_publisher_ ? main_publisher_->info()->media_stream_id : "";
  std::string screen_id =
      screen_publisher_ ? screen_publisher_->info()->media_stream_id : "";
  for (const StreamQualityInfo& e : entries) {
    const StreamQualityPart audio = AudioPart(e);
    const StreamQualityPart video = VideoPart(e);
    if (!main_id.empty() && e.stream_id == main_id) {
      if (audio.quality != 0 && main_publisher_->audio_enabled())
        consider_local(e, audio, 2);
      if (video.quality != 0 && main_publisher_->video_enabled())
        consider_local(e, video, 0);
    } else if (!screen_id.empty() && e.stream_id == screen_id) {
      if (video.quality != 0)
        consider_local(e, video, 1);
    } else if (StreamSubscriber* s = FindSubscriber(e.stream_id)) {
      count(audio.quality);
      count(video.quality);
      QualityRecord& r = remote[s->user_id()];
      r.user_id = s->user_id();
      const RemoteStreamInfo& stream = s->GetRemoteStream();
      if (e.is_screen) {
        consider_remote(&r, video, 1);
      } else {
        if (audio.quality != 0 && stream.local_audio)
          consider_remote(&r, audio, 2);
        if (video.quality != 0 && stream.local_video)
          consider_remote(&r, video, 0);
      }
    }
  }
  int32_t best_count = 0;
  for (int32_t q = 1; q <= 5; ++q) {
    if (histogram[q] > best_count) {
      best_count = histogram[q];
      local.rx = q;
    }
  }
  int32_t tx = 0;
  int32_t rx = 0;
  quality_smoother_.Add(local.tx, local.rx, &tx, &rx);
  local.tx = tx;
  local.rx = rx;
  if (network_type_ == 0 || ice_interrupted_) {
    local.tx = 5;
    local.rx = 5;
  }
  send_quality_ = local.tx;
  recv_quality_ = local.rx;
  BusMessage qos(0x10028, VEXO_FROM_HERE);
  qos.AddParam("net_tx_qos_quality", roomparam::MakeIntParam(local.tx_qos));
  qos.Post(engine_);
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    auto to_public = [](const QualityRecord& r) {
      vexortc::NetworkQualityStats stats;
      stats.uid = r.user_id.c_str();
      stats.fraction_lost = r.loss;
      stats.rtt = r.rtt;
      stats.total_bandwidth = r.bandwidth;
      stats.tx_quality = static_cast<vexortc::NetworkQuality>(r.tx);
      stats.rx_quality = static_cast<vexortc::NetworkQuality>(r.rx);
      return stats;
    };
    std::vector<vexortc::NetworkQualityStats> others;
    for (const auto& entry : remote)
      others.push_back(to_public(entry.second));
    sender->OnNetworkQuality(to_public(local), others);
  }
  return true;
}

std::string RTCRoom::ExtraInfoText() const {
  Json::Value extra(Json::objectValue);
  extra["elapsed"] = static_cast<Json::Int64>(SteadyElapsedMs(join_start_ns_));
  extra["join_type"] = join_room_count_ == 0 ? 0 : 1;
  return JsonToText(extra);
}

void RTCRoom::JoinTraceFail(int32_t reason) {
  std::shared_ptr<RoomStatsLogComponent> stats =
      GetRoomStatsLogComponent(engine_);
  if (!stats)
    return;
  if (std::shared_ptr<RoomStatsLog> log =
          stats->Find(room_id_, session_id_).lock())
    log->Fail(static_cast<uint32_t>(reason));
}

void RTCRoom::JoinTraceSuccess() {
  std::shared_ptr<RoomStatsLogComponent> stats =
      GetRoomStatsLogComponent(engine_);
  if (!stats)
    return;
  if (std::shared_ptr<RoomStatsLog> log =
          stats->Find(room_id_, session_id_).lock())
    log->Success();
}

void RTCRoom::OnSignalingJoinRoomAck(const SignalingAck& message,
                                     const SignalingRequest&) {
  ROOM_LOG(kEngineLogInfo, "OnSignalingJoinRoomAck")
      << "OnSignalingJoinRoomAck:"
      << " room_id:" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", ack.code:" << message.code
      << ", ack.bodyText_msg:" << message.bodyText
      << ", is_in_room_:" << InRoom()
      << ", join_room_count_:" << join_room_count_;
  if (!InRoom())
    return;
  int64_t elapsed = SteadyElapsedMs(join_send_time_);
  int32_t kind = join_room_count_ == 0 ? 1 : 3;
  std::shared_ptr<PCSessionMux> mux = mux_.lock();
  auto telemetry = [&](int32_t code, const std::string& text) {
    ReportRtcSignaling(engine_, Key(), code, text, kind, "", "", "", user_id_,
                       true, elapsed, mux ? mux->CurrentValue() : 0, false, "");
  };
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (message.code == 0 || message.bodyText.empty()) {
    telemetry(9993, "no data");
    SetRoomState(5);
    if (sender)
      sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -1001,
                                 ExtraInfoText().c_str());
    JoinTraceFail(1);
    return;
  }
  if (message.code == 200) {
    if (const auto* join = dynamic_cast<const JoinRoomAck*>(&message))
      OnJoinAckSuccess(*join, elapsed);
    return;
  }
  telemetry(message.code, message.bodyText);
  if (message.code >= 500 && message.code <= 699) {
    RetryJoin();
    return;
  }
  if (message.code >= 700 && message.code <= 799) {
    if (sender)
      sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -1000,
                                 ExtraInfoText().c_str());
    token_error_.store(true);
    SetRoomState(5);
    JoinTraceFail(2);
    return;
  }
  if (sender)
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(),
                               message.code == 451 ? -1012 : -1001,
                               ExtraInfoText().c_str());
  SetRoomState(5);
  JoinTraceFail(3);
}

void RTCRoom::OnJoinAckSuccess(const JoinRoomAck& ack, int64_t elapsed) {
  std::string key = Key();
  SetTelemetryRoomCallId(engine_, key, ack.callId);
  SetVid(ack.config.abtest_vid);
  SetTelemetryDevicePolicyId(engine_, ack.config.device_policy_id);
  retry_delay_ = 100;
  retry_total_ = 0;
  join_attempt_count_ = 0;
  multi_chat_mode_ = ack.multiChatMode ? 1 : 0;
  if (multi_chat_mode_ != 0)
    strategy_ = GetMultiChatSubscribeStrategy();
  SetTelemetryRoomMultiChatMode(engine_, key, multi_chat_mode_ != 0);
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (sender && ack.userNotifyDisabled) {
    user_notify_disabled_ = true;
    sender->OnRoomWarning(-2013);
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -2013, "");
  }
  if (ack.config.network_quality_priority == 1) {
    media_kind_map_[1] = 2;
    media_kind_map_[2] = 1;
  }
  if (!enable_mutlichat_config_)
    enable_mutlichat_config_ = ack.config.multi_chat_mode;
  std::shared_ptr<PCSessionMux> mux = mux_.lock();
  int32_t kind = join_room_count_ == 0 ? 1 : 3;
  ReportRtcSignaling(engine_, key, 0, ack.bodyText, kind, "", "", "", user_id_,
                     true, elapsed, mux ? mux->CurrentValue() : 0, false, "");
  if (join_room_count_ == 0) {
    ReportRtcJoinRoom(engine_, key, 0, GetDeviceModel(), GetDeviceBrand(),
                      SteadyElapsedMs(join_start_ns_));
    JoinTraceSuccess();
    join_time_ns_ = SteadyNowNs();
  }
  mute_replace_unsub_ = ack.config.mute_replace_unsub;
  subscribe_storage_.SetMuteReplacesUnsubscribe(ack.config.mute_replace_unsub);
  if (ack.config.ondemand_enable != -1) {
    ondemand_enable_ = ack.config.ondemand_enable == 1;
    ondemand_default_ = ack.config.ondemand_default;
    WithSendFrameTraces([this](SendFrameTrace* trace) {
      trace->SetOnDemandPublish(ondemand_enable_);
    });
  }
  first_frame_timeout_ = ack.config.first_frame_timeout;
  accurate_video_stall_ = ack.config.accurate_video_stall_stats;
  SetRoomState(3);
  // The send traces of publishers made before the acknowledgement take the
  // acknowledged timeout and begin now; a trace already in the room (a
  // rejoin) is left as it is, so nothing begins twice.
  WithSendFrameTraces([this](SendFrameTrace* trace) {
    if (trace->login())
      return;
    if (first_frame_timeout_ > 0)
      trace->SetTimeout(first_frame_timeout_);
    trace->SetLogin(true);
  });
  if (sender)
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), 0,
                               ExtraInfoText().c_str());
  if (auto messager = messager_.lock())
    messager->OnJoinRoomResult(user_id_, 0);
  if (sender && !(ack.serverMuteAudio == -1 && ack.serverMuteVideo == -1)) {
    if (ack.serverMuteAudio == 1 || ack.serverMuteAudio == 2)
      sender->OnAudioStreamBanned(user_id_.c_str(), ack.serverMuteAudio == 1);
    if (ack.serverMuteVideo == 1 || ack.serverMuteVideo == 2)
      sender->OnVideoStreamBanned(user_id_.c_str(), ack.serverMuteVideo == 1);
  }
  if (sender)
    sender->OnRoomModeChanged(multi_chat_mode_ != 0 ? 1 : 0);
  if (join_room_count_ != 0) {
    if (main_publish_wanted_)
      Publish();
    if (screen_publish_active_ && screen_publish_wanted_)
      PublishScreen();
  } else {
    if (main_publish_wanted_)
      CreateMainPublisher();
    if (screen_publish_active_ && screen_publish_wanted_)
      CreateScreenPublisher();
  }
  // The room core keeps its own records of the acknowledged lists.
  std::vector<SignalingUserRecord> users;
  for (const SignalingUserEntry& user : ack.users)
    users.push_back(ToUserRecord(user));
  std::vector<SignalingStreamRecord> streams;
  if (const Json::Value* list = ArrayMember(ack.body, "streams")) {
    for (const Json::Value& e : *list) {
      if (e.isObject())
        streams.push_back(ParseStreamRecord(e));
    }
  }
  if (user_notify_disabled_ && users.empty())
    DropRemoteUsersNotInList({});
  DropRemoteStreamsNotInList(streams);
  RemoveAllSubscribers();
  ApplyUserList(users);
  AddRemoteStreams(streams);
  UpdateSubscribeStreams(streams, 0);
  if (join_room_count_ != 0) {
    RenewStreamForwarding();
    ++join_room_count_;
  } else {
    join_room_count_ = 1;
  }
}

void RTCRoom::RetryJoin() {
  ++join_attempt_count_;
  if (retry_total_ <= 60000u) {
    uint32_t delay = retry_delay_;
    retry_total_ += delay;
    retry_delay_ = std::min<uint32_t>(2 * delay, 5000);
    std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
    if (sender && join_attempt_count_ % 3 == 0)
      sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -2001,
                                 ExtraInfoText().c_str());
    SetRoomState(1);
    ScheduleJoinRetry(delay);
    return;
  }
  SetRoomState(5);
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -1001,
                               ExtraInfoText().c_str());
}

void RTCRoom::ScheduleJoinRetry(uint32_t delay_ms) {
  RoomTaskPoster(engine_, observer_.Share(),
                 SourceLocation(rtc_room::kSourceFile, __LINE__), delay_ms, -1)
      .PostDelayed([this] {
        if (!InRoom() || signaling_state_ != 3)
          return;
        SendJoinRoomRequest("");
        if (main_publisher_)
          main_publisher_->RestartNegotiation();
        if (screen_publisher_)
          screen_publisher_->RestartNegotiation();
      });
}

void RTCRoom::OnSignalingUpdateTokenAck(const SignalingAck& ack,
                                        const SignalingRequest&) {
  ROOM_LOG(kEngineLogInfo, "OnSignalingUpdateTokenAck")
      << "OnSignalingUpdateTokenAck. room_id_:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", error_code:" << ack.code;
  ReportRtcSignaling(engine_, Key(), ack.code, ack.bodyText, 72, "", "", "",
                     user_id_, true, 0, 0, false, "");
  if (ack.code == 200)
    return;
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    sender->OnRoomError(-1010);
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -1010, "");
  }
  LeaveRoom();
}

void RTCRoom::OnSignalingPublishAck(const SignalingAck& ack,
                                    const SignalingRequest& request) {
  const std::string& event_session = request.eventSessionId;
  if (screen_publisher_ &&
      screen_publisher_->GetEventSessionId() == event_session) {
    screen_publisher_->OnSignalingPublishAck(ack, request);
    return;
  }
  if (main_publisher_ &&
      main_publisher_->GetEventSessionId() == event_session) {
    main_publisher_->OnSignalingPublishAck(ack, request);
    if (ack.code == 200) {
      if (auto owner = local_stream_owner_.lock())
        owner->NotifyStreamPublished(room_id_);
    }
  }
}

void RTCRoom::OnSignalingSubscribeAck(const SignalingAck& ack,
                                      const SignalingRequest& request) {
  const auto* subscribe = dynamic_cast<const SubscribeRequest*>(&request);
  if (!subscribe)
    return;
  if (StreamSubscriber* subscriber = FindSubscriber(subscribe->streamId))
    subscriber->OnSignalingSubscribeAck(ack, request);
}

void RTCRoom::OnSignalingUpdateSubAck(const SignalingAck& ack,
                                      const SignalingRequest& request) {
  const auto* update = dynamic_cast<const UpdateSubscribeRequest*>(&request);
  if (!update || update->streamList.empty())
    return;
  if (StreamSubscriber* subscriber = FindSubscriber(update->streamList[0]))
    subscriber->OnSignalingUpdateSubAck(ack, request);
}

void RTCRoom::OnSignalingUnPublishAck(const SignalingAck& ack,
                                      const SignalingRequest& request) {
  if (main_publisher_)
    main_publisher_->OnSignalingUnPublishAck(ack, request);
}

void RTCRoom::OnSignalingUnSubscribeAck(const SignalingAck& ack,
                                        const SignalingRequest& request) {
  const auto* unsubscribe = dynamic_cast<const UnsubscribeRequest*>(&request);
  if (!unsubscribe)
    return;
  if (StreamSubscriber* subscriber = FindSubscriber(unsubscribe->streamId))
    subscriber->OnSignalingUnSubscribeAck(ack, request);
}

void RTCRoom::OnSignalingUpdateStreamAttrAck(const SignalingAck& ack,
                                             const SignalingRequest& request) {
  if (main_publisher_ &&
      main_publisher_->GetEventSessionId() == request.eventSessionId)
    main_publisher_->OnSignalingUpdateStreamAttrAck(ack, request);
  if (screen_publisher_ &&
      screen_publisher_->GetEventSessionId() == request.eventSessionId)
    screen_publisher_->OnSignalingUpdateStreamAttrAck(ack, request);
}

void RTCRoom::OnSignalingUpdateUserAttrAck(const SignalingAck& ack,
                                           const SignalingRequest&) {
  int32_t notify = ack.code == 0 ? 9993 : (ack.code == 200 ? 0 : ack.code);
  ReportRtcSignaling(engine_, Key(), notify, ack.bodyText, 17, "", "", "",
                     user_id_, true, 0, 0, false, "");
  ROOM_LOG(kEngineLogInfo, "OnSignalingUpdateUserAttrAck")
      << "OnSignalingUpdateUserAttrAck. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << ack.bodyText << ", notify_code:" << notify;
}

void RTCRoom::SetSharedSourceUserId(const std::string& ssuid) {
  shared_source_user_id_ = ssuid;
  if (main_publisher_)
    main_publisher_->SetTexts(vid_, shared_source_user_id_, shared_stream_id_);
  if (screen_publisher_)
    screen_publisher_->SetTexts(vid_, shared_source_user_id_,
                                shared_stream_id_);
}

void RTCRoom::SetSharedStreamId(const std::string& user_id, bool is_screen) {
  shared_stream_id_ = StreamIdOf(user_id, is_screen);
  SetSharedSourceUserId(shared_source_user_id_);
}

void RTCRoom::SetPublishFallbackOption(int32_t option) {
  if (InRoom()) {
    ReportRtcInvokeStatus(engine_, room_id_,
                          "can't set publish fallback option for has join room",
                          0, "SetPublishFallbackOption", "", 0);
    return;
  }
  ROOM_LOG(kEngineLogInfo, "SetPublishFallbackOption")
      << "SetPublishFallbackOption. room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", option:" << option;
  publish_fallback_option_ = option;
}

void RTCRoom::SetSubscribeFallbackOption(int32_t option) {
  if (InRoom()) {
    ReportRtcInvokeStatus(
        engine_, room_id_,
        "can't set subscribe fallback option for has join room", 0,
        "SetSubscribeFallbackOption", "", 0);
    return;
  }
  ROOM_LOG(kEngineLogInfo, "SetSubscribeFallbackOption")
      << "SetSubscribeFallbackOption. room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", option:" << option;
  subscribe_fallback_option_ = option;
}

void RTCRoom::SetBusinessId(const std::string& business_id) {
  ROOM_LOG(kEngineLogInfo, "SetBusinessId")
      << "SetBusinessId. bid:" << business_id << ", is_in_room:" << InRoom();
  if (InRoom())
    return;
  business_id_ = business_id;
  ReportRtcSdkApiCall(engine_, Key(), ApiIdName(129), 0,
                      "{business_id: " + business_id + "}");
}

void RTCRoom::SetRemoteUserPriority(const std::string& room_id,
                                    const std::string& user_id,
                                    int32_t priority) {
  ROOM_LOG(kEngineLogInfo, "SetRemoteUserPriority")
      << "SetRemoteUserPriority. room_id:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", uid:" << user_id << ", priority:" << priority;
  if (!room_id.empty() && room_id != room_id_)
    return;
  if (!subscribe_storage_.SetUserPriority(user_id, priority))
    return;
  for (auto& s : subscribers_) {
    if (s.second->user_id() == user_id)
      strategy_->ReevaluateSubscriber(this, s.second.get());
  }
}

void RTCRoom::SetFgLabels(const std::string& labels) {
  ROOM_LOG(kEngineLogInfo, "SetFgLabels") << "SetFgLabels. config:" << labels;
  // The runtime-parameter call runs on the application's thread; the room's
  // fields belong to the worker queue.
  PostGuardedTask([this, labels] { fg_labels_ = labels; }, VEXO_FROM_HERE);
}

void RTCRoom::SetGameInfo(const std::string& room_id,
                          const std::string& business_type,
                          const std::string& game_message) {
  if (room_id != room_id_ || business_type != "game_rtc")
    return;
  Json::Value game;
  if (!ParseJsonObject(game_message.data(), game_message.size(), &game))
    return;
  const Json::Value& send = JsonMember(game, "sendMode");
  if (send.isInt())
    send_mode_ = send.asInt();
  const Json::Value& recv = JsonMember(game, "recvMode");
  if (recv.isInt())
    recv_mode_ = recv.asInt();
  const Json::Value& team = JsonMember(game, "teamId");
  if (team.isString())
    team_id_ = team.asString();
}

void RTCRoom::SetRemoteVideoConfig(const std::string& user_id,
                                   const RoomRemoteVideoConfig& config) {
  vexortc::RemoteVideoConfig video;
  video.framerate = config.framerate;
  video.resolution_width = config.width;
  video.resolution_height = config.height;
  if (user_id.empty())
    SetDefaultRemoteVideoConfig(video);
  else
    SetRemoteVideoConfig(user_id, video);
}

void RTCRoom::SetUserWorkerType(int32_t type) {
  ROOM_LOG(kEngineLogInfo, "SetUserWorkerType")
      << "SetUserWorkerType. room_id_" << room_id_ << ", user_id:" << user_id_
      << ", session_id:" << session_id_ << ", type:" << type;
  if (InRoom()) {
    ROOM_LOG(kEngineLogError, "SetUserWorkerType")
        << "SetUserWorkerType fail, already in room";
    return;
  }
  user_worker_type_ = type;
  if (type & 3)
    SetUnbundleMode(false);
}

void RTCRoom::ApplyRoomConfig(const std::string& room_id,
                              const std::string& key,
                              const std::string& json) {
  if (room_id != room_id_)
    return;
  Json::Value value;
  if (!ParseJsonObject(json.data(), json.size(), &value))
    return;
  if (key != "game_rtc")
    return;
  const Json::Value& send = JsonMember(value, "sendMode");
  if (send.isIntegral())
    send_mode_ = send.asInt();
  const Json::Value& recv = JsonMember(value, "recvMode");
  if (recv.isIntegral())
    recv_mode_ = recv.asInt();
  const Json::Value& team = JsonMember(value, "teamId");
  if (team.isString())
    team_id_ = team.asString();
}

// ---------------------------------------------------------------------------
// Pushed events.

void RTCRoom::ReportSignalingEvent(int32_t code,
                                   const std::string& raw,
                                   int32_t type,
                                   const std::string& fourth) {
  std::shared_ptr<PCSessionMux> mux = mux_.lock();
  ReportRtcSignaling(engine_, Key(), code, raw, type, "", "", "", fourth, true,
                     0, mux ? mux->CurrentValue() : 0, false, "");
}

void RTCRoom::OnSignalingUserAddEvent(const SignalingEvent& event) {
  SignalingUserRecord user = ParseUserRecord(event.body);
  ReportSignalingEvent(0, event.bodyText, 20, user.user_id);
  ROOM_LOG(kEngineLogInfo, "OnSignalingUserAddEvent")
      << "OnSignalingUserAddEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", uid:" << user.user_id;
  ApplyUserList({user});
}

void RTCRoom::OnSignalingUserAddListEvent(const SignalingEvent& event) {
  ReportSignalingEvent(0, event.bodyText, 20, "");
  ROOM_LOG(kEngineLogInfo, "OnSignalingUserAddListEvent")
      << "OnSignalingUserAddListEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_;
  ApplyUserList(rtc_room::UserList(event.body, "userList"));
}

void RTCRoom::OnSignalingUserTokenWillExpire(const SignalingEvent& event) {
  ReportSignalingEvent(0, event.bodyText, 73, "");
  ROOM_LOG(kEngineLogInfo, "OnSignalingUserTokenWillExpire")
      << "OnSignalingUserTokenWillExpire. room_id_:" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_;
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnTokenWillExpire();
}

void RTCRoom::OnSignalingUserLeaveEvent(const SignalingEvent& event) {
  SignalingLeaveEntry entry = rtc_room::LeaveEntry(event.body);
  ReportSignalingEvent(0, event.bodyText, 21, entry.user_id);
  ROOM_LOG(kEngineLogInfo, "OnSignalingUserLeaveEvent")
      << "OnSignalingUserLeaveEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", uid:" << entry.user_id << ", raw_msg:" << event.bodyText;
  ApplyLeaveList({entry});
}

void RTCRoom::OnSignalingUserLeaveListEvent(const SignalingEvent& event) {
  ReportSignalingEvent(0, event.bodyText, 21, "");
  ROOM_LOG(kEngineLogInfo, "OnSignalingUserLeaveListEvent")
      << "OnSignalingUserLeaveListEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << event.bodyText;
  std::vector<SignalingLeaveEntry> entries;
  const Json::Value& list = JsonMember(event.body, "userList");
  if (list.isArray()) {
    for (const Json::Value& item : list)
      entries.push_back(rtc_room::LeaveEntry(item));
  }
  ApplyLeaveList(entries);
}

void RTCRoom::OnSignalingUserAttrUpdateEvent(const SignalingEvent& event) {
  std::string user_id = JsonString(event.body, "clientId");
  ReportSignalingEvent(0, event.bodyText, 27, user_id);
  ROOM_LOG(kEngineLogInfo, "OnSignalingUserAttrUpdateEvent")
      << "OnSignalingUserAttrUpdateEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << event.bodyText;
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  const Json::Value& a = JsonMember(event.body, "attributes");
  int32_t mute_audio = JsonInt(a, "muteaudio", -1);
  int32_t mute_video = JsonInt(a, "mutevideo", -1);
  int32_t server_audio = JsonInt(a, "serverMuteAudio", -1);
  int32_t server_video = JsonInt(a, "serverMuteVideo", -1);
  if (mute_audio != -1 && !enable_mutlichat_config_)
    sender->OnMuteAllRemoteAudio(user_id.c_str(), mute_audio == 1 ? 1 : 0);
  if (mute_video != -1 && !enable_mutlichat_config_)
    sender->OnMuteAllRemoteVideo(user_id.c_str(), mute_video != 0 ? 1 : 0);
  if (server_audio != -1)
    sender->OnAudioStreamBanned(user_id.c_str(), server_audio != 0);
  if (server_video != -1)
    sender->OnVideoStreamBanned(user_id.c_str(), server_video != 0);
}

void RTCRoom::OnSignalingStreamAddEvent(const SignalingEvent& event) {
  SignalingStreamRecord stream = ParseStreamRecord(event.body);
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamAddEvent")
      << "OnSignalingStreamAddEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << event.bodyText << ", stream_id:" << stream.stream_id;
  if (room_state_.load() != 3) {
    ReportSignalingEvent(9999, event.bodyText, 22, stream.user_id);
    ROOM_LOG(kEngineLogError, "OnSignalingStreamAddEvent")
        << "OnSignalingStreamAddEvent. room_id_" << room_id_
        << " user not in room";
    return;
  }
  ReportSignalingEvent(0, event.bodyText, 22, stream.user_id);
  AddRemoteStreams({stream});
  UpdateSubscribeStreams({stream}, 7);
}

void RTCRoom::OnSignalingStreamAddListEvent(const SignalingEvent& event) {
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamAddListEvent")
      << "OnSignalingStreamAddListEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << event.bodyText;
  if (room_state_.load() != 3) {
    ReportSignalingEvent(9999, event.bodyText, 22, "");
    ROOM_LOG(kEngineLogError, "OnSignalingStreamAddListEvent")
        << "OnSignalingStreamAddListEvent. room_id_" << room_id_
        << " user not in room";
    return;
  }
  ReportSignalingEvent(0, event.bodyText, 22, "");
  std::vector<SignalingStreamRecord> streams =
      rtc_room::StreamList(event.body, "streams");
  AddRemoteStreams(streams);
  UpdateSubscribeStreams(streams, 7);
}

void RTCRoom::OnSignalingStreamPushEvent(const SignalingEvent& event) {
  SignalingStreamRecord stream = ParseStreamRecord(event.body);
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamPushEvent")
      << "OnSignalingStreamPushEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", message:" << event.bodyText << ", stream_id" << stream.stream_id
      << ", uid:" << stream.user_id;
  if (room_state_.load() != 3 || stream.user_id.empty()) {
    ReportSignalingEvent(9999, event.bodyText, 23, stream.user_id);
    return;
  }
  ReportSignalingEvent(0, event.bodyText, 23, stream.user_id);
  AddRemoteStreams({stream});
  StreamSubscriber* subscriber = FindSubscriber(stream.stream_id);
  if (!subscriber)
    return;
  RemoteStreamInfo* remote = FindRemoteStream(stream.stream_id);
  RemoteStreamInfo copy = remote ? *remote : RemoteStreamInfo();
  SubscribeConfig option = subscribe_storage_.GetSubscribeOption(
      copy.user_id.empty() ? stream.user_id : copy.user_id, copy.is_screen,
      remote);
  if (copy.stream_id.empty())
    copy.stream_id = stream.stream_id;
  UpdateRecvFrameTrace(copy, subscriber, 7, multi_chat_mode_ == 1);
  SignalingSdp relay;
  std::string event_session_id;
  if (const auto* push = dynamic_cast<const PushStreamEvent*>(&event)) {
    relay = push->relayMessage;
    event_session_id = push->eventSessionId;
  } else {
    SignalingSdp::FromJson(&relay, JsonMember(event.body, "message"));
    event_session_id = JsonString(event.body, "eventSessionId");
  }
  subscriber->OnSignalingPushStream(3, option, relay, event_session_id);
}

void RTCRoom::OnSignalingStreamRemoveEvent(const SignalingEvent& event) {
  SignalingStreamRemoveEntry entry = rtc_room::RemoveEntry(event.body);
  ReportSignalingEvent(0, event.bodyText, 24, entry.user_id);
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamRemoveEvent")
      << "OnSignalingStreamRemoveEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << event.bodyText << ", stream_id:" << entry.stream_id
      << ", uid:" << entry.user_id;
  ApplyStreamRemoveList({entry});
}

void RTCRoom::OnSignalingStreamRemoveListEvent(const SignalingEvent& event) {
  ReportSignalingEvent(0, event.bodyText, 24, "");
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamRemoveListEvent")
      << "OnSignalingStreamRemoveListEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", raw_msg:" << event.bodyText;
  std::vector<SignalingStreamRemoveEntry> entries;
  const Json::Value& list = JsonMember(event.body, "streams");
  if (list.isArray()) {
    for (const Json::Value& item : list)
      entries.push_back(rtc_room::RemoveEntry(item));
  }
  ApplyStreamRemoveList(entries);
}

void RTCRoom::OnSignalingStreamControlMessageEvent(
    const SignalingEvent& event) {
  ReportSignalingEvent(0, event.bodyText, 59, "");
  if (!main_publisher_)
    return;
  if (!main_publisher_->audio_enabled() && !main_publisher_->video_enabled()) {
    Unpublish();
    return;
  }
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamControlMessageEvent")
      << "not deal HandleOnUnpublish. room_id_:" << room_id_;
}

void RTCRoom::OnSignalingStreamFailEvent(const SignalingEvent& event) {
  std::string stream_id = JsonString(event.body, "streamId");
  std::string kind = JsonString(event.body, "type");
  StreamFailEvent fail;
  fail.event_session_id = JsonString(event.body, "eventSessionId");
  fail.code = JsonInt(event.body, "code", 0);
  fail.reason = JsonString(event.body, "reason");
  if (stream_id.empty() || kind.empty() || fail.event_session_id.empty()) {
    ROOM_LOG(kEngineLogError, "OnSignalingStreamFailEvent")
        << "OnSignalingStreamFailEvent. event empty";
    return;
  }
  ROOM_LOG(kEngineLogError, "OnSignalingStreamFailEvent")
      << "OnSignalingStreamFailEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", stream_id:" << stream_id;
  AbstractStream* stream = nullptr;
  if (kind == "publish") {
    if (main_publisher_ && main_publisher_->GetStreamId() == stream_id)
      stream = main_publisher_.get();
    else if (screen_publisher_ && screen_publisher_->GetStreamId() == stream_id)
      stream = screen_publisher_.get();
  } else if (kind == "subscribe") {
    stream = FindSubscriber(stream_id);
  }
  if (!stream || stream->GetEventSessionId() != fail.event_session_id)
    return;
  stream->OnSignalingStreamFailEvent(fail);
}

void RTCRoom::OnSignalingStreamAttrUpdateEvent(const SignalingEvent& event) {
  std::string stream_id = JsonString(event.body, "streamId");
  ROOM_LOG(kEngineLogInfo, "OnSignalingStreamAttrUpdateEvent")
      << "OnSignalingStreamAttrUpdateEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", stream_id:" << stream_id;
  ReportSignalingEvent(0, event.bodyText, 29, "");
  auto it = remote_streams_.find(stream_id);
  if (stream_id.empty() || it == remote_streams_.end()) {
    ROOM_LOG(kEngineLogError, "OnSignalingStreamAttrUpdateEvent")
        << "OnSignalingStreamAttrUpdateEvent. room_id_" << room_id_
        << (stream_id.empty() ? ", stream_id empty"
                              : ", " + stream_id + "can't find stream");
    return;
  }
  RemoteStreamRecord& record = it->second;
  const Json::Value& a = JsonMember(event.body, "attributes");
  const std::string& uid = record.stream.user_id;
  bool is_screen = record.stream.is_screen;
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  int32_t audio = JsonInt(a, "audiostream", -1);
  int32_t video = JsonInt(a, "videostream", -1);
  int32_t local_audio = JsonInt(a, "localaudio", -1);
  int32_t local_video = JsonInt(a, "localvideo", -1);
  int32_t ext_audio = JsonInt(a, "extaudio", -1);
  int32_t ext_video = JsonInt(a, "extvideo", -1);
  std::string sync = JsonString(a, "audioSyncClientId");
  if (sync != record.stream.audio_sync_user_id) {
    SignalingStreamRecord updated = record.stream;
    updated.audio_sync_user_id = sync;
    OnAVSyncStreamUpdated(&updated);
    record.stream.audio_sync_user_id = updated.audio_sync_user_id;
  }
  if (uid == user_id_ + "_self" && !subscribe_storage_.subscribe_local_stream())
    return;
  TraceRecvStreamAttributes(uid, is_screen, audio, video, local_audio,
                            local_video,
                            ext_audio != -1 ? ext_audio : record.ext_audio,
                            ext_video != -1 ? ext_video : record.ext_video);
  bool audio_reported = false;
  bool video_reported = false;
  if (audio != -1 && audio != record.audio_stream) {
    record.audio_stream = audio;
    if (sender && !(enable_mutlichat_config_ && (user_worker_type_ & 8) == 0)) {
      audio_reported = true;
      if (!is_screen)
        sender->OnUserMuteAudio(uid.c_str(), audio != 1 ? 1 : 0);
    }
  }
  if (!is_screen) {
    if (ext_audio != -1)
      record.ext_audio = ext_audio;
    if (ext_video != -1)
      record.ext_video = ext_video;
    if (local_audio != -1 && local_audio != record.local_audio) {
      record.local_audio = local_audio;
      if (sender &&
          (!enable_mutlichat_config_ || (user_worker_type_ & 8) != 0)) {
        sender->OnUserEnableLocalAudio(uid.c_str(), local_audio == 1);
        if (record.ext_audio != 1) {
          if (local_audio == 1)
            sender->OnUserStartAudioCapture(uid.c_str());
          else
            sender->OnUserStopAudioCapture(uid.c_str());
        }
      }
    }
  }
  if (video != -1 && video != record.video_stream) {
    record.video_stream = video;
    if (sender) {
      if (is_screen) {
        vexortc::MediaStreamInfo info;
        info.user_id = uid.c_str();
        info.is_screen = true;
        int32_t mask = 2 + (audio_reported ? 1 : 0);
        if (video == 1)
          sender->OnUserPublishScreen(uid.c_str(), mask);
        else
          sender->OnUserUnPublishScreen(uid.c_str(), mask, 0);
        return;
      }
      sender->OnUserMuteVideo(uid.c_str(), video != 1 ? 1 : 0);
      video_reported = true;
    }
  }
  if (!is_screen && local_video != -1 && local_video != record.local_video) {
    record.local_video = local_video;
    if (sender) {
      sender->OnUserEnableLocalVideo(uid.c_str(), local_video == 1);
      if (record.ext_video != 1) {
        if (local_video == 1)
          sender->OnUserStartVideoCapture(uid.c_str());
        else
          sender->OnUserStopVideoCapture(uid.c_str());
      }
    }
  }
  if (sender && (audio_reported || video_reported)) {
    int32_t mask = (audio_reported ? 1 : 0) + (video_reported ? 2 : 0);
    bool on = (audio_reported && record.audio_stream == 1) ||
              (video_reported && record.video_stream == 1);
    if (on) {
      if (is_screen)
        sender->OnUserPublishScreen(uid.c_str(), mask);
      else
        sender->OnUserPublishStream(uid.c_str(), mask);
    } else {
      if (is_screen)
        sender->OnUserUnPublishScreen(uid.c_str(), mask, 0);
      else
        sender->OnUserUnPublishStream(uid.c_str(), mask, 0);
    }
  }
  if (StreamSubscriber* subscriber = FindSubscriber(stream_id))
    subscriber->UpdateStreamRecord(record.stream);
}

void RTCRoom::OnSignalingRoomAttrUpdateEvent(const SignalingEvent& event) {
  const Json::Value& attributes = JsonMember(event.body, "roomAttributes");
  bool multi_chat = JsonBool(attributes, "multiChatMode", false);
  ROOM_LOG(kEngineLogInfo, "OnSignalingRoomAttrUpdateEvent")
      << "OnSignalingRoomAttrUpdateEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", multi_chat_mode" << multi_chat;
  if (room_state_.load() != 3) {
    ReportSignalingEvent(9999, event.bodyText, 28, "");
    ROOM_LOG(kEngineLogError, "OnSignalingRoomAttrUpdateEvent")
        << "OnSignalingRoomAttrUpdateEvent. room_id_" << room_id_
        << ", not in room";
    return;
  }
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (multi_chat && multi_chat_mode_ == 0) {
    if (sender)
      sender->OnRoomModeChanged(1);
    multi_chat_mode_ = 1;
    SetTelemetryRoomMultiChatMode(engine_, Key(), true);
    strategy_ = GetMultiChatSubscribeStrategy();
    strategy_->OnMultiChatModeEntered(this);
  }
  if (sender && JsonBool(attributes, "userNotifyDisabled", false)) {
    user_notify_disabled_ = true;
    sender->OnRoomWarning(-2013);
    sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), -2013, "");
  }
  ReportSignalingEvent(0, event.bodyText, 28, "");
}

void RTCRoom::ApplyUserList(const std::vector<SignalingUserRecord>& users) {
  for (const SignalingUserRecord& user : users) {
    if (user.user_id.empty() || users_.count(user.user_id) ||
        user.user_id == user_id_)
      continue;
    users_[user.user_id] = RoomUserRecord(user);
    std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
    if (!sender)
      continue;
    vexortc::UserInfo info{user.user_id.c_str(), user.extra_info.c_str()};
    sender->OnUserJoined(info, 0);
    if (auto range = range_audio_.lock())
      range->AddUser(user.user_id);
    if (auto spatial = spatial_audio_.lock())
      spatial->AddUser(user.user_id);
    if (auto messager = messager_.lock())
      messager->OnUserJoined(info);
    if (user.server_mute_audio == 1 || user.server_mute_audio == 2)
      sender->OnAudioStreamBanned(user.user_id.c_str(),
                                  user.server_mute_audio == 1);
    if (user.server_mute_video == 1 || user.server_mute_video == 2)
      sender->OnVideoStreamBanned(user.user_id.c_str(),
                                  user.server_mute_video == 1);
    if (!enable_mutlichat_config_) {
      sender->OnMuteAllRemoteAudio(user.user_id.c_str(),
                                   user.mute_audio ? 1 : 0);
      sender->OnMuteAllRemoteVideo(user.user_id.c_str(),
                                   user.mute_video ? 1 : 0);
    }
  }
}

void RTCRoom::ApplyLeaveList(const std::vector<SignalingLeaveEntry>& entries) {
  std::vector<std::string> departed;
  for (const SignalingLeaveEntry& entry : entries) {
    if (entry.user_id.empty())
      continue;
    std::string reason = entry.reason;
    if (reason == "userDuplicateLogin" && entry.code == 2)
      reason = "roomDissolvedByAdmin";
    if (entry.user_id == user_id_) {
      int32_t error = rtc_room::LocalLeaveError(reason);
      if (error != 0) {
        if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
          sender->OnRoomError(error);
          sender->OnRoomStateChanged(room_id_.c_str(), user_id_.c_str(), error,
                                     "");
        }
        LeaveRoom();
        return;
      }
      continue;
    }
    if (reason == "userDuplicateLogin" || reason == "roomDissolvedByAdmin")
      continue;
    departed.push_back(entry.user_id);
    users_.erase(entry.user_id);
    int32_t offline = rtc_room::RemoteLeaveReason(reason);
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
      sender->OnUserOffline(entry.user_id.c_str(), offline);
    if (auto range = range_audio_.lock())
      range->RemoveUser(entry.user_id);
    if (auto spatial = spatial_audio_.lock())
      spatial->RemoveUser(entry.user_id);
    if (auto messager = messager_.lock())
      messager->OnUserLeave(entry.user_id, offline);
  }
  for (const std::string& user : departed) {
    std::vector<std::string> ids;
    for (auto& s : subscribers_) {
      if (s.second->user_id() == user)
        ids.push_back(s.first);
    }
    for (const std::string& id : ids)
      TearDownSubscriber(id);
  }
}

void RTCRoom::ApplyStreamRemoveList(
    const std::vector<SignalingStreamRemoveEntry>& entries) {
  for (const SignalingStreamRemoveEntry& entry : entries) {
    auto it = remote_streams_.find(entry.stream_id);
    if (it != remote_streams_.end()) {
      const SignalingStreamRecord& stream = it->second.stream;
      OnAVSyncStreamRemoved(stream.user_id);
      bool report = stream.user_id != user_id_ + "_self" ||
                    subscribe_storage_.subscribe_local_stream();
      if (report) {
        int32_t reason = rtc_room::StreamRemoveReason(entry.reason);
        if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
          vexortc::MediaStreamInfo info;
          info.user_id = stream.user_id.c_str();
          info.is_screen = stream.is_screen;
          info.has_audio = stream.has_audio;
          info.has_video = stream.has_video;
          sender->OnStreamRemove(info, reason);
          int32_t mask =
              (stream.has_audio ? 1 : 0) + (stream.has_video ? 2 : 0);
          if (mask != 0) {
            if (stream.is_screen)
              sender->OnUserUnPublishScreen(stream.user_id.c_str(), mask,
                                            reason);
            else
              sender->OnUserUnPublishStream(stream.user_id.c_str(), mask,
                                            reason);
          }
        }
      }
      // The server removed a subscribed stream: its subscription fails with
      // "on stream remove" and the removal reason as detail.
      std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
      if (StreamSubscriber* subscriber = FindSubscriber(entry.stream_id)) {
        if (reports) {
          SubscribeResultRecord record;
          record.room_id = room_id_;
          record.session_id = session_id_;
          record.stream_id = entry.stream_id;
          record.stream_user_id = stream.user_id;
          record.event_session_id = subscriber->GetEventSessionId();
          record.reason = SubscribeFailReasonName(6);
          record.reason_detail = entry.reason;
          reports->OnSubscribeFailed(record);
        }
      }
      remote_streams_.erase(it);
    }
    TearDownSubscriber(entry.stream_id);
  }
}

// ---------------------------------------------------------------------------
// Remote streams and subscribers.

void RTCRoom::AddRemoteStreams(
    const std::vector<SignalingStreamRecord>& streams) {
  for (const SignalingStreamRecord& stream : streams) {
    if (stream.stream_id.empty() || stream.user_id.empty())
      continue;
    // The local user's own screen stream is never a remote stream.
    if (stream.user_id == user_id_ && stream.is_screen)
      continue;
    auto known = remote_streams_.find(stream.stream_id);
    if (known != remote_streams_.end()) {
      // A known stream takes the record's news; the local user's own stream
      // keeps the user id it was stored under.
      RemoteStreamRecord& record = known->second;
      std::string stored_user_id = record.stream.user_id;
      record.stream = stream;
      record.stream.user_id = stored_user_id;
      RefreshStreamInfo(&record);
      if (StreamSubscriber* subscriber = FindSubscriber(stream.stream_id))
        subscriber->UpdateStreamRecord(stream);
      ReportUserMediaState(record.info);
      continue;
    }
    HandleRepublish(stream);
    RemoteStreamRecord& record = remote_streams_[stream.stream_id];
    record.stream = stream;
    RefreshStreamInfo(&record);
    MarkRemoteStream(&record.info);
    record.stream.user_id = record.info.user_id;
    const RemoteStreamInfo& info = record.info;
    if (info.is_local && !subscribe_storage_.subscribe_local_stream())
      continue;
    if (media_state_reporter_)
      media_state_reporter_->AddRemoteStream(info.user_id, info.stream_id);
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
      vexortc::MediaStreamInfo descriptor;
      descriptor.user_id = info.user_id.c_str();
      descriptor.is_screen = info.is_screen;
      descriptor.has_audio = info.has_audio;
      descriptor.has_video = info.has_video;
      sender->OnStreamAdd(descriptor);
      int32_t media_type = info.has_video ? (info.has_audio ? 3 : 2) : 1;
      if (info.is_screen)
        sender->OnUserPublishScreen(info.user_id.c_str(), media_type);
      else
        sender->OnUserPublishStream(info.user_id.c_str(), media_type);
    }
    ReportUserMediaState(info);
  }
}

void RTCRoom::ReportUserMediaState(const RemoteStreamInfo& stream) {
  if (stream.is_local)
    return;
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  const char* uid = stream.user_id.c_str();
  // Worker bits 0, 2 and 3 ask for every user's audio state even in
  // multi-chat mode.
  bool audio_states = !enable_mutlichat_config_ || (user_worker_type_ & 13);
  if (audio_states && !stream.is_screen) {
    sender->OnUserMuteAudio(uid, stream.audio_stream ? 0 : 1);
    sender->OnUserEnableLocalAudio(uid, stream.local_audio);
    if (!stream.ext_audio) {
      if (stream.local_audio)
        sender->OnUserStartAudioCapture(uid);
      else
        sender->OnUserStopAudioCapture(uid);
    }
  }
  if (!stream.is_screen) {
    sender->OnUserMuteVideo(uid, stream.video_stream ? 0 : 1);
    sender->OnUserEnableLocalVideo(uid, stream.local_video);
    if (!stream.ext_video) {
      if (stream.local_video)
        sender->OnUserStartVideoCapture(uid);
      else
        sender->OnUserStopVideoCapture(uid);
    }
  }
  if (media_state_reporter_) {
    media_state_reporter_->OnRemoteAudioRemoteMute(
        stream.user_id, stream.stream_id,
        !stream.local_audio || !stream.audio_stream);
    media_state_reporter_->OnRemoteVideoRemoteMute(
        stream.user_id, stream.stream_id,
        !stream.local_video || !stream.video_stream);
  }
}

void RTCRoom::HandleRepublish(const SignalingStreamRecord& stream) {
  std::string old_id = StreamIdOf(stream.user_id, stream.is_screen);
  if (!old_id.empty() && old_id != stream.stream_id) {
    SignalingStreamRemoveEntry removed;
    removed.stream_id = old_id;
    removed.user_id = stream.user_id;
    removed.reason = "client republish";
    // Reports the old stream removed with reason 4, erases it and ends its
    // subscriber.
    ApplyStreamRemoveList({removed});
  }
  for (auto& entry : subscribers_) {
    StreamSubscriber* s = entry.second.get();
    if (s->user_id() == stream.user_id && s->is_screen() == stream.is_screen &&
        entry.first != stream.stream_id) {
      DestroySubscriber(s, true, true);
      break;
    }
  }
}

void RTCRoom::UpdateSubscribeStreams(
    const std::vector<SignalingStreamRecord>& streams,
    int32_t reason) {
  // Range audio decides who is heard only while the room subscribes audio
  // automatically and mutes by unsubscribing.
  bool range_gating =
      multi_chat_mode_ == 0 && !mute_replace_unsub_ && auto_subscribe_audio_;
  std::shared_ptr<RangeAudioCore> range = range_audio_.lock();
  bool range_on = range_gating && range && range->IsEnabled();
  for (const SignalingStreamRecord& stream : streams) {
    ROOM_LOG(kEngineLogInfo, "UpdateSubscribeStreams")
        << "UpdateSubscribeStreams, stream_id:" << stream.stream_id
        << " , user_id:" << stream.user_id << ", is_screen:" << stream.is_screen
        << ", stream_flag:" << stream.stream_flag;
    if (range_on && range->GetUserFactor(stream.user_id) == 0)
      continue;
    strategy_->EvaluateStream(this, stream.stream_id, reason);
    if (!range_on)
      continue;
    auto user = users_.find(stream.user_id);
    StreamSubscriber* subscriber = FindSubscriber(stream.stream_id);
    if (user == users_.end() || !subscriber)
      continue;
    // The server's factor times the user's volume may exceed 32 bits.
    const int64_t volume =
        static_cast<int64_t>(range->GetUserFactor(stream.user_id)) *
        user->second.presetValue / 100;
    subscriber->audio_track()->SetPlaybackVolume(
        static_cast<int32_t>(
            std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, volume))),
        0);
  }
}

void RTCRoom::DropRemoteUsersNotInList(
    const std::vector<SignalingUserRecord>& users) {
  std::vector<std::string> gone;
  for (const auto& entry : users_) {
    bool listed = false;
    // An entry with an empty id matches nothing.
    for (const SignalingUserRecord& user : users)
      listed = listed || (!user.user_id.empty() && user.user_id == entry.first);
    if (!listed)
      gone.push_back(entry.first);
  }
  for (const std::string& user : gone) {
    users_.erase(user);
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
      sender->OnUserOffline(user.c_str(), UserLeaveReason("connectionLost"));
    if (std::shared_ptr<FailReportManager> reports =
            fail_report_manager_.lock())
      reports->RemoveUserRecvFrameTraces(room_id_, session_id_, user);
  }
}

void RTCRoom::DropRemoteStreamsNotInList(
    const std::vector<SignalingStreamRecord>& streams) {
  for (auto it = remote_streams_.begin(); it != remote_streams_.end();) {
    bool listed = false;
    for (const SignalingStreamRecord& stream : streams)
      listed = listed ||
               (!stream.stream_id.empty() && stream.stream_id == it->first);
    if (listed) {
      ++it;
    } else {
      FinishRecvFrameTrace(it->first);
      it = remote_streams_.erase(it);
    }
  }
}

void RTCRoom::RemoveAllSubscribers() {
  while (!subscribers_.empty()) {
    FinishRecvFrameTrace(subscribers_.begin()->first);
    TearDownSubscriber(subscribers_.begin()->first);
  }
}

void RTCRoom::EnterLocalStream(const std::string& stream_id, bool screen) {
  std::shared_ptr<RoomRemoteStreamTable> table =
      GetRoomRemoteStreamTable(engine_);
  if (!table)
    return;
  RoomRemoteStreamEntry entry;
  entry.stream_id = stream_id;
  entry.room_id = room_id_;
  entry.user_id = user_id_;
  entry.is_screen = screen;
  table->AddLocalStream(entry, session_id_);
}

void RTCRoom::ForgetLocalStream(const std::string& stream_id) {
  if (std::shared_ptr<RoomRemoteStreamTable> table =
          GetRoomRemoteStreamTable(engine_))
    table->RemoveLocalStream(stream_id);
}

std::shared_ptr<RTCRoomEventSender> RTCRoom::EngineRoomEvents() {
  std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock();
  return rooms ? rooms->GetRoomEventSender().lock() : nullptr;
}

void RTCRoom::ForgetRemoteStream(const std::string& stream_id) {
  if (std::shared_ptr<RoomRemoteStreamTable> table =
          GetRoomRemoteStreamTable(engine_))
    table->RemoveRemoteStream(stream_id);
}

void RTCRoom::TearDownSubscriber(const std::string& id) {
  // Callers may pass the subscriber map's own key, which the erase below frees.
  const std::string stream_id = id;
  auto it = subscribers_.find(stream_id);
  if (it == subscribers_.end())
    return;
  std::unique_ptr<StreamSubscriber> subscriber = std::move(it->second);
  subscribers_.erase(it);
  OnAVSyncSubscriberRemoved(*subscriber);
  ForgetRemoteStream(stream_id);
  subscriber->Stop(1);
}

void RTCRoom::RefreshStreamInfo(RemoteStreamRecord* record) {
  const SignalingStreamRecord& s = record->stream;
  RemoteStreamInfo& info = record->info;
  RemoteStreamInfo fresh = RemoteStreamInfoFromRecord(s);
  info.user_id = fresh.user_id;
  info.stream_id = fresh.stream_id;
  info.is_screen = fresh.is_screen;
  info.has_audio = fresh.has_audio;
  info.has_video = fresh.has_video;
  info.video_descriptions = fresh.video_descriptions;
  info.audio_stream =
      record->audio_stream == -1 ? s.audio_stream : record->audio_stream == 1;
  info.video_stream =
      record->video_stream == -1 ? s.video_stream : record->video_stream == 1;
  info.local_audio =
      record->local_audio == -1 ? s.local_audio : record->local_audio == 1;
  info.local_video =
      record->local_video == -1 ? s.local_video : record->local_video == 1;
  info.ext_audio =
      record->ext_audio == -1 ? s.ext_audio : record->ext_audio == 1;
  info.ext_video =
      record->ext_video == -1 ? s.ext_video : record->ext_video == 1;
  info.stream_kind = fresh.stream_kind;
  info.remote_session_id = fresh.remote_session_id;
  info.elapse = fresh.elapse;
  info.first_frame_session_id = fresh.first_frame_session_id;
}

std::vector<RemoteStreamInfo*> RTCRoom::RemoteStreamInfos() {
  std::vector<RemoteStreamInfo*> infos;
  for (auto& entry : remote_streams_)
    infos.push_back(&entry.second.info);
  return infos;
}

void RTCRoom::MarkRemoteStream(RemoteStreamInfo* stream) {
  if (!stream)
    return;
  stream->is_local = stream->user_id == user_id_;
  stream->auto_subscribe_audio = subscribe_storage_.AudioDecisionForKind(
      stream->user_id, stream->is_screen, stream->is_local,
      stream->stream_kind);
  stream->auto_subscribe_video = subscribe_storage_.VideoDecisionForKind(
      stream->user_id, stream->is_screen, stream->is_local,
      stream->stream_kind);
  // The local user's own stream is kept under a user id of its own.
  if (stream->is_local)
    stream->user_id = user_id_ + "_self";
}

RemoteStreamInfo* RTCRoom::FindRemoteStream(const std::string& stream_id) {
  auto it = remote_streams_.find(stream_id);
  return it == remote_streams_.end() ? nullptr : &it->second.info;
}

RemoteStreamInfo* RTCRoom::FindRemoteStreamOfUser(const std::string& user_id,
                                                  bool is_screen) {
  for (auto& entry : remote_streams_) {
    if (entry.second.info.user_id == user_id &&
        entry.second.info.is_screen == is_screen)
      return &entry.second.info;
  }
  return nullptr;
}

StreamSubscriber* RTCRoom::FindSubscriberOfUser(const std::string& user_id,
                                                bool is_screen) {
  for (auto& entry : subscribers_) {
    if (entry.second->user_id() == user_id &&
        entry.second->is_screen() == is_screen)
      return entry.second.get();
  }
  return nullptr;
}

StreamSubscriber* RTCRoom::CreateSubscriberForStream(
    const std::string& stream_id) {
  auto it = remote_streams_.find(stream_id);
  if (it == remote_streams_.end())
    return nullptr;
  return CreateSubscriber(it->second.info);
}

StreamSubscriber* RTCRoom::CreateSubscriber(const RemoteStreamInfo& r) {
  if (r.stream_id.empty())
    return nullptr;
  auto existing = subscribers_.find(r.stream_id);
  if (existing != subscribers_.end())
    return existing->second.get();
  SignalingStreamRecord stream;
  auto known = remote_streams_.find(r.stream_id);
  if (known != remote_streams_.end()) {
    stream = known->second.stream;
  } else {
    stream.stream_id = r.stream_id;
    stream.user_id = r.user_id;
    stream.is_screen = r.is_screen;
    stream.has_audio = r.has_audio;
    stream.has_video = r.has_video;
  }
  auto info = std::make_shared<StreamIdentity>();
  info->media_stream_id = r.stream_id;
  info->stream_id = r.stream_id;
  info->user_id = r.user_id;
  info->room_id = room_id_;
  info->local_user_id = user_id_;
  info->room_session_id = session_id_;
  info->stream_index = r.is_screen ? 1 : 0;
  auto subscriber =
      std::make_unique<StreamSubscriber>(engine_, info, mux_, sender_, stream);
  subscriber->UpdateStreamArribute(r);
  subscriber->SetJoined(Joined());
  subscriber->SetSubscriberDelegate(this);
  if (media_state_reporter_)
    subscriber->SetMediaStateReporter(media_state_reporter_->SharedRef());
  EnsureRecvFrameTrace(r);
  subscriber->SetFailReportManager(fail_report_manager_);
  subscriber->SetSubscribeFallbackOption(subscribe_fallback_option_);
  subscriber->SetIpFamily(ip_stack_kind_);
  subscriber->SetTexts(vid_, "", "");
  subscriber->SetClientRole(user_role());
  auto user = users_.find(r.user_id);
  if (user != users_.end())
    subscriber->SetAudioPlaybackVolume(user->second.presetValue);
  StreamSubscriber* raw = subscriber.get();
  subscribers_[r.stream_id] = std::move(subscriber);
  OnAVSyncStreamSubscribed(raw->stream());
  // The engine names the room and user of the stream's decoded media.
  if (std::shared_ptr<RoomRemoteStreamTable> table =
          GetRoomRemoteStreamTable(engine_)) {
    RoomRemoteStreamEntry entry;
    entry.stream_id = r.stream_id;
    entry.room_id = room_id_;
    entry.user_id = r.user_id;
    entry.is_screen = r.is_screen;
    table->AddRemoteStream(entry);
  }
  return raw;
}

void RTCRoom::DestroySubscriber(StreamSubscriber* subscriber,
                                bool stop,
                                bool erase) {
  if (!subscriber)
    return;
  std::string stream_id = subscriber->GetStreamId();
  subscriber->StopSubscribe(stop);
  auto it = subscribers_.find(stream_id);
  if (it == subscribers_.end() || it->second.get() != subscriber)
    return;
  // Out of the map before it dies, so nothing finds a dying subscriber.
  // The room never keeps an empty entry, so `erase` false ends the same way.
  (void)erase;
  std::unique_ptr<StreamSubscriber> owned = std::move(it->second);
  subscribers_.erase(it);
  OnAVSyncSubscriberRemoved(*owned);
  ForgetRemoteStream(stream_id);
  owned.reset();
}

SubscribeConfig RTCRoom::GetEffectiveSubscribeConfig(
    const std::string& user_id,
    bool is_screen,
    const RemoteStreamInfo* stream) {
  return subscribe_storage_.GetSubscribeOption(user_id, is_screen, stream);
}

// The receive-trace and media-state bookkeeping of subscriptions is not kept
// by this room yet: the trace steps only log.
void RTCRoom::TraceSubscribeStep(const RemoteStreamInfo& stream,
                                 const SubscribeConfig& config,
                                 StreamSubscriber* hooks,
                                 int32_t reason,
                                 bool flag) {
  ROOM_LOG(kEngineLogDebug, "TraceSubscribeStep")
      << "TraceSubscribeStep, stream_id:" << stream.stream_id
      << ", sub_audio:" << config.sub_audio
      << ", sub_video:" << config.sub_video << ", reason:" << reason
      << ", flag:" << flag;
  UpdateRecvFrameTrace(stream, hooks, reason, flag);
}

void RTCRoom::UpdateRecvFrameTrace(const RemoteStreamInfo& stream,
                                   const StreamSubscriber* subscriber,
                                   int32_t reason,
                                   bool multi_chat) {
  (void)subscriber;
  (void)reason;
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  if (RecvFrameTrace* trace = reports->FindRecvFrameTrace(
          room_id_, session_id_, stream.user_id, stream.is_screen)) {
    trace->SetAccurateVideoStall(accurate_video_stall_)
        .SetMultiChatMode(multi_chat)
        .SetNetworkType(network_type_)
        .SetRemoteEventSessionIds(stream.first_frame_session_id);
    return;
  }
  RecvFrameTrace fresh(engine_, room_id_, session_id_, stream.user_id,
                       stream.is_screen);
  fresh.SetObserver(sender_)
      .SetAccurateVideoStall(accurate_video_stall_)
      .SetMultiChatMode(multi_chat)
      .SetNetworkType(network_type_)
      .SetAutoSubscribe(auto_subscribe_audio_ || auto_subscribe_video_)
      .SetLogin(true)
      .SetAudioEnabled(stream.has_audio)
      .SetVideoEnabled(stream.has_video)
      .SetStreamId(stream.stream_id)
      // The publisher's begin ids, announced in its stream attribute
      // "firstFrameSessionId", pair its send records with these.
      .SetRemoteEventSessionIds(stream.first_frame_session_id);
  if (first_frame_timeout_ > 0)
    fresh.SetTimeout(first_frame_timeout_);
  reports->AddRecvFrameTrace(fresh);
  if (RecvFrameTrace* added = reports->FindRecvFrameTrace(
          room_id_, session_id_, stream.user_id, stream.is_screen))
    added->Build(RecvFrameTrace::kBeginSubscribe);
}

void RTCRoom::WithRecvFrameTrace(
    const std::string& user_id,
    bool is_screen,
    const std::function<void(RecvFrameTrace*)>& f) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  if (RecvFrameTrace* trace = reports->FindRecvFrameTrace(room_id_, session_id_,
                                                          user_id, is_screen))
    f(trace);
}

void RTCRoom::TraceRecvMuteState(const std::string& user_id,
                                 bool is_screen,
                                 const SubscribeConfig& config) {
  // The local subscription's choice of media is the local user's mute of
  // the remote stream.
  WithRecvFrameTrace(user_id, is_screen, [&](RecvFrameTrace* trace) {
    trace->SetRemoteVideoUnmuted(config.sub_video);
    trace->SetRemoteAudioUnmuted(config.sub_audio);
  });
}

void RTCRoom::TraceRecvUnsubscribed(const std::string& user_id,
                                    bool is_screen) {
  WithRecvFrameTrace(user_id, is_screen, [](RecvFrameTrace* trace) {
    trace->SetSubscribed(false);
    trace->SetStreamId(std::string());
  });
}

void RTCRoom::TraceRecvStreamAttributes(const std::string& user_id,
                                        bool is_screen,
                                        int32_t audio,
                                        int32_t video,
                                        int32_t local_audio,
                                        int32_t local_video,
                                        int32_t ext_audio,
                                        int32_t ext_video) {
  // "audiostream" and "videostream" are the publisher's mutes, "extaudio"
  // and "extvideo" its source kinds, "localaudio" and "localvideo" its
  // capture or, with an external source, its pushing; -1: not announced.
  WithRecvFrameTrace(user_id, is_screen, [&](RecvFrameTrace* trace) {
    if (audio != -1)
      trace->SetAudioUnmuted(audio == 1);
    if (video != -1)
      trace->SetVideoUnmuted(video == 1);
    if (ext_audio != -1)
      trace->SetAudioSourceExternal(ext_audio == 1);
    if (ext_video != -1)
      trace->SetVideoSourceExternal(ext_video == 1);
    if (local_audio != -1) {
      if (ext_audio == 1)
        trace->SetAudioPushed(local_audio == 1);
      else
        trace->SetAudioEnabled(local_audio == 1);
    }
    if (local_video != -1) {
      if (ext_video == 1)
        trace->SetVideoPushed(local_video == 1);
      else
        trace->SetVideoEnabled(local_video == 1);
    }
  });
}

void RTCRoom::TraceRecvVideoMuted(const std::string& user_id, bool is_screen) {
  WithRecvFrameTrace(user_id, is_screen, [](RecvFrameTrace* trace) {
    trace->SetVideoUnmuted(false);
  });
}

void RTCRoom::TraceRecvDetach(const std::string& user_id, bool is_screen) {
  WithRecvFrameTrace(user_id, is_screen, [](RecvFrameTrace* trace) {
    trace->SetStreamId(std::string());
  });
}

void RTCRoom::TraceRecvAudioTrack(const std::string& user_id,
                                  bool is_screen,
                                  bool added) {
  WithRecvFrameTrace(user_id, is_screen, [&](RecvFrameTrace* trace) {
    trace->SetPushTrack(added);
  });
}

void RTCRoom::TraceSendMuteState(int32_t flags) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  SendFrameTrace* trace =
      reports->FindSendFrameTrace(room_id_, session_id_, user_id_, false);
  if (!trace)
    return;
  if (flags & 1)
    trace->SetAudioUnmuted(main_stream_flags_.first);
  if (flags & 2)
    trace->SetVideoUnmuted(main_stream_flags_.second);
}

void RTCRoom::ConfigureSendFrameTrace(SendFrameTrace* trace) const {
  // The screen stream is published only on request, never automatically.
  const bool auto_publish =
      trace->is_screen() ? auto_publish_screen_ : auto_publish_;
  const bool published =
      trace->is_screen() ? screen_publish_wanted_ : main_publish_wanted_;
  trace->SetPublisher(user_role() == 1)
      .SetAutoPublish(auto_publish)
      .SetPublished(published)
      .SetOnDemandPublish(ondemand_enable_);
  if (trace->is_screen())
    trace->SetVideoUnmuted(screen_stream_flags_.second);
  else
    trace->SetAudioUnmuted(main_stream_flags_.first)
        .SetVideoUnmuted(main_stream_flags_.second);
}

void RTCRoom::WithSendFrameTrace(
    bool is_screen,
    const std::function<void(SendFrameTrace*)>& f) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  if (SendFrameTrace* trace = reports->FindSendFrameTrace(room_id_, session_id_,
                                                          user_id_, is_screen))
    f(trace);
}

void RTCRoom::WithSendFrameTraces(
    const std::function<void(SendFrameTrace*)>& f) {
  WithSendFrameTrace(false, f);
  WithSendFrameTrace(true, f);
}

bool RTCRoom::AddSendFrameTrace(bool is_screen) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports || session_id_.empty() ||
      reports->FindSendFrameTrace(room_id_, session_id_, user_id_, is_screen))
    return false;
  // A publisher made while the join request waits for its acknowledgement
  // is not in the room yet: its trace begins at the acknowledgement.
  SendFrameTrace trace(engine_, room_id_, session_id_, user_id_, is_screen);
  trace.SetObserver(sender_).SetLogin(room_state_.load() == 3);
  ConfigureSendFrameTrace(&trace);
  if (first_frame_timeout_ > 0)
    trace.SetTimeout(first_frame_timeout_);
  reports->AddSendFrameTrace(trace);
  return true;
}

void RTCRoom::BuildSendFrameTrace(bool is_screen) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  if (SendFrameTrace* trace = reports->FindSendFrameTrace(room_id_, session_id_,
                                                          user_id_, is_screen))
    trace->Build();
}

void RTCRoom::EnsureSendFrameTrace(bool is_screen) {
  if (AddSendFrameTrace(is_screen))
    BuildSendFrameTrace(is_screen);
}

void RTCRoom::EnsureRecvFrameTrace(const RemoteStreamInfo& stream) {
  const std::string& user_id = stream.user_id;
  const bool is_screen = stream.is_screen;
  const std::string& stream_id = stream.stream_id;
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports || session_id_.empty())
    return;
  RecvFrameTrace* trace =
      reports->FindRecvFrameTrace(room_id_, session_id_, user_id, is_screen);
  if (!trace) {
    RecvFrameTrace fresh(engine_, room_id_, session_id_, user_id, is_screen);
    fresh.SetObserver(sender_)
        .SetAccurateVideoStall(accurate_video_stall_)
        .SetNetworkType(network_type_)
        .SetAutoSubscribe(false)
        .SetLogin(true)
        .SetSubscribed(true)
        // What the publisher announced it sends, and its begin ids.
        .SetAudioEnabled(stream.has_audio)
        .SetVideoEnabled(stream.has_video)
        .SetRemoteEventSessionIds(stream.first_frame_session_id)
        .SetStreamId(stream_id);
    if (first_frame_timeout_ > 0)
      fresh.SetTimeout(first_frame_timeout_);
    reports->AddRecvFrameTrace(fresh);
    if (RecvFrameTrace* added = reports->FindRecvFrameTrace(
            room_id_, session_id_, user_id, is_screen))
      added->Build(RecvFrameTrace::kBeginSubscribe);
    return;
  }
  trace->SetRemoteEventSessionIds(stream.first_frame_session_id);
  trace->SetStreamId(stream_id);
  trace->SetSubscribed(true);
}

// A remote stream ended: its receive trace stops what is in flight with
// "unpublish" and stays registered until its user or the room goes.
void RTCRoom::FinishRecvFrameTrace(const std::string& stream_id) {
  auto it = remote_streams_.find(stream_id);
  if (it == remote_streams_.end())
    return;
  WithRecvFrameTrace(it->second.stream.user_id, it->second.stream.is_screen,
                     [](RecvFrameTrace* trace) {
                       trace->SetStreamId(std::string());
                       trace->SetSubscribed(false);
                     });
}

std::shared_ptr<MediaStreamDescription> RTCRoom::GetMediaStreamContext(
    const std::shared_ptr<StreamKey>& key) const {
  // The stream contexts belong to the media manager, which the stream
  // manager reaches while it is registered.
  if (!key)
    return nullptr;
  std::shared_ptr<StreamManager> streams = GetStreamManager(engine_);
  return streams ? streams->GetMediaStreamContext(*key) : nullptr;
}
void RTCRoom::UpdateStreamMediaState(const std::string&,
                                     const std::string&,
                                     const SubscribeConfig&) {}

void RTCRoom::UpdateRemoteStreamFromPush(const RemoteStreamInfo& stream) {
  RemoteStreamInfo* known = FindRemoteStream(stream.stream_id);
  if (!known)
    return;
  known->has_audio = known->has_audio || stream.has_audio;
  known->has_video = known->has_video || stream.has_video;
  // The multi-chat strategy's pushed track: the stream's sync binding is
  // looked at again.
  auto record = remote_streams_.find(stream.stream_id);
  if (record != remote_streams_.end()) {
    SignalingStreamRecord pushed = record->second.stream;
    OnAVSyncStreamUpdated(&pushed);
    record->second.stream.audio_sync_user_id = pushed.audio_sync_user_id;
  }
}

void RTCRoom::UpdateRemoteStreamAfterTrackRemoved(
    const RemoteStreamInfo& stream) {
  if (RemoteStreamInfo* known = FindRemoteStream(stream.stream_id))
    known->has_audio = false;
  OnAVSyncStreamRemoved(stream.user_id);
}

std::vector<std::string> RTCRoom::SubscriberStreamIds() {
  std::vector<std::string> ids;
  for (const auto& entry : subscribers_)
    ids.push_back(entry.first);
  return ids;
}

void RTCRoom::OnSubscriberUnsubscribe(const std::string& stream_id) {
  // Posted: the subscriber that calls this is still on the stack.
  PostGuardedTask(
      [this, stream_id] {
        strategy_->UpdateStreamSubscription(this, stream_id, true);
      },
      VEXO_FROM_HERE);
}

std::string RTCRoom::StreamIdOf(const std::string& user_id,
                                bool is_screen) const {
  std::string key = user_id;
  if (user_id == user_id_ && subscribe_storage_.subscribe_local_stream())
    key = user_id_ + "_self";
  return FindStreamIdOf(key, is_screen);
}

std::string RTCRoom::FindStreamIdOf(const std::string& user_id,
                                    bool is_screen) const {
  for (const auto& entry : remote_streams_) {
    if (entry.second.stream.user_id == user_id &&
        entry.second.stream.is_screen == is_screen)
      return entry.first;
  }
  return std::string();
}

StreamSubscriber* RTCRoom::FindSubscriber(const std::string& stream_id) {
  auto it = subscribers_.find(stream_id);
  return it == subscribers_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Game-voice objects.

void RTCRoom::NotifyFeatureObjectsJoined() {}

void RTCRoom::SetRangeAudio(std::weak_ptr<RangeAudioCore> core) {
  range_audio_ = std::move(core);
  std::shared_ptr<RangeAudioCore> range = range_audio_.lock();
  if (!range)
    return;
  range->SetInRoom(Joined());
  if (InRoom()) {
    range->SetRoomIdentity(user_id_, session_id_, business_id_);
    for (const auto& user : users_)
      range->AddUser(user.first);
  }
  if (std::shared_ptr<GameServerMessager> messager = messager_.lock())
    range->SetMessager(messager);
}

void RTCRoom::OnRangeAudioEnabled(bool enable) {
  std::shared_ptr<RangeAudioCore> range = range_audio_.lock();
  if (!range)
    return;
  for (const auto& entry : remote_streams_) {
    const SignalingStreamRecord& stream = entry.second.stream;
    auto user = users_.find(stream.user_id);
    StreamSubscriber* subscriber = FindSubscriber(stream.stream_id);
    if (stream.is_screen || user == users_.end() || !subscriber)
      continue;
    // On: the user's own volume scaled by its factor; off, or without a
    // factor yet: the user's own volume.
    const int32_t factor = range->GetUserFactor(stream.user_id);
    int64_t volume = user->second.presetValue;
    if (enable && factor != 0)
      volume = volume * factor / 100;
    subscriber->audio_track()->SetPlaybackVolume(
        static_cast<int32_t>(
            std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, volume))),
        0);
  }
}

void RTCRoom::SetSpatialAudio(std::weak_ptr<SpatialAudioCore> core) {
  spatial_audio_ = std::move(core);
  std::shared_ptr<SpatialAudioCore> spatial = spatial_audio_.lock();
  if (!spatial)
    return;
  spatial->SetInRoom(Joined());
  if (InRoom()) {
    spatial->SetRoomIdentity(user_id_, session_id_, business_id_);
    for (const auto& user : users_)
      spatial->AddUser(user.first);
  }
  if (std::shared_ptr<GameServerMessager> messager = messager_.lock())
    spatial->SetMessager(messager);
}

void RTCRoom::SetRemoteAudioDirection(const char* user_id,
                                      RemoteAudioDirection direction) {
  if (!user_id || room_state_.load() == 7)
    return;
  const std::string user(user_id);
  for (auto& entry : subscribers_) {
    if (entry.second->user_id() == user)
      entry.second->audio_track()->SetDirection(direction);
  }
}

void RTCRoom::SetGameServerMessager(
    std::weak_ptr<GameServerMessager> messager) {
  messager_ = std::move(messager);
  std::shared_ptr<GameServerMessager> m = messager_.lock();
  if (!m)
    return;
  if (std::shared_ptr<RangeAudioCore> range = range_audio_.lock())
    range->SetMessager(m);
  if (std::shared_ptr<SpatialAudioCore> spatial = spatial_audio_.lock())
    spatial->SetMessager(m);
  if (!InRoom())
    return;
  // A messager handed to a room already joining or joined catches up.
  m->SetCanSendSignaling(Joined());
  m->OnJoinRoom(user_id_, session_id_, business_id_);
  m->OnJoinRoomResult(user_id_, 0);
  for (const auto& user : users_) {
    vexortc::UserInfo info{user.first.c_str(), user.second.extraInfo.c_str()};
    m->OnUserJoined(info);
  }
}

void RTCRoom::ApplyRangeAudioFactors(const vexortc::RangeAudioInfo* infos,
                                     int32_t count) {
  std::shared_ptr<RangeAudioCore> range = range_audio_.lock();
  if (!range || !infos || count <= 0)
    return;
  std::vector<SignalingStreamRecord> admitted;
  for (int32_t i = 0; i < count; ++i) {
    const std::string user_id = infos[i].uid ? infos[i].uid : "";
    if (user_id.empty())
      continue;
    range->SetUserFactor(user_id, infos[i].factor);
    for (const auto& entry : remote_streams_) {
      const SignalingStreamRecord& stream = entry.second.stream;
      if (stream.user_id != user_id || stream.is_screen)
        continue;
      if (infos[i].factor != 0) {
        admitted.push_back(stream);
      } else if (StreamSubscriber* subscriber =
                     FindSubscriber(stream.stream_id)) {
        // Out of range: silent until a factor admits the user again.
        subscriber->audio_track()->SetPlaybackVolume(0, 0);
      }
    }
  }
  // Subscribes what the range admits and scales the playback volumes.
  UpdateSubscribeStreams(admitted, 7);
}

// ---------------------------------------------------------------------------
// Transcoding and public streams.

Transcoder* RTCRoom::FindTranscoder(const std::string& task_id) const {
  auto it = transcoders_.find(task_id);
  return it == transcoders_.end() ? nullptr : it->second.get();
}

void RTCRoom::PostTranscoderEvent(int32_t kind,
                                  const TranscoderEventParams& params) {
  BusMessage message(roomparam::kTranscoderEventType,
                     SourceLocation(rtc_room::kSourceFile, __LINE__));
  message.AddParam("transcoder_event", roomparam::MakeOpaqueIntParam(kind));
  for (const auto& param : params)
    message.AddParam(param.first, std::shared_ptr<BusParam>(param.second));
  message.Post(engine_);
}

Transcoder* RTCRoom::AnnounceTranscodingTask(const std::string& task_id,
                                             const std::string& content_type) {
  auto transcoder = std::make_unique<Transcoder>(engine_);
  transcoder->Setup(task_id, content_type);
  Transcoder* raw = transcoder.get();
  transcoders_[task_id] = std::move(transcoder);
  PostTranscoderEvent(1, {{"room_id", roomparam::MakeTextParam(room_id_)},
                          {"session_id", roomparam::MakeTextParam(session_id_)},
                          {"task_id", roomparam::MakeTextParam(task_id)}});
  PostTranscoderEvent(
      0,
      {{"room_id", roomparam::MakeTextParam(room_id_)},
       {"room_status", roomparam::MakeIntParam(rtc_room::TranscodingRoomStatus(
                           room_state_.load()))},
       {"task_id", roomparam::MakeTextParam(task_id)}});
  return raw;
}

int RTCRoom::RefuseUnusedTask(const std::string& key,
                              const std::string& message,
                              const char* name) {
  ReportRtcInvokeStatus(engine_, key, message, 9999, name, "", 0);
  return 1091;
}

int RTCRoom::StartLiveTranscoding(const std::string& task_id,
                                  const std::string& json,
                                  void* observer) {
  if (!IsValidJsonText(json)) {
    EngineLogMessage(kEngineLogWarning,
                     SourceLocation(rtc_room::kSourceFile, __LINE__),
                     "StartLiveTranscoding", "Transcode")
        << "Transcoder startLiveTranscoding error, json content is  invailid";
    ReportRtcInvokeStatus(engine_, room_id_, json, 9999, "StartLiveTranscoding",
                          "", 0);
    return -1;
  }
  // Whether the engine may mix on the client: only a cached "0" turns it
  // off; the value is stored back so that the key always holds "0" or "1".
  const std::string key = app_id_ + "support_client_mix";
  const std::string value =
      persistentcache_get_value(key) == "0" ? std::string("0") : "1";
  persistentcache_set_value(key, value, 0, -1.0);
  const int32_t mixing_type = value == "1" ? 1 : 0;
  Transcoder* transcoder = FindTranscoder(task_id);
  if (!transcoder)
    transcoder = AnnounceTranscodingTask(task_id, "transcode");
  transcode_json_[task_id] = json;
  return transcoder->StartTranscoding(
      json, mixing_type, static_cast<vexortc::ITranscoderObserver*>(observer));
}

int RTCRoom::StopLiveTranscoding(const std::string& task_id) {
  Transcoder* transcoder = FindTranscoder(task_id);
  if (!transcoder) {
    return RefuseUnusedTask(
        room_id_,
        "TranscoderManager Error, StopLiveTranscoding with unused task_id: " +
            task_id,
        "StopLiveTranscoding");
  }
  int result = transcoder->StopTranscoding();
  transcode_uids_.erase(task_id);
  return result;
}

int RTCRoom::UpdateLiveTranscoding(const std::string& task_id,
                                   const std::string& json) {
  if (!IsValidJsonText(json)) {
    EngineLogMessage(kEngineLogWarning,
                     SourceLocation(rtc_room::kSourceFile, __LINE__),
                     "UpdateLiveTranscoding", "Transcode")
        << "Transcoder updateLiveTranscoding error, json content is  invailid";
    ReportRtcInvokeStatus(engine_, room_id_, json, 9999,
                          "UpdateLiveTranscoding", "", 0);
    return -1;
  }
  Transcoder* transcoder = FindTranscoder(task_id);
  if (!transcoder) {
    return RefuseUnusedTask(
        Key(),
        "UpdateLiveTranscoding Error, UpdateLiveTranscoding "
        "with unused task_id: " +
            task_id,
        "UpdateLiveTranscoding");
  }
  transcode_json_[task_id] = json;
  int result = transcoder->UpdateTranscoding(json);
  auto uid = transcode_uids_.find(task_id);
  if (uid != transcode_uids_.end())
    ScheduleTranscodingDataSend(task_id, uid->second);
  return result;
}

int RTCRoom::StartPushSingleStreamToCDN(const std::string& task_id,
                                        const std::string& json,
                                        void* observer) {
  Transcoder* transcoder = FindTranscoder(task_id);
  if (!transcoder)
    transcoder = AnnounceTranscodingTask(task_id, "pushSingleStream");
  return transcoder->StartPushSingleStream(
      static_cast<vexortc::IPushSingleStreamToCDNObserver*>(observer), json);
}

int RTCRoom::StopPushStreamToCDN(const std::string& task_id) {
  Transcoder* transcoder = FindTranscoder(task_id);
  if (!transcoder) {
    return RefuseUnusedTask(
        room_id_,
        "TranscoderManager Error, StopPushStreamToCDN with unused task_id: " +
            task_id,
        "StopPushStreamToCDN");
  }
  int result = transcoder->StopTranscoding();
  transcode_uids_.erase(task_id);
  return result;
}

int RTCRoom::StartPushPublicStream(const std::string& stream_id,
                                   const std::string& json) {
  std::unique_ptr<PublicStreamParam> holder =
      rtc_room::FreshPublicStreamParam(json);
  return StartPushPublicStream(stream_id, &holder);
}

int RTCRoom::StopPushPublicStream(const std::string& stream_id) {
  return public_streamer_->StopPushPublicStream(stream_id);
}

int RTCRoom::UpdatePublicStreamParam(const std::string& stream_id,
                                     const std::string& json) {
  std::unique_ptr<PublicStreamParam> holder =
      rtc_room::FreshPublicStreamParam(json);
  return UpdatePublicStreamParam(stream_id, &holder);
}

void RTCRoom::OnSignalingPostProcessingEvent(const SignalingEvent& event) {
  std::string event_text =
      event.bodyText.empty() ? CompactJsonText(event.body) : event.bodyText;
  int32_t half_rtt = 0;
  if (std::shared_ptr<PCSessionMux> mux = mux_.lock())
    half_rtt = mux->GetHalfRtt();
  ReportRtcSignaling(engine_, Key(), 0, event_text, 31, "", "", "", "", true, 0,
                     half_rtt, false, "");
  const std::string name = JsonString(event.body, "type");
  const Json::Value& body = JsonMember(event.body, "body");
  if (name == "publicstreamCallback") {
    AnnouncePublicStreamResult(body);
    return;
  }
  if (name != "transcodeStatusCallback" || transcoders_.empty())
    return;
  const std::string url = JsonString(body, "url");
  const std::string task_id = JsonString(body, "taskId");
  const int32_t error = JsonInt(body, "error", 0);
  const std::string uid = rtc_room::TranscodeUidText(body);
  const std::string protocol = JsonString(body, "protocol");
  const std::string event_type = JsonString(body, "eventType");
  if (!protocol.empty()) {
    PostTranscoderEvent(
        2, {{"room_id", roomparam::MakeTextParam(room_id_)},
            {"task_id", roomparam::MakeTextParam(task_id)},
            {"transcode_url", roomparam::MakeTextParam(url)},
            {"error_code", roomparam::MakeIntParam(error)},
            {"trancode_event_type", roomparam::MakeTextParam(event_type)},
            {"err_msg",
             roomparam::MakeTextParam(JsonString(body, "errorMessage"))},
            {"protocol_version", roomparam::MakeTextParam(protocol)}});
  } else {
    PostTranscoderEvent(2,
                        {{"room_id", roomparam::MakeTextParam(room_id_)},
                         {"task_id", roomparam::MakeTextParam(task_id)},
                         {"transcode_url", roomparam::MakeTextParam(url)},
                         {"error_code", roomparam::MakeIntParam(error)},
                         {"protocol_version", roomparam::MakeTextParam("")}});
    ROOM_LOG(kEngineLogInfo, "OnSignalingPostProcessingEvent")
        << "OnSignalingPostProcessingEvent. room_id_" << room_id_
        << ", user_id:" << user_id_ << ", session_id:" << session_id_
        << ", type:" << name << ", code:" << error << ", task_id:" << task_id
        << ", transcodeUid:" << uid << ", protocol_version" << protocol;
  }
  // The layout data goes to the mixing user once the server names it; with
  // a protocol version only when the task's state changed.
  if (error != 0 || !transcode_json_.count(task_id) || uid.empty())
    return;
  if (!protocol.empty() && event_type != "TranscodeStateChanged")
    return;
  transcode_uids_[task_id] = uid;
  SendLastTranscodingData(task_id, uid);
}

void RTCRoom::ScheduleTranscodingDataSend(const std::string& task_id,
                                          const std::string& transcode_uid) {
  std::lock_guard<std::recursive_mutex> lock(timers_mutex_);
  int64_t now = RoomNowMs();
  auto last = transcode_data_sent_ms_.find(task_id);
  if (last == transcode_data_sent_ms_.end() || now - last->second >= 5000) {
    transcode_data_sent_ms_[task_id] = now;
    SendLastTranscodingData(task_id, transcode_uid);
    return;
  }
  int64_t& pending = transcode_data_timers_[task_id];
  if (pending != 0)
    return;
  pending = TaskQueue::NextTaskId();
  if (pending == 0)
    pending = TaskQueue::NextTaskId();
  int64_t delay = 5000 - (now - last->second);
  last->second = now;
  RoomTaskPoster(engine_, observer_.Share(),
                 SourceLocation(rtc_room::kSourceFile, __LINE__), delay,
                 pending)
      .PostDelayed([this, task_id, transcode_uid] {
        SendLastTranscodingData(task_id, transcode_uid);
        std::lock_guard<std::recursive_mutex> timer_lock(timers_mutex_);
        auto it = transcode_data_timers_.find(task_id);
        if (it != transcode_data_timers_.end() && it->second != 0)
          it->second = 0;
      });
}

std::string RTCRoom::BuildLayoutDataPayload(const std::string& text) {
  std::string payload;
  auto put_int32 = [&payload](uint32_t value) {
    for (int i = 0; i < 4; ++i)
      payload.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put_int32(1);
  put_int32(static_cast<uint32_t>(text.size()));
  payload += text;
  return payload;
}

void RTCRoom::SendLastTranscodingData(const std::string& task_id,
                                      const std::string& transcode_uid) {
  if (!transcode_json_.count(task_id))
    return;
  std::string data;
  if (std::shared_ptr<TranscodingDataManager> manager =
          GetTranscodingDataManager(engine_).lock()) {
    // The task's last body, read back, gives the layout and canvas size.
    std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
    param->inflatten(transcode_json_[task_id].c_str());
    data = manager->GetServerMixImageJson(task_id.c_str(), param.get(), 60000);
  }
  if (data.size() <= 3)
    return;
  std::string payload = BuildLayoutDataPayload(data);
  auto request = std::make_shared<P2pRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->ver = 2;
  request->id = transcode_data_msg_id_++;
  request->dir = 0;
  request->type = 0;
  request->err = 0;
  request->binary = true;
  request->time = SteadyNowMs();
  request->s2e_time = 0;
  request->s2s_time = 0;
  request->app = app_id_;
  request->room = room_id_;
  request->from = user_id_;
  request->to = transcode_uid;
  request->msg = payload;
  request->send_flag = 1;
  request->message_length = static_cast<int32_t>(payload.size());
  request->message_config = 0;
  request->reserved = 0;
  BusMessage message(roomparam::kUserMessageType,
                     SourceLocation(rtc_room::kSourceFile, __LINE__));
  message.AddParam("request_obj",
                   std::make_shared<BusParam>(
                       request, std::make_shared<std::string>("Obj")));
  message.AddParam("channel_type", roomparam::MakeIntParam(1));
  message.Post(engine_);
  Json::Value record(Json::objectValue);
  record["data_size"] = static_cast<int>(data.size());
  record["transcode_uid"] = transcode_uid;
  ReportRtcInvokeStatus(engine_, room_id_, CompactJsonText(record), 9999,
                        "SendLastTranscodingData", "", 0);
}

// ---------------------------------------------------------------------------
// Multi-device audio and video sync.

bool RTCRoom::IsOwnAVSyncUser(const std::string& user_id) const {
  return user_id == user_id_ || user_id == user_id_ + "_self";
}

void RTCRoom::ReportAVSyncConflict() {
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    sender->OnRoomError(-1083);
    sender->OnStreamStateChanged(room_id_.c_str(), user_id_.c_str(), -1083, "");
  }
}

void RTCRoom::ReportAVSyncStateIfHeard(int32_t state) {
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    sender->OnAVSyncStateChange(state);
    av_sync_state_ = state;
  }
}

void RTCRoom::BindAVSyncTrack(StreamSubscriber* subscriber,
                              const std::string& user_id,
                              const std::string& stream_id) {
  if (!subscriber)
    return;
  subscriber->TakeReadyReceiveTracks();
  RemoteVideoTrack* track = subscriber->video_track();
  std::weak_ptr<RTCRoomEventSender> weak_sender = sender_;
  track->SetAVSyncStateSink([weak_sender](int32_t state) {
    if (std::shared_ptr<RTCRoomEventSender> sender = weak_sender.lock())
      sender->OnAVSyncStateChange(state);
  });
  track->SetAVSyncStreamId(user_id, stream_id);
}

void RTCRoom::CheckAVSyncAudioUser() {
  std::string& audio_user = av_sync_audio_user_id_;
  if (audio_user.empty())
    return;
  if (audio_user == user_id_) {
    audio_user.clear();
    ReportAVSyncConflict();
    return;
  }
  // Presence of the audio user, or another user already bound to it.
  auto scan = [this, &audio_user](const SignalingStreamRecord& s,
                                  bool* present) {
    if (IsOwnAVSyncUser(s.user_id))
      return true;
    if (s.user_id == audio_user) {
      *present = true;
    } else if (!s.audio_sync_user_id.empty() &&
               s.audio_sync_user_id == audio_user) {
      audio_user.clear();
      ReportAVSyncConflict();
      return false;
    }
    return true;
  };
  bool present = false;
  for (const auto& entry : remote_streams_) {
    if (!scan(entry.second.stream, &present))
      return;
  }
  if (!present) {
    for (const auto& entry : subscribers_) {
      if (!scan(entry.second->stream(), &present))
        return;
    }
  }
  if (present && av_sync_state_ != 0)
    ReportAVSyncStateIfHeard(0);
}

void RTCRoom::CheckAVSyncVideoUser() {
  if (av_sync_video_user_id_.empty() || sender_.expired())
    return;
  for (const auto& entry : remote_streams_) {
    const SignalingStreamRecord& s = entry.second.stream;
    if (s.user_id == user_id_)
      continue;
    if (s.user_id == av_sync_video_user_id_ && av_sync_state_ != 0) {
      ReportAVSyncStateIfHeard(0);
      return;
    }
  }
}

void RTCRoom::OnAVSyncStreamRemoved(const std::string& user_id) {
  if (user_id.empty() || IsOwnAVSyncUser(user_id))
    return;
  if (user_id == av_sync_audio_user_id_ && av_sync_state_ != 1)
    ReportAVSyncState(1);
  if (user_id == av_sync_video_user_id_ && av_sync_state_ != 2)
    ReportAVSyncState(2);
}

void RTCRoom::OnAVSyncStreamUpdated(SignalingStreamRecord* stream) {
  if (!stream || IsOwnAVSyncUser(stream->user_id))
    return;
  const std::string& audio_user = av_sync_audio_user_id_;
  if (!audio_user.empty() && (stream->user_id == audio_user ||
                              stream->audio_sync_user_id == audio_user)) {
    UpdateAVSyncAudioUserStream(stream);
  } else if (stream->audio_sync_user_id == user_id_ ||
             (!av_sync_video_user_id_.empty() &&
              stream->user_id == av_sync_video_user_id_)) {
    UpdateAVSyncVideoUserStream(stream);
  } else {
    UpdateAVSyncOtherStream(stream);
  }
}

void RTCRoom::UpdateAVSyncAudioUserStream(SignalingStreamRecord* stream) {
  if (!av_sync_audio_user_id_.empty() &&
      stream->audio_sync_user_id == av_sync_audio_user_id_) {
    // Two users bind to one audio user: the smaller user id loses.
    if (user_id_ < stream->user_id) {
      av_sync_state_ = -1;
      av_sync_audio_user_id_.clear();
      ReportAVSyncConflict();
    } else {
      stream->audio_sync_user_id.clear();
    }
    return;
  }
  if (main_publisher_ && av_sync_state_ != 0)
    ReportAVSyncStateIfHeard(0);
}

void RTCRoom::UpdateAVSyncVideoUserStream(SignalingStreamRecord* stream) {
  std::string& video_user = av_sync_video_user_id_;
  if (video_user.empty() || stream->user_id == video_user) {
    if (stream->audio_sync_user_id == user_id_) {
      video_user = stream->user_id;
      if (main_publisher_ && av_sync_state_ != 0)
        ReportAVSyncStateIfHeard(0);
    } else if (!video_user.empty()) {
      // The video user no longer follows the local audio.
      video_user.clear();
      if (av_sync_state_ != 2)
        ReportAVSyncStateIfHeard(2);
    }
    return;
  }
  // Another user binds to the local audio while the video user does.
  if (stream->audio_sync_user_id != user_id_)
    return;
  for (const auto& entry : remote_streams_) {
    if (entry.second.stream.user_id != video_user)
      continue;
    if (stream->user_id < video_user) {
      stream->audio_sync_user_id.clear();
      return;
    }
    BindAVSyncTrack(FindSubscriber(entry.first), "", "");
    break;
  }
  video_user = stream->user_id;
  if (!sender_.expired()) {
    if (av_sync_state_ != 1)
      ReportAVSyncStateIfHeard(1);
    if (main_publisher_)
      ReportAVSyncStateIfHeard(0);
  }
}

void RTCRoom::UpdateAVSyncOtherStream(SignalingStreamRecord* stream) {
  StreamSubscriber* own = FindSubscriber(stream->stream_id);
  if (stream->audio_sync_user_id.empty()) {
    // The stream dropped its binding, and it may be an audio user's stream
    // that other subscribed videos follow.
    auto stored = remote_streams_.find(stream->stream_id);
    if (stored != remote_streams_.end() &&
        !stored->second.stream.audio_sync_user_id.empty() && own) {
      own->UpdateStreamRecord(*stream);
      BindAVSyncTrack(own, "", "");
    }
    if (stream->is_screen)
      return;
    for (auto& entry : subscribers_) {
      const SignalingStreamRecord& s = entry.second->stream();
      if (s.user_id != stream->user_id &&
          s.audio_sync_user_id == stream->user_id) {
        BindAVSyncTrack(entry.second.get(), stream->user_id, stream->stream_id);
      }
    }
    return;
  }
  for (auto& entry : remote_streams_) {
    SignalingStreamRecord& q = entry.second.stream;
    if (IsOwnAVSyncUser(q.user_id) || q.user_id == stream->user_id ||
        q.audio_sync_user_id != stream->audio_sync_user_id)
      continue;
    SignalingStreamRecord* loser = stream;
    if (q.user_id < stream->user_id) {
      q.audio_sync_user_id.clear();
      loser = &q;
    } else {
      stream->audio_sync_user_id.clear();
    }
    if (StreamSubscriber* subscriber = FindSubscriber(loser->stream_id)) {
      subscriber->UpdateStreamRecord(*loser);
      BindAVSyncTrack(subscriber, "", "");
    }
    break;
  }
  if (stream->audio_sync_user_id.empty() || !own)
    return;
  for (auto& entry : subscribers_) {
    const SignalingStreamRecord& s = entry.second->stream();
    if (s.user_id == stream->audio_sync_user_id && !s.is_screen) {
      BindAVSyncTrack(own, stream->audio_sync_user_id, entry.first);
      return;
    }
  }
}

void RTCRoom::OnAVSyncStreamSubscribed(const SignalingStreamRecord& stream) {
  if (IsOwnAVSyncUser(stream.user_id))
    return;
  if (stream.audio_sync_user_id.empty()) {
    if (stream.is_screen)
      return;
    for (auto& entry : subscribers_) {
      const SignalingStreamRecord& s = entry.second->stream();
      if (s.user_id != stream.user_id &&
          s.audio_sync_user_id == stream.user_id) {
        BindAVSyncTrack(entry.second.get(), stream.user_id, stream.stream_id);
      }
    }
    return;
  }
  for (const auto& entry : remote_streams_) {
    const SignalingStreamRecord& s = entry.second.stream;
    if (s.user_id != stream.audio_sync_user_id || s.is_screen)
      continue;
    if (!s.stream_id.empty()) {
      BindAVSyncTrack(FindSubscriber(stream.stream_id),
                      stream.audio_sync_user_id, s.stream_id);
    }
    return;
  }
}

void RTCRoom::OnAVSyncSubscriberRemoved(const StreamSubscriber& subscriber) {
  const SignalingStreamRecord& removed = subscriber.stream();
  if (removed.is_screen)
    return;
  for (auto& entry : subscribers_) {
    const SignalingStreamRecord& s = entry.second->stream();
    if (s.audio_sync_user_id == removed.user_id && s.user_id != removed.user_id)
      BindAVSyncTrack(entry.second.get(), "", "");
  }
}

// ---------------------------------------------------------------------------
// Results of public streams (and acknowledgements of transcoding tasks) to
// the transcoding side, as MSG_TRANSCODER_EVENT messages.

void RTCRoom::AnnouncePublicStreamResult(const Json::Value& body) {
  std::string stream_id = JsonString(body, "taskId");
  int32_t error = JsonInt(body, "error", 0);
  BusMessage message(roomparam::kTranscoderEventType,
                     SourceLocation(rtc_room::kSourceFile, __LINE__));
  message.AddParam("transcoder_event", roomparam::MakeOpaqueIntParam(5));
  message.AddParam("public_stream_id", roomparam::MakeTextParam(stream_id));
  message.AddParam("error_code", roomparam::MakeIntParam(error));
  message.Post(engine_);
  ROOM_LOG(kEngineLogInfo, "OnSignalingPostProcessingEvent")
      << "OnSignalingPostProcessingEvent. room_id_" << room_id_
      << ", user_id:" << user_id_ << ", session_id:" << session_id_
      << ", type:publicstreamCallback, code:" << error
      << ", public_stream_id:" << stream_id;
}

void RTCRoom::AnnounceControlMessageAck(const ControlMessageRequest& request) {
  Json::Value body;
  if (!ParseJsonObject(request.text.data(), request.text.size(), &body))
    return;
  const Json::Value& type = JsonMember(body, "type");
  const Json::Value& action = JsonMember(body, "action");
  if (!type.isString() || !action.isString())
    return;
  BusMessage message(roomparam::kTranscoderEventType,
                     SourceLocation(rtc_room::kSourceFile, __LINE__));
  if (type.asString() == "transcode" || type.asString() == "pushSingleStream") {
    if (transcoders_.empty())
      return;
    message.AddParam("transcoder_event", roomparam::MakeOpaqueIntParam(3));
    message.AddParam("room_id", roomparam::MakeTextParam(room_id_));
    message.AddParam("task_id", roomparam::MakeTextParam(request.taskId));
  } else if (type.asString() == "publicstream") {
    message.AddParam("transcoder_event", roomparam::MakeOpaqueIntParam(6));
    message.AddParam("public_stream_id",
                     roomparam::MakeTextParam(request.taskId));
  } else {
    return;
  }
  message.AddParam("msg_ack", roomparam::MakeTextParam(action.asString()));
  message.Post(engine_);
}

// ---------------------------------------------------------------------------
// Public streams with the engine's own parameter object.

int RTCRoom::PushPublicStreamParam(const std::string& stream_id,
                                   std::unique_ptr<PublicStreamParam>* holder,
                                   bool update) {
  const char* name =
      update ? "UpdatePublicStreamParam" : "StartPushPublicStream";
  PublicStreamParam* param = holder ? holder->get() : nullptr;
  std::string json = param ? param->getJsonContent() : std::string();
  if (!param || !IsValidJsonText(json)) {
    EngineLogMessage(kEngineLogWarning,
                     SourceLocation(rtc_room::kSourceFile, __LINE__), name,
                     "PublicStream")
        << "PublicStream " << name << " error, json content is invailid";
    ReportRtcInvokeStatus(engine_, room_id_, json, 9999, name, "", 0);
    return -1;
  }
  param->setRoomId(room_id_.c_str());
  param->setPublicStreamId(stream_id.c_str());
  std::string text =
      param->flatten("publicstream", update ? "layoutChanged" : "started");
  param->setJsonContent(text.c_str());
  int result = update ? public_streamer_->UpdatePublicStreamParam(holder)
                      : public_streamer_->StartPushPublicStream(param);
  if (!update) {
    public_streamer_->NotifyRoomStatus(
        room_id_, rtc_room::TranscodingRoomStatus(room_state_.load()));
  }
  return result;
}

int RTCRoom::StartPushPublicStream(const std::string& stream_id,
                                   std::unique_ptr<PublicStreamParam>* holder) {
  return PushPublicStreamParam(stream_id, holder, false);
}

int RTCRoom::UpdatePublicStreamParam(
    const std::string& stream_id,
    std::unique_ptr<PublicStreamParam>* holder) {
  return PushPublicStreamParam(stream_id, holder, true);
}

#undef ROOM_LOG

}  // namespace vexo
