#include "room/vexo_rtc_room.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/room_manager.h"
#include "stats/traces/api_call_report.h"

namespace vexo {
namespace {

constexpr int32_t kRoomLifecycleType = 0x10027;
constexpr int32_t kHandlerUpdateType = 0x10006;
constexpr size_t kMaxJoinTextLength = 128;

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

std::shared_ptr<BusParam> IntValue(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

}  // namespace

int CheckJoinParams(const char* user_id, const char* room_id) {
  if (!IsValidJoinText(user_id))
    return -1;
  if (!IsValidJoinText(room_id))
    return -1;
  return 0;
}

VexoRtcRoom::VexoRtcRoom(const EngineContextRef& engine,
                         const std::string& room_id,
                         int kind)
    : engine_(engine),
      room_id_(room_id),
      kind_(kind),
      core_(std::make_shared<Core>()) {
  std::weak_ptr<Core> weak_core = core_;
  MessageBus::Subscribe(
      kRoomLifecycleType,
      [weak_core](const BusMessage& message) {
        const auto* value = static_cast<const int32_t*>(
            BusMessage::GetParam(message, "api_name").get());
        std::shared_ptr<Core> core = weak_core.lock();
        if (!core || !value || *value != 1)
          return;
        std::lock_guard<std::mutex> lock(core->mutex);
        core->engine_ended = true;
      },
      SubscriberName(), engine_);
  BusMessage announce(kRoomLifecycleType, VEXO_FROM_HERE);
  announce.AddParam("api_name", IntValue(0));
  announce.AddParam("room_id", std::make_shared<BusParam>(
                                   std::make_shared<std::string>(room_id_),
                                   std::make_shared<std::string>(room_id_)));
  announce.Post(engine_);
}

VexoRtcRoom::~VexoRtcRoom() = default;

std::string VexoRtcRoom::SubscriberName() const {
  char name[32];
  std::snprintf(name, sizeof(name), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(this));
  return name;
}

std::vector<std::string> VexoRtcRoom::calls() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->calls;
}

AppliedRoomSettings VexoRtcRoom::applied_settings() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->applied;
}

bool VexoRtcRoom::engine_ended() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->engine_ended;
}

void VexoRtcRoom::Record(const char* api_name) {
  ReportRtcSdkApiCall(engine_, room_id_, api_name, 0,
                      "{room_id: " + room_id_ + ", room_disable: 0}");
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->calls.push_back(api_name);
}

void VexoRtcRoom::ApplyEngineSettings(const PendingRoomSettings& settings) {
  std::shared_ptr<TaskQueue> queue =
      EngineContextRef(engine_).GetWorkerQueue().lock();
  if (!queue)
    return;
  std::weak_ptr<Core> weak_core = core_;
  queue->PostTask(VEXO_FROM_HERE, [weak_core, settings] {
    std::shared_ptr<Core> core = weak_core.lock();
    if (!core)
      return;
    std::lock_guard<std::mutex> lock(core->mutex);
    AppliedRoomSettings& a = core->applied;
    if (settings.role_set == 1)
      a.role = settings.role;
    if (settings.custom_role_set == 1)
      a.custom_role = settings.custom_role;
    if (settings.mute_all_remote_video_set == 1)
      a.mute_all_remote_video = settings.mute_all_remote_video_state == 1;
    if (settings.mute_all_remote_audio_set == 1)
      a.mute_all_remote_audio = settings.mute_all_remote_audio_state == 1;
    if (settings.subscribe_self_set == 1)
      a.subscribe_self = settings.subscribe_self != 0;
    if (settings.visibility_set == 1)
      a.visible = settings.visible != 0;
    if (settings.volume_indication_set == 1)
      a.volume_indication_interval = settings.volume_indication_interval;
    if (settings.auto_subscribe_audio_set == 1) {
      a.auto_subscribe_audio_mode = settings.auto_subscribe_audio_mode;
      a.auto_subscribe_video_mode = settings.auto_subscribe_video_mode;
    }
    if (settings.audio_pause_set == 1)
      a.audio_paused = settings.audio_paused != 0;
    if (settings.video_pause_set == 1)
      a.video_paused = settings.video_paused != 0;
    if (settings.multi_device_sync_set == 1)
      a.multi_device_sync_user_id = settings.multi_device_sync_user_id;
    a.publish_main_audio = !settings.main_audio_off;
    a.publish_main_video = !settings.main_video_off;
    a.publish_screen_audio = !settings.screen_audio_off;
    a.publish_screen_video = !settings.screen_video_off;
    ++a.times_applied;
  });
}

