// Screen audio and played (far-end) audio in the engine's media path: the
// input mix adds them to the capture streams whose mix flags take them
// (bits 8 and 2 of the stream's mask, options 10004 and 10002) and to no
// other stream. Oracles are the sox tones given to the external screen
// source and to the output stream the playout plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "tests/audio/engine/vae_engine_settle.h"
#include "tests/audio/engine/vae_sox_tone.h"

namespace vexo {
namespace vae_screen_far_end_mix_test {
namespace {

constexpr int kRate = 48000;
constexpr size_t kBlock = 480;  // 10 ms mono
constexpr size_t kBlocks = 6;   // within the input mix's queues of 8

class MixedStreamSink : public VexoAudioInputStreamSink {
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
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int16_t> samples;
};

// Hands out a tone 20 ms at a time, like a jitter buffer that has nothing
// to decode while the decoder holds 10 ms.
class TonePlayoutSink : public VexoAudioOutputStreamSink {
 public:
  explicit TonePlayoutSink(std::vector<int16_t> tone)
      : tone_(std::move(tone)) {}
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

VaeAudioFormat MixedStreamFormat() {
  VaeAudioFormat format;
  format.sample_rate = kRate;
  format.channel_num = 1;
  format.codec_type = 10000;
  format.bitrate_bps = 256000;
  format.frame_duration_ms = 20;
  return format;
}

VaeAudioBuffer MixedStreamBlock(std::vector<int16_t>* samples) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = kRate;
  buffer.format.channel_num = 1;
  buffer.format.codec_type = 10000;
  return buffer;
}

// Samples of `got` more than one step away from `want` (sizes differing
// count as all off).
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

class ScreenFarEndMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
    ASSERT_NE(nullptr, engine_);
  }
  void TearDown() override {
    for (VexoAudioInputStreamImpl* stream : inputs_)
      engine_->destroy_input_stream(stream);
    if (output_)
      engine_->destroy_output_stream(output_);
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  // A started capture stream with the microphone (10003), played (10002)
  // and screen (10004) flags given; files (10001) off.
  void StartInput(const char* name,
                  MixedStreamSink* sink,
                  bool microphone,
                  bool played,
                  bool screen) {
    VexoAudioInputStreamImpl* stream = engine_->create_input_stream(name);
    ASSERT_NE(nullptr, stream);
    inputs_.push_back(stream);
    stream->set_input_stream_sink(sink);
    ASSERT_EQ(0, stream->apply_stream_format(MixedStreamFormat()));
    ASSERT_EQ(0, stream->set_value(10001, VaeValue(false)));
    ASSERT_EQ(0, stream->set_value(10003, VaeValue(microphone)));
    ASSERT_EQ(0, stream->set_value(10002, VaeValue(played)));
    ASSERT_EQ(0, stream->set_value(10004, VaeValue(screen)));
    ASSERT_EQ(0, stream->start_stream());
  }
  // Every task queued on the worker has run and both external devices run.
  void Settle() {
    EXPECT_TRUE(vae_engine_settle::SettleEngine(engine_));
    engine_->device_manager()->start_device(1);
    engine_->device_manager()->start_device(0);
  }
  // Silent microphone blocks: each runs one mix cycle.
  void PushSilentMicrophone(size_t blocks) {
    for (size_t i = 0; i < blocks; ++i) {
      std::vector<int16_t> block(kBlock, 0);
      VaeAudioBuffer push = MixedStreamBlock(&block);
      ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    }
  }

  VexoAudioEngineImp* engine_ = nullptr;
  std::vector<VexoAudioInputStreamImpl*> inputs_;
  VexoAudioOutputStreamImpl* output_ = nullptr;
};

TEST_F(ScreenFarEndMixTest, PlayedAudioReachesOnlyTheStreamsThatTakeIt) {
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.06, 700);
  ASSERT_EQ(kBlock * kBlocks, tone.size());
  MixedStreamSink played;
  MixedStreamSink voice;
  StartInput("played", &played, false, true, false);
  StartInput("voice", &voice, true, false, false);
  output_ = engine_->create_output_stream("remote");
  ASSERT_NE(nullptr, output_);
  TonePlayoutSink remote(tone);
  output_->set_output_stream_sink(&remote);
  ASSERT_EQ(0, output_->apply_stream_format(MixedStreamFormat()));
  ASSERT_EQ(0, output_->start_stream());
  Settle();
  std::vector<int16_t> heard;
  for (size_t i = 0; i < kBlocks; ++i) {
    std::vector<int16_t> out(kBlock, -1);
    VaeAudioBuffer pull = MixedStreamBlock(&out);
    ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    heard.insert(heard.end(), out.begin(), out.end());
  }
  ASSERT_EQ(tone, heard) << "the playout itself is not the remote tone";
  PushSilentMicrophone(kBlocks);
  ASSERT_TRUE(played.WaitForSamples(tone.size()));
  ASSERT_TRUE(voice.WaitForSamples(tone.size()));
  std::vector<int16_t> got = played.Samples();
  got.resize(std::min(got.size(), tone.size()));
  EXPECT_EQ(0u, SamplesOff(tone, got)) << "played audio not in the stream";
  std::vector<int16_t> only_voice = voice.Samples();
  only_voice.resize(tone.size());
  EXPECT_EQ(0u, SamplesOff(std::vector<int16_t>(tone.size(), 0), only_voice))
      << "played audio reached a stream without the flag";
}

TEST_F(ScreenFarEndMixTest, ScreenAudioReachesOnlyTheStreamsThatTakeIt) {
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.06, 900);
  ASSERT_EQ(kBlock * kBlocks, tone.size());
  MixedStreamSink screen;
  MixedStreamSink voice;
  StartInput("screen", &screen, false, false, true);
  StartInput("voice", &voice, true, false, false);
  ASSERT_EQ(0, engine_->enable_screen_capture(true, true));
  Settle();
  for (size_t at = 0; at < tone.size(); at += kBlock) {
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + kBlock);
    VaeAudioBuffer push = MixedStreamBlock(&block);
    ASSERT_EQ(0, engine_->push_external_screen_buffer(&push));
  }
  PushSilentMicrophone(kBlocks);
  ASSERT_TRUE(screen.WaitForSamples(tone.size()));
  ASSERT_TRUE(voice.WaitForSamples(tone.size()));
  std::vector<int16_t> got = screen.Samples();
  got.resize(std::min(got.size(), tone.size()));
  EXPECT_EQ(0u, SamplesOff(tone, got)) << "screen audio not in the stream";
  std::vector<int16_t> only_voice = voice.Samples();
  only_voice.resize(tone.size());
  EXPECT_EQ(0u, SamplesOff(std::vector<int16_t>(tone.size(), 0), only_voice))
      << "screen audio reached a stream without the flag";
  EXPECT_EQ(0, engine_->enable_screen_capture(false, true));
}

}  // namespace
}  // namespace vae_screen_far_end_mix_test
}  // namespace vexo
