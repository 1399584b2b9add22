// The stats types. Each derives from RTCStats (or RTCRtpStreamStats), has
// one static type name (kType, also its type identity), two constructors
// (id copied or moved, timestamp), a copy constructor copying every member
// with its defined flag and value, and lists its members through
// CollectMembers after its base's. Members are public fields; assigning one
// defines it. Every member starts undefined unless the class says otherwise.
#ifndef STATS_MODEL_RTCSTATS_OBJECTS_H_
#define STATS_MODEL_RTCSTATS_OBJECTS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stats/model/rtc_stats.h"
#include "stats/model/rtcstats_member_lists.h"

// Declares one field per list entry.
#define VEXO_STATS_DECLARE_MEMBER(Class, field, name) Class field{name};

// The operations every stats type overrides.
#define VEXO_STATS_DECLARE_TYPE(Cls)                     \
 public:                                                 \
  static const char kType[];                             \
  Cls(const Cls& other);                                 \
  ~Cls() override;                                       \
  std::unique_ptr<RTCStats> copy() const override;       \
  const char* type() const override;                     \
                                                         \
 protected:                                              \
  std::vector<const RTCStatsMemberBase*> CollectMembers( \
      size_t additional_capacity) const override;        \
                                                         \
 public:

namespace vexo {

// Load of the process and the device, copied unscaled from the
// performance monitor; one per report under the id "RTCPerformance".
class RTCPerformanceStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCPerformanceStats)
  RTCPerformanceStats(const std::string& id, int64_t timestamp_us);
  RTCPerformanceStats(std::string&& id, int64_t timestamp_us);

  VEXO_PERFORMANCE_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// States of the performance controller's unit; one per report under the
// id "RTCPerfController".
class RTCPerfControllerStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCPerfControllerStats)
  RTCPerfControllerStats(const std::string& id, int64_t timestamp_us);
  RTCPerfControllerStats(std::string&& id, int64_t timestamp_us);

  VEXO_PERF_CONTROLLER_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// A certificate of a transport and the id of its issuer's object.
class RTCCertificateStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCCertificateStats)
  RTCCertificateStats(const std::string& id, int64_t timestamp_us);
  RTCCertificateStats(std::string&& id, int64_t timestamp_us);

  VEXO_CERTIFICATE_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One payload type's codec.
class RTCCodecStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCCodecStats)
  RTCCodecStats(const std::string& id, int64_t timestamp_us);
  RTCCodecStats(std::string&& id, int64_t timestamp_us);

  VEXO_CODEC_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One data channel's state and counters.
class RTCDataChannelStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCDataChannelStats)
  RTCDataChannelStats(const std::string& id, int64_t timestamp_us);
  RTCDataChannelStats(std::string&& id, int64_t timestamp_us);

  VEXO_DATA_CHANNEL_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One connection: a local and a remote candidate. "standby_connection"
// is held and copied but not listed, so it never shows in the JSON text.
class RTCIceCandidatePairStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCIceCandidatePairStats)
  RTCIceCandidatePairStats(const std::string& id, int64_t timestamp_us);
  RTCIceCandidatePairStats(std::string&& id, int64_t timestamp_us);

  VEXO_ICE_CANDIDATE_PAIR_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
  // Held but not listed.
  RTCStatsMember<bool> standby_connection{"standby_connection"};
};

// A local or remote ICE candidate. "isRemote" and "deleted" (false) are
// defined from construction on.
class RTCIceCandidateStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCIceCandidateStats)
  RTCIceCandidateStats(const std::string& id,
                       int64_t timestamp_us,
                       bool is_remote);
  RTCIceCandidateStats(std::string&& id, int64_t timestamp_us, bool is_remote);

  VEXO_ICE_CANDIDATE_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// The two candidate forms list the base's members and differ only in type.
class RTCLocalIceCandidateStats : public RTCIceCandidateStats {
 public:
  static const char kType[];
  RTCLocalIceCandidateStats(const std::string& id, int64_t timestamp_us);
  RTCLocalIceCandidateStats(std::string&& id, int64_t timestamp_us);
  RTCLocalIceCandidateStats(const RTCLocalIceCandidateStats& other);
  ~RTCLocalIceCandidateStats() override;
  std::unique_ptr<RTCStats> copy() const override;
  const char* type() const override;
};

class RTCRemoteIceCandidateStats : public RTCIceCandidateStats {
 public:
  static const char kType[];
  RTCRemoteIceCandidateStats(const std::string& id, int64_t timestamp_us);
  RTCRemoteIceCandidateStats(std::string&& id, int64_t timestamp_us);
  RTCRemoteIceCandidateStats(const RTCRemoteIceCandidateStats& other);
  ~RTCRemoteIceCandidateStats() override;
  std::unique_ptr<RTCStats> copy() const override;
  const char* type() const override;
};

// A media stream and the ids of its tracks' objects.
class RTCMediaStreamStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCMediaStreamStats)
  RTCMediaStreamStats(const std::string& id, int64_t timestamp_us);
  RTCMediaStreamStats(std::string&& id, int64_t timestamp_us);

  VEXO_MEDIA_STREAM_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One audio or video track of a sender or receiver. "kind" is defined from
