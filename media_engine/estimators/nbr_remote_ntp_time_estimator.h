/*
 * NBRRemoteNtpTimeEstimator relates a remote sender's clocks to the local
 * ones. It owns an RtpToNtpEstimator (sender NTP time of any RTP timestamp)
 * and estimates the offset between the sender's NTP clock and the local
 * clock from the sender reports' arrival times and the round-trip time: a
 * moving median of the last 100 offsets and a filtered offset taken from
 * the low-RTT samples (NtpOffsetFilter). Together they turn an RTP timestamp
 * into the local wall-clock capture time. Every operation takes the
 * estimator's recursive lock; `use_filtered_offset` is written by the owner.
 * The steady clock is injected (shared); the wall (NTP) clock may be too.
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_NBR_REMOTE_NTP_TIME_ESTIMATOR_H_
#define MEDIA_ENGINE_ESTIMATORS_NBR_REMOTE_NTP_TIME_ESTIMATOR_H_

#include <stdint.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/media/nbr_clock.h"
#include "media_engine/estimators/nbr_ntp_offset_sample_list.h"
#include "media_engine/estimators/rtp_to_ntp_estimator.h"

namespace nbr {

// The former name of the RTP-to-NTP estimator.
using NBRRtpToNtpEstimator = RtpToNtpEstimator;

// Filters the sender-to-local clock offset over samples with a low RTT.
class NtpOffsetFilter {
 public:
  // One sample (rtt, offset) at local time `now_ms`.
  void Update(int64_t rtt_ms, int64_t offset_ms, int64_t now_ms);

  int64_t filtered_rtt_ms() const { return filtered_rtt_ms_; }
  int64_t filtered_offset_ms() const { return filtered_offset_ms_; }
  int64_t update_count() const { return update_count_; }
  int64_t last_used() const { return last_used_; }
  size_t sample_count() const { return samples_.size(); }
  void set_update_interval_ms(int64_t ms) { update_interval_ms_ = ms; }

 private:
  int64_t filtered_rtt_ms_ = 0;
  int64_t filtered_offset_ms_ = 0;
  int64_t last_used_ = 0;
  int64_t last_rtt_ms_ = 0;
  int64_t last_update_ms_ = 0;
  int64_t update_count_ = 0;
  int64_t update_interval_ms_ = 60000;
  NBRNtpOffsetSampleList samples_;
};

class NBRRemoteNtpTimeEstimator {
 public:
  // `ntp_clock` gives the wall-clock time since the NTP epoch; null reads
  // the system clock.
  explicit NBRRemoteNtpTimeEstimator(
      std::shared_ptr<NbrClock> clock,
      std::shared_ptr<NbrClock> ntp_clock = nullptr);
  virtual ~NBRRemoteNtpTimeEstimator();

  // One sender report with its local arrival time (steady-clock ms); false
  // when the report was rejected.
  bool UpdateRtcpTimestamp(int64_t rtt_ms,
                           uint32_t ntp_secs,
                           uint32_t ntp_frac,
                           uint32_t rtp_timestamp,
                           int64_t receive_time_ms);
  // Local wall-clock capture time in NTP ms; -1 when unknown.
  int64_t Estimate(uint32_t rtp_timestamp);
  std::optional<int64_t> GetFilteredOffsetMs() const;
  void SetFilterUpdateIntervalMs(int32_t ms);

  // Offset (local minus remote NTP, ms) of the lowest-RTT sample collected
  // since the last call; the previous value when nothing new was accepted.
  std::optional<int64_t> EstimateOffsetMs();
  std::optional<int64_t> last_offset_ms() const;
  NbrClock* clock() const { return clock_.get(); }

  bool use_filtered_offset = false;

 private:
  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  int64_t MedianOffsetLocked() const;

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<NbrClock> clock_;
  std::shared_ptr<NbrClock> ntp_clock_;
  std::deque<int64_t> offsets_;  // The last 100 offsets.
  RtpToNtpEstimator rtp_to_ntp_;
  NtpOffsetFilter offset_filter_;
  NBRNtpOffsetSampleList samples_;
  std::optional<int64_t> last_offset_ms_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_NBR_REMOTE_NTP_TIME_ESTIMATOR_H_
