// Text forms of the values that the room's callback records and API-call
// records carry. Tables chosen "by modulo" take the value's remainder as a
// non-negative index, so a negative value never reads outside its table.
#ifndef STATS_TRACES_RECORD_TEXT_FORMATTERS_H_
#define STATS_TRACES_RECORD_TEXT_FORMATTERS_H_

#include <cstdint>
#include <string>

#include "stats/traces/callback_records.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// "mute_state_off" for 0, "mute_state_on" for 1, else "unknonw mute state".
const char* MuteStateToString(int32_t state);
// "stopped", "recording", "encoding", "failed" by the two lowest bits.
const char* AudioRecordingStateToString(int32_t state);
// "ok" ... "no device" by the value modulo 7.
const char* AudioRecordingErrorToString(int32_t error);
// "stopped", "starting", "decoding", "frozen", "failed" by the value modulo 5.
const char* RemoteAudioStateToString(int32_t state);
const char* RemoteVideoStateToString(int32_t state);
// 0 "Stopped" .. 3 "Fail", else "unknow_state".
const char* LocalVideoStateToString(int32_t state);
// 0 "OK" .. 7 "DeviceDisconnected", else "unknow_error".
const char* LocalVideoErrorToString(int32_t error);
// "sending", "sent", "end" by the value modulo 3.
const char* FirstFrameSendStateToString(int32_t state);
// "playing", "played", "end" by the value modulo 3.
const char* FirstFramePlayStateToString(int32_t state);
// 0 "subscribe_fallback_by_bandwidth" .. 7, else "unknown reason".
const char* FallbackReasonToString(int32_t reason);
// "audio only", "video only", "audio and video", else "unknown media type".
const char* PauseResumeMediaTypeToString(int32_t media_type);
// The name of a room profile and of a user role in API-call records.
const char* RoomProfileText(int32_t profile);
const char* UserRoleText(int32_t role);

// "user_id: U, room_id: R, stream_index: N".
std::string RemoteStreamKeyToString(const OwnedRemoteStreamKey& key);
// "(uid: U, extra_info: E)".
std::string UserInfoToString(const UserInfoRecord& info);
// "user_id: U, meta_data: M".
std::string RtcUserToString(const OwnedRtcUser& user);
std::string RemoteStreamSwitchToString(const OwnedRemoteStreamSwitch& record);
// "(room_id: R, state: S, error: E)" and "(room_id: R, event: E)".
std::string ForwardStreamStateInfoToString(
    const ForwardStreamStateRecord& info);
std::string ForwardStreamEventInfoToString(
    const ForwardStreamEventRecord& info);
std::string StreamRecordToString(const StreamRecord& stream);
std::string SubscribeConfigToString(const vexortc::SubscribeConfig& config);
std::string RoomStatsToString(const vexortc::RtcRoomStats& stats);
std::string RemoteStreamStatsToString(const RemoteStreamStatsRecord& stats);
std::string VideoFrameInfoToString(const vexortc::VideoFrameInfo& info);

}  // namespace vexo

#endif  // STATS_TRACES_RECORD_TEXT_FORMATTERS_H_
