// The media manager's room side and the audio manager pieces it calls: the
// media bridge (held by the server configuration manager while the manager
// runs), client-side transcoding's audio mixer, game voice's settings,
// screen audio with a capture context, the local encoded-video switch of
// the video kit and the room's local streams.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/vexo_audio_engine_component.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"
#include "engine/engine_service_components.h"
#include "engine/kit/video_kit_impl_base.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "features/transcoding/local_control_message.h"
#include "features/transcoding/transcoder_parameter.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/core/room_remote_stream_table.h"
#include "room/manager/rtc_media_bridge.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/engine/media_manager/video_manager_doubles.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace vexo {
namespace {

using media_manager_test::BusRecordLog;
using media_manager_test::RecordingTrackFactory;

class BridgeVideoFactory : public VideoManagerFactory {
 public:
  explicit BridgeVideoFactory(std::shared_ptr<RecordingTrackFactory> tracks)
      : tracks_(std::move(tracks)) {}
  std::shared_ptr<DarEvuroManager> Create(
      const EngineContextRef& engine) override {
    return std::make_shared<DarEvuroManager>(engine, tracks_);
  }

 private:
  std::shared_ptr<RecordingTrackFactory> tracks_;
};

class CaptureContextDouble : public ScreenCaptureContext {
 public:
  int SetConfig(const std::string&) override { return 0; }
  void Stop() override {}
  void SendMessage(const char*, unsigned) override {}
};

// A platform screen-audio capturer that records what the manager asks.
struct CapturerLog {
  std::vector<std::string> calls;
  std::shared_ptr<void> source;
  ScreenAudioCaptureObserver* observer = nullptr;
};

class RecordingCapturer : public ScreenAudioCapturer {
 public:
  explicit RecordingCapturer(CapturerLog* log) : log_(log) {}
  void Start(ScreenAudioCaptureObserver* observer) override {
    log_->calls.push_back("start");
    log_->observer = observer;
  }
  void Stop() override { log_->calls.push_back("stop"); }

 private:
  CapturerLog* log_;
};

class MixSink : public MixedAudioStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer&) override {
    return 0;
  }
};

class EncodedObserver : public vexortc::ILocalEncodedVideoFrameObserver {
 public:
  void onLocalEncodedVideoFrame(vexortc::StreamIndex,
                                const vexortc::IEncodedVideoFrame&) override {}
};

