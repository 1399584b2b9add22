// Media through the engine: sox-made PCM pushed into the external recording
// device reaches the input stream's sink through its encode pipeline, and
// playout pulled from the external playout device is what the output
// stream's sink gave. Plus the streams' own checks on their node ports,
// formats, states and sync texts.
#include <gtest/gtest.h>

#include <opus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/node/audio_frame_filter.h"
#include "audio/node/nbr_audio_device_node.h"
#include "audio/node/nbr_audio_encoder_node.h"
#include "audio/node/nbr_audio_postprocess_node.h"
#include "audio/node/nbr_audio_preprocess_node.h"
#include "audio/va_audio_aux_manager.h"
#include "audio/va_audio_input_mix_node.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "tests/audio/engine/vae_engine_settle.h"
#include "tests/audio/engine/vae_sox_tone.h"

namespace vexo {
namespace {

class CollectingSink : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer.payload);
    samples.insert(samples.end(), s, s + buffer.length / 2);
    packets.emplace_back(buffer.payload, buffer.payload + buffer.length);
    formats.push_back(buffer.format);
    texts.push_back(buffer.text);
    arrived.notify_all();
    return 0;
  }
  // The encoder node runs on its own thread: waits (bounded) until `count`
  // frames have arrived.
  bool WaitForFrames(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20),
                            [&] { return formats.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int16_t> samples;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<VaeAudioFormat> formats;
  std::vector<std::string> texts;
};

// The sink side of an output stream as the decoder node sees a jitter
// buffer: a packet only while the decoder holds less than 10 ms, otherwise
// the answer "nothing to decode" (operation -1) without a packet.
class PacketSink : public VexoAudioOutputStreamSink {
 public:
  PacketSink(std::vector<std::vector<uint8_t>> packets,
             int codec,
             int rate,
             int channels,
             int frame_samples)
      : packets_(std::move(packets)),
        codec_(codec),
        rate_(rate),
        channels_(channels),
        frame_samples_(frame_samples) {}
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override {
    if (request->sync_buffer_samples >= static_cast<uint32_t>(rate_ / 100)) {
      request->status = static_cast<uint32_t>(-1);
      buffer->length = 0;
      return 0;
    }
    if (at_ >= packets_.size() || buffer->capacity < packets_[at_].size()) {
      buffer->length = 0;
      return -1;
    }
    const std::vector<uint8_t>& packet = packets_[at_];
    memcpy(buffer->payload, packet.data(), packet.size());
    buffer->length = packet.size();
    buffer->format.sample_rate = rate_;
    buffer->format.channel_num = channels_;
    buffer->format.codec_type = codec_;
    buffer->frame_value = static_cast<int32_t>(at_ * frame_samples_);
    request->status = 0;
    ++at_;
    ++pulls;
    return 0;
  }
  int pulls = 0;

 private:
  std::vector<std::vector<uint8_t>> packets_;
  int codec_;
  int rate_;
  int channels_;
  int frame_samples_;
  size_t at_ = 0;
};

// Signal-to-noise ratio (dB) of `got` against `want` at the best of the
// delays 0..max_delay (samples `got` lags behind).
double BestSnrDb(const std::vector<int16_t>& want,
                 const std::vector<int16_t>& got,
                 size_t max_delay,
                 size_t* best_delay) {
  double best = -1000.0;
  for (size_t d = 0; d <= max_delay && d < got.size(); ++d) {
    const size_t n = std::min(want.size(), got.size() - d);
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double w = want[i];
      const double e = w - got[i + d];
      signal += w * w;
      noise += e * e;
    }
    const double snr = 10.0 * std::log10((signal + 1.0) / (noise + 1.0));
    if (snr > best) {
      best = snr;
      *best_delay = d;
    }
  }
  return best;
}

// Hands out a tone 20 ms (pcm16) at a time.
class ToneSink : public VexoAudioOutputStreamSink {
 public:
  ToneSink(std::vector<int16_t> tone, int rate, int channels)
      : tone_(std::move(tone)), rate_(rate), channels_(channels) {}
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override {
    // Like a jitter buffer: nothing to decode while the decoder holds 10 ms.
    if (request->sync_buffer_samples >= static_cast<uint32_t>(rate_ / 100)) {
      request->status = static_cast<uint32_t>(-1);
      buffer->length = 0;
      return 0;
    }
    const size_t frame = static_cast<size_t>(rate_ / 50 * channels_);
    if (at_ + frame > tone_.size() || buffer->capacity < frame * 2) {
      buffer->length = 0;
      return -1;
    }
    memcpy(buffer->payload, tone_.data() + at_, frame * 2);
    buffer->length = frame * 2;
    buffer->format.sample_rate = rate_;
    buffer->format.channel_num = channels_;
    buffer->format.codec_type = 10000;
    at_ += frame;
    ++pulls;
    return 0;
  }
  int pulls = 0;

 private:
  std::vector<int16_t> tone_;
  int rate_;
  int channels_;
  size_t at_ = 0;
};

VaeAudioFormat Pcm(int rate, int channels) {
  VaeAudioFormat format;
  format.sample_rate = rate;
  format.channel_num = channels;
  format.codec_type = 10000;
  format.bitrate_bps = 256000;
  format.frame_duration_ms = 20;
  return format;
}

VaeAudioBuffer PcmBlock(std::vector<int16_t>* samples, int rate, int channels) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = rate;
  buffer.format.channel_num = channels;
  buffer.format.codec_type = 10000;
  return buffer;
}

class StreamPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
    // The voice chain is off: it delays and reshapes the capture, and these
    // tests follow the capture sample by sample (the chain has its own).
    engine_->audio_context()->audio_input_pipeline_context.enable_sw_apm =
        false;
  }
  void TearDown() override { VexoAudioEngineImp::destroy_engine(engine_); }
  // Every task queued on the worker and the device thread has run, and the
  // external devices run (they take and give PCM only once started; the
  // engine's own start of them may come later than this).
  void Settle() {
    EXPECT_TRUE(vae_engine_settle::SettleEngine(engine_));
    engine_->device_manager()->start_device(1);
    engine_->device_manager()->start_device(0);
  }
  VexoAudioEngineImp* engine_ = nullptr;
};

TEST_F(StreamPathTest, SoxPcmPushedToTheRecordDeviceReachesTheInputSink) {
  const int kRate = 48000;
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.2, 440);
  ASSERT_FALSE(tone.empty());
  VexoAudioInputStreamImpl* stream = engine_->create_input_stream("mic");
  ASSERT_NE(nullptr, stream);
  CollectingSink sink;
  stream->set_input_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(kRate, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  // At a device's pace: each 20 ms frame is encoded before the next 20 ms
  // arrive (the capture path's buffers are bounded, as a device needs).
  for (size_t at = 0; at + 480 <= tone.size(); at += 480) {
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + 480);
    VaeAudioBuffer push = PcmBlock(&block, kRate, 1);
    ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    if ((at / 480) % 2 == 1) {
      ASSERT_TRUE(sink.WaitForFrames((at + 480) / 960)) << at;
    }
  }
  ASSERT_TRUE(sink.WaitForFrames(10));
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(tone, sink.samples);
    ASSERT_EQ(10u, sink.formats.size());
    EXPECT_EQ(kRate, sink.formats.back().sample_rate);
    EXPECT_EQ(1, sink.formats.back().channel_num);
    EXPECT_EQ(10000, sink.formats.back().codec_type);
    EXPECT_EQ(20, sink.formats.back().frame_duration_ms);
    EXPECT_EQ(256000, sink.formats.back().bitrate_bps);
  }
  // Stopped, muted by its mix flags or removed: nothing more arrives.
  ASSERT_EQ(0, stream->stop_stream());
  std::vector<int16_t> block(tone.begin(), tone.begin() + 960);
  VaeAudioBuffer push = PcmBlock(&block, kRate, 1);
  engine_->push_external_record_frame(&push);
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(tone.size(), sink.samples.size());
  }
  engine_->destroy_input_stream(stream);
}

// Stereo capture at 32 kHz into a mono 16 kHz stream: converted, not lost.
TEST_F(StreamPathTest, CaptureIsConvertedToTheStreamsFormat) {
  const std::vector<int16_t> tone = SoxTone(32000, 2, 0.2, 300);
  ASSERT_FALSE(tone.empty());
  VexoAudioInputStreamImpl* stream = engine_->create_input_stream("conv");
  CollectingSink sink;
  stream->set_input_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(16000, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  for (size_t at = 0; at + 640 <= tone.size(); at += 640) {
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + 640);
    VaeAudioBuffer push = PcmBlock(&block, 32000, 2);
    ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    // At a device's pace (the last frame may wait for more input).
    const size_t blocks = at / 640 + 1;
    if (blocks % 2 == 0 && blocks >= 4) {
      ASSERT_TRUE(sink.WaitForFrames(blocks / 2 - 1)) << at;
    }
  }
  ASSERT_TRUE(sink.WaitForFrames(9));
  // The encoder thread stops before the sink goes.
  engine_->destroy_input_stream(stream);
  std::lock_guard<std::mutex> lock(sink.mutex);
  // 200 ms at 16 kHz mono: ten 20 ms frames (the last may wait for input).
  EXPECT_GE(sink.samples.size(), 9u * 320);
  EXPECT_LE(sink.samples.size(), 10u * 320);
  // Half of the stereo tone's input rate, averaged: the sine stays a sine
  // of the same height (within the half-scale sox amplitude).
  int16_t peak = 0;
  for (int16_t s : sink.samples)
    peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  EXPECT_GT(peak, 15000);
  EXPECT_LT(peak, 17000);
}

TEST_F(StreamPathTest, PlayoutPulledIsWhatTheOutputStreamGave) {
  const int kRate = 48000;
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.2, 660);
  ASSERT_FALSE(tone.empty());
  VexoAudioOutputStreamImpl* stream = engine_->create_output_stream("remote");
  ASSERT_NE(nullptr, stream);
  ToneSink sink(tone, kRate, 1);
  stream->set_output_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(kRate, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  std::vector<int16_t> played;
  for (int i = 0; i < 20; ++i) {
    std::vector<int16_t> out(480, -1);
    VaeAudioBuffer pull = PcmBlock(&out, kRate, 1);
    ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    played.insert(played.end(), out.begin(), out.end());
  }
  EXPECT_EQ(tone, played);
  EXPECT_EQ(10, sink.pulls);
  engine_->destroy_output_stream(stream);
}

