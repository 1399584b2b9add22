#include "engine/video_manager/dar_evuro_manager.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/engine/media_manager/video_manager_doubles.h"

namespace vexo {
namespace dar_evuro_manager_test {

using media_manager_test::BusRecordLog;
using media_manager_test::RecordingSource;
using media_manager_test::RecordingTrackFactory;
using Capability = RecordingSource::Capability;

VideoEncodeProfile P(int32_t w, int32_t h, int32_t fps, int32_t kbps = 500) {
  VideoEncodeProfile p;
  p.width = w;
  p.height = h;
  p.fps = fps;
  p.max_send_kbps = kbps;
  p.encode_preference = 1;
  return p;
}

// An engine with the configer, the server configuration and the video
// configuration dispatcher, and a started video manager over recording
// tracks.
class VideoManagerTest : public ::testing::Test {
 protected:
  VideoManagerTest() : bus_({kBusEngineCallback, 0x10012}) {
    CreateLogReportComponent(bus_.engine());
    CreateEngineVpaasConfigComponent(bus_.engine());
    CreateVideoVpaasDispatcherComponent(bus_.engine());
    CreateMediaControlConfigerComponent(bus_.engine());
    configer_ = GetMediaControlConfigerComponent(bus_.engine());
    factory_ = std::make_shared<RecordingTrackFactory>();
  }
  ~VideoManagerTest() override {
    video_.reset();
    configer_.reset();
    DestroyMediaControlConfigerComponent(bus_.engine());
  }
  void Start() {
    video_ = std::make_shared<DarEvuroManager>(bus_.engine(), factory_);
    video_->Startup();
    main_ = factory_->Source(0);
    screen_ = factory_->Source(1);
    ASSERT_TRUE(main_ && screen_);
  }
  // Server values: a device score and capture limits.
  void Server(float score, const VideoCaptureLimits* limits) {
    nbr::NBRMessageFieldMap config;
    config.set(kVideoKeyDeviceScore, nbr::NbrMessageValue::FromFloat(score));
    if (limits) {
      config.set(kVideoKeyCaptureLimits,
                 nbr::NbrMessageValue::FromObject(
                     std::make_shared<VideoCaptureLimits>(*limits),
                     sizeof(VideoCaptureLimits)));
    }
    video_->OnVideoVpaasConfig(config);
  }
  void Capture(int32_t preference, int32_t w, int32_t h, int32_t fps) {
    VideoCaptureSettings settings;
    settings.capture_preference = preference;
    settings.width = w;
    settings.height = h;
    settings.frame_rate = fps;
    configer_->SetVideoCaptureConfig(settings);
    video_->SetCameraCaptureConfig(settings);
  }

