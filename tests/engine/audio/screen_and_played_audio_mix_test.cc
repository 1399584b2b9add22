// Screen audio and played audio reaching the engine layer's capture streams
// over a real private audio engine: the main track's capture stream takes
// the screen audio while the screen audio is mixed into the main stream
// (screen stream index 0) and not while it is published on its own; the PCM
// capture tap's stream takes the played (far-end) audio in the modes that
// ask for it. Oracles are the sox tones pushed as screen audio and played by
// a remote output stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/rtc_audio_manager_pcm_capture.h"
#include "tests/audio/engine/vae_sox_tone.h"

namespace vexo {
namespace screen_and_played_audio_mix_test {
namespace {

constexpr int kRate = 48000;
constexpr size_t kBlock = 480;  // 10 ms mono
constexpr size_t kBlocks = 6;   // within the input mix's queues of 8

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
  // A bound against hangs, not a timing check.
  bool WaitForSamples(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20),
                            [&] { return samples.size() >= count; });
  }
  std::vector<int16_t> First(size_t count) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int16_t> out(samples.begin(),
                             samples.begin() + std::min(count, samples.size()));
    return out;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int16_t> samples;
};

// A remote stream's decoded tone, 20 ms per pull, like a jitter buffer that
// has nothing to decode while the decoder holds 10 ms.
class RemoteToneSink : public VexoAudioOutputStreamSink {
 public:
  explicit RemoteToneSink(std::vector<int16_t> tone) : tone_(std::move(tone)) {}
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override {
    if (request->sync_buffer_samples >= static_cast<uint32_t>(kRate / 100)) {
      request->status = static_cast<uint32_t>(-1);
      buffer->length = 0;
      return 0;
    }
    const size_t frame = kRate / 50;
    if (at_ + frame > tone_.size() || buffer->capacity < frame * 2) {
      buffer->length = 0;
      return -1;
    }
    memcpy(buffer->payload, tone_.data() + at_, frame * 2);
    buffer->length = frame * 2;
    buffer->format.sample_rate = kRate;
    buffer->format.channel_num = 1;
    buffer->format.codec_type = 10000;
    at_ += frame;
    return 0;
  }

 private:
  std::vector<int16_t> tone_;
  size_t at_ = 0;
};

VaeAudioBuffer MonoBlock(std::vector<int16_t>* samples) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = kRate;
  buffer.format.channel_num = 1;
  buffer.format.codec_type = 10000;
  return buffer;
}

// Samples more than one step away from `want`.
size_t SamplesOff(const std::vector<int16_t>& want,
                  const std::vector<int16_t>& got) {
  if (want.size() != got.size())
    return std::max(want.size(), got.size());
  size_t off = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::abs(want[i] - got[i]) > 1)
      ++off;
  }
  return off;
}

class ScreenAndPlayedAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
    ASSERT_NE(nullptr, engine_);
    context_.InitRuntime();
  }
  void TearDown() override {
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    if (output_)
      engine_->destroy_output_stream(output_);
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  // Every task queued on the worker has run and both external devices run.
  void Settle() {
    engine_->sync_worker();
    engine_->get_devices_num(1);
    engine_->device_manager()->start_device(1);
    engine_->device_manager()->start_device(0);
  }
  // Silent microphone blocks: each runs one mix cycle.
  void PushSilentMicrophone(size_t blocks) {
    for (size_t i = 0; i < blocks; ++i) {
      std::vector<int16_t> block(kBlock, 0);
      VaeAudioBuffer push = MonoBlock(&block);
      ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    }
  }
  // A remote output stream playing `tone`, pulled 10 ms at a time by the
  // external playout device.
  void PlayRemoteTone(RemoteToneSink* sink, size_t blocks) {
    output_ = engine_->create_output_stream("remote");
    ASSERT_NE(nullptr, output_);
    output_->set_output_stream_sink(sink);
    VaeAudioFormat format;
    format.sample_rate = kRate;
    format.channel_num = 1;
    format.codec_type = 10000;
    format.bitrate_bps = 256000;
    format.frame_duration_ms = 20;
    ASSERT_EQ(0, output_->apply_stream_format(format));
    ASSERT_EQ(0, output_->start_stream());
    Settle();
    for (size_t i = 0; i < blocks; ++i) {
      std::vector<int16_t> out(kBlock, -1);
      VaeAudioBuffer pull = MonoBlock(&out);
      ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    }
  }

  VexoAudioEngineImp* engine_ = nullptr;
  EngineContextRef context_;
  VexoAudioOutputStreamImpl* output_ = nullptr;
};

