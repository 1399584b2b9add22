#include "media_engine/video_jitter_buffer/nbr_net_video_av_sync.h"

#include <memory>
#include <thread>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace {

constexpr uint32_t kAvVideoId = 9;
constexpr uint32_t kAvAudioId = 5;
constexpr uint32_t kAvOtherAudioId = 6;

class VideoAvSyncTest : public ::testing::Test {
 protected:
  VideoAvSyncTest()
      : clock_(std::make_shared<test::VjbManualClock>()),
        context_(0),
        timing_(clock_) {
    context_.add_audio_recv_pipeline(kAvAudioId);
    context_.add_audio_recv_pipeline(kAvOtherAudioId);
    context_.add_video_recv_pipeline(kAvVideoId, false);
  }
  std::unique_ptr<VideoAvSync> Make(bool quick = false) {
    VideoAvSyncConfig config;
    config.quick_av_sync_mode = quick;
    return Make(config);
  }
  std::unique_ptr<VideoAvSync> Make(const VideoAvSyncConfig& config) {
    return std::make_unique<VideoAvSync>(&context_, &timing_, kAvVideoId,
                                         config);
  }
  // Binds and makes the next pass measurable: sender reports 2 s apart and
  // an audio packet; passes then give a new video packet each time.
  void PrepareMeasurablePasses(VideoAvSync* sync) {
    ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
    auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
    audio->latest_rtp_timestamp = 48000;
    audio->latest_arrival_ms = 5000;
    SenderReports(0);
    sync->RunAvSync({90000, 5100});
    SenderReports(2);
  }
  // Sender reports of both streams, `second` seconds after the first.
  void SenderReports(uint32_t second) {
    auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
    auto* video = context_.find_video_recv_subpipeline_context(kAvVideoId);
    audio->last_sr_ntp_seconds = 1000 + second;
    audio->last_sr_rtp_timestamp = 48000 * second;
    video->last_sr_ntp_seconds = 1000 + second;
    video->last_sr_rtp_timestamp = 90000 * second;
  }

  std::shared_ptr<test::VjbManualClock> clock_;
  NBRGlobalContext context_;
  VideoTiming timing_;
};

TEST_F(VideoAvSyncTest, BindsOnlyToAnExistingAudioPipeline) {
  test::LogCapture log(rtc::LS_WARNING);
  auto sync = Make();
  EXPECT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  EXPECT_TRUE(sync->bound());
  EXPECT_EQ(-1, sync->SyncAudioAndVideo(77, false));
  EXPECT_FALSE(sync->bound());
  EXPECT_TRUE(
      log.Contains("Get audio_recv_subpipeline_context_ nullptr! "
                   "audio_subpipe_id: 77, video_subpipe_id: 9"));
}

TEST_F(VideoAvSyncTest, AvSyncBindAndUnbind) {
  auto sync = Make(false);
  ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  // Another audio pipeline for this video: quick mode, previous remembered.
  EXPECT_TRUE(sync->OnAvSyncBind(kAvOtherAudioId, kAvVideoId, true));
  EXPECT_EQ(kAvOtherAudioId, sync->audio_pipeline_id());
  EXPECT_EQ(kAvAudioId, sync->saved_audio_pipeline_id());
  EXPECT_TRUE(sync->quick_av_sync_mode());
  EXPECT_TRUE(sync->bound());
  // A bind naming neither our video nor our audio is not ours.
  EXPECT_FALSE(sync->OnAvSyncBind(kAvAudioId, 12, true));
  // The unbind restores the previous pipeline and the configured mode.
  EXPECT_TRUE(sync->OnAvSyncBind(kAvOtherAudioId, kAvVideoId, false));
  EXPECT_EQ(kAvAudioId, sync->audio_pipeline_id());
  EXPECT_EQ(VideoAvSync::kUnbound, sync->saved_audio_pipeline_id());
  EXPECT_FALSE(sync->quick_av_sync_mode());
  EXPECT_TRUE(sync->bound());
  // Nothing saved: a second unbind is not consumed.
  EXPECT_FALSE(sync->OnAvSyncBind(kAvOtherAudioId, kAvVideoId, false));
}

