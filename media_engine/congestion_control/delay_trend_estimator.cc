#include "media_engine/congestion_control/delay_trend_estimator.h"

#include <algorithm>
#include <cmath>

namespace nbr {

DelayTrendEstimator::DelayTrendEstimator(uint64_t window_size,
                                         double smoothing_coefficient,
                                         double threshold_gain,
                                         const DelayThresholdConfig& config)
    : window_size_(window_size),
      smoothing_coefficient_(smoothing_coefficient),
      threshold_gain_(threshold_gain) {
  ApplyThresholdConfig(config);
}

DelayTrendEstimator::~DelayTrendEstimator() = default;

void DelayTrendEstimator::ApplyThresholdConfig(
    const DelayThresholdConfig& config) {
  configured_.overuse_time_threshold_ms =
      config.overuse_time_threshold_ms ? config.overuse_time_threshold_ms : 10;
  configured_.min_threshold = config.min_threshold ? config.min_threshold : 6;
  configured_.max_threshold = config.max_threshold ? config.max_threshold : 600;
  overusing_time_threshold_ = configured_.overuse_time_threshold_ms;
  min_threshold_ = configured_.min_threshold;
  max_threshold_ = configured_.max_threshold;
}

void DelayTrendEstimator::Update(double recv_delta_ms,
                                 double send_delta_ms,
                                 int64_t arrival_time_ms) {
  num_of_deltas_ = std::min(num_of_deltas_ + 1, 1000);
  if (first_arrival_time_ms_ == -1)
    first_arrival_time_ms_ = arrival_time_ms;
  accumulated_delay_ += recv_delta_ms - send_delta_ms;
  smoothed_delay_ = smoothing_coefficient_ * smoothed_delay_ +
                    (1 - smoothing_coefficient_) * accumulated_delay_;
  delay_hist_.emplace_back(
      static_cast<double>(arrival_time_ms - first_arrival_time_ms_),
      smoothed_delay_);
  if (delay_hist_.size() > window_size_)
    delay_hist_.pop_front();
  double trend = prev_trend_;
  if (delay_hist_.size() == window_size_) {
    double sum_x = 0;
    double sum_y = 0;
    for (const auto& point : delay_hist_) {
      sum_x += point.first;
      sum_y += point.second;
    }
    const double n = static_cast<double>(delay_hist_.size());
    const double mean_x = sum_x / n;
    const double mean_y = sum_y / n;
    double numerator = 0;
    double denominator = 0;
    for (const auto& point : delay_hist_) {
      numerator += (point.first - mean_x) * (point.second - mean_y);
      denominator += (point.first - mean_x) * (point.first - mean_x);
    }
    if (denominator != 0)
      trend = numerator / denominator;
  }
  Detect(trend, send_delta_ms, arrival_time_ms);
}

void DelayTrendEstimator::Detect(double trend,
                                 double send_delta_ms,
                                 int64_t now_ms) {
  if (num_of_deltas_ < 2) {
    hysteresis_.state = kDelayNormal;
    return;
  }
  const double modified_trend =
      std::min(num_of_deltas_, 60) * trend * threshold_gain_;
  hysteresis_.Update(modified_trend, threshold_, trend, prev_trend_,
                     send_delta_ms, overusing_time_threshold_);
  prev_trend_ = trend;
  UpdateThreshold(modified_trend, now_ms);
}

void DelayTrendEstimator::UpdateThreshold(double modified_trend,
                                          int64_t now_ms) {
  if (last_update_ms_ == -1)
    last_update_ms_ = now_ms;
  const double magnitude = std::fabs(modified_trend);
  if (magnitude > threshold_ + 15) {
    last_update_ms_ = now_ms;
    return;
  }
  const double k = magnitude < threshold_ ? k_down_ : k_up_;
  const int64_t time_delta_ms =
      std::min<int64_t>(now_ms - last_update_ms_, 100);
  threshold_ +=
      k * (magnitude - threshold_) * static_cast<double>(time_delta_ms);
  if (threshold_ <= min_threshold_)
    threshold_ = min_threshold_;
  else if (threshold_ >= max_threshold_)
    threshold_ = max_threshold_;
  last_update_ms_ = now_ms;
}

}  // namespace nbr
