#include "media_engine/video_jitter_buffer/frame_pacing.h"

#include <memory>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(IntervalWindowTest, StatisticsNeedMoreThanHalfASecond) {
  auto window = std::make_unique<IntervalWindow>();
  for (int i = 0; i < 16; ++i)
    window->Push(1000 + 33 * i, 33);  // Span 495 ms.
  EXPECT_EQ(0, window->fps());
  EXPECT_EQ(0, window->typical_interval());
  EXPECT_EQ(0, window->max_interval());
  window->Reset();
  for (int i = 0; i < 31; ++i)
    window->Push(1000 + 33 * i, 33);  // Span 990 ms.
  EXPECT_EQ(31, window->fps());
  EXPECT_EQ(32, window->typical_interval());
  EXPECT_EQ(33, window->max_interval());
}

TEST(IntervalWindowTest, FullRingOverwritesTheOldest) {
  auto window = std::make_unique<IntervalWindow>();
  for (int i = 0; i < IntervalWindow::kCapacity; ++i)
    window->Push(i, 1);
  EXPECT_EQ(IntervalWindow::kCapacity, window->count());
  EXPECT_EQ(0, window->oldest_time());
  window->Push(IntervalWindow::kCapacity, 1);
  EXPECT_EQ(IntervalWindow::kCapacity, window->count());
  EXPECT_EQ(1, window->oldest_time());
}

TEST(IntervalWindowTest, PruneDropsAtMostHalf) {
  auto window = std::make_unique<IntervalWindow>();
  for (int i = 0; i < 10; ++i)
    window->Push(100 + i, 1);
  window->Prune(20000, 10000);
  EXPECT_EQ(5, window->count());
  window->Push(20000, 1);
  EXPECT_EQ(6, window->count());
  // Samples inside the window stay.
  window->Prune(20000, 19899);
  EXPECT_EQ(6, window->count());
  window->Prune(20000, 19895);  // Limit 105: only the sample at 105.
  EXPECT_EQ(5, window->count());
}

TEST(IntervalWindowTest, IrregularIntervalsRaiseTheMaximum) {
  auto window = std::make_unique<IntervalWindow>();
  int64_t t = 0;
  for (int i = 0; i < 60; ++i) {
    const int32_t interval = i % 5 == 4 ? 300 : 30;
    t += interval;
    window->Push(t, interval);
  }
  EXPECT_EQ(300, window->max_interval());
  // 12 fps overall, but most intervals are regular: the typical interval
  // becomes their mean.
  EXPECT_EQ(30, window->typical_interval());
}

TEST(FramePacingTest, StallLimitTable) {
  auto regular = std::make_unique<IntervalWindow>();
  for (int i = 0; i < 31; ++i)
    regular->Push(33 * i, 33);
  auto empty = std::make_unique<IntervalWindow>();
  struct Case {
    int32_t threshold;
    bool low_delay;
    double expected_interval;
    const IntervalWindow* window;
    int32_t limit;
  } cases[] = {
      {500, false, 0, empty.get(), 450},
      {500, false, 0, regular.get(), 200},  // Regular capture at 30 fps.
      {200, false, 0, regular.get(), 180},
      {500, true, 33.8, empty.get(), 190},  // At least 190.
      {500, true, 300, empty.get(), 360},
      {300, true, 300, empty.get(), 270},  // Never above 9/10.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.limit, PacingStallLimitMs(c.threshold, c.low_delay,
                                          c.expected_interval, *c.window))
        << c.threshold << " " << c.low_delay << " " << c.expected_interval;
  }
}

TEST(FramePacingTest, SmoothRenderTimeJumpsAtMostTheStallLimit) {
  auto empty = std::make_unique<IntervalWindow>();
  const int32_t limit = PacingStallLimitMs(500, false, 0, *empty);
  ASSERT_EQ(450, limit);
  EXPECT_EQ(1450, PacingSmoothRenderTime(1600, 1200, 1000, limit));
  EXPECT_EQ(1400, PacingSmoothRenderTime(1400, 1200, 1000, limit));
  EXPECT_EQ(1600, PacingSmoothRenderTime(1600, 1700, 1000, limit));  // Past.
  EXPECT_EQ(1600, PacingSmoothRenderTime(1600, 1200, 0, limit));     // First.
}

