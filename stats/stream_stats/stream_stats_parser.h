// Flattens one statistics report of a peer connection into the telemetry
// record of one stream and one media kind. The parser finds the stats
// objects of the stream (through the stream's media stream object and its
// track ids) and hands each to the extractor of its kind, which copies its
// members into the record and into the stream's state.
#ifndef STATS_STREAM_STATS_STREAM_STATS_PARSER_H_
#define STATS_STREAM_STATS_STREAM_STATS_PARSER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "stats/model/rtc_stats.h"
#include "stats/model/rtc_stats_report.h"
#include "stats/stream_stats/stats_cache.h"
#include "stats/stream_stats/stream_stats_record.h"

namespace vexo {

// The defined members of one stats object by name; a later member of a name
// replaces an earlier one (a derived type's member wins over its base's).
// Keys and values refer into the stats object (member names are static
// texts), so building the map allocates only its nodes.
using StatsMemberMap =
    std::map<std::string_view, const RTCStatsMemberBase*, std::less<>>;

// The conversion rules the extractors share.
namespace stream_stats_rules {
// Notes a member that holds another kind than the one its reader expects.
// Inside an integration call of StreamStatsParser the notes are counted
// and the call writes one warning for all of them; elsewhere they are
// dropped. Thread-safe: each thread counts its own call.
void NoteWrongKind(const RTCStatsMemberBase& member);
// The value of a defined member of the map whose kind is T's; empty when
// the name is absent or holds another kind (which is noted).
template <typename T>
std::optional<T> Read(const StatsMemberMap& members, const char* name) {
  auto found = members.find(name);
  if (found == members.end())
    return std::nullopt;
  if (found->second->kind() != RTCStatsMember<T>::Traits::kKind) {
    NoteWrongKind(*found->second);
    return std::nullopt;
  }
  return static_cast<const RTCStatsMember<T>*>(found->second)->value();
}
// "zero when absent".
template <typename T>
T ReadOrZero(const StatsMemberMap& members, const char* name) {
  return Read<T>(members, name).value_or(T{});
}
// "delta since last report": the growth of `counter` since `*previous`,
// negative growth as 0; the counter becomes the previous one.
inline int64_t DeltaSinceLast(uint64_t counter, uint64_t* previous) {
  int64_t delta = static_cast<int64_t>(counter - *previous);
  *previous = counter;
  return delta < 0 ? 0 : delta;
}
// "truncated to integer": toward zero; NaN gives 0 and values beyond the
// 64-bit range the nearest end, so that no conversion is undefined.
inline int64_t TruncatedToInt64(double value) {
  if (!(value == value))
    return 0;
  if (value >= 9223372036854775807.0)
    return INT64_MAX;
  if (value <= -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<int64_t>(value);
}
// "rounded": plus 0.5, truncated toward zero.
inline int64_t Rounded(double value) {
  return TruncatedToInt64(value + 0.5);
}
// "text value": the member's text, empty when the name is absent.
inline std::string TextValue(const StatsMemberMap& members, const char* name) {
  auto found = members.find(name);
  return found == members.end() ? std::string()
                                : found->second->ValueToString();
}
// "only when present": the member's value, cast to slot P's type, when the
// member is defined; nothing otherwise.
template <int P, typename T>
void SetWhenPresent(const StatsMemberMap& members,
                    const char* name,
                    StreamStatsRecord* record) {
  if (std::optional<T> value = Read<T>(members, name))
    record->Set<P>(static_cast<StreamFieldValue<P>>(*value));
}
// The same for a field of the telemetry's 32-bit float type (held as a
// double): the value is first made the nearest 32-bit float ("to float",
// "narrowed to float").
template <int P, typename T>
void SetFloatWhenPresent(const StatsMemberMap& members,
                         const char* name,
                         StreamStatsRecord* record) {
  if (std::optional<T> value = Read<T>(members, name))
    record->Set<P>(
        static_cast<StreamFieldValue<P>>(static_cast<float>(*value)));
}
// "only when present" for a list slot: a copy of the whole list member.
template <int P, typename T>
void SetListWhenPresent(const StatsMemberMap& members,
                        const char* name,
                        StreamStatsRecord* record) {
  if (std::optional<T> list = Read<T>(members, name))
    record->Set<P>(std::move(*list));
}
}  // namespace stream_stats_rules

StatsMemberMap DefinedMemberMap(const RTCStats& stats);

// The extractors and copies the parser calls.
struct StreamStatsExtractors {
  using Extract = void (*)(const RTCStats& stats,
                           StreamStatsState* state,
                           StreamStatsRecord* record);
  using Fill = void (*)(StreamStatsRecord* record, StreamStatsState* state);

