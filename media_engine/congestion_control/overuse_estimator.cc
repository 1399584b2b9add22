#include "media_engine/congestion_control/overuse_estimator.h"

#include <algorithm>
#include <cmath>

#include "base/rtc/logging.h"

namespace nbr {

namespace {
constexpr size_t kOveruseMinFramePeriodHistory = 60;
constexpr int32_t kOveruseDeltaCounterMax = 1000;
}  // namespace

OveruseEstimator::OveruseEstimator(const OveruseEstimatorOptions& options)
    : options_(options),
      slope_(options.initial_slope),
      offset_(options.initial_offset),
      prev_offset_(options.initial_offset),
      avg_noise_(options.initial_avg_noise),
      var_noise_(options.initial_var_noise) {
  RestoreInitialCovariance();
  process_noise_[0] = options.initial_process_noise[0];
  process_noise_[1] = options.initial_process_noise[1];
}

void OveruseEstimator::RestoreInitialCovariance() {
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j)
      e_[i][j] = options_.initial_e[i][j];
  }
}

double OveruseEstimator::UpdateMinFramePeriod(double send_delta_ms) {
  if (send_delta_history_.size() >= kOveruseMinFramePeriodHistory)
    send_delta_history_.pop_front();
  double min_frame_period = send_delta_ms;
  for (double delta : send_delta_history_)
    min_frame_period = std::min(min_frame_period, delta);
  send_delta_history_.push_back(send_delta_ms);
  return min_frame_period;
}

void OveruseEstimator::Update(int64_t arrival_delta_ms,
                              double send_delta_ms,
                              int32_t size_delta,
                              DelayState current_state) {
  const double min_frame_period = UpdateMinFramePeriod(send_delta_ms);
  const double t_ts = static_cast<double>(arrival_delta_ms) - send_delta_ms;
  const double fs_delta = size_delta;
  num_of_deltas_ = static_cast<uint16_t>(
      std::min<int32_t>(num_of_deltas_ + 1, kOveruseDeltaCounterMax));

  e_[0][0] += process_noise_[0];
  e_[1][1] += process_noise_[1];
  if ((current_state == kDelayUnderusing && offset_ > prev_offset_) ||
      (current_state == kDelayOverusing && offset_ < prev_offset_))
    e_[1][1] += 10 * process_noise_[1];

  const double h[2] = {fs_delta, 1.0};
  const double eh[2] = {e_[0][0] * h[0] + e_[0][1] * h[1],
                        e_[1][0] * h[0] + e_[1][1] * h[1]};
  const double residual = t_ts - slope_ * h[0] - offset_;
  const double max_residual = 3.0 * std::sqrt(var_noise_);

  if (current_state == kDelayNormal) {
    const double sample = std::fabs(residual) < max_residual
                              ? residual
                              : (residual < 0 ? -max_residual : max_residual);
    const double alpha = num_of_deltas_ > 300 ? 0.998 : 0.99;
    const double beta = std::pow(alpha, min_frame_period * 30.0 / 1000.0);
    avg_noise_ = beta * avg_noise_ + (1 - beta) * sample;
    var_noise_ = beta * var_noise_ +
                 (1 - beta) * (avg_noise_ - sample) * (avg_noise_ - sample);
    if (var_noise_ < 1)
      var_noise_ = 1;
  }

  const double denominator = var_noise_ + h[0] * eh[0] + eh[1];
  const double k[2] = {eh[0] / denominator, eh[1] / denominator};
  const double ikh00 = 1 - k[0] * h[0];
  const double ikh01 = -k[0] * h[1];
  const double ikh10 = -k[1] * h[0];
  const double ikh11 = 1 - k[1] * h[1];
  const double e00 = e_[0][0];
  const double e01 = e_[0][1];
  e_[0][0] = e00 * ikh00 + e_[1][0] * ikh01;
  e_[0][1] = e01 * ikh00 + e_[1][1] * ikh01;
  e_[1][0] = e00 * ikh10 + e_[1][0] * ikh11;
  e_[1][1] = e01 * ikh10 + e_[1][1] * ikh11;

  const bool positive_semi_definite =
      e_[0][0] + e_[1][1] >= 0 &&
      e_[0][0] * e_[1][1] - e_[0][1] * e_[1][0] >= 0 && e_[0][0] >= 0;
  if (!positive_semi_definite) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "The over-use estimator's covariance matrix is no longer "
           "semi-definite.";
    // A covariance that is no longer positive semi-definite drives the
    // gain's denominator to 0 and the offset to NaN, which would hold the
    // detector at normal for good; start the filter's confidence over.
    RestoreInitialCovariance();
  }

  prev_offset_ = offset_;
  slope_ += k[0] * residual;
  offset_ += k[1] * residual;
  if (!std::isfinite(slope_))
    slope_ = options_.initial_slope;
  if (!std::isfinite(offset_))
    offset_ = options_.initial_offset;
}

OveruseThresholdDetector::OveruseThresholdDetector() = default;
OveruseThresholdDetector::~OveruseThresholdDetector() = default;

DelayState OveruseThresholdDetector::Detect(double offset,
                                            double send_delta_ms,
                                            int32_t num_of_deltas,
                                            int64_t /*now_ms*/) {
  if (num_of_deltas < 2)
    return kDelayNormal;
  const double t = std::min(num_of_deltas, 60) * offset;
  hysteresis_.Update(t, threshold_, offset, prev_offset_, send_delta_ms,
                     overusing_time_threshold_);
  prev_offset_ = offset;
  return hysteresis_.state;
}

}  // namespace nbr
