// The audio frame taps over a real private audio engine of the engine (slot
// 13): an observer stream has its tap stream exactly while it is started,
// has its consumer and a format; the capture tap hands the pushed PCM to the
// frame observer in the format asked for and stops on unregistering. The
// filters call the processor by mode and count the calls.
#include "engine/audio/rtc_audio_manager_frame_taps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/audio/rtc_audio_manager.h"

namespace vexo {
namespace {

// Records what the frame data observer is given.
class TapRecorder : public IAudioFrameTap {
 public:
  void OnRecordAudioFrame(const vexortc::IAudioFrame& frame) override {
    Add("record", frame);
  }
  void OnPlaybackAudioFrame(const vexortc::IAudioFrame& frame) override {
    Add("playback", frame);
  }
  void OnRemoteUserAudioFrame(const vexortc::RemoteStreamKey&,
                              const vexortc::IAudioFrame& frame) override {
    Add("remote", frame);
  }
  void OnMixedAudioFrame(const vexortc::IAudioFrame& frame) override {
    Add("mixed", frame);
  }
  void OnRecordScreenAudioFrame(const vexortc::IAudioFrame& frame) override {
    Add("screen", frame);
  }
  bool WaitForSamples(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20),
                            [&] { return samples.size() >= count; });
  }
  size_t SampleCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples.size();
  }

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> kinds;
  std::vector<int> rates;
  std::vector<int> channels;
  std::vector<int16_t> samples;

 private:
  void Add(const char* kind, const vexortc::IAudioFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex);
    kinds.push_back(kind);
    rates.push_back(frame.sampleRate());
    channels.push_back(frame.channel());
    const int16_t* s = reinterpret_cast<const int16_t*>(frame.data());
    samples.insert(samples.end(), s, s + frame.dataSize() / 2);
    arrived.notify_all();
  }
};

class FrameTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateAudioEngineComponent(context_, true, false);
    audio_ = context_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
    ASSERT_TRUE(audio_);
    // The voice chain is off: it reshapes a stationary tone (the noise
    // suppressor takes it for noise), and these tests follow the pushed
    // samples one by one.
    audio_->audio_context()->audio_input_pipeline_context.enable_sw_apm = false;
  }
  void TearDown() override {
    if (published_)
      audio_->destroy_input_stream(published_);
    audio_.reset();
    DestroyAudioEngineComponent(context_);
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  // A published stream: the recording device runs while a stream that
  // needs it (option 10012, on by default) is started; the taps themselves
  // do not need it.
  void StartPublishedStream() {
    published_ = audio_->create_input_stream("published");
    ASSERT_NE(nullptr, published_);
    VaeAudioFormat format;
    format.sample_rate = 48000;
    format.channel_num = 1;
    format.codec_type = 10000;
    format.bitrate_bps = 256000;
    format.frame_duration_ms = 20;
    ASSERT_EQ(0, published_->apply_stream_format(format));
    ASSERT_EQ(0, published_->start_stream());
  }
  // Switches the engine's recording to the external device and starts it
  // until it takes a block (the switch runs on the device thread).
  bool StartExternalRecording() {
    if (audio_->set_external_audio_device(1, true) != 0)
      return false;
    std::vector<int16_t> silence(480, 0);
    VaeAudioBuffer prime = Block(&silence, 48000, 1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      audio_->sync_worker();
      audio_->get_devices_num(1);
      audio_->device_manager()->start_device(1);
      if (audio_->push_external_record_frame(&prime) == 0)
        return true;
    }
    return false;
  }
  static VaeAudioBuffer Block(std::vector<int16_t>* samples,
                              int rate,
                              int channels) {
    VaeAudioBuffer buffer;
    buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
    buffer.length = samples->size() * 2;
    buffer.capacity = buffer.length;
    buffer.format.sample_rate = rate;
    buffer.format.channel_num = channels;
    buffer.format.codec_type = 10000;
    return buffer;
  }
  size_t InputStreams() {
    audio_->sync_worker();
    return audio_->pipeline_manager()->encode_streams().size();
  }

  EngineContextRef context_;
  std::shared_ptr<VexoAudioEngineImp> audio_;
  VexoAudioInputStreamImpl* published_ = nullptr;
};