  Extract inbound_audio;
  Extract outbound_audio;
  Extract receive_audio_track;
  Extract send_audio_track;
  Extract inbound_video;
  Extract receive_video_track;
  Extract outbound_video;
  Extract send_video_track;
  Fill audio_extras;
  Fill video_receive_extras;
  Fill video_send_extras;

  // The extractors of this library.
  static const StreamStatsExtractors& Default();
};

// The extractors of the stats objects of one stream.
void ExtractInboundAudioStats(const RTCStats& stats,
                              StreamStatsState* state,
                              StreamStatsRecord* record);
void ExtractOutboundAudioStats(const RTCStats& stats,
                               StreamStatsState* state,
                               StreamStatsRecord* record);
void ExtractReceiveAudioTrackStats(const RTCStats& stats,
                                   StreamStatsState* state,
                                   StreamStatsRecord* record);
void ExtractSendAudioTrackStats(const RTCStats& stats,
                                StreamStatsState* state,
                                StreamStatsRecord* record);
void ExtractInboundVideoStats(const RTCStats& stats,
                              StreamStatsState* state,
                              StreamStatsRecord* record);
void ExtractReceiveVideoTrackStats(const RTCStats& stats,
                                   StreamStatsState* state,
                                   StreamStatsRecord* record);
void ExtractOutboundVideoStats(const RTCStats& stats,
                               StreamStatsState* state,
                               StreamStatsRecord* record);
// Copies of values the cache keeps in the stream's state into the record.
void FillAudioStreamExtras(StreamStatsRecord* record, StreamStatsState* state);
void FillVideoReceiveExtras(StreamStatsRecord* record, StreamStatsState* state);
void FillVideoSendExtras(StreamStatsRecord* record, StreamStatsState* state);
// The stall window of a receiving video stream: with the stall rate
// enabled, the interval's stall time counts (from the second update on) and
// the window grows by the interval (2000 ms when it is not positive); the
// percentage is the stalled share of the whole window, 0 while disabled.
void UpdateVideoStallWindow(StreamStatsState* state);

class StreamStatsParser {
 public:
  // Fill the record of the stream's audio or video from the report; true
  // when at least one stats object of the stream reached an extractor.
  // Members of another kind than their readers expect are read as absent;
  // a call that met any writes one warning naming how many and the first.
  static bool IntegrateAudioStreamStatsReport(
      const rtc::scoped_refptr<const RTCStatsReport>& report,
      StreamStatsRecord* record,
      StreamStatsState* state);
  static bool IntegrateVideoStreamStatsReport(
      const rtc::scoped_refptr<const RTCStatsReport>& report,
      StreamStatsRecord* record,
      StreamStatsState* state);
  // The same with the extractors given.
  static bool IntegrateAudioStreamStatsReport(
      const rtc::scoped_refptr<const RTCStatsReport>& report,
      StreamStatsRecord* record,
      StreamStatsState* state,
      const StreamStatsExtractors& extractors);
  static bool IntegrateVideoStreamStatsReport(
      const rtc::scoped_refptr<const RTCStatsReport>& report,
      StreamStatsRecord* record,
      StreamStatsState* state,
      const StreamStatsExtractors& extractors);

  // The track ids of the media stream object "RTCMediaStream_<label>";
  // false (list untouched) when the object or its "trackIds" is missing.
  static bool FindStreamTrackIds(const RTCStatsReport& report,
                                 std::vector<std::string>* track_ids,
                                 const std::string& media_stream_label);
  // The identity fields of the record, from the state.
  static void FillStreamIdentity(const StreamStatsState& state,
                                 StreamStatsRecord* record,
                                 const std::string& media_type);
  // 1 audio, 2 video, 0 anything else.
  static int32_t MediaKindOf(const RTCStats& stats,
                             const std::vector<std::string>& track_ids);
  // The extractor of the "track" object of a sending video stream: the
  // encoder, capture, simulcast and codec-change figures into the record,
  // the frame counters, sent codec and stream counts into the state.
  static void ExtractVideoSenderTrack(const RTCStats& stats,
                                      StreamStatsState& state,
                                      StreamStatsRecord& record);
};

}  // namespace vexo

#endif  // STATS_STREAM_STATS_STREAM_STATS_PARSER_H_
