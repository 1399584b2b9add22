#include "stats/model/rtcstats_objects.h"

#include <utility>

#include "base/rtc/string_builder.h"

namespace vexo {

#define VEXO_STATS_LIST_MEMBER(Class, field, name) members.push_back(&field);
#define VEXO_STATS_COUNT_MEMBER(Class, field, name) +1

// Copy, type and the member list of a type whose list is `List`.
#define VEXO_STATS_DEFINE_TYPE(Cls, Base, List, name)                      \
  const char Cls::kType[] = name;                                          \
  Cls::Cls(const Cls& other) = default;                                    \
  Cls::~Cls() = default;                                                   \
  std::unique_ptr<RTCStats> Cls::copy() const {                            \
    return std::unique_ptr<RTCStats>(new Cls(*this));                      \
  }                                                                        \
  const char* Cls::type() const {                                          \
    return kType;                                                          \
  }                                                                        \
  std::vector<const RTCStatsMemberBase*> Cls::CollectMembers(              \
      size_t additional_capacity) const {                                  \
    std::vector<const RTCStatsMemberBase*> members = Base::CollectMembers( \
        additional_capacity + (0 List(VEXO_STATS_COUNT_MEMBER)));          \
    List(VEXO_STATS_LIST_MEMBER) return members;                           \
  }

// The two id constructors of a type without further arguments.
#define VEXO_STATS_DEFINE_CONSTRUCTORS(Cls, Base)       \
  Cls::Cls(const std::string& id, int64_t timestamp_us) \
      : Base(id, timestamp_us) {}                       \
  Cls::Cls(std::string&& id, int64_t timestamp_us)      \
      : Base(std::move(id), timestamp_us) {}

VEXO_STATS_DEFINE_TYPE(RTCPerformanceStats,
                       RTCStats,
                       VEXO_PERFORMANCE_STATS_MEMBERS,
                       "performance")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCPerformanceStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCPerfControllerStats,
                       RTCStats,
                       VEXO_PERF_CONTROLLER_STATS_MEMBERS,
                       "perf_controller")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCPerfControllerStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCCertificateStats,
                       RTCStats,
                       VEXO_CERTIFICATE_STATS_MEMBERS,
                       "certificate")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCCertificateStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCCodecStats,
                       RTCStats,
                       VEXO_CODEC_STATS_MEMBERS,
                       "codec")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCCodecStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCDataChannelStats,
                       RTCStats,
                       VEXO_DATA_CHANNEL_STATS_MEMBERS,
                       "data-channel")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCDataChannelStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCIceCandidatePairStats,
                       RTCStats,
                       VEXO_ICE_CANDIDATE_PAIR_STATS_MEMBERS,
                       "candidate-pair")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCIceCandidatePairStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCIceCandidateStats,
                       RTCStats,
                       VEXO_ICE_CANDIDATE_STATS_MEMBERS,
                       "abstract-ice-candidate")

VEXO_STATS_DEFINE_TYPE(RTCMediaStreamStats,
                       RTCStats,
                       VEXO_MEDIA_STREAM_STATS_MEMBERS,
                       "stream")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCMediaStreamStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCMediaStreamTrackStats,
                       RTCStats,
                       VEXO_MEDIA_STREAM_TRACK_STATS_MEMBERS,
                       "track")

VEXO_STATS_DEFINE_TYPE(RTCPeerConnectionStats,
                       RTCStats,
                       VEXO_PEER_CONNECTION_STATS_MEMBERS,
                       "peer-connection")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCPeerConnectionStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(RTCRtpStreamStats,
                       RTCStats,
                       VEXO_RTP_STREAM_STATS_MEMBERS,
                       "rtp")

VEXO_STATS_DEFINE_TYPE(RTCInboundRtpStreamStats,
                       RTCRtpStreamStats,
                       VEXO_INBOUND_RTP_STREAM_STATS_MEMBERS,
                       "inbound-rtp")

VEXO_STATS_DEFINE_TYPE(RTCOutboundRtpStreamStats,
                       RTCRtpStreamStats,
                       VEXO_OUTBOUND_RTP_STREAM_STATS_MEMBERS,
                       "outbound-rtp")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCOutboundRtpStreamStats, RTCRtpStreamStats)

VEXO_STATS_DEFINE_TYPE(RTCTransportStats,
                       RTCStats,
                       VEXO_TRANSPORT_STATS_MEMBERS,
                       "transport")
