// Text forms of the values that callback records and API-call records carry:
// the names of enumeration values and the `ParamText` forms of records.
//
// Name functions never fail. Table functions keep one table per function,
// built once on the first call (safe when several threads make it at once)
// and only read afterwards; they reduce the value, read as an unsigned 32-bit
// number, modulo the table size, so every value yields one of the table's
// texts. Choice functions map the listed values and give a fixed fallback for
// every other one. Every function returns a new string; any thread may call.
// The texts reach telemetry and logs and are kept letter for letter,
// misspellings included.
#ifndef STATS_TRACES_RECORD_TEXT_FORMATTERS_H_
#define STATS_TRACES_RECORD_TEXT_FORMATTERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/traces/callback_records.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

// Table functions.
std::string ChannelProfileToString(int32_t profile);     // 19 profile names
std::string AudioRecordingStateToString(int32_t state);  // two low bits
std::string AudioRecordingErrorToString(int32_t error);  // modulo 7
std::string RemoteAudioStateToString(int32_t state);     // modulo 5
std::string RemoteVideoStateToString(int32_t state);     // modulo 5
std::string FirstFrameSendStateToString(int32_t state);  // modulo 3
std::string FirstFramePlayStateToString(int32_t state);  // modulo 3

// Choice functions.
std::string MuteStateToString(int32_t state);
std::string StreamIndexToString(int32_t index);
std::string AudioPlaybackDeviceToString(int32_t device);
std::string AudioRouteToString(int32_t route);
std::string CameraIdToString(int32_t camera_id);
std::string VideoSourceTypeToString(int32_t type);
std::string AudioSourceTypeToString(int32_t type);
std::string AudioMixingTypeToString(int32_t type);
std::string AudioMixingDualMonoModeToString(int32_t mode);
std::string PauseResumeMediaTypeToString(int32_t media_type);
std::string ScreenMediaTypeToString(int32_t media_type);
std::string VideoCodecNameToString(int32_t codec_name);
std::string VideoDecoderConfigToString(int32_t config);
std::string LocalVideoStreamStateToString(int32_t state);
std::string LocalVideoStreamErrorToString(int32_t error);
std::string MediaDeviceTypeToString(int32_t type);
std::string MediaDeviceStateToString(int32_t state);
std::string MediaDeviceErrorToString(int32_t error);
std::string MediaDeviceWarningToString(int32_t warning);
// The reason of a simulcast stream switch; "unknown reason" outside 0..7.
std::string StreamSwitchReasonToString(int32_t reason);
// The user role by its two low bits: "unknow", "broadcaster", "audience",
// "silentAudience" (a table built once).
std::string UserRoleToString(int32_t role);

// The list form of a list-valued parameter: "{", the element texts joined by
// "," and "}"; an empty list gives "{}".
std::string ListText(const std::vector<std::string>& elements);
template <typename T, typename F>
std::string ListText(const std::vector<T>& records, F element_text) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const T& record : records)
    texts.push_back(element_text(record));
  return ListText(texts);
}

// The text of parameters whose record has no text form.
extern const char kUnknownConversionText[];  // "unknow_conversion"

// Text forms of the plain records that callbacks and API calls carry.
std::string ParamText(const vexortc::VideoFrameInfo& info);
std::string ParamText(const vexortc::SourceWantedData& wanted);
std::string ParamText(const vexortc::SubscribeConfig& config);
std::string ParamText(const vexortc::AudioFormat& format);
std::string ParamText(const vexortc::VideoSolution& solution);
// The profiles of a stream information record: a profile of the public
// stream record has no scale mode, codec or encode preference, so those
// show as 0 in the same form as a `VideoSolution`.
std::string ParamText(const vexortc::VideoSolutionDescription& profile);
std::string ParamText(const vexortc::RtcRoomStats& stats);  // the empty text

// Text forms of the callback argument records.
std::string ParamText(const AudioVolumeRecord& record);
std::string ParamText(const UserInfoRecord& record);
std::string ParamText(const MediaStreamInfoRecord& record);
std::string ParamText(const RemoteStreamSwitchRecord& record);
std::string ParamText(const RemoteStreamStatsRecord& record);
std::string ParamText(const RtcUserRecord& record);
std::string ParamText(const OwnedRemoteStreamKey& record);
std::string ParamText(const ForwardStreamStateRecord& record);
std::string ParamText(const ForwardStreamEventRecord& record);

// "{", the profile texts joined by ",", "}".
std::string VideoSolutionListText(
    const std::vector<vexortc::VideoSolution>& solutions);

// The forward-stream destinations of an API-call record: "dest_count: N",
// then per destination ", room_id: R, token: ******". The token itself never
// appears in the text.
std::string ForwardDestinationsText(
    const std::vector<ForwardDestinationRecord>& destinations);

}  // namespace vexo

#endif  // STATS_TRACES_RECORD_TEXT_FORMATTERS_H_
