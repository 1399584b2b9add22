#include "stats/traces/record_text_formatters.h"

#include <sstream>

namespace vexo {
namespace record_text_formatters {

// Index of `value` in a table of `size` entries: the non-negative remainder.
size_t ModuloIndex(int32_t value, int32_t size) {
  int32_t index = value % size;
  if (index < 0)
    index += size;
  return static_cast<size_t>(index);
}

}  // namespace record_text_formatters

const char* MuteStateToString(int32_t state) {
  if (state == 0)
    return "mute_state_off";
  if (state == 1)
    return "mute_state_on";
  return "unknonw mute state";
}

const char* AudioRecordingStateToString(int32_t state) {
  static const char* const kTexts[] = {"stopped", "recording", "encoding",
                                       "failed"};
  return kTexts[static_cast<uint32_t>(state) & 3u];
}

const char* AudioRecordingErrorToString(int32_t error) {
  static const char* const kTexts[] = {
      "ok",       "failure",        "no permission",
      "busy",     "record failure", "encode failure",
      "no device"};
  return kTexts[record_text_formatters::ModuloIndex(error, 7)];
}

const char* RemoteAudioStateToString(int32_t state) {
  static const char* const kTexts[] = {"stopped", "starting", "decoding",
                                       "frozen", "failed"};
  return kTexts[record_text_formatters::ModuloIndex(state, 5)];
}

const char* RemoteVideoStateToString(int32_t state) {
  static const char* const kTexts[] = {"stopped", "starting", "decoding",
                                       "frozen", "failed"};
  return kTexts[record_text_formatters::ModuloIndex(state, 5)];
}

const char* LocalVideoStateToString(int32_t state) {
  static const char* const kTexts[] = {"Stopped", "Recording", "Encoding",
                                       "Fail"};
  if (state < 0 || state > 3)
    return "unknow_state";
  return kTexts[state];
}

const char* LocalVideoErrorToString(int32_t error) {
  static const char* const kTexts[] = {"OK",
                                       "Failure",
                                       "DeviceNoPermission",
                                       "DeviceBusy",
                                       "DeviceNotFound",
                                       "CaptureFailure",
                                       "EncodeFailure",
                                       "DeviceDisconnected"};
  if (error < 0 || error > 7)
    return "unknow_error";
  return kTexts[error];
}

const char* FirstFrameSendStateToString(int32_t state) {
  static const char* const kTexts[] = {"sending", "sent", "end"};
  return kTexts[record_text_formatters::ModuloIndex(state, 3)];
}

const char* FirstFramePlayStateToString(int32_t state) {
  static const char* const kTexts[] = {"playing", "played", "end"};
  return kTexts[record_text_formatters::ModuloIndex(state, 3)];
}

const char* FallbackReasonToString(int32_t reason) {
  static const char* const kTexts[] = {
      "subscribe_fallback_by_bandwidth", "subscribe_fallback_by_performance",
      "subscribe_recover_by_bandwidth",  "subscribe_recover_by_performance",
      "publish_fallback_by_bandwidth",   "publish_fallback_by_performance",
      "publish_recover_by_bandwidth",    "publish_recover_by_performance"};
  if (reason < 0 || reason > 7)
    return "unknown reason";
  return kTexts[reason];
}

const char* PauseResumeMediaTypeToString(int32_t media_type) {
  switch (media_type) {
    case 0:
      return "audio only";
    case 1:
      return "video only";
    case 2:
      return "audio and video";
    default:
      return "unknown media type";
  }
}

const char* RoomProfileText(int32_t profile) {
  switch (profile) {
    case 0:
      return "kRoomProfileTypeCommunication";
    case 1:
      return "kRoomProfileTypeLiveBroadcasting";
    case 2:
      return "kRoomProfileTypeGame";
    case 3:
      return "kRoomProfileTypeCloudGame";
    case 4:
      return "kRoomProfileTypeLowLatency";
    default:
      return "kRoomProfileTypeUnknown";
  }
}

const char* UserRoleText(int32_t role) {
  switch (role) {
    case 1:
      return "kUserRoleTypeBroadcaster";
    case 2:
      return "kUserRoleTypeSilentAudience";
    default:
      return "kUserRoleTypeUnknown";
  }
}

std::string RemoteStreamKeyToString(const OwnedRemoteStreamKey& key) {
  return "user_id: " + key.user_id + ", room_id: " + key.room_id +
         ", stream_index: " + std::to_string(key.stream_index);
}

std::string UserInfoToString(const UserInfoRecord& info) {
  return "(uid: " + info.user_id + ", extra_info: " + info.extra_info + ")";
}

std::string RtcUserToString(const OwnedRtcUser& user) {
  return "user_id: " + user.user_id + ", " + "meta_data: " + user.meta_data;
}

std::string RemoteStreamSwitchToString(const OwnedRemoteStreamSwitch& record) {
  const vexortc::RemoteStreamSwitch& e = record.event;
  return "user_id: " + record.user_id + ", " +
         "is_screen: " + (e.is_screen ? "1" : "0") + "," +
         "before_video_index: " + std::to_string(e.before_video_index) + ", " +
         "after_video_index: " + std::to_string(e.after_video_index) + ", " +
         "before_enable: " + (e.before_enable ? "1" : "0") + ", " +
         "after_enable: " + (e.after_enable ? "1" : "0") + ", " +
         "reason: " + FallbackReasonToString(e.reason);
}

std::string ForwardStreamStateInfoToString(
    const ForwardStreamStateRecord& info) {
  return "(room_id: " + info.room_id +
         ", state: " + std::to_string(info.state) +
         ", error: " + std::to_string(info.error) + ")";
}

std::string ForwardStreamEventInfoToString(
    const ForwardStreamEventRecord& info) {
  return "(room_id: " + info.room_id +
         ", event: " + std::to_string(info.event) + ")";
}

std::string StreamRecordToString(const StreamRecord& stream) {
  std::ostringstream out;
  out << "{user_id: " << stream.user_id << ", is_screen: " << stream.is_screen
      << ", has_audio: " << stream.has_audio
      << ", has_video: " << stream.has_video
      << ", descriptions: " << stream.video_descriptions.size() << "}";
  return out.str();
}

std::string SubscribeConfigToString(const vexortc::SubscribeConfig& config) {
  std::ostringstream out;
  out << "{is_screen: " << config.is_screen
      << ", sub_video: " << config.sub_video
      << ", sub_audio: " << config.sub_audio
      << ", video_index: " << config.video_index << "}";
  return out.str();
}

std::string RoomStatsToString(const vexortc::RtcRoomStats& stats) {
  std::ostringstream out;
  out << "{duration: " << stats.duration << ", tx_bytes: " << stats.tx_bytes
      << ", rx_bytes: " << stats.rx_bytes
      << ", user_count: " << stats.user_count << ", rtt: " << stats.rtt << "}";
  return out.str();
}

std::string RemoteStreamStatsToString(const RemoteStreamStatsRecord& stats) {
  return "{uid: " + stats.user_id +
         ", is_screen: " + (stats.stats.is_screen ? "1" : "0") + "}";
}

std::string VideoFrameInfoToString(const vexortc::VideoFrameInfo& info) {
  return "{ width: " + std::to_string(info.width) + ", " +
         "height: " + std::to_string(info.height) + ", " +
         "rotation: " + std::to_string(static_cast<int>(info.rotation)) + " }";
}

}  // namespace vexo
