#include "video/quality/nbr_video_simulcast_rate_od_sub.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"
#include "video/quality/nbr_video_simulcast_bitrate_jitter_suppression.h"

namespace nbr {
namespace nbr_video_simulcast_rate_od_sub_test {

LayerBitrateConfig Layer(int64_t width,
                         int32_t min_bps,
                         int32_t max_bps,
                         int32_t index) {
  LayerBitrateConfig c;
  c.width = width;
  c.height = width * 9 / 16;
  c.min_bps = min_bps;
  c.max_bps = max_bps;
  c.target_bps = min_bps;
  c.fps = 30;
  c.index = index;
  return c;
}

// Smallest first: minimums 100000, 300000, 800000 (index 0 the largest).
std::vector<LayerBitrateConfig> ThreeLayers() {
  return {Layer(320, 100000, 300000, 2), Layer(640, 300000, 800000, 1),
          Layer(1280, 800000, 1500000, 0)};
}

PreAllocationInput Input(uint32_t demand,
                         int32_t target,
                         int64_t now,
                         uint32_t perf = 0xFFFFFFFFu) {
  PreAllocationInput in;
  in.demand_mask = demand;
  in.perf_active_mask = perf;
  in.target_bps = target;
  in.now_ms = now;
  return in;
}

TEST(OdSubTest, FirstRunAllocatesOnMinimumsAlone) {
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
  EXPECT_EQ(od.order(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(od.SelectByRate(Input(0b111, 500000, 10000)), 0b011u);
  EXPECT_EQ(od.state(2), kOdSubStop);
  EXPECT_EQ(od.pad(2), NBRVideoSimulcastRateOdSub::kStopPadBps);
  EXPECT_EQ(od.state(0), kOdSubAllocate);
}

TEST(OdSubTest, OrderIsByAreaAndStable) {
  std::vector<LayerBitrateConfig> layers = {
      Layer(1280, 800000, 1500000, 0), Layer(320, 100000, 300000, 2),
      Layer(640, 300000, 800000, 1), Layer(320, 100000, 300000, 3)};
  NBRVideoSimulcastRateOdSub od(layers, BitrateAllocationConfig());
  EXPECT_EQ(od.order(), (std::vector<int32_t>{1, 3, 2, 0}));
}

TEST(OdSubTest, SwitchOnNeedsStartFactorPlusDecayingPad) {
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
  ASSERT_EQ(od.SelectByRate(Input(0b111, 500000, 10000)), 0b011u);
  // Ten seconds later the target has been steady for the whole jitter window.
  // 1250000 is left for the largest layer; it needs 800000 x 1.5 plus its
  // pad, and the pad shrinks by a fifth each time 1200000 alone would fit.
  const int32_t pads[] = {80000, 64000, 51200, 40960};
  int64_t now = 20000;
  for (int32_t pad : pads) {
    EXPECT_EQ(od.SelectByRate(Input(0b111, 1650000, now)), 0b011u) << now;
    EXPECT_EQ(od.pad(2), pad);
    now += 100;
  }
  EXPECT_EQ(od.SelectByRate(Input(0b111, 1650000, now)), 0b111u);
  EXPECT_EQ(od.pad(2), 0);
}

TEST(OdSubTest, PadDoesNotDecayWhenTheNeedAloneDoesNotFit) {
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), [] {
    BitrateAllocationConfig c;
    c.sim_fallback.up_bwe_ms = 3000;
    return c;
  }());
  ASSERT_EQ(od.SelectByRate(Input(0b111, 500000, 10000)), 0b011u);
  // 900000 is left: below 1200000, so the layer stays off with its pad.
  for (int64_t now = 20000; now < 21000; now += 100) {
    EXPECT_EQ(od.SelectByRate(Input(0b111, 1300000, now)), 0b011u);
    EXPECT_EQ(od.pad(2), 100000);
  }
}

TEST(OdSubTest, TargetJitterRaisesTheNeed) {
  struct Case {
    int64_t second_time;
    uint32_t expected;
  } cases[] = {
      // The 500000 sample is still in the window: jitter 1450000 raises the
      // need to the maximum, 1500000 + pad 100000 > 1550000 left.
      {11000, 0b011u},
      // Outside the window: 1200000 + 100000 fits.
      {14000, 0b111u},
  };
  for (const Case& c : cases) {
    NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
    ASSERT_EQ(od.SelectByRate(Input(0b111, 500000, 10000)), 0b011u);
    EXPECT_EQ(od.SelectByRate(Input(0b111, 1950000, c.second_time)), c.expected)
        << c.second_time;
  }
}

TEST(OdSubTest, FillPassReplacesAnUnsentDemandedLayer) {
  struct Case {
    const char* name;
    std::vector<int32_t> indices;
    uint32_t demand;
    uint32_t perf;
    uint32_t expected;
  } cases[] = {
      // Only the largest is demanded and it does not fit: the next smaller
      // undemanded layer is sent instead.
      {"fills", {2, 1, 0}, 0b100, 0xFFFFFFFF, 0b010},
      // Not allowed by perf: the one below is tried.
      {"skips disallowed", {2, 1, 0}, 0b100, 0b101, 0b001},
      // A sent layer of the same index closes the gap.
      {"same index", {1, 1, 0}, 0b101, 0xFFFFFFFF, 0b001},
  };
  for (const Case& c : cases) {
    std::vector<LayerBitrateConfig> layers = ThreeLayers();
    for (size_t i = 0; i < layers.size(); ++i)
      layers[i].index = c.indices[i];
    NBRVideoSimulcastRateOdSub od(layers, BitrateAllocationConfig());
    EXPECT_EQ(od.SelectByRate(Input(c.demand, 500000, 10000, c.perf)),
              c.expected)
        << c.name;
  }
}

TEST(OdSubTest, ForceSelectsTheSmallestLayer) {
  test::LogCapture logs(rtc::LS_INFO);
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
  EXPECT_EQ(od.SelectByRate(Input(0b111, 1, 10000)), 0b001u);
  EXPECT_TRUE(
      logs.Contains("odsub no stream, force select one. w-h:320-180 "
                    "sdpidx:0 totalBps:1 leftBps:1 OnDemandCount:3 "
                    "PerfActiveCount:32"));
  // Nothing allowed by perf: still the smallest.
  NBRVideoSimulcastRateOdSub od2(ThreeLayers(), BitrateAllocationConfig());
  EXPECT_EQ(od2.SelectByRate(Input(0b100, 5000000, 10000, 0)), 0b001u);
}

TEST(OdSubTest, ZeroTargetOrNoDemandSendsNothing) {
  test::LogCapture logs(rtc::LS_INFO);
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
  EXPECT_EQ(od.SelectByRate(Input(0b111, 0, 10000)), 0u);
  EXPECT_EQ(od.SelectByRate(Input(0, 5000000, 10100)), 0u);
  EXPECT_FALSE(logs.Contains("force select"));
}

TEST(OdSubTest, SingleLayer) {
  test::LogCapture logs;
  struct Case {
    uint32_t demand;
    int32_t target;
    uint32_t expected;
  } cases[] = {
      {1, 1, 1}, {1, 0, 0}, {0, 900000, 0}, {0b10, 900000, 0}, {1, -5, 0}};
  for (const Case& c : cases) {
    NBRVideoSimulcastRateOdSub od({Layer(640, 300000, 800000, 0)},
                                  BitrateAllocationConfig());
    EXPECT_EQ(od.SelectByRate(Input(c.demand, c.target, 10000)), c.expected);
    EXPECT_EQ(od.state(0), c.expected ? kOdSubAllocate : kOdSubStop);
  }
  EXPECT_FALSE(logs.Contains("odsub"));
  NBRVideoSimulcastRateOdSub empty({}, BitrateAllocationConfig());
  EXPECT_EQ(empty.SelectByRate(Input(1, 900000, 10000)), 0u);
  EXPECT_EQ(empty.SelectByDemand(Input(1, 900000, 10000)), 0u);
}

TEST(OdSubTest, StatusLogAtMostOnceASecond) {
  test::LogCapture logs(rtc::LS_DEBUG);
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
  od.SelectByRate(Input(0b111, 500000, 10000));
  od.SelectByRate(Input(0b111, 500000, 10500));
  EXPECT_EQ(logs.Count("odsub(allocated/total):"), 1);
  EXPECT_TRUE(logs.Contains(
      "odsub(allocated/total):400000/500000 [idx=0 layeridx=0 "
      "resolution:320-180 alloc:100000 ondemand:1 perf:1 state:Allocate]"));
  EXPECT_TRUE(
      logs.Contains("[idx=2 layeridx=2 resolution:1280-720 alloc:0 "
                    "ondemand:1 perf:1 state:Stop]"));
  od.SelectByRate(Input(0b111, 500000, 11001));
  EXPECT_EQ(logs.Count("odsub(allocated/total):"), 2);
}

TEST(OdSubTest, HoldKeepsARunningLayerForTheHoldTime) {
  BitrateAllocationConfig config;
  config.hold_time_ms = 5000;
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), config);
  ASSERT_EQ(od.SelectByRate(Input(0b111, 1300000, 10000)), 0b111u);
  // 650000 is left for the largest: its minimum no longer fits, half of it
  // does, so it is held.
  EXPECT_EQ(od.SelectByRate(Input(0b111, 1050000, 10100)), 0b111u);
  EXPECT_EQ(od.state(2), kOdSubDelayStop);
  EXPECT_EQ(od.SelectByRate(Input(0b111, 1050000, 15100)), 0b111u);
  EXPECT_EQ(od.state(2), kOdSubDelayStop);
  EXPECT_EQ(od.SelectByRate(Input(0b111, 1050000, 15101)), 0b011u);
  EXPECT_EQ(od.state(2), kOdSubStop);
}

