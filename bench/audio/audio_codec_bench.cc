// Microseconds per 20 ms frame of the audio codec wrappers beside the
// libraries they wrap, on the same PCM and packets: Opus encode and decode
// (48 kHz mono, 32 kb/s, complexity 5 and 9) through NBRAudioEncoderOpusImpl
// / NBRAudioDecoderOpusImpl and through opus_encode / opus_decode directly;
// AAC-LC encode (48 kHz stereo, 128 kb/s) through NBRAudioEncoderAacImpl
// beside libavcodec's "aac" encoder called directly; G.711 A-law encode and
// decode (8 kHz mono) through the wrappers. The ratio of a wrapper to its
// library is the pair's time per iteration. The encoder controller is timed
// per 10 ms raw frame (48 kHz mono into 32 kb/s Opus 20 ms, and a 44.1 kHz
// stereo input that is converted first), and the decoder node per 10 ms
// pull (a 20 ms Opus packet every second pull, decoded, buffered and handed
// out as a 48 kHz mono frame).
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "audio/codec/g711.h"
#include "audio/codec/nbr_audio_aac.h"
#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_decoder_opus.h"
#include "audio/codec/nbr_audio_encoder_controller.h"
#include "audio/codec/nbr_audio_g711.h"
#include "audio/node/nbr_audio_decoder_node.h"
#include "audio/va_audio_aux_manager.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_pipeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace audio_codec_bench {

std::vector<int16_t> Speechlike(int rate, int samples) {
  std::vector<int16_t> pcm(samples);
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0;
    for (int h = 1; h <= 8; ++h) {
      v += std::sin(2 * M_PI * 150.0 * h * t + h) / h;
    }
    pcm[i] = static_cast<int16_t>(4000 * v *
                                  (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
  }
  return pcm;
}

constexpr int kFrames = 100;

void BM_WrapperOpusEncode(benchmark::State& state) {
  nbr::AudioEncoderConfig config;
  config.enc_complexy = static_cast<int>(state.range(0));
  auto encoder = nbr::CreateAudioEncoder(config);
  const auto pcm = Speechlike(48000, 960 * kFrames);
  int frame = 0;
  for (auto _ : state) {
    std::unique_ptr<nbr::NBRCpuMemory> out;
    nbr::EncodedAudioInfo info;
    nbr::ClearEncodedAudioInfo(&info);
    encoder->Encode(0, pcm.data() + (frame % kFrames) * 960, 960, &out, &info);
    benchmark::DoNotOptimize(info.size);
    ++frame;
  }
}
BENCHMARK(BM_WrapperOpusEncode)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);

void BM_LibopusEncode(benchmark::State& state) {
  int error = 0;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(static_cast<int>(state.range(0))));
  const auto pcm = Speechlike(48000, 960 * kFrames);
  std::vector<uint8_t> data(200);
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(opus_encode(
        enc, pcm.data() + (frame % kFrames) * 960, 960, data.data(), 200));
    ++frame;
  }
  opus_encoder_destroy(enc);
}
BENCHMARK(BM_LibopusEncode)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);

std::vector<std::vector<uint8_t>> OpusPackets() {
  int error = 0;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  const auto pcm = Speechlike(48000, 960 * kFrames);
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> p(400);
    const int n = opus_encode(enc, pcm.data() + i * 960, 960, p.data(), 400);
    p.resize(n > 0 ? n : 0);
    packets.push_back(p);
  }
  opus_encoder_destroy(enc);
  return packets;
}

void BM_WrapperOpusDecode(benchmark::State& state) {
  const auto packets = OpusPackets();
  nbr::NBRAudioDecoderOpusImpl decoder(48000, 1);
  std::vector<int16_t> pcm(1920);
  int frame = 0;
  for (auto _ : state) {
    const auto& p = packets[frame % kFrames];
    nbr::DecodedAudio out;
    out.samples = pcm.data();
    out.capacity = 1920;
    benchmark::DoNotOptimize(
        decoder.Decode(p.data(), p.size(), &out, false, nullptr, 0));
    ++frame;
  }
}
BENCHMARK(BM_WrapperOpusDecode)->Unit(benchmark::kMicrosecond);

void BM_LibopusDecode(benchmark::State& state) {
  const auto packets = OpusPackets();
  int error = 0;
  OpusDecoder* dec = opus_decoder_create(48000, 1, &error);
  std::vector<int16_t> pcm(1920);
  int frame = 0;
  for (auto _ : state) {
    const auto& p = packets[frame % kFrames];
    benchmark::DoNotOptimize(opus_decode(
        dec, p.data(), static_cast<opus_int32>(p.size()), pcm.data(), 960, 0));
    ++frame;
  }
  opus_decoder_destroy(dec);
}
BENCHMARK(BM_LibopusDecode)->Unit(benchmark::kMicrosecond);

