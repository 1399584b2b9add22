#include "media_engine/video_jitter_buffer/stream_synchronization.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr int32_t kSyncVideoId = 7;
constexpr int32_t kSyncAudioId = 3;

// Feeds two sender reports one second apart at the given clock rate.
void SyncFeedReports(SyncMeasurements* m, int64_t start_ms, uint32_t rate) {
  for (int i = 0; i < 2; ++i) {
    const int64_t ms = start_ms + 1000 * i;
    bool is_new = false;
    ASSERT_TRUE(m->rtp_to_ntp.UpdateMeasurements(
        static_cast<uint32_t>(ms / 1000),
        static_cast<uint32_t>((ms % 1000) * 4294967.296 + 0.5),
        static_cast<uint32_t>(rate * i), &is_new));
  }
}

TEST(StreamSynchronizationTest, RelativeDelayFromCaptureAndArrival) {
  struct Case {
    int64_t audio_receive;
    int64_t video_receive;
    int32_t audio_offset;
    int32_t video_offset;
    int32_t expected;
    bool ok;
  } cases[] = {
      {5000, 5100, 0, 0, 100, true},      // Video 100 ms behind.
      {5100, 5000, 0, 0, -100, true},     // Audio behind.
      {5000, 5100, 30, 10, 120, true},    // Clock offsets.
      {5000, 15001, 0, 0, 10001, false},  // Beyond the bound, still stored.
  };
  for (const Case& c : cases) {
    SyncMeasurements audio;
    SyncMeasurements video;
    SyncFeedReports(&audio, 1000000, 48000);
    SyncFeedReports(&video, 1000000, 90000);
    audio.latest_timestamp = 24000;  // Both captured at 1000500 ms.
    video.latest_timestamp = 45000;
    audio.latest_receive_time_ms = c.audio_receive;
    video.latest_receive_time_ms = c.video_receive;
    StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 20000);
    EXPECT_EQ(10000, sync.max_delta_delay_ms());
    int32_t relative = 0;
    EXPECT_EQ(c.ok, sync.ComputeRelativeDelay(audio, video, c.audio_offset,
                                              c.video_offset, &relative));
    EXPECT_EQ(c.expected, relative);
  }
}

TEST(StreamSynchronizationTest, RelativeDelayNeedsBothEstimators) {
  SyncMeasurements audio;
  SyncMeasurements video;
  SyncFeedReports(&audio, 1000000, 48000);
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 1000);
  int32_t relative = 12345;
  EXPECT_FALSE(sync.ComputeRelativeDelay(audio, video, 0, 0, &relative));
  EXPECT_EQ(12345, relative);
}

TEST(StreamSynchronizationTest, ClassicRuleWaitsThenStepsAudio) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 1000);
  int32_t audio_target = 0;
  int32_t video_target = 0;
  EXPECT_FALSE(sync.ComputeDelays(100, 0, &audio_target, &video_target));
  EXPECT_EQ(25, sync.avg_diff_ms());
  video_target = 0;
  ASSERT_TRUE(sync.ComputeDelays(100, 0, &audio_target, &video_target));
  EXPECT_EQ(21, audio_target);
  EXPECT_EQ(0, video_target);
  EXPECT_EQ(21, sync.audio_extra_ms());
  EXPECT_EQ(0, sync.avg_diff_ms());
}

TEST(StreamSynchronizationTest, ClassicRuleIgnoresSmallDifferences) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 1000);
  int32_t audio_target = 0;
  int32_t video_target = 0;
  EXPECT_FALSE(sync.ComputeDelays(-40, 0, &audio_target, &video_target));
  EXPECT_EQ(-10, sync.avg_diff_ms());
  video_target = 0;
  EXPECT_FALSE(sync.ComputeDelays(-40, 0, &audio_target, &video_target));
  EXPECT_EQ(-17, sync.avg_diff_ms());

  // A positive average of 31 below a minimum difference of 50.
  StreamSynchronization wide(kSyncVideoId, kSyncAudioId, 50, 1000);
  video_target = 0;
  EXPECT_FALSE(wide.ComputeDelays(124, 0, &audio_target, &video_target));
  EXPECT_EQ(31, wide.avg_diff_ms());
  EXPECT_EQ(0, wide.audio_extra_ms());
}

TEST(StreamSynchronizationTest, VideoBehindReducesVideoExtraFirst) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 1000);
  sync.SetDelaysForTesting(200, 200, 0, 0);
  int32_t audio_target = 0;
  int32_t video_target = 200;
  // diff = 200 - 0 + 600 = 800: avg 200, step limited to 80.
  ASSERT_TRUE(sync.ComputeDelays(600, 0, &audio_target, &video_target));
  EXPECT_EQ(120, video_target);
  EXPECT_EQ(0, audio_target);
  // Audio behind: video gains delay.
  StreamSynchronization other(kSyncVideoId, kSyncAudioId, 0, 1000);
  video_target = 0;
  ASSERT_TRUE(other.ComputeDelays(-800, 0, &audio_target, &video_target));
  EXPECT_EQ(80, video_target);
  EXPECT_EQ(0, audio_target);
}

