#include "engine/media_manager/rtc_media_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio_mixing/audio_effect_player.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/audio_mixing/audio_mixing_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/permissions/media_permission.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "modules/rtc_media/video_processing/video_mixer.h"
#include "stats/traces/video_track_report.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/engine/media_manager/video_manager_doubles.h"

namespace vexo {
namespace {

using media_manager_test::BusRecordLog;
using media_manager_test::RecordingTrackFactory;

// Records what the media manager asks of the recording.
class RecordingMuxerDouble : public RecordingMuxerManager,
                             public IRecordingVideoObserver {
 public:
  void Init() override { Log("Init"); }
  void Shutdown() override { Log("Shutdown"); }
  void StartRecording(const RecordingRequest& r) override {
    Log("Start " + std::to_string(r.stream_index) + " " +
        std::to_string(r.recording_type));
  }
  void StopRecording(int32_t index) override {
    Log("Stop " + std::to_string(index));
  }
  IRecordingVideoObserver* GetRecordingVideoObserver() override { return this; }
  void OnRecordingVideoFrame(int index,
                             const vexortc::IEncodedVideoFrame&) override {
    ++frames[index];
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(calls_);
    return taken;
  }
  std::atomic<int> frames[2] = {{0}, {0}};

 private:
  void Log(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class RecordingMixer : public VideoMixer {
 public:
  std::vector<std::string> calls;
  std::vector<int32_t> widths;
  vexortc::IVideoSink* sink = nullptr;

 protected:
  int32_t DoStart(const ClientMixConfig& config,
                  vexortc::IVideoSink* video_sink) override {
    calls.push_back("start");
    widths.push_back(config.width);
    sink = video_sink;
    return 0;
  }
  int32_t DoUpdate(const ClientMixConfig& config) override {
    calls.push_back("update");
    widths.push_back(config.width);
    return 0;
  }
  void DoStop() override { calls.push_back("stop"); }
};

class MixingSinkDouble : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override { return true; }
  int getRenderElapse() override { return 0; }
  void release() override {}
};

// The start-video-mixing parameters as the local control messager posts
// them: the layout record and the sink pointer.
void AddVideoMixingParams(BusMessage* message,
                          int32_t width,
                          vexortc::IVideoSink* sink) {
  ClientMixConfig config;
  config.width = width;
  message->AddParam(
      "video_param",
      std::make_shared<BusParam>(std::make_shared<ClientMixConfig>(config),
                                 std::make_shared<std::string>("layout")));
  message->AddParam(
      "video_sink",
      std::make_shared<BusParam>(std::make_shared<vexortc::IVideoSink*>(sink),
                                 std::make_shared<std::string>("sink")));
}

class DoubleVideoFactory : public VideoManagerFactory {
 public:
  DoubleVideoFactory(std::shared_ptr<RecordingTrackFactory> tracks,
                     RecordingMixer** mixer)
      : tracks_(std::move(tracks)), mixer_(mixer) {}
  std::shared_ptr<DarEvuroManager> Create(
      const EngineContextRef& engine) override {
    auto video = std::make_shared<DarEvuroManager>(engine, tracks_);
    auto mixer = std::make_unique<RecordingMixer>();
    *mixer_ = mixer.get();
    video->SetVideoMixer(std::move(mixer));
    return video;
  }

 private:
  std::shared_ptr<RecordingTrackFactory> tracks_;
  RecordingMixer** mixer_;
};

class ContextDouble : public ScreenCaptureContext {
 public:
  int SetConfig(const std::string& c) override {
    config = c;
    return 0;
  }
  void Stop() override { ++stops; }
  void SendMessage(const char* data, unsigned length) override {
    messages.emplace_back(data, length);
  }
  std::string config;
  int stops = 0;
  std::vector<std::string> messages;
};

class RtcMediaManagerTest : public ::testing::Test {
 protected:
  RtcMediaManagerTest()
      : log_({kBusEngineCallback}),
        tracks_(std::make_shared<RecordingTrackFactory>()) {
    CreateMediaControlConfigerComponent(engine());
    muxer_ = std::make_shared<RecordingMuxerDouble>();
    manager_ = MakeManager();
    manager_->Startup();
  }
  ~RtcMediaManagerTest() override {
    manager_.reset();
    DestroyMediaControlConfigerComponent(engine());
  }
  std::shared_ptr<RtcMediaManager> MakeManager() {
    auto muxer = muxer_;
    return std::make_shared<RtcMediaManager>(
        engine(), MakeDefaultAudioManagerFactory(engine()),
        std::make_unique<DoubleVideoFactory>(tracks_, &mixer_),
        [muxer](const EngineContextRef&, RTCMediaSteramContextManager*) {
          return muxer;
        });
  }
  const EngineContextRef& engine() { return log_.engine(); }
  void Flush() {
    EngineContextRef engine = log_.engine();
    WeakQueueRef(engine.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync([] {});
  }
  std::shared_ptr<DarEvuroManager> video() {
    return manager_->GetVideoManager().lock();
  }
  std::shared_ptr<RtcAudioManager> audio() {
    return manager_->GetAudioManager().lock();
  }
  std::shared_ptr<audio_tracks::MediaStreamDescription> Description(
      const std::string& id,
      const std::string& room,
      const std::string& user,
      int index) {
    auto d = std::make_shared<audio_tracks::MediaStreamDescription>();
    d->stream_id = id;
    d->room_id = room;
    d->user_id = user;
    d->stream_index = index;
    return d;
  }
  bool ScreenConfigerFlag() {
    return GetMediaControlConfigerComponent(engine())->IsScreenCaptureActive();
  }

  BusRecordLog log_;
  std::shared_ptr<RecordingTrackFactory> tracks_;
  std::shared_ptr<RecordingMuxerDouble> muxer_;
  RecordingMixer* mixer_ = nullptr;
  std::shared_ptr<RtcMediaManager> manager_;
};

std::unique_ptr<nbr::NBREncodedVideoUnit> KeyUnit() {
  auto unit = std::make_unique<nbr::NBREncodedVideoUnit>();
  unit->set_picture_type(1);
  return unit;
}

// Two recordings: stopping the screen's keeps the main stream's video and
// audio; the flag, the observer of kind 6 and the tap go only with the last
// video recording and the main stream's stop respectively.
TEST_F(RtcMediaManagerTest, TwoRecordingsStopOneAtATime) {
  ASSERT_TRUE(manager_->CreateLocalStream(Description("main", "r", "u", 0)));
  ASSERT_TRUE(manager_->CreateLocalStream(Description("scr", "r", "u", 1)));
  std::shared_ptr<FrameDataObserver> registry =
      manager_->GetFrameDataObserver().lock();
  ASSERT_TRUE(registry);
  EXPECT_EQ(muxer_->Take(), std::vector<std::string>({"Init"}));

  RecordingRequest main;
  main.stream_index = 0;
  main.recording_type = 2;
  RecordingRequest screen;
  screen.stream_index = 1;
  screen.recording_type = 1;
  manager_->StartRecording(main);
  manager_->StartRecording(screen);
  EXPECT_TRUE(manager_->recording());
  EXPECT_EQ(muxer_->Take(),
            std::vector<std::string>({"Start 0 2", "Start 1 1"}));

  manager_->StopRecording(1);
  EXPECT_TRUE(manager_->recording());
  EXPECT_EQ(muxer_->Take(), std::vector<std::string>({"Stop 1"}));
  registry->OnLocalEncodedVideoFrame("main", KeyUnit());
  EXPECT_EQ(muxer_->frames[0].load(), 1);

  manager_->StopRecording(0);
  EXPECT_FALSE(manager_->recording());
  EXPECT_EQ(muxer_->Take(), std::vector<std::string>({"Stop 0"}));
  registry->OnLocalEncodedVideoFrame("main", KeyUnit());
  EXPECT_EQ(muxer_->frames[0].load(), 1);
}

TEST_F(RtcMediaManagerTest, MainStopFirstKeepsScreenVideo) {
  ASSERT_TRUE(manager_->CreateLocalStream(Description("scr", "r", "u", 1)));
  RecordingRequest main;
  main.recording_type = 0;  // audio only: no video observer
  RecordingRequest screen;
  screen.stream_index = 1;
  screen.recording_type = 1;
  manager_->StartRecording(screen);
  manager_->StartRecording(main);
  muxer_->Take();
  manager_->StopRecording(0);
  EXPECT_TRUE(manager_->recording());
  EXPECT_EQ(muxer_->Take(), std::vector<std::string>({"Stop 0"}));
  manager_->GetFrameDataObserver().lock()->OnLocalEncodedVideoFrame("scr",
                                                                    KeyUnit());
  EXPECT_EQ(muxer_->frames[1].load(), 1);
  // A stream that is not recorded stops nothing else.
  manager_->StopRecording(0);
  EXPECT_EQ(muxer_->Take(), std::vector<std::string>({"Stop 0"}));
}

TEST_F(RtcMediaManagerTest, RecordingWithoutMuxerIsRefused) {
  auto manager = std::make_shared<RtcMediaManager>(
      engine(), nullptr, nullptr,
      [](const EngineContextRef&, RTCMediaSteramContextManager*) {
        return std::shared_ptr<RecordingMuxerManager>();
      });
  EXPECT_EQ(manager->GetMuxerManager(), nullptr);
  manager->StartRecording(RecordingRequest());
  EXPECT_FALSE(manager->recording());
}

TEST_F(RtcMediaManagerTest, EncodedVideoFlagFollowsObserver) {
  manager_->EnableLocalEncodedVideoCallback(true);
  EXPECT_TRUE(manager_->local_encoded_video_enabled());
  manager_->EnableLocalEncodedVideoCallback(false);
  EXPECT_FALSE(manager_->local_encoded_video_enabled());
}

// The edge table of screen capture control.
TEST_F(RtcMediaManagerTest, BundleStartWithoutExtensionConfigPublishes) {
  log_.Take();
  EXPECT_EQ(manager_->StartScreenCapture(2, "bundle"), -1);
  EXPECT_EQ(manager_->screen_capture_type(), 0);
  std::vector<std::string> records = log_.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("id=screen_capture_video"), std::string::npos);
  EXPECT_NE(records[0].find("OnMediaDeviceStateChanged"), std::string::npos);
  manager_->UpdateScreenCapture(2);
  EXPECT_EQ(manager_->StartScreenCapture(2, "bundle"), -1);
  records = log_.Take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("id=screen_capture_video"), std::string::npos);
  EXPECT_NE(records[1].find("id=screen_capture_audio"), std::string::npos);
  manager_->SetExtensionConfig("config");
  EXPECT_EQ(manager_->StartScreenCapture(1, "bundle"), 0);
  EXPECT_EQ(manager_->screen_capture_type(), 1);
  EXPECT_TRUE(log_.Take().empty());
}

TEST_F(RtcMediaManagerTest, ContextTypeOneStartsOnlyScreenAudio) {
  auto context = std::make_shared<ContextDouble>();
  manager_->StartScreenCapture(1, context);
  EXPECT_TRUE(ScreenConfigerFlag());
  EXPECT_TRUE(audio()->GetState().screen_capturing);
  EXPECT_EQ(tracks_->Source(1)->starts, 0);
}

TEST_F(RtcMediaManagerTest, UpdateToVideoStopsAudioAndRestartsVideo) {
  auto context = std::make_shared<ContextDouble>();
  manager_->StartScreenCapture(2, context);
  std::shared_ptr<media_manager_test::RecordingSource> screen =
      tracks_->Source(1);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->starts, 1);
  EXPECT_TRUE(ScreenConfigerFlag());
  manager_->UpdateScreenCapture(0);
  EXPECT_FALSE(ScreenConfigerFlag());
  EXPECT_FALSE(audio()->GetState().screen_capturing);
  EXPECT_EQ(screen->starts, 2);
  EXPECT_EQ(screen->capture_context, context);
  manager_->StopScreenCapture();
  EXPECT_EQ(screen->capture_context, nullptr);
  EXPECT_EQ(manager_->screen_capture_context(), context);
  EXPECT_EQ(context->stops, 0);
}

TEST_F(RtcMediaManagerTest, UpdateWithoutContextOnlyStoresType) {
  manager_->UpdateScreenCapture(2);
  EXPECT_EQ(manager_->screen_capture_type(), 2);
  EXPECT_EQ(tracks_->Source(1)->starts, 0);
  EXPECT_FALSE(ScreenConfigerFlag());
}

TEST_F(RtcMediaManagerTest, TypeThreeStoresAndStartsNothing) {
  auto context = std::make_shared<ContextDouble>();
  manager_->StartScreenCapture(3, context);
  EXPECT_EQ(manager_->screen_capture_type(), 3);
  EXPECT_EQ(manager_->screen_capture_context(), context);
  EXPECT_EQ(tracks_->Source(1)->starts, 0);
  EXPECT_FALSE(audio()->GetState().screen_capturing);
  manager_->SendExtensionMessage(nullptr, 3);
  EXPECT_TRUE(context->messages.empty());
  manager_->SendExtensionMessage("abc", 3);
  EXPECT_EQ(context->messages, std::vector<std::string>({"abc"}));
  manager_->Shutdown();
  EXPECT_EQ(context->stops, 1);
  EXPECT_TRUE(manager_->GetVideoManager().lock());
}

// Registry and canvas matching.
TEST_F(RtcMediaManagerTest, LocalScreenStreamIsNotTheMainStream) {
  auto main = manager_->CreateLocalStream(Description("m", "r", "u", 0));
  ASSERT_TRUE(main);
  EXPECT_FALSE(manager_->CreateLocalStream(Description("m", "r", "u", 0)));
  ASSERT_TRUE(manager_->CreateLocalStream(Description("s", "r", "u", 1)));
  auto holder = manager_->GetLocalMainStreamHolder().lock();
  ASSERT_TRUE(holder->Get());
  EXPECT_EQ(holder->Get()->stream_id, "m");
  EXPECT_TRUE(manager_->GetStreamContextManager()->GetLocalStreamContext("s"));
  EXPECT_EQ(manager_->GetLocalStream("m"), main);
  manager_->RemoveLocalStream("m");
  EXPECT_FALSE(holder->Get());
  EXPECT_FALSE(manager_->GetLocalStream("m"));
  EXPECT_FALSE(manager_->GetStreamContextManager()->GetLocalStreamContext("m"));
}

TEST_F(RtcMediaManagerTest, RemoveUnknownRemoteStreamTouchesNothing) {
  manager_->RemoveRemoteStream("nobody");
  EXPECT_TRUE(tracks_->remote.empty());
  ASSERT_TRUE(manager_->CreateRemoteStream(Description("x", "r", "u", 0)));
  EXPECT_EQ(tracks_->remote.count("x"), 1u);
  EXPECT_TRUE(audio()->GetRemoteAudioTrack("x"));
  manager_->RemoveRemoteStream("x");
  EXPECT_FALSE(audio()->GetRemoteAudioTrack("x"));
  EXPECT_FALSE(
      manager_->GetStreamContextManager()->GetReceiveStreamContext("x"));
}

// A canvas bound before its stream: the view reaches the remote renderer
// once the stream exists (by stream id alone for a stream without room and
// user; by room, user and screen flag otherwise).
TEST_F(RtcMediaManagerTest, CanvasMatchingRules) {
  int view_a = 0;
  int view_b = 0;
  auto canvases = video()->GetCanvasManager().lock();
  CanvasRecord by_id;
  by_id.stream_id = "sid";
  by_id.view = &view_a;
  by_id.render_mode = 2;
  CanvasRecord by_user;
  by_user.room_id = "room";
  by_user.user_id = "bob";
  by_user.stream_id = "ignored";
  by_user.is_screen = true;
  by_user.view = &view_b;
  by_user.render_mode = 1;
  // Without a matching stream nothing is bound; creating the stream
  // announces the canvas again.
  canvases->SetCanvas(by_id);
  Flush();
  EXPECT_TRUE(tracks_->remote.empty());

  ASSERT_TRUE(manager_->CreateRemoteStream(Description("sid", "", "", 0)));
  ASSERT_TRUE(
      manager_->CreateRemoteStream(Description("other", "room", "bob", 1)));
  ASSERT_TRUE(
      manager_->CreateRemoteStream(Description("cam", "room", "bob", 0)));
  Flush();
  EXPECT_EQ(tracks_->remote["sid"]->renderer->view, &view_a);
  // A canvas naming room and user binds by them and the screen flag; its
  // stream id is not compared.
  canvases->SetCanvas(by_user);
  Flush();
  EXPECT_EQ(tracks_->remote["sid"]->renderer->view, &view_a);
  EXPECT_EQ(tracks_->remote["sid"]->renderer->render_mode, 2);
  EXPECT_EQ(tracks_->remote["other"]->renderer->view, &view_b);
  EXPECT_EQ(tracks_->remote["cam"]->renderer->view, nullptr);
}

TEST_F(RtcMediaManagerTest, InternalNotificationsReachTheVideoManager) {
  BusMessage(RtcMediaManager::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(12))
      .AddParam("data", MakeValueParam(VideoSolution{1280, 720, 24}))
      .Post(engine());
  // Kinds the manager ignores, and one without its parameters.
  for (int32_t kind : {2, 6, 10, 11, 13, 14, 0}) {
    BusMessage(RtcMediaManager::kInternalNotifyType, VEXO_FROM_HERE)
        .AddParam("internal_notify", MakeEnumMessageValue(kind))
        .Post(engine());
  }
  Flush();
  std::shared_ptr<media_manager_test::RecordingSource> main =
      tracks_->Source(0);
  ASSERT_TRUE(main);
  // Not applied: only the frame rate changes now.
  ASSERT_FALSE(main->frame_rates.empty());
  EXPECT_EQ(main->frame_rates.back(), std::make_pair(24, true));
}

TEST_F(RtcMediaManagerTest, TranscodingCallsDriveTheVideoMixer) {
  ASSERT_NE(mixer_, nullptr);
  MixingSinkDouble video_sink;
  auto call = [&](int32_t id, bool with_params, int32_t width) {
    BusMessage message(RtcMediaManager::kTranscodingType, VEXO_FROM_HERE);
    message.AddParam("api_name", MakeIntParam(id));
    if (with_params)
      AddVideoMixingParams(&message, width, &video_sink);
    message.Post(engine());
  };
  call(10, false, 0);  // a missing parameter: ignored
  call(10, true, 640);
  call(11, true, 1280);
  call(12, false, 0);
  call(99, true, 1);
  EXPECT_EQ(mixer_->calls,
            std::vector<std::string>({"start", "update", "stop"}));
  EXPECT_EQ(mixer_->widths, std::vector<int32_t>({640, 1280}));
  EXPECT_EQ(mixer_->sink, &video_sink);
}

TEST_F(RtcMediaManagerTest, TranscodingWithoutVideoManagerDoesNothing) {
  manager_.reset();
  mixer_ = nullptr;
  auto bare = std::make_shared<RtcMediaManager>(engine(), nullptr, nullptr);
  EXPECT_FALSE(bare->GetVideoManager().lock());
  MixingSinkDouble video_sink;
  BusMessage message(RtcMediaManager::kTranscodingType, VEXO_FROM_HERE);
  message.AddParam("api_name", MakeIntParam(10));
  AddVideoMixingParams(&message, 640, &video_sink);
  message.Post(engine());
}

// Handlers and posted tasks against destruction: messages keep arriving on
// two threads while managers are made and destroyed; no handler or task
// touches a destroyed manager.
TEST_F(RtcMediaManagerTest, HandlersAndTasksDuringDestruction) {
  std::atomic<bool> stop{false};
  auto publish = [this, &stop](int32_t type) {
    while (!stop.load()) {
      BusMessage message(type, VEXO_FROM_HERE);
      if (type == RtcMediaManager::kTranscodingType) {
        message.AddParam("api_name", MakeIntParam(12));
      } else if (type == RtcMediaManager::kApiCallType) {
        message.AddParam("api_name", MakeIntParam(52));
        message.AddParam("mute", MakeBoolParam(true));
      } else {
        message.AddParam("internal_notify", MakeEnumMessageValue(4));
        message.AddParam("alternative", MakeBoolParam(true));
      }
      message.Post(engine());
    }
  };
  RecordingMixer* own_mixer = mixer_;
  ASSERT_NE(own_mixer, nullptr);
  std::thread a(publish, RtcMediaManager::kInternalNotifyType);
  std::thread b(publish, RtcMediaManager::kApiCallType);
  std::thread c(publish, RtcMediaManager::kTranscodingType);
  std::vector<std::weak_ptr<ContextDouble>> contexts;
  for (int i = 0; i < 30; ++i) {
    std::shared_ptr<RtcMediaManager> manager = MakeManager();
    manager->Startup();
    auto context = std::make_shared<ContextDouble>();
    contexts.push_back(context);
    manager->StartScreenCapture(2, std::move(context));
    manager->OnScreenServiceStop();
    manager.reset();
  }
  stop = true;
  a.join();
  b.join();
  c.join();
  Flush();
  // Nothing of a destroyed manager lives on in a handler or a task: only
  // the track double of the last one made still holds its screen context.
  ASSERT_EQ(contexts.size(), 30u);
  for (size_t i = 0; i + 1 < contexts.size(); ++i)
    EXPECT_TRUE(contexts[i].expired()) << i;
  std::shared_ptr<media_manager_test::RecordingSource> screen =
      tracks_->Source(1);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->capture_context, contexts.back().lock());
  screen->capture_context.reset();
  EXPECT_TRUE(contexts.back().expired());
  // The manager that lived through it all still answers its messages.
  own_mixer->calls.clear();
  BusMessage start(RtcMediaManager::kTranscodingType, VEXO_FROM_HERE);
  start.AddParam("api_name", MakeIntParam(10));
  MixingSinkDouble video_sink;
  AddVideoMixingParams(&start, 640, &video_sink);
  start.Post(engine());
  EXPECT_EQ(own_mixer->calls, std::vector<std::string>({"start"}));
}

