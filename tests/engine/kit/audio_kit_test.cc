// The audio kit: records, hand-over to the audio manager, the two external
// audio families, mixing and effects, frame callbacks, routes, screen audio
// and speech recognition.
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio_mixing/audio_effect_player.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "gtest/gtest.h"
#include "stats/traces/callback_names.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace test {
namespace audio_kit_test {

vexortc::AudioFormat Format(int rate, int channels) {
  vexortc::AudioFormat format;
  format.sample_rate = static_cast<vexortc::AudioSampleRate>(rate);
  format.channel = static_cast<vexortc::AudioChannel>(channels);
  return format;
}

// A frame over caller memory that counts nothing and owns nothing.
vexortc::IAudioFrame* MakeFrame(std::vector<int16_t>* samples,
                                int rate,
                                int channels) {
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = rate;
  builder.channel = channels;
  builder.data = reinterpret_cast<uint8_t*>(samples->data());
  builder.data_size = static_cast<int64_t>(samples->size() * sizeof(int16_t));
  builder.deep_copy = false;
  return buildAudioFrame(&builder);
}

class AudioKitTest : public ::testing::Test {
 protected:
  AudioKitTest() : kit_(engine_.engine()) {}

  const TelemetryCall& LastCall() {
    calls_ = engine_.ApiCalls();
    EXPECT_FALSE(calls_.empty());
    return calls_.back();
  }

  KitTestEngine engine_;
  AudioKitImplBase kit_;
  std::vector<TelemetryCall> calls_;
};

TEST_F(AudioKitTest, CaptureVolumeOfTheScreenStream) {
  kit_.SetCaptureVolume(vexortc::kStreamIndexScreen, 50);
  engine_.Flush();
  EXPECT_EQ(ArgText(LastCall(), 0), "SetCaptureVolume");
  EXPECT_EQ(ArgText(LastCall(), 2), "{volume: 50, stream_index: Screen}");
  RtcAudioManager::State state = engine_.audio_manager()->GetState();
  EXPECT_EQ(state.capture_gain[vexortc::kStreamIndexScreen], 50);
  EXPECT_EQ(state.capture_gain.count(vexortc::kStreamIndexMain), 0u);
}

TEST_F(AudioKitTest, RecordingAndPlaybackVolumesReachTheirOwnSettings) {
  kit_.SetRecordingVolume(70);
  kit_.SetPlaybackVolume(30);
  engine_.Flush();
  RtcAudioManager::State state = engine_.audio_manager()->GetState();
  EXPECT_EQ(state.capture_gain[vexortc::kStreamIndexMain], 70);
  EXPECT_EQ(state.playback_volume, 30);
  EXPECT_EQ(state.options[kAudioOptionPlaybackVolume], 30);
  calls_ = engine_.ApiCalls();
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(ArgText(calls_[0], 0), "SetRecordingVolume");
  EXPECT_EQ(ArgText(calls_[0], 2), "{volume: 70}");
  EXPECT_EQ(ArgText(calls_[1], 0), "SetPlaybackVolume");
}

TEST_F(AudioKitTest, UnmutingPlaybackGivesFullVolumeNotTheLastOne) {
  kit_.SetPlaybackVolume(50);
  kit_.MuteAudioPlayback(vexortc::kMuteStateOn);
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().options[32], 0);
  kit_.MuteAudioPlayback(vexortc::kMuteStateOff);
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().options[32], 100);
  EXPECT_EQ(ArgText(LastCall(), 2), "{mute_state: 0}");
}

TEST_F(AudioKitTest, VoiceChangerAndReverbOptions) {
  kit_.SetVoiceChangerType(static_cast<vexortc::VoiceChangerType>(3));
  kit_.SetVoiceReverbType(static_cast<vexortc::VoiceReverbType>(2));
  engine_.Flush();
  RtcAudioManager::State state = engine_.audio_manager()->GetState();
  EXPECT_EQ(state.options[36], 3);
  EXPECT_EQ(state.options[37], 102);
  kit_.SetVoiceChangerType(static_cast<vexortc::VoiceChangerType>(9));
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().options[36], 0);
}

