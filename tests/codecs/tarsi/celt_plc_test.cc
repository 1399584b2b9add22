// Loss concealment of the CELT layer: the first loss after good frames is
// pitch-based (close to libopus's concealment of the same loss), further
// losses are noise-based and decay.
#include <opus.h>

#include <cmath>
#include <vector>

#include "codecs/tarsi/celt/celt_lpc.h"
#include "codecs/tarsi/celt/pitch.h"
#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace celt_plc_test {

std::vector<std::vector<uint8_t>> Voiced(int count, double f0) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
  opus_encoder_ctl(enc, 11002, 1002);  // CELT only
  std::vector<int16_t> pcm(960);
  std::vector<std::vector<uint8_t>> out;
  for (int n = 0; n < count; n++) {
    for (int i = 0; i < 960; i++) {
      const double t = (n * 960 + i) / 48000.0;
      pcm[i] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * f0 * t) +
                                    2500 * std::sin(2 * M_PI * 2 * f0 * t) +
                                    1200 * std::sin(2 * M_PI * 3 * f0 * t));
    }
    std::vector<uint8_t> p(1500);
    p.resize(opus_encode(enc, pcm.data(), 960, p.data(), p.size()));
    out.push_back(p);
  }
  opus_encoder_destroy(enc);
  return out;
}

double Energy(const std::vector<int16_t>& x) {
  double e = 0;
  for (int16_t v : x)
    e += static_cast<double>(v) * v;
  return e;
}

TEST(CeltPlcTest, FirstLossIsPitchBasedAndCloseToLibopus) {
  const auto packets = Voiced(12, 190.0);
  int err;
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  TarsiDecoder* dec = tarsi_decoder_create(48000, 1, &err);
  std::vector<int16_t> a(960), b(960);
  for (int n = 0; n < 10; n++) {
    ASSERT_EQ(tarsi_decode(dec, packets[n].data(), packets[n].size(), a.data(),
                           960, 0, nullptr, TARSI_DECODE_CURRENT),
              960);
    ASSERT_EQ(opus_decode(ref, packets[n].data(), packets[n].size(), b.data(),
                          960, 0),
              960);
  }
  ASSERT_EQ(tarsi_decode(dec, nullptr, 0, a.data(), 960, 0, nullptr,
                         TARSI_DECODE_PLC),
            960);
  ASSERT_EQ(opus_decode(ref, nullptr, 0, b.data(), 960, 0), 960);
  double num = 1, den = 1;
  for (int i = 0; i < 960; i++) {
    num += static_cast<double>(b[i]) * b[i];
    den += static_cast<double>(a[i] - b[i]) * (a[i] - b[i]);
  }
  EXPECT_GT(10 * std::log10(num / den), 10.0);
  int32_t pitch = 0;
  tarsi_decoder_ctl(dec, 4033, reinterpret_cast<intptr_t>(&pitch));
  // 190 Hz at 48 kHz: a period of about 253 samples (or a multiple).
  EXPECT_NEAR(std::fmod(pitch, 252.6) < 126 ? std::fmod(pitch, 252.6)
                                            : 252.6 - std::fmod(pitch, 252.6),
              0.0, 3.0)
      << pitch;
  // The second loss is noise-based and quieter than the first.
  const double first = Energy(a);
  ASSERT_EQ(tarsi_decode(dec, nullptr, 0, a.data(), 960, 0, nullptr,
                         TARSI_DECODE_PLC),
            960);
  EXPECT_LT(Energy(a), first);
  EXPECT_GT(Energy(a), 0.0);
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

TEST(CeltPlcTest, LpcRoutinesOnKnownSignals) {
  // An AR(1) process x[n] = 0.5 x[n-1] + e: the first coefficient of the
  // error filter 1 + sum a_k z^-k (Q12) is about -0.5.
  std::vector<int16_t> x(1024);
  uint32_t seed = 5;
  double prev = 0;
  for (auto& v : x) {
    seed = seed * 1664525 + 1013904223;
    prev = 0.5 * prev + (static_cast<int32_t>(seed) >> 20);
    v = static_cast<int16_t>(prev);
  }
  int32_t ac[5];
  autocorrelation(x.data(), ac, nullptr, 0, 4, 1024, 0);
  EXPECT_NEAR(static_cast<double>(ac[1]) / ac[0], 0.5, 0.08);
  int16_t lpc[4];
  lpc_from_autocorr(lpc, ac, 4);
  EXPECT_NEAR(lpc[0] / 4096.0, -0.5, 0.08);
  // FIR with the predictor then IIR with it gives the signal back.
  std::vector<int16_t> in(1024 + 4, 0), white(1024);
  for (int i = 0; i < 1024; i++)
    in[i + 4] = x[i];
  fir_filter(in.data() + 4, lpc, white.data(), 1024, 4, 0);
  std::vector<int32_t> w32(1024), back(1024);
  for (int i = 0; i < 1024; i++)
    w32[i] = white[i] * 4096;
  int16_t mem[4] = {0, 0, 0, 0};
  iir_filter(w32.data(), lpc, back.data(), 1024, 4, mem, 0);
  for (int i = 0; i < 1024; i += 97)
    EXPECT_NEAR((back[i] + 2048) >> 12, x[i], 3) << i;
  // The coarse search (on a signal at half rate, lags in full-rate
  // samples) finds a known period of 77 half-rate samples.
  std::vector<int16_t> y(1024);
  for (int i = 0; i < 1024; i++)
    y[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * i / 77.0) +
                                3000 * std::sin(2 * M_PI * i / 38.5));
  int pitch = 0;
  pitch_coarse_search(y.data() + 150, y.data(), 512, 300, &pitch, 0);
  const double lag = 150 - pitch / 2.0;
  const double r = std::fmod(lag + 770, 77.0);
  EXPECT_LT(std::min(r, 77 - r), 1.5) << pitch;
}

TEST(CeltPitchTest, OctaveCheckFindsTheTruePeriodBelowADoubledLag) {
  // Period 60 (at the undecimated rate): a search that returned 120 is
  // brought back to 60. The signal has the small scale of the decimated
  // pitch buffer, whose correlations fit 32 bits.
  const int maxperiod = 1024, n = 960;
  std::vector<int16_t> x((maxperiod + n) / 2);
  for (size_t i = 0; i < x.size(); i++)
    x[i] = static_cast<int16_t>(900 * std::sin(2 * M_PI * i / 30.0) +
                                400 * std::sin(4 * M_PI * i / 30.0 + 1));
  int t0 = 120;
  const int16_t gain =
      pitch_octave_check(x.data(), maxperiod, 30, n, &t0, 0, 0, 0);
  EXPECT_NEAR(t0, 60, 1);
  EXPECT_GT(gain, 29000);
  EXPECT_EQ(pitch_gain(0, 5, 5), 0);
  EXPECT_NEAR(pitch_gain(1 << 20, 1 << 20, 1 << 20), 32767, 40);
  EXPECT_NEAR(pitch_gain(1 << 19, 1 << 20, 1 << 20), 16384, 40);
}

}  // namespace celt_plc_test
