#include "base/media/nbr_locked_metrics.h"

#include <algorithm>

namespace nbr {

NbrCounter::NbrCounter(int32_t maximum, int32_t minimum, int32_t initial)
    : maximum_(maximum), minimum_(minimum), current_(initial) {}

void NbrCounter::Set(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = value;
}

void NbrCounter::Add(int32_t amount) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = static_cast<int32_t>(static_cast<uint32_t>(current_) +
                                  static_cast<uint32_t>(amount));
}

void NbrCounter::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = 0;
  last_taken_ = 0;
}

int32_t NbrCounter::TakeDelta() {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(current_) -
                                       static_cast<uint32_t>(last_taken_));
  last_taken_ = current_;
  if (delta > maximum_)
    return maximum_;
  return std::max(delta, minimum_);
}

NbrHistogram::NbrHistogram(uint32_t maximum_value,
                           uint32_t capacity,
                           uint32_t bucket_width)
    : buckets_(maximum_value / (bucket_width ? bucket_width : 1) + 1, 0),
      ring_(static_cast<size_t>(capacity) + 1),
      width_(bucket_width ? bucket_width : 1),
      clock_(new NbrSteadyClock()) {}

void NbrHistogram::SetClock(NbrClock* clock) {
  if (!clock)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  clock_.reset(clock);
}

size_t NbrHistogram::SampleCountLocked() const {
  if (write_index_ >= oldest_index_)
    return write_index_ - oldest_index_;
  return write_index_ + ring_.size() - oldest_index_;
}

void NbrHistogram::Add(uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t bucket = std::min<uint32_t>(
      value / width_, static_cast<uint32_t>(buckets_.size() - 1));
  ring_[write_index_] = {bucket, NowMsLocked()};
  ++buckets_[bucket];
  write_index_ = (write_index_ + 1) % ring_.size();
  if (write_index_ == oldest_index_) {
    --buckets_[ring_[oldest_index_].first];
    oldest_index_ = (oldest_index_ + 1) % ring_.size();
  }
}

int NbrHistogram::Percentile(int window_ms, float fraction) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t cutoff = NowMsLocked() - window_ms;
  if (cutoff >= 0) {
    while (oldest_index_ != write_index_ &&
           ring_[oldest_index_].second < cutoff) {
      --buckets_[ring_[oldest_index_].first];
      oldest_index_ = (oldest_index_ + 1) % ring_.size();
    }
  }
  const size_t n = SampleCountLocked();
  if (n == 0)
    return 0;
  float scaled = static_cast<float>(n) * fraction;
  uint32_t target = static_cast<uint32_t>(static_cast<double>(scaled) + 0.5);
  if (target == 0)
    target = 1;
  uint32_t sum = 0;
  size_t result = buckets_.size();
  for (size_t i = 0; i < buckets_.size(); ++i) {
    sum += static_cast<uint32_t>(buckets_[i]);
    if (sum >= target) {
      result = i;
      break;
    }
  }
  return static_cast<int>(result * width_);
}

NbrMovingAverage::NbrMovingAverage(size_t size)
    : history_(size > 0 ? size : 1, 0) {}

void NbrMovingAverage::Add(int32_t value) {
  ++count_;
  const size_t slot = count_ % history_.size();
  if (count_ > history_.size())
    sum_ -= history_[slot];
  sum_ += value;
  history_[slot] = value;
}

size_t NbrMovingAverage::Size() const {
  return static_cast<size_t>(std::min<uint64_t>(count_, history_.size()));
}

int64_t NbrMovingAverage::AverageRoundedDown() const {
  if (count_ == 0)
    return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(sum_) / Size());
}

int64_t NbrMovingAverage::AverageRounded() const {
  if (count_ == 0)
    return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(sum_) + Size() / 2) /
                              Size());
}

double NbrMovingAverage::AverageExact() const {
  if (count_ == 0)
    return 0;
  return static_cast<double>(sum_) / static_cast<double>(Size());
}

void NbrMovingAverage::Reset() {
  count_ = 0;
  sum_ = 0;
}

}  // namespace nbr
