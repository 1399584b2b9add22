#include "voice/dsp/k_weighting_filter.h"

#include <gtest/gtest.h>
#include <math.h>

#include <complex>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

using KWeightingComplex = std::complex<double>;

KWeightingComplex Response(const BiquadCoefs& c, double w) {
  const KWeightingComplex z1 = std::polar(1.0, -w);
  return (double{c.b0} + double{c.b1} * z1 + double{c.b2} * z1 * z1) /
         (1.0 + double{c.a1} * z1 + double{c.a2} * z1 * z1);
}

double ResponseDb(const KWeightingFilter* f, double hz) {
  const double w = 2 * M_PI * hz / f->sample_rate;
  return 20 * log10(std::abs(Response(f->sections[0], w) *
                             Response(f->sections[1], w)));
}

// ITU-R BS.1770's coefficients of the two stages at 48 kHz.
TEST(KWeightingFilterTest, EqualsThePublishedCoefficientsAt48k) {
  KWeightingFilter* f = k_weighting_create(1, 48000);
  ASSERT_NE(f, nullptr);
  const BiquadCoefs& pre = f->sections[0];
  EXPECT_NEAR(pre.b0, 1.53512485958697, 1e-6);
  EXPECT_NEAR(pre.b1, -2.69169618940638, 1e-6);
  EXPECT_NEAR(pre.b2, 1.19839281085285, 1e-6);
  EXPECT_NEAR(pre.a1, -1.69065929318241, 1e-6);
  EXPECT_NEAR(pre.a2, 0.73248077421585, 1e-6);
  // The high-pass numerator is 1, -2, 1 scaled by G / a0 (1.0 at 48 kHz).
  const BiquadCoefs& hp = f->sections[1];
  EXPECT_NEAR(hp.b0, 1.0, 1e-6);
  EXPECT_NEAR(hp.b1 / hp.b0, -2.0, 1e-6);
  EXPECT_NEAR(hp.b2 / hp.b0, 1.0, 1e-6);
  EXPECT_NEAR(hp.a1, -1.99004745483398, 1e-6);
  EXPECT_NEAR(hp.a2, 0.99007225036621, 1e-6);
  // The standard's +0.691 dB at 997 Hz.
  EXPECT_NEAR(ResponseDb(f, 997), 0.691, 1e-3);
  k_weighting_free(f);
}

TEST(KWeightingFilterTest, OtherRatesKeepTheCurveAndBandGainDiffers) {
  KWeightingFilter* ref = k_weighting_create(1, 48000);
  for (float rate : {44100.0f, 32000.0f, 16000.0f}) {
    SCOPED_TRACE(rate);
    KWeightingFilter* f = k_weighting_create(1, rate);
    ASSERT_NE(f, nullptr);
    // Pre-warped designs agree with 48 kHz at the shelf and the high-pass
    // corner within the bilinear warping elsewhere.
    for (double hz : {50.0, 100.0, 997.0, 4000.0}) {
      EXPECT_NEAR(ResponseDb(f, hz), ResponseDb(ref, hz), 0.06) << hz;
    }
    // The high-pass passband gain is G / a0 with a0 of this rate: below 1
    // away from 48 kHz.
    const double k = tan(0.0024959607321996717 * 48000.0 / rate);
    const double a0 = 1 + k / 0.5003270373250421 + k * k;
    EXPECT_NEAR(f->sections[1].b0, 1.0049948987146884 / a0, 1e-7);
    EXPECT_LT(f->sections[1].b0, 1.0f);
    k_weighting_free(f);
  }
  k_weighting_free(ref);
}

// The processed signal follows the designed response: a 997 Hz and a
// 100 Hz sine, one per channel, in place, in 10 ms frames.
TEST(KWeightingFilterTest, ProcessingFollowsTheResponse) {
  const float rate = 48000;
  KWeightingFilter* f = k_weighting_create(2, rate);
  const size_t n = 48000;
  const double hz[2] = {997.0, 100.0};
  std::vector<float> ch[2];
  for (int c = 0; c < 2; ++c) {
    ch[c].resize(n);
    for (size_t i = 0; i < n; ++i) {
      ch[c][i] = static_cast<float>(sin(2 * M_PI * hz[c] * i / rate));
    }
  }
  for (size_t off = 0; off < n; off += 480) {
    const float* in[] = {ch[0].data() + off, ch[1].data() + off};
    float* out[] = {ch[0].data() + off, ch[1].data() + off};
    k_weighting_process(f, in, out, 480);
  }
  for (int c = 0; c < 2; ++c) {
    // Amplitude of the settled second half by projection on sin and cos.
    double s = 0, co = 0, ss = 0, cc = 0;
    for (size_t i = n / 2; i < n; ++i) {
      const double ph = 2 * M_PI * hz[c] * i / rate;
      s += ch[c][i] * sin(ph);
      co += ch[c][i] * cos(ph);
      ss += sin(ph) * sin(ph);
      cc += cos(ph) * cos(ph);
    }
    const double amp = hypot(s / ss, co / cc);
    EXPECT_NEAR(20 * log10(amp), ResponseDb(f, hz[c]), 2e-3) << hz[c];
  }
  // Reset clears the history: a fresh impulse gives b0 of the cascade.
  k_weighting_reset(f);
  std::vector<float> x(2, 0.0f), y(2, 0.0f);
  x[0] = 1.0f;
  y[0] = 1.0f;
  const float* in[] = {x.data(), y.data()};
  float* out[] = {x.data(), y.data()};
  k_weighting_process(f, in, out, 1);
  EXPECT_FLOAT_EQ(x[0], f->sections[0].b0 * f->sections[1].b0);
  k_weighting_free(f);
}

TEST(KWeightingFilterTest, RefusesRatesThatAreNotPositive) {
  voice_log_test::VoiceLogCapture log;
  EXPECT_EQ(k_weighting_create(1, 0), nullptr);
  EXPECT_EQ(k_weighting_create(1, NAN), nullptr);
  EXPECT_EQ(log.Count(4, "[VexoVoice][KWeightingFilter][::k_weighting_create]"),
            2u);
  k_weighting_process(nullptr, nullptr, nullptr, 4);
  k_weighting_reset(nullptr);
  k_weighting_free(nullptr);
}

}  // namespace
}  // namespace nbr