TEST_F(FrameTapTest, StreamExistsOnlyWhileStartedWithObserverAndFormat) {
  TapRecorder tap;
  AudioObserverStream capture(context_, "capture_observer_stream",
                              kAudioObserverCapture, 0);
  const size_t before = InputStreams();
  capture.Start();
  EXPECT_FALSE(capture.has_stream());
  capture.SetFormat(48000, 2);
  EXPECT_FALSE(capture.has_stream());
  // The observer given while started opens the stream.
  capture.SetFrameObserver(&tap);
  EXPECT_TRUE(capture.has_stream());
  EXPECT_EQ(before + 1, InputStreams());
  // Null closes it; Stop and Start without observer make none.
  capture.SetFrameObserver(nullptr);
  EXPECT_FALSE(capture.has_stream());
  EXPECT_EQ(before, InputStreams());
  capture.Stop();
  capture.Start();
  EXPECT_FALSE(capture.has_stream());
  // A format below 1 Hz or 1 channel makes none.
  capture.SetFormat(0, 2);
  capture.SetFrameObserver(&tap);
  EXPECT_FALSE(capture.has_stream());
  // A changed format reopens the stream at the next open.
  capture.SetFormat(16000, 1);
  capture.Start();
  EXPECT_TRUE(capture.has_stream());
  capture.Stop();
  EXPECT_FALSE(capture.has_stream());
  EXPECT_EQ(before, InputStreams());

  // Mode 1 needs the encoded consumer, not the frame observer.
  AudioObserverStream recorder(context_, "mixed_audio_muxer",
                               kAudioObserverRecorder, 1);
  recorder.SetFormat(48000, 2);
  recorder.SetFrameObserver(&tap);
  recorder.Start();
  EXPECT_FALSE(recorder.has_stream());
}

TEST_F(FrameTapTest, CaptureTapGetsThePushedAudioInItsFormatUntilRemoved) {
  StartPublishedStream();
  ASSERT_TRUE(StartExternalRecording());
  TapRecorder tap;
  AudioObserverStream capture(context_, "capture_observer_stream",
                              kAudioObserverCapture, 0);
  capture.SetFormat(48000, 1);
  capture.SetFrameObserver(&tap);
  capture.Start();
  ASSERT_TRUE(capture.has_stream());
  audio_->sync_worker();

  std::vector<int16_t> signal(4800);
  for (size_t i = 0; i < signal.size(); ++i)
    signal[i] =
        static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440 * i / 48000.0));
  for (size_t at = 0; at + 480 <= signal.size(); at += 480) {
    std::vector<int16_t> block(signal.begin() + at, signal.begin() + at + 480);
    VaeAudioBuffer push = Block(&block, 48000, 1);
    ASSERT_EQ(0, audio_->push_external_record_frame(&push));
  }
  ASSERT_TRUE(tap.WaitForSamples(signal.size()));
  {
    std::lock_guard<std::mutex> lock(tap.mutex);
    for (size_t i = 0; i < tap.kinds.size(); ++i) {
      EXPECT_EQ("record", tap.kinds[i]);
      EXPECT_EQ(48000, tap.rates[i]);
      EXPECT_EQ(1, tap.channels[i]);
    }
    // 20 ms frames of the pushed samples, in order.
    ASSERT_EQ(signal.size(), tap.samples.size());
    EXPECT_EQ(signal, tap.samples);
  }
  // Unregistered: the stream goes and nothing more arrives.
  capture.SetFrameObserver(nullptr);
  EXPECT_FALSE(capture.has_stream());
  const size_t had = tap.SampleCount();
  for (int i = 0; i < 4; ++i) {
    std::vector<int16_t> block(480, 100);
    VaeAudioBuffer push = Block(&block, 48000, 1);
    audio_->push_external_record_frame(&push);
  }
  audio_->sync_worker();
  EXPECT_EQ(had, tap.SampleCount());
}

