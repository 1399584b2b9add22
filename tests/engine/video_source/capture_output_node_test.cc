#include "engine/video_source/capture_output_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/engine/view_handle_helper.h"
#include "tests/base/engine/view_handle_counting.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

class RecordingEvents : public VideoCaptureEventObserver {
 public:
  void OnFirstLocalVideoFrameCaptured(int32_t index,
                                      int32_t width,
                                      int32_t height,
                                      int64_t delay_ms) override {
    firsts.emplace_back(index, width, height, delay_ms);
  }
  void OnLocalVideoSizeChanged(int32_t index,
                               int32_t width,
                               int32_t height,
                               int32_t rotation,
                               int32_t kind) override {
    sizes.emplace_back(width, height, rotation, kind);
    (void)index;
  }
  std::vector<std::tuple<int32_t, int32_t, int32_t, int64_t>> firsts;
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> sizes;
};

struct RendererLog {
  int made = 0;
  int stopped = 0;
  std::vector<void*> views;
  std::vector<int32_t> rotations;
  bool mirror = false;
};

class FakeRenderer : public VideoRenderer {
 public:
  explicit FakeRenderer(std::shared_ptr<RendererLog> log)
      : log_(std::move(log)) {}
  int32_t Start(const VideoRenderConfig& config) override {
    view_ = config.view;
    log_->views.push_back(config.view);
    return 0;
  }
  int32_t Stop() override {
    log_->stopped++;
    return 0;
  }
  int32_t GetConfig(VideoRenderConfig* out) override {
    out->view = view_;
    return 0;
  }
  int32_t RenderFrame(std::unique_ptr<nbr::NBRVideoFrame>& frame) override {
    log_->rotations.push_back(frame->rotation());
    return 0;
  }
  void SetRenderMode(int32_t) override {}
  int32_t GetRenderMode() override { return 1; }
  void SetMirror(bool mirror) override { log_->mirror = mirror; }
  bool GetMirror() override { return log_->mirror; }
  void GetStats(VideoRenderStats*) override {}
  void SetBackgroundColor(uint32_t) override {}
  void GetViewSize(int32_t* w, int32_t* h) override {
    *w = 1;
    *h = 1;
  }

 private:
  std::shared_ptr<RendererLog> log_;
  void* view_ = nullptr;
};

class FakeRendererFactory : public VideoRendererFactory {
 public:
  std::shared_ptr<VideoRenderer> CreateRenderer() override {
    log->made++;
    return std::make_shared<FakeRenderer>(log);
  }
  std::shared_ptr<RendererLog> log = std::make_shared<RendererLog>();
};

class CollectingSink : public VideoFrameSink {
 public:
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    mirrored.push_back((*frame)->pending_flag());
    metadata.push_back((*frame)->metadata_list().size());
  }
  std::vector<bool> mirrored;
  std::vector<size_t> metadata;
};

class CountingObserver : public CaptureSinkObserver,
                         public CaptureFrameObserver {
 public:
  bool OnCaptureFrame(std::unique_ptr<nbr::NBRVideoFrame>) override {
    ++sink_frames;
    return true;
  }
  bool OnCaptureFrame(int32_t, std::unique_ptr<nbr::NBRVideoFrame>) override {
    ++frames;
    return true;
  }
  int sink_frames = 0;
  int frames = 0;
};

class CaptureOutputNodeTest : public ::testing::Test {
 protected:
  CaptureOutputNodeTest() {
    state_ = std::make_shared<VideoInputPipelineState>(0, false);
    state_->capture_source_kind = kVideoSourceCamera;
    CaptureOutputNodeConfig config;
    config.state = state_;
    config.renderer_factory = renderers_;
    node_ = std::make_unique<CaptureOutputNode>(env_.engine(), config);
    node_->SetCaptureEventObserver(&events_);
    node_->AddSink(&sink_);
  }
  void Push(int32_t width, int32_t height, int32_t rotation = 0) {
    auto frame = nbr::NBRVideoFrame::CreateI420(width, height);
    frame->set_rotation(rotation);
    node_->OnFrame(&frame);
  }

  video_source_test::TestEngine env_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::shared_ptr<FakeRendererFactory> renderers_ =
      std::make_shared<FakeRendererFactory>();
  RecordingEvents events_;
  CollectingSink sink_;
  std::unique_ptr<CaptureOutputNode> node_;
};

