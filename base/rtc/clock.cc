#include "base/rtc/clock.h"

#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

// Splits a wall-clock reading into NTP seconds and the fraction of a second,
// carrying a fraction outside (-1, 1) into the seconds.
void NtpParts(const timeval& tv, uint32_t* seconds, double* fraction) {
  *seconds = static_cast<uint32_t>(tv.tv_sec) + kNtpJan1970;
  *fraction = tv.tv_usec / 1e6;
  if (*fraction >= 1.0) {
    *fraction -= 1.0;
    ++*seconds;
  } else if (*fraction < -1.0) {
    *fraction += 1.0;
    --*seconds;
  }
}

}  // namespace

int64_t RealTimeClock::TimeInMilliseconds() const {
  return TimeMillis();
}

int64_t RealTimeClock::TimeInMicroseconds() const {
  return TimeMicros();
}

uint64_t RealTimeClock::CurrentNtpTime() const {
  return NtpFromTimeVal(CurrentTimeVal());
}

int64_t RealTimeClock::CurrentNtpInMilliseconds() const {
  return NtpMillisecondsFromTimeVal(CurrentTimeVal());
}

timeval RealTimeClock::CurrentTimeVal() const {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return tv;
}

uint64_t RealTimeClock::NtpFromTimeVal(const timeval& tv) {
  uint32_t seconds;
  double fraction;
  NtpParts(tv, &seconds, &fraction);
  const uint32_t fractions =
      static_cast<uint32_t>(fraction * kMagicNtpFractionalUnit + 0.5);
  return MakeNtp(seconds, fractions);
}

int64_t RealTimeClock::NtpMillisecondsFromTimeVal(const timeval& tv) {
  uint32_t seconds;
  double fraction;
  NtpParts(tv, &seconds, &fraction);
  return static_cast<int64_t>(static_cast<double>(seconds) * 1000.0 +
                              fraction * 1000.0 + 0.5);
}

Clock* GetRealTimeClock() {
  static RealTimeClock* const clock = new RealTimeClock();
  return clock;
}

SimulatedClock::SimulatedClock(int64_t initial_time_us)
    : time_us_(initial_time_us), lock_(RWLockWrapper::Create()) {}

SimulatedClock::~SimulatedClock() = default;

int64_t SimulatedClock::TimeInMilliseconds() const {
  ReadLockScoped lock(*lock_);
  return (time_us_ + 500) / 1000;
}

int64_t SimulatedClock::TimeInMicroseconds() const {
  ReadLockScoped lock(*lock_);
  return time_us_;
}

uint64_t SimulatedClock::CurrentNtpTime() const {
  const int64_t now_ms = TimeInMilliseconds();
  const uint32_t seconds = static_cast<uint32_t>(now_ms / 1000) + kNtpJan1970;
  const uint32_t fractions = static_cast<uint32_t>(
      (static_cast<uint64_t>(now_ms % 1000) << 32) / 1000);
  return MakeNtp(seconds, fractions);
}

int64_t SimulatedClock::CurrentNtpInMilliseconds() const {
  return TimeInMilliseconds() + kNtpJan1970Millisecs;
}

void SimulatedClock::AdvanceTimeMilliseconds(int64_t milliseconds) {
  AdvanceTimeMicroseconds(milliseconds * 1000);
}

void SimulatedClock::AdvanceTimeMicroseconds(int64_t microseconds) {
  WriteLockScoped lock(*lock_);
  time_us_ += microseconds;
}

}  // namespace rtc
