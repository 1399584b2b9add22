#include "base/rtc/mach_absolute_time.h"

#include <time.h>

namespace rtc {

uint64_t mach_absolute_time() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL +
         static_cast<uint64_t>(ts.tv_nsec);
}

int mach_timebase_info(mach_timebase_info_data_t* info) {
  info->numer = 1;
  info->denom = 1;
  return 0;
}

}  // namespace rtc
