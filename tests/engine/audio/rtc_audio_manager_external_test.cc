// The audio manager's external frames over a real private audio engine of
// the engine (slot 13): pushed PCM reaches an input stream's sink through
// the engine's external recording device and encode pipeline, and a pull
// gives what the engine's output streams play.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/device/audio_device_parameters.h"
#include "audio/device/vae_device_manager.h"
#include "audio/engine/vae_engine_device_manager.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "engine/audio/rtc_audio_manager.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {
namespace rtc_audio_manager_external_test {

std::vector<int16_t> Sine(int rate, int channels, int frames, double hz) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f) {
    const int16_t value =
        static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * f / rate));
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(f) * channels + c] = value;
  }
  return samples;
}

// A frame over the caller's samples (not copied: a pull writes into them).
vexortc::IAudioFrame* FrameOver(std::vector<int16_t>* samples,
                                int rate,
                                int channels) {
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = rate;
  builder.channel = channels;
  builder.data = reinterpret_cast<uint8_t*>(samples->data());
  builder.data_size = static_cast<int64_t>(samples->size() * 2);
  builder.deep_copy = false;
  return buildAudioFrame(&builder);
}

class CollectingSink : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer.payload);
    samples.insert(samples.end(), s, s + buffer.length / 2);
    arrived.notify_all();
    return 0;
  }
  // The encoder node works on its own thread: waits (bounded) for `count`
  // samples.
  bool WaitForSamples(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20),
                            [&] { return samples.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int16_t> samples;
};

// Gives a known signal, 20 ms of 16-bit PCM per pull.
class SignalSink : public VexoAudioOutputStreamSink {
 public:
  explicit SignalSink(std::vector<int16_t> signal)
      : signal_(std::move(signal)) {}
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override {
    // Like a jitter buffer: nothing to decode while the decoder holds 10 ms.
    if (request->sync_buffer_samples >= 480) {
      request->status = static_cast<uint32_t>(-1);
      buffer->length = 0;
      return 0;
    }
    request->status = 0;
    const size_t frame = 960;
    if (at_ + frame > signal_.size() || buffer->capacity < frame * 2) {
      buffer->length = 0;
      return -1;
    }
    memcpy(buffer->payload, signal_.data() + at_, frame * 2);
    buffer->length = frame * 2;
    buffer->format.sample_rate = 48000;
    buffer->format.channel_num = 1;
    buffer->format.codec_type = 10000;
    buffer->frame_value = static_cast<int32_t>(at_);
    at_ += frame;
    return 0;
  }

 private:
  std::vector<int16_t> signal_;
  size_t at_ = 0;
};

VaeAudioFormat Pcm48kMono() {
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.codec_type = 10000;
  format.bitrate_bps = 256000;
  format.frame_duration_ms = 20;
  return format;
}

class RtcAudioManagerExternalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateAudioEngineComponent(context_, true, false);
    audio_ = context_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
    ASSERT_TRUE(audio_);
    // The voice chain is off: it reshapes a stationary tone (the noise
    // suppressor takes it for noise), and these tests follow the pushed
    // samples one by one.
    audio_->audio_context()->audio_input_pipeline_context.enable_sw_apm = false;
    manager_ = std::make_unique<RtcAudioManager>(context_);
    manager_->Startup();
  }
  void TearDown() override {
    manager_.reset();
    audio_.reset();
    DestroyAudioEngineComponent(context_);
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  bool Push(std::vector<int16_t>* samples, int rate, int channels) {
    vexortc::IAudioFrame* frame = FrameOver(samples, rate, channels);
    const bool pushed = manager_->PushExternalAudioFrame(frame);
    frame->release();
    return pushed;
  }
  bool Pull(std::vector<int16_t>* samples, int rate, int channels) {
    vexortc::IAudioFrame* frame = FrameOver(samples, rate, channels);
    const bool pulled = manager_->PullExternalAudioFrame(frame);
    frame->release();
    return pulled;
  }

  EngineContextRef context_;
  std::shared_ptr<VexoAudioEngineImp> audio_;
  std::unique_ptr<RtcAudioManager> manager_;
};

