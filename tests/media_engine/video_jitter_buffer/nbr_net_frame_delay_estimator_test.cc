#include "media_engine/video_jitter_buffer/nbr_net_frame_delay_estimator.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr int64_t kFdeStartMs = 100000;

TEST(FrameDelayEstimatorTest, SecondPacketOfTheSameFrameIsNotNew) {
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  EXPECT_TRUE(estimator.OnPacketReceived(3000, kFdeStartMs));
  EXPECT_FALSE(estimator.OnPacketReceived(3000, kFdeStartMs + 4));
  EXPECT_EQ(1u, estimator.frame_count());
  EXPECT_EQ(kFdeStartMs + 4, estimator.last_packet_arrival_ms());
  EXPECT_EQ(1u, estimator.packet_history_size());
  // A frame already tracked is refused even when other packets came between.
  EXPECT_TRUE(estimator.OnPacketReceived(6000, kFdeStartMs + 30));
  EXPECT_FALSE(estimator.OnPacketReceived(3000, kFdeStartMs + 31));
  EXPECT_EQ(2u, estimator.frame_count());
}

TEST(FrameDelayEstimatorTest, IntervalAndGapLimitFromTimestampSpan) {
  struct Case {
    uint32_t step_ticks;
    int32_t stall_threshold;
    int32_t interval;
    int32_t fps;
    int64_t gap_limit;
  } cases[] = {
      {3000, 200, 33, 30, 180},   // 200 + (33 - 200) * 2 / 3 = 89 < 180.
      {1, 200, 5, 200, 180},      // Never below 5 ms.
      {45000, 200, 500, 2, 400},  // 200 + 300 * 2 / 3.
      {9000, 500, 100, 10, 450},
  };
  for (const Case& c : cases) {
    NBRNetFrameDelayEstimator estimator(kFdeStartMs);
    FrameDelayEstimatorConfig config;
    config.stall_threshold = c.stall_threshold;
    estimator.Configure(config);
    for (uint32_t i = 0; i < 10; ++i)
      estimator.OnPacketReceived(90000 + i * c.step_ticks, kFdeStartMs + i);
    estimator.UpdateEstimate(kFdeStartMs + 200);
    EXPECT_EQ(c.interval, estimator.FrameIntervalMs()) << c.step_ticks;
    EXPECT_EQ(c.fps, estimator.FrameRate()) << c.step_ticks;
    EXPECT_EQ(c.gap_limit, estimator.GapLimitMs()) << c.step_ticks;
  }
}