TEST_F(StreamPathTest, OutputGainAndMuteApplyToThePlayout) {
  const std::vector<int16_t> tone = SoxTone(48000, 1, 0.2, 500);
  ASSERT_FALSE(tone.empty());
  VexoAudioOutputStreamImpl* stream = engine_->create_output_stream("g");
  ToneSink sink(tone, 48000, 1);
  stream->set_output_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(48000, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  stream->set_gain(50);
  std::vector<int16_t> out(960, 0);
  VaeAudioBuffer pull = PcmBlock(&out, 48000, 1);
  ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(std::lround(tone[i] * 0.5)), out[i]) << i;
  EXPECT_EQ(-2, stream->apply_gain(401, 0));
  EXPECT_EQ(0, stream->set_mute(true));
  ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
  for (int16_t s : out)
    ASSERT_EQ(0, s);
  engine_->destroy_output_stream(stream);
}

class CollectingObserver : public VexoAudioFrameObserver {
 public:
  int32_t on_frame(VexoAudioOutputStream*,
                   const VaeAudioFrame& frame) override {
    const int16_t* s = static_cast<const int16_t*>(frame.data);
    samples.insert(samples.end(), s, s + frame.size / 2);
    rate = frame.sample_rate;
    return 0;
  }
  std::vector<int16_t> samples;
  int32_t rate = 0;
};

// Option 30003 switches the stream's link into the playout mix; the frame
// observer sees every decoded frame.
TEST_F(StreamPathTest, StreamLinkAndFrameObserver) {
  const std::vector<int16_t> tone = SoxTone(48000, 1, 0.2, 700);
  ASSERT_FALSE(tone.empty());
  VexoAudioOutputStreamImpl* stream = engine_->create_output_stream("link");
  ToneSink sink(tone, 48000, 1);
  CollectingObserver observer;
  stream->set_output_stream_sink(&sink);
  stream->set_frame_observer(&observer);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(48000, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  EXPECT_EQ(-2, stream->set_value(30000, VaeValue(true)));
  EXPECT_EQ(-2, stream->set_value(30003, VaeValue(int32_t{1})));
  ASSERT_EQ(0, stream->set_value(30003, VaeValue(false)));
  std::vector<int16_t> out(960, 9);
  VaeAudioBuffer pull = PcmBlock(&out, 48000, 1);
  ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
  EXPECT_EQ(std::vector<int16_t>(960, 0), out);
  EXPECT_EQ(0, sink.pulls);  // an inactive stream is not drained
  ASSERT_EQ(0, stream->set_value(30003, VaeValue(true)));
  ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
  EXPECT_EQ(std::vector<int16_t>(tone.begin(), tone.begin() + 960), out);
  EXPECT_EQ(std::vector<int16_t>(tone.begin(), tone.begin() + 960),
            observer.samples);
  EXPECT_EQ(48000, observer.rate);
  // Removed, the observer sees no more frames while the stream plays on.
  stream->set_frame_observer(nullptr);
  ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
  EXPECT_EQ(std::vector<int16_t>(tone.begin() + 960, tone.begin() + 1920), out);
  EXPECT_EQ(960u, observer.samples.size());
  engine_->destroy_output_stream(stream);
}

// A recorded tone leaves the send pipeline as Opus packets that libopus
// decodes; the same packets handed to an output stream come out of the
// playout as the audio libopus made of them.
TEST_F(StreamPathTest, OpusThroughTheSendAndReceivePipelines) {
  const int kRate = 48000;
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 1.0, 440);
  ASSERT_FALSE(tone.empty());
  VaeAudioFormat opus = Pcm(kRate, 1);
  opus.codec_type = 10001;
  opus.bitrate_bps = 32000;

  VexoAudioInputStreamImpl* input = engine_->create_input_stream("opus_out");
  ASSERT_NE(nullptr, input);
  CollectingSink sink;
  input->set_input_stream_sink(&sink);
  ASSERT_EQ(0, input->apply_stream_format(opus));
  ASSERT_EQ(0, input->start_stream());
  Settle();
  // Pushed at the pace of a device: the encoder's queue keeps only the
  // newest 50 blocks, so each 20 ms is encoded before the next arrives.
  const size_t frames = tone.size() / 960;
  for (size_t frame = 0; frame < frames; ++frame) {
    for (size_t half = 0; half < 2; ++half) {
      const size_t at = frame * 960 + half * 480;
      std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + 480);
      VaeAudioBuffer push = PcmBlock(&block, kRate, 1);
      ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    }
    ASSERT_TRUE(sink.WaitForFrames(frame + 1)) << frame;
  }
  std::vector<std::vector<uint8_t>> packets;
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    packets.assign(sink.packets.begin(), sink.packets.begin() + frames);
    EXPECT_EQ(10001, sink.formats.back().codec_type);
    EXPECT_EQ(kRate, sink.formats.back().sample_rate);
    EXPECT_EQ(1, sink.formats.back().channel_num);
  }
  ASSERT_EQ(0, input->stop_stream());
  engine_->destroy_input_stream(input);

  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
  ASSERT_EQ(OPUS_OK, error);
  std::vector<int16_t> decoded;
  std::vector<int16_t> pcm(5760);
  for (const std::vector<uint8_t>& packet : packets) {
    ASSERT_FALSE(packet.empty());
    const int n = opus_decode(decoder, packet.data(),
                              static_cast<opus_int32>(packet.size()),
                              pcm.data(), 5760, 0);
    ASSERT_EQ(960, n);
    decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + n);
  }
  opus_decoder_destroy(decoder);
  size_t delay = 0;
  EXPECT_GT(BestSnrDb(tone, decoded, 2000, &delay), 6.0);

  VexoAudioOutputStreamImpl* output = engine_->create_output_stream("opus_in");
  ASSERT_NE(nullptr, output);
  PacketSink packet_sink(packets, 10001, kRate, 1, 960);
  output->set_output_stream_sink(&packet_sink);
  ASSERT_EQ(0, output->apply_stream_format(opus));
  ASSERT_EQ(0, output->start_stream());
  Settle();
  std::vector<int16_t> played;
  for (size_t i = 0; i < packets.size() * 2; ++i) {
    std::vector<int16_t> out(480, 0);
    VaeAudioBuffer pull = PcmBlock(&out, kRate, 1);
    ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    played.insert(played.end(), out.begin(), out.end());
  }
  EXPECT_EQ(static_cast<int>(packets.size()), packet_sink.pulls);
  size_t played_delay = 0;
  EXPECT_GT(BestSnrDb(decoded, played, 960, &played_delay), 30.0);
  EXPECT_GT(BestSnrDb(tone, played, 2000, &played_delay), 6.0);
  engine_->destroy_output_stream(output);
}