// The audio manager's methods select their observer streams; the capture
// tap converts to the format asked for.
TEST_F(FrameTapTest, AudioManagerStartsAndStopsTheTapOfAMethod) {
  StartPublishedStream();
  ASSERT_TRUE(StartExternalRecording());
  RtcAudioManager manager(context_);
  TapRecorder tap;
  manager.SetAudioFrameObserver(&tap);
  vexortc::AudioFormat format;
  format.sample_rate = vexortc::kAudioSampleRate16000;
  format.channel = vexortc::kAudioChannelStereo;
  manager.EnableAudioFrameCallback(vexortc::kAudioFrameCallbackRecord, format);
  ASSERT_NE(nullptr, manager.ObserverStreamOf(0));
  EXPECT_TRUE(manager.ObserverStreamOf(0)->has_stream());
  EXPECT_FALSE(manager.ObserverStreamOf(1)->has_stream());
  EXPECT_EQ(nullptr, manager.ObserverStreamOf(3));
  EXPECT_EQ("screen_capture_observer_stream",
            manager.ObserverStreamOf(4)->name());
  // A rate no stream takes: unchanged.
  vexortc::AudioFormat odd = format;
  odd.sample_rate = static_cast<vexortc::AudioSampleRate>(22050);
  manager.EnableAudioFrameCallback(vexortc::kAudioFrameCallbackPlayback, odd);
  EXPECT_FALSE(manager.ObserverStreamOf(1)->has_stream());
  audio_->sync_worker();

  for (int i = 0; i < 10; ++i) {
    std::vector<int16_t> block(480, 1000);
    VaeAudioBuffer push = Block(&block, 48000, 1);
    ASSERT_EQ(0, audio_->push_external_record_frame(&push));
  }
  // 100 ms at 16 kHz stereo (the resampler may hold back a little).
  ASSERT_TRUE(tap.WaitForSamples(2 * 1280));
  {
    std::lock_guard<std::mutex> lock(tap.mutex);
    ASSERT_FALSE(tap.kinds.empty());
    EXPECT_EQ("record", tap.kinds.front());
    EXPECT_EQ(16000, tap.rates.front());
    EXPECT_EQ(2, tap.channels.front());
  }
  manager.DisableAudioFrameCallback(vexortc::kAudioFrameCallbackRecord);
  EXPECT_FALSE(manager.ObserverStreamOf(0)->has_stream());
}

