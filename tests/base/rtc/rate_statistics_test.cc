#include "base/rtc/rate_statistics.h"

#include <limits>

#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

TEST(RateStatisticsTest, WindowOfOneSecond) {
  RateStatistics stats(1000, false, 8000.0f);
  EXPECT_FALSE(stats.Rate(0).has_value());
  stats.Update(1000, 0);
  stats.Update(1000, 500);
  stats.Update(1000, 999);
  EXPECT_EQ(24000, stats.Rate(999));
  // At 1000 the bucket of time 0 has left the window.
  EXPECT_EQ(16000, stats.Rate(1000));
  EXPECT_EQ(16000, stats.Rate(1499));
  EXPECT_EQ(8000, stats.Rate(1500));
  EXPECT_FALSE(stats.Rate(1999).has_value());
}

TEST(RateStatisticsTest, SingleSampleNeedsFullWindow) {
  RateStatistics stats(1000, false, 8000.0f);
  stats.Update(100, 0);
  EXPECT_FALSE(stats.Rate(0).has_value());
  EXPECT_FALSE(stats.Rate(500).has_value());
  EXPECT_FALSE(stats.Rate(998).has_value());
  // Active window reaches the full window; the sample is still inside it
  // until time 999.
  stats.Update(100, 999);
  EXPECT_EQ(1600, stats.Rate(999));
}

TEST(RateStatisticsTest, ShortActiveWindow) {
  RateStatistics plain(1000, false, 1000.0f);
  RateStatistics floor(1000, true, 1000.0f);
  for (int t = 0; t < 100; t += 10) {
    plain.Update(10, t);
    floor.Update(10, t);
  }
  // 100 units within an active window of 100 ms.
  EXPECT_EQ(100 * 1000 / 100, plain.Rate(99));
  EXPECT_EQ(100 * 1000 / 1000, floor.Rate(99));
}

TEST(RateStatisticsTest, OutOfOrderUpdateIsAligned) {
  test::CapturingLogSink sink;
  RateStatistics stats(1000, false, 1000.0f);
  stats.Update(10, 100);
  stats.Update(10, 95);
  EXPECT_EQ(1, sink.Count("Timestamp 95 is before the last added timestamp "
                          "in the rate window: 100, aligning to that."));
  // Both counted at time 100: gone together once 100 leaves the window.
  EXPECT_TRUE(stats.Rate(1099).has_value());
  EXPECT_FALSE(stats.Rate(1100).has_value());
}

TEST(RateStatisticsTest, SetWindowSizeAndReset) {
  RateStatistics stats(1000, false, 1000.0f);
  EXPECT_FALSE(stats.SetWindowSize(0, 0));
  EXPECT_FALSE(stats.SetWindowSize(1001, 0));
  for (int t = 0; t <= 1000; t += 100)
    stats.Update(100, t);
  ASSERT_TRUE(stats.SetWindowSize(300, 1000));
  // Buckets 800, 900 and 1000 remain: 300 units over 300 ms.
  EXPECT_EQ(1000, stats.Rate(1000));
  stats.Reset();
  EXPECT_FALSE(stats.Rate(1000).has_value());
  // Reset restored the maximum window.
  stats.Update(500, 1000);
  stats.Update(500, 2000);
  EXPECT_EQ(500, stats.Rate(2000));
}

TEST(RateStatisticsTest, OverflowGivesNoValue) {
  RateStatistics stats(1000, false, 1.0f);
  stats.Update(std::numeric_limits<int64_t>::max() - 10, 0);
  stats.Update(100, 1);
  EXPECT_FALSE(stats.Rate(1).has_value());
}

TEST(RateStatisticsTest, CopyKeepsState) {
  RateStatistics stats(1000, false, 8000.0f);
  stats.Update(1000, 0);
  stats.Update(1000, 999);
  RateStatistics copy(stats);
  EXPECT_EQ(stats.Rate(999), copy.Rate(999));
  RateStatistics moved(std::move(copy));
  EXPECT_EQ(16000, moved.Rate(999));
}

}  // namespace
}  // namespace rtc