TEST_F(VideoAvSyncTest, AnotherVideoTakingOurAudioUnbindsUntilReleased) {
  auto sync = Make();
  ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  EXPECT_TRUE(sync->OnAvSyncBind(kAvAudioId, 12, true));
  EXPECT_FALSE(sync->bound());
  EXPECT_EQ(kAvAudioId, sync->saved_audio_pipeline_id());
  // The other video's unbind names neither our video nor our (now empty)
  // binding; an unbind naming our video restores the saved pipeline.
  EXPECT_FALSE(sync->OnAvSyncBind(kAvAudioId, 12, false));
  EXPECT_FALSE(sync->bound());
  EXPECT_TRUE(sync->OnAvSyncBind(0, kAvVideoId, false));
  EXPECT_TRUE(sync->bound());
  EXPECT_EQ(kAvAudioId, sync->audio_pipeline_id());
}

// Role and remote-mute adaptation: the first pass and every role change set
// the floor (audience_min_delay for an audience, else min_delay); "every
// remote audio stream muted" changes it only once the previous change is
// older than the hold; other passes leave it.
TEST_F(VideoAvSyncTest, RoleAndRemoteMuteSetTheDelayFloor) {
  context_.add_network_pipeline(kAvVideoId, false, 2);
  NBRNetworkContext* network = context_.find_network_context(kAvVideoId);
  ASSERT_NE(network, nullptr);
  VideoAvSyncConfig config;
  config.use_role_adaptive = true;
  config.audience_min_delay = 400;
  config.min_delay = 80;
  config.adaptive_buffer_when_muted_ms = 1000;
  auto sync = Make(config);
  ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
  struct Step {
    int role;
    bool muted;
    int64_t now_ms;
    int32_t floor;  // -1: unchanged
  };
  const Step steps[] = {
      {1, false, 500, 80},   // First pass: the role is new.
      {1, false, 600, -1},   // Nothing changed.
      {2, false, 700, 400},  // Audience.
      {1, false, 1500, 80},  // Host again; the mute state becomes known.
      {1, true, 2000, -1},   // All muted, but within the hold.
      {1, true, 2600, 400},  // All muted after the hold.
      {1, true, 4000, -1},   // Still muted: no change.
  };
  for (const Step& step : steps) {
    network->role = step.role;
    context_.set_remote_audio_stream_states({{kAvAudioId, step.muted}});
    audio->min_target_delay_ms = -1;
    sync->RunAvSync({90000, 5100}, step.now_ms);
    EXPECT_EQ(audio->min_target_delay_ms.load(), step.floor) << step.now_ms;
    EXPECT_EQ(sync->last_role(), step.role);
  }
  EXPECT_EQ(sync->all_audio_muted(), 1);
  // No remote audio stream at all counts as all muted.
  context_.set_remote_audio_stream_states({});
  EXPECT_TRUE(context_.all_remote_audio_muted());
}

TEST_F(VideoAvSyncTest, RemovedAudioPipelineLeavesTheNodeUnbound) {
  test::LogCapture log(rtc::LS_WARNING);
  auto sync = Make();
  ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  EXPECT_FALSE(sync->OnAudioPipelineRemoved(kAvOtherAudioId));
  EXPECT_TRUE(sync->OnAudioPipelineRemoved(kAvAudioId));
  EXPECT_FALSE(sync->bound());
  EXPECT_EQ(-1, sync->RunAvSync({90000, 1000}));
  EXPECT_TRUE(log.Contains("sync_cfg, sync_ is null! video_pipeline_id: 9"));
  // A track added for our video binds again.
  EXPECT_FALSE(sync->OnAudioTrackAdded(kAvAudioId, 12));
  EXPECT_TRUE(sync->OnAudioTrackAdded(kAvAudioId, kAvVideoId));
  EXPECT_TRUE(sync->bound());
}

