// Decides when the sender should send probe clusters: exponentially at
// start-up, once when the configured maximum rises and once after a sudden
// large drop of the estimate. Every operation returns the clusters to ask of
// the pacer; nothing is sent here.
//
// No lock; the owner serialises calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_PROBE_CONTROLLER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_PROBE_CONTROLLER_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class NBRProbeController {
 public:
  enum State : int32_t {
    kNotProbed = 0,
    kWaitingForProbingResult = 1,
    kProbingDone = 2,
  };

  NBRProbeController();

  void Reset(int64_t now_ms);
  void SetClusterSize(int32_t duration_ms, int32_t probe_count);
  std::vector<ProbeClusterRequest> SetBitrates(int64_t min_bitrate_bps,
                                               int64_t start_bitrate_bps,
                                               int64_t max_bitrate_bps,
                                               int64_t now_ms);
  std::vector<ProbeClusterRequest> SetEstimatedBitrate(int64_t bitrate_bps,
                                                       int64_t now_ms);
  std::vector<ProbeClusterRequest> RequestProbe(int64_t now_ms);
  std::vector<ProbeClusterRequest> Process(int64_t now_ms);
  void SetProbingDone() { state_ = kProbingDone; }

  State state() const { return state_; }
  int64_t min_bitrate_to_probe_further() const {
    return min_bitrate_to_probe_further_;
  }

 private:
  std::vector<ProbeClusterRequest> InitiateProbing(
      int64_t now_ms,
      std::initializer_list<int64_t> bitrates,
      bool probe_further);

  State state_ = kNotProbed;
  int64_t min_bitrate_to_probe_further_ = 0;
  int64_t time_last_probing_ms_ = 0;
  int64_t estimated_bitrate_ = 0;
  int64_t start_bitrate_ = 0;
  int64_t max_bitrate_ = 0;
  int64_t last_drop_probe_ms_ = 0;
  int64_t time_of_last_large_drop_ms_ = 0;
  int64_t bitrate_before_last_large_drop_ = 0;
  int32_t cluster_duration_ms_ = 30;
  int32_t cluster_probe_count_ = 10;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_PROBE_CONTROLLER_H_
