#include "base/rtc/bucket_rate_tracker.h"

#include <algorithm>

#include "base/rtc/time_utils.h"

namespace rtc {

namespace {
const int64_t kTimeUnset = -1;
}  // namespace

BucketRateTracker::BucketRateTracker(int64_t bucket_milliseconds,
                                     size_t bucket_count)
    : bucket_milliseconds_(bucket_milliseconds > 0 ? bucket_milliseconds : 1),
      bucket_count_(bucket_count > 0 ? bucket_count : 1),
      sample_buckets_(bucket_count_ + 1, 0) {}

BucketRateTracker::~BucketRateTracker() = default;

double BucketRateTracker::ComputeRateForInterval(
    int64_t interval_milliseconds) const {
  if (bucket_start_time_milliseconds_ == kTimeUnset)
    return 0.0;
  const int64_t now = Time();
  const int64_t ring_ms =
      bucket_milliseconds_ * static_cast<int64_t>(bucket_count_);
  int64_t available = std::min(interval_milliseconds, ring_ms);
  int64_t buckets_to_skip;
  int64_t milliseconds_to_skip;
  if (now > initialization_time_milliseconds_ + available) {
    if (available <= 0)
      return 0.0;
    int64_t time_to_skip =
        now - bucket_start_time_milliseconds_ + ring_ms - available;
    buckets_to_skip = time_to_skip / bucket_milliseconds_;
    milliseconds_to_skip = time_to_skip % bucket_milliseconds_;
  } else {
    // Younger than the interval: use everything since the first sample.
    buckets_to_skip = static_cast<int64_t>(bucket_count_) -
                      static_cast<int64_t>(current_bucket_);
    milliseconds_to_skip = 0;
    available = now - initialization_time_milliseconds_;
    if (available < bucket_milliseconds_)
      return 0.0;
  }
  if (buckets_to_skip < 0 ||
      buckets_to_skip > static_cast<int64_t>(bucket_count_)) {
    return 0.0;
  }
  size_t start_bucket =
      NextBucketIndex(current_bucket_ + static_cast<size_t>(buckets_to_skip));
  // Only the part of the first bucket inside the interval counts.
  uint64_t total_samples =
      (sample_buckets_[start_bucket] *
           static_cast<uint64_t>(bucket_milliseconds_ - milliseconds_to_skip) +
       static_cast<uint64_t>(bucket_milliseconds_ / 2)) /
      static_cast<uint64_t>(bucket_milliseconds_);
  if (start_bucket != current_bucket_) {
    for (size_t i = NextBucketIndex(start_bucket);
         i != NextBucketIndex(current_bucket_); i = NextBucketIndex(i)) {
      total_samples += sample_buckets_[i];
    }
  }
  return static_cast<double>(total_samples) * 1000.0 /
         static_cast<double>(available);
}

double BucketRateTracker::ComputeTotalRate() const {
  if (bucket_start_time_milliseconds_ == kTimeUnset)
    return 0.0;
  int64_t elapsed = Time() - initialization_time_milliseconds_;
  if (elapsed <= 0)
    return 0.0;
  return static_cast<double>(total_sample_count_) * 1000.0 /
         static_cast<double>(elapsed);
}

void BucketRateTracker::AddSamples(uint64_t sample_count) {
  EnsureInitialized();
  const int64_t now = Time();
  // Advance the ring, at most once around it.
  for (size_t i = 0;
       i <= bucket_count_ &&
       now >= bucket_start_time_milliseconds_ + bucket_milliseconds_;
       ++i) {
    bucket_start_time_milliseconds_ += bucket_milliseconds_;
    current_bucket_ = NextBucketIndex(current_bucket_);
    sample_buckets_[current_bucket_] = 0;
  }
  // After a long pause, move the start next to now.
  if (now >= bucket_start_time_milliseconds_) {
    bucket_start_time_milliseconds_ =
        now - (now - bucket_start_time_milliseconds_) % bucket_milliseconds_;
  }
  sample_buckets_[current_bucket_] += sample_count;
  total_sample_count_ += sample_count;
}

int64_t BucketRateTracker::Time() const {
  return TimeMillis();
}

void BucketRateTracker::EnsureInitialized() {
  if (bucket_start_time_milliseconds_ == kTimeUnset) {
    initialization_time_milliseconds_ = Time();
    bucket_start_time_milliseconds_ = initialization_time_milliseconds_;
    current_bucket_ = 0;
    sample_buckets_[current_bucket_] = 0;
  }
}

}  // namespace rtc
