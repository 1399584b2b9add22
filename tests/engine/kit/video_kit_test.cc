// The video kit records its calls and says that the video manager behind it
// is missing instead of pretending success.
#include <string>
#include <vector>

#include "engine/kit/video_kit_impl_base.h"
#include "gtest/gtest.h"
#include "tests/engine/kit/kit_test_engine.h"

namespace vexo {
namespace test {
namespace video_kit_test {

class VideoKitTest : public ::testing::Test {
 protected:
  VideoKitTest() : kit_(engine_.engine()) {}
  KitTestEngine engine_;
  VideoKitImplBase kit_;
};

TEST_F(VideoKitTest, StandInsAnswerNotAvailable) {
  vexortc::VideoPreprocessorConfig config;
  config.required_pixel_format = 1;
  // 0 would mean "accepted".
  EXPECT_EQ(kit_.RegisterLocalVideoProcessor(nullptr, config), 1);
  EXPECT_EQ(kit_.PushExternalEncodedVideoFrameOfMain(nullptr), -1);
  EXPECT_FALSE(kit_.PushExternalVideoFrame(nullptr));
  EXPECT_EQ(kit_.GetCameraControl(), nullptr);
  EXPECT_TRUE(engine_.LogContains(
      "DarEvuroManager not available: PushExternalEncodedVideoFrameOfMain"));
  std::vector<TelemetryEvent> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].sdk_api_name, "RegisterLocalVideoProcessor");
  EXPECT_EQ(calls[0].message,
            "{VideoProcessor: 0x0000000000000000, format: 1}");
  EXPECT_EQ(calls[1].sdk_api_name, "GetCameraControl");
}

TEST_F(VideoKitTest, NullKeyTextsReadAsEmpty) {
  vexortc::RemoteStreamKey key;
  key.stream_index = vexortc::kStreamIndexScreen;
  vexortc::VideoCanvas canvas;
  kit_.SetRemoteStreamVideoCanvas(key, canvas);
  kit_.RequestRemoteVideoKeyFrame(key);
  std::vector<TelemetryEvent> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message,
            "{index: 1, user_id: , room_id: , render_mode: 1, "
            "background_color: 0}");
  EXPECT_EQ(calls[1].message, "{room_id: user_id: stream_index:1}");
}

TEST_F(VideoKitTest, RecordTexts) {
  kit_.SwitchCamera(static_cast<vexortc::CameraID>(1));
  kit_.SetVideoRotationMode(static_cast<vexortc::VideoRotationMode>(0));
  vexortc::Rectangle region;
  region.x = 1;
  region.y = 2;
  region.width = 3;
  region.height = 4;
  kit_.UpdateScreenCaptureRegion(region);
  std::vector<TelemetryEvent> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, "{cameraId: Back}");
  EXPECT_EQ(calls[1].message, "{VideoRotationMode:FollowApp}");
  EXPECT_EQ(calls[2].message,
            "{regionRect: {x: 1, y: 2, width: 3, height: 4}}");
}

}  // namespace video_kit_test
}  // namespace test
}  // namespace vexo
