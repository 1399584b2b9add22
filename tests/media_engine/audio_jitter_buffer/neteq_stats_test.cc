#include "media_engine/audio_jitter_buffer/neteq_stats.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NetEqStatsTest, RatioRules) {
  EXPECT_EQ(0.0f, NetEqStats::Ratio(0, 0));
  EXPECT_EQ(1.0f, NetEqStats::Ratio(5, 0));
  EXPECT_EQ(1.0f, NetEqStats::Ratio(5, 5));
  EXPECT_FLOAT_EQ(static_cast<float>(480 / 48000.01),
                  NetEqStats::Ratio(480, 48000));
  // Wide counters do not wrap at 32 bits.
  EXPECT_FLOAT_EQ(0.5f, NetEqStats::Ratio(1ull << 32, 1ull << 33));
}

TEST(NetEqStatsTest, LossRateOverReportPeriod) {
  NetEqStats stats;
  stats.AddLostSamples(480);
  for (int i = 0; i < 100; ++i)
    stats.AdvancePlayout(480, 48000);
  NetEqNetworkStats ns;
  stats.GetNetworkStats(960, &ns);
  EXPECT_FLOAT_EQ(static_cast<float>(480 / 48000.01), ns.loss_rate);
  EXPECT_EQ(100, ns.advance_calls);
  // The report counters were cleared.
  stats.GetNetworkStats(960, &ns);
  EXPECT_EQ(0.0f, ns.loss_rate);
  EXPECT_EQ(-1, ns.median_waiting_ms);
  EXPECT_EQ(48000u, stats.GetLifetimeStats().samples_received);
}

TEST(NetEqStatsTest, SequenceGaps) {
  struct Case {
    uint16_t a, b;
    float expected_rate;
  };
  // Two lost of 10 and 13 (1 inserted + 2 lost); nothing across the wrap or
  // after sequence number 0.
  const Case cases[] = {{10, 13, 2.0f / 3.01f}, {65535, 2, 0}, {0, 5, 0}};
  for (const Case& c : cases) {
    NetEqStats stats;
    stats.SequenceReceived(c.a);
    stats.SequenceReceived(c.b);
    stats.PacketsInserted(1);
    NetEqNetworkStats ns;
    stats.GetNetworkStats(960, &ns);
    EXPECT_FLOAT_EQ(c.expected_rate, ns.sequence_loss_rate)
        << c.a << "," << c.b;
  }
}

TEST(NetEqStatsTest, WaitingTimesKeepTheLast100) {
  NetEqStats stats;
  for (int i = 1; i <= 101; ++i)
    stats.RecordWaitingTime(i);
  NetEqNetworkStats ns;
  stats.GetNetworkStats(960, &ns);
  EXPECT_EQ(51, ns.median_waiting_ms);
  EXPECT_EQ(2, ns.min_waiting_ms);
  EXPECT_EQ(101, ns.max_waiting_ms);
  EXPECT_EQ(51, ns.mean_waiting_ms);
  EXPECT_EQ(101u, stats.GetOperationsStats().last_waiting_ms);
}

TEST(NetEqStatsTest, OneMinuteOfAudioClearsReportCounters) {
  NetEqStats stats;
  stats.AddLostSamples(100);
  for (int i = 0; i < 6000; ++i)
    stats.AdvancePlayout(480, 48000);  // Exactly 2,880,000: not yet.
  stats.AdvancePlayout(480, 48000);
  NetEqNetworkStats ns;
  stats.GetNetworkStats(960, &ns);
  EXPECT_EQ(0.0f, ns.loss_rate);
}

TEST(NetEqStatsTest, StallsMergeIntoIntervals) {
  NetEqStats stats;
  int64_t wall = 100000;
  stats.AddStall(40, true, wall);
  for (int i = 0; i < 3; ++i) {
    wall += 10;
    stats.AddStall(10, false, wall);
  }
  NetEqNetworkStats ns;
  stats.GetNetworkStats(960, &ns);
  ASSERT_EQ(1u, ns.stall_durations_ms.size());
  EXPECT_EQ(70, ns.stall_durations_ms[0]);
  EXPECT_EQ(wall - 30 - 40, ns.stall_starts_ms[0]);
  EXPECT_EQ(1u, ns.stall_events);
  EXPECT_EQ(70u, ns.stall_ms_total);
}

}  // namespace
}  // namespace nbr
