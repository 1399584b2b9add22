#include "stats/traces/record_text_formatters.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace vexo {
namespace record_text_formatters {

// A name table: built on the first call of its function (a function-local
// static, so concurrent first calls wait for one construction) and then only
// read. The value is read as an unsigned 32-bit number.
template <size_t N>
std::string TableText(const std::array<std::string, N>& table, int32_t value) {
  return table[static_cast<uint32_t>(value) % N];
}

using Choice = std::pair<int32_t, const char*>;

std::string ChoiceText(std::initializer_list<Choice> choices,
                       int32_t value,
                       const char* fallback) {
  for (const Choice& choice : choices) {
    if (choice.first == value)
      return choice.second;
  }
  return fallback;
}

std::string Flag01(bool value) {
  return value ? "1" : "0";
}

std::string FlagTrueFalse(bool value) {
  return value ? "true" : "false";
}

// The text of one profile, with the fields a public stream profile lacks
// shown as 0.
std::string SolutionText(int width,
                         int height,
                         int fps,
                         int max_send_kbps,
                         int scale_mode,
                         int encode_preference,
                         int codec_name,
                         int codec_mode) {
  return "{width: " + std::to_string(width) +
         ", height: " + std::to_string(height) +
         ", fps: " + std::to_string(fps) +
         ", maxSendKbps: " + std::to_string(max_send_kbps) +
         ", scaleMode: " + std::to_string(scale_mode) +
         ", encodePreference: " + std::to_string(encode_preference) +
         ", codec_name: " + std::to_string(codec_name) +
         ", codec_mode: " + std::to_string(codec_mode) + "}";
}

}  // namespace record_text_formatters

namespace rtf = record_text_formatters;

const char kUnknownConversionText[] = "unknow_conversion";

std::string ChannelProfileToString(int32_t profile) {
  static const std::array<std::string, 19> kTable = {
      "CHANNEL_PROFILE_COMMUNICATION",
      "CHANNEL_PROFILE_LIVE_BROADCASTING",
      "CHANNEL_PROFILE_GAME",
      "CHANNEL_PROFILE_CLOUD_GAME",
      "CHANNEL_PROFILE_LOW_LATENCY",
      "CHANNEL_PROFILE_CHAT",
      "CHANNEL_PROFILE_CHAT_ROOM",
      "ZIDAVIV_UDEVODA_VA_RODOVIVU",
      "CHANNEL_PROFILE_GAME_HD",
      "CHANNEL_PROFILE_CO_HOST",
      "CHANNEL_PROFILE_INTERACTIVE_PODCAST",
      "CHANNEL_PROFILE_KTV",
      "CHANNEL_PROFILE_CHORUS",
      "CHANNEL_PROFIEL_VR_CHAT",
      "CHANNEL_PROFILE_GAME_STREAMING",
      "CHANNEL_PROFILE_LAN_LIVE_STREAMING",
      "CHANNEL_PROFIEL_MEETING",
      "CHANNEL_PROFILE_MEETING_ROOM",
      "CHANNEL_PROFILE_CLASSROOM"};
  return rtf::TableText(kTable, profile);
}

std::string AudioRecordingStateToString(int32_t state) {
  // Four entries, so the modulo keeps exactly the two low bits.
  static const std::array<std::string, 4> kTable = {"stopped", "recording",
                                                    "encoding", "failed"};
  return rtf::TableText(kTable, state);
}

std::string AudioRecordingErrorToString(int32_t error) {
  static const std::array<std::string, 7> kTable = {
      "ok",       "failure",        "no permission",
      "busy",     "record failure", "encode failure",
      "no device"};
  return rtf::TableText(kTable, error);
}

std::string RemoteAudioStateToString(int32_t state) {
  static const std::array<std::string, 5> kTable = {
      "stopped", "starting", "decoding", "frozen", "failed"};
  return rtf::TableText(kTable, state);
}

std::string RemoteVideoStateToString(int32_t state) {
  static const std::array<std::string, 5> kTable = {
      "stopped", "starting", "decoding", "frozen", "failed"};
  return rtf::TableText(kTable, state);
}

std::string FirstFrameSendStateToString(int32_t state) {
  static const std::array<std::string, 3> kTable = {"sending", "sent", "end"};
  return rtf::TableText(kTable, state);
}

