// The video kit records its calls and says that the video manager behind it
// is missing instead of pretending success.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/kit/video_kit_impl_base.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_manager/rtc_canvas_manager.h"
#include "gtest/gtest.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/engine/media_manager/video_manager_doubles.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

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
  // A format above 1 is refused (1); format 1 and removing are accepted.
  config.required_pixel_format = 2;
  EXPECT_EQ(kit_.RegisterLocalVideoProcessor(
                reinterpret_cast<vexortc::IVideoProcessor*>(0x10), config),
            1);
  config.required_pixel_format = 1;
  EXPECT_EQ(kit_.RegisterLocalVideoProcessor(nullptr, config), 0);
  EXPECT_EQ(kit_.PushExternalEncodedVideoFrameOfMain(nullptr), 0);
  EXPECT_FALSE(kit_.PushExternalVideoFrame(nullptr));
  EXPECT_EQ(kit_.GetCameraControl(), nullptr);
  EXPECT_TRUE(
      engine_.LogContains("DarEvuroManager not available: GetCameraControl"));
  std::vector<TelemetryCall> calls = engine_.ApiCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(ArgText(calls[0], 0), "RegisterLocalVideoProcessor");
  EXPECT_EQ(ArgText(calls.back(), 0), "GetCameraControl");
  EXPECT_EQ(ArgText(calls[calls.size() - 2], 2),
            "{VideoProcessor: 0x0000000000000000, format: 1}");
}

// A pushed frame belongs to the engine also when no video manager takes
// it: the kit releases it, and with it its reference to the pixel buffer.
TEST_F(VideoKitTest, PushedFrameIsReleasedWithoutVideoManager) {
  nbr::CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(
      nbr::kCVReturnSuccess,
      nbr::CVPixelBufferCreate(
          nullptr, 32, 16, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
          nullptr, &buffer));
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
  description.pixel_format = vexortc::kVideoPixelFormatNV12;
  description.width = 32;
  description.height = 16;
  description.pixel_buffer = buffer;
  vexortc::IVideoFrame* frame = buildVideoFrame(description);
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(nbr::CVPixelBufferGetRetainCount(buffer), 1);
  EXPECT_FALSE(kit_.PushExternalVideoFrame(frame));
  EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(buffer));
  nbr::CVPixelBufferRelease(buffer);
}

TEST_F(VideoKitTest, NullKeyTextsReadAsEmpty) {
  vexortc::RemoteStreamKey key;
  key.stream_index = vexortc::kStreamIndexScreen;
  vexortc::VideoCanvas canvas;
  kit_.SetRemoteStreamVideoCanvas(key, canvas);
  kit_.RequestRemoteVideoKeyFrame(key);
  std::vector<TelemetryCall> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(ArgText(calls[0], 2),
            "{index: kStreamIndexScreen, user_id: , room_id: , render_mode: "
            "hidden, background_color: 0}");
  EXPECT_EQ(ArgText(calls[1], 2), "{room_id: user_id: stream_index:Screen}");
  kit_.SetVideoDecoderConfig(key, static_cast<vexortc::VideoDecoderConfig>(7));
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{room_id: user_id: stream_index:Screen config:Raw}");
}

// Without a video manager (no engine session behind the kit) an encoded
// frame is refused and keeps its data.
TEST(VideoKitGoneTest, EncodedFrameRefusedWithoutVideoManager) {
  KitTestEngine engine(false);
  VideoKitImplBase kit(engine.engine());
  uint8_t data[3] = {0, 0, 1};
  vexortc::EncodedVideoFrameBuildInfo info;
  info.codecType = 2;
  info.data = data;
  info.size = 3;
  vexortc::IEncodedVideoFrame* frame = buildEncodedVideoFrame(info);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(
      kit.PushExternalEncodedVideoFrame(vexortc::kStreamIndexMain, 0, frame));
  EXPECT_EQ(frame->dataSize(), 3);
  frame->release();
}

