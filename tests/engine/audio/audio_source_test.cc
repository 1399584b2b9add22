// The capture sources of a local audio track over a real private audio
// engine whose calls are recorded: options, streams, screen capture, sync
// texts, external frames, filters, capture states and the microphone
// permission answer (given at once, late, and after the source is gone).
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/internal_audio_source.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio/rtc_audio_manager_ear_monitor.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/permissions/audio_recorder_permission.h"
#include "engine/permissions/capture_device_authorization.h"
#include "engine/permissions/media_permission.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {
namespace {

// The engine with its calls of interest recorded.
class RecordingAudioEngine : public VexoAudioEngineImp {
 public:
  RecordingAudioEngine() : VexoAudioEngineImp(false) {}
  int32_t set_value(int32_t key, const VaeValue& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    options[key] = value.AsInt32();
    values[key] = value;
    ++option_sets;
    return VexoAudioEngineImp::set_value(key, value);
  }
  VexoAudioInputStreamImpl* create_input_stream(const char* name) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      created.push_back(name);
    }
    return refuse_streams ? nullptr
                          : VexoAudioEngineImp::create_input_stream(name);
  }
  void destroy_input_stream(VexoAudioInputStream* stream) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++destroyed;
    }
    VexoAudioEngineImp::destroy_input_stream(stream);
  }
  int32_t enable_screen_capture(bool enable, bool external) override {
    std::lock_guard<std::mutex> lock(mutex);
    screen_calls.push_back({enable, external});
    return screen_result;
  }
  int32_t set_screen_device_id(const char* id) override {
    std::lock_guard<std::mutex> lock(mutex);
    screen_device = id;
    return 0;
  }
  void register_audio_filter(int32_t position, void* filter) override {
    std::lock_guard<std::mutex> lock(mutex);
    filters.push_back("+" + std::to_string(position));
    VexoAudioEngineImp::register_audio_filter(position, filter);
  }
  void unregister_audio_filter(int32_t position, void* filter) override {
    std::lock_guard<std::mutex> lock(mutex);
    filters.push_back("-" + std::to_string(position));
    VexoAudioEngineImp::unregister_audio_filter(position, filter);
  }
  int32_t start_device(int32_t type) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      devices.push_back("start " + std::to_string(type));
    }
    return VexoAudioEngineImp::start_device(type);
  }
  int32_t stop_device(int32_t type) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      devices.push_back("stop " + std::to_string(type));
    }
    return VexoAudioEngineImp::stop_device(type);
  }
  int32_t push_external_screen_buffer(VaeAudioBuffer* buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    screen_pushes.push_back(*buffer);
    return 0;
  }

  std::mutex mutex;
  std::map<int32_t, int32_t> options;
  std::map<int32_t, VaeValue> values;
  int option_sets = 0;
  std::vector<std::string> created;
  int destroyed = 0;
  bool refuse_streams = false;
  std::vector<std::pair<bool, bool>> screen_calls;
  int32_t screen_result = 0;
  std::string screen_device;
  std::vector<std::string> filters;
  std::vector<VaeAudioBuffer> screen_pushes;
  std::vector<std::string> devices;
};

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = new RecordingAudioEngine();
    engine_->init_engine();
    context_.InitRuntime();
    for (int32_t type :
         {int32_t{kBusEngineCallback}, int32_t{0x10022},
          int32_t{kBusRoomCallback}, int32_t{kBusEngineDataCallback}}) {
      MessageBus::SubscribeAnonymous(
          type,
          [this, type](const BusMessage& m) {
            const int32_t* name = BusParamByName<int32_t>(m, "callback_name");
            if (!name)
              return;
            std::string text = std::to_string(type) + " ";
            for (const auto& param : m.params()) {
              if (param.first == "callback_name" && param.second &&
                  param.second->text)
                text += *param.second->text;
            }
            if (const int32_t* warn = BusParamByName<int32_t>(m, "warn"))
              text += " " + std::to_string(*warn);
            if (const int32_t* code = BusParamByName<int32_t>(m, "error_code"))
              text += " " + std::to_string(*code);
            if (const int32_t* state = BusParamByName<int32_t>(m, "state"))
              text += " state " + std::to_string(*state);
            if (const int64_t* length = BusParamByName<int64_t>(m, "length"))
              text += " length " + std::to_string(*length);
            if (const std::string* id =
                    BusParamByName<std::string>(m, "stream_id"))
              text += " " + *id;
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back(text);
          },
          context_);
    }
    CaptureDeviceAuthorization::ResetForTesting();
    SetMediaPermissionChecker(kMediaPermissionAudio,
                              &MicrophonePermissionChecker);
  }
  void TearDown() override {
    SetMediaPermissionChecker(kMediaPermissionAudio, nullptr);
    CaptureDeviceAuthorization::ResetForTesting();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  std::vector<std::string> Records() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    if (queue)
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  int32_t Option(int32_t key) {
    std::lock_guard<std::mutex> lock(engine_->mutex);
    auto found = engine_->options.find(key);
    return found == engine_->options.end() ? -999 : found->second;
  }
  bool StreamValue(VexoAudioInputStream* stream, int32_t key) {
    auto* impl = dynamic_cast<VexoAudioInputStreamImpl*>(stream);
    if (!impl)
      return false;
    const std::optional<VaeValue> value = impl->value(key);
    return value && value->AsBool();
  }

  RecordingAudioEngine* engine_ = nullptr;
  EngineContextRef context_;
  std::mutex mutex_;
  std::vector<std::string> records_;
};