std::string FirstFramePlayStateToString(int32_t state) {
  static const std::array<std::string, 3> kTable = {"playing", "played", "end"};
  return rtf::TableText(kTable, state);
}

std::string MuteStateToString(int32_t state) {
  return rtf::ChoiceText({{0, "mute_state_off"}, {1, "mute_state_on"}}, state,
                         "unknonw mute state");
}

std::string StreamIndexToString(int32_t index) {
  return rtf::ChoiceText({{0, "Main"}}, index, "Screen");
}

std::string AudioPlaybackDeviceToString(int32_t device) {
  return rtf::ChoiceText({{1, "Headset"},
                          {2, "Earpiece"},
                          {3, "Speakerphone"},
                          {4, "Bluetooth"},
                          {5, "USB"}},
                         device, "unknonw audio playback device");
}

std::string AudioRouteToString(int32_t route) {
  return rtf::ChoiceText({{1, "Headset"},
                          {2, "Earpiece"},
                          {3, "Speakerphone"},
                          {4, "Bluetooth"},
                          {5, "USB"}},
                         route, "unknonw audio route");
}

std::string CameraIdToString(int32_t camera_id) {
  return rtf::ChoiceText({{0, "Front"}, {1, "Back"}}, camera_id,
                         "unknow camera");
}

std::string VideoSourceTypeToString(int32_t type) {
  return rtf::ChoiceText(
      {{0, "external video source"},
       {1, "internal video source"},
       {2, "external encoded video source with auto simulcast"},
       {3, "external encoded video source with manual simulcast"}},
      type, "unknow video source");
}

std::string AudioSourceTypeToString(int32_t type) {
  return rtf::ChoiceText({{0, "External"}}, type, "Internal");
}

std::string AudioMixingTypeToString(int32_t type) {
  return rtf::ChoiceText(
      {{0, "Playout"}, {1, "Publish"}, {2, "PlayoutAndPublish"}}, type,
      "unknow audio mixing type");
}

std::string AudioMixingDualMonoModeToString(int32_t mode) {
  return rtf::ChoiceText(
      {{0, "Auto"}, {1, "LeftChannel"}, {2, "RightChannel"}, {3, "Mix"}}, mode,
      "unknow audio mixing mode");
}

std::string PauseResumeMediaTypeToString(int32_t media_type) {
  return rtf::ChoiceText(
      {{0, "audio only"}, {1, "video only"}, {2, "audio and video"}},
      media_type, "unknown media type");
}

std::string ScreenMediaTypeToString(int32_t media_type) {
  return rtf::ChoiceText(
      {{0, "VideoOnly"}, {1, "AudioOnly"}, {2, "VideoAndAudio"}}, media_type,
      "unknow_MediaType");
}

std::string VideoCodecNameToString(int32_t codec_name) {
  return rtf::ChoiceText({{1, "H264"}, {2, "VexoVC1"}}, codec_name, "Auto");
}

std::string VideoDecoderConfigToString(int32_t config) {
  return rtf::ChoiceText({{1, "Encode"}, {2, "Both"}}, config, "Raw");
}

std::string LocalVideoStreamStateToString(int32_t state) {
  return rtf::ChoiceText(
      {{0, "Stopped"}, {1, "Recording"}, {2, "Encoding"}, {3, "Failed"}}, state,
      "unknow_state");
}

std::string LocalVideoStreamErrorToString(int32_t error) {
  return rtf::ChoiceText({{0, "OK"},
                          {1, "Failure"},
                          {2, "DeviceNoPermission"},
                          {3, "DeviceBusy"},
                          {4, "DeviceNotFound"},
                          {5, "CaptureFailure"},
                          {6, "EncodeFailure"},
                          {7, "DeviceDisconnected"}},
                         error, "unknow_error");
}

std::string MediaDeviceTypeToString(int32_t type) {
  return rtf::ChoiceText({{-1, "UnknownAudioDevice"},
                          {0, "AudioRenderDevice"},
                          {1, "AudioCaptureDevice"},
                          {2, "VideoRenderDevice"},
                          {3, "VideoCaptureDevice"},
                          {4, "ScreenVideoCaptureDevice"},
                          {5, "ScreenAudioCaptureDevice"}},
                         type, "unknow_type");
}

