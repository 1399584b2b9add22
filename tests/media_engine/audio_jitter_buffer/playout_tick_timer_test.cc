#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

TEST(PlayoutTickTimerTest, StopwatchCountsTicksOnly) {
  test::AjbFakeClock clock;
  PlayoutTickTimer timer(&clock, 10, false);
  timer.Increment(5);
  TickStopwatch sw(timer);
  clock.AdvanceMs(500);  // Wall time does not matter without ticks.
  EXPECT_EQ(0u, sw.ElapsedMs());
  timer.Increment(3);
  EXPECT_EQ(30u, sw.ElapsedMs());
  EXPECT_EQ(3u, sw.ElapsedTicks());
}

TEST(PlayoutTickTimerTest, SteadyClockModeFollowsTheClock) {
  test::AjbFakeClock clock;
  PlayoutTickTimer timer(&clock, 10, true);
  TickStopwatch sw(timer);
  timer.Increment(100);
  EXPECT_EQ(0u, sw.ElapsedMs());
  clock.AdvanceMs(47);
  EXPECT_EQ(47u, sw.ElapsedMs());
  EXPECT_EQ(4u, sw.ElapsedTicks());
}

TEST(PlayoutTickTimerTest, CountdownFinishesAfterExactTicks) {
  PlayoutTickTimer timer(nullptr, 10, false);
  TickCountdown countdown(timer, 7);
  for (int i = 0; i < 6; ++i) {
    timer.Increment();
    EXPECT_FALSE(countdown.Finished());
  }
  timer.Increment();
  EXPECT_TRUE(countdown.Finished());
}

TEST(PlayoutTickTimerTest, ElapsedMsSaturates) {
  PlayoutTickTimer timer(nullptr, 10, false);
  TickStopwatch sw(timer);
  timer.Increment(UINT64_MAX / 5);
  EXPECT_EQ(UINT64_MAX, sw.ElapsedMs());
}

}  // namespace
}  // namespace nbr
