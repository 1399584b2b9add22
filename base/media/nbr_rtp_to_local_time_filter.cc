#include "base/media/nbr_rtp_to_local_time_filter.h"

#include <algorithm>
#include <cmath>

namespace nbr {

namespace {
constexpr int64_t kSilenceResetMs = 10000;
constexpr double kTicksPerMs = 90.0;
constexpr double kBaselineJumpMs = 150.0;
}  // namespace

NbrRtpToLocalTimeFilter::NbrRtpToLocalTimeFilter(int64_t now_ms) {
  ResetLocked(now_ms);
}

void NbrRtpToLocalTimeFilter::Reset(int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  ResetLocked(now_ms);
}

void NbrRtpToLocalTimeFilter::ResetLocked(int64_t now_ms) {
  start_ms_ = now_ms;
  prev_update_ms_ = now_ms;
  w0_ = kTicksPerMs;
  w1_ = 0;
  p00_ = 1;
  p01_ = 0;
  p10_ = 0;
  p11_ = p11_initial_;
  first_after_reset_ = true;
  prev_unwrapped_ = -1;
  prev_wrap_check_ = -1;
  wrap_count_ = 0;
  first_timestamp_ = 0;
  packet_count_ = 0;
  drift_positive_ = 0;
  drift_negative_ = 0;
}

int64_t NbrRtpToLocalTimeFilter::UnwrapLocked(uint32_t timestamp) {
  if (prev_wrap_check_ != -1) {
    const uint32_t previous = static_cast<uint32_t>(prev_wrap_check_);
    if (timestamp<previous&& static_cast<int32_t>(timestamp - previous)> 0) {
      ++wrap_count_;
    } else if (timestamp >= previous &&
               static_cast<int32_t>(previous - timestamp) > 0) {
      --wrap_count_;
    }
  }
  prev_wrap_check_ = timestamp;
  return static_cast<int64_t>(wrap_count_) * 4294967295LL + timestamp;
}

void NbrRtpToLocalTimeFilter::Update(int64_t now_ms, uint32_t timestamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (now_ms - prev_update_ms_ > kSilenceResetMs) {
    ResetLocked(now_ms);
    baseline_samples_ = 0;
  } else {
    prev_update_ms_ = now_ms;
  }
  const int64_t unwrapped = UnwrapLocked(timestamp);
  const double t = static_cast<double>(now_ms - start_ms_);
  if (first_after_reset_) {
    w1_ = -w0_ * t;
    first_timestamp_ = static_cast<uint32_t>(unwrapped);
    first_after_reset_ = false;
  }

  if (max_extrapolation_delay_ms_ >= 0) {
    const double x = static_cast<double>(now_ms) -
                     static_cast<double>(unwrapped) / kTicksPerMs;
    const int64_t n = baseline_samples_;
    if (n == 0) {
      arrival_baseline_ms_ = x;
    } else {
      double a = std::max(0.01, 1.0 / static_cast<double>(n));
      if (a < 0.05 && x < arrival_baseline_ms_)
        a = 0.05;
      double target = (n > 5 && x > arrival_baseline_ms_ + kBaselineJumpMs)
                          ? arrival_baseline_ms_ + kBaselineJumpMs
                          : x;
      arrival_baseline_ms_ += a * (target - arrival_baseline_ms_);
    }
    ++baseline_samples_;
  }

  const double residual =
      static_cast<double>(unwrapped - static_cast<int64_t>(first_timestamp_)) -
      w0_ * t - w1_;

  const double clipped =
      std::min(max_residual_, std::max(-max_residual_, residual));
  drift_positive_ =
      std::max(0.0, drift_positive_ + clipped - accumulated_drift_);
  drift_negative_ =
      std::min(0.0, drift_negative_ + clipped + accumulated_drift_);
  if (drift_positive_ > alarm_threshold_ ||
      drift_negative_ < -alarm_threshold_) {
    drift_positive_ = 0;
    drift_negative_ = 0;
    if (packet_count_ >= startup_packets_) {
      if (limit_rate_jumps_ && std::fabs(w0_ - last_accepted_rate_) > 2)
        w0_ = last_accepted_rate_;
      last_accepted_rate_ = w0_;
      p11_ = p11_initial_;
    }
  }

  // Reordered frames do not update the fit.
  if (prev_unwrapped_ == -1 || prev_unwrapped_ <= unwrapped) {
    const double pt0 = p00_ * t + p01_;
    const double pt1 = p10_ * t + p11_;
    const double d = pt1 + pt0 * t + lambda_;
    const double k0 = pt0 / d;
    const double k1 = pt1 / d;
    w0_ += k0 * residual;
    w1_ += k1 * residual;
    const double h0 = t * p00_ + p10_;  // (h^T P)_0
    const double h1 = t * p01_ + p11_;  // (h^T P)_1
    const double n00 = (p00_ - k0 * h0) / lambda_;
    const double n01 = (p01_ - k0 * h1) / lambda_;
    const double n10 = (p10_ - k1 * h0) / lambda_;
    const double n11 = (p11_ - k1 * h1) / lambda_;
    p00_ = n00;
    p01_ = n01;
    p10_ = n10;
    p11_ = n11;
    prev_unwrapped_ = unwrapped;
    if (packet_count_ < startup_packets_)
      ++packet_count_;
  }
}

int64_t NbrRtpToLocalTimeFilter::ExtrapolateLocalTime(uint32_t timestamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  const double unwrapped = static_cast<double>(UnwrapLocked(timestamp));
  int64_t local = -1;
  if (packet_count_ == 0) {
    local = -1;
  } else if (packet_count_ < startup_packets_) {
    local =
        static_cast<int64_t>(
            (unwrapped - static_cast<double>(prev_unwrapped_)) / kTicksPerMs +
            0.5) +
        prev_update_ms_;
  } else if (w0_ < 0.001) {
    local = start_ms_;
  } else {
    local = static_cast<int64_t>(
        (unwrapped - static_cast<double>(first_timestamp_) - w1_) / w0_ +
        static_cast<double>(start_ms_) + 0.5);
  }
  if (max_extrapolation_delay_ms_ >= 0) {
    const int64_t b = static_cast<int64_t>(unwrapped / kTicksPerMs +
                                           arrival_baseline_ms_ + 0.5);
    if (local < b)
      return b;
    return std::min(local, b + max_extrapolation_delay_ms_);
  }
  return local;
}

void NbrRtpToLocalTimeFilter::SetMaxExtrapolationDelay(int delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_extrapolation_delay_ms_ = delay_ms < 0 ? -1 : delay_ms;
}

void NbrRtpToLocalTimeFilter::SetLimitRateJumps(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_rate_jumps_ = enabled;
}

}  // namespace nbr
