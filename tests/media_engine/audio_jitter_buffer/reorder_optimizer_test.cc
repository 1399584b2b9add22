#include "media_engine/audio_jitter_buffer/reorder_optimizer.h"

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

ReorderOptimizerSettings RoSettings(bool aging,
                                    bool adaptive,
                                    int32_t recovery) {
  ReorderOptimizerSettings s;
  s.bucket_count = 128;
  s.window_ms = 30000;
  s.aging = aging;
  s.adaptive_percentile = adaptive;
  s.recovery_threshold = recovery;
  return s;
}

TEST(ReorderOptimizerTest, FewEntriesGiveOnePacket) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(false, false, 0), &clock);
  for (int i = 0; i < 4; ++i)
    ro.Update(10, 960u * i, 48000, true, false, false);
  EXPECT_EQ(1, ro.TargetPackets(100.0));
  EXPECT_EQ(0, ro.window().tail10_index);
  // In-order packets add nothing.
  ro.Update(1, 5000, 48000, false, false, false);
  EXPECT_EQ(4u, ro.window().entries.size());
}

TEST(ReorderOptimizerTest, PercentileWithAndWithoutAdaptivePass) {
  test::AjbFakeClock clock;
  ReorderOptimizer plain(RoSettings(false, false, 0), &clock);
  ReorderOptimizer adaptive(RoSettings(false, true, 0), &clock);
  // Nine entries at depth 3 and one at depth 20.
  for (int i = 0; i < 9; ++i) {
    plain.Update(3, 960u * i, 48000, true, false, false);
    adaptive.Update(3, 960u * i, 48000, true, false, false);
  }
  plain.Update(20, 9000, 48000, true, false, false);
  adaptive.Update(20, 9000, 48000, true, false, false);
  EXPECT_EQ(20, plain.TargetPackets(100.0));
  // The adaptive walk ignores one single top entry (limit 1).
  EXPECT_EQ(3, adaptive.TargetPackets(100.0));
}

TEST(ReorderOptimizerTest, EntriesExpireByRtpTime) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(false, false, 0), &clock);
  ro.Update(5, 0, 48000, true, false, false);
  ro.Update(5, 1000, 48000, true, false, false);
  // 30 s at 48 kHz is 1,440,000 ticks; one entry leaves per update.
  ro.Update(1, 1440000, 48000, false, false, false);
  EXPECT_EQ(2u, ro.window().entries.size());
  ro.Update(1, 1440001, 48000, false, false, false);
  EXPECT_EQ(1u, ro.window().entries.size());
  ro.Update(1, 1441001, 48000, false, false, false);
  EXPECT_EQ(0u, ro.window().entries.size());
  EXPECT_EQ(0, ro.window().histogram[4]);
}

TEST(ReorderOptimizerTest, AgingShortensFarEntries) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(true, false, 0), &clock);
  for (int i = 0; i < 10; ++i)
    ro.Update(6, static_cast<uint32_t>(i), 48000, true, false, false);
  ro.Update(41, 10, 48000, true, false, false);  // bucket 40
  ASSERT_EQ(5, ro.window().tail25_index);
  // A third of the window (10 s) later the far entry is gone, the rest stay.
  ro.Update(1, 10 + 480001, 48000, false, false, false);
  EXPECT_EQ(10u, ro.window().entries.size());
  EXPECT_EQ(0, ro.window().histogram[40]);
}

// Each share of the window applies to entries by their distance above the
// 25 % tail (a half at 21..30 buckets, two thirds at 11..20); a window an
// entry got while aging was on still holds once aging is switched off.
TEST(ReorderOptimizerTest, AgedWindowsPerDistanceAndAfterAgingEnds) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(true, false, 0), &clock);
  for (int i = 0; i < 10; ++i)
    ro.Update(6, static_cast<uint32_t>(i), 48000, true, false, false);
  ro.Update(31, 10, 48000, true, false, false);  // bucket 30: half window
  ro.Update(21, 11, 48000, true, false, false);  // bucket 20: two thirds
  ASSERT_EQ(5, ro.window().tail25_index);
  ro.Update(1, 12, 48000, false, false, false);
  ASSERT_EQ(12u, ro.window().entries.size());
  EXPECT_EQ(15000, ro.window().entries[10].entry_window_ms);
  EXPECT_EQ(20000, ro.window().entries[11].entry_window_ms);
  ro.SetAging(false);
  // 15 s after the half-window entry it is gone; the two-thirds one stays.
  ro.Update(1, 10 + 720001, 48000, false, false, false);
  EXPECT_EQ(11u, ro.window().entries.size());
  EXPECT_EQ(0, ro.window().histogram[30]);
  EXPECT_EQ(1, ro.window().histogram[20]);
}

TEST(ReorderOptimizerTest, FrozenTimestampsCannotGrowTheWindow) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(false, false, 0), &clock);
  for (size_t i = 0; i < ReorderOptimizer::kMaxEntries + 100; ++i)
    ro.Update(3, 777, 48000, true, false, false);
  EXPECT_EQ(ReorderOptimizer::kMaxEntries, ro.window().entries.size());
  EXPECT_EQ(static_cast<int32_t>(ReorderOptimizer::kMaxEntries),
            ro.window().histogram[2]);
}

// Seven closed one-second periods with the given counts (oldest first).
bool RoRunPeriods(ReorderOptimizer* ro,
                  test::AjbFakeClock* clock,
                  const std::vector<int>& counts) {
  uint32_t ts = 0;
  bool recovered = false;
  // Deep reordering first so that the tail index reaches 12; the in-order
  // packet a second later closes that period.
  for (int i = 0; i < 20; ++i)
    ro->Update(20, ts++, 48000, true, false, false);
  clock->AdvanceMs(1000);
  ro->Update(1, ts++, 48000, false, false, false);
  for (int count : counts) {
    for (int i = 0; i < count; ++i)
      ro->Update(20, ts++, 48000, true, false, false);
    clock->AdvanceMs(1000);
    recovered = ro->Update(1, ts++, 48000, false, false, false) || recovered;
  }
  return recovered;
}

TEST(ReorderOptimizerTest, RecoveryAfterHeavyReorderingEnds) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(false, false, 8), &clock);
  EXPECT_TRUE(RoRunPeriods(&ro, &clock, {30, 30, 30, 30, 30, 30, 2, 2}));

  test::AjbFakeClock clock2;
  ReorderOptimizer busy(RoSettings(false, false, 8), &clock2);
  EXPECT_FALSE(RoRunPeriods(&busy, &clock2, {30, 30, 30, 30, 30, 30, 9, 10}));
}

TEST(ReorderOptimizerTest, LongGapRestartsThePeriod) {
  test::AjbFakeClock clock;
  ReorderOptimizer ro(RoSettings(false, false, 8), &clock);
  ro.Update(5, 0, 48000, true, false, false);
  ro.Update(5, 1, 48000, true, false, false);
  clock.AdvanceMs(5000);
  ro.Update(5, 2, 48000, true, false, false);
  EXPECT_EQ(1, ro.window().period_count);
  EXPECT_TRUE(ro.window().seconds.empty());
}

}  // namespace
}  // namespace nbr