// An application filter that halves every sample it sees and counts the
// frames (filters run on the audio threads).
class HalvingFilter : public nbr::AudioFrameFilter {
 public:
  void process(nbr::AudioFilterFrame* frame) override {
    const int32_t count = frame->size / 2;
    for (int32_t i = 0; i < count; ++i)
      frame->samples[i] = static_cast<int16_t>(frame->samples[i] / 2);
    frames.fetch_add(1);
    rate.store(frame->sample_rate);
  }
  std::atomic<int32_t> frames{0};
  std::atomic<int32_t> rate{0};
};

// The capture goes device node -> pre-process node (its capture filters)
// -> input mix -> encoder: a filter registered before the pre-processing
// (position 2) changes what the input stream's sink gets; removed, the
// capture passes unchanged again.
TEST_F(StreamPathTest, CapturePassesThePreprocessNodeBeforeTheEncoder) {
  const int kRate = 48000;
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.2, 440);
  ASSERT_FALSE(tone.empty());
  VexoAudioInputStreamImpl* stream = engine_->create_input_stream("filtered");
  CollectingSink sink;
  stream->set_input_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(kRate, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  HalvingFilter filter;
  engine_->register_audio_filter(2, &filter);
  engine_->sync_worker();
  const size_t half = tone.size() / 2;
  for (size_t at = 0; at + 480 <= tone.size(); at += 480) {
    if (at == half) {
      // Every block pushed so far has reached the sink before the filter
      // goes.
      engine_->unregister_audio_filter(2, &filter);
      engine_->sync_worker();
    }
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + 480);
    VaeAudioBuffer push = PcmBlock(&block, kRate, 1);
    ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    if ((at / 480) % 2 == 1) {
      ASSERT_TRUE(sink.WaitForFrames((at + 480) / 960)) << at;
    }
  }
  ASSERT_TRUE(sink.WaitForFrames(10));
  std::vector<int16_t> want(tone);
  for (size_t i = 0; i < half; ++i)
    want[i] = static_cast<int16_t>(tone[i] / 2);
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(want, sink.samples);
  }
  EXPECT_EQ(static_cast<int32_t>(half / 480), filter.frames.load());
  EXPECT_EQ(kRate, filter.rate.load());
  VexoAudioPipelineManager* manager = engine_->pipeline_manager();
  ASSERT_NE(nullptr, manager->device_input_node());
  EXPECT_EQ(static_cast<int64_t>(tone.size() / 480),
            manager->device_input_node()->stats().callbacks);
  engine_->destroy_input_stream(stream);
}

// The playout goes decoder -> post-process node (its mix filters) ->
// playback mix -> device node: a filter on the playback mix (position 3)
// halves what the device plays.
TEST_F(StreamPathTest, DecodedAudioPassesThePostprocessNodeToThePlayout) {
  const int kRate = 48000;
  const std::vector<int16_t> tone = SoxTone(kRate, 1, 0.2, 660);
  ASSERT_FALSE(tone.empty());
  VexoAudioOutputStreamImpl* stream = engine_->create_output_stream("post");
  ToneSink sink(tone, kRate, 1);
  stream->set_output_stream_sink(&sink);
  ASSERT_EQ(0, stream->apply_stream_format(Pcm(kRate, 1)));
  ASSERT_EQ(0, stream->start_stream());
  Settle();
  HalvingFilter filter;
  engine_->register_audio_filter(3, &filter);
  engine_->sync_worker();
  std::vector<int16_t> played;
  for (int i = 0; i < 20; ++i) {
    std::vector<int16_t> out(480, -1);
    VaeAudioBuffer pull = PcmBlock(&out, kRate, 1);
    ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    played.insert(played.end(), out.begin(), out.end());
  }
  std::vector<int16_t> want(tone.size());
  for (size_t i = 0; i < tone.size(); ++i)
    want[i] = static_cast<int16_t>(tone[i] / 2);
  EXPECT_EQ(want, played);
  EXPECT_EQ(20, filter.frames.load());
  VexoAudioPipelineManager* manager = engine_->pipeline_manager();
  ASSERT_NE(nullptr, manager->device_output_node());
  EXPECT_EQ(20, manager->device_output_node()->stats().callbacks);
  engine_->unregister_audio_filter(3, &filter);
  engine_->sync_worker();
  engine_->destroy_output_stream(stream);
}

