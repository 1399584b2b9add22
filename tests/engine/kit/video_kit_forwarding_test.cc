// The video kit's screen capture, frame observers, remote video
// configuration and encoded pushes reach their components: the video
// manager's screen source (a recording double), the media manager's
// frame-data observer registry and the room manager.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "engine/kit/video_kit_impl_base.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_manager/remote_video_sink_relay.h"
#include "gtest/gtest.h"
#include "media_engine/video/video_frame_impl.h"
#include "room/manager/room_manager.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/engine/media_manager/video_manager_doubles.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace test {
namespace video_kit_forwarding_test {

using media_manager_test::RecordingSource;
using media_manager_test::RecordingTrackFactory;

// A 16x16 black I420 frame of buildVideoFrame (copied into engine memory).
vexortc::IVideoFrame* BlackFrame() {
  static std::vector<uint8_t> y(16 * 16, 16);
  static std::vector<uint8_t> uv(8 * 8, 128);
  vexortc::VideoFrameDescription d;
  d.frame_type = vexortc::kVideoFrameTypeRawMemory;
  d.pixel_format = vexortc::kVideoPixelFormatI420;
  d.plane_data[0] = y.data();
  d.plane_data[1] = uv.data();
  d.plane_data[2] = uv.data();
  d.plane_stride[0] = 16;
  d.plane_stride[1] = 8;
  d.plane_stride[2] = 8;
  d.width = 16;
  d.height = 16;
  return buildVideoFrame(d);
}

vexortc::IEncodedVideoFrame* EncodedFrame() {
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

// An engine whose video manager's local tracks are recording doubles, with
// a room manager made before the kit.
class VideoKitForwardingTest : public ::testing::Test {
 protected:
  VideoKitForwardingTest()
      : factory_(SetFactory()), rooms_(MakeRooms()), kit_(engine_.engine()) {
    video()->Startup();
  }
  ~VideoKitForwardingTest() override {
    DestroyRoomManager(engine_.engine());
    SetDefaultVideoManagerTrackFactory(nullptr);
  }
  std::shared_ptr<RecordingTrackFactory> SetFactory() {
    auto factory = std::make_shared<RecordingTrackFactory>();
    SetDefaultVideoManagerTrackFactory(factory);
    return factory;
  }
  bool MakeRooms() {
    CreateRoomManager(engine_.engine());
    return true;
  }
  std::shared_ptr<DarEvuroManager> video() {
    return GetMediaManagerComponent(engine_.engine())->GetVideoManager().lock();
  }
  std::shared_ptr<FrameDataObserver> registry() {
    return GetMediaManagerComponent(engine_.engine())
        ->GetFrameDataObserver()
        .lock();
  }
  std::shared_ptr<RecordingSource> screen() { return factory_->Source(1); }
  std::string LastRecord() {
    std::vector<TelemetryCall> calls = engine_.ApiCalls();
    return calls.empty()
               ? std::string()
               : ArgText(calls.back(), 0) + " " + ArgText(calls.back(), 2);
  }

  std::shared_ptr<RecordingTrackFactory> factory_;
  KitTestEngine engine_;
  bool rooms_;
  VideoKitImplBase kit_;
};

// A start switches the screen source to screen capture, hands it the
// source with settings built from the stored screen profile and the
// parameters, and starts it; a stop stops it and makes it external again.
TEST_F(VideoKitForwardingTest, ScreenCaptureStartsAndStopsOnTheScreenSource) {
  vexortc::ScreenVideoEncoderConfig profile;
  profile.width = 1280;
  profile.height = 720;
  profile.frame_rate = 10;
  profile.max_bitrate = 900;
  ASSERT_EQ(kit_.SetScreenVideoEncoderConfig(profile), 0);
  void* windows[2] = {reinterpret_cast<void*>(7), reinterpret_cast<void*>(9)};
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeWindow;
  source.source_id = reinterpret_cast<void*>(0x42);
  source.source_name = "editor";
  source.region_rect = {1, 2, 300, 200};
  vexortc::ScreenCaptureParameters params;
  params.content_hint = 2;
  params.capture_mouse_cursor = vexortc::kMouseCursorCaptureStateOff;
  params.filter_config.excluded_window_list = windows;
  params.filter_config.excluded_window_num = 2;
  params.highlight_config.enable_highlight = true;
  params.highlight_config.border_color = 255;
  params.highlight_config.border_width = 3;
  EXPECT_EQ(kit_.StartScreenVideoCapture(source, params), 0);
  EXPECT_EQ(LastRecord(),
            "StartScreenVideoCapture {sourceInfo: {sourceType: 1, sourceId: "
            "0x0000000000000042}, regionRect: {x: 1, y: 2, width: 300, "
            "height: 200}, captureMouseCursor: {enable: 0}, windowFilter: "
            "{excludedWindowNum: 2}, contentHint: {type: 2}, "
            "highlightConfig: {enable: 1, corlor: 255, width: 3}}");
  engine_.Flush();
  std::shared_ptr<RecordingSource> s = screen();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetMode(), kVideoSourceModeScreen);
  EXPECT_EQ(s->types.back(), 0);
  ASSERT_EQ(s->screen_sources.size(), 1u);
  const vexortc::ScreenCaptureSourceInfo& taken = s->screen_sources[0].first;
  const ScreenCaptureSettings& settings = s->screen_sources[0].second;
  EXPECT_EQ(taken.type, vexortc::kScreenCaptureSourceTypeWindow);
  EXPECT_EQ(taken.source_id, reinterpret_cast<void*>(0x42));
  // The caller's texts are not kept.
  EXPECT_EQ(taken.source_name, nullptr);
  EXPECT_EQ(settings.width, 1280);
  EXPECT_EQ(settings.height, 720);
  EXPECT_EQ(settings.frame_rate, 10);
  EXPECT_FALSE(settings.capture_cursor);
  EXPECT_EQ(settings.excluded_windows, std::vector<uint64_t>({7, 9}));
  EXPECT_TRUE(settings.highlight_enable);
  EXPECT_EQ(settings.highlight_color, 255u);
  EXPECT_EQ(settings.highlight_width, 3);
  EXPECT_EQ(settings.content_hint, 2);
  // The region of the source info is recorded, not applied.
  EXPECT_EQ(settings.region_width, 0);
  EXPECT_EQ(settings.region_height, 0);
  EXPECT_TRUE(s->capturing);
  EXPECT_EQ(s->starts, 1);

  s->capture_context = std::make_shared<int>(1);
  kit_.StopScreenVideoCapture();
  EXPECT_EQ(LastRecord(), "StopScreenVideoCapture ");
  engine_.Flush();
  EXPECT_FALSE(s->capturing);
  EXPECT_EQ(s->GetMode(), kVideoSourceModeExternal);
  EXPECT_EQ(s->types.back(), 1);
  EXPECT_EQ(s->capture_context, nullptr);
}

// The older entries pick the source from their arguments and crop to the
// region they are given; ids that are no number start nothing.
TEST_F(VideoKitForwardingTest, OlderEntriesChooseTheirSource) {
  struct Case {
    const char* name;
    int (*start)(VideoKitImplBase&,
                 const char*,
                 const vexortc::Rectangle&,
                 const vexortc::ScreenCaptureParameters&);
    const char* id;
    int result;
    vexortc::ScreenCaptureSourceType type;
    uintptr_t source_id;
  };
  auto by_id = [](VideoKitImplBase& kit, const char* id,
                  const vexortc::Rectangle& r,
                  const vexortc::ScreenCaptureParameters& p) {
    return kit.StartScreenCaptureById(id, r, p);
  };
  auto display = [](VideoKitImplBase& kit, const char* id,
                    const vexortc::Rectangle& r,
                    const vexortc::ScreenCaptureParameters& p) {
    return kit.SetScreenCapture(id, r, p);
  };
  auto whole = [](VideoKitImplBase& kit, const char*,
                  const vexortc::Rectangle& r,
                  const vexortc::ScreenCaptureParameters& p) {
    return kit.StartScreenCaptureOfDefaultSource(0, r, p);
  };
  const Case cases[] = {
      {"window", by_id, "123", 0, vexortc::kScreenCaptureSourceTypeWindow, 123},
      {"display", display, "2", 0, vexortc::kScreenCaptureSourceTypeScreen, 2},
      {"whole screen", whole, nullptr, 0,
       vexortc::kScreenCaptureSourceTypeScreen, static_cast<uintptr_t>(-1)},
      {"null window id", by_id, nullptr, -1,
       vexortc::kScreenCaptureSourceTypeUnknown, 0},
      {"empty display id", display, "", -1,
       vexortc::kScreenCaptureSourceTypeUnknown, 0},
      {"not a number", by_id, "12a", -1,
       vexortc::kScreenCaptureSourceTypeUnknown, 0},
      {"beyond 64 bits", display, "18446744073709551616", -1,
       vexortc::kScreenCaptureSourceTypeUnknown, 0},
  };
  const vexortc::Rectangle region = {10, 20, 320, 180};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<RecordingSource> s = screen();
    const size_t before = s->screen_sources.size();
    EXPECT_EQ(c.start(kit_, c.id, region, vexortc::ScreenCaptureParameters()),
              c.result);
    engine_.Flush();
    if (c.result != 0) {
      EXPECT_EQ(s->screen_sources.size(), before);
      continue;
    }
    ASSERT_EQ(s->screen_sources.size(), before + 1);
    const auto& taken = s->screen_sources.back();
    EXPECT_EQ(taken.first.type, c.type);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(taken.first.source_id), c.source_id);
    EXPECT_EQ(taken.second.region_x, 10);
    EXPECT_EQ(taken.second.region_y, 20);
    EXPECT_EQ(taken.second.region_width, 320);
    EXPECT_EQ(taken.second.region_height, 180);
    // The default parameters capture the cursor.
    EXPECT_TRUE(taken.second.capture_cursor);
  }
}