TEST_F(AudioSourceTest, VolumeAndPitchOptions) {
  InternalAudioSource main(context_, 0, engine_, nullptr);
  InternalAudioSource screen(context_, 1, engine_, nullptr);
  ExternalAudioSource other(context_, 2, engine_, nullptr);

  // Never set: applying the stored volume changes nothing.
  main.ApplyCaptureVolume(true);
  EXPECT_EQ(-999, Option(31));
  EXPECT_EQ(0, main.SetVolume(80));
  EXPECT_EQ(80, Option(31));
  main.ApplyCaptureVolume(false);
  EXPECT_EQ(100, Option(31));
  main.ApplyCaptureVolume(true);
  EXPECT_EQ(80, Option(31));
  EXPECT_EQ(0, screen.SetVolume(60));
  EXPECT_EQ(60, Option(33));
  EXPECT_EQ(2, other.SetVolume(10));

  struct PitchCase {
    int32_t pitch;
    bool warns;
  } cases[] = {{13, true}, {-12, false}, {12, false}, {-13, true}};
  size_t warnings = 0;
  for (const PitchCase& c : cases) {
    main.SetPitch(c.pitch);
    // The value is passed on in every case.
    EXPECT_EQ(c.pitch, Option(30)) << c.pitch;
    if (c.warns)
      ++warnings;
    size_t seen = 0;
    for (const std::string& r : Records())
      seen += r == "65538 OnWarning -5011";
    EXPECT_EQ(warnings, seen) << c.pitch;
  }
}

TEST_F(AudioSourceTest, StartStopAndCaptureKeepTheStreamAsNeeded) {
  InternalAudioSource main(context_, 0, engine_, nullptr);
  main.ApplyScreenAudioStreamIndex(0);
  main.Start();
  ASSERT_TRUE(main.IsStarted());
  std::shared_ptr<VexoAudioInputStream> stream = main.GetInputStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(std::vector<std::string>{"rtc_main_capture_stream"},
            engine_->created);
  EXPECT_FALSE(StreamValue(stream.get(), 10012));
  EXPECT_TRUE(StreamValue(stream.get(), 10004));

  // Capture while started: the same stream now needs the device; stopping
  // the capture keeps it and clears the need.
  ASSERT_EQ(0, main.StartCapture());
  EXPECT_EQ(stream, main.GetInputStream());
  EXPECT_TRUE(StreamValue(stream.get(), 10012));
  ASSERT_EQ(0, main.StopCapture());
  EXPECT_EQ(stream, main.GetInputStream());
  EXPECT_FALSE(StreamValue(stream.get(), 10012));

  // Capture on: Stop leaves the stream running; StopCapture then drops it.
  ASSERT_EQ(0, main.StartCapture());
  main.Stop();
  EXPECT_FALSE(main.IsStarted());
  EXPECT_EQ(stream, main.GetInputStream());
  stream.reset();
  EXPECT_EQ(0, engine_->destroyed);
  ASSERT_EQ(0, main.StopCapture());
  EXPECT_FALSE(main.GetInputStream());
  EXPECT_EQ(1, engine_->destroyed);
  EXPECT_EQ(0, main.StopCapture());

  // A capture started from nothing makes its own stream.
  ASSERT_EQ(0, main.StartCapture());
  EXPECT_EQ("rtc_capture_stream", engine_->created.back());

  // The screen source: other kinds and a refusing engine.
  InternalAudioSource screen(context_, 1, engine_, nullptr);
  EXPECT_EQ(-1, screen.StartCapture());
  EXPECT_EQ(-1, main.setAudioShareDevice("dev"));
  EXPECT_EQ(0, screen.setAudioShareDevice("dev"));
  EXPECT_EQ("dev", engine_->screen_device);
  engine_->refuse_streams = true;
  InternalAudioSource refused(context_, 0, engine_, nullptr);
  refused.Start();
  EXPECT_TRUE(refused.IsStarted());
  EXPECT_EQ(-1, refused.StartCapture());
}

TEST_F(AudioSourceTest, ScreenCaptureSwitchAndSyncInfo) {
  ExternalAudioSource screen(context_, 1, engine_, nullptr);
  EXPECT_EQ(0, screen.EnableScreenCapture(true));
  EXPECT_EQ(0, screen.EnableScreenCapture(true));
  ASSERT_EQ(1u, engine_->screen_calls.size());
  EXPECT_EQ(std::make_pair(true, true), engine_->screen_calls[0]);
  engine_->screen_result = -3;
  EXPECT_EQ(-3, screen.EnableScreenCapture(false));
  EXPECT_TRUE(screen.active());

  InternalAudioSource main(context_, 0, engine_, nullptr);
  EXPECT_EQ(-1, main.EnableScreenCapture(true));
  const std::vector<uint8_t> data(256, 7);
  vexortc::StreamSycnInfoConfig info;
  info.repeat_count = 2;
  EXPECT_EQ(-1, main.SendStreamSyncInfo(data.data(), 256, &info));
  EXPECT_EQ(-2, main.SendStreamSyncInfo(data.data(), 0, &info));
  EXPECT_EQ(-2, main.SendStreamSyncInfo(nullptr, 5, &info));
  EXPECT_EQ(-3, main.SendStreamSyncInfo(data.data(), 5, &info));
  engine_->refuse_streams = true;
  main.Start();
  EXPECT_EQ(-5, main.SendStreamSyncInfo(data.data(), 5, &info));
}

