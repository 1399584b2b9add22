#ifndef BASE_RTC_BUCKET_RATE_TRACKER_H_
#define BASE_RTC_BUCKET_RATE_TRACKER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace rtc {

// Counts samples (octets or packets) into a ring of fixed-length time
// buckets and answers the rate per second over a recent interval or since
// the first sample. Not thread-safe.
class BucketRateTracker {
 public:
  BucketRateTracker(int64_t bucket_milliseconds, size_t bucket_count);
  BucketRateTracker(const BucketRateTracker&) = delete;
  BucketRateTracker& operator=(const BucketRateTracker&) = delete;
  virtual ~BucketRateTracker();

  // Samples per second over the last `interval_milliseconds` (at most the
  // whole ring); 0 before the first sample.
  double ComputeRateForInterval(int64_t interval_milliseconds) const;
  // Over the whole ring.
  double ComputeRate() const {
    return ComputeRateForInterval(bucket_milliseconds_ *
                                  static_cast<int64_t>(bucket_count_));
  }
  // Samples per second since the first sample.
  double ComputeTotalRate() const;
  uint64_t TotalSampleCount() const { return total_sample_count_; }

  void AddSamples(uint64_t sample_count);

 protected:
  // Current time in milliseconds; replaceable for tests.
  virtual int64_t Time() const;

 private:
  void EnsureInitialized();
  size_t NextBucketIndex(size_t bucket_index) const {
    return (bucket_index + 1u) % (bucket_count_ + 1u);
  }

  const int64_t bucket_milliseconds_;
  const size_t bucket_count_;
  std::vector<uint64_t> sample_buckets_;
  uint64_t total_sample_count_ = 0;
  size_t current_bucket_ = 0;
  int64_t bucket_start_time_milliseconds_ = -1;
  int64_t initialization_time_milliseconds_ = -1;
};

}  // namespace rtc

#endif  // BASE_RTC_BUCKET_RATE_TRACKER_H_