// construction on. Some names are carried by two members each ("agcMode",
// "aec_type_switch_enable", "totalSamplesDuration"); the second of each has
// the field suffix _2.
class RTCMediaStreamTrackStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCMediaStreamTrackStats)
  // "kind" is defined with a copy of `kind` ("audio" or "video"); a null
  // kind leaves it undefined.
  RTCMediaStreamTrackStats(const std::string& id,
                           int64_t timestamp_us,
                           const char* kind = nullptr);
  RTCMediaStreamTrackStats(std::string&& id,
                           int64_t timestamp_us,
                           const char* kind = nullptr);

  VEXO_MEDIA_STREAM_TRACK_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Data channels opened and closed on the peer connection.
class RTCPeerConnectionStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCPeerConnectionStats)
  RTCPeerConnectionStats(const std::string& id, int64_t timestamp_us);
  RTCPeerConnectionStats(std::string&& id, int64_t timestamp_us);

  VEXO_PEER_CONNECTION_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// The first members of every inbound and outbound RTP stream object.
// "isRemote" is defined (false) from construction on.
class RTCRtpStreamStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCRtpStreamStats)
  RTCRtpStreamStats(const std::string& id, int64_t timestamp_us);
  RTCRtpStreamStats(std::string&& id, int64_t timestamp_us);

  VEXO_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One received RTP stream. "playout_delay_min" and "playout_delay_max"
// are defined (-1) from construction on; "jitterbuffer_out_bitrate" is held
// and copied but not listed.
class RTCInboundRtpStreamStats : public RTCRtpStreamStats {
  VEXO_STATS_DECLARE_TYPE(RTCInboundRtpStreamStats)
  RTCInboundRtpStreamStats(const std::string& id, int64_t timestamp_us);
  RTCInboundRtpStreamStats(std::string&& id, int64_t timestamp_us);

  VEXO_INBOUND_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
  // Held but not listed.
  RTCStatsMember<uint32_t> jitterbuffer_out_bitrate{"jitterbuffer_out_bitrate"};
};

// One sent RTP stream. Two members carry the name "mediaBitratebps":
// media_bitratebps (after the frame-drop counters) and media_bitratebps_2.
class RTCOutboundRtpStreamStats : public RTCRtpStreamStats {
  VEXO_STATS_DECLARE_TYPE(RTCOutboundRtpStreamStats)
  RTCOutboundRtpStreamStats(const std::string& id, int64_t timestamp_us);
  RTCOutboundRtpStreamStats(std::string&& id, int64_t timestamp_us);

  VEXO_OUTBOUND_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One transport channel.
class RTCTransportStats : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(RTCTransportStats)
  RTCTransportStats(const std::string& id, int64_t timestamp_us);
  RTCTransportStats(std::string&& id, int64_t timestamp_us);

  VEXO_TRANSPORT_STATS_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Audio levels of one sending or receiving audio stream.
class VexoAudioLevelInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoAudioLevelInfo)
  VexoAudioLevelInfo(const std::string& id, int64_t timestamp_us);
  VexoAudioLevelInfo(std::string&& id, int64_t timestamp_us);

  VEXO_AUDIO_LEVEL_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Header of a stream's statistics. Its "timestamp" member is written
// after the object's own "timestamp".
class VexoStreamHeaderInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoStreamHeaderInfo)
  VexoStreamHeaderInfo(const std::string& id, int64_t timestamp_us);
  VexoStreamHeaderInfo(std::string&& id, int64_t timestamp_us);

  VEXO_STREAM_HEADER_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Summary of one received stream.
class VexoStreamReceiverInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoStreamReceiverInfo)
  VexoStreamReceiverInfo(const std::string& id, int64_t timestamp_us);
  VexoStreamReceiverInfo(std::string&& id, int64_t timestamp_us);

  VEXO_STREAM_RECEIVER_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Summary of one sent stream.
class VexoStreamSenderInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoStreamSenderInfo)
  VexoStreamSenderInfo(const std::string& id, int64_t timestamp_us);
  VexoStreamSenderInfo(std::string&& id, int64_t timestamp_us);

  VEXO_STREAM_SENDER_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Summary of one transport.
class VexoTransportInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoTransportInfo)
  VexoTransportInfo(const std::string& id, int64_t timestamp_us);
  VexoTransportInfo(std::string&& id, int64_t timestamp_us);

  VEXO_TRANSPORT_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One RTP stream of an audio sender: counters, codec and encoder and pacer
// figures. Some members are held and copied but
// not listed.
class VexoAudioSenderStreamInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoAudioSenderStreamInfo)
  VexoAudioSenderStreamInfo(const std::string& id, int64_t timestamp_us);
  VexoAudioSenderStreamInfo(std::string&& id, int64_t timestamp_us);

  VEXO_AUDIO_SENDER_STREAM_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
  // Held but not listed.
  VEXO_AUDIO_SENDER_STREAM_INFO_UNLISTED_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One RTP stream of a video sender: counters, codec, frame figures and
