#include "base/media/nbr_clock.h"

#include <chrono>

namespace nbr {

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

static int64_t WallClockNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t WallClockNowNs() {
  return WallClockNowUs() * 1000;
}

int64_t NtpNowNs() {
  return WallClockNowNs() + kNtpUnixOffsetNs;
}

int64_t SteadyNsToWallClockNs(int64_t steady_ns) {
  int64_t steady_now = SteadyNowNs();
  int64_t wall_now = WallClockNowNs();
  return wall_now + (steady_ns - steady_now);
}

int64_t SteadyMsToWallClockMs(int64_t steady_ms) {
  int64_t steady_now_ms = SteadyNowNs() / 1000000;
  int64_t wall_now_ms = WallClockNowUs() / 1000;
  return steady_ms - steady_now_ms + wall_now_ms;
}

}  // namespace nbr