TEST(VideoKitGoneTest, ProcessorRegistrationAnswersRefusedWhenNothingRuns) {
  KitTestEngine engine(false);
  VideoKitImplBase kit(engine.engine());
  vexortc::VideoPreprocessorConfig config;
  // No video manager.
  EXPECT_EQ(kit.RegisterLocalVideoProcessor(nullptr, config), 1);
  engine.engine().ShutdownRuntime();
  EXPECT_EQ(kit.RegisterLocalVideoProcessor(nullptr, config), 1);
}

TEST_F(VideoKitTest, SeiMessageChecks) {
  std::vector<uint8_t> message(4097, 1);
  EXPECT_EQ(
      kit_.SendSEIMessage(vexortc::kStreamIndexMain, message.data(), 0, 0), -1);
  EXPECT_EQ(
      kit_.SendSEIMessage(vexortc::kStreamIndexMain, message.data(), 4097, 0),
      -1);
  EXPECT_EQ(kit_.SendSEIMessage(vexortc::kStreamIndexMain, nullptr, 10, 0), -1);
  EXPECT_EQ(
      kit_.SendSEIMessage(vexortc::kStreamIndexMain, message.data(), 10, -1),
      -1);
  // Passes the checks; the video manager has no main source yet.
  EXPECT_EQ(
      kit_.SendSEIMessage(vexortc::kStreamIndexMain, message.data(), 4096, 0),
      -1);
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
  std::vector<TelemetryCall> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(ArgText(calls[0], 2), "{cameraId: Back}");
  EXPECT_EQ(ArgText(calls[1], 2), "{VideoRotationMode:FollowApp}");
  EXPECT_EQ(ArgText(calls[2], 2),
            "{regionRect: {x: 1, y: 2, width: 3, height: 4}}");
}

vexortc::VideoEncoderConfig Config(int width, int height, int fps = 15) {
  vexortc::VideoEncoderConfig config;
  config.width = width;
  config.height = height;
  config.frame_rate = fps;
  config.max_bitrate = 800;
  return config;
}

class VideoKitConfigTest : public VideoKitTest {
 protected:
  std::shared_ptr<MediaControlConfiger> configer() {
    return GetMediaControlConfigerComponent(engine_.engine());
  }
  std::shared_ptr<DarEvuroManager> video() {
    return GetMediaManagerComponent(engine_.engine())->GetVideoManager().lock();
  }
};

TEST_F(VideoKitConfigTest, CaptureConfigManualNeedsPositiveValues) {
  vexortc::VideoCaptureConfig config;
  config.capture_preference = 1;
  config.width = 0;
  config.height = 720;
  config.frame_rate = 30;
  EXPECT_EQ(kit_.SetVideoCaptureConfig(config), -1);
  EXPECT_TRUE(
      engine_.LogContains("SetVideoCaptureConfig parameters is invalid"));
  EXPECT_TRUE(engine_.ApiCalls().empty());
  config.capture_preference = 0;
  EXPECT_EQ(kit_.SetVideoCaptureConfig(config), 0);
  EXPECT_EQ(configer()->GetVideoCaptureConfig().height, 720);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{mode: 0, width: 0, height: 720, frameRate: 30}");
}

TEST_F(VideoKitConfigTest, EncoderListChecks) {
  struct Case {
    std::vector<vexortc::VideoEncoderConfig> list;
    int count;
    int expected;
    const char* message;
  } cases[] = {
      {{}, 0, -1, "solution_num > 4"},
      {std::vector<vexortc::VideoEncoderConfig>(5, Config(320, 180)), 5, -1,
       "solution_num > 4"},
      {{Config(7680, 4320)}, 1, 0, nullptr},
      {{Config(4320, 7680)}, 1, 0, nullptr},
      {{Config(7681, 1)}, 1, -1, "limited to 8k!"},
      {{Config(4321, 4321)}, 1, -1, "limited to 8k!"},
      {{Config(1280, 720), Config(640, 360)}, 2, 0, nullptr},
      {{Config(640, 360), Config(1280, 720)}, 2, -1, "order error"},
      {{Config(1280, 720), Config(720, 1280)}, 2, -1, "order error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(kit_.SetVideoEncoderConfigs(
                  c.list.empty() ? nullptr : c.list.data(), c.count),
              c.expected);
    if (c.message) {
      EXPECT_TRUE(engine_.LogContains(c.message));
    }
  }
}