TEST_F(AudioKitTest,
       CaptureStartLogsAfterPostingAndRefusesDuringExternalSource) {
  kit_.StartAudioCapture();
  engine_.Flush();
  EXPECT_TRUE(engine_.audio_manager()->GetState().capturing);
  EXPECT_TRUE(engine_.LogContains("StartAudioCapture"));
  kit_.SetAudioSourceType(vexortc::kAudioSourceTypeExternal);
  kit_.StopAudioCapture();
  engine_.Flush();
  EXPECT_TRUE(engine_.audio_manager()->GetState().capturing);
  EXPECT_EQ(engine_.Warnings(), std::vector<int>({-5008}));
  EXPECT_EQ(engine_.Callbacks(kOnMediaDeviceWarning).size(), 1u);
}

TEST_F(AudioKitTest, PropertiesReportClampsTheIntervalAndSetsTheConfigFlag) {
  vexortc::AudioPropertiesConfig config;
  config.interval = 40;
  kit_.EnableAudioPropertiesReport(config);
  EXPECT_TRUE(GetMediaControlConfigerComponent(engine_.engine())
                  ->IsAudioPropertiesReportEnabled());
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().report_interval, 100);
  EXPECT_EQ(ArgText(LastCall(), 2), "{interval: 40}");
}

TEST(AudioKitWithoutMediaManagerTest, GettersAnswerNullAndStillRecord) {
  KitTestEngine engine(false);
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine.engine());
  AudioKitImplBase kit(engine.engine());
  EXPECT_EQ(kit.GetAudioDeviceManager(), nullptr);
  EXPECT_EQ(kit.GetAudioMixingManager(), nullptr);
  std::vector<TelemetryCall> calls = engine.ApiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(ArgText(calls[0], 0), "GetAudioDeviceManager");
  EXPECT_EQ(ArgText(calls[0], 2), "");
}

TEST(AudioKitWithoutMediaManagerTest, EffectPlayerGoneGivesMinusOneAndFalse) {
  KitTestEngine engine(false);
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine.engine());
  AudioKitImplBase kit(engine.engine());
  EXPECT_EQ(kit.StartAudioMixing("x.wav", false, false, 1), -1);
  EXPECT_EQ(kit.PauseAudioMixing(), -1);
  EXPECT_EQ(kit.AdjustAudioMixingVolume(10), -1);
  EXPECT_EQ(kit.PreloadEffect(1, "x.wav"), -1);
  EXPECT_EQ(kit.GetAudioPlayoutMixStreamLevel(), -1);
  int16_t pcm[4] = {};
  // Nothing was written: the push says so.
  EXPECT_FALSE(kit.PushAudioPlayoutMixStream(pcm, 2));
  // The record is written even though the player is gone.
  EXPECT_EQ(ArgText(engine.ApiCalls().front(), 0), "StartAudioMixing");
}

TEST(AudioKitWithoutMediaManagerTest, AudioRouteWithoutAudioManager) {
  KitTestEngine engine(false);
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine.engine());
  AudioKitImplBase kit(engine.engine());
  EXPECT_EQ(kit.GetAudioRoute(), -1);
  std::vector<TelemetryCall> calls = engine.ApiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 2), "{route: unknonw audio route}");
  EXPECT_EQ(ArgInt(calls[0], 1), 9999);
  EXPECT_EQ(kit.PushScreenAudioFrame(nullptr), -1);
  EXPECT_FALSE(kit.PushExternalAudioData(nullptr, 0));
}

// External audio families -----------------------------------------------------

