#include "media_engine/video_jitter_buffer/nbr_net_jitter_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_net_jitter_estimator {

constexpr double kResetSlope = 1.0 / 64000.0;
constexpr double kResetNoiseVariance = 4.0;
constexpr double kResetAvgFrameSize = 500;
constexpr double kResetFrameSizeVariance = 100;
constexpr double kBasicNoiseStdDevs = 2.33;
constexpr int64_t kRetransmissionResetMs = 60000000;  // As compared, in ms.
constexpr int64_t kRetransmissionWindowMs = 60000;
constexpr uint32_t kStartupSamples = 30;
constexpr uint32_t kStartupFrameSizes = 5;

}  // namespace nbr_net_jitter_estimator

NBRNetJitterEstimator::NBRNetJitterEstimator(std::shared_ptr<NbrClock> clock)
    : clock_(std::move(clock)) {
  if (!clock_)
    clock_ = std::make_shared<NbrSteadyClock>();
  Reset();
}

NBRNetJitterEstimator::~NBRNetJitterEstimator() = default;

int64_t NBRNetJitterEstimator::NowMs() const {
  return clock_->NowNs() / 1000000;
}

void NBRNetJitterEstimator::Reset() {
  namespace k = nbr_net_jitter_estimator;
  theta_[0] = k::kResetSlope;
  theta_[1] = 0;
  var_noise_ = k::kResetNoiseVariance;
  theta_cov_[0][0] = 1e-4;
  theta_cov_[0][1] = theta_cov_[1][0] = 0;
  theta_cov_[1][1] = 1e2;
  q_cov_[0][0] = 2.5e-10;
  q_cov_[0][1] = q_cov_[1][0] = 0;
  q_cov_[1][1] = 1e-10;
  avg_frame_size_ = k::kResetAvgFrameSize;
  var_frame_size_ = k::kResetFrameSizeVariance;
  max_frame_size_ = k::kResetAvgFrameSize;
  startup_frame_size_sum_ = 0;
  startup_frame_size_count_ = 0;
  last_update_time_ = -1;
  prev_estimate_ = -1.0;
  prev_frame_size_ = 0;
  avg_noise_ = 0;
  alpha_count_ = 1;
  filter_jitter_estimate_ = 0;
  startup_count_ = 0;
  latest_nack_timestamp_ = 0;
  nack_count_ = 0;
  rtt_filter_.Reset();
  for (size_t i = 0; i < kFrameIntervalWindow; ++i)
    interval_samples_[i] = 0;
  interval_count_ = 0;
  interval_next_ = 0;
  interval_sum_ = 0;
}

void NBRNetJitterEstimator::PushFrameInterval(uint64_t interval_ms) {
  if (interval_count_ == kFrameIntervalWindow) {
    interval_sum_ -= static_cast<double>(interval_samples_[interval_next_]);
  } else {
    ++interval_count_;
  }
  interval_samples_[interval_next_] = interval_ms;
  interval_sum_ += static_cast<double>(interval_ms);
  interval_next_ = (interval_next_ + 1) % kFrameIntervalWindow;
}

double NBRNetJitterEstimator::NoiseThreshold() const {
  const double s = std::sqrt(var_noise_);
  double t;
  if (low_delay_mode_ && s > 70) {
    t = (s - 70) * low_delay_noise_std_devs_ +
        70 * num_std_dev_delay_outlier_noise_;
  } else {
    t = s * num_std_dev_delay_outlier_noise_;
  }
  return std::max(1.0, t - noise_offset_ms_);
}

double NBRNetJitterEstimator::CalculateEstimate() {
  double frame_term = theta_[0] * (max_frame_size_ - avg_frame_size_);
  if (max_jitter_by_frame_bps_var_ms_ >= 0) {
    if (frame_term > 20 && low_delay_noise_std_devs_ <
                               nbr_net_jitter_estimator::kBasicNoiseStdDevs) {
      frame_term = low_delay_noise_std_devs_ /
                       nbr_net_jitter_estimator::kBasicNoiseStdDevs *
                       (frame_term - 20) +
                   20;
    }
    frame_term = std::min(static_cast<double>(max_jitter_by_frame_bps_var_ms_),
                          frame_term);
  }
  double estimate = frame_term + NoiseThreshold();
  if (estimate < 1.0)
    estimate = prev_estimate_ > 0.01 ? prev_estimate_ : 1.0;
  estimate = std::min(estimate, 10000.0);
  prev_estimate_ = estimate;
  return estimate;
}