TEST_F(AudioSourceTest, ScreenPcmAndFramesReachTheEngine) {
  ExternalAudioSource screen(context_, 1, engine_, nullptr);
  ExternalAudioSource main(context_, 0, engine_, nullptr);
  std::vector<int16_t> pcm(960, 5);
  EXPECT_EQ(-1, main.PushScreenAudioPcm(pcm.data(), 480, 0, 2, 48000));
  EXPECT_EQ(-1, screen.PushScreenAudioPcm(nullptr, 480, 0, 2, 48000));
  EXPECT_EQ(0, screen.PushScreenAudioPcm(pcm.data(), 480, 0, 2, 48000));
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 44100;
  builder.channel = 1;
  builder.data = reinterpret_cast<uint8_t*>(pcm.data());
  builder.data_size = 882;
  builder.deep_copy = false;
  vexortc::IAudioFrame* frame = ::buildAudioFrame(&builder);
  EXPECT_EQ(-1, screen.PushScreenAudioFrame(nullptr));
  EXPECT_EQ(-1, main.PushScreenAudioFrame(frame));
  EXPECT_EQ(0, screen.PushScreenAudioFrame(frame));
  frame->release();
  ASSERT_EQ(2u, engine_->screen_pushes.size());
  const VaeAudioBuffer& first = engine_->screen_pushes[0];
  EXPECT_EQ(1920u, first.length);
  EXPECT_EQ(48000, first.format.sample_rate);
  EXPECT_EQ(2, first.format.channel_num);
  EXPECT_EQ(10000, first.format.codec_type);
  EXPECT_EQ(64000, first.format.alloc_bitrate_bps);
  EXPECT_EQ(192000, first.format.bitrate_bps);
  const VaeAudioBuffer& second = engine_->screen_pushes[1];
  EXPECT_EQ(882u, second.length);
  EXPECT_EQ(44100, second.format.sample_rate);
  EXPECT_EQ(88200, second.format.bitrate_bps);
}

TEST_F(AudioSourceTest, ExternalSwitchesAndPropertiesFollowTheEngine) {
  ExternalAudioSource main(context_, 0, engine_, nullptr);
  AudioSourceProperties properties;
  // Not switched to the external device: no properties.
  EXPECT_FALSE(main.GetAudioProperties(&properties));
  ASSERT_TRUE(main.SetSourceType(0));
  EXPECT_TRUE(main.active());
  // Switched, but the engine gives no figures.
  EXPECT_FALSE(main.GetAudioProperties(&properties));
  main.SetStatsReader([](AudioSourceEngineStats* stats) {
    stats->capture_level = 100;
    stats->pushed_capture_level = 32767;
    stats->vad = 1;
    return true;
  });
  ASSERT_TRUE(main.GetAudioProperties(&properties));
  EXPECT_EQ(0, properties.kind);
  EXPECT_EQ(255, properties.linear_volume);
  EXPECT_EQ(0, properties.volume_db);
  EXPECT_EQ(1, properties.vad);
  // An engine without platform devices cannot leave its external device:
  // the refusal keeps the source external.
  EXPECT_FALSE(main.SetSourceType(1));
  EXPECT_TRUE(main.active());

  InternalAudioSource mic(context_, 0, engine_, nullptr);
  mic.SetStatsReader([](AudioSourceEngineStats* stats) {
    stats->capture_level = 0;
    return true;
  });
  ASSERT_TRUE(mic.GetAudioProperties(&properties));
  EXPECT_EQ(0, properties.linear_volume);
  EXPECT_EQ(-127, properties.volume_db);
  ExternalAudioSource other(context_, 3, engine_, nullptr);
  EXPECT_FALSE(other.SetSourceType(0));
  EXPECT_FALSE(other.GetAudioProperties(&properties));
}

class RecordingProcessor : public vexortc::IAudioFrameProcessor {
 public:
  int onProcessRecordAudioFrame(const vexortc::IAudioFrame& frame) override {
    calls.push_back("record " + std::to_string(frame.dataSize() / 2));
    return 7;
  }
  int onProcessPlayBackAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("playback");
    return 8;
  }
  int onProcessRemoteUserAudioFrame(const vexortc::RemoteStreamKey&,
                                    const vexortc::IAudioFrame&) override {
    calls.push_back("remote");
    return 9;
  }
  std::vector<std::string> calls;
};

class LocalProcessor : public vexortc::IAudioProcessor {
 public:
  int processAudioFrame(const vexortc::IAudioFrame&) override {
    ++calls;
    return 5;
  }
  int calls = 0;
};

class CaptureStates : public AudioCaptureStateObserver {
 public:
  void OnCaptureStateChanged(int32_t state, int32_t error) override {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back({state, error});
  }
  std::vector<std::pair<int32_t, int32_t>> Seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> seen;
};

TEST_F(AudioSourceTest, CaptureStateAndFilters) {
  InternalAudioSource main(context_, 0, engine_, nullptr);
  CaptureStates states;
  EXPECT_TRUE(main.SetCaptureState(1, 0));
  EXPECT_FALSE(main.SetCaptureState(1, 5));
  main.SetCaptureStateObserver(&states);
  EXPECT_TRUE(main.SetCaptureState(2, 0));
  main.SetCaptureStateObserver(nullptr);
  EXPECT_TRUE(main.SetCaptureState(3, 1));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}}),
            states.Seen());

  vexortc::AudioFormat format;
  format.sample_rate = vexortc::kAudioSampleRate16000;
  format.channel = vexortc::kAudioChannelMono;
  main.EnableAudioProcessor(0, format);
  main.EnableAudioProcessor(0, format);
  main.EnableAudioProcessor(2, format);
  main.EnableAudioProcessor(7, format);
  main.DisableAudioProcessor(2);
  main.SetAudioFrameObserver(nullptr, format);
  EXPECT_EQ((std::vector<std::string>{"+2", "-2", "+2", "+4", "-4"}),
            engine_->filters);
  EXPECT_EQ(nullptr, main.processor_filter(2));
  AudioFrameProcessorFilter* record = main.processor_filter(0);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(0, record->mode());
  EXPECT_EQ(16000, record->sample_rate());
  EXPECT_EQ(1, record->channels());

  // The filter reaches the processor given later through the forwarder.
  std::vector<int16_t> pcm(160, 3);
  ::VexoAudioStreamBuffer buffer;
  buffer.data = pcm.data();
  buffer.length = pcm.size() * 2;
  buffer.format.sample_rate = 16000;
  buffer.format.channel_num = 1;
  EXPECT_EQ(0, record->process_audio_buffer(&buffer));
  RecordingProcessor processor;
  main.SetAudioProcessor(&processor);
  EXPECT_EQ(7, record->process_audio_buffer(&buffer));
  EXPECT_EQ((std::vector<std::string>{"record 160"}), processor.calls);
  AudioSourceFilterStats stats;
  main.FillFilterStats(&stats);
  EXPECT_GT(stats.record_processor.calls_per_second, 0);

  // The local processor behind the frame-observer filter at point 2.
  LocalProcessor local;
  main.SetAudioFrameObserver(&local, format);
  ASSERT_NE(nullptr, main.frame_observer_filter());
  EXPECT_EQ(5, main.frame_observer_filter()->process_audio_buffer(&buffer));
  EXPECT_EQ(1, local.calls);
  EXPECT_EQ("+2", engine_->filters.back());
}

