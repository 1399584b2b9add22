/*
 * DecodeTimeFilter: the 95th percentile of the decode times reported in the
 * last 10 seconds, after ignoring the first five samples. PercentileTracker
 * is the ordered sample set inside it, with a cursor kept on the percentile
 * element so each insertion or removal costs one set operation and a short
 * cursor walk. No lock: the video timing calls it under its own lock.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_DECODE_TIME_FILTER_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_DECODE_TIME_FILTER_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <set>

namespace nbr {

class PercentileTracker {
 public:
  explicit PercentileTracker(float percentile = 0.95f);

  void Insert(int64_t value);
  // False (nothing changes) when the value is not held.
  bool Erase(int64_t value);
  // The percentile element, 0 when empty.
  int64_t Value() const;

  size_t size() const { return set_.size(); }
  int64_t cursor_index() const { return index_; }

 private:
  void UpdatePercentileIterator();

  const float percentile_;
  std::multiset<int64_t> set_;
  std::multiset<int64_t>::iterator cursor_;
  int64_t index_ = 0;
};

class DecodeTimeFilter {
 public:
  static constexpr int32_t kIgnoredSampleCount = 5;
  static constexpr int64_t kTimeLimitMs = 10000;

  DecodeTimeFilter();

  void AddSample(int64_t decode_time_ms, int64_t now_ms);
  // The current percentile, 0 while no sample is held.
  int64_t PercentileMs() const;

 private:
  struct Sample {
    int64_t decode_time_ms;
    int64_t sample_time_ms;
  };

  int32_t ignored_sample_count_ = 0;
  std::deque<Sample> history_;
  PercentileTracker filter_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_DECODE_TIME_FILTER_H_