TEST_F(AudioKitTest, SourceTypeAfterRawPushIsRefused) {
  int16_t pcm[960] = {};
  kit_.PushExternalAudioData(pcm, 480);
  EXPECT_EQ(kit_.SetAudioSourceType(vexortc::kAudioSourceTypeExternal), -2);
  EXPECT_EQ(ArgText(LastCall(), 0), "SetAudioSourceType");
  EXPECT_EQ(ArgText(LastCall(), 2), "{type: External}");
  EXPECT_EQ(engine_.Warnings(), std::vector<int>({-5013}));
  EXPECT_TRUE(engine_.LogContains("SetAudioSourceType, type: 0"));
}

TEST_F(AudioKitTest, ExternalDeviceAfterRenderTypeIsRefusedWithoutLogLine) {
  EXPECT_EQ(kit_.SetAudioRenderType(vexortc::kAudioRenderTypeInternal), 0);
  EXPECT_EQ(ArgText(LastCall(), 2), "{type: 1}");
  kit_.EnableExternalAudioDevice(Format(48000, 2), Format(16000, 1));
  EXPECT_EQ(ArgText(LastCall(), 0), "EnableExternalAudioDevice");
  EXPECT_EQ(ArgText(LastCall(), 2),
            "{recording_format: { audio_sample_rate: 48000, audio_channel: 2 "
            "}, playback_format: { audio_sample_rate: 16000, audio_channel: 1 "
            "}}");
  EXPECT_EQ(engine_.Warnings(), std::vector<int>({-5013}));
  EXPECT_FALSE(engine_.LogContains("EnableExternalAudioDevice, enable"));
  // No format was stored: the raw push is refused anyway (other family).
  int16_t pcm[4] = {};
  EXPECT_FALSE(kit_.PushExternalAudioData(pcm, 2));
}

TEST_F(AudioKitTest, SourceTypeTextsAndResults) {
  EXPECT_EQ(kit_.SetAudioSourceType(vexortc::kAudioSourceTypeInternal), 0);
  EXPECT_EQ(ArgText(LastCall(), 2), "{type: Internal}");
  EXPECT_EQ(kit_.SetAudioRenderType(static_cast<vexortc::AudioRenderType>(5)),
            -1);
}

// Lets every device switch queued so far run to its end. A switch runs on
// the device thread, posts the engine's strategy to the device thread once
// more, and that posts it to the audio worker, where (without a send
// stream) it shuts the device down: three hops, each flushed in turn.
void DrainDeviceSwitches(VexoAudioEngineImp* audio) {
  for (int hop = 0; hop < 3; ++hop) {
    audio->get_devices_num(1);  // runs on the device thread
    audio->sync_worker();
  }
}

// The external recording device takes PCM once it runs; without a send
// stream the audio engine does not start it itself. The device switches the
// enable queued are drained first: one still on its way would shut the
// device down again after it was started here (the pushes of the test would
// then be refused). Starting the device queues switches of its own, so the
// device is started until a frame pushed to it directly after a drain is
// taken (bounded; the audio manager does not count it).
void StartRecordingDevice(const EngineContextRef& engine) {
  auto audio = engine.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
  ASSERT_TRUE(audio);
  std::vector<int16_t> silence(960, 0);
  VaeAudioBuffer frame;
  frame.payload = reinterpret_cast<uint8_t*>(silence.data());
  frame.length = silence.size() * sizeof(int16_t);
  frame.format.sample_rate = 48000;
  frame.format.channel_num = 2;
  frame.format.codec_type = 10000;
  int32_t pushed = -1;
  for (int attempt = 0; attempt < 50 && pushed != 0; ++attempt) {
    DrainDeviceSwitches(audio.get());
    audio->device_manager()->start_device(1);
    DrainDeviceSwitches(audio.get());
    pushed = audio->push_external_record_frame(&frame);
  }
  ASSERT_EQ(0, pushed);
}