TEST_F(RtcAudioManagerExternalTest, PushedFramesReachTheInputStreamsSink) {
  VexoAudioInputStreamImpl* stream = audio_->create_input_stream("published");
  ASSERT_NE(nullptr, stream);
  CollectingSink sink;
  stream->set_input_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm48kMono()));
  ASSERT_EQ(0, stream->start_stream());

  const std::vector<int16_t> signal = Sine(48000, 1, 9600, 440);
  std::vector<int16_t> block(signal.begin(), signal.begin() + 480);
  // An internal source takes no pushed frames.
  EXPECT_FALSE(Push(&block, 48000, 1));
  ASSERT_EQ(0, manager_->SetAudioSourceType(false));
  // The external recording device takes PCM once it runs. The device
  // switch runs on the device thread after the worker's task and the device
  // layer may reopen the device once more: start it until the engine takes
  // 20 ms of silence pushed to it directly (bounded), then forget that.
  std::vector<int16_t> silence(960, 0);
  VaeAudioBuffer prime;
  prime.payload = reinterpret_cast<uint8_t*>(silence.data());
  prime.length = silence.size() * sizeof(int16_t);
  prime.format.sample_rate = 48000;
  prime.format.channel_num = 1;
  prime.format.codec_type = 10000;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int32_t primed = -1;
  while (primed != 0 && std::chrono::steady_clock::now() < deadline) {
    audio_->sync_worker();
    audio_->get_devices_num(1);
    audio_->device_manager()->start_device(1);
    primed = audio_->push_external_record_frame(&prime);
  }
  ASSERT_EQ(0, primed);
  ASSERT_TRUE(sink.WaitForSamples(silence.size()));
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.samples.clear();
  }
  // At a device's pace: the capture path keeps a bounded number of frames
  // in flight, so each 20 ms is taken before the next arrive.
  for (size_t at = 0; at + 480 <= signal.size(); at += 480) {
    block.assign(signal.begin() + at, signal.begin() + at + 480);
    ASSERT_TRUE(Push(&block, 48000, 1)) << at;
    if ((at / 480) % 2 == 1) {
      ASSERT_TRUE(sink.WaitForSamples(at + 480)) << at;
    }
  }
  EXPECT_TRUE(sink.WaitForSamples(signal.size()));
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(signal, sink.samples);
  }
  EXPECT_EQ(static_cast<int64_t>(signal.size() * 2),
            manager_->GetState().pushed_octets);
  ASSERT_EQ(0, stream->stop_stream());
  audio_->destroy_input_stream(stream);
}

// Frames the engine's external device does not take are refused, and not
// counted as pushed.
TEST_F(RtcAudioManagerExternalTest, FramesOfAnUnusableFormatAreRefused) {
  ASSERT_EQ(0, manager_->SetAudioSourceType(false));
  const struct {
    int rate;
    int channels;
  } cases[] = {{22050, 1}, {48000, 3}, {11025, 2}};
  for (const auto& c : cases) {
    std::vector<int16_t> block(static_cast<size_t>(c.rate / 100) * c.channels);
    EXPECT_FALSE(Push(&block, c.rate, c.channels))
        << c.rate << "/" << c.channels;
  }
  std::vector<int16_t> empty;
  EXPECT_FALSE(Push(&empty, 48000, 1));
  EXPECT_EQ(0, manager_->GetState().pushed_octets);
  EXPECT_FALSE(manager_->PushExternalAudioFrame(nullptr));
}

TEST_F(RtcAudioManagerExternalTest, PullGivesWhatTheOutputStreamsPlay) {
  const std::vector<int16_t> signal = Sine(48000, 1, 9600, 660);
  VexoAudioOutputStreamImpl* stream = audio_->create_output_stream("remote");
  ASSERT_NE(nullptr, stream);
  SignalSink sink(signal);
  stream->set_output_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm48kMono()));
  ASSERT_EQ(0, stream->start_stream());
  ASSERT_TRUE(audio_->sync_worker());

  std::vector<int16_t> out(480, 5);
  // The internal render type gives nothing.
  EXPECT_FALSE(Pull(&out, 48000, 1));
  EXPECT_EQ(-1, manager_->SetAudioRenderType(3));
  ASSERT_EQ(0, manager_->SetAudioRenderType(0));
  ASSERT_TRUE(audio_->sync_worker());
  // The external playout device gives PCM once it runs.
  audio_->get_devices_num(1);
  ASSERT_EQ(0, audio_->device_manager()->start_device(0));
  std::vector<int16_t> played;
  for (size_t at = 0; at < signal.size(); at += 480) {
    ASSERT_TRUE(Pull(&out, 48000, 1)) << at;
    played.insert(played.end(), out.begin(), out.end());
  }
  EXPECT_EQ(signal, played);
  ASSERT_EQ(0, stream->stop_stream());
  audio_->destroy_output_stream(stream);
}

