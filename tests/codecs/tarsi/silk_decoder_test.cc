// SILK-only and hybrid decoding compared with the standard Opus library:
// the final range after every packet must match, and the PCM must be
// within the conformance comparison's tolerance of libopus's decoding.
#include <opus.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace silk_decoder_test {

using Packet = std::vector<uint8_t>;

constexpr int kForceModeRequest = 11002;
constexpr int kModeSilkOnly = 1000;
constexpr int kModeHybrid = 1001;

// A voiced, speech-like test signal at 48 kHz: a pulse train of slowly
// moving pitch through two resonances, with pauses and noise bursts.
std::vector<int16_t> SpeechLike(int samples, int channels, uint32_t seed) {
  std::vector<int16_t> out(samples * channels);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  for (int i = 0; i < samples; i++) {
    const double t = i / 48000.0;
    const double f0 = 110 + 60 * std::sin(2 * M_PI * 0.7 * t);
    phase += f0 / 48000.0;
    double src = 0;
    const int segment = static_cast<int>(t * 4) % 6;
    if (segment < 3) {
      if (phase >= 1) {
        phase -= 1;
        src = 1.0;
      }
    } else if (segment == 3) {
      src = 0.08 * noise(rng);
    } else {
      src = 0.0005 * noise(rng);  // quiet, but never digital silence
    }
    // Two resonators (roughly 700 Hz and 1800 Hz).
    const double r1 = 0.995, w1 = 2 * M_PI * 700 / 48000;
    const double y = src + 2 * r1 * std::cos(w1) * y1 - r1 * r1 * y2;
    y2 = y1;
    y1 = y;
    const double r2 = 0.99, w2 = 2 * M_PI * 1800 / 48000;
    const double z = y * 0.3 + 2 * r2 * std::cos(w2) * z1 - r2 * r2 * z2;
    z2 = z1;
    z1 = z;
    const double v = 900 * y + 300 * z;
    for (int c = 0; c < channels; c++) {
      const double s = c == 0 ? v : 0.6 * v + 200 * noise(rng) * (segment < 4);
      out[i * channels + c] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, s)));
    }
  }
  return out;
}

struct EncodeCase {
  int mode;
  int bandwidth;
  int channels;
  int frame_ms10;  // frame duration in tenths of ms
  int bitrate;
  bool vbr;
  bool fec;
  bool dtx;
  bool speech = false;  // espeak-ng speech instead of the synthetic signal
};

// Speech from espeak-ng (22050 Hz, 16-bit mono WAV) resampled to 48 kHz;
// empty when the program is missing.
const std::vector<int16_t>& Speech48k() {
  static const std::vector<int16_t> speech = [] {
    std::vector<int16_t> out;
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) +
                             "_tarsi_silk_speech.wav";
    const std::string cmd =
        "espeak-ng -w '" + path +
        "' 'Seven silk scarves were folded in the cedar chest. Packets of "
        "speech travel in twenty millisecond frames.' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
      return out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
      return out;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
      bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    std::remove(path.c_str());
    if (bytes.size() < 44)
      return out;
    std::vector<int16_t> in((bytes.size() - 44) / 2);
    std::memcpy(in.data(), bytes.data() + 44, in.size() * 2);
    for (double pos = 0; pos + 1 < in.size(); pos += 22050.0 / 48000.0) {
      const size_t i = static_cast<size_t>(pos);
      const double frac = pos - static_cast<double>(i);
      out.push_back(
          static_cast<int16_t>(in[i] * (1 - frac) + in[i + 1] * frac));
    }
    return out;
  }();
  return speech;
}

