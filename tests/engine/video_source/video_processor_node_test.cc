#include "engine/video_source/video_processor_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rtc/util/logsdk/engine_services.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

using video_source_test::TestEngine;

class KeepingSink : public VideoFrameSink {
 public:
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    frames.push_back(std::move(*frame));
  }
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> frames;
};

// A frame whose every pixel differs (for mirror checks).
std::unique_ptr<nbr::NBRVideoFrame> Pattern(int32_t w,
                                            int32_t h,
                                            int64_t ts_ns = 0) {
  auto frame = nbr::NBRVideoFrame::CreateI420(w, h);
  for (int plane = 0; plane < 3; ++plane) {
    int32_t pw = plane == 0 ? w : (w + 1) / 2;
    int32_t ph = plane == 0 ? h : (h + 1) / 2;
    for (int32_t y = 0; y < ph; ++y) {
      for (int32_t x = 0; x < pw; ++x)
        frame->plane_data(plane)[y * frame->stride(plane) + x] =
            static_cast<uint8_t>((x * 7 + y * 13 + plane * 50) & 0xFF);
    }
  }
  frame->set_timestamp_ns(ts_ns);
  return frame;
}

class VideoProcessorNodeTest : public ::testing::Test {
 protected:
  void Make(bool screen, int32_t kind) {
    state_ = std::make_shared<VideoInputPipelineState>(screen ? 1 : 0, screen);
    state_->capture_source_kind = kind;
    VideoProcessorNodeConfig config;
    config.state = state_;
    node_ = std::make_unique<VideoProcessorNode>(env_.engine(), config);
    node_->AddSink(&sink_);
    sink_.frames.clear();
  }
  // The cap as the server configuration sends it, through the video key
  // table.
  void EnableRateCap(int32_t min_fps) {
    EngineVpaasConfig server("app");
    server.AddKeyObserver(std::make_shared<VideoConfigKeyObserver>());
    server.SetConfigText(
        R"({"engine_videoprocess": {"video_min_target_framerate":
            {"enable": true, "target_fps": )" +
        std::to_string(min_fps) + "}}}");
    const nbr::NBRMessageFieldMap config = server.GetLastConfig(0);
    ASSERT_NE(config.find(kVideoConfigRateCap), nullptr);
    node_->OnConfigurationChanged(config);
  }
  void Push(std::unique_ptr<nbr::NBRVideoFrame> frame) {
    node_->OnFrame(&frame);
  }

  TestEngine env_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::unique_ptr<VideoProcessorNode> node_;
  KeepingSink sink_;
};

TEST_F(VideoProcessorNodeTest, RateCapHalvesThirtyFpsToFifteen) {
  Make(false, kVideoSourceCamera);
  state_->target_width = 16;
  state_->target_height = 16;
  EnableRateCap(15);
  ASSERT_TRUE(node_->SetTargetFps(15, false));
  for (int i = 0; i < 60; ++i)
    Push(Pattern(16, 16, i * 33333333LL));
  EXPECT_NEAR(static_cast<int>(sink_.frames.size()), 30, 1);
  EXPECT_EQ(state_->statistics.dropped_total.load(),
            60 - static_cast<int>(sink_.frames.size()));
}

TEST_F(VideoProcessorNodeTest, RateCapOffOrNotCameraKeepsAll) {
  Make(false, kVideoSourceScreen);
  state_->target_width = 0;
  EnableRateCap(15);
  node_->SetTargetFps(15, false);
  for (int i = 0; i < 10; ++i)
    Push(Pattern(16, 16, i * 33333333LL));
  EXPECT_EQ(sink_.frames.size(), 10u);
}

TEST_F(VideoProcessorNodeTest, TargetFpsTable) {
  Make(false, kVideoSourceCamera);
  EXPECT_FALSE(node_->SetTargetFps(20, false));  // Cap disabled.
  EnableRateCap(15);
  EXPECT_TRUE(node_->SetTargetFps(10, false));
  EXPECT_EQ(node_->user_target_fps(), 15);
  EXPECT_TRUE(node_->SetTargetFps(10, true));
  EXPECT_EQ(node_->performance_target_fps(), 0);
  EXPECT_TRUE(node_->SetTargetFps(20, true));
  EXPECT_EQ(node_->performance_target_fps(), 20);
  Make(true, kVideoSourceScreen);
  EnableRateCap(15);
  EXPECT_FALSE(node_->SetTargetFps(20, false));
}

