#include "engine/video_track/video_manager_track_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_track/remote_video_track.h"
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

class RecordingStateListener : public VideoDeviceStateListener {
 public:
  void OnVideoDeviceStateChanged(const std::string& id,
                                 int32_t type,
                                 int32_t state) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(id + " " + std::to_string(type) + " " +
                     std::to_string(state));
  }
  std::mutex mutex;
  std::vector<std::string> events;
};

TEST(PipelineVideoTrackFactoryTest, WatcherReportsCamerasWhileStarted) {
  AVCaptureDeviceRemoveAllForTesting();
  EngineContextRef engine;
  RecordingStateListener listener;
  PipelineVideoTrackFactory factory;
  std::unique_ptr<VideoDeviceWatcher> watcher =
      factory.CreateDeviceWatcher(engine, &listener);
  ASSERT_NE(watcher, nullptr);
  AVCaptureDevicePlugIn(camera_test::MakeCamera("cam-0"));
  watcher->Start();
  AVCaptureDevicePlugIn(camera_test::MakeCamera("cam-1"));
  AVCaptureDeviceUnplug("cam-1");
  camera_test::Flush(MainOperationQueue());
  watcher->Stop();
  AVCaptureDeviceUnplug("cam-0");
  camera_test::Flush(MainOperationQueue());
  {
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"cam-1 3 10", "cam-1 3 11"}));
  }
  watcher.reset();
  AVCaptureDeviceRemoveAllForTesting();
  EngineContextRegistry::Destroy(engine.engine_id());
}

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

TEST_F(VideoManagerOverPipelinesTest,
       FirstPushedFrameReachesTheDefaultObserver) {
  // No track has registered with the pipeline's output node yet: the video
  // manager's default observer reports the first frame.
  video_->SetVideoSourceType(0, 1);
  auto frame = nbr::NBRVideoFrame::CreateI420(64, 36);
  frame->set_timestamp_ns(1000000);
  video_->PushExternalVideoFrame(std::move(frame));
  int first_frames = 0;
  for (const std::string& record : bus_.records()) {
    if (record.rfind("10002|callback_name=OnFirstLocalVideoFrameCaptured|"
                     "index=Main",
                     0) == 0)
      ++first_frames;
  }
  EXPECT_EQ(first_frames, 1) << ::testing::PrintToString(bus_.records());
}

// Counts the local frames the registry hands to the application.
class LocalFrameCounter : public vexortc::IVideoFrameObserver {
 public:
  bool onLocalScreenFrame(vexortc::IVideoFrame* frame) override {
    screen.push_back(frame->width());
    return true;
  }
  bool onLocalVideoFrame(vexortc::IVideoFrame* frame) override {
    main.push_back(frame->width());
    return true;
  }
  bool onRemoteScreenFrame(const char*,
                           const char*,
                           vexortc::IVideoFrame*) override {
    return false;
  }
  bool onRemoteVideoFrame(const char*,
                          const char*,
                          vexortc::IVideoFrame*) override {
    return false;
  }
  bool onMergeFrame(const char*, const char*, vexortc::IVideoFrame*) override {
    return false;
  }
  std::vector<int> screen;
  std::vector<int> main;
};

// Hands out two octets of metadata for every frame it is asked about.
class MetadataCounter : public vexortc::IMetadataObserver {
 public:
  bool onProvideMetadata(vexortc::MetadataRecord& metadata) override {
    timestamps.push_back(metadata.timestamp_us);
    metadata.data[0] = 's';
    metadata.data[1] = 'e';
    metadata.size = 2;
    return true;
  }
  void onReceiveMetadata(const char*,
                         const char*,
                         const vexortc::MetadataRecord&) override {}
  std::vector<int64_t> timestamps;
};

// The tracks made after the media manager handed over its registry pass
// their processed frames to the application's video frame observer: screen
// frames (with the screen capture driver's synthetic timestamps, starting at
// 0) as local screen frames, main-stream frames as local video frames.
TEST(PipelineVideoTrackFactoryTest, LocalFramesReachTheVideoFrameObserver) {
  BusRecordLog bus({kBusEngineCallback});
  CreateMediaControlConfigerComponent(bus.engine());
  RtcMediaStreamContext streams;
  auto registry = std::make_shared<FrameDataObserver>(bus.engine(), &streams);
  LocalFrameCounter counter;
  registry->RegisterVideoFrameObserver(&counter);
  auto video = std::make_shared<DarEvuroManager>(
      bus.engine(), std::make_shared<PipelineVideoTrackFactory>());
  video->SetFrameDataObserverRegistry(registry.get());
  video->Startup();
  video->SetVideoSourceType(0, 1);
  for (int64_t timestamp_us : {0, 66000, 132000}) {
    auto screen = nbr::NBRVideoFrame::CreateI420(64, 36);
    screen->set_timestamp_us(timestamp_us);
    video->PushScreenFrame(std::move(screen));
  }
  auto main = nbr::NBRVideoFrame::CreateI420(32, 18);
  main->set_timestamp_us(1000);
  video->PushExternalVideoFrame(std::move(main));
  EXPECT_EQ(counter.screen, (std::vector<int>{64, 64, 64}));
  // The main stream's processing scales to its profile size.
  ASSERT_EQ(counter.main.size(), 1u);
  EXPECT_GT(counter.main[0], 0);
  // The application's metadata observer is asked for the SEI of each
  // captured frame.
  MetadataCounter metadata;
  registry->RegisterMetadataObserver(&metadata);
  auto asked = nbr::NBRVideoFrame::CreateI420(64, 36);
  asked->set_timestamp_us(165000);
  video->PushScreenFrame(std::move(asked));
  EXPECT_EQ(metadata.timestamps.size(), 1u);
  EXPECT_EQ(counter.screen.size(), 4u);
  registry->RegisterMetadataObserver(nullptr);
  // Without an observer nothing is delivered and nothing breaks.
  registry->RegisterVideoFrameObserver(nullptr);
  auto late = nbr::NBRVideoFrame::CreateI420(64, 36);
  late->set_timestamp_us(198000);
  video->PushScreenFrame(std::move(late));
  EXPECT_EQ(counter.screen.size(), 4u);
  video->Shutdown();
  video.reset();
  registry.reset();
  DestroyMediaControlConfigerComponent(bus.engine());
}

TEST_F(VideoManagerOverPipelinesTest, RemoteVideoTracksComeFromTheFactory) {
  std::shared_ptr<VideoManagerRemoteTrack> track =
      video_->GetOrCreateRemoteVideoTrack("remote-1");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(video_->GetOrCreateRemoteVideoTrack("remote-1"), track);
  auto* remote = dynamic_cast<RemoteVideoTrack*>(track.get());
  ASSERT_NE(remote, nullptr);
  // The manager starts the render proxy when it makes the track.
  EXPECT_TRUE(remote->GetRenderProxy()->started());
  EXPECT_NE(track->GetRenderer(), nullptr);
  video_->RemoveRemoteVideoTrack("remote-1");
  EXPECT_EQ(video_->FindRemoteVideoTrack("remote-1"), nullptr);
  EXPECT_FALSE(remote->GetRenderProxy()->started());
}

}  // namespace video_manager_track_factory_test
}  // namespace video_tracks
}  // namespace vexo
