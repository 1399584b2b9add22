// Decoding speed of the Tarsi decoder next to libopus on the same packets:
// 48 kHz mono, 32 kb/s, 20 ms CELT frames; 16 kHz mono SILK-only wideband
// frames at 20 kb/s; 48 kHz mono hybrid fullband frames at 32 kb/s. The
// figure of interest is the time per iteration, one 20 ms frame.
#include <opus.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/ratio_report.h"
#include "codecs/tarsi/celt/celt_encoder.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/enc_api.h"
#include "codecs/tarsi/src/tarsi_decoder.h"
#include "codecs/tarsi/src/tarsi_encoder.h"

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

// SILK-only (mode 1000) or hybrid (1001) packets of 20 ms.
std::vector<std::vector<uint8_t>> SilkPackets(int mode,
                                              int bandwidth,
                                              int bitrate) {
  std::vector<std::vector<uint8_t>> list;
  int err;
  OpusEncoder* enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(bandwidth));
  opus_encoder_ctl(enc, 11002, mode);  // force the coding mode
  std::vector<int16_t> pcm(960);
  for (int n = 0; n < 250; n++) {
    for (int i = 0; i < 960; i++) {
      const double t = (n * 960 + i) / 48000.0;
      const double f0 = 140 + 40 * std::sin(2 * M_PI * 0.9 * t);
      pcm[i] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * f0 * t) +
                                    2500 * std::sin(2 * M_PI * 3 * f0 * t) +
                                    800 * std::sin(2 * M_PI * 6100 * t));
    }
    std::vector<uint8_t> out(1500);
    const int len = opus_encode(enc, pcm.data(), 960, out.data(), out.size());
    out.resize(len > 0 ? len : 0);
    list.push_back(out);
  }
  opus_encoder_destroy(enc);
  return list;
}

const std::vector<std::vector<uint8_t>>& SilkWideband() {
  static const auto list = SilkPackets(1000, OPUS_BANDWIDTH_WIDEBAND, 20000);
  return list;
}

const std::vector<std::vector<uint8_t>>& HybridFullband() {
  static const auto list = SilkPackets(1001, OPUS_BANDWIDTH_FULLBAND, 32000);
  return list;
}

// Decodes every packet once with a new Tarsi decoder and a new libopus
// decoder and compares them: the final range of every packet must agree and
// the output must match libopus's to within kMinSnrDb. Returns an empty
// string when they do, otherwise what differs, so that a decode path that
// has gone wrong is reported instead of timed.
std::string CompareWithLibopus(const std::vector<std::vector<uint8_t>>& list,
                               int fs) {
  constexpr double kMinSnrDb = 50;
  int err;
  OpusDecoder* peer = opus_decoder_create(fs, 1, &err);
  TarsiDecoder* ours = tarsi_decoder_create(fs, 1, nullptr);
  if (peer == nullptr || ours == nullptr) {
    if (peer != nullptr)
      opus_decoder_destroy(peer);
    if (ours != nullptr)
      tarsi_decoder_destroy(ours);
    return "a decoder could not be created";
  }
  std::vector<int16_t> a(fs / 50), b(fs / 50);
  double signal = 0, noise = 0;
  std::string fault;
  for (size_t n = 0; n < list.size() && fault.empty(); n++) {
    const auto& packet = list[n];
    const int got_peer =
        opus_decode(peer, packet.data(), packet.size(), a.data(), fs / 50, 0);
    const int got_ours =
        tarsi_decode(ours, packet.data(), packet.size(), b.data(), fs / 50, 0,
                     nullptr, TARSI_DECODE_CURRENT);
    uint32_t range_peer = 0, range_ours = 0;
    opus_decoder_ctl(peer, OPUS_GET_FINAL_RANGE(&range_peer));
    tarsi_decoder_ctl(ours, 4031,  // the final range
                      reinterpret_cast<intptr_t>(&range_ours));
    if (got_peer != fs / 50 || got_ours != got_peer) {
      fault = "packet " + std::to_string(n) + ": libopus decoded " +
              std::to_string(got_peer) + " samples, Tarsi " +
              std::to_string(got_ours);
    } else if (range_peer != range_ours) {
      fault = "packet " + std::to_string(n) + ": final range differs";
    }
    for (int i = 0; i < fs / 50; i++) {
      signal += static_cast<double>(a[i]) * a[i];
      noise += (static_cast<double>(a[i]) - b[i]) * (a[i] - b[i]);
    }
  }
  opus_decoder_destroy(peer);
  tarsi_decoder_destroy(ours);
  if (!fault.empty())
    return fault;
  const double snr = 10 * std::log10(signal / (noise > 0 ? noise : 1e-9));
  if (snr < kMinSnrDb)
    return "output is " + std::to_string(snr) +
           " dB SNR against libopus's, below " + std::to_string(kMinSnrDb);
  return "";
}