void BM_WrapperG711Encode(benchmark::State& state) {
  nbr::AudioEncoderConfig config;
  config.enc_codec_type = nbr::kAudioCodecPcma;
  config.enc_sample_rate = 8000;
  auto encoder = nbr::CreateAudioEncoder(config);
  const auto pcm = Speechlike(8000, 160 * kFrames);
  int frame = 0;
  for (auto _ : state) {
    std::unique_ptr<nbr::NBRCpuMemory> out;
    nbr::EncodedAudioInfo info;
    encoder->Encode(0, pcm.data() + (frame % kFrames) * 160, 160, &out, &info);
    benchmark::DoNotOptimize(info.size);
    ++frame;
  }
}
BENCHMARK(BM_WrapperG711Encode)->Unit(benchmark::kMicrosecond);

void BM_WrapperG711Decode(benchmark::State& state) {
  const auto pcm = Speechlike(8000, 160 * kFrames);
  std::vector<uint8_t> codes(pcm.size());
  nbr::G711EncodeALaw(pcm.data(), pcm.size(), codes.data());
  nbr::NBRAudioDecoderG711Impl decoder(nbr::kAudioCodecPcma, 8000, 1);
  std::vector<int16_t> out_samples(160);
  int frame = 0;
  for (auto _ : state) {
    nbr::DecodedAudio out;
    out.samples = out_samples.data();
    out.capacity = 160;
    benchmark::DoNotOptimize(decoder.Decode(
        codes.data() + (frame % kFrames) * 160, 160, &out, false, nullptr, 0));
    ++frame;
  }
}
BENCHMARK(BM_WrapperG711Decode)->Unit(benchmark::kMicrosecond);

// One AAC frame (1024 samples per channel, 21.3 ms) per iteration.
void BM_WrapperAacEncode(benchmark::State& state) {
  nbr::AudioEncoderConfig config;
  config.enc_codec_type = nbr::kAudioCodecAac;
  config.enc_channel_num = 2;
  config.enc_bitrate = 128000;
  nbr::NBRAudioEncoderAacImpl encoder(config);
  const auto mono = Speechlike(48000, 1024 * kFrames);
  std::vector<int16_t> pcm(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) {
    pcm[2 * i] = pcm[2 * i + 1] = mono[i];
  }
  uint32_t timestamp = 0;
  int frame = 0;
  for (auto _ : state) {
    std::unique_ptr<nbr::NBRCpuMemory> out;
    nbr::EncodedAudioInfo info;
    encoder.Encode(timestamp, pcm.data() + (frame % kFrames) * 2048, 2048, &out,
                   &info);
    benchmark::DoNotOptimize(info.size);
    timestamp += 1024;
    ++frame;
  }
}
BENCHMARK(BM_WrapperAacEncode)->Unit(benchmark::kMicrosecond);