TEST_F(AudioSourceTest, PermissionAnsweredAtOnceLateAndAfterTheSourceWent) {
  // Granted at once: nothing published.
  {
    InternalAudioSource main(context_, 0, engine_, nullptr);
    ASSERT_EQ(0, main.StartCapture());
    EXPECT_TRUE(Records().empty());
  }
  // Denied: warning, device error, capture state and device state.
  CaptureDeviceAuthorization::SetStatusForTesting(kCaptureMediaTypeAudio,
                                                  kCaptureAuthorizationDenied);
  {
    InternalAudioSource main(context_, 0, engine_, nullptr);
    CaptureStates states;
    main.SetCaptureStateObserver(&states);
    ASSERT_EQ(0, main.StartCapture());
    const std::vector<std::string> want = {
        "65538 OnWarning -5002", "65570 OnMediaDeviceError -4002",
        "65538 OnMediaDeviceStateChanged state 3"};
    EXPECT_EQ(want, Records());
    // The engine without real devices counts no capture device.
    EXPECT_EQ(3, main.capture_state());
    EXPECT_EQ(4, main.capture_error());
  }
  // Asked, then answered late (denied) after one source went: only the
  // living source reacts.
  CaptureDeviceAuthorization::SetStatusForTesting(
      kCaptureMediaTypeAudio, kCaptureAuthorizationNotDetermined);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }
  auto gone =
      std::make_unique<InternalAudioSource>(context_, 0, engine_, nullptr);
  InternalAudioSource living(context_, 0, engine_, nullptr);
  ASSERT_EQ(0, gone->StartCapture());
  ASSERT_EQ(0, living.StartCapture());
  gone.reset();
  EXPECT_EQ(2, CaptureDeviceAuthorization::AnswerRequestsForTesting(false));
  EXPECT_EQ(3, living.capture_state());
  size_t warnings = 0;
  for (const std::string& r : Records())
    warnings += r == "65538 OnWarning -5002";
  EXPECT_EQ(1u, warnings);
}

// The local audio track over the same recording engine.
class TrackFixture : public AudioSourceTest {
 protected:
  void Drain() { Records(); }
  void ClearRecords() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }
};

TEST_F(TrackFixture, EnabledStatePublishesAndSoftMutes) {
  audio_tracks::LocalAudioTrack track(context_, 0, engine_, nullptr, nullptr);
  std::vector<bool> slots;
  track.ConnectEnabledChanged(
      [&slots, &track](audio_tracks::LocalAudioTrack* t, bool enabled) {
        EXPECT_EQ(&track, t);
        slots.push_back(enabled);
      });
  track.SetEnabled(true);
  EXPECT_TRUE(Records().empty());
  track.SetEnabled(false);
  EXPECT_EQ(std::vector<std::string>{"65570 OnLocalAudioStateChanged state 4"},
            Records());
  EXPECT_EQ(std::vector<bool>{false}, slots);
  {
    std::lock_guard<std::mutex> lock(engine_->mutex);
    ASSERT_EQ(1u, engine_->values.count(42));
    EXPECT_TRUE(engine_->values.at(42).AsBool());
  }
  EXPECT_FALSE(track.GetCaptureFlags().enabled);
  // StopSource resets to enabled without a record.
  ClearRecords();
  track.StopSource();
  EXPECT_TRUE(track.IsEnabled());
  EXPECT_TRUE(Records().empty());
}

TEST_F(TrackFixture, SourceSwitchesAndScreenOperations) {
  audio_tracks::LocalAudioTrack main(context_, 0, engine_, nullptr, nullptr);
  EXPECT_FALSE(main.SetAudioSourceType(1));
  ASSERT_TRUE(main.SetAudioSourceType(0));
  EXPECT_TRUE(main.GetCaptureFlags().external);
  EXPECT_EQ(main.external_source(), main.current_source());
  // Twice: refused, nothing changes.
  EXPECT_FALSE(main.SetAudioSourceType(0));
  EXPECT_EQ(-1, main.setAudioShareDevice("dev"));
  // The engine without platform devices refuses the way back: the track
  // stays external.
  EXPECT_FALSE(main.SetAudioSourceType(1));
  EXPECT_TRUE(main.GetCaptureFlags().external);
  EXPECT_TRUE(main.SetAudioRenderType(0));
  EXPECT_FALSE(main.SetAudioRenderType(0));
  EXPECT_FALSE(main.SetAudioRenderType(1));

  audio_tracks::LocalAudioTrack screen(context_, 1, engine_, nullptr, nullptr);
  std::vector<int16_t> pcm(960, 1);
  EXPECT_EQ(-1, screen.PushScreenAudioPcm(pcm.data(), 480, 0, 2, 48000));
  screen.SetScreenAudioSourceType(0);
  EXPECT_EQ(0, screen.PushScreenAudioPcm(pcm.data(), 480, 0, 2, 48000));
  // Pushing screen audio: the share device belongs to the device source.
  EXPECT_EQ(-1, screen.setAudioShareDevice("dev"));
  screen.SetScreenAudioSeparate(true);
  main.SetScreenAudioSeparate(true);
  EXPECT_EQ(std::optional<bool>(true), screen.screen_audio_separate());
  EXPECT_FALSE(main.screen_audio_separate().has_value());
  EXPECT_EQ(0, screen.EnableScreenAudioCapture(true, false));
  ASSERT_EQ(1u, engine_->screen_calls.size());
  EXPECT_EQ(std::make_pair(true, false), engine_->screen_calls[0]);
}