// encoder and pacer figures. Some members are held and copied but
// not listed.
class VexoVideoSenderStreamInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoVideoSenderStreamInfo)
  VexoVideoSenderStreamInfo(const std::string& id, int64_t timestamp_us);
  VexoVideoSenderStreamInfo(std::string&& id, int64_t timestamp_us);

  VEXO_VIDEO_SENDER_STREAM_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
  // Held but not listed.
  VEXO_VIDEO_SENDER_STREAM_INFO_UNLISTED_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// One RTP stream of an audio receiver: counters, codec, stalls, jitter
// buffer and concealment figures. Some members are held and copied but
// not listed.
class VexoAudioReceiverStreamInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoAudioReceiverStreamInfo)
  VexoAudioReceiverStreamInfo(const std::string& id, int64_t timestamp_us);
  VexoAudioReceiverStreamInfo(std::string&& id, int64_t timestamp_us);

  VEXO_AUDIO_RECEIVER_STREAM_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
  // Held but not listed.
  VEXO_AUDIO_RECEIVER_STREAM_INFO_UNLISTED_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// The receive statistics of one video stream.
class VexoVideoReceiverStreamInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoVideoReceiverStreamInfo)
  VexoVideoReceiverStreamInfo(const std::string& id, int64_t timestamp_us);
  VexoVideoReceiverStreamInfo(std::string&& id, int64_t timestamp_us);

  VEXO_VIDEO_RECEIVER_STREAM_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Network meta statistics of a connection: congestion control, probing,
// pacing and RTCP rates. The padding, pacer-drop and over-send members are
// held and copied but not listed.
class VexoMetaNetwork : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoMetaNetwork)
  VexoMetaNetwork(const std::string& id, int64_t timestamp_us);
  VexoMetaNetwork(std::string&& id, int64_t timestamp_us);

  VEXO_META_NETWORK_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
  // Held but not listed.
  VEXO_META_NETWORK_UNLISTED_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// The stream infos a session object owns. Not a stats member: a copy of the
// session (and so RTCStats::copy) starts with an empty list.
template <typename T>
class SessionStreamList {
 public:
  SessionStreamList() = default;
  SessionStreamList(const SessionStreamList&) {}
  SessionStreamList& operator=(const SessionStreamList&) {
    items.clear();
    return *this;
  }
  SessionStreamList(SessionStreamList&&) = default;
  SessionStreamList& operator=(SessionStreamList&&) = default;

  std::vector<T> items;
};

#define VEXO_STATS_DECLARE_SESSION_TYPE(Cls, Members, Stream)             \
  class Cls : public RTCStats {                                           \
    VEXO_STATS_DECLARE_TYPE(Cls)                                          \
    Cls(const std::string& id, int64_t timestamp_us);                     \
    Cls(std::string&& id, int64_t timestamp_us);                          \
                                                                          \
    Members(VEXO_STATS_DECLARE_MEMBER) SessionStreamList<Stream> streams; \
  };

// Session statistics of audio send, video send, audio receive and video
// receive, each with the stream infos of its streams in `streams`.
VEXO_STATS_DECLARE_SESSION_TYPE(VexoAudioSenderSessionInfo,
                                VEXO_AUDIO_SENDER_SESSION_INFO_MEMBERS,
                                VexoAudioSenderStreamInfo)
VEXO_STATS_DECLARE_SESSION_TYPE(VexoVideoSenderSessionInfo,
                                VEXO_VIDEO_SENDER_SESSION_INFO_MEMBERS,
                                VexoVideoSenderStreamInfo)
VEXO_STATS_DECLARE_SESSION_TYPE(VexoAudioReceiverSessionInfo,
                                VEXO_RECEIVER_SESSION_INFO_MEMBERS,
                                VexoAudioReceiverStreamInfo)
VEXO_STATS_DECLARE_SESSION_TYPE(VexoVideoReceiverSessionInfo,
                                VEXO_RECEIVER_SESSION_INFO_MEMBERS,
                                VexoVideoReceiverStreamInfo)
#undef VEXO_STATS_DECLARE_SESSION_TYPE

// The state of one side's audio chain: device volumes and mutes, levels at
// the stages of voice processing, the kinds of gain control, noise
// reduction and echo cancellation, and device capture and playback figures.
class VexoAudioMetadataInfo : public RTCStats {
  VEXO_STATS_DECLARE_TYPE(VexoAudioMetadataInfo)
  VexoAudioMetadataInfo(const std::string& id, int64_t timestamp_us);
  VexoAudioMetadataInfo(std::string&& id, int64_t timestamp_us);

  // One line of short labels with each value, "NA" for an undefined member;
  // at most 1023 characters (a longer text is cut there).
  std::string ToString() const;

  VEXO_AUDIO_METADATA_INFO_MEMBERS(VEXO_STATS_DECLARE_MEMBER)
};

// Earlier spellings of the RTP stream type names.
using RTCInboundRTPStreamStats = RTCInboundRtpStreamStats;
using RTCOutboundRTPStreamStats = RTCOutboundRtpStreamStats;

}  // namespace vexo

#endif  // STATS_MODEL_RTCSTATS_OBJECTS_H_