TEST_F(AudioKitTest, RawPushHandsOverAFrameOfTheRecordingFormat) {
  CreateAudioEngineComponent(engine_.engine(), true, false);
  kit_.EnableExternalAudioDevice(Format(48000, 2), Format(48000, 2));
  engine_.Flush();
  StartRecordingDevice(engine_.engine());
  EXPECT_TRUE(engine_.LogContains(
      "EnableExternalAudioDevice, enable: 1, record_sample_rate: 48000, "
      "record_channels: 2, playout_sample_rate: 48000, playout_channels: 2"));
  std::vector<int16_t> pcm(960, 7);
  EXPECT_TRUE(kit_.PushExternalAudioData(pcm.data(), 480));
  EXPECT_EQ(engine_.audio_manager()->GetState().pushed_octets, 1920);
  EXPECT_FALSE(kit_.PushExternalAudioData(nullptr, 480));
  EXPECT_FALSE(kit_.PushExternalAudioData(pcm.data(), -1));
}

TEST_F(AudioKitTest, FramePushAfterDisableAloneIsRefused) {
  kit_.DisableExternalAudioDevice();
  engine_.Flush();
  std::vector<int16_t> pcm(960);
  vexortc::IAudioFrame* frame = MakeFrame(&pcm, 48000, 2);
  EXPECT_FALSE(kit_.PushExternalAudioFrame(frame));
  EXPECT_EQ(engine_.audio_manager()->GetState().pushed_octets, 0);
  frame->release();
}

TEST_F(AudioKitTest, FramePushAfterEnableReachesTheAudioManager) {
  CreateAudioEngineComponent(engine_.engine(), true, false);
  kit_.EnableExternalAudioDevice(Format(48000, 2), Format(48000, 2));
  engine_.Flush();
  StartRecordingDevice(engine_.engine());
  std::vector<int16_t> pcm(960);
  vexortc::IAudioFrame* frame = MakeFrame(&pcm, 48000, 2);
  EXPECT_TRUE(kit_.PushExternalAudioFrame(frame));
  EXPECT_EQ(engine_.audio_manager()->GetState().pushed_octets, 1920);
  frame->release();
}

// Mixing and effects
// -------------------------------------------------------------

class AudioKitMixingTest : public AudioKitTest {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "kit_mixing_test_" +
            std::to_string(getpid()) + ".wav";
    WriteSilentWav(path_, 100);
  }
  // A 16-bit 48 kHz stereo WAV file of `ms` milliseconds of silence.
  static void WriteSilentWav(const std::string& path, int ms) {
    const uint32_t data_octets = static_cast<uint32_t>(ms) * 48 * 2 * 2;
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&file](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        file.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&file](uint16_t v) {
      file.put(static_cast<char>(v & 0xff));
      file.put(static_cast<char>(v >> 8));
    };
    file << "RIFF";
    u32(36 + data_octets);
    file << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    file << "data";
    u32(data_octets);
    for (uint32_t i = 0; i < data_octets; ++i)
      file.put(0);
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(AudioKitMixingTest, VolumesAbove400OrNegativeAreRefused) {
  ASSERT_EQ(kit_.StartAudioMixing(path_.c_str(), false, false, 1), 0);
  EXPECT_EQ(kit_.AdjustAudioMixingVolume(401), -2);
  EXPECT_EQ(kit_.AdjustAudioMixingVolume(-1), -2);
  EXPECT_EQ(kit_.AdjustAudioMixingVolume(400), 0);
  EXPECT_TRUE(engine_.LogContains("AdjustAudioMixingVolume, volume: 401"));
}

TEST_F(AudioKitMixingTest, PauseWithoutMixingFailsWithStateEvent) {
  EXPECT_EQ(kit_.PauseAudioMixing(), -6);
  std::vector<BusMessage> states =
      engine_.Callbacks(kOnAudioMixingStateChanged);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(*BusParamByName<int32_t>(states[0], "state"), 4);
  EXPECT_EQ(*BusParamByName<int32_t>(states[0], "error"), 701);
}