void RunTarsi(benchmark::State& state,
              const std::vector<std::vector<uint8_t>>& list,
              int fs) {
  const std::string fault = CompareWithLibopus(list, fs);
  if (!fault.empty()) {
    state.SkipWithError(
        ("Tarsi does not decode as libopus does: " + fault).c_str());
    return;
  }
  TarsiDecoder* dec = tarsi_decoder_create(fs, 1, nullptr);
  std::vector<int16_t> pcm(fs / 50);
  size_t i = 0;
  for (auto _ : state) {
    const auto& packet = list[i++ % list.size()];
    benchmark::DoNotOptimize(tarsi_decode(dec, packet.data(), packet.size(),
                                          pcm.data(), fs / 50, 0, nullptr,
                                          TARSI_DECODE_CURRENT));
  }
  tarsi_decoder_destroy(dec);
}

void RunLibopus(benchmark::State& state,
                const std::vector<std::vector<uint8_t>>& list,
                int fs) {
  int err;
  OpusDecoder* dec = opus_decoder_create(fs, 1, &err);
  std::vector<int16_t> pcm(fs / 50);
  size_t i = 0;
  for (auto _ : state) {
    const auto& packet = list[i++ % list.size()];
    benchmark::DoNotOptimize(
        opus_decode(dec, packet.data(), packet.size(), pcm.data(), fs / 50, 0));
  }
  opus_decoder_destroy(dec);
}

// The CELT packets go through tarsi_decode, the path callers use: it takes
// each packet's bandwidth from its TOC octet (the libopus encoder moves
// between super-wideband and fullband in this stream).
void BM_TarsiCeltDecode20ms(benchmark::State& state) {
  RunTarsi(state, Encoded().list, 48000);
}
BENCHMARK(BM_TarsiCeltDecode20ms);

void BM_LibopusDecode20ms(benchmark::State& state) {
  RunLibopus(state, Encoded().list, 48000);
}
BENCHMARK(BM_LibopusDecode20ms);

void BM_TarsiSilkWb16kDecode20ms(benchmark::State& state) {
  RunTarsi(state, SilkWideband(), 16000);
}
BENCHMARK(BM_TarsiSilkWb16kDecode20ms);

void BM_LibopusSilkWb16kDecode20ms(benchmark::State& state) {
  RunLibopus(state, SilkWideband(), 16000);
}
BENCHMARK(BM_LibopusSilkWb16kDecode20ms);

void BM_TarsiHybrid48kDecode20ms(benchmark::State& state) {
  RunTarsi(state, HybridFullband(), 48000);
}
BENCHMARK(BM_TarsiHybrid48kDecode20ms);

void BM_LibopusHybrid48kDecode20ms(benchmark::State& state) {
  RunLibopus(state, HybridFullband(), 48000);
}
BENCHMARK(BM_LibopusHybrid48kDecode20ms);