TEST_F(VideoKitConfigTest, EncoderListsAreStoredByVersion) {
  EXPECT_EQ(kit_.SetVideoEncoderConfigs(nullptr, 1), -1);
  vexortc::VideoEncoderConfig max = Config(1280, 720, 30);
  EXPECT_EQ(max.encoder_preference, 1);  // a new record's default
  max.encoder_preference = 3;
  EXPECT_EQ(kit_.SetMaxVideoEncoderConfig(max), 0);
  std::string version;
  std::vector<VideoEncodeProfile> profiles =
      configer()->GetVideoEncodeProfiles(&version);
  EXPECT_EQ(version, "v2");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].fps, 30);
  EXPECT_EQ(profiles[0].max_send_kbps, 800);
  EXPECT_EQ(profiles[0].encode_preference, 3);
  EXPECT_TRUE(engine_.LogContains(
      "VideoKitImplBase::SetVideoEncoderConfigv2 width: 1280 height:720 "
      "fps:30 max_send_kbps:800 encode_preference:3"));
  TelemetryCall call = engine_.ApiCalls().back();
  EXPECT_EQ(ArgText(call, 0), "SetVideoEncoderConfig");
  EXPECT_EQ(ArgText(call, 2).rfind("{stream_index: main, api_version: v2, "
                                   "video_profiles: [{",
                                   0),
            0u)
      << ArgText(call, 2);
  engine_.Flush();
  EXPECT_EQ(video()->GetVideoEncoderConfig().size(), 1u);
}

TEST_F(VideoKitConfigTest, StreamFormOfTheScreenTakesTheFirstEntry) {
  vexortc::VideoSolution solutions[2];
  solutions[0].width = 1920;
  solutions[0].height = 1080;
  solutions[0].fps = 10;
  solutions[0].encode_preference = 2;
  solutions[1].width = 640;
  solutions[1].height = 360;
  solutions[1].fps = 15;
  EXPECT_EQ(kit_.SetVideoEncoderConfigOfStream(vexortc::kStreamIndexScreen,
                                               solutions, 2),
            0);
  EXPECT_EQ(configer()->GetScreenVideoProfile().fps, 10);
  EXPECT_EQ(configer()->GetScreenVideoProfile().codec_mode, 0);
  EXPECT_EQ(configer()->GetScreenVideoProfile().encode_preference, 2);
  EXPECT_EQ(kit_.SetVideoEncoderConfigOfStream(vexortc::kStreamIndexMain,
                                               solutions, 2),
            0);
  std::string version;
  EXPECT_EQ(configer()->GetVideoEncodeProfiles(&version).size(), 2u);
  EXPECT_EQ(version, "v1");
}

TEST_F(VideoKitConfigTest, ScreenEncoderNeedsAFrameRate) {
  vexortc::ScreenVideoEncoderConfig screen;
  screen.frame_rate = 0;
  EXPECT_EQ(kit_.SetScreenVideoEncoderConfig(screen), -1);
  EXPECT_TRUE(
      engine_.LogContains("VideoKitImplBase::SetVideoEncoderConfigscreen_v1"));
  EXPECT_TRUE(engine_.ApiCalls().empty());
  screen.frame_rate = 15;
  screen.encoder_preference = 4;
  EXPECT_EQ(kit_.SetScreenVideoEncoderConfig(screen), 0);
  EXPECT_TRUE(
      engine_.LogContains("screen_v1 width: 0 height:0 fps:15 "
                          "max_send_kbps:-1 encode_preference:4"));
  engine_.Flush();
  EXPECT_EQ(video()->GetScreenVideoEncoderConfig().fps, 15);
  EXPECT_EQ(configer()->GetScreenVideoProfile().encode_preference, 4);
}

// A video manager whose local tracks are recording doubles.
class VideoKitTracksTest : public ::testing::Test {
 protected:
  VideoKitTracksTest() : factory_(SetFactory()), kit_(engine_.engine()) {
    video()->Startup();
  }
  ~VideoKitTracksTest() override {
    SetDefaultVideoManagerTrackFactory(nullptr);
  }
  std::shared_ptr<media_manager_test::RecordingTrackFactory> SetFactory() {
    auto factory =
        std::make_shared<media_manager_test::RecordingTrackFactory>();
    SetDefaultVideoManagerTrackFactory(factory);
    return factory;
  }
  std::shared_ptr<DarEvuroManager> video() {
    return GetMediaManagerComponent(engine_.engine())->GetVideoManager().lock();
  }

