// Measures how fast data gets through from the packets the remote side
// acknowledged: arrivals are cut into fixed windows and the per-window rates
// smoothed by a Bayesian filter whose trust in a sample falls as the sample
// deviates from the estimate.
//
// No lock; the delay-based estimator serialises calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_ACKED_THROUGHPUT_ESTIMATOR_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_ACKED_THROUGHPUT_ESTIMATOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class ThroughputWindowEstimator {
 public:
  virtual ~ThroughputWindowEstimator();
  virtual void Update(int64_t now_ms, int32_t octets);
  virtual std::optional<uint32_t> Bitrate() const;
  virtual void ExpectFastRateChange();
  std::optional<uint32_t> PeekRate() const;

  float estimate_kbps() const { return estimate_kbps_; }
  float variance() const { return variance_; }

 private:
  void AddToWindow(int32_t octets);

  int32_t window_sum_ = 0;
  int32_t initial_window_ms_ = 500;
  int32_t window_ms_ = 150;
  double uncertainty_scale_ = 10.0;
  int64_t current_window_ms_ = 0;
  int64_t prev_time_ms_ = -1;
  float estimate_kbps_ = -1.0f;
  float variance_ = 50.0f;
};

class AckedThroughputEstimator {
 public:
  AckedThroughputEstimator();
  ~AckedThroughputEstimator();

  // The records of the received packets of one feedback, in feedback order.
  void IncomingPacketFeedback(const std::vector<SentPacketRecord>& records);
  std::optional<uint32_t> Bitrate() const;
  std::optional<uint32_t> PeekRate() const;
  void SetAlrEndedTime(int64_t time_ms);

  const ThroughputWindowEstimator& window() const { return *window_; }

 private:
  bool has_alr_end_time_ = false;
  int64_t alr_end_time_ms_ = 0;
  std::unique_ptr<ThroughputWindowEstimator> window_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_ACKED_THROUGHPUT_ESTIMATOR_H_