VEXO_STATS_DEFINE_CONSTRUCTORS(RTCTransportStats, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoAudioLevelInfo,
                       RTCStats,
                       VEXO_AUDIO_LEVEL_INFO_MEMBERS,
                       "vexo-audio-level-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoAudioLevelInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoStreamHeaderInfo,
                       RTCStats,
                       VEXO_STREAM_HEADER_INFO_MEMBERS,
                       "vexo-stream-header-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoStreamHeaderInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoStreamReceiverInfo,
                       RTCStats,
                       VEXO_STREAM_RECEIVER_INFO_MEMBERS,
                       "vexo-stream-receiver-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoStreamReceiverInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoStreamSenderInfo,
                       RTCStats,
                       VEXO_STREAM_SENDER_INFO_MEMBERS,
                       "vexo-stream-sender-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoStreamSenderInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoTransportInfo,
                       RTCStats,
                       VEXO_TRANSPORT_INFO_MEMBERS,
                       "vexo-transport-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoTransportInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoAudioSenderStreamInfo,
                       RTCStats,
                       VEXO_AUDIO_SENDER_STREAM_INFO_MEMBERS,
                       "vexo-audio-sender-stream-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoAudioSenderStreamInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoVideoSenderStreamInfo,
                       RTCStats,
                       VEXO_VIDEO_SENDER_STREAM_INFO_MEMBERS,
                       "vexo-video-sender-stream-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoVideoSenderStreamInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoAudioReceiverStreamInfo,
                       RTCStats,
                       VEXO_AUDIO_RECEIVER_STREAM_INFO_MEMBERS,
                       "vexo-audio-receiver-stream-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoAudioReceiverStreamInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoVideoReceiverStreamInfo,
                       RTCStats,
                       VEXO_VIDEO_RECEIVER_STREAM_INFO_MEMBERS,
                       "vexo-video-receiver-stream-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoVideoReceiverStreamInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoMetaNetwork,
                       RTCStats,
                       VEXO_META_NETWORK_MEMBERS,
                       "vexo-meta-network")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoMetaNetwork, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoAudioSenderSessionInfo,
                       RTCStats,
                       VEXO_AUDIO_SENDER_SESSION_INFO_MEMBERS,
                       "vexo-audio-sender-session-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoAudioSenderSessionInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoVideoSenderSessionInfo,
                       RTCStats,
                       VEXO_VIDEO_SENDER_SESSION_INFO_MEMBERS,
                       "vexo-video-sender-session-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoVideoSenderSessionInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoAudioReceiverSessionInfo,
                       RTCStats,
                       VEXO_RECEIVER_SESSION_INFO_MEMBERS,
                       "vexo-audio-receiver-session-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoAudioReceiverSessionInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoVideoReceiverSessionInfo,
                       RTCStats,
                       VEXO_RECEIVER_SESSION_INFO_MEMBERS,
                       "vexo-video-receiver-session-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoVideoReceiverSessionInfo, RTCStats)

VEXO_STATS_DEFINE_TYPE(VexoAudioMetadataInfo,
                       RTCStats,
                       VEXO_AUDIO_METADATA_INFO_MEMBERS,
                       "vexo-audio-metadata-info")
VEXO_STATS_DEFINE_CONSTRUCTORS(VexoAudioMetadataInfo, RTCStats)

namespace {

// One metadata text entry: the label, then the value or "NA".
void AppendMetadataEntry(rtc::SimpleStringBuilder& text,
                         const char* label,
                         const RTCStatsMember<bool>& member) {
  text << label;
  if (member.is_defined())
    text.AppendFormat(": %d, ", *member ? 1 : 0);
  else
    text << ": NA, ";
}
void AppendMetadataEntry(rtc::SimpleStringBuilder& text,
                         const char* label,
                         const RTCStatsMember<int32_t>& member) {
  text << label;
  if (member.is_defined())
    text.AppendFormat(": %d, ", *member);
  else
    text << ": NA, ";
}
void AppendMetadataEntry(rtc::SimpleStringBuilder& text,
                         const char* label,
                         const RTCStatsMember<uint32_t>& member) {
  text << label;
  if (member.is_defined())
    text.AppendFormat(": %u, ", *member);
  else
    text << ": NA, ";
}
void AppendMetadataEntry(rtc::SimpleStringBuilder& text,
                         const char* label,
                         const RTCStatsMember<double>& member) {
  text << label;
  if (member.is_defined())
    text.AppendFormat(": %g, ", *member);
  else
    text << ": NA, ";
}

}  // namespace

