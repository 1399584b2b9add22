#ifndef BASE_RTC_TIMESTAMP_ALIGNER_H_
#define BASE_RTC_TIMESTAMP_ALIGNER_H_

#include <stdint.h>

namespace rtc {

// Translates a capturer's timestamps into the system's monotonic clock. It
// keeps a running average of the offset between the clocks over the last
// frames, jumps to a new offset when they diverge by more than 300 ms, never
// returns a time in the future and keeps the output increasing by at least
// 1 ms per frame. All times are microseconds. Not thread-safe.
class TimestampAligner {
 public:
  TimestampAligner() = default;
  TimestampAligner(const TimestampAligner&) = delete;
  TimestampAligner& operator=(const TimestampAligner&) = delete;

  int64_t TranslateTimestamp(int64_t capturer_time_us, int64_t system_time_us);

  // The two steps of TranslateTimestamp.
  int64_t UpdateOffset(int64_t capturer_time_us, int64_t system_time_us);
  int64_t ClipTimestamp(int64_t filtered_time_us, int64_t system_time_us);

 private:
  int frames_seen_ = 0;
  int64_t offset_us_ = 0;
  int64_t clip_bias_us_ = 0;
  int64_t prev_translated_time_us_ = INT64_MIN;
};

}  // namespace rtc

#endif  // BASE_RTC_TIMESTAMP_ALIGNER_H_