void NBRNetJitterEstimator::AddFrameSample(int64_t frame_delay_ms,
                                           uint32_t frame_size,
                                           bool incomplete) {
  namespace k = nbr_net_jitter_estimator;
  if (frame_size == 0)
    return;
  if (startup_frame_size_count_ < k::kStartupFrameSizes) {
    startup_frame_size_sum_ += frame_size;
    ++startup_frame_size_count_;
  } else if (startup_frame_size_count_ == k::kStartupFrameSizes) {
    avg_frame_size_ = static_cast<double>(startup_frame_size_sum_) /
                      static_cast<double>(k::kStartupFrameSizes);
    ++startup_frame_size_count_;
  }

  if (!incomplete || frame_size > avg_frame_size_) {
    const double avg = phi_ * avg_frame_size_ + (1 - phi_) * frame_size;
    if (frame_size < avg_frame_size_ + 2 * std::sqrt(var_frame_size_)) {
      // Only frames of ordinary size move the average.
      avg_frame_size_ = avg;
    }
    const double dev = frame_size - avg;
    var_frame_size_ =
        std::max(phi_ * var_frame_size_ + (1 - phi_) * dev * dev, 1.0);
  }
  max_frame_size_ =
      std::max(psi_ * max_frame_size_, static_cast<double>(frame_size));

  if (prev_frame_size_ == 0) {
    prev_frame_size_ = frame_size;
    return;
  }
  const int32_t delta_frame_size =
      static_cast<int32_t>(frame_size - prev_frame_size_);
  prev_frame_size_ = frame_size;

  const double sqrt_noise = std::sqrt(var_noise_);
  const int64_t bound =
      static_cast<int64_t>(time_deviation_upper_bound_ * sqrt_noise + 0.5);
  frame_delay_ms = std::max(std::min(frame_delay_ms, bound), -bound);

  const double deviation =
      frame_delay_ms - (theta_[0] * delta_frame_size + theta_[1]);
  if (std::fabs(deviation) < num_std_dev_delay_outlier_ * sqrt_noise ||
      frame_size > avg_frame_size_ + num_std_dev_frame_size_outlier_ *
                                         std::sqrt(var_frame_size_)) {
    UpdateNoise(deviation, incomplete);
    if ((deviation >= 0 || !incomplete) &&
        delta_frame_size > -0.25 * max_frame_size_) {
      UpdateChannel(static_cast<double>(frame_delay_ms), delta_frame_size);
    }
  } else {
    // An outlier moves the noise by a bounded amount only.
    const double limited = num_std_dev_delay_outlier_ * sqrt_noise;
    UpdateNoise(deviation >= 0 ? limited : -limited, incomplete);
  }

  if (startup_count_ >= k::kStartupSamples) {
    filter_jitter_estimate_ = CalculateEstimate();
  } else {
    ++startup_count_;
  }
}

void NBRNetJitterEstimator::UpdateNoise(double d, bool incomplete) {
  const int64_t now = NowMs();
  if (last_update_time_ != -1)
    PushFrameInterval(static_cast<uint64_t>(now - last_update_time_));
  last_update_time_ = now;

  double alpha =
      static_cast<double>(alpha_count_ - 1) / static_cast<double>(alpha_count_);
  alpha_count_ = std::min(alpha_count_ + 1, alpha_count_max_);

  const double fps = GetFrameRate();
  if (fps > 0.0) {
    double rate_scale = 30.0 / fps;
    if (alpha_count_ < nbr_net_jitter_estimator::kStartupSamples) {
      rate_scale = (alpha_count_ * rate_scale + (30.0 - alpha_count_)) / 30.0;
    }
    alpha = std::pow(alpha, rate_scale);
    const double e = CalculateEstimate();
    const double diff = d - avg_noise_;
    if (diff * diff > var_noise_) {
      if (low_delay_mode_ && low_delay_adaptive_max_ms_ > e + 10) {
        if (e + 10 > low_delay_adaptive_min_ms_) {
          const double max_sq =
              static_cast<double>(low_delay_adaptive_max_ms_) *
              low_delay_adaptive_max_ms_;
          const double min_sq =
              static_cast<double>(low_delay_adaptive_min_ms_) *
              low_delay_adaptive_min_ms_;
          const double k = (1 - low_delay_jitter_up_alpha_) / (max_sq - min_sq);
          alpha = alpha * ((1 - k * max_sq) + k * (e + 10) * (e + 10));
        } else {
          alpha = alpha * low_delay_jitter_up_alpha_;
        }
      }
    } else if (low_delay_mode_ &&
               last_low_jitter_update_ms_ + low_jitter_update_interval_ms_ >
                   now) {
      return;
    }
    last_low_jitter_update_ms_ = now;
  }

  const double avg_noise = alpha * avg_noise_ + (1 - alpha) * d;
  const double var_noise =
      alpha * var_noise_ + (1 - alpha) * (d - avg_noise_) * (d - avg_noise_);
  if (!incomplete || var_noise > var_noise_) {
    avg_noise_ = avg_noise;
    var_noise_ = var_noise;
  }
  if (var_noise_ < 1.0)
    var_noise_ = 1.0;
}

