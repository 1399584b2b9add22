// Collects the acknowledged packets of each probe cluster and, once enough of
// a cluster has arrived, computes the rate the path sustained.
//
// No lock; each owner serialises its calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_PROBE_BITRATE_ESTIMATOR_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_PROBE_BITRATE_ESTIMATOR_H_

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class NBRProbeBitrateEstimator {
 public:
  // A receive rate above this many times the send rate is not trusted.
  static constexpr float kMaxValidRatio = 2.0f;
  // All packets received within one millisecond, in order.
  static constexpr int32_t kInOrderBurstBitrate = 500000;

  NBRProbeBitrateEstimator();
  ~NBRProbeBitrateEstimator();

  // The estimate in bps, or -1 when the cluster gives none (yet).
  int32_t HandleProbeAndEstimateBitrate(const SentPacketRecord& record);
  std::optional<int32_t> FetchAndResetLastEstimatedBitrate();
  void SetMinOctetsFactor(float factor) { min_octets_factor_ = factor; }

  size_t cluster_count() const { return clusters_.size(); }

 private:
  struct ProbeCluster {
    int32_t probe_count = 0;
    int64_t first_send_ms = std::numeric_limits<int64_t>::max();
    int64_t last_send_ms = 0;
    int64_t first_receive_ms = std::numeric_limits<int64_t>::max();
    int64_t last_receive_ms = 0;
    int32_t size_last_send = 0;
    int32_t size_first_receive = 0;
    int32_t size_total = 0;
    int64_t last_sequence_number = -1;
    bool in_order = true;
  };

  std::map<int32_t, ProbeCluster> clusters_;
  std::optional<int32_t> last_estimate_;
  float min_octets_factor_ = 1.0f;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_PROBE_BITRATE_ESTIMATOR_H_