class FirstFrames : public audio_tracks::LocalAudioStreamObserver {
 public:
  void OnFirstAudioCapture(const std::string& user,
                           const std::string& key) override {
    calls.push_back("capture " + user + " " + key);
  }
  void OnFirstAudioFrameSent() override { calls.push_back("sent"); }
  void OnAudioSendEvent(const std::string&, const std::string&) override {
    calls.push_back("event");
  }
  std::vector<std::string> calls;
};

TEST_F(TrackFixture, SendTrackEventsAndTheInputStreamForTheSender) {
  audio_tracks::LocalAudioTrack track(context_, 0, engine_, nullptr, nullptr);
  auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
  description->room_id = "room";
  description->session_id = "sess";
  description->user_id = "u1";
  description->stream_key = "key";
  track.SetStreamDescription(description);
  FirstFrames observer;
  SharedObserver holder(&observer);
  track.SetStreamObserver(holder.Share());
  track.StartSource();
  auto params = std::make_shared<nbr::AudioSendTrackParams>();
  track.OnPrepareAudioSendTrack("s1", params);
  ASSERT_TRUE(params->external_input_stream);
  EXPECT_EQ(track.GetInputStream(), params->external_input_stream);

  ClearRecords();
  // Category 0 is dropped; kind 1 publishes the first frame once.
  track.OnTrackEvent(0, std::make_unique<nbr::NBRTrackEvent>(1, 10));
  track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(1, 10));
  track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(1, 20));
  track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(0, 5));
  track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(4, 6));
  EXPECT_EQ(std::vector<std::string>{"65541 OnFirstLocalAudioFrame"},
            Records());
  EXPECT_EQ((std::vector<std::string>{"sent", "capture u1 key", "event"}),
            observer.calls);
  holder.Reset();
}

TEST_F(TrackFixture, CaptureNoticesMoveTheExternalCapturingFlag) {
  audio_tracks::LocalAudioTrack track(context_, 0, engine_, nullptr, nullptr);
  ASSERT_TRUE(track.SetAudioSourceType(0));
  auto notice = [this](int32_t media, bool push) {
    BusMessage message(audio_tracks::kBusCaptureStateNotice, VEXO_FROM_HERE);
    message.AddParam("media_type", MakeIntParam(media));
    message.AddParam("push", MakeBoolParam(push));
    message.AddParam("elapse", MakeInt64Param(3));
    message.Post(context_);
    Drain();
  };
  notice(1, true);
  EXPECT_FALSE(track.GetCaptureFlags().capturing);
  notice(0, true);
  Drain();
  EXPECT_TRUE(track.GetCaptureFlags().capturing);
  notice(0, false);
  Drain();
  EXPECT_FALSE(track.GetCaptureFlags().capturing);
}

// The send frame trace of the track's stream follows the external source
// and the pushed audio: a push begins an audio session, its end stops it.
TEST_F(TrackFixture, SendFrameTraceFollowsCaptureAndPush) {
  auto manager = std::make_shared<FailReportManager>(context_);
  // The trace is kept under the publishing user's id, not the stream's.
  SendFrameTrace live(context_, "room", "sess", "alice", false);
  live.SetLogin(true).Build();
  manager->AddSendFrameTrace(live);
  audio_tracks::LocalAudioTrack track(context_, 0, engine_, nullptr, nullptr);
  auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
  description->room_id = "room";
  description->session_id = "sess";
  description->stream_id = "stream";
  description->user_id = "alice";
  track.SetStreamDescription(description);
  track.SetFailReportManager(manager);
  SendFrameTrace* trace =
      manager->FindSendFrameTrace("room", "sess", "alice", false);
  ASSERT_NE(nullptr, trace);
  ASSERT_TRUE(track.SetAudioSourceType(0));
  EXPECT_TRUE(trace->audio_source_external());
  auto notice = [this](bool push, int64_t elapse) {
    BusMessage message(audio_tracks::kBusCaptureStateNotice, VEXO_FROM_HERE);
    message.AddParam("media_type", MakeIntParam(0));
    message.AddParam("push", MakeBoolParam(push));
    message.AddParam("elapse", MakeInt64Param(elapse));
    message.Post(context_);
    Drain();
    Drain();
  };
  notice(true, 0);
  EXPECT_TRUE(trace->audio_pushed());
  EXPECT_TRUE(trace->IsAudioInFlight());
  notice(false, 6000);
  EXPECT_FALSE(trace->audio_pushed());
  EXPECT_FALSE(trace->IsAudioInFlight());
}

