#include "base/engine/engine_clock.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>

#include "base/engine/mach_time.h"

namespace vexo {
namespace {

std::atomic<uint32_t> g_timebase_numer{0};
std::atomic<uint32_t> g_timebase_denom{0};
int64_t g_load_base_ms = 0;

struct LoadBaseInitializer {
  LoadBaseInitializer() { SetMonotonicLoadBase(); }
};
const LoadBaseInitializer g_load_base_initializer;

}  // namespace

int64_t MonotonicNowNs() {
  if (g_timebase_denom.load(std::memory_order_acquire) == 0) {
    // Racing first callers store the same values.
    MachTimebaseInfo info{1, 1};
    if (MachGetTimebaseInfo(&info) != 0 || info.denom == 0)
      info = MachTimebaseInfo{1, 1};
    g_timebase_numer.store(info.numer, std::memory_order_relaxed);
    g_timebase_denom.store(info.denom, std::memory_order_release);
  }
  const uint64_t numer = g_timebase_numer.load(std::memory_order_relaxed);
  const uint64_t denom = g_timebase_denom.load(std::memory_order_acquire);
  return static_cast<int64_t>(MachAbsoluteTime() * numer / denom);
}

int64_t MonotonicNowUs() {
  return MonotonicNowNs() / 1000;
}

int64_t MonotonicNowMs() {
  return MonotonicNowNs() / 1000000;
}

int64_t MonotonicElapsedMs(int64_t earlier_ms) {
  return MonotonicNowMs() - earlier_ms;
}

uint32_t MonotonicMsSinceLoad() {
  return static_cast<uint32_t>(MonotonicNowMs() - g_load_base_ms);
}

void SetMonotonicLoadBase() {
  g_load_base_ms = MonotonicNowMs();
}

int64_t WallClockNowSec() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  const int64_t us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
  return us / 1000000;
}

int64_t WallClockNowMs() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  const int64_t us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
  return us / 1000;
}

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SteadyNowUs() {
  return SteadyNowNs() / 1000;
}

int64_t SteadyNowMs() {
  return SteadyNowNs() / 1000000;
}

int64_t SteadyElapsedMs(int64_t since_ns) {
  return (SteadyNowNs() - since_ns) / 1000000;
}

int64_t SteadyMsToWallMs(int64_t steady_ms) {
  return steady_ms - SteadyNowMs() + WallClockNowMs();
}

}  // namespace vexo
