#ifndef BASE_RTC_RATE_STATISTICS_H_
#define BASE_RTC_RATE_STATISTICS_H_

#include <stdint.h>

#include <deque>
#include <optional>

namespace rtc {

// Measures a rate over a sliding window of the most recent milliseconds, for
// example bits per second from octet counts (scale 8000). Not thread-safe.
class RateStatistics {
 public:
  static constexpr float kBpsScale = 8000.0f;

  // `one_second_floor`: while less than a second of data exists, divide by
  // one second instead of the shorter active window.
  RateStatistics(int64_t max_window_size_ms,
                 bool one_second_floor,
                 float scale);
  RateStatistics(const RateStatistics& other);
  RateStatistics(RateStatistics&& other);
  RateStatistics& operator=(const RateStatistics&) = delete;
  ~RateStatistics();

  void Reset();
  void Update(int64_t count, int64_t now_ms);
  // No value while too little data exists (see the implementation).
  std::optional<int64_t> Rate(int64_t now_ms) const;
  // False when the window is not positive or above the maximum.
  bool SetWindowSize(int64_t window_size_ms, int64_t now_ms);

 private:
  struct Bucket {
    Bucket(int64_t timestamp) : timestamp(timestamp) {}  // NOLINT
    int64_t sum = 0;
    int32_t num_samples = 0;
    int64_t timestamp;
  };

  void EraseOld(int64_t now_ms) const;

  // Mutable so that Rate() can drop buckets that left the window.
  mutable std::deque<Bucket> buckets_;
  mutable int64_t accumulated_count_ = 0;
  int64_t first_timestamp_ = -1;
  bool overflow_ = false;
  mutable int32_t num_samples_ = 0;
  const float scale_;
  const int64_t max_window_size_ms_;
  int64_t current_window_size_ms_;
  const bool one_second_floor_;
};

}  // namespace rtc

#endif  // BASE_RTC_RATE_STATISTICS_H_