std::string MediaDeviceStateToString(int32_t state) {
  return rtf::ChoiceText({{1, "Started"},
                          {2, "Stopped"},
                          {3, "RuntimeError"},
                          {4, "Paused"},
                          {5, "Resumed"},
                          {10, "Added"},
                          {11, "Removed"},
                          {14, "BecomeSystemDefault"},
                          {15, "ResignSystemDefault"}},
                         state, "unknow_state");
}

std::string MediaDeviceErrorToString(int32_t error) {
  return rtf::ChoiceText({{0, "OK"},
                          {1, "DeviceNoPermission"},
                          {2, "DeviceBusy"},
                          {3, "DeviceFailure"},
                          {4, "DeviceNotFound"},
                          {5, "DeviceDisconnected"},
                          {6, "DeviceNoCallback"},
                          {7, "UNSupportFormat"},
                          {8, "DeviceNotFindGroupId"}},
                         error, "unknow_error");
}

std::string MediaDeviceWarningToString(int32_t warning) {
  return rtf::ChoiceText({{0, "OK"},
                          {1, "OperationDenied"},
                          {2, "CaptureSilence"},
                          {3, "AndroidSysSilence"},
                          {4, "AndroidSysSilenceDisappear"},
                          {10, "DetectClipping"},
                          {11, "DetectLeakEcho"},
                          {12, "DetectLowSNR"},
                          {13, "DetectInsertSilence"},
                          {14, "CaptureDetectSilence"},
                          {15, "CaptureDetectSilenceDisappear"},
                          {16, "CaptureDetectHowling"},
                          {20, "SetAudioRouteInvalidScenario"},
                          {21, "SetAudioRouteNotExists"},
                          {22, "SetAudioRouteFailedByPriority"},
                          {23, "SetAudioRouteNotVoipMode"},
                          {24, "SetAudioRouteDeviceNotStart"}},
                         warning, "unknown_warning");
}

std::string StreamSwitchReasonToString(int32_t reason) {
  return rtf::ChoiceText({{0, "subscribe_fallback_by_bandwidth"},
                          {1, "subscribe_fallback_by_performance"},
                          {2, "subscribe_recover_by_bandwidth"},
                          {3, "subscribe_recover_by_performance"},
                          {4, "publish_fallback_by_bandwidth"},
                          {5, "publish_fallback_by_performance"},
                          {6, "publish_recover_by_bandwidth"},
                          {7, "publish_recover_by_performance"}},
                         reason, "unknown reason");
}

std::string UserRoleToString(int32_t role) {
  static const std::array<std::string, 4> kTable = {
      "unknow", "broadcaster", "audience", "silentAudience"};
  return rtf::TableText(kTable, role);
}

std::string ListText(const std::vector<std::string>& elements) {
  std::string text = "{";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0)
      text += ",";
    text += elements[i];
  }
  return text + "}";
}

std::string ParamText(const vexortc::VideoFrameInfo& info) {
  return "{ width: " + std::to_string(info.width) +
         ", height: " + std::to_string(info.height) +
         ", rotation: " + std::to_string(static_cast<int>(info.rotation)) +
         " }";
}

std::string ParamText(const vexortc::SourceWantedData& wanted) {
  return "width: " + std::to_string(wanted.width) +
         ", height: " + std::to_string(wanted.height) +
         ", frameRate: " + std::to_string(wanted.frame_rate) + ", ";
}

std::string ParamText(const vexortc::SubscribeConfig& config) {
  return "subVideo: " + rtf::Flag01(config.sub_video) +
         ", subAudio: " + rtf::Flag01(config.sub_audio) +
         ", videoIndex: " + std::to_string(config.video_index);
}

std::string ParamText(const vexortc::AudioFormat& format) {
  return "{ audio_sample_rate: " +
         std::to_string(static_cast<int>(format.sample_rate)) +
         ", audio_channel: " +
         std::to_string(static_cast<int>(format.channel)) + " }";
}

