#include "stats/stream_stats/stream_stats_parser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/engine/engine_log.h"

namespace vexo {
namespace {

// The failure lines carry this source name and these line numbers on every
// platform.
constexpr char kStreamStatsParserSource[] = "rtc_log_stream_stats";

constexpr char kInboundRtpType[] = "inbound-rtp";
constexpr char kOutboundRtpType[] = "outbound-rtp";
constexpr char kTrackType[] = "track";

void LogTrackIdsMissing(int32_t line, const char* function) {
  EngineLogMessage(kEngineLogWarning,
                   SourceLocation(kStreamStatsParserSource, line), function,
                   "Stats")
      << "StreamStatsParser::" << function << ", get media track is failed";
}

bool ListsTrack(const std::vector<std::string>& track_ids,
                const std::string& id) {
  return std::find(track_ids.begin(), track_ids.end(), id) != track_ids.end();
}

// The ValueToString texts of the last members named `first` and `second`
// in list order, defined or not; empty when there is none. One walk of the
// member list serves both names.
void LastMemberTexts(const RTCStats& stats,
                     const char* first,
                     std::string* first_text,
                     const char* second,
                     std::string* second_text) {
  for (const RTCStatsMemberBase* member : stats.Members()) {
    const char* name = member->name();
    if (!name)
      continue;
    if (std::strcmp(name, first) == 0)
      *first_text = member->ValueToString();
    else if (second && std::strcmp(name, second) == 0)
      *second_text = member->ValueToString();
  }
}

// The members of another kind than expected that one integration call met
// on this thread.
struct ParserWrongKindTally {
  // Each member once, however often its name is read.
  std::vector<const RTCStatsMemberBase*> members;
};
thread_local ParserWrongKindTally* g_parser_wrong_kind_tally = nullptr;

// Counts the wrong-kind notes of one integration call and writes one
// warning for them when the call ends. Nested calls count their own.
class ParserWrongKindScope {
 public:
  explicit ParserWrongKindScope(const char* function)
      : function_(function), outer_(g_parser_wrong_kind_tally) {
    g_parser_wrong_kind_tally = &tally_;
  }
  ~ParserWrongKindScope() {
    g_parser_wrong_kind_tally = outer_;
    if (tally_.members.empty())
      return;
    const char* first = tally_.members.front()->name();
    EngineLogMessage(kEngineLogWarning,
                     SourceLocation(kStreamStatsParserSource, __LINE__),
                     function_, "Stats")
        << "StreamStatsParser::" << function_ << ", " << tally_.members.size()
        << " members of an unexpected kind read as absent, first: "
        << (first ? first : "");
  }
  ParserWrongKindScope(const ParserWrongKindScope&) = delete;
  ParserWrongKindScope& operator=(const ParserWrongKindScope&) = delete;

