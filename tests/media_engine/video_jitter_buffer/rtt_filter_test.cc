#include "media_engine/video_jitter_buffer/rtt_filter.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(RttFilterTest, ZeroSamplesBeforeTheFirstRealOneAreIgnored) {
  RttFilter filter;
  for (int i = 0; i < 3; ++i)
    filter.Update(0);
  EXPECT_EQ(0, filter.RttMs());
  EXPECT_EQ(1u, filter.filt_fact_count());
  filter.Update(40);
  EXPECT_EQ(40, filter.RttMs());
  EXPECT_DOUBLE_EQ(40, filter.avg_rtt());
}

TEST(RttFilterTest, SamplesAboveThreeSecondsAreCapped) {
  RttFilter filter;
  filter.Update(5000);
  EXPECT_DOUBLE_EQ(3000, filter.avg_rtt());
  EXPECT_EQ(3000, filter.RttMs());
}

TEST(RttFilterTest, AJumpIsFollowedOnlyAfterFiveConsecutiveSamples) {
  RttFilter filter;
  for (int i = 0; i < 20; ++i)
    filter.Update(50);
  ASSERT_DOUBLE_EQ(50, filter.avg_rtt());
  for (int i = 1; i <= 4; ++i) {
    filter.Update(300);
    EXPECT_DOUBLE_EQ(50, filter.avg_rtt()) << "sample " << i;
    EXPECT_EQ(300, filter.max_rtt());
    EXPECT_EQ(-i, filter.jump_count());
  }
  filter.Update(300);
  EXPECT_DOUBLE_EQ(300, filter.avg_rtt());
  EXPECT_EQ(300, filter.RttMs());
  EXPECT_EQ(0, filter.jump_count());
  EXPECT_EQ(6u, filter.filt_fact_count());
}

TEST(RttFilterTest, AlternatingOutliersRestartTheJumpCount) {
  RttFilter filter;
  for (int i = 0; i < 20; ++i)
    filter.Update(100);
  const int64_t outliers[] = {300, 10, 300, 10, 300, 10, 300, 10};
  int32_t expected[] = {-1, 1, -1, 1, -1, 1, -1, 1};
  for (size_t i = 0; i < sizeof(outliers) / sizeof(outliers[0]); ++i) {
    filter.Update(outliers[i]);
    EXPECT_EQ(expected[i], filter.jump_count()) << i;
    EXPECT_DOUBLE_EQ(100, filter.avg_rtt()) << i;
  }
}

TEST(RttFilterTest, ResetAndCopyKeepEveryField) {
  RttFilter filter;
  filter.Update(80);
  filter.Update(90);
  RttFilter copy;
  copy = filter;
  EXPECT_DOUBLE_EQ(filter.avg_rtt(), copy.avg_rtt());
  EXPECT_EQ(filter.RttMs(), copy.RttMs());
  filter.Reset();
  EXPECT_EQ(0, filter.RttMs());
  filter.Update(0);
  EXPECT_EQ(1u, filter.filt_fact_count());
  EXPECT_EQ(90, copy.RttMs());
}

}  // namespace
}  // namespace nbr