  std::shared_ptr<media_manager_test::RecordingTrackFactory> factory_;
  KitTestEngine engine_;
  VideoKitImplBase kit_;
};

TEST_F(VideoKitTracksTest, SourceTypesMapToTheVideoManagerKinds) {
  auto main = factory_->Source(0);
  auto screen = factory_->Source(1);
  ASSERT_TRUE(main && screen);
  kit_.SetVideoSourceType(vexortc::kStreamIndexMain,
                          static_cast<vexortc::VideoSourceType>(2));
  kit_.SetVideoSourceType(vexortc::kStreamIndexScreen,
                          static_cast<vexortc::VideoSourceType>(7));
  engine_.Flush();
  // Public type 2 is the engine's type 3 (external); 7 is 1 (external too).
  EXPECT_EQ(main->GetMode(), kVideoSourceModeExternal);
  EXPECT_EQ(main->types, std::vector<int32_t>({3}));
  EXPECT_EQ(screen->GetMode(), kVideoSourceModeExternal);
  EXPECT_EQ(screen->types, std::vector<int32_t>({1}));
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{captureId: 1, enable: 1, videoSourceType: unknow video source}");
  // An external main source refuses capture with a warning.
  kit_.StartVideoCapture();
  engine_.Flush();
  EXPECT_EQ(engine_.Warnings(), std::vector<int>({-5008}));
  EXPECT_EQ(main->starts, 0);
}

// The kit takes the unit out of a built frame and hands it to the source of
// the stream; the frame stays the application's, without its data.
TEST_F(VideoKitTracksTest, EncodedFramesReachTheSourceOfTheirStream) {
  uint8_t data[4] = {0, 0, 1, 2};
  vexortc::EncodedVideoFrameBuildInfo info;
  info.codecType = 2;
  info.pictureType = 2;
  info.data = data;
  info.size = 4;
  info.width = 640;
  info.height = 360;
  vexortc::IEncodedVideoFrame* frame = buildEncodedVideoFrame(info);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(kit_.PushExternalEncodedVideoFrame(vexortc::kStreamIndexMain, 0,
                                                  nullptr));
  EXPECT_TRUE(kit_.PushExternalEncodedVideoFrame(vexortc::kStreamIndexScreen, 2,
                                                 frame));
  EXPECT_EQ(frame->data(), nullptr);
  EXPECT_EQ(frame->dataSize(), 0);
  auto screen = factory_->Source(1);
  ASSERT_EQ(screen->encoded.size(), 1u);
  EXPECT_EQ(screen->encoded_layers, std::vector<int32_t>({2}));
  EXPECT_EQ(screen->encoded[0]->size(), 4u);
  EXPECT_EQ(screen->encoded[0]->codec_type(), 1);
  // A refusal of the source is the kit's answer; the data is gone anyway.
  factory_->Source(0)->encoded_result = 0;
  vexortc::IEncodedVideoFrame* second = buildEncodedVideoFrame(info);
  EXPECT_FALSE(
      kit_.PushExternalEncodedVideoFrame(vexortc::kStreamIndexMain, 0, second));
  EXPECT_EQ(second->dataSize(), 0);
  frame->release();
  second->release();
}