std::string VexoAudioMetadataInfo::ToString() const {
  char buffer[1024];
  rtc::SimpleStringBuilder text(buffer, sizeof(buffer));
#define VEXO_METADATA_TEXT_ENTRY(label, field) \
  AppendMetadataEntry(text, label, field);
  VEXO_AUDIO_METADATA_INFO_TEXT_ENTRIES(VEXO_METADATA_TEXT_ENTRY)
#undef VEXO_METADATA_TEXT_ENTRY
  return std::string(text.str(), text.size());
}

RTCIceCandidateStats::RTCIceCandidateStats(const std::string& id,
                                           int64_t timestamp_us,
                                           bool is_remote)
    : RTCStats(id, timestamp_us) {
  this->is_remote = is_remote;
  deleted = false;
}
RTCIceCandidateStats::RTCIceCandidateStats(std::string&& id,
                                           int64_t timestamp_us,
                                           bool is_remote)
    : RTCStats(std::move(id), timestamp_us) {
  this->is_remote = is_remote;
  deleted = false;
}

const char RTCLocalIceCandidateStats::kType[] = "local-candidate";
RTCLocalIceCandidateStats::RTCLocalIceCandidateStats(const std::string& id,
                                                     int64_t timestamp_us)
    : RTCIceCandidateStats(id, timestamp_us, false) {}
RTCLocalIceCandidateStats::RTCLocalIceCandidateStats(std::string&& id,
                                                     int64_t timestamp_us)
    : RTCIceCandidateStats(std::move(id), timestamp_us, false) {}
RTCLocalIceCandidateStats::RTCLocalIceCandidateStats(
    const RTCLocalIceCandidateStats& other) = default;
RTCLocalIceCandidateStats::~RTCLocalIceCandidateStats() = default;
std::unique_ptr<RTCStats> RTCLocalIceCandidateStats::copy() const {
  return std::unique_ptr<RTCStats>(new RTCLocalIceCandidateStats(*this));
}
const char* RTCLocalIceCandidateStats::type() const {
  return kType;
}

const char RTCRemoteIceCandidateStats::kType[] = "remote-candidate";
RTCRemoteIceCandidateStats::RTCRemoteIceCandidateStats(const std::string& id,
                                                       int64_t timestamp_us)
    : RTCIceCandidateStats(id, timestamp_us, true) {}
RTCRemoteIceCandidateStats::RTCRemoteIceCandidateStats(std::string&& id,
                                                       int64_t timestamp_us)
    : RTCIceCandidateStats(std::move(id), timestamp_us, true) {}
RTCRemoteIceCandidateStats::RTCRemoteIceCandidateStats(
    const RTCRemoteIceCandidateStats& other) = default;
RTCRemoteIceCandidateStats::~RTCRemoteIceCandidateStats() = default;
std::unique_ptr<RTCStats> RTCRemoteIceCandidateStats::copy() const {
  return std::unique_ptr<RTCStats>(new RTCRemoteIceCandidateStats(*this));
}
const char* RTCRemoteIceCandidateStats::type() const {
  return kType;
}

RTCMediaStreamTrackStats::RTCMediaStreamTrackStats(const std::string& id,
                                                   int64_t timestamp_us,
                                                   const char* kind)
    : RTCStats(id, timestamp_us) {
  if (kind)
    this->kind = std::string(kind);
}
RTCMediaStreamTrackStats::RTCMediaStreamTrackStats(std::string&& id,
                                                   int64_t timestamp_us,
                                                   const char* kind)
    : RTCStats(std::move(id), timestamp_us) {
  if (kind)
    this->kind = std::string(kind);
}

RTCRtpStreamStats::RTCRtpStreamStats(const std::string& id,
                                     int64_t timestamp_us)
    : RTCStats(id, timestamp_us) {
  is_remote = false;
}
RTCRtpStreamStats::RTCRtpStreamStats(std::string&& id, int64_t timestamp_us)
    : RTCStats(std::move(id), timestamp_us) {
  is_remote = false;
}

RTCInboundRtpStreamStats::RTCInboundRtpStreamStats(const std::string& id,
                                                   int64_t timestamp_us)
    : RTCRtpStreamStats(id, timestamp_us) {
  playout_delay_min = -1;
  playout_delay_max = -1;
}
RTCInboundRtpStreamStats::RTCInboundRtpStreamStats(std::string&& id,
                                                   int64_t timestamp_us)
    : RTCRtpStreamStats(std::move(id), timestamp_us) {
  playout_delay_min = -1;
  playout_delay_max = -1;
}

#undef VEXO_STATS_DEFINE_CONSTRUCTORS
#undef VEXO_STATS_DEFINE_TYPE
#undef VEXO_STATS_COUNT_MEMBER
#undef VEXO_STATS_LIST_MEMBER

}  // namespace vexo