void NBRNetJitterEstimator::UpdateChannel(double frame_delay_ms,
                                          int32_t delta_frame_size) {
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j)
      theta_cov_[i][j] += q_cov_[i][j];
  }
  if (max_frame_size_ < 1.0)
    return;
  const double change = delta_frame_size;
  const double mh[2] = {theta_cov_[0][0] * change + theta_cov_[0][1],
                        theta_cov_[1][0] * change + theta_cov_[1][1]};
  // Small size changes are noisy measurements of the slope.
  const double sigma = std::max(
      1.0, (300.0 * std::exp(-std::fabs(change) / max_frame_size_) + 1) *
               std::sqrt(var_noise_));
  const double s = change * mh[0] + mh[1] + sigma;
  if (s > -1e-9 && s < 1e-9)
    return;
  const double kalman[2] = {mh[0] / s, mh[1] / s};
  const double residual = frame_delay_ms - (change * theta_[0] + theta_[1]);
  theta_[0] += kalman[0] * residual;
  theta_[1] += kalman[1] * residual;
  if (theta_[0] < theta_low_)
    theta_[0] = theta_low_;

  const double t00 = theta_cov_[0][0];
  const double t01 = theta_cov_[0][1];
  theta_cov_[0][0] =
      (1 - kalman[0] * change) * t00 - kalman[0] * theta_cov_[1][0];
  theta_cov_[0][1] =
      (1 - kalman[0] * change) * t01 - kalman[0] * theta_cov_[1][1];
  theta_cov_[1][0] =
      (1 - kalman[1]) * theta_cov_[1][0] - kalman[1] * change * t00;
  theta_cov_[1][1] =
      (1 - kalman[1]) * theta_cov_[1][1] - kalman[1] * change * t01;
}

int NBRNetJitterEstimator::GetJitterEstimateMs(double rtt_multiplier) {
  rtc::CritScope lock(&crit_);
  const int64_t now = NowMs();
  double jitter = CalculateEstimate() + 10.0;
  if (static_cast<uint64_t>(now - latest_nack_timestamp_) >
      static_cast<uint64_t>(nbr_net_jitter_estimator::kRetransmissionResetMs)) {
    nack_count_ = 0;
  }
  jitter = std::max(filter_jitter_estimate_, jitter);

  if (low_delay_mode_) {
    const double peaks =
        StallCountTerm(now) +
        (StallPeakTerm(now) + RetransmissionTerm(now, rtt_multiplier));
    jitter =
        std::max(jitter, std::min(peaks, jitter + low_delay_max_peek_add_ms_));
  } else {
    if (nack_count_ >= nack_limit_) {
      const int64_t rtt = rtt_filter_.RttMs();
      if (rtt <= 1999)
        jitter += static_cast<double>(rtt) * rtt_multiplier;
    }
    if (!frame_rate_scaling_disabled_) {
      const double fps = GetFrameRate();
      if (fps < 5.0) {
        // No measured rate yet (0 fps) leaves the value as it is.
        if (fps != 0.0)
          return 0;
      } else if (fps < 10.0) {
        jitter = jitter * (fps - 5.0) * 0.2;
      }
    }
  }
  return static_cast<int>(std::max(jitter, 0.0) + 0.5);
}

double NBRNetJitterEstimator::RetransmissionTerm(int64_t now_ms,
                                                 double rtt_multiplier) {
  while (
      !nack_fifo_.empty() &&
      (nack_fifo_.size() > kMaxRecords ||
       nack_fifo_.front() + nbr_net_jitter_estimator::kRetransmissionWindowMs <
           now_ms)) {
    nack_fifo_.pop_front();
  }
  const size_t n = nack_fifo_.size();
  const double ratio =
      n < nack_limit_ ? static_cast<double>(n) / nack_limit_ : 1.0;
  const double rtt = std::max(20, static_cast<int>(smoothed_rtt_));
  return std::min(40.0, rtt * rtt_multiplier * ratio);
}

