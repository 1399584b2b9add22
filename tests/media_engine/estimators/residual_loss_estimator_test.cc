#include "media_engine/estimators/residual_loss_estimator.h"

#include <memory>

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

TEST(BucketHistogramTest, ForgetsAndInverts) {
  BucketHistogram h(5, 4);
  EXPECT_EQ(0u, h.InverseCdf(0.5f));
  for (size_t v : {0, 0, 1, 9})
    h.Add(v);  // 9 counts in the top bucket.
  EXPECT_EQ(4u, h.NumValues());
  EXPECT_EQ(1u, h.InverseCdf(0.5f));
  EXPECT_EQ(2u, h.InverseCdf(0.75f));
  EXPECT_EQ(5u, h.InverseCdf(1.0f));
  h.Add(3);
  h.Add(3);  // The two zeros are forgotten.
  EXPECT_EQ(4u, h.NumValues());
  EXPECT_EQ(2u, h.InverseCdf(0.25f));
  EXPECT_EQ(0u, h.InverseCdf(0.0f));
  h.Reset();
  EXPECT_EQ(0u, h.NumValues());
}

TEST(ResidualLossEstimatorTest, WaitTable) {
  ResidualLossEstimator e;
  e.UpdateWait(1000, 0);
  EXPECT_DOUBLE_EQ(1200.0, e.wait_ms());
  ResidualLossEstimator f;
  f.UpdateWait(100, 300);  // 100 + 15 = 115, raised to the minimum.
  EXPECT_DOUBLE_EQ(300.0, f.wait_ms());
  ResidualLossEstimator g;
  g.UpdateWait(50, 0);
  EXPECT_DOUBLE_EQ(250.0, g.wait_ms());
}

TEST(ResidualLossEstimatorTest, LossOfPacketsPastTheWait) {
  ResidualLossEstimator e;
  int64_t now = 1000;
  // Packets every 20 ms, every fourth missing.
  uint32_t s = 1;
  for (; s <= 100; ++s) {
    now += 20;
    if (s % 4 == 0)
      continue;
    e.Insert(s, s * 1800, now, 90);
  }
  EXPECT_GT(e.GetLossRate(), 0.2f);
  EXPECT_LT(e.GetLossRate(), 0.3f);
  // After 5 s without a stored packet the estimator starts over.
  e.Insert(99, 99 * 1800, now + 5000, 90);  // The newest again.
  EXPECT_EQ(0.0f, e.GetLossRate());
}

TEST(ResidualLossEstimatorTest, FewPacketsGiveNoValue) {
  ResidualLossEstimator e;
  int64_t now = 1000;
  for (uint32_t s = 1; s <= 15; ++s) {
    now += 100;
    if (s % 2 == 0)
      continue;
    e.Insert(s, s * 9000, now, 90);
  }
  EXPECT_EQ(0.0f, e.GetLossRate());
}

TEST(ResidualLossEstimatorTest, FarBehindResetsNearBehindIgnored) {
  ResidualLossEstimator e;
  int64_t now = 1000;
  for (uint32_t s = 2000; s < 2100; ++s)
    e.Insert(s, s * 1800, now += 20, 90);
  e.Insert(1500, 1500 * 1800, now += 20, 90);  // 500..1000 behind: ignored.
  e.Insert(900, 900 * 1800, now += 20, 90);    // More than 1000: reset.
  EXPECT_EQ(0.0f, e.GetLossRate());
}

TEST(SequenceLossWindowTest, NeedsWindowPlusWait) {
  auto clock = std::make_shared<test::AjbFakeClock>();
  SequenceLossWindow w(300, 20, clock);
  uint16_t seq = 0;
  for (int i = 0; i < 319; ++i)
    w.Insert(seq++, clock->NowMs());
  EXPECT_EQ(0, w.GetLossPercent());  // 319 covered: too young.
  // Ten more, then 30 of the last window missing.
  for (int i = 0; i < 31; ++i)
    w.Insert(seq++, clock->NowMs());
  EXPECT_EQ(0, w.GetLossPercent());
  for (int i = 0; i < 400; ++i) {
    const uint16_t s = seq++;
    if (i >= 100 && i < 130)
      continue;
    w.Insert(s, clock->NowMs());
  }
  // Window of 300 ending 20 before the newest holds the 30 gaps.
  EXPECT_EQ(10, w.LossPercent());
  clock->AdvanceMs(5001);
  EXPECT_EQ(0, w.GetLossPercent());  // Stale.
}

TEST(TimeWindowLossEstimatorTest, CountsOldPacketsOnly) {
  TimeWindowLossEstimator e(500, 1000);
  int64_t now = 1000;
  uint32_t ts = 0;
  // 200 packets per second (5 ms apart) at 90 kHz; every tenth lost.
  for (uint16_t s = 1; s <= 400; ++s) {
    now += 5;
    ts += 450;
    if (s % 10 == 0)
      continue;
    e.Update(50, s, ts, 90, now);
  }
  EXPECT_NEAR(10, e.loss_percent, 1);
  EXPECT_GT(e.expected_packets, 0);
  // Timestamps running backwards clear the map.
  now += 600;
  e.Update(50, 401, 10, 90, now);
  EXPECT_TRUE(e.packets.empty());
}

TEST(TimeWindowLossEstimatorTest, FarSequenceJumpStartsOver) {
  TimeWindowLossEstimator e(500, 1000);
  for (uint16_t s : {0, 100, 200})
    e.Update(50, s, s * 90u, 90, 1000);
  e.Update(50, 0x8000, 0, 90, 1000);  // Half the circle away.
  ASSERT_EQ(1u, e.packets.size());
  EXPECT_EQ(0x8000, e.packets.begin()->first);
}

}  // namespace
}  // namespace nbr
