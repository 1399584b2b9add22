#include "base/rtc/rate_statistics.h"

#include <limits>

#include "base/rtc/logging.h"

namespace rtc {

RateStatistics::RateStatistics(int64_t max_window_size_ms,
                               bool one_second_floor,
                               float scale)
    : scale_(scale),
      max_window_size_ms_(max_window_size_ms),
      current_window_size_ms_(max_window_size_ms),
      one_second_floor_(one_second_floor) {}

RateStatistics::RateStatistics(const RateStatistics& other) = default;
RateStatistics::RateStatistics(RateStatistics&& other) = default;
RateStatistics::~RateStatistics() = default;

void RateStatistics::Reset() {
  accumulated_count_ = 0;
  overflow_ = false;
  num_samples_ = 0;
  first_timestamp_ = -1;
  current_window_size_ms_ = max_window_size_ms_;
  buckets_.clear();
}

void RateStatistics::EraseOld(int64_t now_ms) const {
  const int64_t new_oldest_time = now_ms - current_window_size_ms_ + 1;
  while (!buckets_.empty() && buckets_.front().timestamp < new_oldest_time) {
    const Bucket& oldest = buckets_.front();
    accumulated_count_ -= oldest.sum;
    num_samples_ -= oldest.num_samples;
    buckets_.pop_front();
  }
}

void RateStatistics::Update(int64_t count, int64_t now_ms) {
  EraseOld(now_ms);
  if (first_timestamp_ == -1)
    first_timestamp_ = now_ms;

  if (buckets_.empty() || now_ms != buckets_.back().timestamp) {
    if (!buckets_.empty() && now_ms < buckets_.back().timestamp) {
      RTC_LOG(LS_WARNING) << "Timestamp " << now_ms
                          << " is before the last added timestamp in the "
                             "rate window: "
                          << buckets_.back().timestamp << ", aligning to that.";
      now_ms = buckets_.back().timestamp;
    }
    buckets_.emplace_back(now_ms);
  }
  Bucket& last = buckets_.back();
  last.sum += count;
  ++last.num_samples;

  if (std::numeric_limits<int64_t>::max() - accumulated_count_ > count) {
    accumulated_count_ += count;
  } else {
    overflow_ = true;
  }
  ++num_samples_;
}

std::optional<int64_t> RateStatistics::Rate(int64_t now_ms) const {
  EraseOld(now_ms);
  if (first_timestamp_ == -1)
    return std::nullopt;

  int active_window_size = 0;
  if (first_timestamp_ <= now_ms - current_window_size_ms_) {
    active_window_size = static_cast<int>(current_window_size_ms_);
  } else {
    active_window_size = static_cast<int>(now_ms - first_timestamp_ + 1);
  }

  if (num_samples_ == 0 || active_window_size <= 1 ||
      (num_samples_ <= 1 && active_window_size < current_window_size_ms_) ||
      overflow_) {
    return std::nullopt;
  }

  float divisor = (one_second_floor_ && active_window_size < 1000)
                      ? 1000.0f
                      : static_cast<float>(active_window_size);
  float scale = scale_ / divisor;
  float result = static_cast<float>(accumulated_count_) * scale + 0.5f;
  if (result > 9.223372e18f)
    return std::nullopt;
  return static_cast<int64_t>(result);
}

bool RateStatistics::SetWindowSize(int64_t window_size_ms, int64_t now_ms) {
  if (window_size_ms <= 0 || window_size_ms > max_window_size_ms_)
    return false;
  if (first_timestamp_ != -1) {
    // Data older than the new window no longer counts for the active window.
    if (first_timestamp_ < now_ms - window_size_ms)
      first_timestamp_ = now_ms - window_size_ms + 1;
  }
  current_window_size_ms_ = window_size_ms;
  EraseOld(now_ms);
  return true;
}

}  // namespace rtc