class RtcMediaManagerBridgeTest : public ::testing::Test {
 protected:
  RtcMediaManagerBridgeTest()
      : log_({kBusEngineCallback}),
        tracks_(std::make_shared<RecordingTrackFactory>()) {
    CreateMediaControlConfigerComponent(engine());
    // A private audio engine, so the audio manager's streams exist.
    CreateAudioEngineComponent(engine(), true, false);
    VpaasManager::CreateComponent(engine());
    manager_ = std::make_shared<RtcMediaManager>(
        engine(), MakeDefaultAudioManagerFactory(engine()),
        std::make_unique<BridgeVideoFactory>(tracks_));
    engine().SetComponent(kSlotMediaManager, manager_);
    manager_->Startup();
  }
  ~RtcMediaManagerBridgeTest() override {
    RtcAudioManager::SetScreenAudioCapturerMakerForTesting(nullptr);
    manager_->Shutdown();
    engine().RemoveComponent(kSlotMediaManager);
    manager_.reset();
    VpaasManager::DestroyComponent(engine());
    DestroyAudioEngineComponent(engine());
    DestroyMediaControlConfigerComponent(engine());
  }
  const EngineContextRef& engine() { return log_.engine(); }
  void Flush() {
    EngineContextRef engine = log_.engine();
    WeakQueueRef(engine.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync([] {});
  }
  std::shared_ptr<RtcAudioManager> audio() {
    return manager_->GetAudioManager().lock();
  }
  std::shared_ptr<DarEvuroManager> video() {
    return manager_->GetVideoManager().lock();
  }
  std::shared_ptr<MediaControlConfiger> configer() {
    return GetMediaControlConfigerComponent(engine());
  }
  void Transcoding(int32_t api,
                   const AudioMixingParam* param,
                   MixedAudioStreamSink* sink) {
    BusMessage message(RtcMediaManager::kTranscodingType, VEXO_FROM_HERE);
    message.AddParam("api_name", MakeIntParam(api));
    if (sink)
      message.AddParam("audio_sink",
                       MakeValueParam<MixedAudioStreamSink*>(sink));
    if (param)
      message.AddParam("audio_param", MakeValueParam(*param));
    message.Post(engine());
  }
  int32_t MixerRate() {
    PcmCaptureStats stats;
    stats.expected_data_rate = -5;
    audio()->GetTranscodeAudioMixingStats(&stats);
    return stats.expected_data_rate;
  }

  BusRecordLog log_;
  std::shared_ptr<RecordingTrackFactory> tracks_;
  std::shared_ptr<RtcMediaManager> manager_;
};

TEST_F(RtcMediaManagerBridgeTest, BridgeIsTheRoomObserverWhileRunning) {
  std::shared_ptr<VpaasManager> vpaas = GetVpaasManager(engine());
  ASSERT_TRUE(vpaas);
  ASSERT_TRUE(manager_->GetMediaBridge());
  EXPECT_EQ(vpaas->room_observer().get(),
            static_cast<RoomObserver*>(manager_->GetMediaBridge().get()));
  manager_->Shutdown();
  EXPECT_FALSE(vpaas->room_observer());
  manager_->Startup();
  EXPECT_TRUE(vpaas->room_observer());
}

// The join record's values reach the audio and video managers and the
// configer; the room lifecycle through the server configuration manager
// reaches them too.
TEST_F(RtcMediaManagerBridgeTest, RoomMomentsReachTheManagers) {
  std::shared_ptr<VpaasManager> vpaas = GetVpaasManager(engine());
  std::shared_ptr<RoomObserver> bridge = vpaas->room_observer();
  ASSERT_TRUE(bridge);
  RoomJoinConfig join;
  join.srtp = true;
  join.config_text = "{}";
  join.push_audio_timeout = 3000;
  join.push_video_timeout = 7;
  join.channel_profile = 1;
  // Without the factory wrapper the configer keeps no per-room flag; the
  // in-room steps still run.
  bridge->OnFirstRoomJoinSuccess(join, "room-1");
  EXPECT_TRUE(audio()->in_room());
  EXPECT_EQ(audio()->join_value(), 3000);
  EXPECT_EQ(audio()->push_timeout_ms(), 3000);
  EXPECT_TRUE(video()->in_room());
  EXPECT_EQ(video()->main_stream_value(), 7);
  EXPECT_TRUE(configer()->GetRoomPublishFlags().empty());
  // With it (looked up at the event) the room's flag is stored.
  CreatePCFactoryWrapperComponent(engine());
  bridge->OnFirstRoomJoinSuccess(join, "room-1");
  EXPECT_EQ(configer()->GetRoomPublishFlags()["room-1"], true);

  vpaas->OnLocalPublisherCreate("room-1");
  EXPECT_TRUE(video()->main_stream_publish_flag());
  vpaas->OnLocalPublisherDestroy();
  EXPECT_FALSE(video()->main_stream_publish_flag());
  vpaas->OnLocalPublisherCreate("never-joined");
  EXPECT_FALSE(video()->main_stream_publish_flag());

  // A join value of 0 keeps the push timeout.
  join.push_audio_timeout = 0;
  bridge->OnFirstRoomJoinSuccess(join, "room-1");
  EXPECT_EQ(audio()->push_timeout_ms(), 3000);

  vpaas->OnLastRoomLeave();
  EXPECT_FALSE(audio()->in_room());
  EXPECT_FALSE(video()->in_room());
  manager_->GetMediaBridge()->SetMainVideoParams(1, 2, 3);
  EXPECT_EQ(video()->GetStreamParams(0).c, 3);
  engine().RemoveComponent(kSlotPeerConnectionFactory);
}

// Calls 7 to 9: the first start makes the mixer over an input stream of the
// audio engine in the parameter's format; while it exists further starts
// and updates change nothing; the stop frees it. A start without its sink
// is ignored.
// The first join's start applies a playback volume set before it, with its
// internal notification; the last leave publishes none.
TEST_F(RtcMediaManagerBridgeTest, FirstJoinAppliesThePlaybackVolume) {
  struct Volumes {
    std::mutex mutex;
    std::vector<int32_t> values;
  };
  auto volumes = std::make_shared<Volumes>();
  MessageBus::SubscribeAnonymous(
      RtcMediaManager::kInternalNotifyType,
      [volumes](const BusMessage& m) {
        const int32_t* kind = BusParamByName<int32_t>(m, "internal_notify");
        const int32_t* volume = BusParamByName<int32_t>(m, "volume");
        if (kind && *kind == 13 && volume) {
          std::lock_guard<std::mutex> lock(volumes->mutex);
          volumes->values.push_back(*volume);
        }
      },
      engine());
  audio()->SetPlaybackVolume(40);
  manager_->GetMediaBridge()->OnFirstRoomJoin();
  manager_->GetMediaBridge()->OnLastRoomLeave();
  Flush();
  std::lock_guard<std::mutex> lock(volumes->mutex);
  EXPECT_EQ(volumes->values, std::vector<int32_t>({40, 40}));
}

TEST_F(RtcMediaManagerBridgeTest, TranscodingAudioMixerOverTheAudioEngine) {
  MixSink sink;
  AudioMixingParam param;
  param.sample_rate = 48000;
  param.channels = 2;
  param.stream_name = "mix_room";
  Transcoding(7, &param, nullptr);
  EXPECT_FALSE(audio()->transcode_audio_mixing());
  Transcoding(7, &param, &sink);
  ASSERT_TRUE(audio()->transcode_audio_mixing());
  EXPECT_EQ(MixerRate(), 48000 * 2 * 2);
  AudioMixingParam other = param;
  other.sample_rate = 16000;
  Transcoding(7, &other, &sink);
  Transcoding(8, &other, nullptr);
  EXPECT_EQ(MixerRate(), 48000 * 2 * 2);
  Transcoding(9, nullptr, nullptr);
  EXPECT_FALSE(audio()->transcode_audio_mixing());
  EXPECT_EQ(MixerRate(), -5);
  // A format of 0 Hz makes the holder but no stream.
  other.sample_rate = 0;
  Transcoding(7, &other, &sink);
  EXPECT_TRUE(audio()->transcode_audio_mixing());
  EXPECT_EQ(MixerRate(), 0);
}

// A client-mixed transcoding task: the engine's local control messager
// hands the audio manager its mixing record and sink, and its stop ends
// the mix.
TEST_F(RtcMediaManagerBridgeTest, LocalControlMessagerDrivesTheAudioMixer) {
  CreateLocalControlMessager(engine());
  SetUpLocalControlMessager(engine(), "task-mix", "transcode");
  std::shared_ptr<LocalControlMessager> messager =
      GetLocalControlMessager(engine()).lock();
  ASSERT_TRUE(messager);
  TranscoderParam param;
  param.setRoomId("room-mix");
  vexortc::TranscodingAudioConfig config;
  config.sampleRate = 48000;
  config.channels = 2;
  param.setAudioConfig(&config);
  messager->StartTranscoding(&param, nullptr);
  ASSERT_TRUE(audio()->transcode_audio_mixing());
  EXPECT_EQ(MixerRate(), 48000 * 2 * 2);
  messager->StopTranscoding();
  EXPECT_FALSE(audio()->transcode_audio_mixing());
  messager->StartTranscoding(&param, nullptr);
  ASSERT_TRUE(audio()->transcode_audio_mixing());
  // Shutting down while mixing runs stops the mix before the sinks go.
  ShutDownLocalControlMessager(engine());
  EXPECT_FALSE(audio()->transcode_audio_mixing());
  DestroyLocalControlMessager(engine());
}

TEST_F(RtcMediaManagerBridgeTest, GameVoiceSettingsReachTheAudioManager) {
  BusMessage(RtcMediaManager::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(8))
      .AddParam("enable", MakeBoolMessageValue(true))
      .Post(engine());
  BusMessage(RtcMediaManager::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(9))
      .AddParam("strategy", MakeIntParam(1))
      .Post(engine());
  Flush();
  EXPECT_TRUE(audio()->game_audio_enabled());
  EXPECT_EQ(audio()->game_audio_strategy(), 1u);
}

// Screen capture of audio with a context: key 29 is set around the audio
// manager's start, which makes its platform capturer from the context and
// starts it with itself as observer; the stop ends and drops it. Started
// without a source (the kit's call) no capturer is made.
TEST_F(RtcMediaManagerBridgeTest, ScreenAudioWithAContext) {
  CapturerLog capturers;
  RtcAudioManager::SetScreenAudioCapturerMakerForTesting(
      [&capturers](const std::shared_ptr<void>& source)
          -> std::unique_ptr<ScreenAudioCapturer> {
        capturers.source = source;
        return std::make_unique<RecordingCapturer>(&capturers);
      });
  std::shared_ptr<audio_tracks::LocalAudioTrack> screen =
      audio()->GetLocalAudioTrack(vexortc::kStreamIndexScreen);
  ASSERT_TRUE(screen);
  audio()->StartScreenAudioCapture();
  EXPECT_FALSE(audio()->has_screen_audio_capturer());
  // Key 29 clear: the screen track captures from the internal source.
  EXPECT_FALSE(screen->screen_audio_external());
  audio()->StopScreenAudioCapture();

  auto context = std::make_shared<CaptureContextDouble>();
  manager_->StartScreenCapture(1, context);
  EXPECT_TRUE(configer()->GetFlag29());
  EXPECT_TRUE(screen->screen_audio_external());
  ASSERT_TRUE(audio()->has_screen_audio_capturer());
  EXPECT_EQ(capturers.source, context);
  EXPECT_EQ(capturers.observer,
            static_cast<ScreenAudioCaptureObserver*>(audio().get()));
  manager_->StopScreenCapture();
  EXPECT_FALSE(configer()->GetFlag29());
  EXPECT_FALSE(audio()->has_screen_audio_capturer());
  EXPECT_EQ(capturers.calls, std::vector<std::string>({"start", "stop"}));
}

// The video kit hands out the video manager's device manager.
TEST_F(RtcMediaManagerBridgeTest, VideoKitGivesTheVideoDeviceManager) {
  VideoKitImplBase kit(engine());
  ASSERT_NE(video()->GetVideoDeviceManager(), nullptr);
  EXPECT_EQ(kit.GetVideoDeviceManager(), video()->GetVideoDeviceManager());
}

TEST_F(RtcMediaManagerBridgeTest, VideoKitSwitchesTheLocalEncodedCallback) {
  VideoKitImplBase kit(engine());
  EncodedObserver observer;
  EXPECT_TRUE(kit.RegisterLocalEncodedVideoFrameObserver(&observer));
  Flush();
  EXPECT_TRUE(manager_->local_encoded_video_enabled());
  EXPECT_TRUE(kit.RegisterLocalEncodedVideoFrameObserver(nullptr));
  Flush();
  EXPECT_FALSE(manager_->local_encoded_video_enabled());
}

// The room's publications enter the media manager through the stream table:
// a local stream with its tracks and a description naming room, user and
// session, found by index for the recorder; the room's removal drops it.
TEST_F(RtcMediaManagerBridgeTest, RoomLocalStreamsEnterTheMediaManager) {
  std::shared_ptr<RoomRemoteStreamTable> table =
      FindRoomRemoteStreamTable(engine());
  ASSERT_TRUE(table);
  RoomRemoteStreamEntry entry;
  entry.stream_id = "main-stream";
  entry.room_id = "room-9";
  entry.user_id = "user-3";
  table->AddLocalStream(entry, "session-1");
  entry.stream_id = "screen-stream";
  entry.is_screen = true;
  table->AddLocalStream(entry, "session-1");
  EXPECT_TRUE(manager_->GetLocalStream("main-stream"));
  EXPECT_TRUE(manager_->GetLocalStream("screen-stream"));
  std::shared_ptr<audio_tracks::MediaStreamDescription> main =
      manager_->GetStreamContextManager()->GetLocalStreamContextByIndex(0);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->stream_id, "main-stream");
  EXPECT_EQ(main->room_id, "room-9");
  EXPECT_EQ(main->user_id, "user-3");
  EXPECT_EQ(main->session_id, "session-1");
  EXPECT_EQ(manager_->GetStreamContextManager()
                ->GetLocalStreamContextByIndex(1)
                ->stream_id,
            "screen-stream");
  table->RemoveLocalStream("main-stream");
  EXPECT_FALSE(manager_->GetLocalStream("main-stream"));
  EXPECT_FALSE(
      manager_->GetStreamContextManager()->GetLocalStreamContextByIndex(0));
  EXPECT_TRUE(manager_->GetLocalStream("screen-stream"));
}

}  // namespace
}  // namespace vexo