TEST_F(VideoAvSyncTest, PassWritesTheAudioTarget) {
  test::LogCapture log(rtc::LS_WARNING);
  context_.add_video_recv_pipeline(kAvVideoId, true);
  NBRVideoReceiveTrackStatisticsGroup* group =
      context_.find_video_receive_track_statistics_group(kAvVideoId);
  ASSERT_NE(group, nullptr);
  auto sync = Make();
  ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  EXPECT_EQ(-1, sync->RunAvSync({0, 1000}));
  EXPECT_TRUE(log.Contains("latest received rtp packet time infor error"));
  auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
  // Both streams captured at the same sender time (1 s after the first
  // report); video arrives 200 ms later than audio.
  audio->latest_rtp_timestamp = 48000;
  audio->latest_arrival_ms = 5000;
  SenderReports(0);
  EXPECT_EQ(-1, sync->RunAvSync({90000, 5200}));  // One report: no fit yet.
  SenderReports(2);
  ASSERT_EQ(0, sync->RunAvSync({90000, 5201}));
  // diff = 10 (video target) - 0 + 201: the audio gets the first step.
  EXPECT_EQ(211 / 8, audio->audio_delay_target_ms.load());
  // The pass's figures reach the statistics group.
  const auto& figures = group->av_sync;
  EXPECT_EQ(figures.relative_delay.load(), 201);
  EXPECT_EQ(figures.video_delay.load(), 10);
  EXPECT_EQ(figures.audio_delay.load(), 0);
  EXPECT_EQ(figures.audio_target.load(), 211 / 8);
  EXPECT_FALSE(figures.offsets_used.load());
  // The same packet again is no new measurement.
  EXPECT_EQ(-1, sync->RunAvSync({90000, 5201}));
  EXPECT_TRUE(
      log.Contains("no new video packet received since last receive "
                   "and measurement!"));
}

// Passes on the packet thread, binding messages on another and the audio
// node's writes on a third, as in the engine (run under ThreadSanitizer).
TEST_F(VideoAvSyncTest, PassesBindingAndAudioWritesOnThreeThreads) {
  auto sync = Make();
  ASSERT_EQ(0, sync->SyncAudioAndVideo(kAvAudioId, false));
  SenderReports(0);
  auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
  std::thread packets([&] {
    for (int i = 1; i <= 300; ++i)
      sync->RunAvSync({90000u + 3000u * i, 5000 + 33 * i});
  });
  std::thread messages([&] {
    for (int i = 0; i < 100; ++i) {
      sync->OnAvSyncBind(kAvOtherAudioId, kAvVideoId, true);
      sync->OnAvSyncBind(kAvOtherAudioId, kAvVideoId, false);
    }
  });
  std::thread audio_node([&] {
    for (int i = 0; i < 300; ++i) {
      audio->latest_rtp_timestamp = 48000u + 480u * i;
      audio->latest_arrival_ms = 5000 + 10 * i;
      audio->current_delay_ms = 40 + i % 7;
    }
  });
  packets.join();
  messages.join();
  audio_node.join();
  EXPECT_TRUE(sync->bound());
  EXPECT_EQ(kAvAudioId, sync->audio_pipeline_id());
}

