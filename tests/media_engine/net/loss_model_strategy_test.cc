#include "media_engine/net/loss_model_strategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

NetworkStateSample LossModelSample(float loss, uint32_t rtt_ms) {
  NetworkStateSample sample;
  sample.loss_fraction = loss;
  sample.rtt_ms = rtt_ms;
  return sample;
}

// Independent form of the count without retransmission rounds: the group of
// m media and i FEC packets is whole when at least m of the m + i arrive.
int LossModelReferenceCount(int m, int p, double q, double target) {
  for (int i = 0; i <= p; ++i) {
    double whole = 0;
    for (int arrived = m; arrived <= m + i; ++arrived) {
      whole += LossModelChoose(m + i, arrived) * std::pow(1 - q, arrived) *
               std::pow(q, m + i - arrived);
    }
    if (whole >= target)
      return i;
  }
  return p;
}

struct LossModelFixture {
  explicit LossModelFixture(int32_t media_type = 2, uint8_t factor = 2)
      : observer(std::make_shared<NBRSessionObserver>(1, 0, media_type)),
        strategy(observer, &clock) {
    config.max_protection_factor = factor;
    strategy.SetConfig(config);
  }
  cc_test::CcTestClock clock;
  std::shared_ptr<NBRSessionObserver> observer;
  ResilienceConfig config;
  LossModelResilienceStrategy strategy;
};

TEST(LossModelStrategyTest, ChooseAndBinomial) {
  EXPECT_DOUBLE_EQ(LossModelChoose(8, 0), 1);
  EXPECT_NEAR(LossModelChoose(8, 3), 56, 1e-9);
  EXPECT_NEAR(LossModelChoose(200, 3), 1313400, 1e-3);
  EXPECT_EQ(LossModelChoose(3, 4), 0);
  LossModelCache cache(0.1f);
  double sum = 0;
  for (int k = 0; k <= 10; ++k)
    sum += cache.Binomial(10, k);
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // One round of retransmission: a packet is missing only when lost twice.
  EXPECT_NEAR(cache.Arrived(1, 1, 1), 1 - 0.1 * 0.1, 1e-6);
  EXPECT_NEAR(cache.Arrived(4, 4, 2), std::pow(1 - 0.001, 4), 1e-5);
}

TEST(LossModelStrategyTest, CountWithoutRoundsMatchesDirectModel) {
  struct Case {
    int m, p;
    float q;
  };
  for (const Case& c : {Case{8, 16, 0.05f}, Case{8, 16, 0.2f}, Case{4, 8, 0.1f},
                        Case{8, 8, 0.6f}}) {
    LossModelFixture f;
    const int r = static_cast<int>(100 * c.q);
    EXPECT_EQ(f.strategy.FecCount(c.m, c.p, r, 0, c.q),
              LossModelReferenceCount(c.m, c.p, c.q, 0.995))
        << c.m << " " << c.q;
  }
}

TEST(LossModelStrategyTest, RoundsReduceTheCountAndFullLossNeedsAll) {
  LossModelFixture f;
  const int32_t no_rounds = f.strategy.FecCount(8, 16, 20, 0, 0.2f);
  const int32_t three_rounds = f.strategy.FecCount(8, 16, 20, 3, 0.2f);
  EXPECT_GT(no_rounds, 0);
  EXPECT_LT(three_rounds, no_rounds);
  EXPECT_EQ(f.strategy.FecCount(8, 16, 100, 2, 1.0f), 16);
  EXPECT_EQ(f.strategy.FecCount(8, 0, 30, 2, 0.3f), 0);
}

TEST(LossModelStrategyTest, TableEntryIsReusedAfterTargetChange) {
  LossModelFixture f;
  const int32_t first = f.strategy.FecCount(8, 16, 20, 0, 0.2f);
  f.config.target_recovery = 0.5f;
  f.strategy.SetConfig(f.config);
  EXPECT_EQ(f.strategy.FecCount(8, 16, 20, 0, 0.2f), first);
  // Outside the table the count is computed again.
  EXPECT_LT(f.strategy.FecCount(8, 30, 20, 0, 0.2f), first);
}

