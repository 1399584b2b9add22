#include "video/quality/nbr_layer_pre_allocator.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"
#include "video/quality/nbr_video_bitrate_pre_allocator.h"
#include "video/quality/nbr_video_bitrate_pre_allocator_vc.h"

namespace nbr {
namespace nbr_layer_pre_allocator_test {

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

// Smallest first (the on-demand subscription's order is by area anyway).
std::vector<LayerBitrateConfig> SmallestFirst() {
  return {Layer(320, 100000, 300000, 2), Layer(640, 300000, 800000, 1),
          Layer(1280, 800000, 1500000, 0)};
}

// As the bitrate analysis builds them: layer 0 is the largest.
std::vector<LayerBitrateConfig> LargestFirst() {
  return {Layer(1280, 800000, 1500000, 0), Layer(640, 300000, 800000, 1),
          Layer(320, 100000, 300000, 2)};
}

PreAllocationInput Input(uint32_t demand,
                         uint32_t perf,
                         int32_t target,
                         int64_t now,
                         int32_t content = 0) {
  PreAllocationInput in;
  in.demand_mask = demand;
  in.perf_active_mask = perf;
  in.target_bps = target;
  in.now_ms = now;
  in.content_type = content;
  return in;
}

BitrateAllocationConfig PerfFallback() {
  BitrateAllocationConfig c;
  c.perf_fallback_enabled = true;
  c.startup_time_ms = 0;
  return c;
}

TEST(VcPreAllocatorTest, StartupHoldReturnsTheDemandUnchanged) {
  BitrateAllocationConfig config = PerfFallback();
  config.startup_time_ms = 5000;
  NBRVideoBitratePreAllocatorVC pre(SmallestFirst(), config);
  // By rate only the two smaller layers would fit.
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 500000, 10000)), 0b111u);
  EXPECT_EQ(pre.PreAllocate(Input(0b101, 0b001, 500000, 14999)), 0b101u);
  EXPECT_EQ(pre.FallbackReason(), kFallbackNone);
  // The budget reaches the threshold: no hold.
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 800000, 14999)), 0b011u);
  // The startup time is over.
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 500000, 15000)), 0b011u);
}

TEST(VcPreAllocatorTest, BitReversedReasons) {
  test::LogCapture logs(rtc::LS_WARNING);
  NBRVideoBitratePreAllocatorVC pre(SmallestFirst(), PerfFallback());
  struct Step {
    uint32_t demand;
    uint32_t perf;
    int32_t target;
    uint32_t bits;
    int32_t reason;
  } steps[] = {
      {0b111, 0b111, 3000000, 0b111, kFallbackNone},  // New demand.
      {0b111, 0b110, 3000000, 0b110, kFallbackPerf},
      {0b111, 0b111, 3000000, 0b111, kResumePerf},
      {0b111, 0b011, 3000000, 0b011, kFallbackPerf},
      // Losing layer 0 counts as fewer layers even though the perf mask
      // rose numerically (0b011 -> 0b100).
      {0b111, 0b100, 3000000, 0b100, kFallbackBandwidth},
      {0b111, 0b111, 3000000, 0b111, kResumePerf},
      // A new demand mask resets the reason, though the bits change.
      {0b011, 0b111, 3000000, 0b011, kFallbackNone},
      {0b011, 0b111, 350000, 0b001, kFallbackBandwidth},
      {0b011, 0b111, 3000000, 0b011, kResumeBandwidth},
      {0b011, 0b111, 3000000, 0b011, kFallbackNone},
  };
  int64_t now = 10000;
  for (const Step& s : steps) {
    EXPECT_EQ(pre.PreAllocate(Input(s.demand, s.perf, s.target, now)), s.bits)
        << now;
    EXPECT_EQ(pre.FallbackReason(), s.reason) << now;
    now += 1000;
  }
  EXPECT_EQ(logs.Count("fallback reason no implementation!"),
            static_cast<int>(std::size(steps)));
}

TEST(VcPreAllocatorTest, DemandOnlyPaths) {
  struct Case {
    const char* name;
    bool perf_fallback;
    std::optional<bool> force_enable;
    int32_t fallback_option;
    int32_t content;
    uint32_t expected;
  } cases[] = {
      // Without perf or forced fallback the demand decides.
      {"no fallback", false, std::nullopt, 0, 0, 0b111},
      // Screen content always uses the demand.
      {"screen", true, std::nullopt, 0, 1, 0b111},
      // Fallback option 1 forces the rate-based choice...
      {"option 1", false, std::nullopt, 1, 0, 0b011},
      // ...unless "force_enable" says otherwise.
      {"force off", false, false, 1, 0, 0b111},
      {"force on", false, true, 0, 0, 0b011},
  };
  for (const Case& c : cases) {
    BitrateAllocationConfig config;
    config.perf_fallback_enabled = c.perf_fallback;
    config.sim_fallback.force_enable = c.force_enable;
    config.fallback_option = c.fallback_option;
    NBRVideoBitratePreAllocatorVC pre(SmallestFirst(), config);
    EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 500000, 10000, c.content)),
              c.expected)
        << c.name;
    EXPECT_EQ(pre.PreAllocate(Input(0b011, 0b111, 500000, 11000, c.content)),
              0b011u)
        << c.name;
  }
}