TEST_F(VideoKitForwardingTest, GroupAndContextEntriesStartNothing) {
  EXPECT_EQ(kit_.StartScreenCaptureOfGroup(0, "g1",
                                           vexortc::ScreenCaptureParameters()),
            -1);
  EXPECT_EQ(LastRecord(), "StartScreenVideoCapture {group_id: g1}");
  EXPECT_EQ(kit_.StartScreenCaptureOfGroup(0, nullptr,
                                           vexortc::ScreenCaptureParameters()),
            -1);
  EXPECT_EQ(LastRecord(), "StartScreenVideoCapture {group_id: }");
  EXPECT_EQ(
      kit_.StartScreenVideoCaptureWithContext(reinterpret_cast<void*>(0xab)),
      -1);
  EXPECT_EQ(LastRecord(),
            "StartScreenVideoCapture {context: 0x00000000000000ab}");
  engine_.Flush();
  EXPECT_TRUE(screen()->screen_sources.empty());
  EXPECT_EQ(screen()->starts, 0);
}

// The updates reach the screen source in posting order; the parameters
// update runs filter, highlight and cursor in that order.
TEST_F(VideoKitForwardingTest, UpdatesReachTheScreenSource) {
  kit_.UpdateScreenCaptureRegion({5, 6, 70, 80});
  vexortc::HighlightConfig highlight;
  highlight.enable_highlight = false;
  highlight.border_color = 4294967295u;
  highlight.border_width = 2;
  kit_.UpdateScreenCaptureHighlightConfig(highlight);
  EXPECT_EQ(LastRecord(),
            "UpdateScreenCaptureHighlightConfig {highlightConfig: {enable: 0, "
            "corlor: 4294967295, width: 2}}");
  kit_.UpdateScreenCaptureMouseCursor(vexortc::kMouseCursorCaptureStateOff);
  EXPECT_EQ(LastRecord(),
            "UpdateScreenCaptureMouseCursor {captureMouseCursor: {enable: 0}}");
  // A null list with a count is recorded with the count and hands over
  // no ids.
  vexortc::ScreenFilterConfig filter;
  filter.excluded_window_num = 3;
  kit_.UpdateScreenCaptureFilterConfig(filter);
  EXPECT_EQ(LastRecord(),
            "UpdateScreenCaptureFilterConfig {windowFilter: "
            "{excludedWindowNum: 3}}");
  void* windows[1] = {reinterpret_cast<void*>(11)};
  vexortc::ScreenCaptureParameters params;
  params.filter_config.excluded_window_list = windows;
  params.filter_config.excluded_window_num = 1;
  EXPECT_EQ(kit_.UpdateScreenCaptureParameters(params), 0);
  EXPECT_EQ(LastRecord(),
            "UpdateScreenCaptureParameters {captureParams: "
            "{captureMouseCursor: 1, excludedWindowNum: 1, highlightConfig: "
            "{enable: 1, corlor: 4280929443, width: 4}}}");
  engine_.Flush();
  EXPECT_EQ(
      screen()->screen_calls,
      std::vector<std::string>({"region 5,6,70,80", "highlight 0,4294967295,2",
                                "cursor 1", "windows", "windows 11",
                                "highlight 1,4280929443,4", "cursor 0"}));
  EXPECT_TRUE(engine_.LogContains("UpdateScreenCaptureParameters"));
}

