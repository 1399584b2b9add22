// Two engines of one process, each with its audio manager over the audio
// engine of its slot 13, pushing and pulling external audio. With private
// audio engines (property 19 false) each engine's input stream encodes only
// what was pushed into that engine and each pull plays only that engine's
// output streams. The shared audio engine (property 19 true) has one
// external recording and one external playout device for the whole process:
// a push through either engine reaches the input streams of both, and the
// shutdown of one engine leaves the devices the other still uses running.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "engine/audio/rtc_audio_manager.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {
namespace two_engine_audio_test {

constexpr int kRate = 48000;
constexpr size_t kBlock = 480;  // 10 ms mono at 48 kHz

// A tone whose samples are all of one sign, so two tones of different
// amplitude and sign can never be mistaken for each other or their sum.
std::vector<int16_t> Tone(size_t frames, double hz, int16_t base) {
  std::vector<int16_t> samples(frames);
  for (size_t f = 0; f < frames; ++f) {
    samples[f] = static_cast<int16_t>(
        base + (base / 4) * std::sin(2 * M_PI * hz * f / kRate));
  }
  return samples;
}

vexortc::IAudioFrame* FrameOver(std::vector<int16_t>* samples) {
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = kRate;
  builder.channel = 1;
  builder.data = reinterpret_cast<uint8_t*>(samples->data());
  builder.data_size = static_cast<int64_t>(samples->size() * 2);
  builder.deep_copy = false;
  return buildAudioFrame(&builder);
}

VaeAudioFormat Pcm48kMono() {
  VaeAudioFormat format;
  format.sample_rate = kRate;
  format.channel_num = 1;
  format.codec_type = 10000;
  format.bitrate_bps = 256000;
  format.frame_duration_ms = 20;
  return format;
}

// What an input stream's encoder hands on.
class CollectingSink : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer.payload);
    samples_.insert(samples_.end(), s, s + buffer.length / 2);
    arrived_.notify_all();
    return 0;
  }
  // The encoder runs on its own thread: waits (bounded) for `count`.
  bool WaitForSamples(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return samples_.size() >= count; });
  }
  std::vector<int16_t> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int16_t> taken;
    taken.swap(samples_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int16_t> samples_;
};

// An output stream's source, like a receive jitter buffer: 20 ms of a known
// signal per decode, counting what was taken from it.
class SignalSink : public VexoAudioOutputStreamSink {
 public:
  explicit SignalSink(std::vector<int16_t> signal)
      : signal_(std::move(signal)) {}
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override {
    if (request->sync_buffer_samples >= 480) {
      request->status = static_cast<uint32_t>(-1);
      buffer->length = 0;
      return 0;
    }
    request->status = 0;
    const size_t frame = 960;
    std::lock_guard<std::mutex> lock(mutex_);
    if (at_ + frame > signal_.size() || buffer->capacity < frame * 2) {
      buffer->length = 0;
      return -1;
    }
    memcpy(buffer->payload, signal_.data() + at_, frame * 2);
    buffer->length = frame * 2;
    buffer->format.sample_rate = kRate;
    buffer->format.channel_num = 1;
    buffer->format.codec_type = 10000;
    buffer->frame_value = static_cast<int32_t>(at_);
    at_ += frame;
    return 0;
  }
  size_t taken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return at_;
  }

 private:
  std::mutex mutex_;
  std::vector<int16_t> signal_;
  size_t at_ = 0;
};

// One engine: its context with slot 13 and its audio manager.
struct Side {
  EngineContextRef context;
  std::shared_ptr<VexoAudioEngineImp> audio;
  std::unique_ptr<RtcAudioManager> manager;
  VexoAudioInputStreamImpl* input = nullptr;
  CollectingSink sink;
  bool started = false;
  bool stopped = false;

  ~Side() { Stop(); }

