#include "media_engine/estimators/nbr_remote_ntp_time_estimator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"

namespace nbr {

void NtpOffsetFilter::Update(int64_t rtt, int64_t offset, int64_t now) {
  if (last_update_ms_ == 0)
    last_update_ms_ = now;
  samples_.Add(rtt, offset);  // Keeps 1..300 ms RTTs, the 10 lowest.

  const size_t count = samples_.size();
  bool ready;
  if (update_count_ == 0)
    ready = count >= 4;
  else if (update_count_ == 1)
    ready = count >= 5 && now - last_update_ms_ >= 30001;
  else
    ready = count >= 5 && now - last_update_ms_ > update_interval_ms_;
  if (!ready)
    return;

  const int64_t min_rtt = samples_[0].rtt_ms;
  int64_t n = 0;
  int64_t rtt_sum = 0;
  int64_t off_sum = 0;
  for (const NBRNtpOffsetSample& s : samples_) {
    if (s.rtt_ms - min_rtt > 14)
      continue;
    if (update_count_ >= 2 && std::llabs(s.rtt_ms - filtered_rtt_ms_) <= 14 &&
        std::llabs(s.offset_ms - filtered_offset_ms_) > 45) {
      continue;
    }
    ++n;
    rtt_sum += s.rtt_ms;
    off_sum += s.offset_ms;
  }
  if (n < 2) {
    if (update_count_ >= 2)
      RTC_LOG(LS_INFO) << "no enough ntp offset samples.";
    return;
  }
  const int64_t rtt_avg = rtt_sum / n;
  const int64_t off_avg = off_sum / n;
  if (update_count_ >= 2 && rtt_avg - last_rtt_ms_ > 15 && last_used_ > 2) {
    RTC_LOG(LS_DEBUG) << "rtt increase, not change offset, last_rtt:"
                      << filtered_rtt_ms_
                      << ",last_offset:" << filtered_offset_ms_
                      << ",cur_rtt:" << rtt_avg << ",cur_offset:" << off_avg;
    last_update_ms_ = now;
    update_count_ += 1;
    samples_.Clear();
    return;
  }
  RTC_LOG(LS_DEBUG) << "filter success:" << filtered_offset_ms_
                    << ",at rtt:" << filtered_rtt_ms_
                    << ",cur_offset:" << off_avg << ",cur_rtt:" << rtt_avg
                    << ",with samples:" << count << ",use:" << n
                    << ",last use:" << last_used_
                    << ",this:" << static_cast<const void*>(this);
  if (update_count_ < 2) {
    filtered_offset_ms_ = off_avg;
    filtered_rtt_ms_ = rtt_avg;
  } else {
    const int64_t r = filtered_rtt_ms_;
    const int64_t l = last_used_;
    const int64_t denominator = rtt_avg * rtt_avg * l + n * r * r;
    if (denominator != 0) {
      filtered_offset_ms_ =
          (rtt_avg * rtt_avg * l * filtered_offset_ms_ + n * off_avg * r * r) /
          denominator;
    }
    filtered_rtt_ms_ = (r * l + n * rtt_avg) / (n + l);
  }
  last_rtt_ms_ = rtt_avg;
  last_used_ = n;
  last_update_ms_ = now;
  update_count_ += 1;
  samples_.Clear();
}

NBRRemoteNtpTimeEstimator::NBRRemoteNtpTimeEstimator(
    std::shared_ptr<NbrClock> clock,
    std::shared_ptr<NbrClock> ntp_clock)
    : clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      ntp_clock_(std::move(ntp_clock)) {}

NBRRemoteNtpTimeEstimator::~NBRRemoteNtpTimeEstimator() = default;

bool NBRRemoteNtpTimeEstimator::UpdateRtcpTimestamp(int64_t rtt_ms,
                                                    uint32_t ntp_secs,
                                                    uint32_t ntp_frac,
                                                    uint32_t rtp_timestamp,
                                                    int64_t receive_time_ms) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool new_report = false;
  if (!rtp_to_ntp_.UpdateMeasurements(ntp_secs, ntp_frac, rtp_timestamp,
                                      &new_report)) {
    return false;
  }
  if (!new_report)
    return true;
  RtcpMeasurement m;
  m.ntp_time = ntp_frac;
  const int64_t offset = receive_time_ms -
                         static_cast<int64_t>(ntp_secs) * 1000 - rtt_ms / 2 -
                         m.NtpMs();
  offsets_.push_back(offset);
  while (offsets_.size() > 100)
    offsets_.pop_front();
  offset_filter_.Update(rtt_ms, offset, NowMs());
  samples_.Add(rtt_ms, offset);
  return true;
}

int64_t NBRRemoteNtpTimeEstimator::MedianOffsetLocked() const {
  if (offsets_.empty())
    return 0;
  std::vector<int64_t> sorted(offsets_.begin(), offsets_.end());
  const size_t index = static_cast<size_t>(0.5 * (sorted.size() - 1));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(index),
                   sorted.end());
  return sorted[index];
}

int64_t NBRRemoteNtpTimeEstimator::Estimate(uint32_t rtp_timestamp) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int64_t sender_ntp_ms = 0;
  if (!rtp_to_ntp_.Estimate(rtp_timestamp, &sender_ntp_ms))
    return -1;
  int64_t offset = MedianOffsetLocked();
  if (offset_filter_.update_count() > 0 && use_filtered_offset)
    offset = offset_filter_.filtered_offset_ms();
  const int64_t ntp_now_ms =
      (ntp_clock_ ? ntp_clock_->NowNs() : NtpNowNs()) / 1000000;
  return sender_ntp_ms + offset + (ntp_now_ms - NowMs());
}

std::optional<int64_t> NBRRemoteNtpTimeEstimator::GetFilteredOffsetMs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (offset_filter_.update_count() > 0)
    return offset_filter_.filtered_offset_ms();
  return std::nullopt;
}

void NBRRemoteNtpTimeEstimator::SetFilterUpdateIntervalMs(int32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  offset_filter_.set_update_interval_ms(ms);
}

std::optional<int64_t> NBRRemoteNtpTimeEstimator::EstimateOffsetMs() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (samples_.empty())
    return last_offset_ms_;
  last_offset_ms_ = samples_[0].offset_ms;
  samples_.Clear();
  return last_offset_ms_;
}

std::optional<int64_t> NBRRemoteNtpTimeEstimator::last_offset_ms() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return last_offset_ms_;
}

}  // namespace nbr