// An update without a running capture is dropped with a warning line.
TEST_F(VideoKitForwardingTest, UpdateWithoutACaptureIsLogged) {
  screen()->screen_update_result = false;
  kit_.UpdateScreenCaptureRegion({0, 0, 1, 1});
  engine_.Flush();
  EXPECT_TRUE(engine_.LogContains(
      "UpdateScreenCaptureRegion dropped: no running screen capture"));
}

// A pushed screen frame goes to the screen source and the engine releases
// the frame object; frames not of buildVideoFrame are refused.
TEST_F(VideoKitForwardingTest, PushedScreenFramesReachTheScreenSource) {
  EXPECT_FALSE(kit_.PushScreenCaptureFrame(nullptr));
  vexortc::IVideoFrame* frame = BlackFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(kit_.PushScreenCaptureFrame(frame));
  ASSERT_EQ(screen()->pushed.size(), 1u);
  EXPECT_EQ(screen()->pushed[0]->width(), 16);
  EXPECT_TRUE(factory_->Source(0)->pushed.empty());
  // The source's refusal is the kit's answer.
  screen()->push_result = 0;
  EXPECT_FALSE(kit_.PushScreenCaptureFrame(BlackFrame()));
}

// A source fed by the camera takes no pushed frames: the push is refused
// (and the frame released) instead of being reported as taken, with one log
// line for a run of refusals; the external source takes them again.
TEST_F(VideoKitForwardingTest, PushesIntoTheCameraSourceAreRefused) {
  kit_.SetVideoSourceType(vexortc::kStreamIndexMain,
                          vexortc::kVideoSourceTypeInternal);
  engine_.Flush();
  EXPECT_FALSE(kit_.PushExternalVideoFrame(BlackFrame()));
  EXPECT_FALSE(kit_.PushExternalVideoFrame(BlackFrame()));
  EXPECT_TRUE(factory_->Source(0)->pushed.empty());
  EXPECT_TRUE(engine_.LogContains(
      "PushExternalVideoFrame: refused, the source is not external"));
  kit_.SetVideoSourceType(vexortc::kStreamIndexMain,
                          vexortc::kVideoSourceTypeExternal);
  engine_.Flush();
  EXPECT_TRUE(kit_.PushExternalVideoFrame(BlackFrame()));
  EXPECT_EQ(factory_->Source(0)->pushed.size(), 1u);
}