void VexoRtcRoom::destroy() {
  if (has_handler_.exchange(false))
    PublishHandlerUpdate(nullptr);
  MessageBus::Unsubscribe(kRoomLifecycleType, SubscriberName(), engine_);
  if (std::shared_ptr<RoomManager> manager = GetRoomManager(engine_).lock())
    manager->RemoveRoom(room_id_, this);
  delete this;
}

void VexoRtcRoom::setRTCRoomEventHandler(
    vexortc::IRTCRoomEventHandler* room_event_handler) {
  Record("SetRtcRoomEventHandler");
  PublishHandlerUpdate(room_event_handler);
  has_handler_.store(room_event_handler != nullptr);
}

void VexoRtcRoom::PublishHandlerUpdate(vexortc::IRTCRoomEventHandler* handler) {
  BusMessage update(kHandlerUpdateType, VEXO_FROM_HERE);
  update.AddParam("room_id", std::make_shared<BusParam>(
                                 std::make_shared<std::string>(room_id_),
                                 std::make_shared<std::string>(room_id_)));
  update.AddParam("handler",
                  std::make_shared<BusParam>(
                      std::make_shared<vexortc::IRTCRoomEventHandler*>(handler),
                      std::make_shared<std::string>("handler")));
  update.Post(engine_);
}

int VexoRtcRoom::joinRoom(const char* token,
                          const vexortc::UserInfo& user_info,
                          const vexortc::RTCRoomConfig& config) {
  (void)token;
  (void)config;
  Record("JoinRoom");
  if (CheckJoinParams(user_info.uid, room_id_.c_str()) != 0)
    return -1;
  return NotAvailable("joinRoom");
}

int VexoRtcRoom::joinRoom(const char* token,
                          const vexortc::UserInfo& user_info,
                          vexortc::RoomProfileType profile) {
  (void)token;
  (void)profile;
  Record("JoinRoom");
  if (CheckJoinParams(user_info.uid, room_id_.c_str()) != 0)
    return -1;
  return NotAvailable("joinRoom");
}

int VexoRtcRoom::NotAvailable(const char* operation) {
  VEXO_ENGINE_LOG(kEngineLogWarning, "RtcRoom")
      << operation << ": room core not available, room_id: " << room_id_;
  return -1;
}

void VexoRtcRoom::leaveRoom() {
  Record("LeaveRoom");
}

void VexoRtcRoom::updateToken(const char*) {
  Record("UpdateToken");
}
void VexoRtcRoom::setUserVisibility(bool) {
  Record("SetUserVisibility");
}

int64_t VexoRtcRoom::sendUserMessage(const char*,
                                     const char*,
                                     vexortc::MessageConfig) {
  Record("SendUserMessage");
  return NotAvailable("sendUserMessage");
}

int64_t VexoRtcRoom::sendUserBinaryMessage(const char*,
                                           int,
                                           const uint8_t*,
                                           vexortc::MessageConfig) {
  Record("SendUserBinaryMessage");
  return NotAvailable("sendUserBinaryMessage");
}

int64_t VexoRtcRoom::sendRoomMessage(const char*) {
  Record("SendRoomMessage");
  return NotAvailable("sendRoomMessage");
}

int64_t VexoRtcRoom::sendRoomBinaryMessage(int, const uint8_t*) {
  Record("SendRoomBinaryMessage");
  return NotAvailable("sendRoomBinaryMessage");
}

