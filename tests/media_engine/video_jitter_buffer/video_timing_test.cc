#include "media_engine/video_jitter_buffer/video_timing.h"

#include <memory>

#include "gtest/gtest.h"
#include "media_engine/video_jitter_buffer/timestamp_extrapolator.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

class VideoTimingTest : public ::testing::Test {
 protected:
  // Six decode times: the first five only warm the filter up.
  void ReportDecodeTimes(int32_t decode_ms) {
    for (int i = 0; i < 6; ++i)
      timing_.StopDecodeTimer(decode_ms, clock_->NowMs());
  }

  std::shared_ptr<test::AjbFakeClock> clock_ =
      std::make_shared<test::AjbFakeClock>();
  VideoTiming timing_{clock_};
};

TEST_F(VideoTimingTest, TargetIsJitterPlusDecodePlusRender) {
  ReportDecodeTimes(7);
  timing_.SetJitterDelay(20);
  EXPECT_EQ(37, timing_.TargetDelay());
  EXPECT_EQ(37, timing_.CurrentTarget());
  // SetJitterDelay seeded the current delay; the first update sets it.
  timing_.SetCurrentDelay(0);
  timing_.UpdateCurrentDelay(90000u);
  EXPECT_EQ(37, timing_.CurrentDelay());
  timing_.SetMinPlayoutDelay(100, true);
  EXPECT_EQ(100, timing_.TargetDelay());
  timing_.SetFixedTargetMode(true);
  timing_.SetFixedTarget(300);
  EXPECT_EQ(300, timing_.TargetDelay());
}

TEST_F(VideoTimingTest, CurrentDelayMovesOneHundredMsPerMediaSecond) {
  timing_.SetJitterDelay(10);
  timing_.UpdateCurrentDelay(0u);
  ASSERT_EQ(10, timing_.CurrentDelay());
  timing_.SetJitterDelay(200);
  timing_.UpdateCurrentDelay(3000u);  // One 30 fps frame: at most 3 ms.
  EXPECT_EQ(13, timing_.CurrentDelay());
  timing_.UpdateCurrentDelay(3899u);  // 899 ticks: nothing moves.
  EXPECT_EQ(13, timing_.CurrentDelay());
  timing_.UpdateCurrentDelay(3900u);  // Measured from 3000, not 3899.
  EXPECT_EQ(14, timing_.CurrentDelay());
  timing_.UpdateCurrentDelay(3900u + 900000u);  // Ten seconds: reaches it.
  EXPECT_EQ(210, timing_.CurrentDelay());
  timing_.SetJitterDelay(0);
  timing_.UpdateCurrentDelay(3900u + 900000u + 9000u);
  EXPECT_EQ(200, timing_.CurrentDelay());
}

TEST_F(VideoTimingTest, MaxPlayoutDelayAndZeroDelay) {
  timing_.SetMaxPlayoutDelay(0);
  EXPECT_EQ(10000, timing_.MaxPlayoutDelay());
  timing_.SetMaxPlayoutDelay(-1);
  EXPECT_EQ(10000, timing_.MaxPlayoutDelay());
  timing_.SetMaxPlayoutDelay(300);
  EXPECT_EQ(300, timing_.MaxPlayoutDelay());
  timing_.SetAllowZeroDelay(true);
  timing_.SetMaxPlayoutDelay(0);
  EXPECT_EQ(0, timing_.MaxPlayoutDelay());
  timing_.SetMinPlayoutDelay(0, true);
  EXPECT_EQ(0, timing_.RenderTimeMs(1234u, clock_->NowMs()));
}

TEST_F(VideoTimingTest, JitterDelayIsCappedUnlessZeroDelayIsAllowed) {
  timing_.SetJitterDelay(12000);
  EXPECT_EQ(10000, timing_.JitterDelay());
  timing_.SetJitterDelayCap(1000);
  timing_.SetJitterDelay(1500);
  EXPECT_EQ(1000, timing_.JitterDelay());
  timing_.SetAllowZeroDelay(true);
  timing_.SetJitterDelay(12000);
  EXPECT_EQ(12000, timing_.JitterDelay());
}

TEST_F(VideoTimingTest, RenderTimeUsesTheExtrapolatedArrivalPlusDelay) {
  const int64_t now = clock_->NowMs();
  // Without observations the estimate is now.
  timing_.SetCurrentDelay(50);
  EXPECT_EQ(now + 50, timing_.RenderTimeMs(0u, now));
  EXPECT_EQ(50, timing_.AppliedDelay());
  // Frames every 3000 ticks arriving every 33.3 ms.
  for (int i = 0; i < 10; ++i)
    timing_.IncomingTimestamp(3000u * i, now + i * 100 / 3);
  const int64_t render = timing_.RenderTimeMs(3000u * 9, now + 1000);
  EXPECT_NEAR(now + 300 + 50, render, 1);
  // A frame from the future is rendered relative to now at the latest.
  EXPECT_EQ(now + 50, timing_.RenderTimeMs(3000u * 100, now));
  ReportDecodeTimes(5);
  EXPECT_EQ(render - (now + 100) - 5 - 10,
            timing_.MaxWaitingTime(render, now + 100));
  EXPECT_EQ(-1, VideoTiming(clock_).EstimatedCompleteTime(0u, now));
  EXPECT_NEAR(now + 300, timing_.EstimatedCompleteTime(3000u * 9, now + 1000),
              1);
}