// The registrations reach the media manager's registry: its deliveries
// call the registered observers.
TEST_F(VideoKitForwardingTest, ObserversAreRegisteredWithTheRegistry) {
  class FrameObserver : public vexortc::IVideoFrameObserver {
   public:
    bool onLocalScreenFrame(vexortc::IVideoFrame*) override { return true; }
    bool onLocalVideoFrame(vexortc::IVideoFrame* frame) override {
      widths.push_back(frame->width());
      return true;
    }
    bool onRemoteScreenFrame(const char*,
                             const char*,
                             vexortc::IVideoFrame*) override {
      return true;
    }
    bool onRemoteVideoFrame(const char*,
                            const char*,
                            vexortc::IVideoFrame*) override {
      return true;
    }
    bool onMergeFrame(const char*,
                      const char*,
                      vexortc::IVideoFrame*) override {
      return true;
    }
    std::vector<int> widths;
  } frames;
  class Metadata : public vexortc::IMetadataObserver {
   public:
    bool onProvideMetadata(vexortc::MetadataRecord& record) override {
      record.data[0] = 0x5a;
      record.size = 1;
      return true;
    }
    void onReceiveMetadata(const char*,
                           const char*,
                           const vexortc::MetadataRecord&) override {}
  } metadata;
  class RemoteEncoded : public vexortc::IRemoteEncodedVideoFrameObserver {
   public:
    void onRemoteEncodedVideoFrame(
        const vexortc::RemoteStreamKey& key,
        const vexortc::IEncodedVideoFrame& frame) override {
      users.push_back(key.user_id ? key.user_id : "");
      sizes.push_back(frame.dataSize());
    }
    std::vector<std::string> users;
    std::vector<int> sizes;
  } remote;

  kit_.RegisterVideoFrameObserver(&frames);
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 0),
            "RegisterVideoFrameObserver");
  EXPECT_TRUE(engine_.LogContains(
      "RegisterVideoFrameObserver, VideoFrameObserver: 0x"));
  kit_.RegisterMetadataObserver(&metadata);
  EXPECT_TRUE(
      engine_.LogContains("RegisterMetadataObserver, VideoFrameObserver0x"));
  EXPECT_TRUE(kit_.RegisterRemoteEncodedVideoFrameObserver(&remote));

  std::shared_ptr<FrameDataObserver> observers = registry();
  ASSERT_TRUE(observers);
  vexortc::IVideoFrame* built = BlackFrame();
  EXPECT_TRUE(observers->OnLocalVideoFrame(
      0, static_cast<VideoFrameImpl*>(built)->TakeFrame()));
  built->release();
  EXPECT_EQ(frames.widths, std::vector<int>({16}));

  uint8_t* data = nullptr;
  int size = 0;
  EXPECT_TRUE(observers->CollectMetadata(0, &data, &size, 5));
  ASSERT_EQ(size, 1);
  EXPECT_EQ(data[0], 0x5a);

  GetMediaManagerComponent(engine_.engine())
      ->GetStreamContextManager()
      ->AddReceiveStream(std::make_shared<MediaStreamRecord>(
          MakeStreamRecord("remote-main", "room", "peer", 0)));
  vexortc::IEncodedVideoFrame* encoded = EncodedFrame();
  EXPECT_TRUE(observers->DeliverRemoteEncodedVideoFrame(
      "remote-main", static_cast<EncodedVideoFrameImpl*>(encoded)->TakeUnit()));
  encoded->release();
  EXPECT_EQ(remote.users, std::vector<std::string>({"peer"}));
  EXPECT_EQ(remote.sizes, std::vector<int>({4}));

  // Null unregisters.
  kit_.RegisterVideoFrameObserver(nullptr);
  kit_.RegisterMetadataObserver(nullptr);
  EXPECT_TRUE(kit_.RegisterRemoteEncodedVideoFrameObserver(nullptr));
  built = BlackFrame();
  EXPECT_FALSE(observers->OnLocalVideoFrame(
      0, static_cast<VideoFrameImpl*>(built)->TakeFrame()));
  built->release();
  EXPECT_FALSE(observers->CollectMetadata(0, &data, &size, 6));
  encoded = EncodedFrame();
  EXPECT_FALSE(observers->DeliverRemoteEncodedVideoFrame(
      "remote-main", static_cast<EncodedVideoFrameImpl*>(encoded)->TakeUnit()));
  encoded->release();
  EXPECT_EQ(frames.widths.size(), 1u);
  EXPECT_EQ(remote.users.size(), 1u);
}