TEST(OdSubTest, WithoutHoldARunningLayerStopsAtOnce) {
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), BitrateAllocationConfig());
  ASSERT_EQ(od.SelectByRate(Input(0b111, 1300000, 10000)), 0b111u);
  EXPECT_EQ(od.SelectByRate(Input(0b111, 1050000, 10100)), 0b011u);
}

TEST(OdSubTest, SelectByDemand) {
  std::vector<LayerBitrateConfig> layers = ThreeLayers();
  layers[1].max_bps = 0;
  NBRVideoSimulcastRateOdSub od(layers, BitrateAllocationConfig());
  EXPECT_EQ(od.SelectByDemand(Input(0b101, 0, 10000)), 0b101u);
  // A demanded layer without a maximum is not sent.
  EXPECT_EQ(od.SelectByDemand(Input(0b111, 0, 10000)), 0b101u);
  EXPECT_EQ(od.SelectByDemand(Input(0, 0, 10000)), 0u);
}

TEST(OdSubTest, ReorderWithRisingIndicesConsidersEachLayerOnce) {
  // Index 0 is the smallest layer here. A reorder listing layer 0 twice
  // would spend its minimum twice and leave the largest layer unconsidered.
  std::vector<LayerBitrateConfig> layers = ThreeLayers();
  for (size_t i = 0; i < layers.size(); ++i)
    layers[i].index = static_cast<int32_t>(i);
  BitrateAllocationConfig config;
  config.reorder_by_share = true;
  NBRVideoSimulcastRateOdSub od(layers, config);
  PreAllocationInput in = Input(0b111, 1200000, 10000);
  in.demand_counts = {9, 1, 0};
  in.share_threshold = 0.5f;
  EXPECT_EQ(od.SelectByRate(in), 0b111u);
  EXPECT_EQ(od.state(2), kOdSubAllocate);
  std::vector<int32_t> sorted = od.order();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2}));
}

TEST(OdSubTest, ReorderServesThePreferredLevelFirst) {
  BitrateAllocationConfig config;
  config.reorder_by_share = true;
  NBRVideoSimulcastRateOdSub od(ThreeLayers(), config);
  PreAllocationInput in = Input(0b111, 800000, 10000);
  in.demand_counts = {1, 8, 1};
  in.share_threshold = 0.5f;
  // Level 1 (the middle layer) first, then the smaller one.
  EXPECT_EQ(od.SelectByRate(in), 0b011u);
  EXPECT_EQ(od.order(), (std::vector<int32_t>{1, 0, 2}));
}

TEST(JitterSuppressionTest, HoldsItsConstructionState) {
  BitrateAllocationConfig config;
  config.allocation_mode = 2;
  NBRVideoSimulcastBitrateJitterSuppression s(ThreeLayers(), config);
  EXPECT_EQ(s.layer_count(), 3u);
  EXPECT_EQ(s.order(), (std::vector<int32_t>{2, 1, 0}));
  NBRVideoSimulcastBitrateJitterSuppression rising(ThreeLayers(), {});
  EXPECT_EQ(rising.order(), (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace nbr_video_simulcast_rate_od_sub_test
}  // namespace nbr