// Only the pipeline message types the engine handles are forwarded, each as
// a copy the observer owns.
TEST(VaePipelineManagerTest, ForwardsTheEngineMessageTypesOnly) {
  std::vector<int32_t> seen;
  VexoAudioPipelineManager manager(
      nullptr, nullptr, [&seen](std::unique_ptr<nbr::NBRMessage> message) {
        seen.push_back(message->type());
        return 1;
      });
  for (int32_t type : {2000, 2001, 2002, 2003, 2006, 2106, 2109, 2200, 2300}) {
    nbr::NBRMessage message(type);
    EXPECT_EQ(1, manager.on_pipeline_message(message)) << type;
  }
  for (int32_t type : {0, 1999, 2004, 2500, 5200}) {
    nbr::NBRMessage message(type);
    EXPECT_EQ(0, manager.on_pipeline_message(message)) << type;
  }
  EXPECT_EQ(9u, seen.size());
  VexoAudioPipelineManager silent;
  nbr::NBRMessage message(2000);
  EXPECT_EQ(0, silent.on_pipeline_message(message));
}

// The engine rewrites a send stream's encode format while the input mix
// reads it on the capture thread: every read gives one whole format
// (ThreadSanitizer over this test checks the entry is shared safely).
TEST(VaePipelineManagerTest, EncodeFormatReadWhileTheEngineRewritesIt) {
  VaeAudioContext context;
  VexoAudioPipelineManager manager(
      &context, nullptr, [](std::unique_ptr<nbr::NBRMessage>) { return 0; });
  ASSERT_EQ(0, manager.add_audio_encode_stream(5));
  ASSERT_EQ(0, manager.set_encode_format(5, Pcm(16000, 1)));
  nbr::VaeCompositeInputMixContext mix;
  mix.attach(&context);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      int32_t rate = 0;
      int32_t channels = 0;
      if (!mix.input_stream_format(5, &rate, &channels) ||
          !((rate == 16000 && channels == 1) ||
            (rate == 48000 && channels == 2)))
        ++torn;
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(0, manager.set_encode_format(5, Pcm(48000, 2)));
    EXPECT_EQ(0, manager.set_encode_format(5, Pcm(16000, 1)));
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(0, torn.load());
}

// The encode pipeline's node is the registry's "audio_encode" node: it
// takes its format from the context entry the manager writes, and its
// first-frame messages reach the manager's observer.
TEST(VaePipelineManagerTest, EncoderNodeReportsThroughTheManager) {
  VaeAudioContext context;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int32_t> seen;
  VexoAudioPipelineManager manager(
      &context, nullptr, [&](std::unique_ptr<nbr::NBRMessage> message) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(message->type());
        arrived.notify_all();
        return 0;
      });
  ASSERT_NE(nullptr, manager.node_factory_registry()->find("audio_encode"));
  ASSERT_NE(nullptr, manager.node_factory_registry()->find("audio_decode"));
  ASSERT_EQ(0, manager.add_audio_encode_stream(5));
  ASSERT_EQ(1u, context.input_stream_encode_configs.count(5));
  EXPECT_EQ(-1, manager.set_encode_format(6, Pcm(48000, 1)));
  VaeAudioFormat bad = Pcm(48000, 1);
  bad.codec_type = 12345;
  EXPECT_EQ(-2, manager.set_encode_format(5, bad));
  ASSERT_EQ(0, manager.set_encode_format(5, Pcm(16000, 1)));
  EXPECT_EQ(16000,
            context.input_stream_encode_configs[5].config.enc_sample_rate);
  EXPECT_EQ(1, context.input_stream_encode_configs[5].changed.load());
  ASSERT_EQ(0, manager.set_input_stream_state(kReady, 5));
  ASSERT_EQ(0, manager.set_input_stream_state(kPlaying, 5));
  VaeAudioPipeline* pipeline = manager.encode_pipeline(5);
  ASSERT_NE(nullptr, pipeline);
  auto* node = dynamic_cast<nbr::NBRAudioEncoderNode*>(pipeline->child(0));
  ASSERT_NE(nullptr, node);
  ASSERT_FALSE(node->input_ports().empty());
  for (int i = 0; i < 2; ++i) {
    auto memory = std::make_shared<nbr::NBRAudioFrameMemory>();
    std::vector<int16_t> pcm(160, 100);
    memory->frame()->UpdateData(pcm.data(), 320, nbr::NBRAudioFrame::kInt16,
                                16000, 1);
    auto buffer = std::make_unique<nbr::NBRBuffer>(nbr::kRawAudio);
    buffer->append_shared_memory(memory);
    EXPECT_EQ(0, node->input_ports()[0]->deliver(buffer));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::count(seen.begin(), seen.end(), 2000) > 0;
    }));
    EXPECT_EQ(1, std::count(seen.begin(), seen.end(), 2003));
  }
  ASSERT_EQ(0, manager.remove_audio_encode_stream(5));
  EXPECT_EQ(0u, context.input_stream_encode_configs.count(5));
}

// Every pipeline hands its nodes the engine's one context record.
TEST_F(StreamPathTest, NodesOfEveryPipelineShareTheContext) {
  VexoAudioInputStreamImpl* input = engine_->create_input_stream("a");
  VexoAudioOutputStreamImpl* output = engine_->create_output_stream("b");
  VexoAudioPipelineManager* manager = engine_->pipeline_manager();
  EXPECT_EQ(engine_->audio_context(),
            NodeCompositeContext(manager->encode_pipeline(input->get_id())));
  EXPECT_EQ(engine_->audio_context(),
            NodeCompositeContext(manager->decode_pipeline(output->get_id())));
  EXPECT_EQ(manager->decode_pipeline(output->get_id()), output->pipeline());
  const int32_t input_id = input->get_id();
  engine_->destroy_input_stream(input);
  engine_->destroy_output_stream(output);
  EXPECT_EQ(nullptr, manager->encode_pipeline(input_id));
}