// The renderer the rooms get for a subscribed stream shows each decoded
// frame to the video frame observer registered through the kit, as the
// remote user's video or screen frame, whether or not a sink is set.
TEST_F(VideoKitForwardingTest, RemoteRenderersFeedTheVideoFrameObserver) {
  class Observer : public vexortc::IVideoFrameObserver {
   public:
    bool onLocalScreenFrame(vexortc::IVideoFrame*) override { return false; }
    bool onLocalVideoFrame(vexortc::IVideoFrame*) override { return false; }
    bool onRemoteScreenFrame(const char* room,
                             const char* user,
                             vexortc::IVideoFrame* frame) override {
      seen.push_back(std::string("screen ") + room + " " + user + " " +
                     std::to_string(frame->width()));
      return true;
    }
    bool onRemoteVideoFrame(const char* room,
                            const char* user,
                            vexortc::IVideoFrame* frame) override {
      seen.push_back(std::string("video ") + room + " " + user + " " +
                     std::to_string(frame->width()));
      return true;
    }
    bool onMergeFrame(const char*,
                      const char*,
                      vexortc::IVideoFrame*) override {
      return false;
    }
    std::vector<std::string> seen;
  } observer;
  std::shared_ptr<nbr::NBRVideoRender> main =
      MakeRemoteVideoSinkRelay(engine_.engine(), "r1", "peer", 0);
  std::shared_ptr<nbr::NBRVideoRender> shared =
      MakeRemoteVideoSinkRelay(engine_.engine(), "r1", "peer", 1);
  ASSERT_TRUE(main && shared);
  auto frame_of = [] {
    vexortc::IVideoFrame* built = BlackFrame();
    std::unique_ptr<nbr::NBRVideoFrame> frame =
        static_cast<VideoFrameImpl*>(built)->TakeFrame();
    built->release();
    return frame;
  };
  // Nothing registered: the frames go nowhere.
  main->OnFrame(frame_of());
  kit_.RegisterVideoFrameObserver(&observer);
  main->OnFrame(frame_of());
  shared->OnFrame(frame_of());
  kit_.RegisterVideoFrameObserver(nullptr);
  main->OnFrame(frame_of());
  EXPECT_EQ(observer.seen, std::vector<std::string>(
                               {"video r1 peer 16", "screen r1 peer 16"}));
}