void BM_LibavcodecAacEncode(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 48000;
  av_channel_layout_default(&ctx->ch_layout, 2);
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->bit_rate = 128000;
  avcodec_open2(ctx, codec, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const auto mono = Speechlike(48000, 1024 * kFrames);
  int index = 0;
  for (auto _ : state) {
    frame->nb_samples = 1024;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 48000;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);
    for (int i = 0; i < 1024; ++i) {
      const float v = mono[(index % kFrames) * 1024 + i] / 32768.0f;
      reinterpret_cast<float*>(frame->data[0])[i] = v;
      reinterpret_cast<float*>(frame->data[1])[i] = v;
    }
    avcodec_send_frame(ctx, frame);
    av_frame_unref(frame);
    if (avcodec_receive_packet(ctx, packet) == 0) {
      av_packet_unref(packet);
    }
    ++index;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}
BENCHMARK(BM_LibavcodecAacEncode)->Unit(benchmark::kMicrosecond);

// One 10 ms raw frame per iteration through NBRAudioEncoderController;
// range(0) is the input rate, range(1) its channel count.
void BM_EncoderControllerPer10ms(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  nbr::AudioEncoderConfig config;
  nbr::NBRAudioEncoderController controller(config);
  const int per_frame = rate / 100;
  const auto mono = Speechlike(rate, per_frame * kFrames);
  std::vector<int16_t> pcm;
  for (int16_t v : mono) {
    for (int c = 0; c < channels; ++c)
      pcm.push_back(v);
  }
  int frame = 0;
  for (auto _ : state) {
    auto memory = std::make_shared<nbr::NBRAudioFrameMemory>();
    const size_t count = static_cast<size_t>(per_frame) * channels;
    memory->frame()->UpdateData(pcm.data() + (frame % kFrames) * count,
                                count * sizeof(int16_t),
                                nbr::NBRAudioFrame::kInt16, rate, channels);
    std::unique_ptr<nbr::NBRBuffer> in = nbr::NBRBuffer::Create(nbr::kRawAudio);
    in->append_shared_memory(memory);
    std::unique_ptr<nbr::NBRBuffer> out;
    benchmark::DoNotOptimize(controller.EncodeFrame(in.get(), &out));
    ++frame;
  }
}
BENCHMARK(BM_EncoderControllerPer10ms)
    ->Args({48000, 1})
    ->Args({44100, 2})
    ->Unit(benchmark::kMicrosecond);

// The jitter buffer's part for the decoder node bench: a packet on every
// second pull, nothing in between.
class BenchPacketSource : public nbr::NBRNode {
 public:
  explicit BenchPacketSource(std::vector<std::vector<uint8_t>> packets)
      : packets_(std::move(packets)) {}
  int32_t on_pull(nbr::NBROutputPort*,
                  std::unique_ptr<nbr::NBRBuffer>& out,
                  const nbr::NBRPullRequest& request) override {
    const auto* pull =
        dynamic_cast<const nbr::NBRAudioJitterBufferPullRequest*>(&request);
    pull->decoder.operation = nbr::Normal;
    if (pulls_++ % 2 != 0)
      return 0;
    const std::vector<uint8_t>& bytes = packets_[next_ % packets_.size()];
    out = nbr::NBRBuffer::Create(nbr::kEncodedAudio);
    nbr::NBREncodedAudioInfo* info = out->encoded_audio_info();
    info->codec_id = nbr::kAudioCodecOpus;
    info->sample_rate = 48000;
    info->channels = 1;
    info->voice_flag = 1;
    info->sequence_number = static_cast<uint16_t>(next_);
    info->rtp_timestamp = static_cast<uint32_t>(next_ * 960);
    auto block = std::make_unique<nbr::NBRCpuMemory>(bytes.size() + 1);
    block->append(bytes.data(), bytes.size());
    out->append_memory(std::move(block));
    ++next_;
    return 0;
  }

 private:
  std::vector<std::vector<uint8_t>> packets_;
  uint64_t pulls_ = 0;
  uint64_t next_ = 0;
};

class BenchPipeline : public nbr::NBRPipeline,
                      public nbr::AudioPipelineContextSource {
 public:
  BenchPipeline(nbr::NBRNodeFactoryRegistry* registry,
                nbr::NBRGlobalContext* global,
                nbr::NBRMessageManager* manager,
                const nbr::NBRPipelineDescription* description,
                nbr::AudioPipelineContext* context)
      : nbr::NBRPipeline(registry, global, "audio", manager, description),
        context_(context) {}
  nbr::AudioPipelineContext* audio_pipeline_context() const override {
    return context_;
  }

 private:
  nbr::AudioPipelineContext* context_;
};

// One 10 ms pull of the decoder node per iteration.
void BM_DecoderNodePer10ms(benchmark::State& state) {
  const auto pcm = Speechlike(48000, 960 * kFrames);
  int error = 0;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> packet(400);
    const int n = opus_encode(enc, pcm.data() + i * 960, 960, packet.data(),
                              static_cast<int32_t>(packet.size()));
    packet.resize(n > 0 ? n : 0);
    packets.push_back(packet);
  }
  opus_encoder_destroy(enc);

  constexpr int32_t kId = 3;
  vexo::VaeAudioContext context;
  context.output_stream_entries[kId];
  context.output_stream_decode_stats[kId];
  nbr::NBRGlobalContext global(0);
  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description{kId, 1};
  BenchPipeline pipeline(&registry, &global, &manager, &description, &context);
  BenchPacketSource source(packets);
  nbr::NBRNetAudioDecoderNode node(kId);
  node.set_pipeline(&pipeline);
  nbr::NBRPort::link(source.create_output_port({}), node.create_input_port({}));
  source.set_state(nbr::kReady);
  node.set_state(nbr::kReady);
  node.set_state(nbr::kPlaying);
  nbr::NBRAudioJitterBufferPullRequest request;
  request.sample_rate = 48000;
  request.channel_num = 1;
  std::unique_ptr<nbr::NBRBuffer> out = nbr::NBRBuffer::Create(nbr::kRawAudio);
  out->append_shared_memory(std::make_shared<nbr::NBRAudioFrameMemory>());
  for (auto _ : state) {
    benchmark::DoNotOptimize(node.on_pull(nullptr, out, request));
  }
}
BENCHMARK(BM_DecoderNodePer10ms)->Unit(benchmark::kMicrosecond);

}  // namespace audio_codec_bench
