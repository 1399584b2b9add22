// The video operations of the public engines and C exports reach the video
// manager's sources, the frame-data registry and the room manager of the
// engine they were called on (local tracks are recording doubles).
#include <memory>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/engine_service_components.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "gtest/gtest.h"
#include "media_engine/video/video_frame_impl.h"
#include "room/manager/room_manager.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/media_manager/video_manager_doubles.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace vexo {
namespace video_kit_public_api_test {

using media_manager_test::RecordingSource;

class PublicDarEvuroHandler : public vexortc::IDAREvuroEventHandler {};
class PublicMultiRoomHandler : public vexortc::IRtcEngineEventHandler {};

class CountingFrameObserver : public vexortc::IVideoFrameObserver {
 public:
  bool onLocalScreenFrame(vexortc::IVideoFrame*) override { return false; }
  bool onLocalVideoFrame(vexortc::IVideoFrame*) override {
    ++local;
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
  int local = 0;
};

class VideoKitPublicApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    persistentcache_clear();
    SetDefaultVideoManagerTrackFactory(
        std::make_shared<media_manager_test::RecordingTrackFactory>());
    darevuro_ = createDAREvuro("app", &darevuro_handler_, nullptr);
    ASSERT_NE(darevuro_, nullptr);
    multi_ = createRtcEngine("app", &multi_handler_, nullptr);
    ASSERT_NE(multi_, nullptr);
  }
  void TearDown() override {
    destroyRtcEngine(multi_);
    destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    SetDefaultVideoManagerTrackFactory(nullptr);
  }

  static EngineContextRef ContextOf(void* engine) {
    std::shared_ptr<EngineContext> context =
        EngineContextRegistry::FindByComponent(kSlotEngine, engine);
    return context ? EngineContextRef(context->engine_id())
                   : EngineContextRef();
  }
  // Returns once the engine's worker queue ran what was posted so far.
  static void Flush(void* engine) {
    WeakQueueRef(ContextOf(engine).GetWorkerQueue(), VEXO_FROM_HERE)
        .InvokeSync([] {});
  }
  static std::shared_ptr<RecordingSource> SourceOf(void* engine, int index) {
    std::shared_ptr<RtcMediaManager> media =
        GetMediaManagerComponent(ContextOf(engine));
    std::shared_ptr<DarEvuroManager> video =
        media ? media->GetVideoManager().lock() : nullptr;
    return video ? std::dynamic_pointer_cast<RecordingSource>(
                       video->GetLocalVideoSource(index))
                 : nullptr;
  }
  static vexortc::IEncodedVideoFrame* EncodedFrame() {
    static uint8_t data[4] = {0, 0, 1, 2};
    vexortc::EncodedVideoFrameBuildInfo info;
    info.codecType = 2;
    info.pictureType = 2;
    info.data = data;
    info.size = 4;
    info.width = 640;
    info.height = 360;
    return buildEncodedVideoFrame(info);
  }

  PublicDarEvuroHandler darevuro_handler_;
  PublicMultiRoomHandler multi_handler_;
  vexortc::IDAREvuro* darevuro_ = nullptr;
  vexortc::IRtcEngine* multi_ = nullptr;
};

// The C export hands an encoded frame to the main source of either
// engine's kind, answers 0 and releases the frame.
TEST_F(VideoKitPublicApiTest, EncodedFrameExportReachesTheMainSource) {
  for (void* engine :
       {static_cast<void*>(darevuro_), static_cast<void*>(multi_)}) {
    std::shared_ptr<RecordingSource> main = SourceOf(engine, 0);
    ASSERT_TRUE(main);
    EXPECT_EQ(pushExternalEncodedVideoFrame(engine, EncodedFrame()), 0);
    ASSERT_EQ(main->encoded.size(), 1u);
    EXPECT_EQ(main->encoded_layers, std::vector<int32_t>({0}));
    EXPECT_EQ(main->encoded[0]->size(), 4u);
  }
}