class QueriesDouble : public DesktopCaptureQueries {
 public:
  explicit QueriesDouble(std::vector<std::string>* calls) : calls_(calls) {}
  vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList() override {
    calls_->push_back("list");
    return nullptr;
  }
  vexortc::IVideoFrame* GetThumbnail(int32_t type,
                                     int64_t id,
                                     int32_t w,
                                     int32_t h) override {
    calls_->push_back("thumbnail " + std::to_string(type) + " " +
                      std::to_string(id) + " " + std::to_string(w) + "x" +
                      std::to_string(h));
    return nullptr;
  }
  vexortc::IVideoFrame* GetWindowAppIcon(int64_t id,
                                         int32_t w,
                                         int32_t h) override {
    calls_->push_back("icon " + std::to_string(id) + " " + std::to_string(w) +
                      "x" + std::to_string(h));
    return nullptr;
  }

 private:
  std::vector<std::string>* calls_;
};

// The video manager's desktop queries go to the capture library's maker,
// made once on first use.
TEST_F(RtcMediaManagerTest, DesktopQueriesReachTheInstalledMaker) {
  std::vector<std::string> calls;
  int made = 0;
  SetDesktopCaptureQueriesFactory([&calls, &made] {
    ++made;
    return std::make_unique<QueriesDouble>(&calls);
  });
  video()->GetScreenCaptureSourceList();
  video()->GetThumbnail(1, 77, 320, 180);
  video()->GetWindowAppIcon(78, 64, 128);
  SetDesktopCaptureQueriesFactory(nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(calls, std::vector<std::string>(
                       {"list", "thumbnail 1 77 320x180", "icon 78 64x128"}));
  // Without a maker a new manager answers none.
  std::shared_ptr<RtcMediaManager> other = MakeManager();
  EXPECT_EQ(other->GetVideoManager().lock()->GetThumbnail(0, 1, 2, 2), nullptr);
}

TEST(RtcMediaManagerComponentTest, SecondCreateKeepsTheFirstManager) {
  EngineContextRef engine;
  engine.InitRuntime();
  CreateMediaManagerComponent(engine);
  std::shared_ptr<RtcMediaManager> first = GetMediaManagerComponent(engine);
  CreateMediaManagerComponent(engine);
  EXPECT_EQ(GetMediaManagerComponent(engine), first);
  StartMediaManagerComponent(engine);
  StopMediaManagerComponent(engine);
  EXPECT_TRUE(first->GetVideoManager().lock());
  first.reset();
  DestroyMediaManagerComponent(engine);
  EXPECT_FALSE(GetMediaManagerComponent(engine));
  engine.ShutdownRuntime();
  EngineContextRegistry::Destroy(engine.engine_id());
}

// No microphone prompt on this platform: the factory's checker grants,
// while a checker registered afterwards (a refusing one here) decides.
void RefusingMicrophoneChecker(MediaPermissionCallback callback) {
  callback(0);
}

TEST_F(RtcMediaManagerTest, AudioManagerFactoryRegistersTheMicrophoneCheck) {
  SetMediaPermissionChecker(kMediaPermissionAudio, nullptr);
  AudioManagerFactory factory(engine());
  std::vector<int32_t> answers;
  auto record = [&](int32_t granted) { answers.push_back(granted); };
  CheckMediaPermission(kMediaPermissionAudio, record);
  SetMediaPermissionChecker(kMediaPermissionAudio, RefusingMicrophoneChecker);
  CheckMediaPermission(kMediaPermissionAudio, record);
  EXPECT_EQ(answers, (std::vector<int32_t>{1, 0}));
  SetMediaPermissionChecker(kMediaPermissionAudio, nullptr);
  std::shared_ptr<RtcAudioManager> made = factory.Create();
  EXPECT_TRUE(made);
  EXPECT_TRUE(made->GetAudioDeviceManager());
}

TEST_F(RtcMediaManagerTest, CreationHooks) {
  EXPECT_EQ(CreateAudioExtraPart(engine()), nullptr);
  auto streams = std::make_shared<MixingAuxStreamFactory>();
  EXPECT_TRUE(CreateAudioEffectPlayer(engine(), streams));
  EXPECT_TRUE(CreateAudioMixingManager(engine(), streams.get()));
  EXPECT_TRUE(CanvasManagerFactory().Create(engine()));
}

}  // namespace
}  // namespace vexo