// The remote video configuration reaches the room manager unless it says
// nothing (no user, no size).
TEST_F(VideoKitForwardingTest, RemoteVideoConfigReachesTheRoomManager) {
  std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_.engine()).lock();
  ASSERT_TRUE(rooms);
  vexortc::RemoteVideoConfig config;
  config.framerate = 15;
  config.resolution_width = 640;
  config.resolution_height = 360;
  kit_.SetRemoteVideoConfig("u1", config);
  EXPECT_EQ(LastRecord(),
            "SetRemoteVideoConfig {user_id: u1, remote_video_config: "
            "{framerate: 15, width: 640, height: 360}}");
  engine_.Flush();
  RoomSettings settings = rooms->GetRoomSettings();
  EXPECT_EQ(settings.default_remote_video_user_id, "u1");
  EXPECT_EQ(settings.default_remote_video_config.framerate, 15);
  EXPECT_EQ(settings.default_remote_video_config.width, 640);
  EXPECT_EQ(settings.default_remote_video_config.height, 360);

  vexortc::RemoteVideoConfig empty;
  kit_.SetRemoteVideoConfig(nullptr, empty);
  engine_.Flush();
  EXPECT_EQ(rooms->GetRoomSettings().default_remote_video_user_id, "u1");
  // A size alone is enough: every user's default.
  vexortc::RemoteVideoConfig wide;
  wide.resolution_width = 1280;
  kit_.SetRemoteVideoConfig("", wide);
  engine_.Flush();
  settings = rooms->GetRoomSettings();
  EXPECT_EQ(settings.default_remote_video_user_id, "");
  EXPECT_EQ(settings.default_remote_video_config.width, 1280);
}

// The main stream's encoded push takes the unit to layer 0 of the main
// source and answers the source's result.
TEST_F(VideoKitForwardingTest, EncodedFrameOfMainReachesTheMainSource) {
  EXPECT_EQ(kit_.PushExternalEncodedVideoFrameOfMain(nullptr), 0);
  vexortc::IEncodedVideoFrame* frame = EncodedFrame();
  EXPECT_EQ(kit_.PushExternalEncodedVideoFrameOfMain(frame), 1);
  EXPECT_EQ(frame->dataSize(), 0);
  std::shared_ptr<RecordingSource> main = factory_->Source(0);
  EXPECT_EQ(main->encoded_layers, std::vector<int32_t>({0}));
  ASSERT_EQ(main->encoded.size(), 1u);
  EXPECT_EQ(main->encoded[0]->size(), 4u);
  EXPECT_TRUE(screen()->encoded.empty());
  main->encoded_result = 0;
  vexortc::IEncodedVideoFrame* second = EncodedFrame();
  EXPECT_EQ(kit_.PushExternalEncodedVideoFrameOfMain(second), 0);
  frame->release();
  second->release();
}