TEST_F(AudioKitMixingTest, StartStopAndUnopenableFile) {
  EXPECT_EQ(kit_.StartAudioMixing("/nonexistent/kit.wav", false, false, 1), -4);
  EXPECT_EQ(kit_.StartAudioMixing(path_.c_str(), true, false, 2), 0);
  kit_.StopAudioMixing();
  EXPECT_EQ(engine_.Callbacks(kOnAudioMixingFinished).size(), 1u);
  std::vector<BusMessage> states =
      engine_.Callbacks(kOnAudioMixingStateChanged);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(*BusParamByName<int32_t>(states[1], "state"), 1);
  EXPECT_EQ(*BusParamByName<int32_t>(states[2], "state"), 3);
}

TEST_F(AudioKitMixingTest, NullPathIsRecordedAsEmptyText) {
  EXPECT_EQ(kit_.StartAudioMixing(nullptr, false, true, 3), -4);
  EXPECT_EQ(ArgText(LastCall(), 2),
            "{file_path: , loopback: 0, replace: 1, cycle: 3}");
  EXPECT_TRUE(engine_.LogContains(
      "StartAudioMixing, filepath: , loopback: 0, raplace: 1, cycle: 3"));
}

TEST_F(AudioKitMixingTest, EffectsByIdLifecycle) {
  EXPECT_EQ(kit_.PreloadEffect(3, path_.c_str()), 0);
  EXPECT_EQ(kit_.PreloadEffect(3, path_.c_str()), -5);
  EXPECT_EQ(ArgText(LastCall(), 2), "{soundId: 3, file_path: " + path_ + "}");
  EXPECT_EQ(kit_.SetVolumeOfEffect(3, 80), 0);
  EXPECT_EQ(ArgText(LastCall(), 2), "{soundId: 3, volume: 80}");
  EXPECT_EQ(kit_.GetEffectVolume(3), 80);
  EXPECT_EQ(kit_.SetVolumeOfEffect(4, 80), -6);
  EXPECT_EQ(kit_.StopEffect(3), 0);
  std::vector<BusMessage> finished = engine_.Callbacks(kOnAudioEffectFinished);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(*BusParamByName<int32_t>(finished[0], "sound_id"), 3);
  // Stopping removed the effect.
  EXPECT_EQ(kit_.UnloadEffect(3), -6);
  EXPECT_EQ(kit_.GetEffectVolume(3), -1);
}

TEST_F(AudioKitTest, PlayoutMixStreamRingBuffer) {
  int16_t pcm[960] = {};
  EXPECT_FALSE(kit_.PushAudioPlayoutMixStream(pcm, 480));
  kit_.SetAudioPlayoutMixStream(true, 48000, 2);
  EXPECT_EQ(ArgText(LastCall(), 2),
            "{enable: 1, sampleRate: 48000, channelNum: 2}");
  EXPECT_TRUE(kit_.PushAudioPlayoutMixStream(pcm, 480));
  // One 10 ms block waiting is not pulled yet.
  EXPECT_EQ(kit_.GetAudioPlayoutMixStreamLevel(), 960);
  kit_.SetAudioPlayoutMixStream(false, 0, 0);
  EXPECT_EQ(kit_.GetAudioPlayoutMixStreamLevel(), 0);
}

// Frame callbacks
// --------------------------------------------------------------------

TEST_F(AudioKitTest, FrameCallbackWithUnsupportedRateWarns) {
  kit_.EnableAudioFrameCallback(vexortc::kAudioFrameCallbackRecord,
                                Format(22050, 1));
  engine_.Flush();
  EXPECT_EQ(engine_.Warnings(), std::vector<int>({-5012}));
  EXPECT_EQ(engine_.audio_manager()->GetState().frame_callbacks.count(0), 0u);
}

TEST_F(AudioKitTest, FrameCallbackRecordAndLogPieces) {
  kit_.EnableAudioFrameCallback(vexortc::kAudioFrameCallbackPlayback,
                                Format(48000, 2));
  engine_.Flush();
  EXPECT_EQ(ArgText(LastCall(), 2),
            "{method: 1, sample_rate: 48000, channels: 2}");
  EXPECT_TRUE(engine_.LogContains(
      "EnableAudioFrameCallback, method: 1, sample_rate: 48000, channel:2"));
  EXPECT_EQ(engine_.audio_manager()->GetState().frame_callbacks.count(1), 1u);
  kit_.DisableAudioFrameCallback(vexortc::kAudioFrameCallbackPlayback);
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().frame_callbacks.count(1), 0u);
}