  void Start(bool use_shared) {
    started = true;
    CreateAudioEngineComponent(context, true, use_shared);
    audio = context.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
    ASSERT_TRUE(audio);
    // The voice chain is off: it reshapes a stationary tone (the noise
    // suppressor takes it for noise), and these tests follow the pushed
    // samples one by one.
    audio->audio_context()->audio_input_pipeline_context.enable_sw_apm = false;
    manager = std::make_unique<RtcAudioManager>(context);
    manager->Startup();
  }
  void OpenInput() {
    input = audio->create_input_stream("published");
    ASSERT_NE(nullptr, input);
    input->set_input_stream_sink(&sink);
    ASSERT_EQ(0, input->apply_stream_format(Pcm48kMono()));
    ASSERT_EQ(0, input->start_stream());
  }
  // The device switch runs on the device thread after the worker's task:
  // starts the external recording device until it takes 20 ms of silence
  // pushed to it directly (bounded).
  bool PrimeRecording() {
    std::vector<int16_t> silence(960, 0);
    VaeAudioBuffer prime;
    prime.payload = reinterpret_cast<uint8_t*>(silence.data());
    prime.length = silence.size() * sizeof(int16_t);
    prime.format.sample_rate = kRate;
    prime.format.channel_num = 1;
    prime.format.codec_type = 10000;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32_t primed = -1;
    while (primed != 0 && std::chrono::steady_clock::now() < deadline) {
      audio->sync_worker();
      audio->get_devices_num(1);
      audio->device_manager()->start_device(1);
      primed = audio->push_external_record_frame(&prime);
    }
    return primed == 0;
  }
  bool Push(std::vector<int16_t>* block) {
    vexortc::IAudioFrame* frame = FrameOver(block);
    const bool pushed = manager->PushExternalAudioFrame(frame);
    frame->release();
    return pushed;
  }
  bool Pull(std::vector<int16_t>* block) {
    vexortc::IAudioFrame* frame = FrameOver(block);
    const bool pulled = manager->PullExternalAudioFrame(frame);
    frame->release();
    return pulled;
  }
  // A side that never started still holds the context its construction
  // registered; it goes with the side, so the process's registry is left
  // as this test found it.
  void Stop() {
    if (stopped)
      return;
    stopped = true;
    if (!started) {
      EngineContextRegistry::Destroy(context.engine_id());
      return;
    }
    if (input) {
      input->stop_stream();
      audio->destroy_input_stream(input);
      input = nullptr;
    }
    if (manager)
      manager->Shutdown();
    manager.reset();
    audio.reset();
    DestroyAudioEngineComponent(context);
    EngineContextRegistry::Destroy(context.engine_id());
  }
};

class TwoEngineAudioTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Side& side : sides_)
      side.Stop();
  }
  // Pushes `tones[i]` through engine i, 10 ms at a time and in turn, at a
  // device's pace (each engine's 20 ms is taken before the next arrives).
  void PushInTurn(const std::array<std::vector<int16_t>, 2>& tones) {
    for (size_t at = 0; at + kBlock <= tones[0].size(); at += kBlock) {
      for (size_t i = 0; i < 2; ++i) {
        std::vector<int16_t> block(tones[i].begin() + at,
                                   tones[i].begin() + at + kBlock);
        ASSERT_TRUE(sides_[i].Push(&block)) << i << " at " << at;
      }
      if ((at / kBlock) % 2 == 1) {
        for (size_t i = 0; i < 2; ++i) {
          ASSERT_TRUE(sides_[i].sink.WaitForSamples(at + kBlock)) << i;
        }
      }
    }
  }

  std::array<Side, 2> sides_;
};

TEST_F(TwoEngineAudioTest, PrivateEnginesEncodeOnlyTheirOwnPushedAudio) {
  for (Side& side : sides_) {
    side.Start(false);
    side.OpenInput();
  }
  ASSERT_NE(sides_[0].audio, sides_[1].audio);
  for (Side& side : sides_) {
    ASSERT_EQ(0, side.manager->SetAudioSourceType(false));
    ASSERT_TRUE(side.PrimeRecording());
    ASSERT_TRUE(side.sink.WaitForSamples(960));
    side.sink.Take();
  }
  const std::array<std::vector<int16_t>, 2> tones = {Tone(9600, 440, 8000),
                                                     Tone(9600, 880, -8000)};
  PushInTurn(tones);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(sides_[i].sink.WaitForSamples(tones[i].size())) << i;
    EXPECT_EQ(tones[i], sides_[i].sink.Take()) << "engine " << i;
  }
}

