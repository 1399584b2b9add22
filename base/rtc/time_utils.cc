#include "base/rtc/time_utils.h"

#include <sys/time.h>

#include <atomic>

#include "base/rtc/mach_absolute_time.h"

namespace rtc {

namespace {

ClockInterface* g_injected_clock = nullptr;

// Fetched on first use; concurrent first calls store the same values.
std::atomic<uint32_t> g_timebase_numer{0};
std::atomic<uint32_t> g_timebase_denom{0};

}  // namespace

ClockInterface* SetInjectedClock(ClockInterface* clock) {
  ClockInterface* previous = g_injected_clock;
  g_injected_clock = clock;
  return previous;
}

ClockInterface* GetInjectedClock() {
  return g_injected_clock;
}

int64_t SystemTimeNanos() {
  if (g_timebase_denom.load(std::memory_order_relaxed) == 0) {
    mach_timebase_info_data_t info;
    mach_timebase_info(&info);
    g_timebase_numer.store(info.numer, std::memory_order_relaxed);
    g_timebase_denom.store(info.denom, std::memory_order_relaxed);
  }
  const uint64_t numer = g_timebase_numer.load(std::memory_order_relaxed);
  const uint64_t denom = g_timebase_denom.load(std::memory_order_relaxed);
  const uint64_t ticks = mach_absolute_time();
  if (numer == denom)
    return static_cast<int64_t>(ticks);
  return static_cast<int64_t>(ticks * numer / denom);
}

int64_t SystemTimeMillis() {
  return SystemTimeNanos() / kNumNanosecsPerMillisec;
}

int64_t TimeNanos() {
  if (g_injected_clock)
    return g_injected_clock->TimeNanos();
  return SystemTimeNanos();
}

int64_t TimeMillis() {
  return TimeNanos() / kNumNanosecsPerMillisec;
}

int64_t TimeMicros() {
  return TimeNanos() / kNumNanosecsPerMicrosec;
}

uint32_t Time32() {
  return static_cast<uint32_t>(TimeNanos() / kNumNanosecsPerMillisec);
}

int64_t TimeAfter(int64_t elapsed) {
  return TimeMillis() + elapsed;
}

int64_t TimeDiff(int64_t later, int64_t earlier) {
  return later - earlier;
}

int32_t TimeDiff32(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}

int64_t TimeUTCMicros() {
  if (g_injected_clock)
    return g_injected_clock->TimeNanos() / kNumNanosecsPerMicrosec;
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * kNumMicrosecsPerSec + tv.tv_usec;
}

int64_t TimeUTCMillis() {
  if (g_injected_clock)
    return g_injected_clock->TimeNanos() / kNumNanosecsPerMillisec;
  return TimeUTCMicros() / kNumMicrosecsPerMillisec;
}

int64_t TmToSeconds(const tm& tm) {
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30,
                                     31, 31, 30, 31, 30, 31};
  static const int kCumulativeDays[12] = {0,   31,  59,  90,  120, 151,
                                          181, 212, 243, 273, 304, 334};
  const int year = tm.tm_year + 1900;
  const int month = tm.tm_mon;
  const int day = tm.tm_mday - 1;  // Zero-based.
  const int hour = tm.tm_hour;
  const int min = tm.tm_min;
  const int sec = tm.tm_sec;

  const bool leap_year =
      (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));

  if (tm.tm_year < 70 || month < 0 || month > 11 || day < 0 ||
      day >= kMonthDays[month] + (leap_year && month == 1 ? 1 : 0) ||
      hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59) {
    return -1;
  }

  // Leap days from 1970 up to the year before; 1900 is no leap year and lies
  // before 1970, so the count starts from the years divisible by 4.
  int64_t day_count = static_cast<int64_t>(year - 1970) * 365;
  const int64_t y = year - 1;
  day_count +=
      (y / 4 - y / 100 + y / 400) - (1969 / 4 - 1969 / 100 + 1969 / 400);
  // This year's leap day when the date is past February.
  if (leap_year && month > 1)
    ++day_count;
  day_count += kCumulativeDays[month] + day;

  return ((day_count * 24 + hour) * 60 + min) * 60 + sec;
}

}  // namespace rtc
