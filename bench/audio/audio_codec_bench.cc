// Microseconds per 20 ms frame of the audio codec wrappers beside the
// libraries they wrap, on the same PCM and packets: Opus encode and decode
// (48 kHz mono, 32 kb/s, complexity 5 and 9) through NBRAudioEncoderOpusImpl
// / NBRAudioDecoderOpusImpl and through opus_encode / opus_decode directly;
// G.711 A-law encode and decode (8 kHz mono) through the wrappers. The ratio
// of a wrapper to its library is the pair's time per iteration.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/codec/g711.h"
#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_decoder_opus.h"
#include "audio/codec/nbr_audio_g711.h"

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

}  // namespace audio_codec_bench