double NBRNetJitterEstimator::StallCountTerm(int64_t now_ms) {
  if (GetFrameRate() <= 7.0)
    return 0;
  const int64_t timeout = stall_count_timeout_ms_;
  while (!stall_fifo_.empty() &&
         (stall_fifo_.size() > kMaxRecords ||
          stall_fifo_.front().first + timeout < now_ms)) {
    stall_fifo_.pop_front();
  }
  if (stall_fifo_.empty())
    return 0;
  double ratio = static_cast<double>(stall_fifo_.size()) / stall_divisor_;
  const int64_t third = timeout / 3;
  const int64_t age = now_ms - stall_fifo_.back().first;
  if (age > third && timeout > third) {
    ratio = ratio * (1 - 0.6 * static_cast<double>(age - third) /
                             static_cast<double>(timeout - third));
  }
  return ratio * 30;
}

double NBRNetJitterEstimator::StallPeakTerm(int64_t now_ms) {
  if (stall_records_.empty())
    return 0;
  const int64_t timeout = stall_count_timeout_ms_;
  while (!stall_records_.empty() &&
         (stall_records_.size() > kMaxRecords ||
          (stall_records_.front().first + timeout < now_ms &&
           now_ms > stall_records_.back().first + 0.6 * timeout))) {
    stall_records_.pop_front();
  }
  if (stall_records_.size() < 3)
    return 0;
  const int64_t third = timeout / 3;
  double largest = 0.0001;
  double second = 0.0001;
  for (const auto& record : stall_records_) {
    const int32_t age = static_cast<int32_t>(now_ms - record.first);
    double weight = 1.0;
    if (age >= timeout) {
      weight = 0.4;
    } else if (age > third) {
      weight = 1 - 0.6 * static_cast<double>(age - third) /
                       static_cast<double>(timeout - third);
    }
    const double value = record.second * weight;
    if (value > largest) {
      second = largest;
      largest = value;
    } else if (value > second) {
      second = value;
    }
  }
  return second;
}

void NBRNetJitterEstimator::OnFrameRetransmitted() {
  rtc::CritScope lock(&crit_);
  if (nack_count_ < nack_limit_)
    ++nack_count_;
  const int64_t now = NowMs();
  latest_nack_timestamp_ = now;
  if (low_delay_mode_) {
    nack_fifo_.push_back(now);
    while (nack_fifo_.size() > kMaxRecords)
      nack_fifo_.pop_front();
  }
}

void NBRNetJitterEstimator::OnStall(int32_t current_delay_ms, double stall_ms) {
  rtc::CritScope lock(&crit_);
  const int64_t now = NowMs();
  // Only the newest records are ever read; older ones are dropped here so
  // the lists stay bounded also when the low-delay mode never reads them.
  stall_fifo_.emplace_back(now, stall_ms);
  while (stall_fifo_.size() > kMaxRecords)
    stall_fifo_.pop_front();
  stall_records_.emplace_back(now, current_delay_ms + stall_ms);
  while (stall_records_.size() > kMaxRecords)
    stall_records_.pop_front();

  const double e = CalculateEstimate();
  const int64_t whole = static_cast<int64_t>(e);
  if (whole <= 179) {
    AddFrameSample(static_cast<int64_t>(whole * 0.7 + 54 + 0.5),
                   static_cast<uint32_t>(avg_frame_size_), false);
  }
}

void NBRNetJitterEstimator::UpdateRtt(int64_t rtt_ms) {
  rtt_filter_.Update(rtt_ms);
  const double c = static_cast<double>(std::min<int64_t>(rtt_ms, 250));
  smoothed_rtt_ += (c - smoothed_rtt_) * (c > smoothed_rtt_ ? 0.2 : 0.1);
}

double NBRNetJitterEstimator::GetFrameRate() {
  if (interval_count_ == 0)
    return 0;
  const double mean = interval_sum_ / static_cast<double>(interval_count_);
  if (mean == 0.0)
    return 0;
  return std::min(200.0, 1000.0 / mean);
}

double NBRNetJitterEstimator::GetExpectedFrameIntervalMs() {
  const double fps = GetFrameRate();
  if (fps > 1.0)
    return 1000.0 / std::min(60.0, fps) + 0.5;
  return 1000.0;
}

