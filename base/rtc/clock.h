#ifndef BASE_RTC_CLOCK_H_
#define BASE_RTC_CLOCK_H_

#include <sys/time.h>

#include <cstdint>
#include <memory>

#include "base/rtc/rw_lock_wrapper.h"

namespace rtc {

// A clock of the media code: monotonic milliseconds and microseconds and NTP
// time (seconds in the upper 32 bits, fraction in the lower).
class Clock {
 public:
  virtual ~Clock() {}
  virtual int64_t TimeInMilliseconds() const = 0;
  virtual int64_t TimeInMicroseconds() const = 0;
  virtual uint64_t CurrentNtpTime() const = 0;
  virtual int64_t CurrentNtpInMilliseconds() const = 0;

  static uint32_t NtpSeconds(uint64_t ntp) {
    return static_cast<uint32_t>(ntp >> 32);
  }
  static uint32_t NtpFractions(uint64_t ntp) {
    return static_cast<uint32_t>(ntp);
  }
  static uint64_t MakeNtp(uint32_t seconds, uint32_t fractions) {
    return static_cast<uint64_t>(seconds) << 32 | fractions;
  }
};

// The platform clock (TimeMillis()/TimeMicros()) with NTP time from the wall
// clock. One per process, see GetRealTimeClock().
class RealTimeClock : public Clock {
 public:
  int64_t TimeInMilliseconds() const override;
  int64_t TimeInMicroseconds() const override;
  uint64_t CurrentNtpTime() const override;
  int64_t CurrentNtpInMilliseconds() const override;
  // gettimeofday(); virtual so that tests can fix the wall clock.
  virtual timeval CurrentTimeVal() const;

  // NTP time of a wall-clock reading.
  static uint64_t NtpFromTimeVal(const timeval& tv);
  static int64_t NtpMillisecondsFromTimeVal(const timeval& tv);
};

// The process's real-time clock, created on first use.
Clock* GetRealTimeClock();

// A clock that moves only when told to. Safe to read and advance from any
// thread.
class SimulatedClock : public Clock {
 public:
  explicit SimulatedClock(int64_t initial_time_us);
  ~SimulatedClock() override;

  // (microseconds + 500) / 1000.
  int64_t TimeInMilliseconds() const override;
  int64_t TimeInMicroseconds() const override;
  uint64_t CurrentNtpTime() const override;
  int64_t CurrentNtpInMilliseconds() const override;

  void AdvanceTimeMilliseconds(int64_t milliseconds);
  void AdvanceTimeMicroseconds(int64_t microseconds);

 private:
  int64_t time_us_;
  std::unique_ptr<RWLockWrapper> lock_;
};

}  // namespace rtc

#endif  // BASE_RTC_CLOCK_H_
