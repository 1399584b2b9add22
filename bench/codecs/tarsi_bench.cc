// Decoding speed of the Tarsi CELT layer next to libopus on the same
// packets: 48 kHz mono, 32 kb/s, 20 ms CELT frames. The figure of interest
// is the time per iteration, one 20 ms frame.
#include <opus.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "codecs/tarsi/celt/celt_decoder.h"

namespace tarsi_bench {

struct Packets {
  std::vector<std::vector<uint8_t>> list;
};

const Packets& Encoded() {
  static const Packets packets = [] {
    Packets p;
    int err;
    OpusEncoder* enc = opus_encoder_create(
        48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
    std::vector<int16_t> pcm(960);
    for (int n = 0; n < 250; n++) {
      for (int i = 0; i < 960; i++) {
        const double t = (n * 960 + i) / 48000.0;
        pcm[i] = static_cast<int16_t>(
            7000 *
                std::sin(2 * M_PI * 200 * t + 2 * std::sin(2 * M_PI * 3 * t)) +
            2000 * std::sin(2 * M_PI * 2500 * t) +
            1500 * std::sin(2 * M_PI * 7000 * t * (1 + 0.1 * std::sin(t))));
      }
      std::vector<uint8_t> out(1500);
      const int len = opus_encode(enc, pcm.data(), 960, out.data(), out.size());
      out.resize(len > 0 ? len : 0);
      p.list.push_back(out);
    }
    opus_encoder_destroy(enc);
    return p;
  }();
  return packets;
}

void BM_TarsiCeltDecode20ms(benchmark::State& state) {
  const Packets& p = Encoded();
  CeltDecoder st;
  celt_decoder_setup(&st, 48000, 1);
  opus_mdc_custom_decoder_ctl(&st, CELT_SET_END_BAND, 21);
  std::vector<int16_t> pcm(960);
  size_t i = 0;
  for (auto _ : state) {
    const auto& packet = p.list[i++ % p.list.size()];
    // The TOC octet is the Opus layer's; the CELT frame follows it.
    benchmark::DoNotOptimize(celt_decode_frame(&st, packet.data() + 1,
                                               packet.size() - 1, pcm.data(),
                                               960, nullptr, 0));
  }
}
BENCHMARK(BM_TarsiCeltDecode20ms);

void BM_LibopusDecode20ms(benchmark::State& state) {
  const Packets& p = Encoded();
  int err;
  OpusDecoder* dec = opus_decoder_create(48000, 1, &err);
  std::vector<int16_t> pcm(960);
  size_t i = 0;
  for (auto _ : state) {
    const auto& packet = p.list[i++ % p.list.size()];
    benchmark::DoNotOptimize(
        opus_decode(dec, packet.data(), packet.size(), pcm.data(), 960, 0));
  }
  opus_decoder_destroy(dec);
}
BENCHMARK(BM_LibopusDecode20ms);

}  // namespace tarsi_bench
