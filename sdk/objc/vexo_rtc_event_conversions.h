// Conversions the event bridges share: engine texts, octets and records of
// the public C++ API into the Objective-C values their delegates receive.
// Every function builds new autoreleased objects (freed when the calling
// bridge's pool drains) and keeps nothing; records are read only during
// the call. Null texts become empty strings; a text that is not UTF-8
// becomes nil. Null arrays, and counts of 0 or below, give empty arrays.
#ifndef SDK_OBJC_VEXO_RTC_EVENT_CONVERSIONS_H_
#define SDK_OBJC_VEXO_RTC_EVENT_CONVERSIONS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>
#include <cstring>

#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// The 32 bits of an enumeration or int, read as octets: the engine may pass
// values outside an enumeration's range, and reading those as the
// enumeration type is undefined.
template <typename T>
inline int32_t EventRaw(const T& value) {
  static_assert(sizeof(T) == sizeof(int32_t), "a 32-bit value");
  int32_t raw;
  std::memcpy(&raw, &value, sizeof raw);
  return raw;
}
// The value zero-extended, as the delegate protocols pass enumerations: -1
// arrives as 4294967295.
template <typename T>
inline NSInteger EventZext(const T& value) {
  return static_cast<NSInteger>(static_cast<uint32_t>(EventRaw(value)));
}
template <typename T>
inline NSUInteger EventUZext(const T& value) {
  return static_cast<NSUInteger>(static_cast<uint32_t>(EventRaw(value)));
}
// The value sign-extended: -1 arrives as -1.
template <typename T>
inline NSInteger EventSext(const T& value) {
  return static_cast<NSInteger>(EventRaw(value));
}
// The value when it is below `limit` (compared as unsigned, so negative
// values are above it), else `fallback`.
template <typename T>
inline NSInteger EventBelow(const T& value,
                            uint32_t limit,
                            NSInteger fallback) {
  const uint32_t raw = static_cast<uint32_t>(EventRaw(value));
  return raw < limit ? static_cast<NSInteger>(raw) : fallback;
}
// A quality value of the statistics: kept when 0 to 5, else 0.
template <typename T>
inline NSInteger EventQuality(const T& value) {
  return EventBelow(value, 6, 0);
}
// The subscribe state when 1, 2 or 3, else 0.
template <typename T>
inline NSInteger EventSubscribeState(const T& state) {
  const int32_t raw = EventRaw(state);
  return raw >= 1 && raw <= 3 ? raw : 0;
}

NSString* EventString(const char* text);
// A copy of `length` octets; empty for null data or a length of 0 or less.
NSData* EventData(const void* data, int64_t length);

VexoRTCRemoteStreamKey* EventStreamKey(const vexortc::RemoteStreamKey& key);
VexoDAREvuroFrameInfo* EventFrameInfo(const vexortc::VideoFrameInfo& info);
VexoRTCUser* EventUser(const vexortc::RtcUser& user);
VexoRTCUserInfo* EventUserInfo(const vexortc::UserInfo& info);
VexoRTCSysStats* EventSysStats(const vexortc::SysStats& stats);
VexoRTCSourceWantedData* EventSourceWantedData(
    const vexortc::SourceWantedData& data);
VexoRTCRecordingInfo* EventRecordingInfo(const vexortc::RecordingInfo& info);
VexoRTCRecordingProgress* EventRecordingProgress(
    const vexortc::RecordingProgress& progress);
// All the room statistics but the CPU usages; the total kbit/s only when
// `with_total_kbitrate`.
VexoRTCRoomStats* EventRoomStats(const vexortc::RtcRoomStats& stats,
                                 bool with_total_kbitrate);
// The subset the engine kit's leave event carries: no total or screen
// kbit/s, loss rates or round-trip time (they stay 0).
VexoRTCRoomStats* EventLeaveRoomStats(const vexortc::RtcRoomStats& stats);
VexoRTCLocalStreamStats* EventLocalStreamStats(
    const vexortc::LocalStreamStats& stats);
VexoRTCRemoteStreamStats* EventRemoteStreamStats(
    const vexortc::RemoteStreamStats& stats);
VexoRTCNetworkQualityStats* EventNetworkQuality(
    const vexortc::NetworkQualityStats& stats);
// The user id and the three flags; the video profiles too when
// `with_descriptions` (the maximum one only when there is at least one).
VexoRTCStreamEx* EventStream(const vexortc::MediaStreamInfo& stream,
                             bool with_descriptions);
// The audio, video and index fields; the screen flag too when
// `with_screen`.
VexoRTCSubscribeConfig* EventSubscribeConfig(
    const vexortc::SubscribeConfig& config,
    bool with_screen);
VexoRTCRemoteStreamSwitchEvent* EventStreamSwitch(
    const vexortc::RemoteStreamSwitch& event);

NSMutableArray* EventVolumeInfos(const vexortc::AudioVolumeInfo* infos,
                                 int64_t count);
NSMutableArray* EventRemoteAudioProperties(
    const vexortc::RemoteAudioPropertiesInfo* infos,
    int64_t count);
NSMutableArray* EventLocalAudioProperties(
    const vexortc::LocalAudioPropertiesInfo* infos,
    int64_t count);
NSMutableArray* EventForwardStates(const vexortc::ForwardStreamStateInfo* infos,
                                   int64_t count);
NSMutableArray* EventForwardEvents(const vexortc::ForwardStreamEventInfo* infos,
                                   int64_t count);
NSMutableArray* EventNetworkQualities(const vexortc::NetworkQualityStats* stats,
                                      int64_t count);

// Hands one log report to the monitor delegate of `owner` (an engine kit
// or DAREvuro facade; nothing when either is nil). Reports of type
// "live_webrtc_monitor_log" are decoded as JSON (fragments allowed) and go
// to onMonitorLog:withType:, undecodable ones are dropped; other types go
// to onVerboseLogWithLevel:... with `file` and `line` as the call site, then
// to the console when the delegate's isConsole answers YES.
void DeliverLogReport(id owner,
                      const char* log_type,
                      const char* log_content,
                      const char* file,
                      int line);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_EVENT_CONVERSIONS_H_