// Crop and scale to the capture target.
TEST_F(VideoProcessorNodeTest, ScalingTable) {
  struct Case {
    bool screen;
    int32_t w, h, tw, th;
    int32_t out_w, out_h;
    int32_t crop_mode;  // -1: not scaled.
  };
  const Case cases[] = {
      {true, 2560, 1440, 1920, 1080, 1920, 1080, 8},
      {true, 1280, 720, 1920, 1080, 1280, 720, -1},
      {true, 1080, 1920, 1920, 1080, 1080, 1920, -1},  // Sides swapped.
      {true, 3000, 1000, 1920, 1080, 1920, 640, 8},
      {false, 1280, 720, 640, 360, 640, 360, 3},
      {false, 640, 360, 640, 360, 640, 360, -1},
      {false, 320, 240, 640, 360, 640, 360, 3},  // Cameras scale up.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Make(c.screen, c.screen ? kVideoSourceScreen : kVideoSourceCamera);
    state_->target_width = c.tw;
    state_->target_height = c.th;
    state_->statistics.crop_mode = -1;
    Push(Pattern(c.w, c.h));
    ASSERT_EQ(sink_.frames.size(), 1u);
    EXPECT_EQ(sink_.frames[0]->width(), c.out_w);
    EXPECT_EQ(sink_.frames[0]->height(), c.out_h);
    EXPECT_EQ(state_->statistics.crop_mode.load(), c.crop_mode);
  }
}

TEST_F(VideoProcessorNodeTest, CapabilityNoticeOnBothDimensionsChanging) {
  Make(false, kVideoSourceCamera);
  state_->target_width = 0;  // No scaling.
  Push(Pattern(640, 480));
  Push(Pattern(640, 360));  // Width unchanged: not announced.
  Push(Pattern(1280, 720));
  env_.Drain();
  auto notes = env_.Messages(0x10012);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].Value<int32_t>("internal_notify"), 6);
  EXPECT_EQ(notes[0].Value<int32_t>("width"), 640);
  EXPECT_EQ(notes[1].Value<int32_t>("width"), 1280);
  EXPECT_EQ(notes[1].Value<int32_t>("fps"), 15);
  node_->ResetCapabilityNotice();
  Push(Pattern(1280, 720));
  env_.Drain();
  EXPECT_EQ(env_.Messages(0x10012).size(), 3u);
}

TEST_F(VideoProcessorNodeTest, SeiQueueBoundAndWindow) {
  Make(false, kVideoSourceCamera);
  state_->target_width = 0;
  int64_t now = 100000;
  node_->SetClockForTesting([&now] { return now; });
  auto message = std::make_shared<std::vector<uint8_t>>(3, 9);
  EXPECT_EQ(node_->QueueSeiMessage(message, 2), 3);
  EXPECT_EQ(node_->QueueSeiMessage(message, -1), 0);
  EXPECT_EQ(node_->QueueSeiMessage(message, 100), 28);
  EXPECT_EQ(node_->queued_sei(), 31u);
  EXPECT_EQ(node_->QueueSeiMessage(message, 0), 0);

  // Frame times (ms) against the enqueue time 100000: 1 ms .. 1999 ms later
  // attach, the same millisecond or 2000 ms later discard.
  struct Case {
    int64_t frame_ms;
    bool attached;
  };
  const Case cases[] = {{100001, true},
                        {101999, true},
                        {102000, false},
                        {100000, false},
                        {99000, false}};
  for (const Case& c : cases) {
    Push(Pattern(16, 16, c.frame_ms * 1000000));
    ASSERT_FALSE(sink_.frames.empty());
    bool attached = sink_.frames.back()->native_handle() &&
                    !sink_.frames.back()->native_handle()->empty();
    EXPECT_EQ(attached, c.attached) << c.frame_ms;
  }
  EXPECT_EQ(node_->queued_sei(), 26u);
}

