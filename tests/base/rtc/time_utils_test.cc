#include "base/rtc/time_utils.h"

#include <cstring>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

class FixedClock : public ClockInterface {
 public:
  explicit FixedClock(int64_t nanos) : nanos_(nanos) {}
  int64_t TimeNanos() const override { return nanos_; }
  void Set(int64_t nanos) { nanos_ = nanos; }

 private:
  int64_t nanos_;
};

// Installs a clock for one scope.
class ScopedInjectedClock {
 public:
  explicit ScopedInjectedClock(ClockInterface* clock)
      : previous_(SetInjectedClock(clock)) {}
  ~ScopedInjectedClock() { SetInjectedClock(previous_); }

 private:
  ClockInterface* previous_;
};

TEST(TimeUtilsTest, InjectedClockReplacesMonotonicTimeButNotSystemTime) {
  FixedClock clock(5000000000LL);
  const int64_t system_before = SystemTimeMillis();
  {
    ScopedInjectedClock scoped(&clock);
    EXPECT_EQ(GetInjectedClock(), &clock);
    EXPECT_EQ(TimeNanos(), 5000000000LL);
    EXPECT_EQ(TimeMillis(), 5000);
    EXPECT_EQ(TimeMicros(), 5000000);
    EXPECT_EQ(TimeAfter(250), 5250);
    EXPECT_EQ(TimeUTCMicros(), 5000000);
    EXPECT_EQ(TimeUTCMillis(), 5000);
    EXPECT_GE(SystemTimeMillis(), system_before);
    EXPECT_NE(SystemTimeMillis(), 5000);
  }
  EXPECT_EQ(GetInjectedClock(), nullptr);
}

TEST(TimeUtilsTest, MonotonicTimeDoesNotGoBack) {
  const int64_t a = TimeNanos();
  const int64_t b = TimeNanos();
  EXPECT_LE(a, b);
  EXPECT_GT(TimeUTCMillis(), 1600000000000LL);  // After 2020.
}

TEST(TimeUtilsTest, Time32WrapsAndTimeDiff32Bridges) {
  FixedClock clock((int64_t{1} << 32) * 1000000 + 3 * 1000000);
  ScopedInjectedClock scoped(&clock);
  EXPECT_EQ(Time32(), 3u);
  const uint32_t before_wrap = 0xFFFFFFFEu;
  EXPECT_EQ(TimeDiff32(Time32(), before_wrap), 5);
  EXPECT_EQ(TimeDiff32(before_wrap, Time32()), -5);
  EXPECT_EQ(TimeDiff(10, 25), -15);
}

tm MakeTm(int year,
          int month,
          int day,
          int hour = 0,
          int min = 0,
          int sec = 0) {
  tm t;
  std::memset(&t, 0, sizeof(t));
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

TEST(TimeUtilsTest, TmToSeconds) {
  struct Case {
    tm date;
    int64_t seconds;
  } cases[] = {
      {MakeTm(1970, 1, 1), 0},
      {MakeTm(1970, 1, 2, 1, 2, 3), 86400 + 3723},
      {MakeTm(2000, 2, 29), 951782400},
      {MakeTm(2000, 3, 1), 951868800},
      {MakeTm(2024, 12, 31, 23, 59, 59), 1735689599},
      {MakeTm(2038, 1, 19, 3, 14, 8), 2147483648LL},
      {MakeTm(2100, 2, 29), -1},
      {MakeTm(2001, 2, 29), -1},
      {MakeTm(1969, 12, 31), -1},
      {MakeTm(2000, 13, 1), -1},
      {MakeTm(2000, 1, 0), -1},
      {MakeTm(2000, 4, 31), -1},
      {MakeTm(2000, 1, 1, 24), -1},
      {MakeTm(2000, 1, 1, 0, 60), -1},
      {MakeTm(2000, 1, 1, 0, 0, 60), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TmToSeconds(c.date), c.seconds)
        << c.date.tm_year + 1900 << "-" << c.date.tm_mon + 1 << "-"
        << c.date.tm_mday;
    if (c.seconds >= 0) {
      tm copy = c.date;
      EXPECT_EQ(TmToSeconds(c.date), static_cast<int64_t>(timegm(&copy)));
    }
  }
}

TEST(ClockTest, SimulatedClockRoundsToMilliseconds) {
  SimulatedClock clock(1499);
  EXPECT_EQ(clock.TimeInMilliseconds(), 1);
  clock.AdvanceTimeMicroseconds(1);
  EXPECT_EQ(clock.TimeInMilliseconds(), 2);
  EXPECT_EQ(clock.TimeInMicroseconds(), 1500);
  clock.AdvanceTimeMilliseconds(1000);
  EXPECT_EQ(clock.TimeInMicroseconds(), 1001500);
}

TEST(ClockTest, SimulatedClockNtp) {
  SimulatedClock clock(1500000);  // 1.5 s
  const uint64_t ntp = clock.CurrentNtpTime();
  EXPECT_EQ(Clock::NtpSeconds(ntp), kNtpJan1970 + 1);
  EXPECT_EQ(Clock::NtpFractions(ntp), 0x80000000u);
  EXPECT_EQ(clock.CurrentNtpInMilliseconds(), kNtpJan1970Millisecs + 1500);
}

TEST(ClockTest, RealTimeClockNtpFromWallClock) {
  timeval epoch = {0, 0};
  EXPECT_EQ(Clock::NtpSeconds(RealTimeClock::NtpFromTimeVal(epoch)),
            2208988800u);
  EXPECT_EQ(Clock::NtpFractions(RealTimeClock::NtpFromTimeVal(epoch)), 0u);

  timeval half = {10, 500000};
  EXPECT_EQ(Clock::NtpSeconds(RealTimeClock::NtpFromTimeVal(half)),
            2208988810u);
  EXPECT_EQ(Clock::NtpFractions(RealTimeClock::NtpFromTimeVal(half)),
            0x80000000u);
  EXPECT_EQ(RealTimeClock::NtpMillisecondsFromTimeVal(half), 2208988810500LL);

  // A microsecond field of a full second carries into the seconds.
  timeval carry = {10, 1000000};
  EXPECT_EQ(Clock::NtpSeconds(RealTimeClock::NtpFromTimeVal(carry)),
            2208988811u);

  Clock* clock = GetRealTimeClock();
  EXPECT_EQ(clock, GetRealTimeClock());
  EXPECT_GT(Clock::NtpSeconds(clock->CurrentNtpTime()),
            2208988800u + 1600000000u);
}

}  // namespace
}  // namespace rtc