// One second of the same test signal as 48 kHz mono PCM, for encoding.
const std::vector<int16_t>& EncodeInput() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> v(48000);
    for (int i = 0; i < 48000; i++) {
      const double t = i / 48000.0;
      v[i] = static_cast<int16_t>(
          7000 * std::sin(2 * M_PI * 200 * t + 2 * std::sin(2 * M_PI * 3 * t)) +
          2000 * std::sin(2 * M_PI * 2500 * t) +
          1500 * std::sin(2 * M_PI * 7000 * t * (1 + 0.1 * std::sin(t))));
    }
    return v;
  }();
  return pcm;
}

// CELT-only encoding of 20 ms frames at 48 kHz mono, 32 kb/s (80 octets),
// complexity 10.
void BM_TarsiCeltEncode20ms(benchmark::State& state) {
  std::vector<uint8_t> block(celt_encoder_state_size(1));
  CeltEncoder* st = reinterpret_cast<CeltEncoder*>(block.data());
  celt_encoder_setup(st, 48000, 1, select_processor_level());
  celt_encoder_control(st, 10016, 0);
  celt_encoder_control(st, 4010, 10);
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1275];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        celt_encode_frame(st, pcm.data() + pos, 960, out, 80, nullptr));
    pos = (pos + 960) % (48000 - 960 + 1);
  }
}
BENCHMARK(BM_TarsiCeltEncode20ms);

void BM_LibopusCeltEncode20ms(benchmark::State& state) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(enc, OPUS_SET_VBR(0));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1500];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_encode(enc, pcm.data() + pos, 960, out, sizeof(out)));
    pos = (pos + 960) % (48000 - 960 + 1);
  }
  opus_encoder_destroy(enc);
}
BENCHMARK(BM_LibopusCeltEncode20ms);

// SILK encoding of 20 ms frames at 16 kHz mono, 20 kb/s: our SILK encoder
// at complexities 10 and 5 and with two descriptions (32 kb/s in all),
// next to libopus encoding the same input as SILK-only wideband.
const std::vector<int16_t>& SilkEncodeInput() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> v(16000);
    for (int i = 0; i < 16000; i++) {
      const double t = i / 16000.0;
      const double f0 = 140 + 20 * std::sin(2 * M_PI * 3 * t);
      double x = 0;
      for (int k = 1; k < 20; k++)
        x += std::sin(2 * M_PI * f0 * k * t) / k;
      v[i] = static_cast<int16_t>(
          5000 * x * (0.3 + 0.7 * std::fabs(std::sin(2 * M_PI * 2 * t))));
    }
    return v;
  }();
  return pcm;
}

void SilkEncodeRows(benchmark::State& state, int complexity, int mdc) {
  auto enc = std::make_unique<tarsi_silk::SilkEncoder>();
  tarsi_silk::TarsiMdcSettings settings = {20000, 16000, 0, 20, mdc ? 2 : 1,
                                           mdc,   0,     0, -1};
  tarsi_silk::SilkEncoderApiControl api = {};
  tarsi_silk::tarsi_silk_init_encoder(enc.get(), 0, &settings, &api);
  auto& c = api.control;
  c.nChannelsAPI = c.nChannelsInternal = 1;
  c.API_sampleRate = c.maxInternalRate = c.minInternalRate =
      c.desiredInternalRate = 16000;
  c.payloadSize_ms = 20;
  c.targetBitRate = mdc ? 32000 : 20000;
  c.complexity = complexity;
  c.maxBits = 1275 * 8;
  c.mdc_desp_num = mdc ? 2 : 1;
  api.enable_mdc = mdc;
  api.prev_enable_mdc = mdc;
  api.inbandfec_offset = 1;
  const std::vector<int16_t>& pcm = SilkEncodeInput();
  uint8_t out[3][1275];
  int32_t frame_out[480];
  int pos = 0;
  for (auto _ : state) {
    RangeEncoder rc;
    range_enc_init(&rc, out[2], 1275);
    for (int k = 0; k < 2; k++)
      range_enc_init(&enc->channel[0].sCmn.sRC_md[k], out[k], 1275);
    int32_t n_bytes[3] = {0, 0, 0};
    benchmark::DoNotOptimize(tarsi_silk::tarsi_silk_encode(
        enc.get(), &api, pcm.data() + pos, 320, &rc, frame_out, n_bytes, 0, 1));
    pos = (pos + 320) % (16000 - 320 + 1);
  }
}