TEST(FrameDelayEstimatorTest, FusionWeightsNeedASumOfOneHundred) {
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  estimator.SetDelayFusionInfo(25252525);
  EXPECT_TRUE(estimator.fusion_enabled());
  for (int i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(0.25f, estimator.fusion_weight(i));
  estimator.SetDelayFusionInfo(25252526);
  EXPECT_FALSE(estimator.fusion_enabled());
  estimator.SetDelayFusionInfo(10203040);  // w0 40, w1 30, w2 20, w3 10.
  EXPECT_TRUE(estimator.fusion_enabled());
  EXPECT_FLOAT_EQ(0.4f, estimator.fusion_weight(0));
  EXPECT_FLOAT_EQ(0.1f, estimator.fusion_weight(3));
  estimator.SetDelayFusionInfo(0);
  EXPECT_FALSE(estimator.fusion_enabled());
  EXPECT_FLOAT_EQ(0.4f, estimator.fusion_weight(0));  // Kept.
  estimator.SetUseMaxValueRatio(3.0f);
  EXPECT_FLOAT_EQ(1.0f, estimator.config().use_max_value_ratio);
  estimator.SetTargetDelaySmoothRatio(-1.0f);
  EXPECT_FLOAT_EQ(0.0f, estimator.config().target_delay_smooth_ratio);
}

// Frames at 30 fps whose packets take `assembly_ms` from first packet to
// completion; the estimate follows the assembly time.
int64_t RunAssemblyTrace(NBRNetFrameDelayEstimator* estimator,
                         int64_t* now,
                         uint32_t* ts,
                         int frames,
                         int64_t assembly_ms) {
  int64_t target = 0;
  for (int i = 0; i < frames; ++i) {
    estimator->OnPacketReceived(*ts, *now);
    estimator->OnFrameAssembled(*ts, *now + assembly_ms);
    estimator->OnFrameDecoded(*ts, *now + assembly_ms + 1);
    target = estimator->UpdateEstimate(*now + assembly_ms + 1);
    *now += 33;
    *ts += 3000;
  }
  return target;
}

TEST(FrameDelayEstimatorTest, RisesAtOnceAndFallsByTenPercent) {
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  FrameDelayEstimatorConfig config;
  config.delay_noise_ratio = 0;  // No gap-limit discount.
  config.use_max_value_ratio = 1.0f;
  config.max_value_decay_ratio = 1.0f;
  config.window_max_ms = 1000;
  estimator.Configure(config);
  int64_t now = kFdeStartMs;
  uint32_t ts = 90000;
  const int64_t high = RunAssemblyTrace(&estimator, &now, &ts, 60, 400);
  EXPECT_EQ(400, high);
  // Fast frames from now on: once the slow ones left the 1000 ms window the
  // raw value drops, and the target follows by 10 % of the gap per update.
  int64_t previous = high;
  int decreases = 0;
  for (int i = 0; i < 90; ++i) {
    estimator.OnPacketReceived(ts, now);
    estimator.OnFrameAssembled(ts, now + 5);
    estimator.OnFrameDecoded(ts, now + 6);
    const int64_t target = estimator.UpdateEstimate(now + 6);
    if (target != previous) {
      EXPECT_LT(target, previous);
      EXPECT_GE(target, previous - (previous - 5) / 10 - 1);
      previous = target;
      ++decreases;
    }
    now += 33;
    ts += 3000;
  }
  EXPECT_GE(decreases, 5);
  EXPECT_LT(previous, 200);
}

TEST(FrameDelayEstimatorTest, TargetStaysWithinTheConfiguredBounds) {
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  FrameDelayEstimatorConfig config;
  config.delay_noise_ratio = 0;
  config.use_max_value_ratio = 1.0f;
  config.target_delay_min_ms = 50;
  config.target_delay_max_ms = 300;
  estimator.Configure(config);
  int64_t now = kFdeStartMs;
  uint32_t ts = 90000;
  EXPECT_EQ(300, RunAssemblyTrace(&estimator, &now, &ts, 40, 900));
  NBRNetFrameDelayEstimator quiet(kFdeStartMs);
  quiet.Configure(config);
  now = kFdeStartMs;
  EXPECT_EQ(50, RunAssemblyTrace(&quiet, &now, &ts, 40, 0));
}

TEST(FrameDelayEstimatorTest, ResetLowersTheMaximumUntilConfigured) {
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  FrameDelayEstimatorConfig config;
  config.delay_noise_ratio = 0;
  config.use_max_value_ratio = 1.0f;
  estimator.Configure(config);
  estimator.Reset(kFdeStartMs);
  EXPECT_EQ(1000, estimator.config().target_delay_max_ms);
  int64_t now = kFdeStartMs;
  uint32_t ts = 90000;
  EXPECT_EQ(1000, RunAssemblyTrace(&estimator, &now, &ts, 40, 3000));
  estimator.Configure(config);
  EXPECT_EQ(5000, estimator.config().target_delay_max_ms);
}

TEST(FrameDelayEstimatorTest, TooOldPacketResetsWithALogLine) {
  test::LogCapture log(rtc::LS_WARNING);
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  int64_t now = kFdeStartMs;
  uint32_t ts = 90000;
  RunAssemblyTrace(&estimator, &now, &ts, 10, 20);
  ASSERT_EQ(10u, estimator.frame_count());
  // 61 s of media time away from the oldest frame.
  EXPECT_TRUE(estimator.OnPacketReceived(ts + 61 * 90000, now));
  EXPECT_EQ(1u, estimator.frame_count());
  EXPECT_TRUE(
      log.Contains("receiving too old video packets, reset delay "
                   "manager"));
  // Arrival more than 60 s after the oldest frame's first packet.
  NBRNetFrameDelayEstimator idle(kFdeStartMs);
  idle.OnPacketReceived(1000, kFdeStartMs);
  idle.OnPacketReceived(4000, kFdeStartMs + 60001);
  EXPECT_EQ(1u, idle.frame_count());
  EXPECT_EQ(2, log.Count("receiving too old video packets"));
}

TEST(FrameDelayEstimatorTest, RisingPacketDelayGivesAPositiveSlope) {
  NBRNetFrameDelayEstimator estimator(kFdeStartMs);
  int64_t now = kFdeStartMs;
  uint32_t ts = 90000;
  // Each frame arrives 10 ms later than its schedule: a queue building up.
  for (int i = 0; i < 20; ++i) {
    estimator.OnPacketReceived(ts, now);
    now += 43;
    ts += 3000;
  }
  estimator.UpdateEstimate(now);
  EXPECT_GT(estimator.slope(), 0.1f);
  int32_t values[8];
  estimator.GetStatistics(&values[0], &values[1], &values[2], &values[3],
                          &values[4], &values[5], &values[6], &values[7]);
  EXPECT_EQ(0, values[3]);
  EXPECT_EQ(static_cast<int32_t>(estimator.slope() * 100) % 1000, values[7]);
}

}  // namespace
}  // namespace nbr
