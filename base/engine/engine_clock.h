#ifndef BASE_ENGINE_ENGINE_CLOCK_H_
#define BASE_ENGINE_ENGINE_CLOCK_H_

#include <cstdint>

namespace vexo {

// Clocks of the engine layer. The monotonic functions read the platform's
// absolute time (intervals and time-outs); the steady functions the standard
// steady clock (delayed tasks and rates); the wall-clock functions the system
// clock (timestamps that leave the process, task timing records).
int64_t MonotonicNowNs();
int64_t MonotonicNowUs();
int64_t MonotonicNowMs();
// MonotonicNowMs() minus an earlier MonotonicNowMs() value.
int64_t MonotonicElapsedMs(int64_t earlier_ms);
// Milliseconds since the library was loaded; wraps after about 49.7 days.
uint32_t MonotonicMsSinceLoad();
// Sets the load base to MonotonicNowMs(); run once by a static initializer.
void SetMonotonicLoadBase();

int64_t WallClockNowSec();
int64_t WallClockNowMs();

int64_t SteadyNowNs();
int64_t SteadyNowUs();
int64_t SteadyNowMs();
// Whole milliseconds since a steady-clock time point given in nanoseconds.
int64_t SteadyElapsedMs(int64_t since_ns);
// A steady-clock time in ms as wall-clock ms: the value minus the steady
// clock's now plus the wall clock's now.
int64_t SteadyMsToWallMs(int64_t steady_ms);

}  // namespace vexo

#endif  // BASE_ENGINE_ENGINE_CLOCK_H_