void BM_TarsiSilkEncode16k20msComplexity10(benchmark::State& state) {
  SilkEncodeRows(state, 10, 0);
}
BENCHMARK(BM_TarsiSilkEncode16k20msComplexity10);

void BM_TarsiSilkEncode16k20msComplexity5(benchmark::State& state) {
  SilkEncodeRows(state, 5, 0);
}
BENCHMARK(BM_TarsiSilkEncode16k20msComplexity5);

void BM_TarsiSilkEncode16k20msMdc(benchmark::State& state) {
  SilkEncodeRows(state, 5, 1);
}
BENCHMARK(BM_TarsiSilkEncode16k20msMdc);

// Descriptions with the plain joint quantiser (complexity 1) and its
// delayed-decision form with four states and warping (complexity 10).
void BM_TarsiSilkEncode16k20msMdcComplexity1(benchmark::State& state) {
  SilkEncodeRows(state, 1, 1);
}
BENCHMARK(BM_TarsiSilkEncode16k20msMdcComplexity1);

void BM_TarsiSilkEncode16k20msMdcComplexity10(benchmark::State& state) {
  SilkEncodeRows(state, 10, 1);
}
BENCHMARK(BM_TarsiSilkEncode16k20msMdcComplexity10);

void BM_LibopusSilkEncode16k20ms(benchmark::State& state) {
  int err;
  OpusEncoder* enc = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(20000));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  opus_encoder_ctl(enc, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
  const std::vector<int16_t>& pcm = SilkEncodeInput();
  uint8_t out[1500];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_encode(enc, pcm.data() + pos, 320, out, sizeof(out)));
    pos = (pos + 320) % (16000 - 320 + 1);
  }
  opus_encoder_destroy(enc);
}
BENCHMARK(BM_LibopusSilkEncode16k20ms);

// The whole encoder on 20 ms frames at 48 kHz mono, 32 kb/s, complexity 10
// (audio application): tarsi_encode next to opus_encode on the same input.
void BM_TarsiEncode48kMono32kComplexity10(benchmark::State& state) {
  int err;
  TarsiEncoder* enc =
      tarsi_encoder_create(48000, 1, TARSI_APPLICATION_AUDIO, &err);
  tarsi_encoder_ctl(enc, 4002, 32000);
  tarsi_encoder_ctl(enc, 4010, 10);
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tarsi_encode(enc, pcm.data() + pos, 960, out, lengths, sizeof(out)));
    pos = (pos + 960) % 48000;
  }
  tarsi_encoder_destroy(enc);
}
BENCHMARK(BM_TarsiEncode48kMono32kComplexity10);

void BM_LibopusEncode48kMono32kComplexity10(benchmark::State& state) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1500];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_encode(enc, pcm.data() + pos, 960, out, sizeof(out)));
    pos = (pos + 960) % 48000;
  }
  opus_encoder_destroy(enc);
}
BENCHMARK(BM_LibopusEncode48kMono32kComplexity10);

