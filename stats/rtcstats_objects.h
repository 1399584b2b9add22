// The kinds of stats objects and their id-valued members (the members
// through which one stats object refers to others).
#ifndef STATS_RTCSTATS_OBJECTS_H_
#define STATS_RTCSTATS_OBJECTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/rtc_stats.h"

namespace vexo {

class RTCCertificateStats : public RTCStats {
 public:
  static const char kType[];  // "certificate"
  RTCCertificateStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> issuer_certificate_id{"issuerCertificateId"};
};

class RTCCodecStats : public RTCStats {
 public:
  static const char kType[];  // "codec"
  RTCCodecStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }
};

class RTCDataChannelStats : public RTCStats {
 public:
  static const char kType[];  // "data-channel"
  RTCDataChannelStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }
};

class RTCIceCandidatePairStats : public RTCStats {
 public:
  static const char kType[];  // "candidate-pair"
  RTCIceCandidatePairStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> transport_id{"transportId"};

  RTCStatsMember<std::string> local_candidate_id{"localCandidateId"};

  RTCStatsMember<std::string> remote_candidate_id{"remoteCandidateId"};
};

class RTCLocalIceCandidateStats : public RTCStats {
 public:
  static const char kType[];  // "local-candidate"
  RTCLocalIceCandidateStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> transport_id{"transportId"};
};

class RTCRemoteIceCandidateStats : public RTCStats {
 public:
  static const char kType[];  // "remote-candidate"
  RTCRemoteIceCandidateStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> transport_id{"transportId"};
};

class RTCMediaStreamStats : public RTCStats {
 public:
  static const char kType[];  // "stream"
  RTCMediaStreamStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::vector<std::string>> track_ids{"trackIds"};
};

class RTCMediaStreamTrackStats : public RTCStats {
 public:
  static const char kType[];  // "track"
  RTCMediaStreamTrackStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }
};

class RTCPeerConnectionStats : public RTCStats {
 public:
  static const char kType[];  // "peer-connection"
  RTCPeerConnectionStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }
};

class RTCInboundRTPStreamStats : public RTCStats {
 public:
  static const char kType[];  // "inbound-rtp"
  RTCInboundRTPStreamStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> associate_stats_id{"associateStatsId"};

  RTCStatsMember<std::string> track_id{"trackId"};

  RTCStatsMember<std::string> transport_id{"transportId"};

  RTCStatsMember<std::string> codec_id{"codecId"};
};

class RTCOutboundRTPStreamStats : public RTCStats {
 public:
  static const char kType[];  // "outbound-rtp"
  RTCOutboundRTPStreamStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> associate_stats_id{"associateStatsId"};

  RTCStatsMember<std::string> track_id{"trackId"};

  RTCStatsMember<std::string> transport_id{"transportId"};

  RTCStatsMember<std::string> codec_id{"codecId"};
};

class RTCTransportStats : public RTCStats {
 public:
  static const char kType[];  // "transport"
  RTCTransportStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  const char* type() const override { return kType; }

  RTCStatsMember<std::string> rtcp_transport_stats_id{"rtcpTransportStatsId"};

  RTCStatsMember<std::string> selected_candidate_pair_id{
      "selectedCandidatePairId"};

  RTCStatsMember<std::string> local_certificate_id{"localCertificateId"};

  RTCStatsMember<std::string> remote_certificate_id{"remoteCertificateId"};
};

}  // namespace vexo

#endif  // STATS_RTCSTATS_OBJECTS_H_
