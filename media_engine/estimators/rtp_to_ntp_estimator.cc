#include "media_engine/estimators/rtp_to_ntp_estimator.h"

#include <cmath>

#include "base/rtc/logging.h"

namespace nbr {

int64_t RtcpMeasurement::NtpMs() const {
  const int64_t secs = static_cast<int64_t>(ntp_time >> 32);
  const double frac = static_cast<double>(ntp_time & 0xffffffffu);
  return secs * 1000 + static_cast<int64_t>(frac / 4294967.296 + 0.5);
}

int64_t RtpToNtpEstimator::Unwrap(uint32_t value) {
  if (last_unwrapped_ < 0) {
    last_unwrapped_ = value;
    return last_unwrapped_;
  }
  const int64_t last = last_unwrapped_;
  const uint32_t last_low = static_cast<uint32_t>(last);
  const uint32_t d = value - last_low;
  if (d == 0)
    return last;
  int64_t result;
  if (d < 0x80000000u || (d == 0x80000000u && value > last_low)) {
    result = last + d;
  } else {
    result = last + d - (int64_t{1} << 32);
    if (last + d < (int64_t{1} << 32))
      result = last + d;
  }
  last_unwrapped_ = result;
  return result;
}

bool RtpToNtpEstimator::UpdateMeasurements(uint32_t ntp_secs,
                                           uint32_t ntp_frac,
                                           uint32_t rtp_timestamp,
                                           bool* new_rtcp_sr) {
  if (new_rtcp_sr)
    *new_rtcp_sr = false;
  const int64_t u = Unwrap(rtp_timestamp);
  RtcpMeasurement m;
  m.ntp_time = (static_cast<uint64_t>(ntp_secs) << 32) | ntp_frac;
  m.unwrapped_rtp_timestamp = u;
  for (const RtcpMeasurement& stored : measurements_) {
    if (stored.ntp_time == m.ntp_time || stored.unwrapped_rtp_timestamp == u)
      return true;
  }
  if (m.ntp_time == 0)
    return false;

  bool invalid = false;
  if (!measurements_.empty()) {
    const RtcpMeasurement& newest = measurements_.front();
    const int64_t old_ms = newest.NtpMs();
    const int64_t new_ms = m.NtpMs();
    const int64_t old_u = newest.unwrapped_rtp_timestamp;
    const bool ntp_ok = new_ms > old_ms && new_ms <= old_ms + 3600000;
    const bool rtp_ok = u > old_u && u - old_u <= (int64_t{1} << 25);
    invalid = !ntp_ok || !rtp_ok;
    if (ntp_ok && u <= old_u) {
      RTC_LOG(LS_WARNING)
          << "Newer RTCP SR report with older RTP timestamp in measurement, "
             "dropping";
    }
  }
  if (invalid) {
    const int32_t before = consecutive_invalid_samples_++;
    if (before < 2)
      return false;
    RTC_LOG(LS_WARNING) << "Multiple consecutively invalid RTCP SR reports, "
                           "clearing measurements.";
    measurements_.clear();
    params_valid_ = false;
  }
  consecutive_invalid_samples_ = 0;
  if (measurements_.size() >= kMaxMeasurements)
    measurements_.pop_back();
  measurements_.push_front(m);
  if (new_rtcp_sr)
    *new_rtcp_sr = true;
  UpdateParameters();
  return true;
}

void RtpToNtpEstimator::UpdateParameters() {
  if (measurements_.size() < 2)
    return;
  double mean_x = 0;
  double mean_y = 0;
  for (const RtcpMeasurement& m : measurements_) {
    mean_x += static_cast<double>(m.unwrapped_rtp_timestamp);
    mean_y += static_cast<double>(m.NtpMs());
  }
  const double n = static_cast<double>(measurements_.size());
  mean_x /= n;
  mean_y /= n;
  double var = 0;
  double cov = 0;
  for (const RtcpMeasurement& m : measurements_) {
    const double dx = static_cast<double>(m.unwrapped_rtp_timestamp) - mean_x;
    const double dy = static_cast<double>(m.NtpMs()) - mean_y;
    var += dx * dx;
    cov += dx * dy;
  }
  if (std::fabs(var) < 1e-8)
    return;
  const double slope = cov / var;
  frequency_khz_ = 1.0 / slope;
  offset_ms_ = mean_y - slope * mean_x;
  params_valid_ = true;
}

bool RtpToNtpEstimator::Estimate(uint32_t rtp_timestamp, int64_t* ntp_ms) {
  if (!params_valid_)
    return false;
  const int64_t u = Unwrap(rtp_timestamp);
  const double e = static_cast<double>(u) / frequency_khz_ + offset_ms_ + 0.5;
  if (e < 0)
    return false;
  if (ntp_ms)
    *ntp_ms = static_cast<int64_t>(e);
  return true;
}

}  // namespace nbr