void VexoRtcRoom::publishStream(vexortc::MediaStreamType) {
  Record("PublishStream");
}
void VexoRtcRoom::unpublishStream(vexortc::MediaStreamType) {
  Record("UnpublishStream");
}
void VexoRtcRoom::publishScreen(vexortc::MediaStreamType) {
  Record("PublishScreen");
}
void VexoRtcRoom::unpublishScreen(vexortc::MediaStreamType) {
  Record("UnpublishScreen");
}
void VexoRtcRoom::subscribeStream(const char*,
                                  vexortc::StreamType,
                                  vexortc::MediaStreamType,
                                  const vexortc::SubscribeVideoConfig&) {
  Record("SubscribeUserStream");
}
void VexoRtcRoom::subscribeStream(const char*, vexortc::MediaStreamType) {
  Record("SubscribeStream");
}
void VexoRtcRoom::unsubscribeStream(const char*, vexortc::MediaStreamType) {
  Record("UnsubscribeStream");
}
void VexoRtcRoom::subscribeScreen(const char*, vexortc::MediaStreamType) {
  Record("SubscribeScreen");
}
void VexoRtcRoom::unsubscribeScreen(const char*, vexortc::MediaStreamType) {
  Record("UnsubscribeScreen");
}
void VexoRtcRoom::enableSubscribeLocalStream(bool) {
  Record("EnableSubscribeLocalStream");
}
void VexoRtcRoom::pauseAllSubscribedStream(
    vexortc::PauseResumeControlMediaType) {
  Record("PauseAllSubscribedStream");
}
void VexoRtcRoom::resumeAllSubscribedStream(
    vexortc::PauseResumeControlMediaType) {
  Record("ResumeAllSubscribedStream");
}
void VexoRtcRoom::setMultiDeviceAVSync(const char*) {
  Record("SetMultiDeviceAVSync");
}
void VexoRtcRoom::updateCloudRending(const char*) {
  Record("UpdateCloudRending");
}
void VexoRtcRoom::setCustomUserRole(const char*) {
  Record("SetCustomUserRole");
}

int VexoRtcRoom::startForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  (void)configuration;
  Record("StartForwardStreamToRooms");
  return NotAvailable("startForwardStreamToRooms");
}

int VexoRtcRoom::updateForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  (void)configuration;
  Record("UpdateForwardStreamToRooms");
  return NotAvailable("updateForwardStreamToRooms");
}

void VexoRtcRoom::stopForwardStreamToRooms() {
  Record("StopForwardStreamToRooms");
}
void VexoRtcRoom::pauseForwardStreamToAllRooms() {
  Record("PauseForwardStreamToAllRooms");
}
void VexoRtcRoom::resumeForwardStreamToAllRooms() {
  Record("ResumeForwardStreamToAllRooms");
}
void VexoRtcRoom::setUserRole(vexortc::UserRoleType) {
  Record("SetUserRole");
}
void VexoRtcRoom::publish() {
  Record("Publish");
}
void VexoRtcRoom::unpublish() {
  Record("Unpublish");
}
void VexoRtcRoom::subscribeStream(const char*,
                                  const vexortc::SubscribeConfig&) {
  Record("SubscribeStream");
}
void VexoRtcRoom::unsubscribe(const char*, bool) {
  Record("Unsubscribe");
}
void VexoRtcRoom::setAudioVolumeIndicationInterval(int) {
  Record("SetAudioVolumeIndicationInterval");
}
void VexoRtcRoom::setRemoteAudioPlaybackVolume(const char*, int) {
  Record("SetRemoteAudioPlaybackVolume");
}
void VexoRtcRoom::muteAllRemoteAudio(vexortc::MuteState) {
  Record("MuteAllRemoteAudio");
}
void VexoRtcRoom::muteRemoteAudio(const char*, vexortc::MuteState) {
  Record("MuteRemoteAudio");
}
void VexoRtcRoom::removeAllRemoteVideo() {
  Record("RemoveAllRemoteVideo");
}
void VexoRtcRoom::removeAllRemoteScreen() {
  Record("RemoveAllRemoteScreen");
}
void VexoRtcRoom::muteAllRemoteVideo(vexortc::MuteState) {
  Record("MuteAllRemoteVideo");
}
void VexoRtcRoom::muteRemoteVideo(const char*, vexortc::MuteState) {
  Record("MuteRemoteVideo");
}
void VexoRtcRoom::muteLocalMedia(int media_kind,
                                 vexortc::StreamIndex,
                                 vexortc::MuteState) {
  Record(media_kind == 1 ? "RoomMuteLocalAudio" : "RoomMuteLocalVideo");
}
void VexoRtcRoom::publishScreen() {
  Record("PublishScreen");
}
void VexoRtcRoom::publishScreen(const vexortc::ScreenSize&) {
  Record("PublishScreen");
}
void VexoRtcRoom::unpublishScreen() {
  Record("UnpublishScreen");
}
void VexoRtcRoom::setRemoteVideoCanvas(const char*,
                                       vexortc::StreamIndex,
                                       const vexortc::VideoCanvas&) {
  Record("SetRemoteVideoCanvas");
}
void VexoRtcRoom::enableAutoSubscribe(vexortc::SubscribeMode,
                                      vexortc::SubscribeMode) {
  Record("EnableAutoSubscribe");
}

}  // namespace vexo
