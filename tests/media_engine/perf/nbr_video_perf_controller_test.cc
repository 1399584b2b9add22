#include "media_engine/perf/nbr_video_perf_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "tests/media_engine/perf/sub_stream_perf_test_support.h"

namespace nbr {
namespace nbr_video_perf_controller_test {

// Present values replace the decoder thresholds; absent ones keep theirs.
TEST(VideoPerfControllerTest, UpdateConfigureCopiesPresentValues) {
  NBRVideoPerfController controller(nullptr, nullptr);
  EXPECT_EQ(1, controller.kind());
  SubDynamicPerfConfig first;
  first.DecUsageHigh = 90;
  first.DecFrameDiffLow = 20;
  first.DecPerfTimeWindow_ms = 3000;
  first.EnableLocalPerfAdjust = true;
  controller.update_configure(first);
  EXPECT_EQ(90, controller.decode_usage_high());
  EXPECT_EQ(50, controller.decode_usage_low());
  EXPECT_EQ(100, controller.frame_diff_high());
  EXPECT_EQ(20, controller.frame_diff_low());
  EXPECT_EQ(3000, controller.window_ms());
  EXPECT_TRUE(controller.local_perf_adjust());

  SubDynamicPerfConfig second;
  second.DecUsageLow = 40;
  second.main_stream_count = 3;
  controller.update_configure(second);
  EXPECT_EQ(90, controller.decode_usage_high());
  EXPECT_EQ(40, controller.decode_usage_low());
  EXPECT_EQ(3000, controller.window_ms());
  EXPECT_TRUE(controller.local_perf_adjust());
  // The decoder side gets the whole part.
  EXPECT_EQ(3, controller.decoder_side_config().main_stream_count);
}

TEST(VideoPerfControllerTest, SubscribeParamsUntilTheTrackGoes) {
  NBRVideoPerfController controller(nullptr, nullptr);
  EXPECT_FALSE(controller.update_subscribe(7, ""));
  EXPECT_EQ(nullptr, controller.subscribe_params(7));
  EXPECT_TRUE(controller.update_subscribe(7, "w=640"));
  ASSERT_NE(nullptr, controller.subscribe_params(7));
  EXPECT_EQ("w=640", *controller.subscribe_params(7));
  controller.on_track_removed(7, 3);
  EXPECT_EQ(nullptr, controller.subscribe_params(7));
}

// The section reaches the camera and the screen receive-side controllers,
// each with its own route, mute option and frame-rate floor.
TEST(VideoPerfControllerTest, UpdateConfigureReachesTheSubStreamPair) {
  NBRVideoPerfController controller(nullptr, nullptr);
  NBRVideoSubStreamPerfCtrlInternal* camera =
      controller.camera_sub_stream_perf();
  NBRVideoSubStreamPerfCtrlInternal* screen =
      controller.screen_sub_stream_perf();
  ASSERT_NE(nullptr, camera);
  ASSERT_NE(nullptr, screen);
  EXPECT_FALSE(camera->is_screen());
  EXPECT_TRUE(screen->is_screen());
  EXPECT_FALSE(camera->enabled());
  EXPECT_FALSE(screen->enabled());

  SubDynamicPerfConfig config;
  config.enable = true;
  config.camera_enable_mute = true;
  config.camera_route =
      std::vector<int32_t>{kOtherToT1, kOtherToMute, kMainToT1};
  config.screen_enable_mute = false;
  config.main_stream_count = 2;
  config.DecPerfConsectiveCount = 3;
  config.SubDynamicMinResolutionScale = 0.25f;
  config.SubDynamicMinFramerate = 10;
  config.SubDynamicMinFramerateScreen = 5;
  config.EnableActiveSpeakerInPerf = true;
  controller.update_configure(config);

  EXPECT_TRUE(camera->enabled());
  EXPECT_EQ(NBRVideoSubStreamPerfCtrlInternal::DegradeLevelListToString(
                camera->degrade_level_list()),
            "kInitState->kOtherToT1->kOtherToMute->kMainToT1");
  EXPECT_EQ(2u, camera->configured_main_stream_count());
  EXPECT_EQ(3, camera->consecutive_count());
  EXPECT_EQ(10, camera->min_framerate());
  EXPECT_FLOAT_EQ(0.25f, camera->min_resolution_scale());
  EXPECT_TRUE(camera->enable_active_speaker());

  EXPECT_TRUE(screen->enabled());
  EXPECT_EQ(NBRVideoSubStreamPerfCtrlInternal::DegradeLevelListToString(
                screen->degrade_level_list()),
            "kInitState->kMainToT1->kMainToT0");
  EXPECT_EQ(1u, screen->configured_main_stream_count());
  EXPECT_EQ(3, screen->consecutive_count());
  EXPECT_EQ(5, screen->min_framerate());
  EXPECT_FALSE(screen->enable_active_speaker());

  // A section without "enable" disables both.
  controller.update_configure(SubDynamicPerfConfig());
  EXPECT_FALSE(camera->enabled());
  EXPECT_FALSE(screen->enabled());
}

// Decode usage of a software decoder and frame loss of a hardware decoder,
// and the state each gives with the default thresholds (100 / 50).
TEST(VideoPerfControllerTest, DecodeLoadFiguresAndStates) {
  struct SoftwareCase {
    double post, decode;
    uint32_t cached;
    double decoded, received;
    int32_t usage, state;
  };
  const SoftwareCase software[] = {
      {5, 15, 0, 40, 40, 80, 0}, {5, 20, 0, 40, 40, 100, 1},
      {5, 20, 2, 40, 40, 20, 2}, {10, 20, 0, 30, 30, 89, 0},
      {0, 0, 0, 30, 30, 0, 2},
  };
  for (const SoftwareCase& c : software) {
    DecodeLoadReadings r;
    r.post_decode_elapse_ms = c.post;
    r.decode_elapse_ms = c.decode;
    r.cached_frames = c.cached;
    r.decoded_rate = c.decoded;
    r.receive_rate = c.received;
    const int32_t usage = NBRVideoPerfController::SoftwareDecodeUsage(r);
    EXPECT_EQ(c.usage, usage) << c.decode << " " << c.cached;
    EXPECT_EQ(c.state, NBRVideoPerfController::StateFor(usage, 100, 50));
  }
  struct HardwareCase {
    double input, decoded, errors;
    int32_t diff, state;
  };
  const HardwareCase hardware[] = {
      {40, 20, 0, 50, 2}, {40, 0, 0, 100, 1}, {40, 40, 0, 0, 2}};
  for (const HardwareCase& c : hardware) {
    DecodeLoadReadings r;
    r.input_rate = c.input;
    r.decoded_rate = c.decoded;
    r.error_rate = c.errors;
    const int32_t diff = NBRVideoPerfController::HardwareFrameDiff(r);
    EXPECT_EQ(c.diff, diff);
    EXPECT_EQ(c.state, NBRVideoPerfController::StateFor(diff, 100, 50));
  }
}

TEST(VideoPerfControllerTest, OtherUnitsDoNothing) {
  NBRVideoPerfController controller(nullptr, nullptr);
  for (uint32_t unit : {0u, 7u}) {
    controller.degrade_unit_global(unit);
    controller.upgrade_unit_local(unit);
    EXPECT_EQ(0, controller.local_state(unit));
    EXPECT_FALSE(controller.can_degrade(unit));
    EXPECT_FALSE(controller.can_upgrade(unit));
  }
}

// The pass waits 5 s after construction; with local adjustment off every
// received pipeline is normal and its usage is not written.
TEST(VideoPerfControllerTest, DecodeLoadPassWarmUpAndSwitch) {
  NBRGlobalContext context(0);
  context.add_video_recv_pipeline(31, true);
  context.add_video_recv_pipeline(32, true);
  std::atomic<int64_t> now{1000};
  NBRVideoPerfController controller(&context, nullptr,
                                    [&] { return now.load(); });
  controller.local_state(4);
  EXPECT_TRUE(controller.pipeline_perf_states().empty());
  now = 1000 + NBRVideoPerfController::kWarmUpMs;
  controller.local_state(4);
  ASSERT_EQ(2u, controller.pipeline_perf_states().size());
  EXPECT_EQ(0, controller.pipeline_perf_states().at(31));
  EXPECT_EQ(-1, context.find_video_receive_track_statistics_group(31)
                    ->decode_usage.load());
  // Switched on: no frames decoded in the window give state 0 as well.
  SubDynamicPerfConfig config;
  config.EnableLocalPerfAdjust = true;
  controller.update_configure(config);
  controller.local_state(5);
  EXPECT_EQ(0, controller.pipeline_perf_states().at(32));
}

// The pass reads each pipeline's own figures: a software decoder taking
// 40 ms per frame plus 10 ms after decoding at about 40 frames a second is
// overloaded (usage about 200 %), and so is a hardware decoder that
// outputs nothing of what it is given (100 %). Both usages are written
// back into the pipelines' statistics.
TEST(VideoPerfControllerTest, DecodeLoadPassReadsThePipelineFigures) {
  NBRGlobalContext context(0);
  context.add_video_recv_pipeline(41, true);
  context.add_video_recv_pipeline(42, true);
  context.find_video_recv_subpipeline_context(41)->decoder_config =
      0x00010100;  // software H.264
  context.find_video_recv_subpipeline_context(42)->decoder_config =
      0x00010200;  // hardware H.264
  NBRVideoReceiveTrackStatisticsGroup* software =
      context.find_video_receive_track_statistics_group(41);
  NBRVideoReceiveTrackStatisticsGroup* hardware =
      context.find_video_receive_track_statistics_group(42);
  // Frames every 25 ms over the last 1.45 s of the statistics' own clock.
  const int64_t now_ms = NbrSteadyNowMs();
  for (int64_t t = now_ms - 1450; t <= now_ms - 25; t += 25) {
    software->frame_rate_decoded.UpdateAt(1, t);
    software->recv_framerate.UpdateAt(1, t);
    hardware->frame_rate_decoder_input.UpdateAt(1, t);
  }
  for (int i = 0; i < 10; ++i) {
    software->windows[2]->Add(40);
    software->windows[3]->Add(10);
  }
  std::atomic<int64_t> clock{0};
  NBRVideoPerfController controller(&context, nullptr,
                                    [&] { return clock.load(); });
  SubDynamicPerfConfig config;
  config.EnableLocalPerfAdjust = true;
  controller.update_configure(config);
  clock = NBRVideoPerfController::kWarmUpMs;
  controller.local_state(4);
  ASSERT_EQ(2u, controller.pipeline_perf_states().size());
  EXPECT_EQ(1, controller.pipeline_perf_states().at(41));
  EXPECT_EQ(1, controller.pipeline_perf_states().at(42));
  EXPECT_GT(software->decode_usage.load(), 150);
  EXPECT_LT(software->decode_usage.load(), 250);
  EXPECT_EQ(100, hardware->decode_usage.load());
}

// A receiver of message 3202 may call back into the receive-side
// controllers: the message leaves after their mutex was released.
class CallingBackHandler : public NBRMessageHandler {
 public:
  explicit CallingBackHandler(NBRVideoPerfController* controller)
      : controller_(controller) {}
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    controller_->camera_sub_stream_perf()->CanDegrade();
    controller_->camera_sub_stream_perf()->GetMaxSubscribeLayer(
        sub_stream_perf_test::Params(0));
    return 0;
  }
  std::vector<NBRMessage> messages;

