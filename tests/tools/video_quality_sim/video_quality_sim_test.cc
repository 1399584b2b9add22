// Behaviour of one layer's quality control on the simulated encoder, on
// virtual time: rows reached and the order and timing of the steps.
#include "tests/tools/video_quality_sim/video_quality_sim.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

namespace nbr {
namespace video_quality_sim {
namespace {

const SimSecond& At(const SimResult& result, int64_t second) {
  for (const SimSecond& s : result.seconds) {
    if (s.second == second)
      return s;
  }
  static const SimSecond kNone;
  ADD_FAILURE() << "no second " << second;
  return kNone;
}

// VIDEO_QUALITY_SIM_PRINT=1 prints the runs' rows.
void MaybePrint(const SimResult& result) {
  if (getenv("VIDEO_QUALITY_SIM_PRINT") == nullptr)
    return;
  for (const SimSecond& s : result.seconds)
    printf("%s\n", FormatSecond(s).c_str());
  for (const SimStep& s : result.steps)
    printf("step %lld ms: %dx%d@%d\n", static_cast<long long>(s.time_ms),
           s.width, s.height, s.framerate);
}

// The first step at or after `time_ms` that changes the size.
const SimStep* FirstSizeStepAfter(const SimResult& result, int64_t time_ms) {
  int32_t width = 0;
  for (const SimStep& step : result.steps) {
    if (step.time_ms >= time_ms && width != 0 && step.width != width)
      return &step;
    width = step.width;
  }
  return nullptr;
}

SimConfig Config(std::vector<TraceStep> trace, int32_t mode) {
  SimConfig config;
  config.trace = std::move(trace);
  config.mode = mode;
  return config;
}

// Down one row group only after the 3 s average falls below the midpoint,
// back up only after the 5 s spread has passed, one row a frame.
TEST(VideoQualitySimTest, BalanceFollowsTheBandwidthTrace) {
  LayerSim sim(Config(BandwidthTrace(), kQualityModeBalance));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  const SimSecond& before = At(result, 29);
  EXPECT_EQ(1280, before.width);
  EXPECT_EQ(15, before.framerate);
  EXPECT_EQ(0, before.row_index);

  const SimStep* down = sim.FirstStepAfter(30000);
  ASSERT_NE(nullptr, down);
  EXPECT_GT(down->time_ms, 30000);
  EXPECT_LT(down->time_ms, 33000);
  const SimSecond& low = At(result, 59);
  EXPECT_EQ(640, low.width);
  EXPECT_EQ(360, low.height);
  EXPECT_EQ(6, low.row_index);
  EXPECT_EQ(230400, result.lowest_pixels);

  // Low QP at the small size may raise the frame rate first; the size
  // waits for the 5 s spread.
  const SimStep* up = FirstSizeStepAfter(result, 60000);
  ASSERT_NE(nullptr, up);
  EXPECT_GE(up->time_ms, 64900);
  EXPECT_LT(up->time_ms, 66000);
  const SimSecond& end = result.seconds.back();
  EXPECT_EQ(1280, end.width);
  EXPECT_EQ(720, end.height);
  EXPECT_EQ(15, end.framerate);
  EXPECT_EQ(0, end.row_index);
}

// CPU overload lowers the frame rate through the detector, keeps the size,
// and the rate comes back once the load is gone.
TEST(VideoQualitySimTest, CpuOverloadLowersTheFrameRate) {
  LayerSim sim(Config(CpuTrace(), kQualityModeBalance));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  EXPECT_EQ(15, At(result, 29).framerate);
  int first_down = -1;
  for (const SimSecond& s : result.seconds) {
    EXPECT_EQ(1280, s.width) << s.second;
    if (first_down < 0 && s.detector_down > 0)
      first_down = static_cast<int>(s.second);
  }
  // Two consecutive checks, 5 s apart, at or above the high threshold.
  ASSERT_GE(first_down, 35);
  EXPECT_LE(first_down, 46);
  EXPECT_LT(At(result, 59).framerate, 15);
  EXPECT_EQ(15, result.seconds.back().framerate);
}

TEST(VideoQualitySimTest, BothTracesAtOnce) {
  LayerSim sim(Config(BothTrace(), kQualityModeBalance));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  EXPECT_EQ(640, At(result, 59).width);
  EXPECT_EQ(1280, result.seconds.back().width);
  EXPECT_EQ(15, result.seconds.back().framerate);
}

// Clear mode keeps the resolution and works on the frame rate alone.
TEST(VideoQualitySimTest, ClearModeKeepsTheResolution) {
  LayerSim sim(Config(BandwidthTrace(), kQualityModeMaintainResolution));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  for (const SimSecond& s : result.seconds)
    EXPECT_EQ(1280, s.width) << s.second;
  EXPECT_LT(result.lowest_framerate, 15);
  EXPECT_LT(At(result, 59).framerate, At(result, 29).framerate);
}

TEST(VideoQualitySimTest, SeededRunsRepeat) {
  const SimResult a = RunSim(Config(BothTrace(), kQualityModeBalance));
  const SimResult b = RunSim(Config(BothTrace(), kQualityModeBalance));
  ASSERT_EQ(a.steps.size(), b.steps.size());
  for (size_t i = 0; i < a.steps.size(); ++i)
    EXPECT_EQ(a.steps[i].time_ms, b.steps[i].time_ms);
}

// Through the pre-analysis node: the camera quality analysis feeds the
// controller from the layer state and writes its decisions back.
TEST(VideoQualitySimTest, PipelineFollowsTheBandwidthTrace) {
  PipelineSim sim(Config(BandwidthTrace(), kQualityModeBalance));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  EXPECT_EQ(1280, At(result, 29).width);
  EXPECT_EQ(0, At(result, 29).row_index);
  const SimStep* down = sim.FirstStepAfter(30000);
  ASSERT_NE(nullptr, down);
  EXPECT_GT(down->time_ms, 30000);
  EXPECT_LT(down->time_ms, 33000);
  EXPECT_LT(down->width, 1280);
  EXPECT_EQ(640, At(result, 59).width);
  EXPECT_EQ(360, At(result, 59).height);
  EXPECT_EQ(6, At(result, 59).row_index);
  // The detector's up verdict at the low rate leaves the wanted frame rate
  // (ceil(11 / 0.8) = 14 from the measured input rate) below the maximum:
  // every update then takes the performance step, which starts the table
  // search anew, so the size comes back with the first high target instead
  // of after the 5 s spread.
  const SimStep* up = FirstSizeStepAfter(result, 60000);
  ASSERT_NE(nullptr, up);
  EXPECT_GE(up->time_ms, 60000);
  EXPECT_LT(up->time_ms, 61000);
  EXPECT_EQ(1280, up->width);
  const SimSecond& end = result.seconds.back();
  EXPECT_EQ(1280, end.width);
  EXPECT_EQ(720, end.height);
  EXPECT_EQ(15, end.framerate);
}

// The node's bitrate analysis turns the network's target into the layer's
// target bitrate (within its 2 % / 5 % hysteresis, at most the layer's
// maximum).
TEST(VideoQualitySimTest, PipelineLayerTargetFollowsTheNetworkTarget) {
  PipelineSim sim(Config(BandwidthTrace(), kQualityModeBalance));
  const struct {
    int64_t until_ms;
    int32_t target_bps;
  } checks[] = {{20000, 2000000}, {45000, 400000}, {80000, 2000000}};
  for (const auto& check : checks) {
    while (sim.now_ms() < check.until_ms)
      sim.Frame();
    const int32_t target = sim.send()->layer_configs[0].target_bitrate;
    EXPECT_GE(target, check.target_bps * 0.98) << check.until_ms;
    EXPECT_LE(target, check.target_bps * 1.05) << check.until_ms;
  }
}

// The detector's verdicts reach the wanted frame rate through the
// analysis' frame-rate adaptation; the size stays.
TEST(VideoQualitySimTest, PipelineCpuOverloadLowersTheFrameRate) {
  PipelineSim sim(Config(CpuTrace(), kQualityModeBalance));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  EXPECT_EQ(15, At(result, 29).framerate);
  int first_down = -1;
  for (const SimSecond& s : result.seconds) {
    EXPECT_EQ(1280, s.width) << s.second;
    if (first_down < 0 && s.detector_down > 0)
      first_down = static_cast<int>(s.second);
  }
  ASSERT_GE(first_down, 35);
  EXPECT_LE(first_down, 46);
  EXPECT_LT(At(result, 59).framerate, 15);
}

TEST(VideoQualitySimTest, PipelineClearModeKeepsTheResolution) {
  PipelineSim sim(Config(BandwidthTrace(), kQualityModeMaintainResolution));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  for (const SimSecond& s : result.seconds)
    EXPECT_EQ(1280, s.width) << s.second;
  EXPECT_LT(At(result, 59).framerate, At(result, 29).framerate);
}

// "enable_adapt": the controllers are disabled and the low-bitrate rule
// alone switches 1280 x 720 to 640 x 360 once the bitrate stayed at or
// below 600 kbit/s for 3 s, and back once it stayed above for 3 s.
TEST(VideoQualitySimTest, PipelineLowBitrateRule) {
  SimConfig config = Config(BandwidthTrace(), kQualityModeBalance);
  config.enable_adapt = true;
  PipelineSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  ASSERT_EQ(2u, result.steps.size());
  EXPECT_EQ(640, result.steps[0].width);
  EXPECT_GE(result.steps[0].time_ms, 33000);
  EXPECT_LT(result.steps[0].time_ms, 33200);
  EXPECT_EQ(1280, result.steps[1].width);
  EXPECT_GE(result.steps[1].time_ms, 63000);
  EXPECT_LT(result.steps[1].time_ms, 63200);
  EXPECT_EQ(15, result.lowest_framerate);
}

SimConfig ScreenConfig(std::vector<TraceStep> trace) {
  SimConfig config = Config(std::move(trace), kQualityModeBalance);
  config.screen = true;
  return config;
}

// A still document walks the screen auto presets down to the 8 fps preset
// one step a second; moving video walks them back up and makes the content
// video above 24 fps; the document again makes it screen below 10 fps.
TEST(VideoQualitySimTest, ScreenAutoFollowsTheContent) {
  PipelineSim sim(ScreenConfig(ScreenContentTrace()));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  EXPECT_EQ(4, At(result, 1).preset_index);
  EXPECT_EQ(0, At(result, 29).preset_index);
  EXPECT_EQ(1, At(result, 29).content_type);
  // One preset step per interval at most.
  for (size_t i = 1; i < result.seconds.size(); ++i) {
    EXPECT_LE(std::abs(result.seconds[i].preset_index -
                       result.seconds[i - 1].preset_index),
              1)
        << result.seconds[i].second;
  }
  EXPECT_EQ(4, At(result, 59).preset_index);
  EXPECT_EQ(0, At(result, 59).content_type);
  EXPECT_EQ(0, result.seconds.back().preset_index);
  EXPECT_EQ(1, result.seconds.back().content_type);
}

// The screen-content encoder's QP follows the encoded bitrate against the
// 1 Mbit/s target: down to its minimum while the output stays at 50 %, up
// with the frame rate held at the mid frame rate while it overshoots, down
// again afterwards.
TEST(VideoQualitySimTest, ScreenBitrateAdjusterFollowsTheEncoder) {
  PipelineSim sim(ScreenConfig(ScreenBitrateTrace()));
  sim.Run();
  const SimResult& result = sim.result();
  MaybePrint(result);
  EXPECT_EQ(24, At(result, 29).qp);
  EXPECT_EQ(28, At(result, 59).qp);
  EXPECT_EQ(5, At(result, 59).framerate);
  EXPECT_EQ(24, result.seconds.back().qp);
  EXPECT_EQ(30, result.seconds.back().framerate);
  // The screen analysis keeps the size while it works on QP and rate.
  for (const SimSecond& s : result.seconds) {
    if (s.second >= 15) {
      EXPECT_EQ(At(result, 15).width, s.width) << s.second;
    }
  }
}

}  // namespace
}  // namespace video_quality_sim
}  // namespace nbr