TEST_F(VideoTimingTest, MinimumDelayRampsInTenSteps) {
  timing_.SetMinDelayTarget(100, false, false);
  EXPECT_EQ(100, timing_.RampTarget());
  for (int step = 1; step <= 10; ++step) {
    timing_.RampStep();
    EXPECT_EQ(10 * step, timing_.MinPlayoutDelay()) << step;
  }
  timing_.RampStep();
  EXPECT_EQ(100, timing_.MinPlayoutDelay());
  // An immediate target jumps at once and is remembered on request.
  timing_.SetMinDelayTarget(40, true, true);
  EXPECT_EQ(40, timing_.MinPlayoutDelay());
  EXPECT_EQ(40, timing_.LastRampRequest());
  timing_.SetMinDelayTarget(-1, false, false);
  EXPECT_EQ(43, timing_.RampTarget());
  // A non-forced minimum never goes below the ramped delay.
  timing_.SetMinPlayoutDelay(5, false);
  EXPECT_EQ(40, timing_.MinPlayoutDelay());
}

TEST_F(VideoTimingTest, ResetRestoresDefaultsAndFlagsIt) {
  ReportDecodeTimes(30);
  timing_.SetRenderDelay(40);
  timing_.SetJitterDelay(70);
  timing_.SetMinPlayoutDelay(20, true);
  EXPECT_FALSE(timing_.WasReset());
  timing_.Reset();
  EXPECT_TRUE(timing_.WasReset());
  EXPECT_EQ(10, timing_.TargetDelay());
  EXPECT_EQ(0, timing_.CurrentDelay());
  EXPECT_EQ(0, timing_.RequiredDecodeTimeMs());
  timing_.ClearWasReset();
  EXPECT_FALSE(timing_.WasReset());
  int last = -1, required = -1, applied, target, jitter, min_playout, render;
  EXPECT_TRUE(timing_.GetTimings(&last, &required, &applied, &target, &jitter,
                                 &min_playout, &render));
  EXPECT_EQ(30, last);
  EXPECT_EQ(0, required);
}

TEST_F(VideoTimingTest, DecodeDoneUpdateRaisesCurrentDelayUpToTarget) {
  timing_.SetJitterDelay(100);  // Current delay 100, target 110.
  timing_.UpdateCurrentDelay(0u);
  ASSERT_EQ(100, timing_.CurrentDelay());
  timing_.SetJitterDelay(300);
  // Decoding finished 30 ms after the render time minus the render delay.
  timing_.UpdateCurrentDelay(int64_t{1000}, int64_t{1020});
  EXPECT_EQ(130, timing_.CurrentDelay());
  timing_.UpdateCurrentDelay(int64_t{1000}, int64_t{1500});
  EXPECT_EQ(310, timing_.CurrentDelay());
  timing_.UpdateCurrentDelay(int64_t{1000}, int64_t{900});  // Early: none.
  EXPECT_EQ(310, timing_.CurrentDelay());
}

TEST_F(VideoTimingTest, SmoothRenderOffsetMovesHalfway) {
  timing_.SmoothRenderOffset(80);
  EXPECT_DOUBLE_EQ(40, timing_.render_offset_ms());
  timing_.SmoothRenderOffset(500);  // Capped at 90.
  EXPECT_DOUBLE_EQ(65, timing_.render_offset_ms());
  timing_.SmoothRenderOffset(-1);
  EXPECT_DOUBLE_EQ(0, timing_.render_offset_ms());
}

TEST(TimestampExtrapolatorTest, FollowsTheEarliestArrivalAcrossAWrap) {
  TimestampExtrapolator extrapolator(0);
  EXPECT_EQ(-1, extrapolator.ExtrapolateLocalTime(0));
  const uint32_t start = 4294967296u - 9000u;  // Wraps after 100 ms.
  for (int i = 0; i < 10; ++i) {
    const int64_t late = i == 5 ? 200 : 0;  // One late frame.
    extrapolator.Update(1000 + i * 100 / 3 + late, start + 3000u * i);
  }
  EXPECT_NEAR(1000 + 300, extrapolator.ExtrapolateLocalTime(start + 27000u),
              12);
  EXPECT_NEAR(1000 + 400, extrapolator.ExtrapolateLocalTime(start + 36000u),
              12);
  extrapolator.Reset(5000);
  EXPECT_EQ(-1, extrapolator.ExtrapolateLocalTime(start));
}

}  // namespace
}  // namespace nbr
