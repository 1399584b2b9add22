#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/video_source/video_source_node.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

using video_source_test::Fields;
using video_source_test::RecordingFactory;
using video_source_test::RecordingSource;
using video_source_test::TestEngine;

TEST(MapViewPointToFrameTest, Table) {
  ViewPointGeometry landscape;
  landscape.view_width = 1280;
  landscape.view_height = 720;
  landscape.target_width = 640;
  landscape.target_height = 360;
  landscape.frame_width = 640;
  landscape.frame_height = 360;
  ViewPointGeometry mirrored = landscape;
  mirrored.mirrored = true;
  ViewPointGeometry portrait = landscape;
  portrait.view_width = 720;
  portrait.view_height = 1280;
  ViewPointGeometry no_frame = landscape;
  no_frame.frame_width = 0;
  ViewPointGeometry no_view = landscape;
  no_view.view_width = 0;
  // A 4:3 frame around a 16:9 target: the target sits centred in it.
  ViewPointGeometry wider_frame = landscape;
  wider_frame.frame_width = 640;
  wider_frame.frame_height = 480;
  // Quarter rotation swaps the picture's sides.
  ViewPointGeometry rotated = landscape;
  rotated.view_width = 720;
  rotated.view_height = 1280;
  rotated.rotation = 90;

  struct Case {
    const char* name;
    ViewPointGeometry g;
    float x, y;
    bool ok;
    float xp, yp;
  };
  const Case cases[] = {
      {"centre", landscape, 0.5f, 0.5f, true, 0.5f, 0.5f},
      {"quarter", landscape, 0.25f, 0.75f, true, 0.25f, 0.75f},
      {"mirrored", mirrored, 0.25f, 0.75f, true, 0.75f, 0.75f},
      {"letterbox above", portrait, 0.5f, 0.1f, false, 0, 0},
      {"portrait centre", portrait, 0.5f, 0.5f, true, 0.5f, 0.5f},
      {"x below 0", landscape, -0.1f, 0.5f, false, 0, 0},
      {"y above 1", landscape, 0.5f, 1.1f, false, 0, 0},
      {"no frame", no_frame, 0.5f, 0.5f, false, 0, 0},
      {"no view", no_view, 0.5f, 0.5f, false, 0, 0},
      {"4:3 frame", wider_frame, 0.5f, 0.0f, true, 0.5f, 0.125f},
      {"rotated centre", rotated, 0.5f, 0.5f, true, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float xp = -1, yp = -1;
    ASSERT_EQ(MapViewPointToFrame(c.g, c.x, c.y, &xp, &yp), c.ok);
    if (c.ok) {
      EXPECT_NEAR(xp, c.xp, 1e-5);
      EXPECT_NEAR(yp, c.yp, 1e-5);
    }
  }
}

class TorchSource : public RecordingSource {
 public:
  using RecordingSource::RecordingSource;
  bool is_camera_torch_supported() override { return true; }
  int enable_camera_torch(bool on) override {
    torch.push_back(on);
    return 0;
  }
  int set_camera_focus_position(float x, float y) override {
    focus.emplace_back(x, y);
    return 0;
  }
  float get_camera_zoom_max_ratio() override { return 4.5f; }
  std::vector<bool> torch;
  std::vector<std::pair<float, float>> focus;
};

class TorchFactory : public RecordingFactory {
 public:
  using RecordingFactory::RecordingFactory;
  std::unique_ptr<VideoCaptureSource> CreateCameraSource(const std::string&,
                                                         int32_t,
                                                         bool) override {
    auto source = std::make_unique<TorchSource>(log);
    made = source.get();
    return source;
  }
  TorchSource* made = nullptr;
};

class CameraControlTest : public ::testing::Test {
 protected:
  CameraControlTest() {
    state_ = std::make_shared<VideoInputPipelineState>(0, false);
    factory_ = std::make_shared<TorchFactory>(env_.engine());
    VideoSourceNodeConfig config;
    config.state = state_;
    config.source_factory = factory_;
    node_ = std::make_unique<VideoSourceNode>(env_.engine(), config);
    node_->SetCaptureSource(kVideoSourceCamera, "cam");
  }
  std::vector<std::map<std::string, std::string>> Traces(
      const std::string& api) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& e : env_.Telemetry("RtcInvokeStatusMessage")) {
      if (ArgText(e, 2) == api)
        out.push_back({{"message", ArgText(e, 0)},
                       {"result", std::to_string(ArgInt(e, 1))}});
    }
    return out;
  }

  TestEngine env_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::shared_ptr<TorchFactory> factory_;
  std::unique_ptr<VideoSourceNode> node_;
};