TEST(LossModelStrategyTest, RoundsFromRttAndFrameValue) {
  struct Case {
    uint32_t rtt;
    int32_t frame_value;
    int32_t rounds;
  };
  // I = max(rtt + 30, frame value); T = floor(500 / I + 0.2), at most 10.
  for (const Case& c : {Case{120, 0, 3}, Case{0, 0, 10}, Case{300, 0, 1},
                        Case{20, 250, 2}, Case{2000, 0, 0}}) {
    LossModelFixture f;
    f.observer->SetState(false, 1, 2, 0, 0, c.frame_value, 0);
    f.strategy.Update(LossModelSample(0.1f, c.rtt), 1000000, 0);
    EXPECT_EQ(f.strategy.last_rounds(), c.rounds) << c.rtt;
  }
}

TEST(LossModelStrategyTest, FirstSampleSetsSmoothedValuesThenTheyMoveSlowly) {
  LossModelFixture f;
  f.strategy.Update(LossModelSample(0.9f, 1500), 1000000, 0);
  EXPECT_FLOAT_EQ(f.strategy.model_smoothed_loss(), 0.7f);
  EXPECT_EQ(f.strategy.smoothed_rtt_ms(), 1000);
  f.strategy.Update(LossModelSample(0.0f, 0), 1000000, 100);
  EXPECT_NEAR(f.strategy.model_smoothed_loss(), 0.7f * 0.96f, 1e-6);
  EXPECT_EQ(f.strategy.smoothed_rtt_ms(), 960);
  // A zero loss falls back to the fallback loss.
  NetworkStateSample fallback = LossModelSample(0, 100);
  fallback.fallback_loss_fraction = 1.0f;
  f.strategy.Update(fallback, 1000000, 200);
  EXPECT_NEAR(f.strategy.model_smoothed_loss(), 0.04f + 0.7f * 0.96f * 0.96f,
              1e-6);
}

TEST(LossModelStrategyTest, VideoGroupSizeFollowsKeyRecord) {
  LossModelFixture f;
  f.observer->SetState(false, 1, 2, 2, 0, 0, 0);  // K = 2
  f.strategy.Update(LossModelSample(0.1f, 1000), 1000000, 0);
  // RTT 1000 ms leaves no retransmission round.
  // The key record's fifth value is still 0: M = 0, no FEC.
  EXPECT_EQ(f.strategy.last_group_size(), 0);
  EXPECT_EQ(f.strategy.DeltaParams().rate, 0);
  EXPECT_EQ(f.strategy.KeyParams().packed_min_fec_counts, 3);
  f.strategy.Update(LossModelSample(0.1f, 1000), 1000000, 100);
  EXPECT_EQ(f.strategy.last_group_size(), 6);  // min(2 x 3, 8, 10)
  EXPECT_GT(f.strategy.DeltaParams().rate, 0);
}

TEST(LossModelStrategyTest, AudioAlwaysUsesGroupOfEight) {
  LossModelFixture f(1);
  f.observer->SetState(false, 1, 2, 2, 0, 0, 0);
  f.strategy.Update(LossModelSample(0.1f, 100), 1000000, 0);
  EXPECT_EQ(f.strategy.last_group_size(), 8);
}

TEST(LossModelStrategyTest, ParametersFromCount) {
  LossModelFixture f(1);
  f.strategy.Update(LossModelSample(0.1f, 1000), 1000000, 0);
  const int32_t u = f.strategy.last_fec_count();
  ASSERT_GT(u, 0);
  const int32_t rate = u * 255 / 8;
  const int32_t key = std::min(static_cast<int32_t>(rate * 1.2), 765);
  EXPECT_EQ(f.strategy.DeltaParams(),
            (FecProtectionParams{std::min(rate, 765), 0, 0, 0, 2, key}));
  EXPECT_EQ(f.strategy.KeyParams(),
            (FecProtectionParams{std::min(rate, 765), 0, 0, 0, 3, key}));
  EXPECT_NEAR(f.strategy.redundancy_ratio(), std::min(rate, 765) / 255.0f,
              1e-6);
}

