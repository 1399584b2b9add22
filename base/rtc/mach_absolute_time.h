#ifndef BASE_RTC_MACH_ABSOLUTE_TIME_H_
#define BASE_RTC_MACH_ABSOLUTE_TIME_H_

#include <cstdint>

namespace rtc {

// Stand-in for the platform's absolute tick counter and its timebase: ticks are
// CLOCK_MONOTONIC nanoseconds and the timebase is 1/1.
struct mach_timebase_info_data_t {
  uint32_t numer;
  uint32_t denom;
};

uint64_t mach_absolute_time();
// Fills `info`; returns 0 (success).
int mach_timebase_info(mach_timebase_info_data_t* info);

}  // namespace rtc

#endif  // BASE_RTC_MACH_ABSOLUTE_TIME_H_