std::string ParamText(const vexortc::VideoSolution& solution) {
  return rtf::SolutionText(solution.width, solution.height, solution.fps,
                           solution.max_send_kbps, solution.scale_mode,
                           solution.encode_preference, solution.codec_name,
                           solution.codec_mode);
}

std::string ParamText(const vexortc::VideoSolutionDescription& profile) {
  return rtf::SolutionText(profile.width, profile.height, profile.fps,
                           profile.max_send_kbps, 0, 0, 0, 0);
}

std::string ParamText(const vexortc::RtcRoomStats& /*stats*/) {
  return std::string();
}

std::string ParamText(const AudioVolumeRecord& record) {
  return "(uid: " + record.user_id +
         ", linear_volume: " + std::to_string(record.linear_volume) +
         ", nonlinear_volume: " + std::to_string(record.nonlinear_volume) +
         ", smooth_volume: " + std::to_string(record.smooth_volume) + ")";
}

std::string ParamText(const UserInfoRecord& record) {
  return "(uid: " + record.user_id + ", extra_info: " + record.extra_info + ")";
}

std::string ParamText(const MediaStreamInfoRecord& record) {
  std::vector<std::string> profiles;
  for (const vexortc::VideoSolutionDescription& p : record.video_descriptions)
    profiles.push_back(ParamText(p));
  return "userId: " + record.user_id + ", " +
         "has_video: " + rtf::FlagTrueFalse(record.has_video) + ", " +
         "has_audio: " + rtf::FlagTrueFalse(record.has_audio) + ", " +
         "is_screen: " + rtf::FlagTrueFalse(record.is_screen) + ", " +
         "profile_count: " + std::to_string(record.video_descriptions.size()) +
         ", " + "profiles: " + ListText(profiles) + ", " +
         "max_profile:" + ParamText(record.max_description);
}

std::string ParamText(const RemoteStreamSwitchRecord& record) {
  const vexortc::RemoteStreamSwitch& e = record.event;
  return "user_id: " + record.user_id +
         ", is_screen: " + rtf::Flag01(e.is_screen) +
         ", before_video_index: " + std::to_string(e.before_video_index) +
         ", after_video_index: " + std::to_string(e.after_video_index) +
         ", before_enable: " + rtf::Flag01(e.before_enable) +
         ", after_enable: " + rtf::Flag01(e.after_enable) +
         ", reason: " + StreamSwitchReasonToString(e.reason);
}

std::string ParamText(const RemoteStreamStatsRecord& record) {
  const vexortc::RemoteStreamStats& s = record.stats;
  return "{user_id:" + record.user_id +
         ", is_screen:" + rtf::Flag01(s.is_screen) +
         ", audio_kbitrate:" + std::to_string(s.audio_stats.received_kbitrate) +
         ", video_kbitrate:" + std::to_string(s.video_stats.received_kbitrate) +
         "}";
}

std::string ParamText(const RtcUserRecord& record) {
  return "user_id: " + record.user_id + ", " + "meta_data: " + record.meta_data;
}

std::string ParamText(const OwnedRemoteStreamKey& record) {
  return "user_id: " + record.user_id + ", " + "room_id: " + record.room_id +
         ", " + "stream_index: " +
         std::to_string(static_cast<int>(record.stream_index()));
}

std::string ParamText(const ForwardStreamStateRecord& record) {
  return "(room_id: " + record.room_id +
         ", state: " + std::to_string(record.state) +
         ", error: " + std::to_string(record.error) + ")";
}

std::string ParamText(const ForwardStreamEventRecord& record) {
  return "(room_id: " + record.room_id +
         ", event: " + std::to_string(record.event) + ")";
}

std::string VideoSolutionListText(
    const std::vector<vexortc::VideoSolution>& solutions) {
  return ListText(solutions, [](const vexortc::VideoSolution& solution) {
    return ParamText(solution);
  });
}

std::string ForwardDestinationsText(
    const std::vector<ForwardDestinationRecord>& destinations) {
  // One fixed mask for every token, so neither a token's characters nor its
  // length reach the API-call record or the log.
  std::string text = "dest_count: " + std::to_string(destinations.size());
  for (const ForwardDestinationRecord& destination : destinations)
    text += ", room_id: " + destination.room_id + ", token: ******";
  return text;
}

}  // namespace vexo
