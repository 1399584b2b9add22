#include "media_engine/video_jitter_buffer/decode_time_filter.h"

#include <iterator>

namespace nbr {

PercentileTracker::PercentileTracker(float percentile)
    : percentile_(percentile), cursor_(set_.end()) {}

void PercentileTracker::Insert(int64_t value) {
  const size_t size_before = set_.size();
  // multiset::insert places the value after any equal ones.
  set_.insert(value);
  if (size_before == 0) {
    cursor_ = set_.begin();
    index_ = 0;
  } else if (value < *cursor_) {
    ++index_;
  }
  UpdatePercentileIterator();
}

bool PercentileTracker::Erase(int64_t value) {
  auto it = set_.lower_bound(value);
  if (it == set_.end() || *it != value)
    return false;
  if (it == cursor_) {
    // The element after the cursor takes its place at the same index.
    cursor_ = set_.erase(it);
  } else {
    set_.erase(it);
    if (value <= *cursor_)
      --index_;
  }
  UpdatePercentileIterator();
  return true;
}

int64_t PercentileTracker::Value() const {
  if (set_.empty())
    return 0;
  return *cursor_;
}

void PercentileTracker::UpdatePercentileIterator() {
  if (set_.empty())
    return;
  const int64_t target =
      static_cast<int64_t>(static_cast<float>(set_.size() - 1) * percentile_);
  std::advance(cursor_, target - index_);
  index_ = target;
}

DecodeTimeFilter::DecodeTimeFilter() = default;

void DecodeTimeFilter::AddSample(int64_t decode_time_ms, int64_t now_ms) {
  if (ignored_sample_count_ < kIgnoredSampleCount) {
    ++ignored_sample_count_;
    return;
  }
  filter_.Insert(decode_time_ms);
  history_.push_back({decode_time_ms, now_ms});
  while (!history_.empty() &&
         now_ms - history_.front().sample_time_ms > kTimeLimitMs) {
    filter_.Erase(history_.front().decode_time_ms);
    history_.pop_front();
  }
}

int64_t DecodeTimeFilter::PercentileMs() const {
  return filter_.Value();
}

}  // namespace nbr
