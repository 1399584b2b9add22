#include "base/media/nbr_rtp_to_local_time_filter.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NbrRtpToLocalTimeFilterTest, SteadyStreamExtrapolatesNextArrival) {
  NbrRtpToLocalTimeFilter filter(0);
  uint32_t timestamp = 1000;
  int64_t now = 0;
  for (int i = 0; i < 100; ++i) {
    filter.Update(now, timestamp);
    now += 33;
    timestamp += 2970;
  }
  EXPECT_NEAR(90.0, filter.clock_rate(), 1e-6);
  EXPECT_EQ(now, filter.ExtrapolateLocalTime(timestamp));
}

TEST(NbrRtpToLocalTimeFilterTest, WrapsSmoothly) {
  NbrRtpToLocalTimeFilter filter(0);
  uint32_t timestamp = 0xFFFFFFFFu - 2970 * 20;
  int64_t now = 0;
  for (int i = 0; i < 40; ++i) {
    filter.Update(now, timestamp);
    now += 33;
    timestamp += 2970;  // Wraps past 2^32 halfway.
  }
  EXPECT_EQ(1, filter.wrap_count());
  // The unwrapping counts 2^32 - 1 per wrap, so the estimate may be off by
  // the one tick (far below a millisecond).
  EXPECT_NEAR(now, filter.ExtrapolateLocalTime(timestamp), 1);
}

TEST(NbrRtpToLocalTimeFilterTest, StartupAndSilenceReset) {
  NbrRtpToLocalTimeFilter filter(0);
  EXPECT_EQ(-1, filter.ExtrapolateLocalTime(1234));
  filter.Update(500, 90000);
  // One frame: its arrival plus the tick difference / 90.
  EXPECT_EQ(500 + 100, filter.ExtrapolateLocalTime(90000 + 9000));

  NbrRtpToLocalTimeFilter gap(0);
  gap.Update(0, 0);
  gap.Update(33, 2970);
  gap.Update(10033, 2970 * 2);  // A gap of exactly 10000 ms: no reset.
  EXPECT_NE(-1, gap.ExtrapolateLocalTime(2970 * 3));
  gap.Update(20034, 2970 * 4);  // 10001 ms: reset, one frame known.
  EXPECT_EQ(20034 + 33, gap.ExtrapolateLocalTime(2970 * 5));
}

TEST(NbrRtpToLocalTimeFilterTest, ArrivalBaselineBoundsTheAnswer) {
  // Frames keep coming on the timestamps' own line: the baseline agrees with
  // the fit and does not change the answer.
  NbrRtpToLocalTimeFilter steady(0);
  steady.SetMaxExtrapolationDelay(100);
  for (int i = 0; i < 10; ++i)
    steady.Update(i * 33, static_cast<uint32_t>(i * 2970));
  EXPECT_NEAR(330, steady.ExtrapolateLocalTime(10 * 2970), 1);

  // Frames arrive at half the timestamps' pace: for a far timestamp the fit
  // answers much later than the earliest-arrival line, and the answer is held
  // at the line plus the maximum delay.
  NbrRtpToLocalTimeFilter slow(0);
  for (int i = 0; i < 20; ++i)
    slow.Update(i * 66, static_cast<uint32_t>(i * 2970));
  const uint32_t far = 60 * 2970;
  const int64_t unbounded = slow.ExtrapolateLocalTime(far);
  EXPECT_NEAR(60 * 66, unbounded, 2);
  NbrRtpToLocalTimeFilter bounded(0);
  bounded.SetMaxExtrapolationDelay(100);
  for (int i = 0; i < 20; ++i)
    bounded.Update(i * 66, static_cast<uint32_t>(i * 2970));
  const int64_t at_100 = bounded.ExtrapolateLocalTime(far);
  bounded.SetMaxExtrapolationDelay(200);
  const int64_t at_200 = bounded.ExtrapolateLocalTime(far);
  EXPECT_LT(at_200, unbounded);
  EXPECT_EQ(100, at_200 - at_100);
  EXPECT_GE(at_100, 60 * 33 + 100);  // At least the line of the timestamps.
}

TEST(NbrRtpToLocalTimeFilterTest, ReorderedFrameDoesNotMoveTheFit) {
  NbrRtpToLocalTimeFilter filter(0);
  for (int i = 0; i < 20; ++i)
    filter.Update(i * 33, static_cast<uint32_t>(i * 2970));
  const double rate = filter.clock_rate();
  const int64_t before = filter.ExtrapolateLocalTime(25 * 2970);
  filter.Update(20 * 33, 5 * 2970);  // An old frame arriving late.
  EXPECT_DOUBLE_EQ(rate, filter.clock_rate());
  EXPECT_EQ(before, filter.ExtrapolateLocalTime(25 * 2970));
}

}  // namespace
}  // namespace nbr