// The engine's capture device switched to pushed audio and the pushing
// began before the stream's send trace existed: attaching the track hands
// the trace the external source and the push, so the audio session begins
// when the trace is built.
TEST_F(TrackFixture, SendTraceStartsFromTheCurrentSourceAndPushState) {
  audio_tracks::LocalAudioTrack track(context_, 0, engine_, nullptr, nullptr);
  track.SetSourceExternal(true);
  BusMessage message(audio_tracks::kBusCaptureStateNotice, VEXO_FROM_HERE);
  message.AddParam("media_type", MakeIntParam(0));
  message.AddParam("push", MakeBoolParam(true));
  message.AddParam("elapse", MakeInt64Param(0));
  message.Post(context_);
  Drain();
  Drain();
  ASSERT_TRUE(track.GetCaptureFlags().external);
  ASSERT_TRUE(track.GetCaptureFlags().capturing);

  auto manager = std::make_shared<FailReportManager>(context_);
  SendFrameTrace fresh(context_, "room", "sess", "alice", false);
  fresh.SetLogin(true);
  manager->AddSendFrameTrace(fresh);
  auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
  description->room_id = "room";
  description->session_id = "sess";
  description->stream_id = "stream";
  description->user_id = "alice";
  track.SetStreamDescription(description);
  track.SetFailReportManager(manager);
  SendFrameTrace* trace =
      manager->FindSendFrameTrace("room", "sess", "alice", false);
  ASSERT_NE(nullptr, trace);
  EXPECT_TRUE(trace->audio_source_external());
  EXPECT_TRUE(trace->audio_pushed());
  trace->Build();
  EXPECT_TRUE(trace->IsAudioInFlight());
}

// Switching the source kind without switching sources: the capture state
// of the source left behind is dropped, and the same kind again is nothing.
TEST_F(TrackFixture, SourceKindSwitchStartsTheCaptureStateAnew) {
  audio_tracks::LocalAudioTrack track(context_, 0, engine_, nullptr, nullptr);
  track.StartCapture();
  ASSERT_TRUE(track.GetCaptureFlags().capturing);
  track.SetSourceExternal(false);
  EXPECT_TRUE(track.GetCaptureFlags().capturing);
  track.SetSourceExternal(true);
  EXPECT_TRUE(track.GetCaptureFlags().external);
  EXPECT_FALSE(track.GetCaptureFlags().capturing);
}

// The receive frame trace of a remote track: the sink state code is the
// acknowledged id, and received frames report successes with the event's
// local and remote ids.
TEST_F(TrackFixture, RecvFrameTraceFollowsSinkStateAndFrames) {
  auto manager = std::make_shared<FailReportManager>(context_);
  manager->AddRecvFrameTrace(
      RecvFrameTrace(context_, "room", "sess", "u2", false));
  audio_tracks::RemoteAudioTrack track(context_, "s1");
  auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
  description->room_id = "room";
  description->session_id = "sess";
  description->user_id = "u2";
  track.SetStreamDescription(description);
  track.SetFailReportManager(manager);
  RecvFrameTrace* trace =
      manager->FindRecvFrameTrace("room", "sess", "u2", false);
  ASSERT_NE(nullptr, trace);
  track.SetSinkStateCode(0);
  EXPECT_EQ(0, trace->track_session_id(1));
  track.SetSinkStateCode(12);
  EXPECT_EQ(12, trace->track_session_id(1));
  EXPECT_EQ(12, track.sink_state_code());
  track.ResetSinkStateCode();
  EXPECT_EQ(0, track.sink_state_code());
  for (int i = 0; i < 3; ++i) {
    auto frame = std::make_unique<audio_tracks::RemoteAudioTrackEvent>(3, 5);
    frame->value_a = static_cast<int16_t>(i);
    frame->value_b = 7;
    track.OnTrackEvent(1, std::move(frame));
  }
  auto packet = std::make_unique<audio_tracks::RemoteAudioTrackEvent>(0, 4);
  packet->value_a = 2;
  packet->value_b = 3;
  track.OnTrackEvent(1, std::move(packet));
  Drain();
  // The last success carried the remote id 2; a remote id of 0 is none.
  EXPECT_EQ(2, trace->RemoteId(1));
  EXPECT_FALSE(trace->IsAudioInFlight());
}

class RemoteFirstFrames : public audio_tracks::RemoteAudioStreamObserver {
 public:
  void OnFirstRemoteAudioPacket(const std::string& user,
                                const std::string&) override {
    calls.push_back("packet " + user);
  }
  void OnFirstRemoteAudioFrame(const std::string& user,
                               const std::string&) override {
    calls.push_back("frame " + user);
  }
  std::vector<std::string> calls;
};

TEST_F(TrackFixture, RemoteTrackFirstFrameOnceAndSyncInfo) {
  struct Case {
    const char* room;
    const char* stream_id;
    std::string want;
  } cases[] = {
      {"room", "", "65541 OnFirstRemoteAudioFrame"},
      {"", "sid", "65541 OnFirstRemoteAudioFrame"},
      {"", "", "65538 OnFirstPublicStreamAudioFrame public_key"},
  };
  for (const Case& c : cases) {
    ClearRecords();
    audio_tracks::RemoteAudioTrack track(context_, "s1");
    auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
    description->room_id = c.room;
    description->stream_id = c.stream_id;
    description->user_id = "u2";
    description->stream_key = "public_key";
    track.SetStreamDescription(description);
    track.SetSubscribeStartTime(1000);
    track.SetClockForTesting([] { return int64_t{1250}; });
    RemoteFirstFrames observer;
    SharedObserver holder(&observer);
    track.SetStreamObserver(holder.Share());
    track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(3, 7));
    track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(3, 8));
    track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(0, 9));
    track.OnTrackEvent(1, std::make_unique<nbr::NBRTrackEvent>(0, 10));
    track.OnTrackEvent(2, std::make_unique<nbr::NBRTrackEvent>(3, 11));
    EXPECT_EQ(
        (std::vector<std::string>{"65570 OnFirstRemoteAudioFrame", c.want}),
        Records())
        << c.room << "/" << c.stream_id;
    EXPECT_EQ((std::vector<std::string>{"frame u2", "packet u2"}),
              observer.calls);
    holder.Reset();
  }
  ClearRecords();
  audio_tracks::RemoteAudioTrack track(context_, "s2");
  auto sync = std::make_unique<audio_tracks::RemoteAudioTrackEvent>(10, 1);
  sync->data = "hello";
  track.OnTrackEvent(1, std::move(sync));
  EXPECT_EQ(std::vector<std::string>{"65544 OnStreamSyncInfoReceived length 5"},
            Records());
}