TEST(FramePacingTest, SmoothDelayCoversTheLargestGap) {
  auto insertion = std::make_unique<IntervalWindow>();
  auto capture = std::make_unique<IntervalWindow>();
  int64_t t = 0;
  for (int i = 0; i < 60; ++i) {
    const int32_t interval = i % 5 == 4 ? 300 : 30;
    t += interval;
    insertion->Push(t, interval);
  }
  // 300 - 30 - 200 / 2 = 170.
  EXPECT_EQ(170, PacingSmoothDelayMs(200, 1000, *insertion, *capture));
  EXPECT_EQ(100, PacingSmoothDelayMs(200, 100, *insertion, *capture));
  EXPECT_EQ(0, PacingSmoothDelayMs(200, 1000, *capture, *capture));
}

TEST(FramePacingTest, FlexibleRenderTable) {
  struct Case {
    int64_t target;
    int64_t buffered;
    bool new_frame;
    float decelerate_min;
    int state;
    int64_t interval;
  } cases[] = {
      {9, 500, true, 0.5f, 0, 0},      // Target too small: normal, 0.
      {100, 150, true, 0.5f, 1, 22},   // Accelerate: 33 / 1.5.
      {100, 400, true, 0.5f, 1, 22},   // Ratio capped at 1.5.
      {100, 90, true, 0.5f, 0, 33},    // Normal.
      {100, 40, true, 0.5f, 2, 66},    // Decelerate: 33 / 0.5.
      {100, 40, false, 0.5f, 2, 200},  // Nothing new: the gap limit.
      {100, 40, true, 0.05f, 2, 0},    // Deceleration off.
  };
  for (const Case& c : cases) {
    FlexibleRenderInput in;
    in.target_ms = c.target;
    in.buffered_ms = c.buffered;
    in.rtp_timestamp = 93000;
    in.pulled_timestamp = 90000;
    in.new_frame_since_pull = c.new_frame;
    in.decelerate_min_ratio = c.decelerate_min;
    int state = -1;
    EXPECT_EQ(c.interval, FlexibleFrameIntervalMs(in, &state))
        << c.target << "/" << c.buffered;
    EXPECT_EQ(c.state, state) << c.target << "/" << c.buffered;
  }
}

TEST(RecentTimestampsTest, MediaRateOfTenFrames) {
  RecentTimestamps recent;
  int32_t q = -1, interval = -1;
  for (uint32_t i = 0; i < 9; ++i)
    recent.Add(90000 + 3000 * i, true);
  recent.MediaRate(&q, &interval);
  EXPECT_EQ(0, q);  // Fewer than ten timestamps.
  EXPECT_EQ(0, interval);
  recent.Add(90000 + 3000 * 9, true);
  recent.MediaRate(&q, &interval);
  EXPECT_EQ(33, q);  // 900000 / 27000.
  EXPECT_EQ(30, interval);
}

TEST(RecentTimestampsTest, TenTimestampsSpanningMoreThanTenSecondsGiveNoRate) {
  RecentTimestamps recent;
  // Nine frames a second apart, then an old frame far behind them.
  for (uint32_t i = 0; i < 9; ++i)
    recent.Add(1000000 + 90000 * i, true);
  recent.Add(1000000 - 200000, true);
  ASSERT_EQ(10u, recent.size());
  int32_t q = -1, interval = -1;
  recent.MediaRate(&q, &interval);
  EXPECT_EQ(0, q);
  EXPECT_EQ(0, interval);
}

TEST(RecentTimestampsTest, UnwrapsAndStartsANewSetAfterAJump) {
  RecentTimestamps recent;
  recent.Add(4294967000u, true);
  recent.Add(200, true);  // Across the wrap: forward.
  EXPECT_EQ(4294967000LL + 496, recent.newest_unwrapped());
  EXPECT_EQ(2u, recent.size());
  recent.Add(200 + 90001, true);  // More than a second ahead: new set.
  EXPECT_EQ(1u, recent.size());
  recent.Add(100, false);  // Backward step, not remembered.
  EXPECT_EQ(4294967000LL + 396, recent.newest_unwrapped());
  EXPECT_EQ(1u, recent.size());
  // A backward step below zero is taken forward instead.
  RecentTimestamps low;
  low.Add(10, false);
  low.Add(4294967286u, false);  // 20 ticks back would be -10.
  EXPECT_EQ(10LL + 4294967276LL, low.newest_unwrapped());
}

}  // namespace
}  // namespace nbr
