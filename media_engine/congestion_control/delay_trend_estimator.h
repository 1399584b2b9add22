// The send side's delay-gradient detector: accumulates arrival-minus-send
// deltas into a delay curve, fits a line through its last points and turns
// the slope into a DelayState against an adaptive threshold.
//
// No lock; one owner serialises all calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_DELAY_TREND_ESTIMATOR_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_DELAY_TREND_ESTIMATOR_H_

#include <cstdint>
#include <deque>
#include <utility>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

// A 0 in a field selects the default (6, 600 and 10 ms).
struct DelayThresholdConfig {
  uint16_t min_threshold = 0;
  uint16_t max_threshold = 0;
  uint16_t overuse_time_threshold_ms = 0;
};

class DelayIncreaseDetectorInterface {
 public:
  virtual ~DelayIncreaseDetectorInterface() = default;
  virtual void ApplyThresholdConfig(const DelayThresholdConfig& config) = 0;
  virtual void Update(double recv_delta_ms,
                      double send_delta_ms,
                      int64_t arrival_time_ms) = 0;
  virtual DelayState State() const = 0;
  virtual void SetMinThreshold(double value) = 0;
  virtual void RestoreMinThreshold() = 0;
};

class DelayTrendEstimator : public DelayIncreaseDetectorInterface {
 public:
  DelayTrendEstimator(uint64_t window_size,
                      double smoothing_coefficient,
                      double threshold_gain,
                      const DelayThresholdConfig& config);
  ~DelayTrendEstimator() override;

  void ApplyThresholdConfig(const DelayThresholdConfig& config) override;
  void Update(double recv_delta_ms,
              double send_delta_ms,
              int64_t arrival_time_ms) override;
  DelayState State() const override { return hysteresis_.state; }
  void SetMinThreshold(double value) override { min_threshold_ = value; }
  void RestoreMinThreshold() override {
    min_threshold_ = configured_.min_threshold;
  }

  double threshold() const { return threshold_; }
  double min_threshold() const { return min_threshold_; }
  double max_threshold() const { return max_threshold_; }
  double previous_trend() const { return prev_trend_; }

 private:
  void Detect(double trend, double send_delta_ms, int64_t now_ms);
  void UpdateThreshold(double modified_trend, int64_t now_ms);

  uint64_t window_size_;
  double smoothing_coefficient_;
  double threshold_gain_;
  int32_t num_of_deltas_ = 0;
  int64_t first_arrival_time_ms_ = -1;
  double accumulated_delay_ = 0;
  double smoothed_delay_ = 0;
  std::deque<std::pair<double, double>> delay_hist_;
  double k_up_ = 0.0087;
  double k_down_ = 0.039;
  double overusing_time_threshold_ = 10;
  double min_threshold_ = 6;
  double max_threshold_ = 600;
  double threshold_ = 12.5;
  int64_t last_update_ms_ = -1;
  double prev_trend_ = 0;
  OveruseHysteresis hysteresis_;
  DelayThresholdConfig configured_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_DELAY_TREND_ESTIMATOR_H_