// The screen operations of both engines reach their screen source.
TEST_F(VideoKitPublicApiTest, ScreenCaptureOfBothEngines) {
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeScreen;
  source.source_id = reinterpret_cast<void*>(3);
  EXPECT_EQ(darevuro_->startScreenVideoCapture(
                source, vexortc::ScreenCaptureParameters()),
            0);
  EXPECT_EQ(multi_->startScreenCaptureById("77", {0, 0, 64, 32},
                                           vexortc::ScreenCaptureParameters()),
            0);
  darevuro_->updateScreenCaptureRegion({1, 1, 2, 2});
  Flush(darevuro_);
  Flush(multi_);
  std::shared_ptr<RecordingSource> first = SourceOf(darevuro_, 1);
  std::shared_ptr<RecordingSource> second = SourceOf(multi_, 1);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->screen_sources.size(), 1u);
  EXPECT_EQ(first->screen_sources[0].first.source_id,
            reinterpret_cast<void*>(3));
  EXPECT_EQ(first->screen_calls.back(), "region 1,1,2,2");
  EXPECT_TRUE(first->capturing);
  ASSERT_EQ(second->screen_sources.size(), 1u);
  EXPECT_EQ(second->screen_sources[0].first.type,
            vexortc::kScreenCaptureSourceTypeWindow);
  EXPECT_EQ(second->screen_sources[0].second.region_width, 64);
  multi_->stopScreenVideoCapture();
  Flush(multi_);
  EXPECT_FALSE(second->capturing);
  EXPECT_TRUE(first->capturing);
}

// The facade's stream form of the encoder configuration: the screen stream
// takes the first entry as its profile.
TEST_F(VideoKitPublicApiTest, StreamFormOfTheFacadesEncoderConfig) {
  vexortc::VideoEncoderConfig config;
  config.width = 800;
  config.height = 600;
  config.frame_rate = 12;
  config.max_bitrate = 700;
  EXPECT_EQ(
      darevuro_->setVideoEncoderConfig(vexortc::kStreamIndexScreen, &config, 1),
      0);
  EXPECT_EQ(
      darevuro_->setVideoEncoderConfig(vexortc::kStreamIndexScreen, nullptr, 1),
      -1);
  Flush(darevuro_);
  std::shared_ptr<RtcMediaManager> media =
      GetMediaManagerComponent(ContextOf(darevuro_));
  ASSERT_TRUE(media);
  VideoEncodeProfile profile =
      media->GetVideoManager().lock()->GetScreenVideoEncoderConfig();
  EXPECT_EQ(profile.width, 800);
  EXPECT_EQ(profile.fps, 12);
}

// The frame observer registered on the facade is the one the engine's
// registry calls; the remote video configuration of the multi-room engine
// lands in its room manager; a hardware context is refused.
TEST_F(VideoKitPublicApiTest, ObserversRoomsAndHardwareContext) {
  CountingFrameObserver observer;
  darevuro_->registerVideoFrameObserver(&observer);
  std::shared_ptr<FrameDataObserver> registry =
      GetMediaManagerComponent(ContextOf(darevuro_))
          ->GetFrameDataObserver()
          .lock();
  ASSERT_TRUE(registry);
  EXPECT_TRUE(
      registry->OnLocalVideoFrame(0, nbr::NBRVideoFrame::CreateI420(16, 16)));
  EXPECT_EQ(observer.local, 1);
  darevuro_->registerVideoFrameObserver(nullptr);

  vexortc::RemoteVideoConfig config;
  config.framerate = 20;
  config.resolution_width = 320;
  config.resolution_height = 240;
  multi_->setRemoteVideoConfig("bob", config);
  Flush(multi_);
  std::shared_ptr<RoomManager> rooms = GetRoomManager(ContextOf(multi_)).lock();
  ASSERT_TRUE(rooms);
  EXPECT_EQ(rooms->GetRoomSettings().default_remote_video_user_id, "bob");
  EXPECT_EQ(rooms->GetRoomSettings().default_remote_video_config.height, 240);

  int not_a_context = 0;
  for (void* engine :
       {static_cast<void*>(darevuro_), static_cast<void*>(multi_)}) {
    setVideoSourceHWDeviceContext(engine, &not_a_context);
    Flush(engine);
    EXPECT_EQ(GetMediaManagerComponent(ContextOf(engine))
                  ->GetVideoManager()
                  .lock()
                  ->GetHardwareDeviceContext(),
              nullptr);
  }
}

}  // namespace video_kit_public_api_test
}  // namespace vexo
