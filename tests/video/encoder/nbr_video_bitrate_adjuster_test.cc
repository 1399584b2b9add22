#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "video/encoder/nbr_video_bitrate_adjuster_external_vbv.h"
#include "video/encoder/nbr_video_bitrate_adjuster_factory.h"

namespace nbr {
namespace {

struct FakeClock {
  int64_t now = 100000;
  AdjusterClock clock() {
    return [this] { return now; };
  }
};

enum class Kind { kPass, kVbv, kMonitor, kFixed };

Kind KindOf(NBRVideoBitrateAdjuster* a) {
  if (dynamic_cast<BitrateAdjusterExternalVBV*>(a))
    return Kind::kVbv;
  if (dynamic_cast<BitrateAdjusterMonitorFps*>(a))
    return Kind::kMonitor;
  if (dynamic_cast<NBRVideoBitrateAdjusterFixedFramerate*>(a))
    return Kind::kFixed;
  return Kind::kPass;
}

TEST(BitrateAdjusterFactoryTest, ChoosesByImplementationKindAndSwitches) {
  struct Case {
    const char* name;
    int32_t kind;
    bool fps_monitor, fixed, hw_fixed, vbv;
    Kind expected;
    bool has_source = false;
    bool has_inner = false;
  };
  const Case cases[] = {
      {"Vexovc1SccEnc", 0, false, false, false, false, Kind::kVbv, false,
       false},
      {"Vexovc1Enc", 1, false, false, false, false, Kind::kVbv, false, false},
      {"Vexovc1Enc", 0, false, false, false, false, Kind::kPass, false, false},
      {"OpenH264", 1, false, false, false, true, Kind::kVbv, false, false},
      {"OpenH264", 1, false, false, false, false, Kind::kPass, false, false},
      {"OpenH264", 0, false, false, false, true, Kind::kMonitor, false, false},
      {"Qsvenc", 1, false, false, false, true, Kind::kVbv, false, false},
      {"Qsvenc", 1, true, true, false, true, Kind::kFixed, true, true},
      {"Qsvenc", 1, false, true, false, false, Kind::kFixed, false, false},
      {"Qsvenc", 0, true, true, false, false, Kind::kFixed, true, false},
      {"Qsvenc", 0, false, false, false, true, Kind::kPass, false, false},
      {"FFmpegNvenc", 0, false, false, true, false, Kind::kFixed, true, false},
      {"FFmpegVavenc", 1, false, false, true, true, Kind::kVbv, false, false},
      {"FFmpegVavenc", 1, false, false, false, true, Kind::kPass, false, false},
      {"x264", 0, true, true, true, true, Kind::kPass, false, false},
      {"VideoToolbox", 1, true, true, true, true, Kind::kPass, false, false},
  };
  for (const Case& c : cases) {
    BitrateAdjusterParams p;
    p.implementation_name = c.name;
    p.stream_kind = c.kind;
    p.fps_monitor = c.fps_monitor;
    p.fixed_framerate = c.fixed;
    p.hardware_fixed_framerate = c.hw_fixed;
    p.external_vbv = c.vbv;
    auto adjuster = CreateBitrateAdjuster(p);
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(KindOf(adjuster.get()), c.expected);
    if (auto* fixed = dynamic_cast<NBRVideoBitrateAdjusterFixedFramerate*>(
            adjuster.get())) {
      EXPECT_EQ(fixed->source() != nullptr, c.has_source);
      EXPECT_EQ(fixed->inner() != nullptr, c.has_inner);
    }
  }
}

std::string DropPattern(BitrateAdjusterExternalVBV* vbv,
                        FakeClock* clock,
                        int frames,
                        int64_t step_ms) {
  std::string out;
  for (int i = 0; i < frames; ++i) {
    out += vbv->ShouldDropFrame() ? 'D' : 'K';
    clock->now += step_ms;
  }
  return out;
}

TEST(ExternalVbvTest, DropPatternsFollowTheOverflowValue) {
  FakeClock clock;
  BitrateAdjusterExternalVBV high(0, 0, clock.clock());
  high.model().set_overflow_value_for_testing(0.75f);
  // Three drops, one kept, and so on.
  EXPECT_EQ(DropPattern(&high, &clock, 13, 33), "KDDDKDDDKDDDK");
  // After the max drop duration without a kept frame the next is kept.
  high.model().set_overflow_value_for_testing(0.99f);
  EXPECT_EQ(DropPattern(&high, &clock, 4, 3000), "DDDK");

  BitrateAdjusterExternalVBV low(0, 0, clock.clock());
  low.model().set_overflow_value_for_testing(0.2f);
  // One frame in five.
  EXPECT_EQ(DropPattern(&low, &clock, 15, 33), "DKKKKDKKKKDKKKK");

  BitrateAdjusterExternalVBV none(0, 0, clock.clock());
  EXPECT_EQ(DropPattern(&none, &clock, 5, 33), "KKKKK");
}

TEST(ExternalVbvTest, BucketOverflowsAndDrains) {
  FakeClock clock;
  BitrateAdjusterExternalVBV vbv(500, 7000, clock.clock());
  vbv.SetTargetRates(1000000, 30, 999);  // 0 kbit/s: ignored
  EXPECT_FLOAT_EQ(vbv.model().rate(), 900.0f);
  vbv.SetTargetRates(1000000, 30, 100000);  // 100 kbit/s, 50 kbit threshold
  EXPECT_FLOAT_EQ(vbv.model().rate(), 100.0f);
  EXPECT_FLOAT_EQ(vbv.model().threshold(), 50.0f);
  EXPECT_FLOAT_EQ(vbv.model().fullness(), 30.0f);  // 0.6 x threshold
  vbv.OnFrameStart();                              // first leak notes time
  int drops = 0;
  for (int i = 0; i < 30; ++i) {
    clock.now += 33;
    vbv.OnFrameStart();
    drops += vbv.ShouldDropFrame() ? 1 : 0;
    vbv.OnFrameEncoded(20000, false);  // 600 kbit/s into a 100 kbit/s bucket
  }
  EXPECT_GT(vbv.model().overflow_value(), 0.5f);
  EXPECT_GT(drops, 10);
  EXPECT_LE(vbv.model().fullness(), 700.0f);  // capped at 7 x rate
  // Silence drains the bucket and the filter.
  for (int i = 0; i < 30; ++i) {
    clock.now += 1000;
    vbv.OnFrameStart();
  }
  EXPECT_FLOAT_EQ(vbv.model().fullness(), 0.0f);
  EXPECT_LT(vbv.model().overflow_value(), 0.01f);
  int32_t bps = 0, fps = 0;
  vbv.GetRates(&bps, &fps);
  EXPECT_EQ(bps, 1000000);
  EXPECT_EQ(fps, 30);
  vbv.set_override_mode(true);
  vbv.SetOverrideBitrate(700000);
  vbv.GetRates(&bps, &fps);
  EXPECT_EQ(bps, 700000);
}

TEST(MonitorFpsTest, ReportsTargetUntilTheFirstMeasurement) {
  FakeClock clock;
  BitrateAdjusterMonitorFps monitor(clock.clock());
  monitor.SetTargetRates(500000, 30, 0);
  int32_t bps = 0, fps = 0;
  std::vector<int32_t> seen;
  for (int i = 0; i < 10; ++i) {
    monitor.OnFrameStart();
    monitor.GetRates(&bps, &fps);
    seen.push_back(fps);
    clock.now += 50;  // 20 frames per second
  }
  EXPECT_EQ(bps, 500000);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(seen[i], 30) << i;
  EXPECT_NEAR(seen[9], 20, 3);
  // The next measurement needs 3 s and 5 frames more.
  for (int i = 0; i < 70; ++i) {
    monitor.OnFrameStart();
    clock.now += 100;  // 10 frames per second
  }
  monitor.GetRates(&bps, &fps);
  EXPECT_NEAR(fps, 10, 1);
  monitor.Reset();
  monitor.GetRates(&bps, &fps);
  EXPECT_EQ(fps, 0);
}

TEST(FixedFramerateTest, LocksTheRateAndScalesTheBitrateWithHysteresis) {
  NBRVideoBitrateAdjusterFixedFramerate fixed;
  fixed.set_min_framerate(20);
  fixed.set_hysteresis(8);
  struct Step {
    int32_t fps;
    int32_t bitrate_out;
  };
  const Step steps[] = {
      {30, 1000000},  // locks 30
      {25, 1200000},  // 30 / 25
      {20, 1200000},  // within 8 of 25
      {10, 1200000},  // counts as 20
      {40, 750000},   // 30 / 40
  };
  for (const Step& s : steps) {
    fixed.SetTargetRates(1000000, s.fps, 0);
    int32_t bps = 0, fps = 0;
    fixed.GetRates(&bps, &fps);
    EXPECT_EQ(bps, s.bitrate_out) << s.fps;
    EXPECT_EQ(fps, 30) << s.fps;
  }
  EXPECT_FALSE(fixed.ShouldDropFrame());
}

}  // namespace
}  // namespace nbr
