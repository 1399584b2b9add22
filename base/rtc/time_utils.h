#ifndef BASE_RTC_TIME_UTILS_H_
#define BASE_RTC_TIME_UTILS_H_

#include <time.h>

#include <cstdint>

namespace rtc {

static constexpr int64_t kNumMillisecsPerSec = 1000;
static constexpr int64_t kNumMicrosecsPerSec = 1000000;
static constexpr int64_t kNumNanosecsPerSec = 1000000000;
static constexpr int64_t kNumMicrosecsPerMillisec =
    kNumMicrosecsPerSec / kNumMillisecsPerSec;
static constexpr int64_t kNumNanosecsPerMillisec =
    kNumNanosecsPerSec / kNumMillisecsPerSec;
static constexpr int64_t kNumNanosecsPerMicrosec =
    kNumNanosecsPerSec / kNumMicrosecsPerSec;

// NTP seconds at the Unix epoch (1900-01-01 to 1970-01-01).
static constexpr uint32_t kNtpJan1970 = 2208988800UL;
static constexpr int64_t kNtpJan1970Millisecs = 2208988800000LL;
// NTP fraction units per second.
static constexpr double kMagicNtpFractionalUnit = 4.294967296E+9;

// A clock that replaces the platform clock for the whole process (for
// deterministic runs).
class ClockInterface {
 public:
  virtual ~ClockInterface() {}
  virtual int64_t TimeNanos() const = 0;
};

// Installs `clock` (null restores the platform clock) and returns the previous
// one. Set it before other threads read time.
ClockInterface* SetInjectedClock(ClockInterface* clock);
ClockInterface* GetInjectedClock();

// Monotonic time of the platform clock, never the injected clock.
int64_t SystemTimeNanos();
int64_t SystemTimeMillis();

// Monotonic time; the injected clock when one is set.
int64_t TimeNanos();
int64_t TimeMillis();
int64_t TimeMicros();
// Milliseconds truncated to 32 bits (wraps after 2^32 ms).
uint32_t Time32();

// TimeMillis() + elapsed.
int64_t TimeAfter(int64_t elapsed);

// later - earlier.
int64_t TimeDiff(int64_t later, int64_t earlier);
// later - earlier across a 32-bit wrap.
int32_t TimeDiff32(uint32_t later, uint32_t earlier);

inline int64_t TimeSince(int64_t earlier) {
  return TimeMillis() - earlier;
}
inline int64_t TimeUntil(int64_t later) {
  return later - TimeMillis();
}

// Wall-clock (UTC) time since the Unix epoch; the injected clock when set.
int64_t TimeUTCMicros();
int64_t TimeUTCMillis();

// Seconds since 1970-01-01 00:00:00 UTC of a calendar record, or -1 when a
// field is out of range.
int64_t TmToSeconds(const tm& tm);

}  // namespace rtc

#endif  // BASE_RTC_TIME_UTILS_H_