TEST_F(TrackFixture, RemoteTrackAudibleFollowsEnabledAndStreamState) {
  audio_tracks::RemoteAudioTrack track(context_, "s1");
  std::vector<bool> audible;
  track.ConnectEnabledChanged([&audible](audio_tracks::RemoteAudioTrack*,
                                         bool a) { audible.push_back(a); });
  const uint8_t active[3] = {0, 0, 1};
  track.SetRemoteStreamState(active, sizeof(active));
  track.SetEnabled(false);
  track.SetEnabled(true);
  track.SetPlaybackVolume(50);
  EXPECT_EQ(50, track.playback_volume());
  EXPECT_EQ((std::vector<bool>{false, true}), audible);
  uint8_t state[2] = {0, 0};
  track.FillStreamState(state);
  EXPECT_EQ(1, state[1]);
}

TEST_F(AudioSourceTest, EarMonitorKindsSetTheirOwnOptions) {
  struct Case {
    bool hardware;
    int32_t switch_key;
    int32_t volume_key;
  } cases[] = {{false, 41, 34}, {true, 15, 24}};
  for (const Case& c : cases) {
    std::unique_ptr<EarMonitor> monitor;
    if (c.hardware)
      monitor = std::make_unique<HardwareEarMonitor>(engine_);
    else
      monitor = std::make_unique<SoftwareEarMonitor>(engine_);
    monitor->Enable(1);
    monitor->SetVolume(60);
    {
      std::lock_guard<std::mutex> lock(engine_->mutex);
      ASSERT_EQ(1u, engine_->values.count(c.switch_key));
      EXPECT_TRUE(engine_->values.at(c.switch_key).AsBool());
      EXPECT_EQ(60, engine_->options[c.volume_key]);
    }
    monitor->Enable(2);
    std::lock_guard<std::mutex> lock(engine_->mutex);
    EXPECT_FALSE(engine_->values.at(c.switch_key).AsBool());
  }
  // Without an engine: nothing, no crash.
  SoftwareEarMonitor none(nullptr);
  none.Enable(1);
  none.SetVolume(5);
}

// The audio manager's track registry and engine option table over the
// recording engine placed in the context's audio engine slot.
TEST_F(TrackFixture, AudioManagerRegistryAndEngineOptions) {
  context_.SetComponent(
      kSlotAudioEngine,
      std::shared_ptr<VexoAudioEngineImp>(engine_, [](VexoAudioEngineImp*) {}));
  {
    RtcAudioManager manager(context_);
    EXPECT_EQ(nullptr, manager.GetLocalAudioTrack(0));
    std::shared_ptr<audio_tracks::LocalAudioTrack> main =
        manager.CreateLocalAudioTrack(0);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(main, manager.GetLocalAudioTrack(0));
    std::shared_ptr<audio_tracks::LocalAudioTrack> again =
        manager.CreateLocalAudioTrack(0);
    EXPECT_NE(main, again);
    EXPECT_EQ(again, manager.GetLocalAudioTrack(0));
    EXPECT_EQ(0, main->GetStreamIndex());
    EXPECT_EQ(1, manager.CreateLocalAudioTrack(1)->GetStreamIndex());
    std::shared_ptr<audio_tracks::RemoteAudioTrack> remote =
        manager.CreateRemoteAudioTrack("s1");
    EXPECT_EQ(remote, manager.GetRemoteAudioTrack("s1"));
    manager.RemoveRemoteAudioTrack("s1");
    manager.RemoveRemoteAudioTrack("none");
    EXPECT_EQ(nullptr, manager.GetRemoteAudioTrack("s1"));
    EXPECT_EQ("s1", remote->stream_id());

    struct OptionCase {
      int32_t kind;
      int32_t value;
      int32_t key;
      bool is_bool;
      int32_t want;
    } cases[] = {
        {1, 3, 9, false, 3},  {2, 5, 7, true, 1},   {3, 2, 10, false, 2},
        {5, 0, 8, true, 0},   {9, 1, 32, false, 0}, {9, 0, 32, false, 100},
        {12, 1, 44, true, 1},
    };
    for (const OptionCase& c : cases) {
      EXPECT_EQ(0, manager.SetEngineOption(c.kind, c.value)) << c.kind;
      std::lock_guard<std::mutex> lock(engine_->mutex);
      ASSERT_EQ(1u, engine_->values.count(c.key)) << c.kind;
      const VaeValue& got = engine_->values.at(c.key);
      EXPECT_EQ(c.want, c.is_bool ? (got.AsBool() ? 1 : 0) : got.AsInt32())
          << c.kind << "/" << c.value;
    }
    int sets = 0;
    {
      std::lock_guard<std::mutex> lock(engine_->mutex);
      sets = engine_->option_sets;
    }
    for (int32_t kind : {4, 6, 7, 8})
      EXPECT_EQ(0, manager.SetEngineOption(kind, 1)) << kind;
    EXPECT_EQ(-1, manager.SetEngineOption(0, 1));
    EXPECT_EQ(-1, manager.SetEngineOption(13, 1));
    {
      std::lock_guard<std::mutex> lock(engine_->mutex);
      EXPECT_EQ(sets, engine_->option_sets);
    }
    // Kind 11 is the vendor id: an id other than 1 and 2 clears the
    // meeting-room flag (option 6).
    EXPECT_EQ(0, manager.SetEngineOption(11, 5));
    EXPECT_EQ(5, manager.vendor_id());
    std::lock_guard<std::mutex> lock(engine_->mutex);
    ASSERT_EQ(1u, engine_->values.count(6));
    EXPECT_EQ(0, engine_->values.at(6).AsInt32());
  }
  context_.RemoveComponent(kSlotAudioEngine);
}