// Only engine 0 plays. With private audio engines its pull drains its own
// output stream and nothing of engine 1's; the shared audio engine's
// playout mixes the output streams of both engines, so one pull drains both.
TEST_F(TwoEngineAudioTest, PullDrainsTheOutputStreamsOfItsAudioEngine) {
  for (bool use_shared : {false, true}) {
    SCOPED_TRACE(use_shared ? "shared" : "private");
    std::array<Side, 2> sides;
    const std::array<std::vector<int16_t>, 2> signals = {
        Tone(9600, 660, 6000), Tone(9600, 330, -6000)};
    std::array<std::unique_ptr<SignalSink>, 2> buffers;
    std::array<VexoAudioOutputStreamImpl*, 2> outputs = {nullptr, nullptr};
    for (size_t i = 0; i < 2; ++i) {
      sides[i].Start(use_shared);
      outputs[i] = sides[i].audio->create_output_stream("remote");
      ASSERT_NE(nullptr, outputs[i]);
      buffers[i] = std::make_unique<SignalSink>(signals[i]);
      outputs[i]->set_output_stream_sink(buffers[i].get());
      ASSERT_EQ(0, outputs[i]->apply_stream_format(Pcm48kMono()));
      ASSERT_EQ(0, outputs[i]->start_stream());
    }
    ASSERT_EQ(use_shared, sides[0].audio == sides[1].audio);
    ASSERT_EQ(0, sides[0].manager->SetAudioRenderType(0));
    // The shared engine switches from its real playout device on the device
    // thread: starts the external one until it runs (bounded).
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32_t started = -1;
    while (started != 0 && std::chrono::steady_clock::now() < deadline) {
      sides[0].audio->sync_worker();
      sides[0].audio->get_devices_num(1);
      started = sides[0].audio->device_manager()->start_device(0);
    }
    ASSERT_EQ(0, started);
    std::vector<int16_t> out(kBlock);
    std::vector<int16_t> played;
    for (size_t at = 0; at < signals[0].size(); at += kBlock) {
      ASSERT_TRUE(sides[0].Pull(&out)) << at;
      played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(signals[0].size(), buffers[0]->taken());
    if (use_shared) {
      EXPECT_EQ(signals[1].size(), buffers[1]->taken());
    } else {
      EXPECT_EQ(signals[0], played);
      EXPECT_EQ(0u, buffers[1]->taken());
    }
    for (size_t i = 0; i < 2; ++i) {
      ASSERT_EQ(0, outputs[i]->stop_stream());
      sides[i].audio->destroy_output_stream(outputs[i]);
    }
    for (Side& side : sides)
      side.Stop();
  }
}

// The shared audio engine is one set of devices for the process: what is
// pushed through either engine is encoded by the input streams of both.
TEST_F(TwoEngineAudioTest, SharedEngineEncodesEitherEnginesPushInBoth) {
  for (Side& side : sides_)
    side.Start(true);
  ASSERT_EQ(sides_[0].audio, sides_[1].audio);
  EXPECT_EQ(2, SharedAudioEngineUsers());
  for (Side& side : sides_)
    side.OpenInput();
  ASSERT_EQ(0, sides_[0].manager->SetAudioSourceType(false));
  ASSERT_TRUE(sides_[0].PrimeRecording());
  for (Side& side : sides_) {
    ASSERT_TRUE(side.sink.WaitForSamples(960));
    side.sink.Take();
  }
  const std::vector<int16_t> tone = Tone(4800, 440, 8000);
  for (size_t at = 0; at + kBlock <= tone.size(); at += kBlock) {
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + kBlock);
    ASSERT_TRUE(sides_[0].Push(&block)) << at;
    if ((at / kBlock) % 2 == 1) {
      for (Side& side : sides_) {
        ASSERT_TRUE(side.sink.WaitForSamples(at + kBlock));
      }
    }
  }
  for (Side& side : sides_) {
    ASSERT_TRUE(side.sink.WaitForSamples(tone.size()));
    EXPECT_EQ(tone, side.sink.Take());
  }
}

// The shutdown of one engine that shares the audio engine leaves the
// external recording device running for the other one.
TEST_F(TwoEngineAudioTest, ShutdownOfOneEngineLeavesTheSharedDevices) {
  for (Side& side : sides_)
    side.Start(true);
  sides_[1].OpenInput();
  for (Side& side : sides_)
    ASSERT_EQ(0, side.manager->SetAudioSourceType(false));
  ASSERT_TRUE(sides_[1].PrimeRecording());
  ASSERT_TRUE(sides_[1].sink.WaitForSamples(960));
  sides_[1].sink.Take();

  sides_[0].Stop();
  EXPECT_EQ(1, SharedAudioEngineUsers());
  ASSERT_TRUE(sides_[1].audio->sync_worker());

  const std::vector<int16_t> tone = Tone(4800, 880, -8000);
  for (size_t at = 0; at + kBlock <= tone.size(); at += kBlock) {
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + kBlock);
    ASSERT_TRUE(sides_[1].Push(&block)) << at;
    if ((at / kBlock) % 2 == 1) {
      ASSERT_TRUE(sides_[1].sink.WaitForSamples(at + kBlock)) << at;
    }
  }
  ASSERT_TRUE(sides_[1].sink.WaitForSamples(tone.size()));
  EXPECT_EQ(tone, sides_[1].sink.Take());
}

}  // namespace two_engine_audio_test
}  // namespace vexo
