/*
 * Estimates the offset between the local clock and a remote sender's NTP
 * clock from sender-report measurements, for audio/video synchronisation.
 * Each measurement adds an (RTT, offset) sample; an estimate takes the offset
 * of the sample with the smallest RTT and starts a new collection. Thread
 * safe (own mutex).
 */
#ifndef MEDIA_ENGINE_NBR_REMOTE_NTP_TIME_ESTIMATOR_H_
#define MEDIA_ENGINE_NBR_REMOTE_NTP_TIME_ESTIMATOR_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <optional>

#include "base/media/nbr_clock.h"
#include "media_engine/nbr_ntp_offset_sample_list.h"

namespace nbr {

// Linear RTP-timestamp to NTP-milliseconds mapping from two sender reports.
class NBRRtpToNtpEstimator {
 public:
  // Records one sender report; false when it is older than the last one.
  bool UpdateMeasurements(uint32_t ntp_secs,
                          uint32_t ntp_frac,
                          uint32_t rtp_ts);
  // NTP milliseconds of an RTP timestamp, once two reports are known.
  std::optional<int64_t> Estimate(uint32_t rtp_ts) const;
  int measurement_count() const { return count_; }

 private:
  struct Measurement {
    int64_t ntp_ms = 0;
    int64_t rtp = 0;  // Unwrapped.
  };
  Measurement last_;
  Measurement previous_;
  int count_ = 0;
};

class NBRRemoteNtpTimeEstimator {
 public:
  explicit NBRRemoteNtpTimeEstimator(std::shared_ptr<NbrClock> clock);
  virtual ~NBRRemoteNtpTimeEstimator();

  // Adds one sender-report measurement: the report's NTP time, its RTP
  // timestamp, the RTT at the time and the local arrival time (all ms).
  void UpdateRtcpTimestamp(int64_t rtt_ms,
                           uint32_t ntp_secs,
                           uint32_t ntp_frac,
                           uint32_t rtp_ts,
                           int64_t arrival_ms);
  // Offset (local minus remote NTP, ms) of the best sample collected since
  // the last estimate; nullopt when no sample was accepted.
  std::optional<int64_t> EstimateOffsetMs();
  std::optional<int64_t> last_offset_ms() const;
  NbrClock* clock() const { return clock_.get(); }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<NbrClock> clock_;
  NBRRtpToNtpEstimator rtp_to_ntp_;
  NBRNtpOffsetSampleList samples_;
  std::optional<int64_t> last_offset_ms_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_REMOTE_NTP_TIME_ESTIMATOR_H_
