// The application's video device manager over the video manager, the
// media engine's tracks and the simulated cameras of the platform layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/engine/source_location.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/video/capture/camera/camera_test_support.h"
#include "vexortc/vexo_rtc_video_device_manager.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {
namespace video_tracks {
namespace {

using media_manager_test::BusRecordLog;

class VideoDeviceManagerCamerasTest : public ::testing::Test {
 protected:
  VideoDeviceManagerCamerasTest() : bus_({kBusEngineCallback}) {
    AVCaptureDeviceRemoveAllForTesting();
    CreateMediaControlConfigerComponent(bus_.engine());
    video_ = std::make_shared<DarEvuroManager>(
        bus_.engine(), std::make_shared<PipelineVideoTrackFactory>());
    video_->Startup();
  }
  ~VideoDeviceManagerCamerasTest() override {
    video_->Shutdown();
    video_.reset();
    DestroyMediaControlConfigerComponent(bus_.engine());
    AVCaptureDeviceRemoveAllForTesting();
  }
  void Flush() {
    EngineContextRef engine = bus_.engine();
    WeakQueueRef(engine.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync([] {});
  }
  std::string Current() {
    char id[vexortc::kDeviceTextSize] = "stale";
    EXPECT_EQ(video_->GetVideoDeviceManager()->getVideoCaptureDevice(id), 0);
    return id;
  }

  BusRecordLog bus_;
  std::shared_ptr<DarEvuroManager> video_;
};

TEST_F(VideoDeviceManagerCamerasTest, ListsThePluggedCamerasInOrder) {
  AVCaptureDevicePlugIn(camera_test::MakeCamera("cam-0"));
  AVCaptureDevicePlugIn(camera_test::MakeCamera(
      "cam-1", {}, "UVC Camera VendorID_1133 ProductID_2094"));
  vexortc::IVideoDeviceManager* devices = video_->GetVideoDeviceManager();
  ASSERT_NE(devices, nullptr);
  vexortc::IDeviceCollection* list = devices->enumerateVideoCaptureDevices();
  ASSERT_EQ(list->getCount(), 2);
  vexortc::VideoDeviceInfo info;
  ASSERT_EQ(list->getDevice(1, &info), 0);
  EXPECT_STREQ(info.device_id, "cam-1");
  EXPECT_STREQ(info.device_name, "Camera cam-1");
  EXPECT_EQ(info.vid, 1133);
  EXPECT_EQ(info.pid, 2094);
  list->release();
  // Unplugged cameras leave the next list.
  AVCaptureDeviceUnplug("cam-0");
  list = devices->enumerateVideoCaptureDevices();
  EXPECT_EQ(list->getCount(), 1);
  list->release();
}

// The chosen camera becomes the main source's; an external main source
// has no camera.
TEST_F(VideoDeviceManagerCamerasTest, ChoosesTheMainCameraById) {
  AVCaptureDevicePlugIn(camera_test::MakeCamera("cam-0"));
  AVCaptureDevicePlugIn(camera_test::MakeCamera("cam-1"));
  EXPECT_EQ(Current(), "");
  vexortc::IVideoDeviceManager* devices = video_->GetVideoDeviceManager();
  EXPECT_EQ(devices->setVideoCaptureDevice("cam-1"), 0);
  Flush();
  EXPECT_EQ(Current(), "cam-1");
  EXPECT_EQ(devices->setVideoCaptureDevice(""), -1);
  Flush();
  EXPECT_EQ(Current(), "cam-1");
  video_->SetVideoSourceType(0, 1);
  EXPECT_EQ(Current(), "");
  // Refused while external: the camera stays the last one chosen.
  EXPECT_EQ(devices->setVideoCaptureDevice("cam-0"), 0);
  Flush();
  video_->SetVideoSourceType(0, 0);
  EXPECT_EQ(Current(), "cam-1");
}

}  // namespace
}  // namespace video_tracks
}  // namespace vexo