// The local audio properties report: the timer follows interval, pause and
// resume (its runs are not waited for: the report runs are called here);
// entries come from the tracks that have properties.
TEST_F(TrackFixture, AudioPropertiesReportFollowsIntervalPauseAndTracks) {
  context_.SetComponent(
      kSlotAudioEngine,
      std::shared_ptr<VexoAudioEngineImp>(engine_, [](VexoAudioEngineImp*) {}));
  {
    RtcAudioManager manager(context_);
    vexortc::AudioPropertiesConfig config;
    config.interval = 50;
    config.enable_vad = true;
    manager.EnableAudioPropertiesReport(&config);
    EXPECT_TRUE(manager.audio_properties_timer_running());
    EXPECT_EQ(100u, manager.audio_properties_timer_interval());
    EXPECT_EQ(100, manager.GetState().report_interval);
    {
      std::lock_guard<std::mutex> lock(engine_->mutex);
      EXPECT_FLOAT_EQ(0.1f, engine_->values.at(29).AsFloat());
      EXPECT_TRUE(engine_->values.at(28).AsBool());
      EXPECT_FALSE(engine_->values.at(27).AsBool());
    }
    // Paused, a new interval waits for the resume.
    manager.PauseAudioPropertiesReport();
    EXPECT_FALSE(manager.audio_properties_timer_running());
    config.interval = 300;
    manager.EnableAudioPropertiesReport(&config);
    EXPECT_FALSE(manager.audio_properties_timer_running());
    manager.ResumeAudioPropertiesReport();
    EXPECT_TRUE(manager.audio_properties_timer_running());
    EXPECT_EQ(300u, manager.audio_properties_timer_interval());
    // 0 or less: off, indications off, 0 for the session mux.
    for (int32_t interval : {0, -5}) {
      config.interval = interval;
      manager.EnableAudioPropertiesReport(&config);
      EXPECT_FALSE(manager.audio_properties_timer_running());
      EXPECT_EQ(0, manager.GetState().report_interval);
      std::lock_guard<std::mutex> lock(engine_->mutex);
      EXPECT_FALSE(engine_->values.at(28).AsBool());
    }

    // No track with properties: nothing published.
    ClearRecords();
    manager.RunAudioPropertiesReport();
    std::shared_ptr<audio_tracks::LocalAudioTrack> main =
        manager.CreateLocalAudioTrack(0);
    std::shared_ptr<audio_tracks::LocalAudioTrack> screen =
        manager.CreateLocalAudioTrack(1);
    // The audio manager hands the sources the engine's capture figures: the
    // main track's microphone source reports (the engine's silence).
    manager.RunAudioPropertiesReport();
    EXPECT_EQ(std::vector<std::string>{"65544 OnLocalAudioPropertiesReport"},
              Records());
    ClearRecords();
    // An engine without figures for the microphone: nothing.
    main->internal_source()->SetStatsReader(
        [](AudioSourceEngineStats*) { return false; });
    manager.RunAudioPropertiesReport();
    EXPECT_TRUE(Records().empty());
    // Only the screen track (external, capturing) has properties.
    ASSERT_EQ(0, screen->EnableScreenAudioCapture(true, true));
    screen->external_source()->SetStatsReader(
        [](AudioSourceEngineStats* stats) {
          stats->screen_capture_level = 32767;
          return true;
        });
    std::vector<std::string> texts;
    MessageBus::SubscribeAnonymous(
        kBusEngineDataCallback,
        [&texts](const BusMessage& m) {
          for (const auto& param : m.params()) {
            if (param.first == "audio_properties_infos" && param.second &&
                param.second->text)
              texts.push_back(*param.second->text);
          }
        },
        context_);
    manager.RunAudioPropertiesReport();
    EXPECT_EQ(std::vector<std::string>{"65544 OnLocalAudioPropertiesReport"},
              Records());
    // One entry ("{" + one "unknow_conversion" + "}").
    EXPECT_EQ(std::vector<std::string>{"{unknow_conversion}"}, texts);
    // The screen entry: full volume, and no voice activity measured (-1).
    std::vector<LocalAudioPropertiesInfo> entries;
    MessageBus::SubscribeAnonymous(
        kBusEngineDataCallback,
        [&entries](const BusMessage& m) {
          if (const auto* list =
                  BusParamByName<std::vector<LocalAudioPropertiesInfo>>(
                      m, "audio_properties_infos"))
            entries = *list;
        },
        context_);
    manager.RunAudioPropertiesReport();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(1, entries[0].stream_index);
    EXPECT_EQ(255, entries[0].linear_volume);
    EXPECT_EQ(-1, entries[0].vad);
  }
  context_.RemoveComponent(kSlotAudioEngine);
}

// VoIP gating: every playout enable starts the render device on the dump
// queue; a disable stops it and waits; the record switch touches no device.
TEST_F(TrackFixture, VoipPlayoutGatingDrivesTheRenderDevice) {
  context_.SetComponent(
      kSlotAudioEngine,
      std::shared_ptr<VexoAudioEngineImp>(engine_, [](VexoAudioEngineImp*) {}));
  {
    RtcAudioManager manager(context_);
    EXPECT_TRUE(manager.CanAudioPlayoutWork());
    EXPECT_EQ(0, manager.EnableVoipPlayout());
    EXPECT_EQ(0, manager.EnableVoipPlayout());
    manager.FlushDumpQueueForTesting();
    EXPECT_EQ(0, manager.DisableVoipPlayout());
    EXPECT_FALSE(manager.CanAudioPlayoutWork());
    EXPECT_EQ(0, manager.DisableVoipRecord());
    EXPECT_EQ(0, manager.EnableVoipRecord());
    std::lock_guard<std::mutex> lock(engine_->mutex);
    EXPECT_EQ((std::vector<std::string>{"start 0", "start 0", "stop 0"}),
              engine_->devices);
  }
  context_.RemoveComponent(kSlotAudioEngine);
}

}  // namespace
}  // namespace vexo
