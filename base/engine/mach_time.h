#ifndef BASE_ENGINE_MACH_TIME_H_
#define BASE_ENGINE_MACH_TIME_H_

#include <cstdint>

namespace vexo {

// Stand-in for the platform's absolute time: ticks of a monotonic clock and
// the timebase that turns them into nanoseconds (ticks * numer / denom).
struct MachTimebaseInfo {
  uint32_t numer;
  uint32_t denom;
};

uint64_t MachAbsoluteTime();
// Fills `info`; returns 0 on success.
int MachGetTimebaseInfo(MachTimebaseInfo* info);

}  // namespace vexo

#endif  // BASE_ENGINE_MACH_TIME_H_