void NBRNetJitterEstimator::GetStatistics(int32_t* inverse_slope,
                                          int32_t* offset_ms,
                                          int32_t* noise_threshold_ms,
                                          int32_t* max_frame_size,
                                          int32_t* avg_frame_size) {
  if (inverse_slope)
    *inverse_slope = static_cast<int32_t>(1.0 / (theta_[0] + 1e-9));
  if (offset_ms)
    *offset_ms = static_cast<int32_t>(theta_[1]);
  if (noise_threshold_ms)
    *noise_threshold_ms = static_cast<int32_t>(NoiseThreshold());
  if (max_frame_size)
    *max_frame_size = static_cast<int32_t>(max_frame_size_);
  if (avg_frame_size)
    *avg_frame_size = static_cast<int32_t>(avg_frame_size_);
}

void NBRNetJitterEstimator::SetFastAdaptation(bool enable) {
  psi_ = enable ? 0.985 : 0.9999;
  alpha_count_max_ = enable ? 66 : 400;
}

void NBRNetJitterEstimator::SetFrameRateScalingDisabled(bool disabled) {
  frame_rate_scaling_disabled_ = disabled;
}

void NBRNetJitterEstimator::SetLowDelayMode(bool enable) {
  low_delay_mode_ = enable;
  alpha_count_max_ = 400;
  nack_limit_ = 5;
}

namespace nbr_net_jitter_estimator {

void WarnUnequal(const char* name,
                 double requested,
                 const char* member,
                 double stored) {
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << name << requested << member << stored << " is Unequal! ";
}

void WarnUnequalInt(const char* name,
                    int32_t requested,
                    const char* member,
                    int32_t stored) {
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << name << requested << member << stored << " is Unequal! ";
}

template <typename T>
T Limit(T value, T low, T high) {
  return std::min(std::max(value, low), high);
}

}  // namespace nbr_net_jitter_estimator

void NBRNetJitterEstimator::SetLowDelayJitterUpAlpha(float value) {
  namespace k = nbr_net_jitter_estimator;
  low_delay_jitter_up_alpha_ = k::Limit(value, 0.8f, 0.9999f);
  if (low_delay_jitter_up_alpha_ != value) {
    k::WarnUnequal("low_delay_jitter_up_alpha ", value,
                   " low_delay_jitter_up_alpha_ ", low_delay_jitter_up_alpha_);
  }
}

void NBRNetJitterEstimator::SetLowDelayNoiseStdDevs(float value) {
  namespace k = nbr_net_jitter_estimator;
  low_delay_noise_std_devs_ = k::Limit(value, 0.5f, 5.0f);
  if (low_delay_noise_std_devs_ != value) {
    k::WarnUnequal("low_delay_noise_std_devs ", value,
                   " low_delay_noise_std_devs_ ", low_delay_noise_std_devs_);
  }
  if (value > num_std_dev_delay_outlier_noise_)
    num_std_dev_delay_outlier_noise_ = value;
}

void NBRNetJitterEstimator::SetLowDelayAdaptiveRangeMs(float min_ms,
                                                       float max_ms) {
  namespace k = nbr_net_jitter_estimator;
  low_delay_adaptive_min_ms_ = k::Limit(min_ms, 1.0f, 3000.0f);
  if (low_delay_adaptive_min_ms_ != min_ms) {
    k::WarnUnequal("low_delay_adaptive_min_ms ", min_ms,
                   " low_delay_adaptive_min_ms_ ", low_delay_adaptive_min_ms_);
  }
  float stored_max = k::Limit(max_ms, 100.0f, 5000.0f);
  if (!(stored_max > low_delay_adaptive_min_ms_))
    stored_max = low_delay_adaptive_min_ms_ + 100;
  low_delay_adaptive_max_ms_ = stored_max;
  if (low_delay_adaptive_max_ms_ != max_ms) {
    k::WarnUnequal("low_delay_adaptive_max_ms ", max_ms,
                   " low_delay_adaptive_max_ms_ ", low_delay_adaptive_max_ms_);
  }
}

void NBRNetJitterEstimator::SetLowDelayMaxPeekAddMs(float value) {
  namespace k = nbr_net_jitter_estimator;
  low_delay_max_peek_add_ms_ = k::Limit(value, 0.1f, 5000.0f);
  if (low_delay_max_peek_add_ms_ != value) {
    k::WarnUnequal("low_delay_max_peek_add_ms ", value,
                   " low_delay_max_peek_add_ms_ ", low_delay_max_peek_add_ms_);
  }
}