// The application's encoder event handler gets the events the media
// engine sends the frame-data registry for pushed encoded video.
TEST_F(VideoKitTracksTest, EncoderEventsReachTheApplicationsHandler) {
  class Handler : public vexortc::IExternalVideoEncoderEventHandler {
   public:
    void onStart(vexortc::StreamIndex index) override {
      calls.push_back("start " + std::to_string(index));
    }
    void onStop(vexortc::StreamIndex index) override {
      calls.push_back("stop " + std::to_string(index));
    }
    void onRateUpdate(vexortc::StreamIndex index,
                      int32_t video_index,
                      vexortc::VideoRateInfo info) override {
      calls.push_back("rate " + std::to_string(index) + " " +
                      std::to_string(video_index) + " " +
                      std::to_string(info.bitrate_kbps));
    }
    void onRequestKeyFrame(vexortc::StreamIndex index,
                           int32_t video_index) override {
      calls.push_back("key " + std::to_string(index) + " " +
                      std::to_string(video_index));
    }
    std::vector<std::string> calls;
  };
  Handler handler;
  EXPECT_TRUE(kit_.SetExternalVideoEncoderEventHandler(&handler));
  std::shared_ptr<FrameDataObserver> registry =
      GetMediaManagerComponent(engine_.engine())->GetFrameDataObserver().lock();
  ASSERT_TRUE(registry);
  registry->OnExternalVideoEncoderStart(0);
  registry->OnExternalVideoEncoderRequestKeyFrame(1, 2);
  vexortc::VideoRateInfo info;
  info.bitrate_kbps = 800;
  registry->OnExternalVideoEncoderRateUpdate(0, 0, info);
  EXPECT_EQ(handler.calls,
            std::vector<std::string>({"start 0", "key 1 2", "rate 0 0 800"}));
  EXPECT_TRUE(kit_.SetExternalVideoEncoderEventHandler(nullptr));
  registry->OnExternalVideoEncoderStop(0);
  EXPECT_EQ(handler.calls.size(), 3u);
}

TEST_F(VideoKitTracksTest, SwitchToAnUnknownCameraStillPosts) {
  EXPECT_EQ(kit_.SwitchCamera(static_cast<vexortc::CameraID>(5)), 0);
  engine_.Flush();
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2), "{cameraId: unknow camera}");
  EXPECT_EQ(factory_->Source(0)->switches, std::vector<bool>({true}));
}

TEST_F(VideoKitTracksTest, DecoderConfigsAndKeyFramesReachTheVideoManager) {
  vexortc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = "bob";
  key.stream_index = vexortc::kStreamIndexScreen;
  kit_.SetVideoDecoderConfig(key, static_cast<vexortc::VideoDecoderConfig>(2));
  EXPECT_EQ(kit_.RequestRemoteVideoKeyFrame(key), 0);
  engine_.Flush();
  EXPECT_EQ(video()->GetVideoDecoderConfig(key), 2);
  key.stream_index = vexortc::kStreamIndexMain;
  EXPECT_EQ(video()->GetVideoDecoderConfig(key), 0);
}

TEST_F(VideoKitTracksTest, MirrorReachesTheMainSource) {
  kit_.SetLocalVideoMirrorMode(static_cast<vexortc::MirrorMode>(1));
  engine_.Flush();
  EXPECT_EQ(factory_->Source(0)->mirror_type, 1);
}

TEST_F(VideoKitTest, CanvasUpdateLinesGoToTheEngineLog) {
  vexortc::RemoteStreamKey key;
  key.room_id = "r1";
  key.user_id = nullptr;
  kit_.UpdateRemoteStreamVideoCanvas(key, static_cast<vexortc::RenderMode>(2),
                                     0xffffffffu);
  EXPECT_TRUE(engine_.LogContains(
      "UpdateRemoteStreamVideoCanvas r1  {isScreen:false,render_mode: fit, "
      "background_color: ffffffff}"));
}

// The stored canvas of a key as QueryCanvas reports it.
struct QueriedCanvas {
  bool found = false;
  int32_t render_mode = 0;
  uint32_t background_color = 0;
  void* view = nullptr;
  std::shared_ptr<CanvasObserverHolder> holder;
};

QueriedCanvas QueryOf(RtcCanvasManager* canvases, const CanvasRecord& key) {
  QueriedCanvas out;
  canvases->QueryCanvas(key, [&out](int32_t mode, uint32_t color, void* view,
                                    std::shared_ptr<CanvasObserverHolder> h) {
    out.found = true;
    out.render_mode = mode;
    out.background_color = color;
    out.view = view;
    out.holder = std::move(h);
  });
  return out;
}

class CountingSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override { return true; }
  int getRenderElapse() override { return 0; }
  void release() override { ++released; }
  int released = 0;
};