 private:
  const char* function_;
  ParserWrongKindTally* outer_;
  ParserWrongKindTally tally_;
};

// The sending video track's extractor in the form of the others.
void SendVideoTrack(const RTCStats& stats,
                    StreamStatsState* state,
                    StreamStatsRecord* record) {
  StreamStatsParser::ExtractVideoSenderTrack(stats, *state, *record);
}

}  // namespace

void stream_stats_rules::NoteWrongKind(const RTCStatsMemberBase& member) {
  ParserWrongKindTally* tally = g_parser_wrong_kind_tally;
  if (!tally)
    return;
  if (std::find(tally->members.begin(), tally->members.end(), &member) ==
      tally->members.end())
    tally->members.push_back(&member);
}

StatsMemberMap DefinedMemberMap(const RTCStats& stats) {
  StatsMemberMap map;
  for (const RTCStatsMemberBase* member : stats.Members()) {
    if (member->is_defined() && member->name())
      map[member->name()] = member;
  }
  return map;
}

const StreamStatsExtractors& StreamStatsExtractors::Default() {
  static const StreamStatsExtractors kDefault = {
      &ExtractInboundAudioStats,      &ExtractOutboundAudioStats,
      &ExtractReceiveAudioTrackStats, &ExtractSendAudioTrackStats,
      &ExtractInboundVideoStats,      &ExtractReceiveVideoTrackStats,
      &ExtractOutboundVideoStats,     &SendVideoTrack,
      &FillAudioStreamExtras,         &FillVideoReceiveExtras,
      &FillVideoSendExtras,
  };
  return kDefault;
}

bool StreamStatsParser::IntegrateAudioStreamStatsReport(
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    StreamStatsRecord* record,
    StreamStatsState* state) {
  return IntegrateAudioStreamStatsReport(report, record, state,
                                         StreamStatsExtractors::Default());
}

bool StreamStatsParser::IntegrateVideoStreamStatsReport(
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    StreamStatsRecord* record,
    StreamStatsState* state) {
  return IntegrateVideoStreamStatsReport(report, record, state,
                                         StreamStatsExtractors::Default());
}

bool StreamStatsParser::IntegrateAudioStreamStatsReport(
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    StreamStatsRecord* record,
    StreamStatsState* state,
    const StreamStatsExtractors& extractors) {
  if (!report || !record || !state)
    return false;
  ParserWrongKindScope wrong_kinds("IntegrateAudioStreamStatsReport");
  std::vector<std::string> track_ids;
  if (!FindStreamTrackIds(*report, &track_ids, state->entry.media_stream_id)) {
    LogTrackIdsMissing(36, "IntegrateAudioStreamStatsReport");
    return false;
  }
  FillStreamIdentity(*state, record, "audio");
  extractors.audio_extras(record, state);
  const int32_t direction = state->entry.direction;
  bool extracted = false;
  for (const RTCStats& stats : *report) {
    const char* type = stats.type();
    if (std::strcmp(type, kInboundRtpType) == 0) {
      if (direction == 1 && MediaKindOf(stats, track_ids) == 1) {
        extractors.inbound_audio(stats, state, record);
        extracted = true;
      }
    } else if (std::strcmp(type, kOutboundRtpType) == 0) {
      if (MediaKindOf(stats, track_ids) == 1 && direction == 0) {
        extractors.outbound_audio(stats, state, record);
        extracted = true;
      }
    } else if (std::strcmp(type, kTrackType) == 0) {
      if (!ListsTrack(track_ids, stats.id()) ||
          MediaKindOf(stats, track_ids) != 1)
        continue;
      if (direction == 1) {
        extractors.receive_audio_track(stats, state, record);
        extracted = true;
      } else if (direction == 0) {
        extractors.send_audio_track(stats, state, record);
        extracted = true;
      }
    }
  }
  return extracted;
}

bool StreamStatsParser::IntegrateVideoStreamStatsReport(
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    StreamStatsRecord* record,
    StreamStatsState* state,
    const StreamStatsExtractors& extractors) {
  if (!report || !record || !state)
    return false;
  ParserWrongKindScope wrong_kinds("IntegrateVideoStreamStatsReport");
  FillStreamIdentity(*state, record, "video");
  const int32_t direction = state->entry.direction;
  if (direction == 0)
    extractors.video_send_extras(record, state);
  else if (direction == 1)
    extractors.video_receive_extras(record, state);
  std::vector<std::string> track_ids;
  if (!FindStreamTrackIds(*report, &track_ids, state->entry.media_stream_id)) {
    LogTrackIdsMissing(92, "IntegrateVideoStreamStatsReport");
    return false;
  }
  bool extracted = false;
  for (const RTCStats& stats : *report) {
    const char* type = stats.type();
    if (std::strcmp(type, kInboundRtpType) == 0) {
      if (direction == 1 && MediaKindOf(stats, track_ids) == 2) {
        extractors.inbound_video(stats, state, record);
        extracted = true;
      }
    } else if (std::strcmp(type, kOutboundRtpType) == 0) {
      if (MediaKindOf(stats, track_ids) == 2) {
        extractors.outbound_video(stats, state, record);
        extracted = true;
      }
    } else if (std::strcmp(type, kTrackType) == 0) {
      if (!ListsTrack(track_ids, stats.id()) ||
          MediaKindOf(stats, track_ids) != 2)
        continue;
      if (direction == 1) {
        extractors.receive_video_track(stats, state, record);
        extracted = true;
      } else if (direction == 0) {
        extractors.send_video_track(stats, state, record);
        extracted = true;
      }
    }
  }
  return extracted;
}

bool StreamStatsParser::FindStreamTrackIds(
    const RTCStatsReport& report,
    std::vector<std::string>* track_ids,
    const std::string& media_stream_label) {
  const RTCStats* stream = report.Get("RTCMediaStream_" + media_stream_label);
  if (!stream)
    return false;
  const StatsMemberMap members = DefinedMemberMap(*stream);
  auto found = members.find("trackIds");
  if (found == members.end())
    return false;
  if (found->second->kind() != StatsMemberKind::kSequenceString) {
    stream_stats_rules::NoteWrongKind(*found->second);
    return false;
  }
  *track_ids = static_cast<const RTCStatsMember<std::vector<std::string>>*>(
                   found->second)
                   ->value();
  return true;
}

void StreamStatsParser::FillStreamIdentity(const StreamStatsState& state,
                                           StreamStatsRecord* record,
                                           const std::string& media_type) {
  const StreamStatsEntry& entry = state.entry;
  record->Set<stream_field::room_id>(entry.room_id);
  record->Set<stream_field::user_id>(entry.user_id);
  record->Set<stream_field::no_room_info>(entry.room_id.empty() &&
                                          entry.user_id.empty());
  record->Set<stream_field::stream_user_id>(entry.stream_user_id);
  record->Set<stream_field::pc_session_id>(entry.pc_session_id);
  record->Set<stream_field::stream_id>(entry.stream_id);
  record->Set<stream_field::rtc_vid>(state.rtc_vid);
  record->Set<stream_field::media_type>(media_type);
  record->Set<stream_field::direction>(
      std::string(entry.direction == 1 ? "down" : "up"));
  record->Set<stream_field::is_screen>(entry.is_screen);
  record->Set<stream_field::stats_interval_ms>(
      static_cast<uint32_t>(state.stats_interval_ms));
  record->Set<stream_field::rtc_session_id>(state.rtc_session_id);
  record->Set<stream_field::signaling_connected>(state.signaling_connected);
  record->Set<stream_field::network_connected>(state.network_connected);
}

int32_t StreamStatsParser::MediaKindOf(
    const RTCStats& stats,
    const std::vector<std::string>& track_ids) {
  const char* type = stats.type();
  if (std::strcmp(type, kInboundRtpType) == 0 ||
      std::strcmp(type, kOutboundRtpType) == 0) {
    std::string track_id;
    std::string media_type;
    LastMemberTexts(stats, "trackId", &track_id, "mediaType", &media_type);
    if (track_id.empty() || media_type.empty())
      return 0;
    for (const std::string& id : track_ids) {
      if (id != track_id)
        continue;
      if (media_type == "video")
        return 2;
      if (media_type == "audio")
        return 1;
    }
    return 0;
  }
  if (std::strcmp(type, kTrackType) == 0) {
    std::string kind;
    LastMemberTexts(stats, "kind", &kind, nullptr, nullptr);
    if (kind == "video")
      return 2;
    if (kind == "audio")
      return 1;
  }
  return 0;
}

}  // namespace vexo
