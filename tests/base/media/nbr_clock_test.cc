#include "base/media/nbr_clock.h"

#include <cstdlib>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NbrClockTest, Conversions) {
  EXPECT_EQ(1500000000, SecondsToNanos(1.5));
  EXPECT_EQ(-1, SecondsToNanos(-0.0000000015));
  EXPECT_EQ(7000000, MillisToNanos(7));
  EXPECT_EQ(7000, MicrosToNanos(7));
  int64_t infinite = 9223372036854775807LL;
  int64_t almost = 9223372036854775806LL;
  EXPECT_EQ(infinite, InfiniteTimeNs());
  EXPECT_FALSE(IsFiniteTimeNs(infinite));
  EXPECT_TRUE(IsFiniteTimeNs(almost));
}

TEST(NbrClockTest, ClocksAgree) {
  const int64_t steady_ms = SteadyNowNs() / 1000000;
  const int64_t wall_ms = WallClockNowNs() / 1000000;
  // Both reads happen within the same instant up to scheduling noise.
  EXPECT_LE(std::llabs(SteadyMsToWallClockMs(steady_ms) - wall_ms), 1000);
  EXPECT_LE(std::llabs(SteadyNsToWallClockNs(SteadyNowNs()) - WallClockNowNs()),
            1000000000LL);
  NbrNtpClock ntp;
  const int64_t before = NtpNowNs();
  const int64_t value = ntp.NowNs();
  const int64_t after = NtpNowNs();
  EXPECT_LE(before, value);
  EXPECT_LE(value, after);
  ntp.set_offset_ns(5000000000LL);
  EXPECT_LT(ntp.NowNs(), NtpNowNs() - 4000000000LL);
  EXPECT_GT(NtpNowNs(), kNtpUnixOffsetNs);
}

}  // namespace
}  // namespace nbr