TEST_F(VideoKitConfigTest, CanvasesAndSinksReachTheCanvasManager) {
  std::shared_ptr<RtcCanvasManager> canvases =
      video()->GetCanvasManager().lock();
  vexortc::VideoCanvas canvas;
  canvas.view = reinterpret_cast<void*>(static_cast<uintptr_t>(0xbeef));
  canvas.render_mode = 2;
  canvas.background_color = 255;
  EXPECT_EQ(kit_.SetLocalVideoCanvas(vexortc::kStreamIndexScreen, canvas), 0);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{view: 0x000000000000beef, isScreen:true, render_mode: fit, "
            "background_color: ff}");
  CanvasRecord key;
  key.is_screen = true;
  QueriedCanvas entry = QueryOf(canvases.get(), key);
  ASSERT_TRUE(entry.found);
  EXPECT_EQ(entry.view, canvas.view);
  EXPECT_EQ(entry.render_mode, 2);
  kit_.UpdateLocalVideoCanvas(vexortc::kStreamIndexScreen,
                              static_cast<vexortc::RenderMode>(4), 0x10);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{isScreen:true,render_mode: unknown, background_color: 10}");
  entry = QueryOf(canvases.get(), key);
  ASSERT_TRUE(entry.found);
  EXPECT_EQ(entry.render_mode, 4);
  EXPECT_EQ(entry.background_color, 0x10u);
  // Stream index 2 is a main-stream record.
  CountingSink sink;
  kit_.SetLocalVideoSink(static_cast<vexortc::StreamIndex>(2), &sink,
                         static_cast<vexortc::IVideoSink::PixelFormat>(5));
  key.is_screen = false;
  entry = QueryOf(canvases.get(), key);
  ASSERT_TRUE(entry.found);
  ASSERT_NE(entry.holder, nullptr);
  EXPECT_EQ(entry.holder->observer(), &sink);
  EXPECT_EQ(entry.holder->format(), 5);
  // Clearing the sink releases it.
  kit_.SetLocalVideoSink(static_cast<vexortc::StreamIndex>(2), nullptr,
                         static_cast<vexortc::IVideoSink::PixelFormat>(5));
  EXPECT_EQ(sink.released, 1);
  EXPECT_EQ(entry.holder->observer(), nullptr);
  size_t records = engine_.ApiCalls().size();
  EXPECT_EQ(kit_.SetPublicStreamVideoCanvas("", canvas), -1);
  EXPECT_EQ(engine_.ApiCalls().size(), records);
  EXPECT_TRUE(engine_.LogContains(
      "SetPublicStreamVideoCanvas failed, with invalid streamid"));
  EXPECT_EQ(kit_.SetPublicStreamVideoCanvas("p1", canvas), 0);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{publicStreamId: p1, view: 0x000000000000beef}");
}

TEST_F(VideoKitConfigTest, MirrorBackgroundAndBeauty) {
  kit_.SetLocalVideoMirrorType(static_cast<vexortc::MirrorType>(2));
  EXPECT_EQ(configer()->GetLocalVideoMirrorType(), 2);
  kit_.SetLocalVideoMirrorMode(static_cast<vexortc::MirrorMode>(2));
  engine_.Flush();
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2), "{mirrorType: 0}");
  EXPECT_EQ(kit_.ReplaceBackground(static_cast<vexortc::BackgroundMode>(2),
                                   static_cast<vexortc::DivideModel>(1)),
            0);
  EXPECT_EQ(configer()->GetBackgroundMode(), 2);
  EXPECT_EQ(configer()->GetBackgroundDivideModel(), 1);
  EXPECT_TRUE(
      engine_.LogContains("ReplaceBackground, mode: 2, divide_model: 1"));
  // No main source exists: beauty is refused, the rotation mode answers 0.
  EXPECT_EQ(kit_.EnableEffectBeauty(true), -1);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 0), "EnableEffectBeauty");
  EXPECT_EQ(ArgInt(engine_.ApiCalls().back(), 1), -1);
  EXPECT_EQ(
      kit_.SetVideoRotationMode(static_cast<vexortc::VideoRotationMode>(2)), 0);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2),
            "{VideoRotationMode:FollowGSensor}");
}

}  // namespace video_kit_test
}  // namespace test
}  // namespace vexo
