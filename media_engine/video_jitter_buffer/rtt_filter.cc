#include "media_engine/video_jitter_buffer/rtt_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nbr {

RttFilter::RttFilter() {
  Reset();
}

void RttFilter::Reset() {
  got_non_zero_update_ = false;
  avg_rtt_ = 0;
  var_rtt_ = 0;
  max_rtt_ = 0;
  filt_fact_count_ = 1;
  jump_count_ = 0;
  drift_count_ = 0;
  for (int32_t i = 0; i < kMaxDriftJumpCount; ++i) {
    jump_buf_[i] = 0;
    drift_buf_[i] = 0;
  }
}

void RttFilter::Update(int64_t rtt_ms) {
  if (!got_non_zero_update_) {
    if (rtt_ms == 0)
      return;
    got_non_zero_update_ = true;
  }
  // Larger values are treated as measurement errors.
  rtt_ms = std::min(rtt_ms, kMaxRttMs);

  double filt_factor = 0;
  if (filt_fact_count_ > 1) {
    filt_factor = static_cast<double>(filt_fact_count_ - 1) /
                  static_cast<double>(filt_fact_count_);
  }
  filt_fact_count_ = std::min(filt_fact_count_ + 1, filt_fact_max_);

  const double old_avg = avg_rtt_;
  const double old_var = var_rtt_;
  avg_rtt_ = filt_factor * avg_rtt_ + (1 - filt_factor) * rtt_ms;
  const double dev = rtt_ms - avg_rtt_;
  var_rtt_ = filt_factor * var_rtt_ + (1 - filt_factor) * dev * dev;
  max_rtt_ = std::max(rtt_ms, max_rtt_);

  if (!JumpDetection(rtt_ms) || !DriftDetection(rtt_ms)) {
    // Not yet a confirmed jump: the sample does not move the filter.
    avg_rtt_ = old_avg;
    var_rtt_ = old_var;
  }
}

bool RttFilter::JumpDetection(int64_t rtt_ms) {
  const double diff_from_avg = avg_rtt_ - rtt_ms;
  if (std::fabs(diff_from_avg) > jump_std_devs_ * std::sqrt(var_rtt_)) {
    const int32_t diff_sign = diff_from_avg >= 0 ? 1 : -1;
    const int32_t jump_count_sign = jump_count_ >= 0 ? 1 : -1;
    if (diff_sign != jump_count_sign) {
      // A jump in the other direction restarts the count.
      jump_count_ = 0;
    }
    if (std::abs(jump_count_) < kMaxDriftJumpCount) {
      jump_buf_[std::abs(jump_count_)] = rtt_ms;
      jump_count_ += diff_sign;
    }
    if (std::abs(jump_count_) >= detect_threshold_) {
      ShortRttFilter(jump_buf_, std::abs(jump_count_));
      filt_fact_count_ = detect_threshold_ + 1;
      jump_count_ = 0;
    } else {
      return false;
    }
  } else {
    jump_count_ = 0;
  }
  return true;
}

bool RttFilter::DriftDetection(int64_t rtt_ms) {
  if (max_rtt_ - avg_rtt_ > drift_std_devs_ * std::sqrt(var_rtt_)) {
    if (drift_count_ < kMaxDriftJumpCount) {
      drift_buf_[drift_count_] = rtt_ms;
      drift_count_++;
    }
    if (drift_count_ >= detect_threshold_) {
      ShortRttFilter(drift_buf_, drift_count_);
      filt_fact_count_ = detect_threshold_ + 1;
      drift_count_ = 0;
    }
  } else {
    drift_count_ = 0;
  }
  return true;
}

void RttFilter::ShortRttFilter(const int64_t* buf, int32_t length) {
  if (length == 0)
    return;
  max_rtt_ = 0;
  avg_rtt_ = 0;
  for (int32_t i = 0; i < length; ++i) {
    max_rtt_ = std::max(buf[i], max_rtt_);
    avg_rtt_ += buf[i];
  }
  avg_rtt_ = avg_rtt_ / static_cast<double>(length);
}

int64_t RttFilter::RttMs() const {
  return static_cast<int64_t>(max_rtt_ + 0.5);
}

}  // namespace nbr