TEST_F(CameraControlTest, WithoutSourceAnswersDefaultsAndTraces) {
  EXPECT_FLOAT_EQ(node_->GetCameraZoomMaxRatio(), 1.0f);
  auto traces = Traces("GetCameraZoomMaxRatio");
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0]["result"], "1");
  EXPECT_EQ(node_->SetCameraTorch(1), -1);
  EXPECT_FALSE(node_->IsCameraZoomSupported());
  EXPECT_EQ(node_->SetCameraExposureCompensation(0.5f), -1);
  ASSERT_EQ(Traces("SetCameraExposureCompensation").size(), 1u);
  EXPECT_EQ(Traces("SetCameraExposureCompensation")[0]["message"], "val=0.5");
  // The zoom ratio is logged only.
  EXPECT_EQ(node_->SetCameraZoomRatio(2.0f), -1);
  EXPECT_TRUE(Traces("SetCameraZoomRatio").empty());
}

TEST_F(CameraControlTest, ForwardsToSource) {
  ASSERT_TRUE(node_->StartCapture());
  ASSERT_NE(factory_->made, nullptr);
  EXPECT_TRUE(node_->IsCameraTorchSupported());
  EXPECT_FLOAT_EQ(node_->GetCameraZoomMaxRatio(), 4.5f);
  EXPECT_EQ(node_->SetCameraTorch(2), 0);
  EXPECT_EQ(node_->SetCameraTorch(1), 0);
  EXPECT_EQ(factory_->made->torch, (std::vector<bool>{false, true}));
  auto traces = Traces("SetCameraTorch");
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0]["message"], "torch_state=off");
  EXPECT_EQ(traces[1]["message"], "torch_state=on");
}

TEST_F(CameraControlTest, FocusPointIsMappedOrRefused) {
  ASSERT_TRUE(node_->StartCapture());
  // No preview size yet beyond the 1 x 1 default, target 640 x 360 and a
  // 640 x 360 frame.
  state_->rendered_width = 1280;
  state_->rendered_height = 720;
  state_->render_mode_in_use = 0;
  state_->preview_mirrored = true;
  auto frame = nbr::NBRVideoFrame::CreateI420(640, 360);
  node_->on_frame(&frame);
  EXPECT_EQ(node_->SetCameraFocusPosition(0.25f, 0.75f), 0);
  ASSERT_EQ(factory_->made->focus.size(), 1u);
  EXPECT_NEAR(factory_->made->focus[0].first, 0.75f, 1e-5);
  EXPECT_NEAR(factory_->made->focus[0].second, 0.75f, 1e-5);
  EXPECT_EQ(Traces("SetCameraFocusPosition")[0]["message"], "x=0.25,y=0.75");
  EXPECT_EQ(node_->SetCameraFocusPosition(1.5f, 0.5f), -1);
  EXPECT_EQ(factory_->made->focus.size(), 1u);
  EXPECT_EQ(Traces("SetCameraFocusPosition").size(), 1u);
  // The source's own refusal passes through.
  EXPECT_EQ(node_->SetCameraExposurePosition(0.5f, 0.5f), -1);
}

TEST_F(CameraControlTest, CallsFromTheWorkerQueueRunInline) {
  ASSERT_TRUE(node_->StartCapture());
  auto queue = env_.engine().GetWorkerQueue().lock();
  bool supported = false;
  queue->PostTaskAndWait(VEXO_FROM_HERE,
                         [&] { supported = node_->IsCameraTorchSupported(); });
  EXPECT_TRUE(supported);
}

TEST(CameraControlNoQueueTest, VanishedQueueIsNoSuccess) {
  EngineContextRef bare;  // No worker queue.
  auto state = std::make_shared<VideoInputPipelineState>(0, false);
  VideoSourceNodeConfig config;
  config.state = state;
  VideoSourceNode node(bare, config);
  EXPECT_EQ(node.SetCameraTorch(1), -1);
  EXPECT_EQ(node.SetCameraZoomRatio(2.0f), -1);
  EXPECT_EQ(node.SetCameraExposureCompensation(1.0f), -1);
  EXPECT_FLOAT_EQ(node.GetCameraZoomMaxRatio(), 1.0f);
  EXPECT_FALSE(node.IsCameraZoomSupported());
  EngineContextRegistry::Destroy(bare.engine_id());
}

}  // namespace
}  // namespace vexo