// Ear monitoring: the kind follows the hardware notice and the open list
// (the options each kind sets are checked with a recording engine in
// audio_source_test).
TEST_F(FrameTapTest, EarMonitorKindFollowsHardwareSupportAndOpenList) {
  context_.SetAppId("ear-app");
  CreateEngineProperties(context_);
  RtcAudioManager manager(context_);
  manager.SetEarMonitorMode(0);
  EXPECT_EQ(nullptr, manager.ear_monitor());
  manager.SetEarMonitorVolume(101);
  manager.SetEarMonitorVolume(-1);
  EXPECT_EQ(-1, manager.GetState().ear_monitor_volume);
  manager.SetEarMonitorMode(1);
  ASSERT_NE(nullptr, dynamic_cast<SoftwareEarMonitor*>(manager.ear_monitor()));
  manager.SetEarMonitorVolume(60);
  EXPECT_EQ(60, manager.GetState().ear_monitor_volume);

  // Open-list values other than "1" keep the software kind.
  for (const char* listed : {"", "0", "11"}) {
    persistentcache_set_value("ear-apphardware_ear_monitor_in_openlist", listed,
                              0, -1);
    manager.OnHardwareEarMonitorSupport(true);
    EXPECT_NE(nullptr, dynamic_cast<SoftwareEarMonitor*>(manager.ear_monitor()))
        << listed;
  }
  persistentcache_set_value("ear-apphardware_ear_monitor_in_openlist", "1", 0,
                            -1);
  manager.OnHardwareEarMonitorSupport(false);
  EXPECT_NE(nullptr, dynamic_cast<SoftwareEarMonitor*>(manager.ear_monitor()));
  manager.OnHardwareEarMonitorSupport(true);
  ASSERT_NE(nullptr, dynamic_cast<HardwareEarMonitor*>(manager.ear_monitor()));

  // Released: the next mode 1 makes a software monitor again.
  manager.OnEarMonitorRelease(0);
  EXPECT_NE(nullptr, manager.ear_monitor());
  manager.OnEarMonitorRelease(1);
  EXPECT_EQ(nullptr, manager.ear_monitor());
  manager.SetEarMonitorMode(1);
  EXPECT_NE(nullptr, dynamic_cast<SoftwareEarMonitor*>(manager.ear_monitor()));
  persistentcache_clear();
  DestroyEngineProperties(context_);
}

class ModeProcessor : public vexortc::IAudioFrameProcessor {
 public:
  int onProcessRecordAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("record");
    return 1;
  }
  int onProcessPlayBackAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("playback");
    return 2;
  }
  int onProcessRemoteUserAudioFrame(const vexortc::RemoteStreamKey&,
                                    const vexortc::IAudioFrame&) override {
    calls.push_back("remote");
    return 3;
  }
  std::vector<std::string> calls;
};

TEST(AudioFrameProcessorFilterTest, ModesCallTheirOperationAndAreCounted) {
  std::vector<int16_t> pcm(480, 1);
  ::VexoAudioStreamBuffer buffer;
  buffer.data = pcm.data();
  buffer.length = pcm.size() * 2;
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 1;
  struct Case {
    int32_t mode;
    int32_t result;
    const char* call;
  } cases[] = {
      {0, 1, "record"}, {1, 2, "playback"}, {2, 3, "remote"}, {3, -1, nullptr}};
  // One engine context for every filter, removed at the end.
  EngineContextRef context;
  for (const Case& c : cases) {
    ModeProcessor processor;
    AudioFrameProcessorFilter filter(&processor, vexortc::AudioFormat(), c.mode,
                                     context);
    EXPECT_EQ(c.result, filter.process_audio_buffer(&buffer)) << c.mode;
    EXPECT_EQ(
        c.call ? std::vector<std::string>{c.call} : std::vector<std::string>(),
        processor.calls)
        << c.mode;
    // Every call counts, the refused mode too.
    AudioFilterStats stats;
    filter.ReadStats(&stats);
    EXPECT_GT(stats.calls_per_second, 0) << c.mode;
  }
  // Without a processor: 0, as produced.
  {
    AudioFrameProcessorFilter none(nullptr, vexortc::AudioFormat(), 0, context);
    EXPECT_EQ(0, none.process_audio_buffer(&buffer));
    EXPECT_EQ(-1, none.sample_rate());
    EXPECT_EQ(-1, none.channels());
  }
  EngineContextRegistry::Destroy(context.engine_id());
}

TEST(CallbackRateCounterTest, ReadsResetAndNeverDivideByZero) {
  CallbackRateCounter counter;
  counter.Add(3);
  counter.Add(4);
  CallbackRateCounter::Rates rates;
  counter.Read(&rates);
  // At least 1 ms elapsed is counted: 2 calls in at most the elapsed time.
  EXPECT_GT(rates.calls_per_second, 0);
  counter.Read(&rates);
  EXPECT_EQ(0, rates.calls_per_second);
  EXPECT_EQ(0, rates.busy_ratio);
}

}  // namespace
}  // namespace vexo