 private:
  NBRVideoPerfController* controller_;
};

TEST(VideoPerfControllerTest, AdjustmentsAreSentAfterTheControllerReturns) {
  NBRVideoPerfController controller(nullptr, nullptr);
  NBRMessageManager manager;
  CallingBackHandler handler(&controller);
  manager.subscribe(&handler, NBRMessageFilter(3202));
  controller.set_message_manager(&manager);
  SubDynamicPerfConfig config;
  config.enable = true;
  config.camera_enable_mute = true;
  controller.update_configure(config);
  NBRVideoSubStreamPerfCtrlInternal* camera =
      controller.camera_sub_stream_perf();
  ASSERT_TRUE(camera->UpdateSubscribe(1, sub_stream_perf_test::Params(1)));
  ASSERT_TRUE(camera->UpdateSubscribe(2, sub_stream_perf_test::Params(0)));
  for (int i = 0; i < 4 && handler.messages.empty(); ++i)
    controller.degrade_unit_global(4);
  ASSERT_FALSE(handler.messages.empty());
  const NBRMessage& m = handler.messages.front();
  EXPECT_EQ(2u, m.fields().get_uint32(8).value_or(0));
  EXPECT_TRUE(m.fields().get_uint32(3).has_value());
  EXPECT_TRUE(m.fields().get_uint32(3207).has_value());
  manager.unsubscribe_all(&handler);
}

}  // namespace nbr_video_perf_controller_test
}  // namespace nbr

