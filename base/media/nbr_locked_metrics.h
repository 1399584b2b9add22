#ifndef BASE_MEDIA_NBR_LOCKED_METRICS_H_
#define BASE_MEDIA_NBR_LOCKED_METRICS_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/media/nbr_clock.h"

namespace nbr {

// A value whose change since the last take is reported, clamped to
// [minimum, maximum]. Thread-safe.
class NbrCounter {
 public:
  NbrCounter(int32_t maximum, int32_t minimum, int32_t initial);

  void Set(int32_t value);
  void Add(int32_t amount);
  void Reset();
  int32_t TakeDelta();

 private:
  std::mutex mutex_;
  int32_t last_taken_ = 0;
  int32_t maximum_;
  int32_t minimum_;
  int32_t current_;
};

// A time-windowed histogram of bounded values that answers percentiles.
// Thread-safe.
class NbrHistogram {
 public:
  NbrHistogram(uint32_t maximum_value,
               uint32_t capacity,
               uint32_t bucket_width);

  void Add(uint32_t value);
  // The bucket start at which `fraction` of the samples of the last
  // `window_ms` is reached; 0 when there are none.
  int Percentile(int window_ms, float fraction);
  // Takes ownership; null is ignored.
  void SetClock(NbrClock* clock);

  size_t bucket_count() const { return buckets_.size(); }

 private:
  int64_t NowMsLocked() { return clock_->NowNs() / 1000000; }
  size_t SampleCountLocked() const;

  std::mutex mutex_;
  std::vector<uint64_t> buckets_;
  std::vector<std::pair<uint32_t, int64_t>> ring_;  // (bucket, time ms)
  size_t write_index_ = 0;
  size_t oldest_index_ = 0;
  uint32_t width_;
  std::unique_ptr<NbrClock> clock_;
};

// Average of the last N integers. Not thread-safe.
class NbrMovingAverage {
 public:
  explicit NbrMovingAverage(size_t size);

  void Add(int32_t value);
  size_t Size() const;
  int64_t AverageRoundedDown() const;
  int64_t AverageRounded() const;
  double AverageExact() const;
  void Reset();
  int64_t sum() const { return sum_; }

 private:
  uint64_t count_ = 0;
  int64_t sum_ = 0;
  std::vector<int32_t> history_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_LOCKED_METRICS_H_
