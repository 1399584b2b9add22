#include "tests/sdk/objc/recording_rtc_room.h"

#include <cstdio>

namespace vexo {
namespace {

std::string N(long long value) {
  return std::to_string(value);
}

std::string F(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string B(bool value) {
  return value ? "1" : "0";
}

}  // namespace

void CallLog::Add(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(line);
}

std::vector<std::string> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::string TextArg(const char* text) {
  return text ? text : "<null>";
}

void RecordingRangeAudio::enableRangeAudio(bool enable) {
  log_->Add("range.enableRangeAudio " + B(enable));
}

int RecordingRangeAudio::updateReceiveRange(
    const vexortc::AudioReceiveRange& range) {
  log_->Add("range.updateReceiveRange " + N(range.min) + " " + N(range.max));
  return 0;
}

int RecordingRangeAudio::updatePosition(const vexortc::SpatialPosition& pos) {
  log_->Add("range.updatePosition " + N(pos.x) + " " + N(pos.y) + " " +
            N(pos.z));
  return 0;
}

void RecordingRangeAudio::registerRangeAudioObserver(
    vexortc::IRangeAudioObserver* observer) {
  observer_ = observer;
  log_->Add(std::string("range.registerRangeAudioObserver ") +
            (observer ? "set" : "null"));
}

int RecordingRangeAudio::setAttenuationModel(int type, float coefficient) {
  log_->Add("range.setAttenuationModel " + N(type) + " " + F(coefficient));
  return 0;
}

void RecordingSpatialAudio::enableSpatialAudio(bool enable) {
  log_->Add("spatial.enableSpatialAudio " + B(enable));
}

int RecordingSpatialAudio::updatePosition(const vexortc::SpatialPosition& pos) {
  log_->Add("spatial.updatePosition " + N(pos.x) + " " + N(pos.y) + " " +
            N(pos.z));
  return 0;
}

int RecordingSpatialAudio::updateSelfOrientation(
    const vexortc::SpatialOrientation& o) {
  log_->Add("spatial.updateSelfOrientation " + F(o.forward.x) + " " +
            F(o.right.y) + " " + F(o.up.z));
  return 0;
}

void RecordingSpatialAudio::disableRemoteOrientation() {
  log_->Add("spatial.disableRemoteOrientation");
}

void RecordingRtcRoom::destroy() {
  destroyed_ = true;
  log_.Add("destroy");
}

void RecordingRtcRoom::setUserVisibility(bool enable) {
  log_.Add("setUserVisibility " + B(enable));
}

void RecordingRtcRoom::setRtcRoomEventHandler(
    vexortc::IRTCRoomEventHandler* handler) {
  handler_ = handler;
  log_.Add(std::string("setRtcRoomEventHandler ") + (handler ? "set" : "null"));
}

int RecordingRtcRoom::joinRoom(const char* token,
                               const vexortc::UserInfo& user_info,
                               const vexortc::RoomConfig& config) {
  log_.Add("joinRoom " + TextArg(token) + " " + TextArg(user_info.uid) + " " +
           TextArg(user_info.extra_info) + " profile " +
           N(config.room_profile_type) + " auto " + B(config.is_auto_publish) +
           B(config.is_auto_subscribe_audio) +
           B(config.is_auto_subscribe_video) + " remote " +
           N(config.remote_video_config.framerate) + " " +
           N(config.remote_video_config.resolution_width) + "x" +
           N(config.remote_video_config.resolution_height));
  return join_result;
}

void RecordingRtcRoom::leaveRoom() {
  log_.Add("leaveRoom");
}

void RecordingRtcRoom::updateToken(const char* token) {
  log_.Add("updateToken " + TextArg(token));
}

int64_t RecordingRtcRoom::sendUserMessage(const char* uid,
                                          const char* message,
                                          vexortc::MessageConfig config) {
  log_.Add("sendUserMessage " + TextArg(uid) + " " + TextArg(message) + " " +
           N(config));
  return message_id;
}

int64_t RecordingRtcRoom::sendUserBinaryMessage(const char* uid,
                                                int length,
                                                const uint8_t* message,
                                                vexortc::MessageConfig config) {
  log_.Add("sendUserBinaryMessage " + TextArg(uid) + " " + N(length) + " " +
           (message ? std::string(reinterpret_cast<const char*>(message),
                                  static_cast<size_t>(length))
                    : "<null>") +
           " " + N(config));
  return message_id;
}

int64_t RecordingRtcRoom::sendRoomMessage(const char* message) {
  log_.Add("sendRoomMessage " + TextArg(message));
  return message_id;
}

int64_t RecordingRtcRoom::sendRoomBinaryMessage(int length,
                                                const uint8_t* message) {
  log_.Add("sendRoomBinaryMessage " + N(length) + " " +
           (message ? std::string(reinterpret_cast<const char*>(message),
                                  static_cast<size_t>(length))
                    : "<null>"));
  return message_id;
}

void RecordingRtcRoom::publishStream(vexortc::MediaStreamType type) {
  log_.Add("publishStream " + N(type));
}

void RecordingRtcRoom::unpublishStream(vexortc::MediaStreamType type) {
  log_.Add("unpublishStream " + N(type));
}

void RecordingRtcRoom::publishScreen(vexortc::MediaStreamType type) {
  log_.Add("publishScreen " + N(type));
}

void RecordingRtcRoom::unpublishScreen(vexortc::MediaStreamType type) {
  log_.Add("unpublishScreen " + N(type));
}

void RecordingRtcRoom::subscribeUserStream(
    const char* user_id,
    vexortc::StreamType stream_type,
    vexortc::MediaStreamType media_type,
    const vexortc::SubscribeVideoConfig& video_config) {
  log_.Add("subscribeUserStream " + TextArg(user_id) + " " + N(stream_type) +
           " " + N(media_type) + " " + N(video_config.video_index) + " " +
           N(video_config.priority));
}

void RecordingRtcRoom::setRemoteVideoConfig(
    const char* user_id,
    const vexortc::RemoteVideoConfig& config) {
  log_.Add("setRemoteVideoConfig " + TextArg(user_id) + " " +
           N(config.framerate) + " " + N(config.resolution_width) + "x" +
           N(config.resolution_height));
}

void RecordingRtcRoom::subscribeStream(const char* user_id,
                                       vexortc::MediaStreamType type) {
  log_.Add("subscribeStream " + TextArg(user_id) + " " + N(type));
}

void RecordingRtcRoom::unsubscribeStream(const char* user_id,
                                         vexortc::MediaStreamType type) {
  log_.Add("unsubscribeStream " + TextArg(user_id) + " " + N(type));
}

void RecordingRtcRoom::subscribeScreen(const char* user_id,
                                       vexortc::MediaStreamType type) {
  log_.Add("subscribeScreen " + TextArg(user_id) + " " + N(type));
}

void RecordingRtcRoom::unsubscribeScreen(const char* user_id,
                                         vexortc::MediaStreamType type) {
  log_.Add("unsubscribeScreen " + TextArg(user_id) + " " + N(type));
}

void RecordingRtcRoom::enableSubscribeLocalStream(bool enable) {
  log_.Add("enableSubscribeLocalStream " + B(enable));
}

void RecordingRtcRoom::pauseAllSubscribedStream(
    vexortc::PauseResumeMediaType media_type) {
  log_.Add("pauseAllSubscribedStream " + N(media_type));
}

void RecordingRtcRoom::resumeAllSubscribedStream(
    vexortc::PauseResumeMediaType media_type) {
  log_.Add("resumeAllSubscribedStream " + N(media_type));
}

void RecordingRtcRoom::setMultiDeviceAVSync(const char* audio_user_id) {
  log_.Add("setMultiDeviceAVSync " + TextArg(audio_user_id));
}

void RecordingRtcRoom::updateCloudRending(const char* json) {
  log_.Add("updateCloudRending " + TextArg(json));
}

void RecordingRtcRoom::setCustomUserRole(const char* role) {
  log_.Add("setCustomUserRole " + TextArg(role));
}

std::string RecordingRtcRoom::Forward(
    const char* operation,
    const vexortc::ForwardStreamConfiguration& c) {
  std::string line = std::string(operation) + " " + N(c.dest_count);
  for (int i = 0; c.forward_stream_dests && i < c.dest_count; ++i) {
    line += " [" + TextArg(c.forward_stream_dests[i].token) + " " +
            TextArg(c.forward_stream_dests[i].room_id) + "]";
  }
  return line;
}

int RecordingRtcRoom::startForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  log_.Add(Forward("startForwardStreamToRooms", configuration));
  return forward_result;
}

int RecordingRtcRoom::updateForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  log_.Add(Forward("updateForwardStreamToRooms", configuration));
  return forward_result;
}

