#include "media_engine/net/resilience_strategy.h"

#include <gtest/gtest.h>

#include <memory>

namespace nbr {
namespace {

NetworkStateSample StrategyLossSample(float loss, uint32_t rtt_ms) {
  NetworkStateSample sample;
  sample.loss_fraction = loss;
  sample.rtt_ms = rtt_ms;
  sample.alt_rtt_ms = rtt_ms;
  return sample;
}

// An observer whose long-window rates are set by the test.
class StrategyFakeObserver : public NBRSessionObserver {
 public:
  StrategyFakeObserver() : NBRSessionObserver(3, 1, 2) {}
  SessionRates Rates(int64_t, uint8_t) override { return rates; }
  SessionRates rates;
};

// Exposes the base's split with protection outputs set by the test.
class StrategySplitProbe : public ResilienceStrategy {
 public:
  explicit StrategySplitProbe(std::shared_ptr<NBRSessionObserver> observer)
      : ResilienceStrategy(std::move(observer), 2.0f) {}
  void Update(const NetworkStateSample&, uint32_t, int64_t) override {}
  void SetFecRate(int32_t rate) {
    delta_params_.rate = rate;
    key_params_.rate = rate;
  }
  void SetRatios(float ratio) {
    redundancy_ratio_ = ratio;
    redundancy_ratio_alt_ = ratio;
  }
};

class StrategyAllocation : public AllocationSource {
 public:
  AllocationSourceRecord FindAllocationSource(int32_t) const override {
    return record;
  }
  AllocationSourceRecord record;
};

TEST(ResilienceStrategyTest, KindCodesPickTheirStrategy) {
  auto observer = std::make_shared<NBRSessionObserver>(1, 0, 2);
  struct Case {
    int kind;
    float default_ratio;
  };
  for (const Case& c : {Case{1, 1.0f}, Case{3, 5.0f}, Case{4, 2.0f},
                        Case{0, 2.0f}, Case{2, 2.0f}, Case{5, 2.0f}}) {
    auto strategy = CreateResilienceStrategy(c.kind, observer);
    ASSERT_NE(strategy, nullptr);
    EXPECT_FLOAT_EQ(strategy->MaxProtectionRatio(), c.default_ratio) << c.kind;
    EXPECT_EQ(strategy->DeltaParams(), FecProtectionParams());
    EXPECT_EQ(strategy->KeyParams(), FecProtectionParams());
  }
  EXPECT_NE(dynamic_cast<ScreenResilienceStrategy*>(
                CreateResilienceStrategy(1, observer).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<AudioResilienceStrategy*>(
                CreateResilienceStrategy(3, observer).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<VideoResilienceStrategy*>(
                CreateResilienceStrategy(5, observer).get()),
            nullptr);
}

TEST(ResilienceStrategyTest, ScreenSteadyLossGivesRetransmissionAllowance) {
  struct Case {
    float loss;
    float ratio;
  };
  for (const Case& c : {Case{0.0f, 0.25f / 0.75f}, Case{0.15f, 0.33f / 0.67f},
                        Case{0.3f, 1.0f}}) {
    auto strategy = CreateResilienceStrategy(
        1, std::make_shared<NBRSessionObserver>(1, 0, 4));
    for (int i = 0; i < 2000; ++i)
      strategy->Update(StrategyLossSample(c.loss, 100), 1000000, i * 100);
    EXPECT_NEAR(strategy->retransmission_ratio(), c.ratio, 1e-4) << c.loss;
    EXPECT_EQ(strategy->DeltaParams(), FecProtectionParams());
    EXPECT_EQ(strategy->KeyParams(), FecProtectionParams());
  }
}

TEST(ResilienceStrategyTest, ScreenMaxRatioOverrideAppliesOnUpdate) {
  auto strategy = CreateResilienceStrategy(
      1, std::make_shared<NBRSessionObserver>(1, 0, 4));
  ResilienceConfig config;
  config.screen_max_ratio = 0.7f;
  strategy->SetConfig(config);
  EXPECT_FLOAT_EQ(strategy->MaxProtectionRatio(), 1.0f);
  strategy->Update(StrategyLossSample(0, 10), 0, 0);
  EXPECT_FLOAT_EQ(strategy->MaxProtectionRatio(), 0.7f);
}

TEST(ResilienceStrategyTest, VideoNeedsThreeLossyUpdatesThenQuantises) {
  auto observer = std::make_shared<NBRSessionObserver>(1, 0, 2);
  auto strategy = CreateResilienceStrategy(2, observer);
  // Smoothed loss: 0.1 x loss on the first rise.
  const float loss = 0.1f;
  strategy->Update(StrategyLossSample(loss, 100), 0, 0);
  EXPECT_EQ(strategy->DeltaParams().rate, 0);
  strategy->Update(StrategyLossSample(loss, 100), 0, 100);
  EXPECT_EQ(strategy->DeltaParams().rate, 0);
  strategy->Update(StrategyLossSample(loss, 100), 0, 200);
  // L = 100 x (1 - 0.9^3) x 0.1 = 2.71 -> D = 2: R = 255 x 2 / 98 x 2 = 10,
  // quantised up to E / 4 = 63.75 -> 63.
  const FecProtectionParams delta = strategy->DeltaParams();
  const FecProtectionParams key = strategy->KeyParams();
  EXPECT_EQ(delta, (FecProtectionParams{63, 0, 0, 0, 1, 75}));
  EXPECT_EQ(key, (FecProtectionParams{63, 0, 0, 0, 3, 75}));
  EXPECT_FLOAT_EQ(strategy->MaxProtectionRatio(), 2.0f);
  EXPECT_NEAR(strategy->redundancy_ratio(), 63.0f / 255.0f, 1e-6);
}

TEST(ResilienceStrategyTest, VideoRateSteps) {
  struct Case {
    float loss;  // steady, so the smoothed loss converges to it
    uint32_t rtt;
    uint8_t factor;
    float min_ratio;
    int32_t rate;
  };
  const Case cases[] = {
      {0.04f, 100, 0, 0, 63},     // D 4: 21 -> E/4
      {0.15f, 150, 0, 0, 127},    // D 15: 90 -> E/2
      {0.30f, 250, 0, 0, 255},    // D 30, rtt above 199: E
      {0.30f, 100, 0, 0, 255},    // D 30: 218 -> E
      {0.30f, 250, 2, 0, 510},    // protection factor 2: E = 510
      {0.0f, 100, 0, 0.5f, 127},  // no loss, floor of 0.5
      {0.0f, 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto strategy = CreateResilienceStrategy(
        2, std::make_shared<NBRSessionObserver>(1, 0, 2));
    ResilienceConfig config;
    config.max_protection_factor = c.factor;
    config.min_protection_ratio = c.min_ratio;
    strategy->SetConfig(config);
    NetworkStateSample sample = StrategyLossSample(c.loss, c.rtt);
    for (int i = 0; i < 3000; ++i)
      strategy->Update(sample, 0, i * 100);
    EXPECT_EQ(strategy->DeltaParams().rate, c.rate) << c.loss << " " << c.rtt;
    EXPECT_EQ(strategy->KeyParams().rate_cap,
              static_cast<int32_t>(c.rate * 1.2));
  }
}

TEST(ResilienceStrategyTest, VideoNoFecZeroesParameters) {
  auto strategy = CreateResilienceStrategy(
      2, std::make_shared<NBRSessionObserver>(1, 0, 2));
  for (int i = 0; i < 20; ++i)
    strategy->Update(StrategyLossSample(0.3f, 100), 0, i * 10);
  ASSERT_GT(strategy->DeltaParams().rate, 0);
  NetworkStateSample congested = StrategyLossSample(0, 100);
  congested.congested = true;
  strategy->Update(congested, 0, 1000);
  strategy->Update(StrategyLossSample(0, 100), 0, 1501);
  EXPECT_EQ(strategy->DeltaParams(), FecProtectionParams());
  EXPECT_EQ(strategy->KeyParams(), FecProtectionParams());
  // C = 1 with the smoothed loss left: the allowance uses p / (p + 1).
  EXPECT_GT(strategy->retransmission_ratio(), 0.0f);
}

TEST(ResilienceStrategyTest, VideoRetransmissionAllowanceFromShare) {
  struct Case {
    int32_t media, retransmission;
    float ratio;       // retransmission allowance
    float redundancy;  // retransmission rate / media rate
  };
  const Case cases[] = {{800000, 200000, 1.0f, 0.25f},
                        {975000, 25000, 0.1f / 0.9f, 25.0f / 975.0f},
                        {0, 0, 0.0f, 0.0f},
                        {100000, 900000, 1.0f, 5.0f}};
  for (const Case& c : cases) {
    auto observer = std::make_shared<StrategyFakeObserver>();
    observer->rates.media_bps = c.media;
    observer->rates.retransmission_bps = c.retransmission;
    auto strategy = CreateResilienceStrategy(2, observer);
    strategy->Update(StrategyLossSample(0, 100), 0, 0);
    EXPECT_NEAR(strategy->retransmission_ratio(), c.ratio, 1e-5) << c.media;
    EXPECT_NEAR(strategy->redundancy_ratio(), c.redundancy, 1e-5);
    EXPECT_EQ(strategy->RetransmissionOverhead(0).first,
              static_cast<uint32_t>(c.media));
  }
}

TEST(ResilienceStrategyTest, AudioBoundsFollowReportMode) {
  auto observer = std::make_shared<NBRSessionObserver>(1, 0, 1);
  observer->SetState(false, 20000, 60000, 0, 0, 0, 0);
  auto strategy = CreateResilienceStrategy(3, observer);
  strategy->Update(StrategyLossSample(0.3f, 150), 0, 0);  // level 2
  // Report mode 0: the base bounds with ratio 2.
  EXPECT_EQ(strategy->MaxTotalBitrate(), 60000u);  // 3 x minimum
  EXPECT_EQ(strategy->MaxTotalFromState(), 180000u);
  EXPECT_EQ(strategy->MaxTotalWithCap(), 360000u);  // (5 + 1) x maximum
  ResilienceConfig config;
  config.report_mode = 1;
  strategy->SetConfig(config);
  EXPECT_EQ(strategy->MaxTotalBitrate(), 360000u);
  EXPECT_EQ(strategy->MaxTotalFromState(), 360000u);
  EXPECT_EQ(strategy->MinMediaBitrate(), 20000u);
  strategy->UpdateMediaRateFactor(0, SessionRates());
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 1.0f);
}

TEST(ResilienceStrategyTest, AudioLevelFromLossAndRtt) {
  struct Case {
    float loss;
    uint32_t rtt;
    uint64_t level;
    uint32_t secondary;
  };
  const Case cases[] = {{0.05f, 150, 0, 1}, {0.1f, 150, 1, 1},
                        {0.3f, 50, 1, 2},   {0.3f, 150, 2, 2},
                        {0.6f, 150, 3, 3},  {1.0f, 500, 4, 6}};
  for (const Case& c : cases) {
    auto strategy = CreateResilienceStrategy(
        3, std::make_shared<NBRSessionObserver>(1, 0, 1));
    strategy->Update(StrategyLossSample(c.loss, c.rtt), 0, 1000);
    const auto levels = strategy->Levels();
    EXPECT_EQ(levels.first, c.level) << c.loss << " " << c.rtt;
    EXPECT_EQ(levels.second & 0xffffffffu, c.secondary);
    EXPECT_EQ(levels.second >> 32, 400u);
    EXPECT_FLOAT_EQ(strategy->retransmission_ratio(), 4.0f);
    EXPECT_FLOAT_EQ(strategy->redundancy_ratio(), static_cast<float>(c.level));
  }
}

TEST(ResilienceStrategyTest, AudioLevelFallsOneStepPerTenSeconds) {
  auto strategy = CreateResilienceStrategy(
      3, std::make_shared<NBRSessionObserver>(1, 0, 1));
  strategy->Update(StrategyLossSample(0.6f, 150), 0, 0);
  ASSERT_EQ(strategy->Levels().first, 3u);
  const NetworkStateSample clean = StrategyLossSample(0, 150);
  strategy->Update(clean, 0, 9999);
  EXPECT_EQ(strategy->Levels().first, 3u);
  strategy->Update(clean, 0, 10000);
  EXPECT_EQ(strategy->Levels().first, 2u);
  strategy->Update(clean, 0, 19999);
  EXPECT_EQ(strategy->Levels().first, 2u);
  strategy->Update(clean, 0, 20000);
  EXPECT_EQ(strategy->Levels().first, 1u);
  strategy->Update(clean, 0, 30000);
  EXPECT_EQ(strategy->Levels().first, 0u);
  // A rise is taken at once.
  strategy->Update(StrategyLossSample(0.3f, 150), 0, 30001);
  EXPECT_EQ(strategy->Levels().first, 2u);
}

TEST(ResilienceStrategyTest, AudioGrantedLevelBelowWantedDoublesHold) {
  auto observer = std::make_shared<NBRSessionObserver>(1, 0, 1);
  observer->SetState(false, 80000, 100000, 0, 0, 0, 0);
  auto strategy = CreateResilienceStrategy(3, observer);
  strategy->Update(StrategyLossSample(0.6f, 150), 0, 0);
  ASSERT_EQ(strategy->Levels().first, 3u);
  // Level 3 would leave 40 kbps of media; the 80 kbps floor leaves room for
  // a level of 1 only.
  BitrateSplit split;
  split.total_bps = 160000;
  strategy->SplitBitrate(split);
  EXPECT_EQ(split.granted_level, 1u);
  EXPECT_EQ(strategy->Levels().first, 1u);
  EXPECT_EQ(strategy->Levels().second >> 32, 800u);
}

TEST(ResilienceStrategyTest, SplitBitrateTable) {
  struct Case {
    int32_t fec_rate;
    float ratios;
    uint32_t total;
    bool retransmission_limited;
    uint32_t min_target, max_target;
    int32_t media, protection, budget, granted_rate;
  };
  const Case cases[] = {
      // Overhead 1.0: half the bitrate is media, all the rest FEC.
      {255, 1.0f, 1000000, true, 100000, 2000000, 500000, 500000, 0, 255},
      {255, 1.0f, 1000000, false, 100000, 2000000, 500000, 500000, 20000000,
       255},
      // The state's maximum caps the media; the room beyond the wanted FEC is
      // limited to the alternative ratio.
      {255, 1.5f, 1000000, true, 100000, 300000, 300000, 700000, 250000, 382},
      // The minimum floors it; the FEC gets what is left.
      {255, 1.0f, 1000000, true, 800000, 2000000, 800000, 200000, 0, 63},
      // No protection wanted.
      {0, 0.0f, 1000000, true, 100000, 2000000, 1000000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto observer = std::make_shared<NBRSessionObserver>(1, 0, 2);
    observer->SetState(false, c.min_target, c.max_target, 0, 0, 0, 0);
    StrategySplitProbe strategy(observer);
    ResilienceConfig config;
    config.retransmission_limited = c.retransmission_limited;
    strategy.SetConfig(config);
    strategy.SetFecRate(c.fec_rate);
    strategy.SetRatios(c.ratios);
    BitrateSplit split;
    split.total_bps = c.total;
    const int32_t percent = strategy.SplitBitrate(split);
    EXPECT_EQ(split.media_target_bps, c.media) << c.max_target;
    EXPECT_EQ(split.protection_bitrate_bps, c.protection);
    EXPECT_EQ(split.retransmission_budget_bps, c.budget);
    EXPECT_EQ(split.delta_params.rate, c.granted_rate);
    EXPECT_EQ(split.key_params.rate_cap, c.granted_rate);
    EXPECT_EQ(split.retransmission_limited, c.retransmission_limited);
    EXPECT_EQ(
        percent,
        c.media ? static_cast<int32_t>(100.0 * c.protection / c.media) : 0);
  }
}

TEST(ResilienceStrategyTest, SplitHonoursAllocationThresholdAndSnap) {
  auto observer = std::make_shared<NBRSessionObserver>(1, 0, 2);
  observer->SetState(false, 100000, 2000000, 0, 0, 0, 0);
  StrategySplitProbe strategy(observer);
  auto allocation = std::make_shared<StrategyAllocation>();
  allocation->record = {true, 1, 400, 0};
  ResilienceConfig config;
  config.use_allocation_source = true;
  strategy.SetConfig(config);
  strategy.SetAllocationSource(allocation);
  BitrateSplit split;
  split.total_bps = 1000000;
  strategy.SplitBitrate(split);
  EXPECT_EQ(split.media_target_bps, 400000);
  EXPECT_EQ(strategy.MinMediaBitrate(), 100000u);
  EXPECT_EQ(strategy.MaxTotalBitrate(), 100000u);  // report mode 0: minimum

  // An empty allocation is not used.
  allocation->record = {true, 0, 400, 0};
  strategy.SplitBitrate(split);
  EXPECT_EQ(split.media_target_bps, 1000000);

  // Threshold split: 500 000 x 0.5 + 500 000 = 750 000 of effective rate.
  config.use_allocation_source = false;
  config.threshold_split_enabled = true;
  strategy.SetConfig(config);
  strategy.SetFecRate(255);
  strategy.SetRatios(1.0f);
  split.threshold = 500000;
  split.factor = 0.5f;
  strategy.SplitBitrate(split);
  EXPECT_EQ(split.media_target_bps, 375000);

  // Snap to the maximum above 95 %.
  config.threshold_split_enabled = false;
  strategy.SetConfig(config);
  strategy.SetFecRate(0);
  strategy.SetRatios(0);
  observer->SetState(false, 100000, 1040000, 0, 0, 0, 0);
  split.mode = 1;
  strategy.SplitBitrate(split);
  EXPECT_EQ(split.media_target_bps, 1040000);
}

TEST(ResilienceStrategyTest, MediaRateFactorHalvesThenDoublesOncePerSecond) {
  auto observer = std::make_shared<StrategyFakeObserver>();
  // 2 Mbps over the short window.
  for (int64_t t = 1000; t < 1600; t += 10)
    observer->OnPacketSent(1, kSessionPacketMedia, 2500, 1, t);
  auto strategy = CreateResilienceStrategy(2, observer);
  observer->rates.media_bps = 1000000;
  const uint32_t short_rate = observer->MediaRate(1590);
  ASSERT_NEAR(short_rate, 2000000, 60000);
  strategy->UpdateMediaRateFactor(1590, observer->rates);
  EXPECT_NEAR(strategy->MediaRateFactor(), 1000000.0 / short_rate, 1e-3);
  // Never below 0.2.
  observer->rates.media_bps = 100000;
  strategy->UpdateMediaRateFactor(1590, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 0.2f);
  // The media window catches up: doubling at most once per second.
  observer->rates.media_bps = 3000000;
  strategy->UpdateMediaRateFactor(2589, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 0.2f);
  strategy->UpdateMediaRateFactor(2590, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 0.4f);
  strategy->UpdateMediaRateFactor(3000, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 0.4f);
  strategy->UpdateMediaRateFactor(3590, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 0.8f);
  strategy->UpdateMediaRateFactor(4590, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 1.0f);
  strategy->SetForceMinMediaRateFactor(true);
  strategy->UpdateMediaRateFactor(9000, observer->rates);
  EXPECT_FLOAT_EQ(strategy->MediaRateFactor(), 0.2f);
}

TEST(ResilienceStrategyTest, BuildStatsSharesAndFecScale) {
  auto observer = std::make_shared<StrategyFakeObserver>();
  observer->SetState(true, 100000, 2000000, 0, 0, 0, 0);
  StrategySplitProbe strategy(observer);
  strategy.SetFecRate(255);
  strategy.SetRatios(1.0f);
  BitrateSplit split;
  split.total_bps = 1000000;
  strategy.SplitBitrate(split);  // applied FEC ratio 1.0
  observer->rates.media_bps = 500000;
  observer->rates.protection_bps = 750000;
  observer->rates.retransmission_bps = 50000;

  strategy.SetFecScaleEnabled(true);
  ResilienceStatsRecord record = strategy.BuildStats(1000);
  EXPECT_EQ(record.statistics.retransmission_percent, 10);
  EXPECT_EQ(record.statistics.fec_use_percent, 150);
  EXPECT_EQ(record.statistics.overhead_percent, 160);
  EXPECT_EQ(record.statistics.media_bps, 500000);
  EXPECT_EQ(record.pipeline_id, 3);
  EXPECT_FALSE(record.state_flag_negated);
  // 0.02 x 1.5 + 0.98 x 1 = 1.01.
  EXPECT_NEAR(strategy.fec_scale(), 1.01f, 1e-5);
  // Not again within 101 ms.
  strategy.BuildStats(1100);
  EXPECT_NEAR(strategy.fec_scale(), 1.01f, 1e-5);
  strategy.BuildStats(1101);
  EXPECT_NEAR(strategy.fec_scale(), 0.02 * 1.5 + 0.98 * 1.01, 1e-5);

  observer->rates = SessionRates();
  record = strategy.BuildStats(1300);
  EXPECT_EQ(record.statistics.fec_use_percent, 100);
  EXPECT_EQ(record.statistics.media_bps, 0);
  EXPECT_FLOAT_EQ(strategy.fec_scale(), 1.0f);
}

TEST(ResilienceStrategyTest, MissingObserverGivesZeroRatesNotACrash) {
  auto strategy = CreateResilienceStrategy(4, nullptr);
  strategy->Update(StrategyLossSample(0.1f, 100), 500000, 0);
  BitrateSplit split;
  split.total_bps = 500000;
  strategy->SplitBitrate(split);
  EXPECT_EQ(strategy->BuildStats(10).pipeline_id, 0);
}

}  // namespace
}  // namespace nbr