// The media engine reaches the same engine through ::VaeEngine: streams by
// name, the codec table as 36-octet records, streams of another engine
// refused.
TEST_F(StreamPathTest, MediaEngineInterface) {
  ::VaeEngine* media = engine_;
  VexoAudioInputStream* input = media->create_input_stream(std::string("m"));
  ASSERT_NE(nullptr, input);
  const size_t size = media->get_parameter_size(100);
  EXPECT_EQ(engine_->supported_input_formats().size() * 36, size);
  std::vector<uint8_t> records(size);
  ASSERT_EQ(0, media->get_parameter(100, records.data(), records.size()));
  AudioCodecCapability first;
  memcpy(&first, records.data(), sizeof(first));
  EXPECT_EQ(engine_->supported_input_formats()[0].sample_rate,
            first.clock_rate);
  EXPECT_EQ(0u, media->get_parameter_size(5));
  EXPECT_EQ(-2, media->get_parameter(100, nullptr, 36));
  VexoAudioEngineImp* other = VexoAudioEngineImp::create_engine();
  VexoAudioInputStream* foreign = other->create_input_stream("x");
  const int32_t count = engine_->reference_count();
  media->destroy_input_stream(foreign);  // not ours: reported, kept
  EXPECT_EQ(count, engine_->reference_count());
  other->destroy_input_stream(static_cast<VexoAudioInputStreamImpl*>(foreign));
  VexoAudioEngineImp::destroy_engine(other);
  media->destroy_input_stream(input);
  EXPECT_EQ(count - 1, engine_->reference_count());
}

// The encoder entry of a started stream takes the configuration's codec
// settings and the stream's codec flag besides its format: several channels
// are music to the codec, the timestamps count at the stream's rate.
TEST_F(StreamPathTest, EncoderEntryTakesTheCodecSettings) {
  struct Case {
    int32_t rate;
    int32_t channels;
    bool codec_flag;
    int32_t mode;
  } cases[] = {{48000, 1, false, 0}, {48000, 2, true, 1}, {16000, 1, true, 0}};
  for (const Case& c : cases) {
    VexoAudioInputStreamImpl* stream = engine_->create_input_stream("entry");
    VaeAudioFormat format = Pcm(c.rate, c.channels);
    format.codec_type = 10001;
    format.bitrate_bps = 32000;
    if (c.rate != 48000)
      format.codec_type = 10000;
    ASSERT_EQ(0, stream->set_value(10007, VaeValue(c.codec_flag)));
    ASSERT_EQ(0, stream->apply_stream_format(format)) << c.rate;
    ASSERT_EQ(0, stream->start_stream());
    engine_->sync_worker();
    const InputStreamEncodeConfig& entry =
        engine_->audio_context()->input_stream_encode_configs.at(
            stream->get_id());
    EXPECT_EQ(c.mode, entry.config.mode) << c.channels;
    EXPECT_EQ(c.rate, entry.config.rtp_clock_rate);
    EXPECT_EQ(c.rate, entry.config.enc_sample_rate);
    EXPECT_EQ(c.codec_flag, entry.config.enc_use_dtx);
    const VexoAudioEngineConfigure::Codec& codec = engine_->configure()->codec;
    EXPECT_EQ(codec.opus.complexity, entry.config.enc_complexy);
    EXPECT_EQ(codec.enc_internal_sr, entry.config.enc_internal_sr);
    EXPECT_EQ(codec.encode_priority, entry.config.encode_thread_priority);
    EXPECT_EQ(codec.dtx_intervals, entry.config.dtx_intervals);
    // The flag changed while the stream runs reaches the running encoder's
    // entry without a format update.
    ASSERT_EQ(0, stream->set_value(10007, VaeValue(!c.codec_flag)));
    engine_->sync_worker();
    EXPECT_EQ(!c.codec_flag, entry.config.enc_use_dtx);
    ASSERT_EQ(0, stream->stop_stream());
    engine_->destroy_input_stream(stream);
  }
}