namespace nbr {
namespace nbr_video_perf_controller_send_test {

// The send units reach the send-side controller: a camera stream at 30 fps
// can degrade (quality mode "Res"), and a global degrade asks the stream's
// quality control to adapt down. Receive units are not handled here.
TEST(VideoPerfControllerTest, SendUnitsGoToTheSendSideController) {
  NBRGlobalContext context(0);
  context.add_video_send_pipeline(3, 1, 1);
  NBRVideoSendSubpipelineContext* send =
      context.find_video_send_subpipeline_context(3);
  EncoderConfig config;
  config.width = 1280;
  config.height = 720;
  config.frame_rate = 30;
  config.max_bitrate = 1500000;
  send->cfg_enc_params = {config};
  send->encode_engine_cfg_index_map = {0};
  EncodeLayerConfig layer;
  layer.width = 1280;
  layer.height = 720;
  layer.frame_rate = 30;
  send->layer_configs = {layer};
  NBRVideoPerfController controller(&context, nullptr);
  ASSERT_NE(nullptr, controller.send_side_controller());
  EXPECT_TRUE(controller.can_degrade(1));
  EXPECT_FALSE(controller.can_degrade(2));  // no screen stream
  EXPECT_FALSE(controller.can_degrade(4));
  controller.degrade_unit_global(1);
  EXPECT_EQ(1, send->TakePerformanceRequest());
  EXPECT_EQ(0, controller.local_state(5));
}

}  // namespace nbr_video_perf_controller_send_test
}  // namespace nbr
