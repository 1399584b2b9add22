// Two-state Kalman filter of the receive-side estimator: from each
// packet-group delta it estimates the arrival-time growth per octet of size
// difference (slope) and the queuing-delay trend (offset).
//
// No lock; the receive-side estimator serialises calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_OVERUSE_ESTIMATOR_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_OVERUSE_ESTIMATOR_H_

#include <cstdint>
#include <deque>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

struct OveruseEstimatorOptions {
  double initial_slope = 8.0 / 512.0;
  double initial_offset = 0;
  double initial_e[2][2] = {{100, 0}, {0, 1e-1}};
  double initial_process_noise[2] = {1e-13, 1e-3};
  double initial_avg_noise = 0.0;
  double initial_var_noise = 50;
};

class OveruseEstimator {
 public:
  explicit OveruseEstimator(const OveruseEstimatorOptions& options);

  // `current_state` is the detector's state before this packet.
  void Update(int64_t arrival_delta_ms,
              double send_delta_ms,
              int32_t size_delta,
              DelayState current_state);

  double offset() const { return offset_; }
  double slope() const { return slope_; }
  uint16_t num_of_deltas() const { return num_of_deltas_; }
  double var_noise() const { return var_noise_; }
  double avg_noise() const { return avg_noise_; }
  double e(int row, int column) const { return e_[row][column]; }

 private:
  double UpdateMinFramePeriod(double send_delta_ms);
  void RestoreInitialCovariance();

  OveruseEstimatorOptions options_;
  uint16_t num_of_deltas_ = 0;
  double slope_;
  double offset_;
  double prev_offset_;
  double e_[2][2];
  double process_noise_[2];
  double avg_noise_;
  double var_noise_;
  std::deque<double> send_delta_history_;
};

// Turns the estimator's offset into a DelayState against a fixed threshold.
class OveruseThresholdDetector {
 public:
  OveruseThresholdDetector();
  virtual ~OveruseThresholdDetector();

  DelayState Detect(double offset,
                    double send_delta_ms,
                    int32_t num_of_deltas,
                    int64_t now_ms);
  DelayState State() const { return hysteresis_.state; }

 private:
  double overusing_time_threshold_ = 100;
  double threshold_ = 12.5;
  double prev_offset_ = 0;
  OveruseHysteresis hysteresis_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_OVERUSE_ESTIMATOR_H_