// An engine without real devices cannot leave its external devices: the
// switch back is refused and the source stays external.
TEST_F(RtcAudioManagerExternalTest, SwitchBackRefusedByAnEngineWithoutDevices) {
  ASSERT_EQ(0, manager_->SetAudioSourceType(false));
  EXPECT_EQ(-1, manager_->SetAudioSourceType(true));
  EXPECT_FALSE(manager_->GetState().source_internal);
  ASSERT_EQ(0, manager_->SetAudioRenderType(0));
  EXPECT_EQ(-1, manager_->SetAudioRenderType(1));
  EXPECT_EQ(0, manager_->GetState().render_type);
}

TEST(RtcAudioManagerExternalNoEngineTest, FramesAreRefusedWithoutAnEngine) {
  EngineContextRef context;
  {
    RtcAudioManager manager(context);
    ASSERT_EQ(0, manager.SetAudioSourceType(false));
    ASSERT_EQ(0, manager.SetAudioRenderType(0));
    std::vector<int16_t> block(480);
    vexortc::IAudioFrame* frame = FrameOver(&block, 48000, 1);
    EXPECT_FALSE(manager.PushExternalAudioFrame(frame));
    EXPECT_FALSE(manager.PullExternalAudioFrame(frame));
    frame->release();
    EXPECT_EQ(0, manager.GetState().pushed_octets);
  }
  EngineContextRegistry::Destroy(context.engine_id());
}

// Two RTC engines share the process's audio engine and both feed it
// external frames: shutting one down leaves the other's external capture
// and playout on; the last one's shutdown switches them back.
class RtcAudioManagerSharedEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateAudioEngineComponent(first_context_, true, true);
    CreateAudioEngineComponent(second_context_, true, true);
    audio_ =
        second_context_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    audio_.reset();
    DestroyAudioEngineComponent(first_context_);
    DestroyAudioEngineComponent(second_context_);
    EngineContextRegistry::Destroy(first_context_.engine_id());
    EngineContextRegistry::Destroy(second_context_.engine_id());
  }

  EngineContextRef first_context_;
  EngineContextRef second_context_;
  std::shared_ptr<VexoAudioEngineImp> audio_;
  std::unique_ptr<RtcAudioManager> first_;
  std::unique_ptr<RtcAudioManager> second_;
};

TEST_F(RtcAudioManagerSharedEngineTest, ShutdownKeepsTheOtherEnginesExternal) {
  ASSERT_TRUE(audio_);
  ASSERT_EQ(audio_.get(),
            first_context_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine)
                .get());
  auto* device_manager =
      dynamic_cast<VaeEngineDeviceManagerImpl*>(audio_->device_manager());
  ASSERT_TRUE(device_manager && device_manager->manager());
  VexoAudioDeviceManager* devices = device_manager->manager();
  first_ = std::make_unique<RtcAudioManager>(first_context_);
  second_ = std::make_unique<RtcAudioManager>(second_context_);
  first_->Startup();
  second_->Startup();
  // The shared engine's device start-up applies the devices' own
  // configuration on the device thread; each check below waits for what
  // that thread has queued.
  auto settle = [devices] { devices->run_on_device_thread([] {}); };
  settle();
  ASSERT_EQ(0, first_->SetAudioSourceType(false));
  ASSERT_EQ(0, first_->SetAudioRenderType(0));
  ASSERT_EQ(0, second_->SetAudioSourceType(false));
  ASSERT_EQ(0, second_->SetAudioRenderType(0));
  settle();
  ASSERT_TRUE(devices->external_enabled(kDeviceTypeRecord));
  ASSERT_TRUE(devices->external_enabled(kDeviceTypePlayout));

  // One engine switching back to its own devices keeps the other's.
  EXPECT_EQ(0, first_->SetAudioSourceType(true));
  settle();
  EXPECT_TRUE(devices->external_enabled(kDeviceTypeRecord));
  EXPECT_EQ(0, first_->SetAudioSourceType(false));

  first_->Shutdown();
  first_.reset();
  settle();
  EXPECT_TRUE(devices->external_enabled(kDeviceTypeRecord));
  EXPECT_TRUE(devices->external_enabled(kDeviceTypePlayout));

  second_->Shutdown();
  settle();
  EXPECT_FALSE(devices->external_enabled(kDeviceTypeRecord));
  EXPECT_FALSE(devices->external_enabled(kDeviceTypePlayout));
}

}  // namespace rtc_audio_manager_external_test
}  // namespace vexo