// The stream form: the main stream stores the list under version "v1";
// the screen stream takes the first entry as its profile.
TEST_F(VideoKitForwardingTest, StreamFormOfTheEncoderConfig) {
  vexortc::VideoEncoderConfig list[2];
  list[0].width = 1280;
  list[0].height = 720;
  list[0].frame_rate = 30;
  list[0].max_bitrate = 1500;
  list[1].width = 640;
  list[1].height = 360;
  list[1].frame_rate = 15;
  list[1].max_bitrate = 600;
  EXPECT_EQ(kit_.SetVideoEncoderConfig(vexortc::kStreamIndexMain, list, 2), 0);
  EXPECT_NE(LastRecord().find("api_version: v1"), std::string::npos)
      << LastRecord();
  engine_.Flush();
  std::vector<VideoEncodeProfile> profiles = video()->GetVideoEncoderConfig();
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].width, 1280);
  EXPECT_EQ(profiles[1].fps, 15);
  // The main stream's checks hold: the order is by falling pixel count.
  std::swap(list[0], list[1]);
  EXPECT_EQ(kit_.SetVideoEncoderConfig(vexortc::kStreamIndexMain, list, 2), -1);
  EXPECT_EQ(kit_.SetVideoEncoderConfig(vexortc::kStreamIndexMain, nullptr, 1),
            -1);

  EXPECT_EQ(kit_.SetVideoEncoderConfig(vexortc::kStreamIndexScreen, list, 0),
            0);
  engine_.Flush();
  EXPECT_EQ(video()->GetScreenVideoEncoderConfig().width, 640);
  EXPECT_EQ(video()->GetScreenVideoEncoderConfig().fps, 15);
  EXPECT_EQ(kit_.SetVideoEncoderConfig(vexortc::kStreamIndexScreen, nullptr, 1),
            -1);
}

// No hardware device context exists on this platform: whatever is given
// is refused after the record.
TEST_F(VideoKitForwardingTest, HardwareDeviceContextIsRefused) {
  EXPECT_EQ(kit_.SetVideoSourceHWDeviceContext(nullptr), -1);
  int not_a_context = 0;
  EXPECT_EQ(kit_.SetVideoSourceHWDeviceContext(&not_a_context), -1);
  EXPECT_EQ(LastRecord(), "SetVideoSourceHWDeviceContext ");
  engine_.Flush();
  EXPECT_EQ(video()->GetHardwareDeviceContext(), nullptr);
}

// Without a media manager the getters answer null and the pushes and
// registrations fail, each after its record; posted work does nothing.
TEST(VideoKitForwardingGoneTest, NothingBehindTheKit) {
  KitTestEngine engine(false);
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine.engine());
  VideoKitImplBase kit(engine.engine());
  EXPECT_EQ(kit.GetScreenCaptureSourceList(), nullptr);
  EXPECT_EQ(kit.GetThumbnail(vexortc::kScreenCaptureSourceTypeScreen, nullptr,
                             100, 100),
            nullptr);
  EXPECT_EQ(kit.GetWindowAppIcon(nullptr, 64, 64), nullptr);
  // Refused, and released by the engine all the same (AddressSanitizer
  // reports a leak otherwise).
  EXPECT_FALSE(kit.PushScreenCaptureFrame(BlackFrame()));
  vexortc::IEncodedVideoFrame* encoded = EncodedFrame();
  EXPECT_EQ(kit.PushExternalEncodedVideoFrameOfMain(encoded), 0);
  EXPECT_EQ(encoded->dataSize(), 4);
  encoded->release();
  EXPECT_FALSE(kit.RegisterRemoteEncodedVideoFrameObserver(nullptr));
  EXPECT_EQ(kit.StartScreenVideoCapture(vexortc::ScreenCaptureSourceInfo(),
                                        vexortc::ScreenCaptureParameters()),
            0);
  kit.StopScreenVideoCapture();
  engine.Flush();
  std::vector<TelemetryCall> calls = engine.ApiCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(ArgText(calls[0], 0), "GetScreenCaptureSourceList");
  EXPECT_EQ(ArgText(calls[1], 0), "GetThumbnail");
  EXPECT_EQ(ArgText(calls[1], 2), "{type: 2}");
  EXPECT_EQ(ArgText(calls[2], 0), "GetWindowAppIcon");
  EXPECT_FALSE(engine.LogContains("not available"));
}

}  // namespace video_kit_forwarding_test
}  // namespace test
}  // namespace vexo