// Hybrid frames (forced) at 48 kHz mono, 32 kb/s, complexity 10: SILK low
// band and CELT high band, beside libopus forced to the same mode.
void BM_TarsiEncodeHybrid48kMono32k(benchmark::State& state) {
  int err;
  TarsiEncoder* enc =
      tarsi_encoder_create(48000, 1, TARSI_APPLICATION_AUDIO, &err);
  tarsi_encoder_ctl(enc, 4002, 32000);
  tarsi_encoder_ctl(enc, 4010, 10);
  tarsi_encoder_ctl(enc, 11002, TARSI_MODE_HYBRID);
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tarsi_encode(enc, pcm.data() + pos, 960, out, lengths, sizeof(out)));
    pos = (pos + 960) % 48000;
  }
  tarsi_encoder_destroy(enc);
}
BENCHMARK(BM_TarsiEncodeHybrid48kMono32k);

void BM_LibopusEncodeHybrid48kMono32k(benchmark::State& state) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  opus_encoder_ctl(enc, 11002, 1001);  // force hybrid frames
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1500];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_encode(enc, pcm.data() + pos, 960, out, sizeof(out)));
    pos = (pos + 960) % 48000;
  }
  opus_encoder_destroy(enc);
}
BENCHMARK(BM_LibopusEncodeHybrid48kMono32k);

// Two descriptions of 20 ms at 16 kHz mono, 24 kb/s, through the whole
// encoder (side packet and description shift included).
void BM_TarsiEncodeMdc16k20ms(benchmark::State& state) {
  int err;
  TarsiEncoder* enc =
      tarsi_encoder_create(16000, 1, TARSI_APPLICATION_VOIP, &err);
  tarsi_encoder_ctl(enc, 4002, 24000);
  tarsi_encoder_ctl(enc, 20013, 1);
  tarsi_encoder_ctl(enc, 20001, 1);
  std::vector<int16_t> pcm(16000);
  const std::vector<int16_t>& src = EncodeInput();
  for (size_t i = 0; i < pcm.size(); i++)
    pcm[i] = src[3 * i];
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tarsi_encode(enc, pcm.data() + pos, 320, out, lengths, sizeof(out)));
    pos = (pos + 320) % 16000;
  }
  tarsi_encoder_destroy(enc);
}
BENCHMARK(BM_TarsiEncodeMdc16k20ms);

// Two hybrid descriptions of 20 ms at 48 kHz mono, 48 kb/s, full band:
// SILK in both, CELT twice (description 1 with bandwidth extension).
void BM_TarsiEncodeMdcHybrid48k20ms(benchmark::State& state) {
  int err;
  TarsiEncoder* enc =
      tarsi_encoder_create(48000, 1, TARSI_APPLICATION_VOIP, &err);
  tarsi_encoder_ctl(enc, 4002, 48000);
  tarsi_encoder_ctl(enc, 4008, TARSI_BANDWIDTH_FULLBAND);
  tarsi_encoder_ctl(enc, 20013, 1);
  const std::vector<int16_t>& pcm = EncodeInput();
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  int pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tarsi_encode(enc, pcm.data() + pos, 960, out, lengths, sizeof(out)));
    pos = (pos + 960) % 48000;
  }
  tarsi_encoder_destroy(enc);
}
BENCHMARK(BM_TarsiEncodeMdcHybrid48k20ms);

}  // namespace tarsi_bench

VEXO_BENCH_RATIO_MAIN({
    {"BM_TarsiCeltDecode20ms", "BM_LibopusDecode20ms"},
    {"BM_TarsiSilkWb16kDecode20ms", "BM_LibopusSilkWb16kDecode20ms"},
    {"BM_TarsiHybrid48kDecode20ms", "BM_LibopusHybrid48kDecode20ms"},
    {"BM_TarsiCeltEncode20ms", "BM_LibopusCeltEncode20ms"},
    {"BM_TarsiSilkEncode16k20msComplexity10", "BM_LibopusSilkEncode16k20ms"},
    {"BM_TarsiEncode48kMono32kComplexity10",
     "BM_LibopusEncode48kMono32kComplexity10"},
    {"BM_TarsiEncodeHybrid48kMono32k", "BM_LibopusEncodeHybrid48kMono32k"},
})
