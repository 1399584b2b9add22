/*
 * RtpToNtpEstimator learns, from the (NTP time, RTP timestamp) pairs of one
 * stream's RTCP sender reports, which sender NTP time belongs to any RTP
 * timestamp of that stream: a least-squares line over the last 20 reports.
 * No lock: the owner serializes the calls.
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_RTP_TO_NTP_ESTIMATOR_H_
#define MEDIA_ENGINE_ESTIMATORS_RTP_TO_NTP_ESTIMATOR_H_

#include <stddef.h>
#include <stdint.h>

#include <list>

namespace nbr {

struct RtcpMeasurement {
  uint64_t ntp_time = 0;  // Seconds in the upper, fraction in the lower half.
  int64_t unwrapped_rtp_timestamp = 0;
  // NTP time in ms, rounded to the nearest ms.
  int64_t NtpMs() const;
};

class RtpToNtpEstimator {
 public:
  static constexpr size_t kMaxMeasurements = 20;

  RtpToNtpEstimator() = default;

  // Adds one sender report. True when it is stored or already known
  // (`new_rtcp_sr` tells which); false when it was dropped.
  bool UpdateMeasurements(uint32_t ntp_secs,
                          uint32_t ntp_frac,
                          uint32_t rtp_timestamp,
                          bool* new_rtcp_sr);
  // Sender NTP time in ms of the timestamp; false without a fit or when the
  // result would be negative.
  bool Estimate(uint32_t rtp_timestamp, int64_t* ntp_ms);

  bool params_valid() const { return params_valid_; }
  double frequency_khz() const { return frequency_khz_; }
  size_t measurement_count() const { return measurements_.size(); }
  // Unwraps against the previous value and remembers the result.
  int64_t Unwrap(uint32_t rtp_timestamp);

 private:
  void UpdateParameters();

  int32_t consecutive_invalid_samples_ = 0;
  std::list<RtcpMeasurement> measurements_;  // Newest first.
  bool params_valid_ = false;
  double frequency_khz_ = 0;
  double offset_ms_ = 0;
  int64_t last_unwrapped_ = -1;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_RTP_TO_NTP_ESTIMATOR_H_