void RecordingRtcRoom::stopForwardStreamToRooms() {
  log_.Add("stopForwardStreamToRooms");
}

void RecordingRtcRoom::pauseForwardStreamToAllRooms() {
  log_.Add("pauseForwardStreamToAllRooms");
}

void RecordingRtcRoom::resumeForwardStreamToAllRooms() {
  log_.Add("resumeForwardStreamToAllRooms");
}

vexortc::IRangeAudio* RecordingRtcRoom::getRangeAudio() {
  log_.Add("getRangeAudio");
  return has_range_audio ? &range_audio_ : nullptr;
}

vexortc::ISpatialAudio* RecordingRtcRoom::getSpatialAudio() {
  log_.Add("getSpatialAudio");
  return has_spatial_audio ? &spatial_audio_ : nullptr;
}

void RecordingRtcRoom::setUserRole(vexortc::UserRoleType role) {
  log_.Add("setUserRole " + N(role));
}

int RecordingRtcRoom::joinRoom(const char* token,
                               const vexortc::UserInfo& user_info,
                               vexortc::RoomProfileType profile) {
  log_.Add("joinRoom(profile) " + TextArg(token) + " " +
           TextArg(user_info.uid) + " " + N(profile));
  return join_result;
}

void RecordingRtcRoom::publish() {
  log_.Add("publish");
}