TEST(StreamSynchronizationTest, AudioAdjustDisabledLeavesAudioAlone) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 1000);
  sync.SetAudioAdjustEnabled(false);
  int32_t audio_target = 0;
  int32_t video_target = 0;
  ASSERT_TRUE(sync.ComputeDelays(800, 0, &audio_target, &video_target));
  EXPECT_EQ(0, audio_target);
  EXPECT_EQ(0, video_target);
}

TEST(StreamSynchronizationTest, LowDelayFilterDecaysExtrasWhileInStep) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 50, 1000);
  sync.SetLowDelayFilter(true);
  sync.SetDelaysForTesting(300, 300, 300, 300);
  int32_t audio_target = 0;
  int32_t video_target = 300;
  // diff = 300 - 300 + 0 = 0: in step.
  ASSERT_TRUE(sync.ComputeDelays(0, 300, &audio_target, &video_target));
  EXPECT_EQ(265, video_target);
  EXPECT_EQ(265, audio_target);
  // Nothing to decay once both are at the base.
  StreamSynchronization idle(kSyncVideoId, kSyncAudioId, 50, 1000);
  idle.SetLowDelayFilter(true);
  video_target = 0;
  EXPECT_FALSE(idle.ComputeDelays(0, 0, &audio_target, &video_target));
}

TEST(StreamSynchronizationTest, QuickModeJumpsAudioAndBoundsTargets) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 40, 5000);
  sync.SetQuickSyncMode(true);
  sync.SetDelaysForTesting(200, 200, 0, 0);
  int32_t audio_target = 0;
  int32_t video_target = 200;
  // diff = 200 - 100 + 180 = 280: avg 70 above t = 60.
  // The jump: video last 200 -> 120, audio extra and last -> 100. Then the
  // step of 35 takes video extra 120 -> 85 and returns audio extra to the
  // base; the audio target falls from its last value by at most 80.
  ASSERT_TRUE(sync.ComputeDelays(180, 100, &audio_target, &video_target));
  EXPECT_EQ(17, sync.avg_diff_ms());  // (70 - 35) / 2.
  EXPECT_EQ(85, video_target);
  EXPECT_EQ(20, audio_target);
  EXPECT_EQ(85, sync.video_last_ms());
  EXPECT_EQ(20, sync.audio_last_ms());
  // Targets never exceed max(current audio + 320, 4/3 of it).
  StreamSynchronization capped(kSyncVideoId, kSyncAudioId, 0, 5000);
  capped.SetQuickSyncMode(true);
  capped.SetDelaysForTesting(0, 0, 1000, 1000);
  video_target = 0;
  ASSERT_TRUE(capped.ComputeDelays(-2000, 100, &audio_target, &video_target));
  EXPECT_EQ(420, audio_target);
}

TEST(StreamSynchronizationTest, QuickModeVideoTargetFallsAtMostEightyPerCall) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 40, 5000);
  sync.SetQuickSyncMode(true);
  int32_t audio_target = 0;
  int32_t video_target = 600;
  // diff 370: avg 92 > 60, but the audio extra is not below the current
  // audio delay, so no jump; the step of 46 lowers the video extra to 154.
  sync.SetDelaysForTesting(200, 600, 50, 50);
  ASSERT_TRUE(sync.ComputeDelays(-180, 50, &audio_target, &video_target));
  EXPECT_EQ(520, video_target);
}

TEST(StreamSynchronizationTest, BaseTargetRaisesAllDelays) {
  StreamSynchronization sync(kSyncVideoId, kSyncAudioId, 0, 1000);
  sync.SetDelaysForTesting(5, 6, 7, 8);
  sync.SetTargetBufferingDelay(100);
  EXPECT_EQ(105, sync.video_extra_ms());
  EXPECT_EQ(106, sync.video_last_ms());
  EXPECT_EQ(107, sync.audio_extra_ms());
  EXPECT_EQ(108, sync.audio_last_ms());
  EXPECT_EQ(100, sync.base_target_delay_ms());
  sync.SetTargetBufferingDelay(40);
  EXPECT_EQ(45, sync.video_extra_ms());
  sync.SetScreenShareLimits(10, 20000);
  EXPECT_EQ(20000, sync.max_delta_delay_ms());
}

}  // namespace
}  // namespace nbr
