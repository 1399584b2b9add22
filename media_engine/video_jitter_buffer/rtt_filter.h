/*
 * RttFilter smooths round-trip time samples for the video jitter estimator:
 * an exponential mean and variance that follow a sustained jump or drift
 * after a few consecutive samples and ignore single outliers. It reports the
 * largest sample since the last short-term reset. No lock: the owner
 * serializes the calls.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_RTT_FILTER_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_RTT_FILTER_H_

#include <stdint.h>

namespace nbr {

class RttFilter {
 public:
  static constexpr int32_t kMaxDriftJumpCount = 5;
  static constexpr int64_t kMaxRttMs = 3000;

  RttFilter();
  RttFilter(const RttFilter&) = default;
  RttFilter& operator=(const RttFilter&) = default;

  void Reset();
  void Update(int64_t rtt_ms);
  // The largest sample since the last short-term reset, rounded.
  int64_t RttMs() const;

  double avg_rtt() const { return avg_rtt_; }
  double var_rtt() const { return var_rtt_; }
  int64_t max_rtt() const { return max_rtt_; }
  int32_t jump_count() const { return jump_count_; }
  int32_t drift_count() const { return drift_count_; }
  uint32_t filt_fact_count() const { return filt_fact_count_; }

 private:
  // False when the sample is a jump candidate that is not yet accepted: the
  // caller then restores the previous mean and variance.
  bool JumpDetection(int64_t rtt_ms);
  bool DriftDetection(int64_t rtt_ms);
  void ShortRttFilter(const int64_t* buf, int32_t length);

  bool got_non_zero_update_;
  double avg_rtt_;
  double var_rtt_;
  int64_t max_rtt_;
  uint32_t filt_fact_count_;
  uint32_t filt_fact_max_ = 35;
  double jump_std_devs_ = 2.5;
  double drift_std_devs_ = 3.5;
  int32_t jump_count_;
  int32_t drift_count_;
  int32_t detect_threshold_ = kMaxDriftJumpCount;
  int64_t jump_buf_[kMaxDriftJumpCount];
  int64_t drift_buf_[kMaxDriftJumpCount];
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_RTT_FILTER_H_