// The main track's capture stream takes the screen audio (mix flag 8) when
// the screen audio goes with the main stream, not when it is published on
// its own.
TEST_F(ScreenAndPlayedAudioTest, ScreenAudioReachesTheMainCaptureStream) {
  struct Case {
    int32_t screen_stream_index;
    bool mixed;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen_stream_index);
    const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.06, 900);
    ASSERT_EQ(kBlock * kBlocks, tone.size());
    audio_tracks::LocalAudioTrack main(context_, 0, engine_, nullptr, nullptr);
    audio_tracks::LocalAudioTrack screen(context_, 1, engine_, nullptr,
                                         nullptr);
    main.ApplyScreenAudioStreamIndex(c.screen_stream_index);
    main.StartSource();
    std::shared_ptr<VexoAudioInputStream> stream = main.GetInputStream();
    ASSERT_TRUE(stream);
    CollectingSink sink;
    stream->set_input_stream_sink(&sink);
    ASSERT_EQ(0, screen.EnableScreenAudioCapture(true, true));
    Settle();
    for (size_t at = 0; at < tone.size(); at += kBlock) {
      ASSERT_EQ(
          0, screen.PushScreenAudioPcm(tone.data() + at, kBlock, 0, 1, kRate));
    }
    PushSilentMicrophone(kBlocks);
    ASSERT_TRUE(sink.WaitForSamples(tone.size()));
    const std::vector<int16_t> want =
        c.mixed ? tone : std::vector<int16_t>(tone.size(), 0);
    EXPECT_EQ(0u, SamplesOff(want, sink.First(tone.size())));
    ASSERT_EQ(0, screen.EnableScreenAudioCapture(false, true));
    stream->set_input_stream_sink(nullptr);
    main.StopSource();
    engine_->sync_worker();
  }
}

// The PCM capture tap's stream takes the played audio (mix flag 2) in modes
// 0 (microphone and played audio) and 2 (played audio only), not in mode 1.
TEST_F(ScreenAndPlayedAudioTest, PlayedAudioReachesThePcmCaptureStream) {
  struct Case {
    int32_t mode;
    bool played;
  } cases[] = {{0, true}, {2, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.06, 700);
    ASSERT_EQ(kBlock * kBlocks, tone.size());
    PcmCaptureStreams streams;
    streams.create = [this](const char* name) -> VexoAudioInputStream* {
      return engine_->create_input_stream(name);
    };
    streams.destroy = [this](VexoAudioInputStream* stream) {
      engine_->destroy_input_stream(stream);
    };
    PcmCaptureTap tap(streams, [] { return int64_t{1}; });
    CollectingSink sink;
    tap.Configure(&sink, "pcm_capture");
    PcmCaptureConfig config;
    config.mode = c.mode;
    config.sample_rate = kRate;
    config.channels = 1;
    tap.Start(config);
    RemoteToneSink remote(tone);
    PlayRemoteTone(&remote, kBlocks);
    PushSilentMicrophone(kBlocks);
    if (c.played) {
      ASSERT_TRUE(sink.WaitForSamples(tone.size()));
      EXPECT_EQ(0u, SamplesOff(tone, sink.First(tone.size())));
    } else {
      // Mode 1 mixes the silent microphone alone.
      ASSERT_TRUE(sink.WaitForSamples(tone.size()));
      EXPECT_EQ(0u, SamplesOff(std::vector<int16_t>(tone.size(), 0),
                               sink.First(tone.size())));
    }
    tap.Stop();
    engine_->destroy_output_stream(output_);
    output_ = nullptr;
    engine_->sync_worker();
  }
}

}  // namespace
}  // namespace screen_and_played_audio_mix_test
}  // namespace vexo