TEST_F(VideoProcessorNodeTest, EffectForwardsWithoutWrapperAnswer1001) {
  Make(false, kVideoSourceCamera);
  EXPECT_EQ(node_->EnableVideoEffect(true), 1001);
  EXPECT_EQ(node_->SetEffectIntensity(0, 0.5f), 1001);
  EXPECT_EQ(node_->GetVideoEffect(), nullptr);
  EXPECT_EQ(node_->SetVideoWatermark("/x.png", {}), kWatermarkBadPosition);
}

// The encoder mirror against an independent pixel walk: rotation 0 mirrors
// left to right, rotation 90 flips top to bottom; odd sizes included.
TEST(VideoProcessorMirrorTest, MirrorAndFlip) {
  for (auto size : {std::make_pair(16, 8), std::make_pair(17, 9)}) {
    const int32_t w = size.first, h = size.second;
    auto input = Pattern(w, h);
    input->set_side_data(('v' << 24) | ('c' << 16) | ('a' << 8) | 'p', 42);
    input->set_pending_flag(true);
    for (int32_t rotation : {0, 90, 180, 270}) {
      auto out = VideoProcessorNode::MirrorForEncoder(*input, rotation);
      ASSERT_TRUE(out);
      EXPECT_FALSE(out->pending_flag());
      uint64_t vcap = 0;
      EXPECT_TRUE(out->find_side_data(
          ('v' << 24) | ('c' << 16) | ('a' << 8) | 'p', &vcap));
      EXPECT_EQ(vcap, 42u);
      bool vertical = rotation == 90 || rotation == 270;
      for (int plane = 0; plane < 3; ++plane) {
        int32_t pw = plane == 0 ? w : (w + 1) / 2;
        int32_t ph = plane == 0 ? h : (h + 1) / 2;
        for (int32_t y = 0; y < ph; ++y) {
          for (int32_t x = 0; x < pw; ++x) {
            int32_t sx = vertical ? x : pw - 1 - x;
            int32_t sy = vertical ? ph - 1 - y : y;
            ASSERT_EQ(out->plane_data(plane)[y * out->stride(plane) + x],
                      input->plane_data(plane)[sy * input->stride(plane) + sx])
                << "plane " << plane << " rot " << rotation;
          }
        }
      }
    }
    auto same = VideoProcessorNode::MirrorForEncoder(*input, 45);
    EXPECT_EQ(same->plane_data(0), input->plane_data(0));
  }
}

TEST_F(VideoProcessorNodeTest, EncoderMirrorStageRunsOnPendingFrames) {
  Make(false, kVideoSourceCamera);
  state_->target_width = 0;
  state_->rotation_to_apply = 0;
  node_->SetEncoderMirror(true);
  auto frame = Pattern(16, 8);
  uint8_t first = frame->plane_data(0)[0];
  Push(std::move(frame));
  ASSERT_EQ(sink_.frames.size(), 1u);
  EXPECT_EQ(sink_.frames[0]->plane_data(0)[15], first);
  EXPECT_FALSE(sink_.frames[0]->pending_flag());
}

TEST_F(VideoProcessorNodeTest, ZoomCropKeepsSizeAndShowsCentre) {
  Make(false, kVideoSourceCamera);
  state_->target_width = 0;
  node_->SetCropStep(0, 1.0f);
  node_->ApplyCropAction(kCropZoomIn);  // Zoom 2: the centre quarter.
  auto frame = Pattern(64, 32);
  uint8_t centre_corner = frame->plane_data(0)[8 * frame->stride(0) + 16];
  Push(std::move(frame));
  ASSERT_EQ(sink_.frames.size(), 1u);
  EXPECT_EQ(sink_.frames[0]->width(), 64);
  EXPECT_EQ(sink_.frames[0]->height(), 32);
  // The top-left output pixel comes from the crop's top-left area.
  EXPECT_NEAR(sink_.frames[0]->plane_data(0)[0], centre_corner, 12);
}

}  // namespace
}  // namespace vexo