std::vector<Packet> Encode(const EncodeCase& c,
                           int frames,
                           std::vector<uint32_t>* ranges) {
  int err = 0;
  OpusEncoder* enc =
      opus_encoder_create(48000, c.channels, OPUS_APPLICATION_VOIP, &err);
  EXPECT_EQ(err, OPUS_OK);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(c.bitrate));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(c.bandwidth));
  opus_encoder_ctl(enc, kForceModeRequest, c.mode);
  opus_encoder_ctl(enc, OPUS_SET_VBR(c.vbr ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(c.fec ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(c.fec ? 20 : 0));
  opus_encoder_ctl(enc, OPUS_SET_DTX(c.dtx ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  const int frame = 48 * c.frame_ms10 / 10;
  std::vector<int16_t> pcm = SpeechLike(frame * frames, c.channels, 7);
  if (c.speech) {
    const std::vector<int16_t>& speech = Speech48k();
    EXPECT_GT(speech.size(), 48000u)
        << "espeak-ng is missing: install the Debian package 'espeak-ng' "
           "(bash scripts/install_deps.sh)";
    for (size_t i = 0; i < pcm.size() / c.channels; i++)
      for (int ch = 0; ch < c.channels; ch++)
        pcm[i * c.channels + ch] =
            speech.empty() ? 0 : speech[(i + 37 * ch) % speech.size()];
  }
  std::vector<Packet> out;
  for (int n = 0; n < frames; n++) {
    Packet p(1500);
    const int len = opus_encode(enc, &pcm[n * frame * c.channels], frame,
                                p.data(), p.size());
    EXPECT_GT(len, 0);
    p.resize(len > 0 ? len : 0);
    out.push_back(p);
    uint32_t r = 0;
    opus_encoder_ctl(enc, OPUS_GET_FINAL_RANGE(&r));
    if (ranges)
      ranges->push_back(r);
  }
  opus_encoder_destroy(enc);
  return out;
}

// The conformance comparison of RFC 6716 (opus_compare): the quality
// measure of a decoded signal against a reference, in the tool's units
// (0 = identical; the test vectors pass above 0, i.e. an error below the
// threshold). Returns the quality.

// The conformance comparison of RFC 6716 section 6 (opus_compare): masked
// band energies of 480-sample windows (scaled to the decoding rate) with a
// step of 120, the spectral error of the test signal against the reference,
// and the quality figure Q = 100 (1 - 0.5 ln(1 + err) / ln(1.13)). A
// decoding passes when Q >= 0. Both signals are at `rate`; bands above the
// rate's Nyquist frequency are left out, as the tool does for lower rates.
namespace opus_compare {

constexpr int kBands = 21;
constexpr int kFreqs = 240;
constexpr int kBandEdges[kBands + 1] = {0,  2,  4,  6,   8,   10, 12, 14,
                                        16, 20, 24, 28,  32,  40, 48, 56,
                                        68, 80, 96, 120, 156, 200};

void BandEnergy(std::vector<float>* out,
                std::vector<float>* ps,
                int nbands,
                const std::vector<float>& in,
                int channels,
                size_t frames,
                int window,
                int step,
                int downsample) {
  std::vector<float> w(window), c(window), s(window), x(channels * window);
  const int ps_size = window / 2;
  for (int j = 0; j < window; j++) {
    w[j] = 0.5f - 0.5f * std::cos((2 * M_PI / (window - 1)) * j);
    c[j] = std::cos((2 * M_PI / window) * j);
    s[j] = std::sin((2 * M_PI / window) * j);
  }
  for (size_t f = 0; f < frames; f++) {
    for (int ch = 0; ch < channels; ch++)
      for (int k = 0; k < window; k++)
        x[ch * window + k] = w[k] * in[(f * step + k) * channels + ch];
    int j = 0;
    for (int b = 0; b < nbands; b++) {
      float p[2] = {0, 0};
      for (; j < kBandEdges[b + 1]; j++) {
        for (int ch = 0; ch < channels; ch++) {
          float re = 0, im = 0;
          int t = 0;
          for (int k = 0; k < window; k++) {
            re += c[t] * x[ch * window + k];
            im -= s[t] * x[ch * window + k];
            t += j;
            if (t >= window)
              t -= window;
          }
          re *= downsample;
          im *= downsample;
          float& v = (*ps)[(f * ps_size + j) * channels + ch];
          v = re * re + im * im + 100000;
          p[ch] += v;
        }
      }
      if (out != nullptr)
        for (int ch = 0; ch < channels; ch++)
          (*out)[(f * kBands + b) * channels + ch] =
              p[ch] / (kBandEdges[b + 1] - kBandEdges[b]);
    }
  }
}

double Quality(const std::vector<int16_t>& ref_pcm,
               const std::vector<int16_t>& test_pcm,
               int channels,
               int rate) {
  const int downsample = 48000 / rate;
  const int nbands = rate == 8000    ? 13
                     : rate == 12000 ? 15
                     : rate == 16000 ? 17
                     : rate == 24000 ? 19
                                     : kBands;
  const int window = 480 / downsample;
  const int step = 120 / downsample;
  const int freqs = kFreqs / downsample;
  const size_t len = std::min(ref_pcm.size(), test_pcm.size()) / channels;
  if (len < static_cast<size_t>(window))
    return -1000;
  const size_t frames = (len - window + step) / step;
  std::vector<float> x(ref_pcm.begin(), ref_pcm.begin() + len * channels);
  std::vector<float> y(test_pcm.begin(), test_pcm.begin() + len * channels);
  std::vector<float> xb(frames * kBands * channels);
  std::vector<float> X(frames * freqs * channels);
  std::vector<float> Y(frames * freqs * channels);
  BandEnergy(&xb, &X, nbands, x, channels, frames, window, step, downsample);
  BandEnergy(nullptr, &Y, nbands, y, channels, frames, window, step,
             downsample);
  auto XB = [&](size_t f, int b, int ch) -> float& {
    return xb[(f * kBands + b) * channels + ch];
  };
  for (size_t f = 0; f < frames; f++) {
    for (int b = 1; b < nbands; b++)
      for (int ch = 0; ch < channels; ch++)
        XB(f, b, ch) += 0.1f * XB(f, b - 1, ch);
    for (int b = nbands - 1; b-- > 0;)
      for (int ch = 0; ch < channels; ch++)
        XB(f, b, ch) += 0.03f * XB(f, b + 1, ch);
    if (f > 0)
      for (int b = 0; b < nbands; b++)
        for (int ch = 0; ch < channels; ch++)
          XB(f, b, ch) += 0.5f * XB(f - 1, b, ch);
    if (channels == 2) {
      for (int b = 0; b < nbands; b++) {
        const float l = XB(f, b, 0), r = XB(f, b, 1);
        XB(f, b, 0) += 0.01f * r;
        XB(f, b, 1) += 0.01f * l;
      }
    }
    for (int b = 0; b < nbands; b++)
      for (int j = kBandEdges[b]; j < kBandEdges[b + 1]; j++)
        for (int ch = 0; ch < channels; ch++) {
          X[(f * freqs + j) * channels + ch] += 0.1f * XB(f, b, ch);
          Y[(f * freqs + j) * channels + ch] += 0.1f * XB(f, b, ch);
        }
  }
  for (int b = 0; b < nbands; b++)
    for (int j = kBandEdges[b]; j < kBandEdges[b + 1]; j++)
      for (int ch = 0; ch < channels; ch++) {
        float xt = X[j * channels + ch], yt = Y[j * channels + ch];
        for (size_t f = 1; f < frames; f++) {
          const float xt2 = X[(f * freqs + j) * channels + ch];
          const float yt2 = Y[(f * freqs + j) * channels + ch];
          X[(f * freqs + j) * channels + ch] += xt;
          Y[(f * freqs + j) * channels + ch] += yt;
          xt = xt2;
          yt = yt2;
        }
      }
  const int max_compare = rate == 48000   ? kBandEdges[kBands]
                          : rate == 12000 ? kBandEdges[nbands]
                                          : kBandEdges[nbands] - 3;
  double err = 0;
  for (size_t f = 0; f < frames; f++) {
    double ef = 0;
    for (int b = 0; b < nbands; b++) {
      double eb = 0;
      for (int j = kBandEdges[b]; j < kBandEdges[b + 1] && j < max_compare; j++)
        for (int ch = 0; ch < channels; ch++) {
          const float re = Y[(f * freqs + j) * channels + ch] /
                           X[(f * freqs + j) * channels + ch];
          float im = re - std::log(re) - 1;
          if (j >= 79 && j <= 81)
            im *= 0.1f;
          if (j == 80)
            im *= 0.1f;
          eb += im;
        }
      eb /= (kBandEdges[b + 1] - kBandEdges[b]) * channels;
      ef += eb * eb;
    }
    ef /= kBands;
    ef *= ef;
    err += ef * ef;
  }
  err = std::pow(err / frames, 1.0 / 16);
  return 100 * (1 - 0.5 * std::log(1 + err) / std::log(1.13));
}

}  // namespace opus_compare

// libopus's float decoding without its soft clipping, rounded and
// saturated to 16 bits as a fixed-point decoder saturates.
int DecodeReference(OpusDecoder* ref,
                    const Packet& p,
                    int16_t* out,
                    int channels) {
  std::vector<float> f(5760 * 2);
  const int n = opus_decode_float(ref, p.empty() ? nullptr : p.data(), p.size(),
                                  f.data(), 5760, 0);
  for (int i = 0; i < n * channels; i++) {
    const float v = std::floor(f[i] * 32768.0f + 0.5f);
    out[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
  }
  return n;
}

bool HasEmptyFrame(const Packet& p) {
  const unsigned char* frames[48];
  opus_int16 sizes[48];
  const int n =
      opus_packet_parse(p.data(), p.size(), nullptr, frames, sizes, nullptr);
  for (int i = 0; i < n; i++)
    if (sizes[i] <= 1)
      return true;
  return n <= 0;
}

struct DecodeCase {
  EncodeCase enc;
  int rate;
  int dec_channels;
};

class SilkDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SilkDecodeTest, FinalRangeAndPcmMatchLibopus) {
  const DecodeCase c = GetParam();
  std::vector<uint32_t> enc_ranges;
  std::vector<Packet> packets =
      Encode(c.enc, c.enc.speech ? 120 : 60, &enc_ranges);
  int err;
  OpusDecoder* ref = opus_decoder_create(c.rate, c.dec_channels, &err);
  TarsiDecoder* dec = tarsi_decoder_create(c.rate, c.dec_channels, &err);
  ASSERT_NE(dec, nullptr);
  std::vector<int16_t> a(5760 * 2), b(5760 * 2);
  std::vector<int16_t> all_a, all_b;
  int modes_seen = 0;
  bool concealed = false;
  for (size_t n = 0; n < packets.size(); n++) {
    const Packet& p = packets[n];
    if (p.size() > 1) {
      const int toc_mode = p[0] & 0x80             ? 1002
                           : (p[0] & 0x60) == 0x60 ? 1001
                                                   : 1000;
      modes_seen |= toc_mode == 1000 ? 1 : toc_mode == 1001 ? 2 : 4;
    }
    const int na = tarsi_decode(dec, p.data(), p.size(), a.data(), 5760, 0,
                                nullptr, TARSI_DECODE_CURRENT);
    const int nb = DecodeReference(ref, p, b.data(), c.dec_channels);
    ASSERT_EQ(na, nb) << "packet " << n;
    uint32_t ra = 0, rb = 0;
    tarsi_decoder_ctl(dec, 4031, reinterpret_cast<intptr_t>(&ra));
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&rb));
    ASSERT_EQ(ra, rb) << "packet " << n << " len " << p.size();
    if (p.size() > 2) {
      EXPECT_EQ(ra, enc_ranges[n]) << "packet " << n;
    }
    // A frame of one octet or less is concealed (DTX); concealment differs
    // from the reference by design, so the comparison of the PCM covers the
    // packets before the first such frame.
    if (HasEmptyFrame(p))
      concealed = true;
    if (!concealed) {
      all_a.insert(all_a.end(), a.begin(), a.begin() + na * c.dec_channels);
      all_b.insert(all_b.end(), b.begin(), b.begin() + nb * c.dec_channels);
    }
  }
  double snr_num = 0, snr_den = 0;
  for (size_t i = 0; i < all_a.size(); i++) {
    const double d = all_a[i] - all_b[i];
    snr_num += static_cast<double>(all_b[i]) * all_b[i];
    snr_den += d * d;
  }
  const double snr = 10 * std::log10((snr_num + 1) / (snr_den + 1));
  EXPECT_GT(all_a.size(), 0u);
  EXPECT_NE(modes_seen & (c.enc.mode == kModeSilkOnly ? 1 : 2), 0);
  EXPECT_GT(snr, 40.0) << "modes " << modes_seen;
  // The conformance measure over the first 0.4 s (it is costly).
  const size_t span = std::min(
      all_a.size(), static_cast<size_t>(c.rate * 2 / 5) * c.dec_channels);
  const std::vector<int16_t> ref_part(all_b.begin(), all_b.begin() + span);
  const std::vector<int16_t> test_part(all_a.begin(), all_a.begin() + span);
  EXPECT_GE(opus_compare::Quality(ref_part, test_part, c.dec_channels, c.rate),
            0.0);
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

// The measure itself: identical signals score 100, a plainly damaged one
// fails.
TEST(OpusCompareTest, ScoresIdenticalAndDamagedSignals) {
  std::vector<int16_t> ref = SpeechLike(48000 / 2, 1, 3);
  EXPECT_NEAR(opus_compare::Quality(ref, ref, 1, 48000), 100.0, 1e-6);
  std::vector<int16_t> damaged = ref;
  for (size_t i = 0; i < damaged.size(); i += 5)
    damaged[i] = static_cast<int16_t>(damaged[i] / 2 + 3000);
  EXPECT_LT(opus_compare::Quality(ref, damaged, 1, 48000), 0.0);
  std::vector<int16_t> slightly = ref;
  for (size_t i = 0; i < slightly.size(); i += 3)
    slightly[i] = static_cast<int16_t>(std::min(slightly[i] + 1, 32767));
  EXPECT_GT(opus_compare::Quality(ref, slightly, 1, 48000), 90.0);
}

std::vector<DecodeCase> AllCases() {
  std::vector<DecodeCase> cases;
  const int silk_bw[3] = {OPUS_BANDWIDTH_NARROWBAND, OPUS_BANDWIDTH_MEDIUMBAND,
                          OPUS_BANDWIDTH_WIDEBAND};
  const int hybrid_bw[2] = {OPUS_BANDWIDTH_SUPERWIDEBAND,
                            OPUS_BANDWIDTH_FULLBAND};
  const int rates[5] = {8000, 12000, 16000, 24000, 48000};
  const int frames[4] = {100, 200, 400, 600};
  int k = 0;
  for (int ch = 1; ch <= 2; ch++) {
    for (int f : frames) {
      for (int bw : silk_bw) {
        const bool vbr = k % 2 == 0;
        const bool fec = k % 3 == 0;
        const bool dtx = k % 4 == 1;
        cases.push_back({{kModeSilkOnly, bw, ch, f, 10000 + 4000 * (k % 5) * ch,
                          vbr, fec, dtx},
                         rates[k % 5],
                         1 + (k / 2) % 2});
        k++;
      }
      for (int bw : hybrid_bw) {
        const bool vbr = k % 2 == 0;
        const bool fec = k % 3 == 0;
        const bool dtx = k % 4 == 1;
        cases.push_back({{kModeHybrid, bw, ch, f, 32000 + 8000 * (k % 4) * ch,
                          vbr, fec, dtx},
                         rates[k % 5],
                         1 + (k / 2) % 2});
        k++;
      }
    }
  }
  // espeak-ng speech (with its pauses: DTX and comfort noise) in every
  // mode, mono and stereo.
  cases.push_back({{kModeSilkOnly, OPUS_BANDWIDTH_NARROWBAND, 1, 200, 12000,
                    true, true, false, true},
                   8000,
                   1});
  cases.push_back({{kModeSilkOnly, OPUS_BANDWIDTH_WIDEBAND, 1, 200, 20000, true,
                    true, true, true},
                   16000,
                   1});
  cases.push_back({{kModeSilkOnly, OPUS_BANDWIDTH_MEDIUMBAND, 2, 400, 28000,
                    false, false, false, true},
                   48000,
                   2});
  cases.push_back({{kModeHybrid, OPUS_BANDWIDTH_FULLBAND, 1, 200, 40000, true,
                    true, false, true},
                   48000,
                   1});
  cases.push_back({{kModeHybrid, OPUS_BANDWIDTH_SUPERWIDEBAND, 2, 100, 64000,
                    false, false, true, true},
                   24000,
                   2});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         SilkDecodeTest,
                         ::testing::ValuesIn(AllCases()));

}  // namespace silk_decoder_test