TEST_F(AudioKitTest, NullObserverRecordsTheNullPointerText) {
  // Null clears the registration in the registry, which takes it.
  EXPECT_TRUE(kit_.RegisterAudioFrameObserver(nullptr));
  EXPECT_EQ(ArgText(LastCall(), 2), "{AudioFrameObserver: 0x0000000000000000}");
}

// Devices, routes and screen audio
// ----------------------------------------------

TEST_F(AudioKitTest, DefaultRouteOutsideEarpieceAndSpeakerIsRefused) {
  EXPECT_EQ(kit_.SetDefaultAudioRoute(vexortc::kAudioRouteHeadset), -1);
  calls_ = engine_.ApiCalls();
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(ArgText(calls_[0], 2), "{route: Headset}");
  EXPECT_EQ(ArgInt(calls_[0], 1), 0);
  EXPECT_EQ(ArgText(calls_[1], 2), "{route: Headset, error: invalid param}");
  EXPECT_EQ(ArgInt(calls_[1], 1), 9999);
  EXPECT_EQ(kit_.SetDefaultAudioRoute(vexortc::kAudioRouteSpeakerphone), 0);
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().default_route, 3);
}

TEST_F(AudioKitTest, PlaybackDeviceOtherThanSpeakerRoutesToEarpiece) {
  EXPECT_EQ(kit_.SetAudioPlaybackDevice(
                vexortc::kAudioPlaybackDeviceHeadsetBlueTooth),
            -1);
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().route, 2);
  EXPECT_EQ(ArgText(LastCall(), 2), "{device: Bluetooth}");
  EXPECT_EQ(kit_.GetAudioRoute(), vexortc::kAudioRouteEarpiece);
  EXPECT_EQ(ArgText(LastCall(), 0), "GetAudioRoute");
  EXPECT_EQ(ArgText(LastCall(), 2), "{route: Earpiece}");
}

TEST_F(AudioKitTest, ScreenCaptureOfADeviceStartsOnceAccepted) {
  kit_.StartScreenAudioCapture("speaker-loop");
  engine_.Flush();
  EXPECT_EQ(ArgText(LastCall(), 2), "{device_id: speaker-loop}");
  RtcAudioManager::State state = engine_.audio_manager()->GetState();
  EXPECT_TRUE(state.screen_capturing);
  EXPECT_EQ(state.screen_device, "speaker-loop");
  // While the screen track runs, the source type and stream index stay.
  // This engine has no screen-audio device: the track runs only when the
  // audio engine started its screen capture.
  std::shared_ptr<audio_tracks::LocalAudioTrack> screen =
      engine_.audio_manager()->GetLocalAudioTrack(vexortc::kStreamIndexScreen);
  ASSERT_TRUE(screen);
  const bool started = screen->IsStarted();
  kit_.SetScreenAudioSourceType(vexortc::kAudioSourceTypeExternal);
  kit_.SetScreenAudioStreamIndex(vexortc::kStreamIndexMain);
  engine_.Flush();
  EXPECT_EQ(engine_.Warnings(),
            started ? std::vector<int>({-5009, -5010}) : std::vector<int>());
  kit_.StopScreenAudioCapture();
  kit_.StartScreenAudioCapture("");
  engine_.Flush();
  EXPECT_FALSE(engine_.audio_manager()->GetState().screen_capturing);
}

// Speech recognition
// ---------------------------------------------------------------

class RecordingAsrEngine : public AsrEngine {
 public:
  int Start(const vexortc::RTCASRConfig& config) override {
    started_uid = config.uid ? config.uid : "";
    started_secret = config.secret_key ? config.secret_key : "";
    ++starts;
    return 0;
  }
  int Stop() override { return ++stops, 0; }
  std::string started_uid;
  std::string started_secret;
  int starts = 0;
  int stops = 0;
};