// Network-adaptive floors: an audio fraction lost of 13/256 reaches a
// threshold of 5 % (12.75) and applies the bad-network target; then 120
// good passes in a row apply the good-network target once.
TEST_F(VideoAvSyncTest, LossRaisesTheFloorAndGoodPassesLowerIt) {
  VideoAvSyncConfig config;
  config.use_net_adaptive_buffer = true;
  config.bad_lossrate_thresh = 5;
  config.good_lossrate_thresh = 1;
  config.good_network_count_thresh = 120;
  config.bad_network_min_target_delay = 500;
  config.good_network_min_target_delay = 100;
  auto sync = Make(config);
  PrepareMeasurablePasses(sync.get());
  auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);

  struct Case {
    int32_t fraction_lost;
    int32_t floor;
  };
  // 12 stays below 12.75; 13 reaches it.
  for (const Case& c : {Case{12, 0}, Case{13, 500}}) {
    audio->min_target_delay_ms = 0;
    audio->fraction_lost = c.fraction_lost;
    sync->RunAvSync({93000, 5200 + c.fraction_lost});
    EXPECT_EQ(c.floor, audio->min_target_delay_ms.load()) << c.fraction_lost;
  }
  EXPECT_EQ(0, sync->good_network_count());

  // Good passes: fraction lost at most 1 % (2.55).
  audio->fraction_lost = 2;
  audio->min_target_delay_ms = 0;
  for (int i = 1; i < 120; ++i) {
    sync->RunAvSync({93000u + 3000u * i, 6000 + i});
    ASSERT_EQ(0, audio->min_target_delay_ms.load()) << i;
  }
  EXPECT_EQ(119, sync->good_network_count());
  sync->RunAvSync({93000u + 3000u * 120, 6000 + 120});
  EXPECT_EQ(100, audio->min_target_delay_ms.load());
  EXPECT_EQ(0, sync->good_network_count());
  // One bad pass restarts the count.
  sync->RunAvSync({93000u + 3000u * 121, 6000 + 121});
  audio->fraction_lost = 3;
  sync->RunAvSync({93000u + 3000u * 122, 6000 + 122});
  EXPECT_EQ(0, sync->good_network_count());
}

TEST_F(VideoAvSyncTest, WithoutNetAdaptiveBufferLossChangesNothing) {
  auto sync = Make(VideoAvSyncConfig());
  PrepareMeasurablePasses(sync.get());
  auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
  audio->fraction_lost = 255;
  audio->min_target_delay_ms = 7;
  sync->RunAvSync({93000, 5300});
  EXPECT_EQ(7, audio->min_target_delay_ms.load());
  EXPECT_EQ(0, sync->good_network_count());
}

TEST_F(VideoAvSyncTest, TimingResetRestartsTheFloorFromMinDelay) {
  VideoAvSyncConfig config;
  config.reinit_min_delay_when_error = true;
  config.min_delay = 80;
  config.use_net_adaptive_buffer = true;
  auto sync = Make(config);
  PrepareMeasurablePasses(sync.get());
  auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
  audio->fraction_lost = 255;  // would be a bad network
  timing_.Reset();
  ASSERT_TRUE(timing_.WasReset());
  sync->RunAvSync({93000, 5300});
  // The reset pass applies min_delay and skips the loss rules.
  EXPECT_EQ(80, audio->min_target_delay_ms.load());
  EXPECT_FALSE(timing_.WasReset());
  sync->RunAvSync({96000, 5400});
  EXPECT_EQ(500, audio->min_target_delay_ms.load());
}

// Screen content with more than 5 s of remote audio DTX: the pass uses a
// relative delay of 0 and an audio delay of 20 ms, so the video arriving
// 200 ms after the audio moves no target.
TEST_F(VideoAvSyncTest, LongAudioDtxOnScreenContentIgnoresTheOffset) {
  struct Case {
    bool screen;
    int64_t dtx_ms;
    bool offset_used;
  };
  for (const Case& c : {Case{true, 6000, false}, Case{true, 5000, true},
                        Case{false, 6000, true}}) {
    VideoAvSyncConfig config;
    config.delay_audio_base_on_video = false;
    auto sync = Make(config);
    sync->SetScreenContent(c.screen);
    auto* audio = context_.find_audio_recv_subpipeline_context(kAvAudioId);
    audio->audio_delay_target_ms = 0;
    audio->current_delay_ms = 0;
    audio->dtx_duration_ms = c.dtx_ms;
    PrepareMeasurablePasses(sync.get());
    // With the offset the video is 200 ms behind and new targets follow;
    // without it the difference is too small to move anything (the pass
    // reports that no target was computed).
    EXPECT_EQ(c.offset_used ? 0 : -1, sync->RunAvSync({90000, 5201}))
        << c.dtx_ms;
  }
}

}  // namespace
}  // namespace nbr