TEST_F(StreamPathTest, InputFormatChecks) {
  VexoAudioInputStreamImpl* stream = engine_->create_input_stream("f");
  struct Case {
    const char* what;
    VaeAudioFormat format;
    int32_t expected;
  };
  auto with = [](VaeAudioFormat f, auto change) {
    change(&f);
    return f;
  };
  const VaeAudioFormat good = Pcm(48000, 1);
  const Case cases[] = {
      {"valid pcm", good, 0},
      {"22050 Hz",
       with(good, [](VaeAudioFormat* f) { f->sample_rate = 22050; }), -2},
      {"3 channels", with(good, [](VaeAudioFormat* f) { f->channel_num = 3; }),
       -2},
      {"codec 10006",
       with(good, [](VaeAudioFormat* f) { f->codec_type = 10006; }), -2},
      {"bitrate 5999",
       with(good, [](VaeAudioFormat* f) { f->bitrate_bps = 5999; }), -2},
      {"bitrate 510001",
       with(good, [](VaeAudioFormat* f) { f->bitrate_bps = 510001; }), -2},
      {"pcm 15 ms",
       with(good, [](VaeAudioFormat* f) { f->frame_duration_ms = 15; }), -2},
      // Every range passes, but no encoder lists opus at 32 kHz.
      {"unlisted",
       with(good,
            [](VaeAudioFormat* f) {
              f->codec_type = 10001;
              f->sample_rate = 32000;
            }),
       -2},
      {"opus 48k mono",
       with(good, [](VaeAudioFormat* f) { f->codec_type = 10001; }), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, stream->apply_stream_format(c.format)) << c.what;
  EXPECT_EQ(-3, stream->stop_stream());
  ASSERT_EQ(0, stream->start_stream());
  EXPECT_EQ(-3, stream->start_stream());
  // A valid format while started is refused by set and taken by update.
  EXPECT_EQ(-3, stream->apply_stream_format(good));
  EXPECT_EQ(10001, stream->format().codec_type);
  EXPECT_EQ(0, stream->apply_updated_stream_format(good));
  EXPECT_EQ(10000, stream->format().codec_type);
  EXPECT_EQ(0, stream->set_gain(400));
  EXPECT_EQ(-2, stream->set_gain(401));
  EXPECT_EQ(0, stream->stop_stream());
  engine_->destroy_input_stream(stream);
}

TEST(VaeInputStreamNodeTest, StartNeedsAFormatAndOnePortOnly) {
  VexoAudioInputStreamImpl stream(7, "s");
  EXPECT_EQ(-2, stream.start_stream());
  nbr::NBRInputPort* port = stream.create_input_port(nbr::NBRPortParams());
  ASSERT_NE(nullptr, port);
  EXPECT_EQ(nullptr, stream.create_input_port(nbr::NBRPortParams()));
  // Not playing yet: the frame is refused before anything is read.
  auto buffer = std::make_unique<nbr::NBRBuffer>(4);
  EXPECT_EQ(VexoAudioInputStreamImpl::kNotPlaying,
            stream.on_push_buffer(port, std::move(buffer)));
  EXPECT_EQ(VexoAudioInputStreamImpl::kNoPortOrBuffer,
            stream.on_push_buffer(port, nullptr));
  stream.set_state(nbr::kReady);
  stream.set_state(nbr::kPlaying);
  CollectingSink sink;
  // No sink yet, then a foreign port, then a buffer without memory.
  EXPECT_EQ(VexoAudioInputStreamImpl::kNotConsumed,
            stream.on_push_buffer(port, std::make_unique<nbr::NBRBuffer>(4)));
  stream.set_input_stream_sink(&sink);
  nbr::NBRInputPort foreign(&stream, nbr::NBRPortParams());
  EXPECT_EQ(
      VexoAudioInputStreamImpl::kNotConsumed,
      stream.on_push_buffer(&foreign, std::make_unique<nbr::NBRBuffer>(4)));
  EXPECT_EQ(VexoAudioInputStreamImpl::kBadBuffer,
            stream.on_push_buffer(port, std::make_unique<nbr::NBRBuffer>(4)));
  EXPECT_EQ(VexoAudioInputStreamImpl::kBadBuffer,
            stream.on_push_buffer(port, std::make_unique<nbr::NBRBuffer>(3)));
  stream.remove_input_port(port);
  EXPECT_NE(nullptr, stream.create_input_port(nbr::NBRPortParams()));
}

TEST(VaeInputStreamNodeTest, SyncTextsAreBoundedAndExpire) {
  int64_t now = 1000;
  VexoAudioInputStreamImpl stream(1, "sync");
  stream.set_clock_for_testing([&now] { return now; });
  const std::string text(255, 'x');
  const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(-2, stream.send_stream_sync_info(nullptr, 3, 0));
  EXPECT_EQ(-2, stream.send_stream_sync_info(data, 0, 0));
  EXPECT_EQ(-1, stream.send_stream_sync_info(data, 256, 0));
  EXPECT_EQ(0, stream.send_stream_sync_info(data, 255, -1));
  EXPECT_EQ(25, stream.send_stream_sync_info(data, 255, 30));
  EXPECT_EQ(0, stream.send_stream_sync_info(data, 3, 0));

  nbr::NBRInputPort* port = stream.create_input_port(nbr::NBRPortParams());
  stream.set_state(nbr::kReady);
  stream.set_state(nbr::kPlaying);
  CollectingSink sink;
  stream.set_input_stream_sink(&sink);
  auto frame = [&] {
    auto buffer = std::make_unique<nbr::NBRBuffer>(4);
    buffer->encoded_audio_info()->codec_id = 10000;
    auto memory = std::make_unique<nbr::NBRCpuMemory>(4);
    memory->set_size(4);
    buffer->append_memory(std::move(memory));
    return buffer;
  };
  EXPECT_EQ(0, stream.on_push_buffer(port, frame()));
  now += 2001;  // every queued text is now too old
  EXPECT_EQ(0, stream.on_push_buffer(port, frame()));
  EXPECT_EQ(1, stream.send_stream_sync_info(data, 3, 0));
  EXPECT_EQ(0, stream.on_push_buffer(port, frame()));
  std::lock_guard<std::mutex> lock(sink.mutex);
  ASSERT_EQ(3u, sink.texts.size());
  EXPECT_EQ(text, sink.texts[0]);
  EXPECT_EQ("", sink.texts[1]);
  EXPECT_EQ("xxx", sink.texts[2]);
}

TEST(VaeOutputStreamNodeTest, PullsOnlyWhilePlayingWithASink) {
  VexoAudioOutputStreamImpl stream(4, "o");
  EXPECT_EQ(-2, stream.start_stream());
  nbr::NBROutputPort* port = stream.create_output_port(nbr::NBRPortParams());
  ASSERT_NE(nullptr, port);
  EXPECT_EQ(nullptr, stream.create_output_port(nbr::NBRPortParams()));
  std::unique_ptr<nbr::NBRBuffer> out;
  VaeOutputPullRequest request;
  EXPECT_EQ(VexoAudioOutputStreamImpl::kNotPlaying,
            stream.on_pull_buffer(port, out, request));
  stream.set_state(nbr::kReady);
  stream.set_state(nbr::kPlaying);
  EXPECT_EQ(VexoAudioOutputStreamImpl::kNoSink,
            stream.on_pull_buffer(port, out, request));
  ToneSink sink(std::vector<int16_t>(960, 5), 48000, 1);
  stream.set_output_stream_sink(&sink);
  ASSERT_EQ(0, stream.on_pull_buffer(port, out, request));
  ASSERT_TRUE(out);
  EXPECT_EQ(10000, out->encoded_audio_info()->codec_id);
  EXPECT_EQ(1920u, out->memory(0)->as_cpu_memory()->size());
  // The sink has nothing more: its failure maps to 1005, `out` untouched.
  std::unique_ptr<nbr::NBRBuffer> second;
  EXPECT_EQ(VexoAudioOutputStreamImpl::kSinkFailed,
            stream.on_pull_buffer(port, second, request));
  EXPECT_FALSE(second);
  // The first buffer's data survives later pulls.
  EXPECT_EQ(5, out->memory(0)->as_cpu_memory()->data()[0]);
}

// A sink answering like the receive side's jitter buffer: one packet whose
// voice-activity flag, in-band FEC flag, frame composition octet and
// parameters it sets as given.
class FlaggedPacketSink : public VexoAudioOutputStreamSink {
 public:
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override {
    buffer->payload[0] = 0x48;
    buffer->length = 1;
    buffer->format.sample_rate = 48000;
    buffer->format.channel_num = 1;
    buffer->format.codec_type = 10001;
    buffer->frame_flag_a = voice;
    buffer->frame_flag_b = fec;
    buffer->frame_value = 96000;
    buffer->value_pairs = {{"bitrate_bps", "32000"}, {"left", "out"}};
    buffer->value_pair_count = 1;
    request->flag = composition;
    request->status = 0;
    buffer->frame_count = frame_count;
    buffer->frame_sizes[0] = frame_sizes[0];
    buffer->frame_sizes[1] = frame_sizes[1];
    return 0;
  }
  uint8_t voice = 0;
  uint8_t fec = 0;
  uint8_t composition = 0;
  int32_t frame_count = 0;
  int32_t frame_sizes[2] = {0, 0};
};

// The decoder node pulls through the output stream: what the sink says of
// the packet reaches the decoder in the buffer's audio info. The voice
// flag decides whether the decoder counts the frame (and its concealment)
// as speech; the composition octet tells it how the frames are laid out
// and the frame sizes where each frame is (the Tarsi decoder reads its
// descriptions by them; a count above two is cut to two).
TEST(VaeOutputStreamNodeTest, PacketFlagsReachTheDecoder) {
  VexoAudioOutputStreamImpl stream(5, "flags");
  nbr::NBROutputPort* port = stream.create_output_port(nbr::NBRPortParams());
  ASSERT_NE(nullptr, port);
  stream.set_state(nbr::kReady);
  stream.set_state(nbr::kPlaying);
  FlaggedPacketSink sink;
  stream.set_output_stream_sink(&sink);
  struct Case {
    uint8_t voice;
    uint8_t fec;
    uint8_t composition;
    int32_t frame_count;
    int32_t sizes[2];
    int32_t expected_count;
  };
  for (const Case& c :
       {Case{1, 0, 2, 1, {33, 0}, 1}, Case{0, 1, 3, 2, {30, 12}, 2},
        Case{1, 1, 4, 0, {0, 0}, 0}, Case{1, 0, 3, 5, {40, 20}, 2}}) {
    sink.voice = c.voice;
    sink.fec = c.fec;
    sink.composition = c.composition;
    sink.frame_count = c.frame_count;
    sink.frame_sizes[0] = c.sizes[0];
    sink.frame_sizes[1] = c.sizes[1];
    nbr::NBRAudioJitterBufferPullRequest request;
    request.flag = 9;  // the puller's own octet is not an answer
    std::unique_ptr<nbr::NBRBuffer> out;
    ASSERT_EQ(0, stream.on_pull_buffer(port, out, request));
    ASSERT_TRUE(out);
    const nbr::NBREncodedAudioInfo* info = out->encoded_audio_info();
    EXPECT_EQ(c.voice, info->voice_flag);
    EXPECT_EQ(c.fec, info->second_flag);
    EXPECT_EQ(c.composition, info->third_flag);
    ASSERT_EQ(c.expected_count, info->csrc_count);
    for (int32_t i = 0; i < c.expected_count; ++i)
      EXPECT_EQ(static_cast<uint32_t>(c.sizes[i]), info->csrcs[i]);
    EXPECT_EQ(96000u, info->rtp_timestamp);
    EXPECT_EQ(10001, info->codec_id);
    // As many pairs as the count says.
    ASSERT_EQ(1u, info->parameters.size());
    EXPECT_EQ("32000", info->parameters.at("bitrate_bps"));
  }
}

}  // namespace
}  // namespace vexo