TEST(LossModelStrategyTest, HighLossRaisesFifthValuesAndCapsAt765) {
  LossModelFixture f(1, 5);
  f.strategy.Update(LossModelSample(0.5f, 1000), 1000000, 0);
  EXPECT_EQ(f.strategy.DeltaParams().packed_min_fec_counts, 4);
  EXPECT_EQ(f.strategy.KeyParams().packed_min_fec_counts, 6);
  EXPECT_LE(f.strategy.DeltaParams().rate, 765);
  EXPECT_EQ(f.strategy.KeyParams().rate_cap, 765);

  LossModelFixture g(1, 2);
  g.strategy.Update(LossModelSample(0.3f, 1000), 1000000, 0);
  EXPECT_EQ(g.strategy.DeltaParams().packed_min_fec_counts, 3);
  EXPECT_EQ(g.strategy.KeyParams().packed_min_fec_counts, 4);
}

TEST(LossModelStrategyTest, FecFadesBelowProtectionThreshold) {
  struct Case {
    uint32_t bitrate;
    double scale;
  };
  LossModelFixture reference(1);
  reference.strategy.Update(LossModelSample(0.1f, 1000), 1000000, 0);
  const int32_t full = reference.strategy.DeltaParams().rate;
  ASSERT_GT(full, 0);
  for (const Case& c : {Case{300000, 0.5}, Case{200000, 0.0}, Case{100000, 0.0},
                        Case{400000, 1.0}}) {
    LossModelFixture f(1);
    f.config.protection_bitrate_threshold_kbps = 400;
    f.strategy.SetConfig(f.config);
    f.strategy.Update(LossModelSample(0.1f, 1000), c.bitrate, 0);
    EXPECT_EQ(f.strategy.DeltaParams().rate,
              static_cast<int32_t>(full * c.scale))
        << c.bitrate;
  }
}

TEST(LossModelStrategyTest, NoProtectionFactorMeansNoFec) {
  LossModelFixture f(1, 0);
  f.strategy.Update(LossModelSample(0.3f, 100), 1000000, 0);
  EXPECT_EQ(f.strategy.last_fec_count(), 0);
  EXPECT_EQ(f.strategy.DeltaParams().rate, 0);
}

TEST(LossModelStrategyTest, BoundsUseObserverRatesAtClockTime) {
  LossModelFixture f(1);
  f.observer->SetState(false, 200000, 1000000, 0, 0, 0, 0);
  EXPECT_EQ(f.strategy.MinMediaBitrate(), 200000u);
  // No traffic: the rate bound is 1.03 x the minimum target, above the
  // base's (0 + 1) x minimum.
  EXPECT_EQ(f.strategy.MaxTotalBitrate(), 200000u);
  EXPECT_EQ(f.strategy.MaxTotalFromState(), 1000000u);
  // 400 kbps of media and 100 kbps of retransmissions at the clock's time.
  const int64_t now = f.clock.NowMs();
  for (int64_t t = now - 1990; t <= now; t += 10) {
    f.observer->OnPacketSent(1, kSessionPacketMedia, 500, 1, t);
    f.observer->OnPacketSent(1, kSessionPacketRetransmission, 125, 1, t);
  }
  f.observer->SetState(false, 200000, 1000000, 0, 0, 0, now);
  EXPECT_NEAR(f.strategy.MaxTotalFromState(), 1000000u, 1);
  f.config.report_mode = 1;
  f.strategy.SetConfig(f.config);
  // Base: (0 + 1) x 1 000 000; the rate bound 1.03 x 100k + 400k is lower.
  EXPECT_NEAR(f.strategy.MaxTotalBitrate(), 503000, 6000);
}

}  // namespace
}  // namespace nbr