  BusRecordLog bus_;
  std::shared_ptr<MediaControlConfiger> configer_;
  std::shared_ptr<RecordingTrackFactory> factory_;
  std::shared_ptr<DarEvuroManager> video_;
  std::shared_ptr<RecordingSource> main_;
  std::shared_ptr<RecordingSource> screen_;
};

TEST(LargestEncodeProfileTest, LongerSideThenFrameRate) {
  struct Case {
    std::vector<VideoEncodeProfile> list;
    int32_t w, h, fps;
  };
  const Case cases[] = {
      {{P(640, 360, 30), P(1280, 720, 15)}, 1280, 720, 15},
      {{P(1280, 720, 15), P(640, 360, 30)}, 1280, 720, 30},
      {{P(1280, 720, 15), P(720, 1280, 20)}, 1280, 720, 20},
      {{P(720, 1280, 10)}, 720, 1280, 10},
      {{}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DarEvuroManager::CaptureSize got =
        DarEvuroManager::LargestEncodeProfile(c.list);
    EXPECT_EQ(got.width, c.w);
    EXPECT_EQ(got.height, c.h);
    EXPECT_EQ(got.frame_rate, c.fps);
  }
}

TEST_F(VideoManagerTest, StartupMakesBothTracks) {
  configer_->SetVideoEncodeProfiles({P(1280, 720, 30)}, false);
  Start();
  auto main_track = factory_->Track(0);
  auto screen_track = factory_->Track(1);
  EXPECT_FALSE(main_track->params.is_screen);
  EXPECT_EQ(main_track->params.content_kind, 0);
  EXPECT_TRUE(screen_track->params.is_screen);
  EXPECT_EQ(screen_track->params.content_kind, 3);
  ASSERT_NE(main_track->params.event_observer, nullptr);
  // The main stream captures the camera at the largest profile.
  EXPECT_EQ(main_->GetMode(), kVideoSourceModeCamera);
  EXPECT_EQ(main_->device_id, "auto");
  EXPECT_EQ(main_->LastCapability(), (Capability{1280, 720, 30, true}));
  ASSERT_FALSE(main_track->profiles.empty());
  EXPECT_EQ(main_track->profiles.back(), configer_->GetVideoEncodeProfiles());
  // The screen starts external with its profile.
  EXPECT_EQ(screen_->GetMode(), kVideoSourceModeExternal);
  EXPECT_EQ(screen_->LastCapability(), (Capability{0, 0, 15, false}));
  EXPECT_EQ(
      screen_track->profiles.back(),
      std::vector<VideoEncodeProfile>{configer_->GetScreenVideoProfile()});
  EXPECT_EQ(factory_->watcher->starts, 1);
  // A second call finds the same tracks; other indexes have none.
  EXPECT_EQ(video_->GetOrCreateLocalVideoTrack(0), main_track);
  EXPECT_EQ(video_->GetOrCreateLocalVideoTrack(2), nullptr);
  EXPECT_EQ(video_->GetLocalVideoSource(1), screen_);
  EXPECT_EQ(video_->GetLocalVideoSource(2), nullptr);

  video_->StartVideoCapture();
  video_->Shutdown();
  EXPECT_EQ(factory_->watcher->stops, 1);
  EXPECT_FALSE(main_->capturing);
  EXPECT_EQ(screen_->stops, 1);
}

TEST_F(VideoManagerTest, NoTrackWhenTheMediaEngineRefuses) {
  factory_->refuse = true;
  video_ = std::make_shared<DarEvuroManager>(bus_.engine(), factory_);
  video_->Startup();
  EXPECT_EQ(video_->GetOrCreateLocalVideoTrack(0), nullptr);
  EXPECT_EQ(video_->GetLocalVideoSource(0), nullptr);
  // Every operation has nothing to act on and answers its neutral value.
  video_->StartVideoCapture();
  video_->SetVideoEncoderConfig({P(640, 360, 15)});
  EXPECT_EQ(
      video_->SendSEIMessage(0, std::make_shared<std::vector<uint8_t>>(1), 0),
      -1);
  EXPECT_TRUE(video_->ApplyCameraById("cam"));
  EXPECT_TRUE(bus_.records().empty());
}

// Automatic capture (preference 0) from the server's limits and the
// device score; manual (1) and encoder-following (2) captures.
TEST_F(VideoManagerTest, CaptureTables) {
  struct Case {
    const char* name;
    float score;
    bool send_limits;
    VideoCaptureLimits limits;
    VideoEncodeProfile profile;
    int32_t preference;
    Capability expected;
  };
  VideoCaptureLimits low_limits;
  low_limits.min_resolution_w = 960;
  low_limits.min_resolution_h = 540;
  low_limits.min_fps = 15;
  VideoCaptureLimits forced;
  forced.max_resolution_w = forced.min_resolution_w = 1280;
  forced.max_resolution_h = forced.min_resolution_h = 720;
  forced.max_fps = 0;
  forced.min_fps = 0;
  const Case cases[] = {
      {"low score, profile above both limits",
       5.0f,
       true,
       low_limits,
       P(1280, 720, 30),
       0,
       {1280, 720, 30, true}},
      {"low score, small profile",
       5.0f,
       true,
       low_limits,
       P(640, 480, 10),
       0,
       {960, 540, 15, true}},
      {"default limits, portrait profile",
       0.0f,
       false,
       VideoCaptureLimits(),
       P(720, 1280, 15),
       0,
       {1280, 720, 15, true}},
      {"score 7 is not low",
       7.0f,
       false,
       VideoCaptureLimits(),
       P(640, 360, 15),
       0,
       {1080, 720, 30, true}},
      {"high score, profile above max",
       9.0f,
       false,
       VideoCaptureLimits(),
       P(1920, 1080, 60),
       0,
       {1920, 1080, 60, true}},
      {"forced limits win",
       9.0f,
       true,
       forced,
       P(640, 360, 15),
       1,
       {1280, 720, 30, false}},
      {"manual",
       9.0f,
       false,
       VideoCaptureLimits(),
       P(640, 360, 15),
       1,
       {800, 600, 24, true}},
      {"encoder profile",
       9.0f,
       false,
       VideoCaptureLimits(),
       P(640, 360, 12),
       2,
       {640, 360, 12, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configer_->SetVideoEncodeProfiles({c.profile}, false);
    factory_ = std::make_shared<RecordingTrackFactory>();
    Start();
    Server(c.score, c.send_limits ? &c.limits : nullptr);
    Capture(c.preference, 800, 600, 24);
    EXPECT_EQ(main_->LastCapability(), c.expected);
  }
}

TEST_F(VideoManagerTest, ServerValuesOfAnotherTypeAreIgnored) {
  Start();
  nbr::NBRMessageFieldMap config;
  config.set(kVideoKeyCaptureLimits, nbr::NbrMessageValue::FromInt32(3));
  config.set(kVideoKeyDeviceScore, nbr::NbrMessageValue::FromInt32(9));
  config.set(kVideoKeyScreenScaleFilter, nbr::NbrMessageValue::FromInt32(1));
  video_->OnVideoVpaasConfig(config);
  DarEvuroManager::ServerCaptureSettings settings =
      video_->server_capture_settings();
  EXPECT_EQ(settings.limits.max_resolution_w, 1080);
  EXPECT_FLOAT_EQ(settings.device_score, 0.0f);
  EXPECT_EQ(settings.limits.low_score, 1);
  EXPECT_EQ(settings.scale_filter_enabled, 0);
}

TEST_F(VideoManagerTest, ExternalMainSourceRefusesCapture) {
  Start();
  video_->StartVideoCapture();
  EXPECT_EQ(main_->starts, 1);
  EXPECT_TRUE(configer_->IsVideoCaptureStarted());
  video_->SetVideoSourceType(0, 1);
  EXPECT_EQ(main_->GetMode(), kVideoSourceModeExternal);
  EXPECT_TRUE(configer_->GetFlag19());
  EXPECT_TRUE(video_->IsExternalSource(false));
  bus_.Take();
  video_->StartVideoCapture();
  video_->StopVideoCapture();
  EXPECT_EQ(main_->starts, 1);
  EXPECT_EQ(main_->stops, 0);
  EXPECT_EQ(bus_.Take(), (std::vector<std::string>{
                             "10002|callback_name=OnWarning|warn=-5008",
                             "10002|callback_name=OnWarning|warn=-5008"}));
  // A camera chosen while the main source is external is refused.
  EXPECT_FALSE(video_->ApplyCameraById("cam-2"));
  EXPECT_EQ(main_->GetMode(), kVideoSourceModeExternal);
  EXPECT_FALSE(video_->SwitchCamera(1));

  // Back to the camera: a chosen camera opens at once while capturing.
  video_->SetVideoSourceType(0, 0);
  EXPECT_FALSE(configer_->GetFlag19());
  EXPECT_TRUE(video_->ApplyCameraById("cam-2"));
  EXPECT_EQ(main_->device_id, "cam-2");
  EXPECT_EQ(main_->starts, 2);
  EXPECT_TRUE(video_->SwitchCamera(1));
  EXPECT_EQ(main_->switches, std::vector<bool>({true}));
}

TEST_F(VideoManagerTest, ScreenStaysExternalUntilSwitched) {
  Start();
  EXPECT_TRUE(video_->IsExternalSource(true));
  video_->SetVideoSourceType(1, 0);
  EXPECT_EQ(screen_->GetMode(), kVideoSourceModeScreen);
  EXPECT_FALSE(video_->IsExternalSource(true));
  video_->SetVideoSourceType(1, 1);
  EXPECT_EQ(screen_->GetMode(), kVideoSourceModeExternal);
}

TEST_F(VideoManagerTest, EncoderConfigAndOrientation) {
  Start();
  auto track = factory_->Track(0);
  const size_t profile_sets = track->profiles.size();
  video_->SetVideoEncoderConfig({});
  EXPECT_EQ(track->profiles.size(), profile_sets);
  // Encoder-following capture: the new largest profile is captured.
  Capture(2, 0, 0, 0);
  video_->SetVideoEncoderConfig({P(960, 540, 20)});
  EXPECT_EQ(track->profiles.back(),
            std::vector<VideoEncodeProfile>{P(960, 540, 20)});
  EXPECT_EQ(video_->GetVideoEncoderConfig(),
            std::vector<VideoEncodeProfile>{P(960, 540, 20)});

  video_->SetVideoOrientation(1);
  EXPECT_EQ(configer_->GetInt45(), 1);
  EXPECT_EQ(main_->orientations, std::vector<int32_t>({1}));
  // The stored value again changes nothing.
  const size_t after = track->profiles.size();
  video_->SetVideoOrientation(1);
  EXPECT_EQ(main_->orientations, std::vector<int32_t>({1}));
  EXPECT_EQ(track->profiles.size(), after);
  // Leaving orientation 1 re-runs the encoder configuration.
  video_->SetVideoOrientation(2);
  EXPECT_GT(track->profiles.size(), after);

  video_->SetLocalVideoMirrorType(3);
  EXPECT_EQ(configer_->GetLocalVideoMirrorType(), 3);
  EXPECT_EQ(main_->mirror_type, 3);
}

TEST_F(VideoManagerTest, ScreenEncoderConfigReachesSourceTrackAndBus) {
  Start();
  nbr::NBRMessageFieldMap config;
  config.set(
      kVideoKeyScreenScaleFilter,
      nbr::NbrMessageValue::FromObject(
          std::make_shared<nbr::NbrStringMessageObject>("LibYUVBox"), 9));
  video_->OnVideoVpaasConfig(config);
  configer_->SetScreenSubVideoProfile({P(640, 360, 5)});
  configer_->SetScreenVideoProfile(P(1280, 720, 10, 1200));
  bus_.Take();
  video_->SetScreenVideoEncoderConfig(P(1280, 720, 10, 1200));
  EXPECT_EQ(screen_->LastCapability(), (Capability{1280, 720, 10, false}));
  EXPECT_EQ(screen_->scale_filter, std::make_pair(1, 3));
  EXPECT_EQ(screen_->controller,
            (std::vector<std::string>{"fps 10", "size 1280x720"}));
  auto track = factory_->Track(1);
  EXPECT_EQ(track->sub_profiles.back(),
            std::vector<VideoEncodeProfile>{P(640, 360, 5)});
  EXPECT_EQ(track->profiles.back(),
            std::vector<VideoEncodeProfile>{P(1280, 720, 10, 1200)});
  EXPECT_EQ(video_->GetScreenVideoEncoderConfig(), P(1280, 720, 10, 1200));
  EXPECT_EQ(bus_.Take(),
            std::vector<std::string>{
                "10012|internal_notify=unknow_conversion|IS_SCREEN=1|"
                "VIDEO_PROFILE_TYPE={{width: 1280, height: 720, fps: 10, "
                "maxSendKbps: 1200, scaleMode: 0, encodePreference: 1, "
                "codec_name: 0, codec_mode: 0}}"});
}

TEST_F(VideoManagerTest, CameraPlugAndUnplugReachTheApplication) {
  Start();
  ASSERT_NE(factory_->watcher, nullptr);
  factory_->watcher->listener->OnVideoDeviceStateChanged("cam-1", 3, 10);
  factory_->watcher->listener->OnVideoDeviceStateChanged("cam-1", 3, 11);
  EXPECT_EQ(bus_.Take(),
            (std::vector<std::string>{
                "10002|callback_name=OnMediaDeviceStateChanged|id=cam-1|"
                "type=VideoCaptureDevice|state=Added|error=OK",
                "10002|callback_name=OnMediaDeviceStateChanged|id=cam-1|"
                "type=VideoCaptureDevice|state=Removed|error=OK"}));
}

TEST_F(VideoManagerTest, ForwardedOperations) {
  // Before the tracks exist: neutral results.
  video_ = std::make_shared<DarEvuroManager>(bus_.engine(), factory_);
  EXPECT_EQ(
      video_->SendSEIMessage(1, std::make_shared<std::vector<uint8_t>>(1), 0),
      -1);
  EXPECT_EQ(
      video_->PushExternalVideoFrame(nbr::NBRVideoFrame::CreateI420(16, 16)),
      0);
  EXPECT_EQ(video_->SetVideoWatermark(0, "a.png", {}), 0);
  video_->Startup();
  main_ = factory_->Source(0);
  screen_ = factory_->Source(1);

  EXPECT_EQ(
      video_->PushExternalVideoFrame(nbr::NBRVideoFrame::CreateI420(16, 16)),
      7);
  EXPECT_EQ(main_->pushed.size(), 1u);
  EXPECT_EQ(video_->PushScreenFrame(nullptr), 0);
  EXPECT_EQ(
      video_->SendSEIMessage(1, std::make_shared<std::vector<uint8_t>>(3), 2),
      0);
  EXPECT_EQ(screen_->sei.back().second, 2);

  // Watermark: success publishes nothing, a failure "OnError".
  bus_.Take();
  EXPECT_EQ(video_->SetVideoWatermark(0, "a.png", {}), 0);
  EXPECT_TRUE(bus_.Take().empty());
  main_->watermark_result = -3;
  EXPECT_EQ(video_->ClearVideoWatermark(0), -3);
  EXPECT_EQ(bus_.Take(),
            std::vector<std::string>{"10002|callback_name=OnError|err=-3"});

  // Views: only the source that shows the view lets go of it.
  int view = 0, other = 0;
  video_->SetLocalVideoRender(0, &view, 2, 0x10);
  EXPECT_EQ(main_->render_mode, 2);
  video_->DetachView(&other);
  EXPECT_EQ(main_->view, &view);
  video_->DetachView(&view);
  EXPECT_EQ(main_->view, nullptr);
  EXPECT_EQ(main_->render_mode, 0);
  EXPECT_EQ(main_->background, 0u);

  video_->MuteLocalVideo(true, true);
  EXPECT_FALSE(factory_->Track(1)->enabled);
  EXPECT_TRUE(factory_->Track(0)->enabled);

  video_->SetWantedCaptureProfile(0, 320, 180, 10, false);
  EXPECT_EQ(main_->frame_rates.back(), std::make_pair(10, true));
  video_->SetWantedCaptureProfile(0, 320, 180, 10, true);
  EXPECT_EQ(main_->LastCapability(), (Capability{320, 180, 10, true}));
}

TEST_F(VideoManagerTest, ProcessorRegistration) {
  Start();
  int processor = 0;
  EXPECT_EQ(video_->RegisterLocalVideoProcessor(&processor, 1), 0);
  ASSERT_NE(main_->processor, nullptr);
  EXPECT_EQ(static_cast<void*>(main_->processor->processor()),
            static_cast<void*>(&processor));
  // An unacceptable format keeps the registered processor.
  int second = 0;
  EXPECT_EQ(video_->RegisterLocalVideoProcessor(&second, 2), -1);
  EXPECT_EQ(static_cast<void*>(main_->processor->processor()),
            static_cast<void*>(&processor));
  EXPECT_EQ(video_->RegisterLocalVideoProcessor(nullptr, 0), 0);
  EXPECT_EQ(main_->processor, nullptr);
}

TEST_F(VideoManagerTest, DecoderConfigsAndKeyFrames) {
  Start();
  vexortc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = "bob";
  EXPECT_EQ(video_->GetVideoDecoderConfig(key), 0);
  video_->SetVideoDecoderConfig(key, 2);
  EXPECT_EQ(video_->GetVideoDecoderConfig(key), 2);
  key.stream_index = vexortc::kStreamIndexScreen;
  EXPECT_EQ(video_->GetVideoDecoderConfig(key), 0);
  // Unknown streams are logged and dropped.
  RTCMediaSteramContextManager streams;
  video_->SetStreamContextManager(&streams);
  video_->RequestRemoteVideoKeyFrame(key);
}

TEST_F(VideoManagerTest, RemoteTracksRenderersAndKeyFrames) {
  Start();
  EXPECT_NE(video_->GetVideoHook(), nullptr);
  auto track = video_->GetOrCreateRemoteVideoTrack("r1");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(video_->GetOrCreateRemoteVideoTrack("r1"), track);
  auto remote = factory_->remote["r1"];
  EXPECT_EQ(remote->starts, 1);
  EXPECT_EQ(video_->FindRemoteVideoTrack("r2"), nullptr);

  int view = 0;
  video_->SetRemoteVideoRender("r1", &view, 2, 0x20);
  EXPECT_EQ(remote->renderer->view, &view);
  EXPECT_EQ(remote->renderer->render_mode, 2);
  EXPECT_EQ(remote->renderer->background, 0x20u);
  video_->SetRemoteTrackFlag("r1", 5);
  EXPECT_EQ(remote->flag, 5);
  video_->SetRemoteVideoRender("r2", &view, 1, 0);  // Unknown: nothing.

  // A view shown by a remote renderer is detached there.
  video_->DetachView(&view);
  EXPECT_EQ(remote->renderer->view, nullptr);

  // Key frames: through the stream context manager's stream id.
  RTCMediaSteramContextManager streams;
  video_->SetStreamContextManager(&streams);
  auto d = std::make_shared<audio_tracks::MediaStreamDescription>();
  d->stream_id = "r1";
  d->room_id = "room";
  d->user_id = "bob";
  streams.AddReceiveStream(d);
  int requests = 0;
  remote->requester->request = [&requests] { ++requests; };
  vexortc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = "bob";
  video_->RequestRemoteVideoKeyFrame(key);
  EXPECT_EQ(requests, 1);
  key.user_id = "eve";
  video_->RequestRemoteVideoKeyFrame(key);
  EXPECT_EQ(requests, 1);
  remote->requester->request = nullptr;
  key.user_id = "bob";
  video_->RequestRemoteVideoKeyFrame(key);

  video_->RemoveRemoteVideoTrack("r1");
  EXPECT_EQ(remote->stops, 1);
  EXPECT_EQ(video_->FindRemoteVideoTrack("r1"), nullptr);
  video_->RemoveRemoteVideoTrack("r1");
  EXPECT_EQ(remote->stops, 1);
}

// The server configuration arrives on the dispatcher's thread while the
// worker queue configures the capture.
TEST_F(VideoManagerTest, ServerValuesWhileConfiguring) {
  Start();
  std::thread server([this] {
    VideoCaptureLimits limits;
    for (int i = 0; i < 200; ++i) {
      limits.max_fps = 20 + i % 10;
      Server(i % 2 ? 5.0f : 9.0f, &limits);
    }
  });
  for (int i = 0; i < 200; ++i) {
    Capture(0, 0, 0, 0);
    video_->SetScreenVideoEncoderConfig(P(1280, 720, 10));
    // A reader sees one whole server configuration, never a mix.
    DarEvuroManager::ServerCaptureSettings seen =
        video_->server_capture_settings();
    if (seen.device_score == 0.0f) {
      EXPECT_EQ(seen.limits.max_fps, 30);
    } else {
      EXPECT_TRUE(seen.device_score == 5.0f || seen.device_score == 9.0f)
          << seen.device_score;
      EXPECT_GE(seen.limits.max_fps, 20);
      EXPECT_LE(seen.limits.max_fps, 29);
    }
  }
  server.join();
  // The last values stay, and a capture configured now gets what they give
  // when applied alone.
  DarEvuroManager::ServerCaptureSettings last =
      video_->server_capture_settings();
  EXPECT_FLOAT_EQ(last.device_score, 5.0f);
  EXPECT_EQ(last.limits.max_fps, 29);
  Capture(0, 0, 0, 0);
  const auto after_race = main_->LastCapability();
  VideoCaptureLimits limits;
  limits.max_fps = 29;
  Server(5.0f, &limits);
  Capture(0, 0, 0, 0);
  EXPECT_EQ(main_->LastCapability(), after_race);
}

}  // namespace dar_evuro_manager_test
}  // namespace vexo