void RecordingRtcRoom::unpublish() {
  log_.Add("unpublish");
}

void RecordingRtcRoom::subscribeStream(const char* user_id,
                                       const vexortc::SubscribeConfig&) {
  log_.Add("subscribeStream(config) " + TextArg(user_id));
}

void RecordingRtcRoom::unsubscribe(const char* user_id, bool is_screen) {
  log_.Add("unsubscribe " + TextArg(user_id) + " " + B(is_screen));
}

void RecordingRtcRoom::setAudioVolumeIndicationInterval(int interval) {
  log_.Add("setAudioVolumeIndicationInterval " + N(interval));
}

void RecordingRtcRoom::setRemoteAudioPlaybackVolume(const char* user_id,
                                                    int volume) {
  log_.Add("setRemoteAudioPlaybackVolume " + TextArg(user_id) + " " +
           N(volume));
}

void RecordingRtcRoom::muteAllRemoteAudio(vexortc::MuteState mute_state) {
  log_.Add("muteAllRemoteAudio " + N(mute_state));
}

void RecordingRtcRoom::muteRemoteAudio(const char* user_id,
                                       vexortc::MuteState mute_state) {
  log_.Add("muteRemoteAudio " + TextArg(user_id) + " " + N(mute_state));
}

void RecordingRtcRoom::removeAllRemoteVideo() {
  log_.Add("removeAllRemoteVideo");
}

void RecordingRtcRoom::removeAllRemoteScreen() {
  log_.Add("removeAllRemoteScreen");
}

void RecordingRtcRoom::muteAllRemoteVideo(vexortc::MuteState mute) {
  log_.Add("muteAllRemoteVideo " + N(mute));
}

void RecordingRtcRoom::muteRemoteVideo(const char* user_id,
                                       vexortc::MuteState mute) {
  log_.Add("muteRemoteVideo " + TextArg(user_id) + " " + N(mute));
}

int RecordingRtcRoom::startPushPublicStream(const char* public_stream_id,
                                            vexortc::IPublicStreamParam*) {
  log_.Add("startPushPublicStream " + TextArg(public_stream_id));
  return 0;
}

int RecordingRtcRoom::stopPushPublicStream(const char* public_stream_id) {
  log_.Add("stopPushPublicStream " + TextArg(public_stream_id));
  return 0;
}

int RecordingRtcRoom::updatePublicStreamParam(const char* public_stream_id,
                                              vexortc::IPublicStreamParam*) {
  log_.Add("updatePublicStreamParam " + TextArg(public_stream_id));
  return 0;
}

void RecordingRtcRoom::muteLocalStreamMedia(int media_flags,
                                            bool is_screen,
                                            vexortc::MuteState mute_state) {
  log_.Add("muteLocalStreamMedia " + N(media_flags) + " " + B(is_screen) + " " +
           N(mute_state));
}

}  // namespace vexo