TEST(VcPreAllocatorTest, ScreenContentNeverChangesTheReason) {
  NBRVideoBitratePreAllocatorVC pre(SmallestFirst(), PerfFallback());
  pre.PreAllocate(Input(0b111, 0b111, 3000000, 10000));
  pre.PreAllocate(Input(0b111, 0b011, 3000000, 11000));
  ASSERT_EQ(pre.FallbackReason(), kFallbackPerf);
  EXPECT_EQ(pre.PreAllocate(Input(0b001, 0b111, 3000000, 12000, 1)), 0b001u);
  EXPECT_EQ(pre.FallbackReason(), kFallbackPerf);
}

TEST(PreAllocatorFactoryTest, ModeOneIsVc) {
  auto vc = CreateLayerPreAllocator(1, SmallestFirst(), PerfFallback());
  EXPECT_NE(dynamic_cast<NBRVideoBitratePreAllocatorVC*>(vc.get()), nullptr);
  auto plain = CreateLayerPreAllocator(0, SmallestFirst(), PerfFallback());
  EXPECT_NE(dynamic_cast<NBRVideoBitratePreAllocator*>(plain.get()), nullptr);
}

BitrateAllocationConfig Forced() {
  BitrateAllocationConfig c;
  c.on_demand_enabled = true;
  c.sim_fallback.force_enable = true;
  c.sim_fallback.start_wait = 0;
  c.sim_fallback.adjust_interval = 1000.0f;
  return c;
}

TEST(PlainPreAllocatorTest, DemandListFallsBackToFirstLayerWithAMaximum) {
  std::vector<LayerBitrateConfig> layers = LargestFirst();
  layers[0].max_bps = 0;
  BitrateAllocationConfig config;
  config.on_demand_enabled = true;
  NBRVideoBitratePreAllocator pre(layers, config);
  EXPECT_EQ(pre.PreAllocate(Input(0b001, 0b111, 3000000, 10000)), 0b010u);
  EXPECT_EQ(pre.PreAllocate(Input(0b110, 0b111, 3000000, 10100)), 0b110u);
}

TEST(PlainPreAllocatorTest, BandwidthFallbackAndResume) {
  test::LogCapture logs(rtc::LS_INFO);
  NBRVideoBitratePreAllocator pre(LargestFirst(), Forced());
  // Three frames at 1 Mbit/s: the largest layer's share falls below 1.3
  // times the next layer's maximum and it is dropped.
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 1000000, 10000)), 0b111u);
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 1000000, 10100)), 0b111u);
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 1000000, 10200)), 0b110u);
  EXPECT_EQ(pre.FallbackReason(), kFallbackBandwidth);
  EXPECT_TRUE(logs.Contains(
      "simulcast fallback: is_perf_fallback: 0 active streams: 2"));
  // At 3 Mbit/s it returns once the window's minimum has left the 1 Mbit/s
  // samples and the adjust interval has passed.
  int64_t resumed_at = 0;
  for (int64_t now = 10300; now <= 14000 && resumed_at == 0; now += 100) {
    uint32_t bits = pre.PreAllocate(Input(0b111, 0b111, 3000000, now));
    if (bits == 0b111u) {
      resumed_at = now;
      EXPECT_EQ(pre.FallbackReason(), kResumeBandwidth);
    } else {
      EXPECT_EQ(bits, 0b110u) << now;
    }
  }
  EXPECT_EQ(resumed_at, 13200);
  EXPECT_TRUE(
      logs.Contains("simulcast_resume: is_perf_resumed: 0 active layers: 3"));
}

TEST(PlainPreAllocatorTest, PerfFallbackAndResume) {
  test::LogCapture logs(rtc::LS_INFO);
  BitrateAllocationConfig config;
  config.on_demand_enabled = true;
  config.perf_fallback_enabled = true;
  config.sim_fallback.adjust_interval = 0.0f;
  NBRVideoBitratePreAllocator pre(LargestFirst(), config);
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 3000000, 10000)), 0b111u);
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b110, 3000000, 10100)), 0b110u);
  EXPECT_EQ(pre.FallbackReason(), kFallbackPerf);
  EXPECT_TRUE(logs.Contains(
      "simulcast fallback: is_perf_fallback: 1 active streams: 2"));
  EXPECT_EQ(pre.PreAllocate(Input(0b111, 0b111, 3000000, 10200)), 0b111u);
  EXPECT_EQ(pre.FallbackReason(), kResumePerf);
  EXPECT_TRUE(logs.Contains("simulcast_resume: is_perf_resumed: 1"));
}

}  // namespace nbr_layer_pre_allocator_test
}  // namespace nbr