void NBRNetJitterEstimator::SetLowJitterUpdateIntervalMs(int32_t value) {
  namespace k = nbr_net_jitter_estimator;
  low_jitter_update_interval_ms_ = k::Limit(value, 0, 500);
  if (low_jitter_update_interval_ms_ != value) {
    k::WarnUnequalInt("low_jitter_update_interval_ms ", value,
                      " low_jitter_update_interval_ms_ ",
                      low_jitter_update_interval_ms_);
  }
}

void NBRNetJitterEstimator::SetMaxJitterByFrameBpsVarMs(int32_t value) {
  namespace k = nbr_net_jitter_estimator;
  max_jitter_by_frame_bps_var_ms_ = value < 0 ? -1 : std::min(value, 3000);
  if (max_jitter_by_frame_bps_var_ms_ != value) {
    k::WarnUnequalInt("max_jitter_by_frame_bps_var_ms ", value,
                      " max_jitter_by_frame_bps_var_ms_ ",
                      max_jitter_by_frame_bps_var_ms_);
  }
}

void NBRNetJitterEstimator::SetStallCountTimeoutMs(int32_t value) {
  namespace k = nbr_net_jitter_estimator;
  stall_count_timeout_ms_ = k::Limit(value, 10000, 200000);
  if (stall_count_timeout_ms_ != value) {
    k::WarnUnequalInt("stall_count_timeout_ms ", value,
                      "stall_count_timeout_ms_ ", stall_count_timeout_ms_);
  }
}

NBRNetInterFrameDelay::NBRNetInterFrameDelay(int64_t now_ms) {
  Reset(now_ms);
}

void NBRNetInterFrameDelay::Reset(int64_t /*now_ms*/) {
  wrap_count_ = 0;
  prev_timestamp_ = 0;
  prev_wall_ms_ = 0;
  last_ts_gap_ms_ = 0;
  window_.clear();
}

bool NBRNetInterFrameDelay::CalculateDelay(uint32_t timestamp,
                                           int64_t* delay,
                                           int64_t now_ms) {
  int64_t unused = 0;
  if (!delay)
    delay = &unused;
  if (prev_wall_ms_ == 0) {
    // First frame: nothing to compare with.
    prev_wall_ms_ = now_ms;
    prev_timestamp_ = timestamp;
    *delay = 0;
    return true;
  }
  const int32_t prev_wrap_count = wrap_count_;
  if (timestamp < prev_timestamp_) {
    if (static_cast<int32_t>(timestamp - prev_timestamp_) > 0)
      ++wrap_count_;
  } else if (static_cast<int32_t>(prev_timestamp_ - timestamp) > 0) {
    --wrap_count_;
  }
  const int32_t wraps = wrap_count_ - prev_wrap_count;
  if (wraps < 0 || (wraps == 0 && timestamp < prev_timestamp_)) {
    // An older frame than the previous one: refused, state unchanged.
    wrap_count_ = prev_wrap_count;
    *delay = 0;
    return false;
  }
  const int64_t ticks = static_cast<int64_t>(timestamp) -
                        static_cast<int64_t>(prev_timestamp_) +
                        static_cast<int64_t>(wraps) * (int64_t{1} << 32);
  last_ts_gap_ms_ = static_cast<int64_t>(ticks / 90.0 + 0.5);
  int64_t frame_delay = now_ms - prev_wall_ms_ - last_ts_gap_ms_;
  prev_timestamp_ = timestamp;
  prev_wall_ms_ = now_ms;

  if (window_ms_ > 0) {
    window_.emplace_back(static_cast<int32_t>(frame_delay), timestamp);
    const uint32_t span_ticks =
        static_cast<uint32_t>(static_cast<int64_t>(window_ms_) * 90000 / 1000);
    while (!window_.empty() &&
           (static_cast<uint32_t>(timestamp - window_.front().second) >
                span_ticks ||
            window_.size() > kMaxWindowEntries)) {
      window_.pop_front();
    }
    int32_t sum = 0;
    for (const auto& entry : window_)
      sum = static_cast<int32_t>(static_cast<uint32_t>(sum) +
                                 static_cast<uint32_t>(entry.first));
    frame_delay = sum;
  }
  *delay = frame_delay;
  return true;
}

}  // namespace nbr
