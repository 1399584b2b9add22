#include "video/track/video_manager_track_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dar_evuro_manager.h"
#include "engine/engine_service_components.h"
#include "engine/vexo_rtc_bus_params.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/video/capture/camera/camera_test_support.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {
namespace video_tracks {
namespace video_manager_track_factory_test {

using media_manager_test::BusRecordLog;

// The video manager over the media engine's tracks and the simulated
// cameras of the platform layer.
class VideoManagerOverPipelinesTest : public ::testing::Test {
 protected:
  VideoManagerOverPipelinesTest() : bus_({kBusEngineCallback}) {
    AVCaptureDeviceRemoveAllForTesting();
    CreateMediaControlConfigerComponent(bus_.engine());
    video_ = std::make_shared<DarEvuroManager>(
        bus_.engine(), std::make_shared<PipelineVideoTrackFactory>());
    video_->Startup();
  }
  ~VideoManagerOverPipelinesTest() override {
    video_->Shutdown();
    video_.reset();
    DestroyMediaControlConfigerComponent(bus_.engine());
    AVCaptureDeviceRemoveAllForTesting();
  }

  BusRecordLog bus_;
  std::shared_ptr<DarEvuroManager> video_;
};

TEST_F(VideoManagerOverPipelinesTest, CameraPlugAndUnplugReachTheBus) {
  AVCaptureDevicePlugIn(camera_test::MakeCamera("cam-1"));
  AVCaptureDeviceUnplug("cam-1");
  camera_test::Flush(MainOperationQueue());
  EXPECT_EQ(bus_.records(),
            (std::vector<std::string>{
                "10002|callback_name=OnMediaDeviceStateChanged|id=cam-1|"
                "type=VideoCaptureDevice|state=Added|error=OK",
                "10002|callback_name=OnMediaDeviceStateChanged|id=cam-1|"
                "type=VideoCaptureDevice|state=Removed|error=OK"}));
}

TEST_F(VideoManagerOverPipelinesTest, SourceModesFollowTheSourceType) {
  std::shared_ptr<VideoManagerSource> main = video_->GetLocalVideoSource(0);
  std::shared_ptr<VideoManagerSource> screen = video_->GetLocalVideoSource(1);
  ASSERT_TRUE(main && screen);
  EXPECT_EQ(main->GetMode(), kVideoSourceModeCamera);
  EXPECT_EQ(screen->GetMode(), kVideoSourceModeExternal);
  video_->SetVideoSourceType(0, 1);
  EXPECT_EQ(main->GetMode(), kVideoSourceModeExternal);
  EXPECT_TRUE(video_->IsExternalSource(false));
  video_->SetVideoSourceType(0, 0);
  EXPECT_EQ(main->GetMode(), kVideoSourceModeCamera);
  video_->SetVideoSourceType(1, 0);
  EXPECT_EQ(screen->GetMode(), kVideoSourceModeScreen);
}

}  // namespace video_manager_track_factory_test
}  // namespace video_tracks
}  // namespace vexo
