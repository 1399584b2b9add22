#include "media_engine/video_jitter_buffer/video_jitter_buffer_config.h"

#include <gtest/gtest.h>

#include "media_engine/context/nbr_global_config.h"

namespace nbr {
namespace {

TEST(VideoJitterBufferConfigTest, AccumulationLimitIsRaisedOrOff) {
  const struct {
    int64_t in, out;
  } cases[] = {{0, 0}, {1, 2000}, {1500, 2000}, {2000, 2000}, {6000, 6000}};
  for (const auto& c : cases) {
    NBRGlobalConfig engine;
    engine.frame_buffer_accumulation_time_limit = c.in;
    EXPECT_EQ(c.out, VideoJitterBufferConfig::FromEngineConfig(engine, false)
                         .frame_buffer_accumulation_time_limit)
        << c.in;
  }
}

TEST(VideoJitterBufferConfigTest, ScreenContentCopiesTheScreenSet) {
  NBRGlobalConfig engine;
  engine.video_frame_delay.enable_frame_delay_estimator = 1;
  engine.video_frame_delay.target_delay_max_ms = 700;
  engine.screen_frame_delay.target_delay_max_ms = 900;
  engine.video_flexible_render.accelerate_max_ratio = 1.2f;
  engine.screen_flexible_render.accelerate_max_ratio = 1.8f;
  engine.screen_flexible_render.enable_close_av_sync = 1;

  const auto camera = VideoJitterBufferConfig::FromEngineConfig(engine, false);
  EXPECT_TRUE(camera.enable_frame_delay_estimator);
  EXPECT_EQ(700, camera.frame_delay_estimator.target_delay_max_ms);
  EXPECT_FLOAT_EQ(1.2f, camera.accelerate_max_ratio);
  EXPECT_FALSE(camera.enable_close_av_sync);

  const auto screen = VideoJitterBufferConfig::FromEngineConfig(engine, true);
  EXPECT_FALSE(screen.enable_frame_delay_estimator);
  EXPECT_EQ(900, screen.frame_delay_estimator.target_delay_max_ms);
  EXPECT_FLOAT_EQ(1.8f, screen.accelerate_max_ratio);
  EXPECT_TRUE(screen.enable_close_av_sync);
}

TEST(VideoJitterBufferConfigTest, DefaultsAndNackValues) {
  NBRGlobalConfig engine;
  auto c = VideoJitterBufferConfig::FromEngineConfig(engine, false);
  EXPECT_EQ(15, c.max_nack_request_times);
  EXPECT_EQ(2000, c.video_nack_max_age);
  EXPECT_EQ(1000, c.max_nack_nums);
  EXPECT_EQ(200, c.max_reordering_seq_num_);
  EXPECT_EQ(2048, c.packet_buffer_max_size);
  EXPECT_TRUE(c.enable_direct_jb);
  EXPECT_TRUE(c.enable_drop_frames);
  EXPECT_EQ(500, c.stall_threshold_);

  engine.video_nack_max_num = 300;
  engine.video_nack_max_age = 700;
  engine.low_delay_jb_param.low_delay_adaptive_max_ms = 333.0f;
  c = VideoJitterBufferConfig::FromEngineConfig(engine, false);
  EXPECT_EQ(300, c.max_nack_nums);
  EXPECT_EQ(700, c.video_nack_max_age);
  EXPECT_FLOAT_EQ(333.0f, c.jitter_profiles[1].low_delay_adaptive_max_ms);
  EXPECT_FLOAT_EQ(400.0f, c.jitter_profiles[0].low_delay_adaptive_max_ms);
}

TEST(VideoJitterBufferConfigTest, LowDelayModeRules) {
  const struct {
    bool low_delay, smooth, ltr, share_disable, screen;
    bool want_low_delay, want_smooth, want_delayed_render;
  } cases[] = {
      {true, false, false, false, false, true, false, false},
      {true, true, false, false, false, false, true, false},
      {false, true, true, false, false, true, false, true},
      {true, false, false, true, false, true, false, false},
      {true, false, false, true, true, false, false, false},
  };
  for (const auto& c : cases) {
    NBRGlobalConfig engine;
    engine.enable_low_delay_jitter_mode = c.low_delay;
    engine.enable_smooth_render = c.smooth;
    engine.enable_ltr = c.ltr;
    engine.share_disable_low_delay_jitter_mode = c.share_disable;
    const auto config =
        VideoJitterBufferConfig::FromEngineConfig(engine, c.screen);
    EXPECT_EQ(c.want_low_delay, config.enable_low_delay_jitter_mode);
    EXPECT_EQ(c.want_smooth, config.enable_smooth_render_);
    EXPECT_EQ(c.want_delayed_render, config.enable_delayed_frames_render);
  }
}

}  // namespace
}  // namespace nbr