TEST_F(CaptureOutputNodeTest, FirstFrameOnceAndSizeChanges) {
  state_->capture_start_time_ms = MonotonicNowMs() - 250;
  Push(64, 32);
  ASSERT_EQ(events_.firsts.size(), 1u);
  EXPECT_EQ(std::get<1>(events_.firsts[0]), 64);
  EXPECT_GE(std::get<3>(events_.firsts[0]), 250);
  ASSERT_EQ(events_.sizes.size(), 1u);
  Push(64, 32);
  EXPECT_EQ(events_.firsts.size(), 1u);
  EXPECT_EQ(events_.sizes.size(), 1u);
  // A rotation change alone is a size change.
  Push(64, 32, 90);
  ASSERT_EQ(events_.sizes.size(), 2u);
  EXPECT_EQ(events_.sizes[1], std::make_tuple(64, 32, 90, 0));
  EXPECT_EQ(sink_.mirrored.size(), 3u);
}

TEST_F(CaptureOutputNodeTest, FirstFrameFlagSetWithoutObserver) {
  node_->SetCaptureEventObserver(nullptr);
  Push(16, 16);
  EXPECT_TRUE(state_->first_frame_reported.load());
}

TEST(CaptureOutputGravityTest, RotationTable) {
  struct Case {
    int32_t a, b, r;
    bool mirror;
    int32_t expected;
  };
  const Case cases[] = {
      {90, 270, 0, true, 180}, {0, 90, 0, true, 90},   {0, 90, 0, false, 270},
      {0, 0, 90, true, 90},    {270, 0, 90, false, 0}, {90, 0, 0, true, 270},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureOutputNode::GravityRotation(c.a, c.b, c.r, c.mirror),
              c.expected)
        << c.a << " " << c.b << " " << c.r << " " << c.mirror;
  }
}

TEST_F(CaptureOutputNodeTest, NewViewRemakesRendererAtNextFrame) {
  test::CountingViewHandles counts;
  int view_a = 0, view_b = 0;
  node_->SetRenderView(&view_a);
  Push(16, 16);
  ASSERT_EQ(renderers_->log->made, 1);
  EXPECT_EQ(renderers_->log->views.back(), &view_a);
  EXPECT_EQ(counts.Count(&view_a), 1);
  Push(16, 16);
  EXPECT_EQ(renderers_->log->made, 1);
  node_->SetRenderView(&view_b);
  EXPECT_EQ(renderers_->log->stopped, 1);
  EXPECT_EQ(node_->GetRenderer(), nullptr);
  EXPECT_EQ(counts.Count(&view_a), 0);
  Push(16, 16);
  EXPECT_EQ(renderers_->log->made, 2);
  EXPECT_EQ(renderers_->log->views.back(), &view_b);
  EXPECT_EQ(state_->statistics.rendered_in_window.load(), 3);
  node_->SetRenderView(nullptr);
  EXPECT_EQ(counts.Count(&view_b), 0);
}

TEST_F(CaptureOutputNodeTest, WithoutViewFramesStillReachObservers) {
  CountingObserver observer;
  node_->SetSinkObserver(std::shared_ptr<CaptureSinkObserver>(
      &observer, [](CaptureSinkObserver*) {}));
  node_->SetFrameObserver(&observer);
  node_->SetMirror(true);
  Push(16, 16);
  EXPECT_EQ(renderers_->log->made, 0);
  EXPECT_EQ(observer.sink_frames, 1);
  EXPECT_EQ(observer.frames, 1);
  ASSERT_EQ(sink_.mirrored.size(), 1u);
  EXPECT_TRUE(sink_.mirrored[0]);
  EXPECT_EQ(sink_.metadata[0], 1u);  // The camera facing entry.
  EXPECT_EQ(state_->statistics.observer_frames.load(), 1);
  EXPECT_EQ(state_->statistics.sink_observer_frames.load(), 1);
  node_->SetSinkObserver(nullptr);
}

TEST_F(CaptureOutputNodeTest, RotationOverrideStampsCameraFrames) {
  state_->rotation_override = 90;
  state_->rotation_to_apply = 270;
  Push(16, 16, 0);
  EXPECT_EQ(std::get<2>(events_.sizes.back()), 270);
}

// A refused watermark (no valid position, or no picture) is dropped and
// frames go on unstamped.
TEST_F(CaptureOutputNodeTest, RefusedWatermarkLeavesFramesAlone) {
  EXPECT_EQ(node_->SetVideoWatermark("/nonexistent.png",
                                     vexortc::RTCWatermarkConfig()),
            kWatermarkBadPosition);
  vexortc::RTCWatermarkConfig placed;
  placed.x = 0.5f;
  placed.y = 0.5f;
  placed.width = 0.25f;
  placed.height = 0.25f;
  EXPECT_EQ(node_->SetVideoWatermark("/nonexistent.png", placed),
            kWatermarkNoImage);
  Push(16, 16);
  EXPECT_EQ(sink_.mirrored.size(), 1u);
  EXPECT_EQ(node_->ClearVideoWatermark(), 0);
}

}  // namespace
}  // namespace vexo