class RecordingAsrHandler : public vexortc::IRTCASREngineEventHandler {
 public:
  void onSuccess() override {}
  void onMessage(const char*) override {}
  void onError(int code, const char* message) override {
    errors.push_back(std::to_string(code) + " " + message);
  }
  std::vector<std::string> errors;
};

vexortc::RTCASRConfig FullAsrConfig() {
  vexortc::RTCASRConfig config;
  config.uid = "u1";
  config.authorization_type = 0;
  config.access_token = "secret-token";
  config.secret_key = "";
  config.app_id = "asr-app";
  config.cluster = "c1";
  return config;
}

class AudioKitAsrTest : public ::testing::Test {
 protected:
  AudioKitAsrTest() {
    asr_ = std::make_shared<RecordingAsrEngine>();
    engine_.audio_manager()->SetAsrEngine(asr_);
    kit_ = std::make_unique<AudioKitImplBase>(engine_.engine());
  }
  KitTestEngine engine_;
  std::shared_ptr<RecordingAsrEngine> asr_;
  std::unique_ptr<AudioKitImplBase> kit_;
  RecordingAsrHandler handler_;
};

TEST_F(AudioKitAsrTest, CompleteSettingsStartTheEngineWithoutCredentials) {
  EXPECT_EQ(kit_->StartASR(FullAsrConfig(), &handler_), 0);
  engine_.Flush();
  EXPECT_EQ(asr_->starts, 1);
  EXPECT_EQ(asr_->started_uid, "u1");
  EXPECT_TRUE(handler_.errors.empty());
  std::vector<TelemetryCall> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 2),
            "{app_id: asr-app, user_id: u1, authorization_type: 0, cluster: "
            "c1}");
  EXPECT_EQ(ArgText(calls[0], 2).find("secret-token"), std::string::npos);
  EXPECT_FALSE(engine_.LogContains("secret-token"));
  EXPECT_EQ(kit_->StopASR(), 0);
  engine_.Flush();
  EXPECT_EQ(asr_->stops, 1);
}

TEST_F(AudioKitAsrTest, IncompleteSettingsReportTheLastFailingCheck) {
  vexortc::RTCASRConfig config = FullAsrConfig();
  config.authorization_type = 1;
  EXPECT_EQ(kit_->StartASR(config, &handler_), -4);
  config = FullAsrConfig();
  config.cluster = "";
  config.access_token = nullptr;
  EXPECT_EQ(kit_->StartASR(config, &handler_), -7);
  EXPECT_EQ(handler_.errors,
            std::vector<std::string>(
                {"-4 asr secret key null", "-7 asr cluster is null"}));
  engine_.Flush();
  EXPECT_EQ(asr_->starts, 0);
  EXPECT_TRUE(engine_.ApiCalls().empty());
}

TEST_F(AudioKitAsrTest, DestroyingTheKitClearsTheHandler) {
  std::shared_ptr<AsrHandlerHolder> holder =
      engine_.audio_manager()->GetAsrHandlerHolder().lock();
  kit_->StartASR(FullAsrConfig(), &handler_);
  EXPECT_EQ(holder->Get(), &handler_);
  kit_.reset();
  EXPECT_EQ(holder->Get(), nullptr);
}

TEST_F(AudioKitTest, WithoutRecognitionEngineNothingHappens) {
  RecordingAsrHandler handler;
  vexortc::RTCASRConfig config;
  EXPECT_EQ(kit_.StartASR(config, &handler), -1);
  EXPECT_TRUE(handler.errors.empty());
  EXPECT_TRUE(engine_.ApiCalls().empty());
  EXPECT_TRUE(engine_.LogContains("AsrEngine not available: StartASR"));
}

}  // namespace audio_kit_test
}  // namespace test
}  // namespace vexo
