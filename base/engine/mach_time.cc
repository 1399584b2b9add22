#include "base/engine/mach_time.h"

#include <time.h>

namespace vexo {

uint64_t MachAbsoluteTime() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<uint64_t>(ts.tv_nsec);
}

int MachGetTimebaseInfo(MachTimebaseInfo* info) {
  if (!info)
    return -1;
  // CLOCK_MONOTONIC already counts nanoseconds.
  info->numer = 1;
  info->denom = 1;
  return 0;
}

}  // namespace vexo
