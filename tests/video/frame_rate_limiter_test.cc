#include "video/frame_rate_limiter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vexo {
namespace {

int CountKept(int32_t input_fps, int32_t rate, int seconds) {
  FrameRateLimiter limiter;
  int kept = 0;
  const int64_t step = 1000000000LL / input_fps;
  for (int64_t i = 0; i < static_cast<int64_t>(input_fps) * seconds; ++i)
    kept += limiter.ShouldDrop(i * step, rate) ? 0 : 1;
  return kept;
}

TEST(FrameRateLimiterTest, CapsSteadyInputToRate) {
  struct Case {
    int32_t input_fps;
    int32_t rate;
    int expected_per_10s;
  };
  const Case cases[] = {
      {30, 15, 150}, {60, 15, 150}, {30, 30, 300}, {30, 60, 300},
      {25, 10, 100}, {30, 0, 0},    {30, -5, 0},
  };
  for (const Case& c : cases) {
    int kept = CountKept(c.input_fps, c.rate, 10);
    EXPECT_NEAR(kept, c.expected_per_10s, 1) << c.input_fps << " -> " << c.rate;
  }
}

TEST(FrameRateLimiterTest, FirstFrameKeptAndBooksHalfInterval) {
  FrameRateLimiter limiter;
  EXPECT_FALSE(limiter.ShouldDrop(1000, 10));
  EXPECT_EQ(limiter.next_ns(), 1000 + 50000000);
  // Before the slot: dropped, the slot stays.
  EXPECT_TRUE(limiter.ShouldDrop(40000000, 10));
  EXPECT_EQ(limiter.next_ns(), 1000 + 50000000);
  // At or after it: kept, the slot moves one interval.
  EXPECT_FALSE(limiter.ShouldDrop(50001000, 10));
  EXPECT_EQ(limiter.next_ns(), 1000 + 150000000);
}

TEST(FrameRateLimiterTest, JumpsRestartTheSchedule) {
  FrameRateLimiter limiter;
  limiter.ShouldDrop(0, 10);  // Next 50 ms.
  // Two intervals or more away in either direction: kept, restart.
  EXPECT_FALSE(limiter.ShouldDrop(5000000000LL, 10));
  EXPECT_EQ(limiter.next_ns(), 5050000000LL);
  EXPECT_FALSE(limiter.ShouldDrop(1000000000LL, 10));
  EXPECT_EQ(limiter.next_ns(), 1050000000LL);
  // Just under two intervals early is an ordinary drop.
  EXPECT_TRUE(limiter.ShouldDrop(1050000000LL - 199999999LL, 10));
}

}  // namespace
}  // namespace vexo
