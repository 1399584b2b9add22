#ifndef BASE_MEDIA_NBR_RTP_TO_LOCAL_TIME_FILTER_H_
#define BASE_MEDIA_NBR_RTP_TO_LOCAL_TIME_FILTER_H_

#include <cstdint>
#include <mutex>

namespace nbr {

// Estimates from the 90 kHz RTP timestamps of arriving video frames and
// their local arrival times (ms) the local time at which any timestamp is to
// be expected: a two-state Kalman fit of clock rate and offset, with
// timestamp unwrapping, drift detection, a reset after 10 s of silence and an
// optional bound to a smoothed earliest-arrival line. Thread-safe.
class NbrRtpToLocalTimeFilter {
 public:
  explicit NbrRtpToLocalTimeFilter(int64_t now_ms);

  void Reset(int64_t now_ms);
  void Update(int64_t now_ms, uint32_t timestamp);
  // -1 when nothing was fed since the last reset.
  int64_t ExtrapolateLocalTime(uint32_t timestamp);
  // >= 0 bounds answers to the arrival baseline plus that many ms; < 0 off.
  void SetMaxExtrapolationDelay(int delay_ms);
  void SetLimitRateJumps(bool enabled);

  double clock_rate() const { return w0_; }
  int32_t wrap_count() const { return wrap_count_; }

 private:
  void ResetLocked(int64_t now_ms);
  int64_t UnwrapLocked(uint32_t timestamp);

  std::mutex mutex_;
  double w0_ = 90.0;
  double w1_ = 0.0;
  double p00_ = 1, p01_ = 0, p10_ = 0, p11_ = 0;
  int64_t start_ms_ = 0;
  int64_t prev_update_ms_ = 0;
  uint32_t first_timestamp_ = 0;
  int32_t wrap_count_ = 0;
  int64_t prev_unwrapped_ = -1;
  int64_t prev_wrap_check_ = -1;
  double lambda_ = 1.0;
  bool first_after_reset_ = true;
  uint32_t packet_count_ = 0;
  uint32_t startup_packets_ = 2;
  double drift_positive_ = 0;
  double drift_negative_ = 0;
  double alarm_threshold_ = 60000;
  double accumulated_drift_ = 6600;
  double max_residual_ = 7000;
  double p11_initial_ = 1e10;
  double last_accepted_rate_ = 90.0;
  bool limit_rate_jumps_ = false;
  double arrival_baseline_ms_ = 0;
  int64_t baseline_samples_ = 0;
  int32_t max_extrapolation_delay_ms_ = -1;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_RTP_TO_LOCAL_TIME_FILTER_H_
