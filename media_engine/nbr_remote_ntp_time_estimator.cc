#include "media_engine/nbr_remote_ntp_time_estimator.h"

#include <utility>

namespace nbr {

namespace {

int64_t NtpToMs(uint32_t secs, uint32_t frac) {
  return static_cast<int64_t>(secs) * 1000 +
         static_cast<int64_t>((static_cast<uint64_t>(frac) * 1000) >> 32);
}

}  // namespace

bool NBRRtpToNtpEstimator::UpdateMeasurements(uint32_t ntp_secs,
                                              uint32_t ntp_frac,
                                              uint32_t rtp_ts) {
  Measurement m;
  m.ntp_ms = NtpToMs(ntp_secs, ntp_frac);
  if (count_ > 0) {
    if (m.ntp_ms <= last_.ntp_ms)
      return false;
    // Unwrap against the previous timestamp.
    int64_t diff =
        static_cast<int32_t>(rtp_ts - static_cast<uint32_t>(last_.rtp));
    m.rtp = last_.rtp + diff;
  } else {
    m.rtp = rtp_ts;
  }
  previous_ = last_;
  last_ = m;
  if (count_ < 2)
    ++count_;
  return true;
}

std::optional<int64_t> NBRRtpToNtpEstimator::Estimate(uint32_t rtp_ts) const {
  if (count_ < 2 || last_.rtp == previous_.rtp)
    return std::nullopt;
  const double slope = static_cast<double>(last_.rtp - previous_.rtp) /
                       static_cast<double>(last_.ntp_ms - previous_.ntp_ms);
  int64_t diff =
      static_cast<int32_t>(rtp_ts - static_cast<uint32_t>(last_.rtp));
  return last_.ntp_ms + static_cast<int64_t>(static_cast<double>(diff) / slope);
}

NBRRemoteNtpTimeEstimator::NBRRemoteNtpTimeEstimator(
    std::shared_ptr<NbrClock> clock)
    : clock_(std::move(clock)) {}

NBRRemoteNtpTimeEstimator::~NBRRemoteNtpTimeEstimator() = default;

void NBRRemoteNtpTimeEstimator::UpdateRtcpTimestamp(int64_t rtt_ms,
                                                    uint32_t ntp_secs,
                                                    uint32_t ntp_frac,
                                                    uint32_t rtp_ts,
                                                    int64_t arrival_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!rtp_to_ntp_.UpdateMeasurements(ntp_secs, ntp_frac, rtp_ts))
    return;
  const int64_t offset = arrival_ms - NtpToMs(ntp_secs, ntp_frac) - rtt_ms / 2;
  samples_.Add(rtt_ms, offset);
}

std::optional<int64_t> NBRRemoteNtpTimeEstimator::EstimateOffsetMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (samples_.empty())
    return last_offset_ms_;
  last_offset_ms_ = samples_[0].offset_ms;
  samples_.Clear();
  return last_offset_ms_;
}

std::optional<int64_t> NBRRemoteNtpTimeEstimator::last_offset_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_offset_ms_;
}

}  // namespace nbr
