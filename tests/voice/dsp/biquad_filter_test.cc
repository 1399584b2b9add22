// Designed biquads against scipy (tests/data/voice/biquad_model.py): the
// stored coefficients against the cookbook forms in double, the response at
// 0, w0 and pi, the extremes of the magnitude, and the cascade's output
// against scipy.signal.lfilter.
#include "voice/dsp/biquad_filter.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"

namespace nbr {
namespace {

constexpr float kTwoPi = 6.2831855f;

std::vector<float> BiquadNoise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) {
    v = d(rng);
  }
  return x;
}

struct DesignCase {
  int32_t type;
  float w0;
  float gain_db;
  float q;
  // Expected |H| at 0, w0 and pi; NAN where the case says nothing.
  double at_zero;
  double at_w0;
  double at_pi;
  bool unit_magnitude;  // |H| = 1 everywhere
};

double Db(double db) {
  return pow(10.0, db / 20.0);
}

const DesignCase kDesigns[] = {
    {kBiquadPeaking, kTwoPi * 1000 / 48000, 6, 1.0f, 1, Db(6), 1, false},
    {kBiquadPeaking, 1.0f, -12, 2.0f, 1, Db(-12), 1, false},
    // A shelf is halfway (in dB) at w0.
    {kBiquadLowShelf, 0.3f, 6, 0.70710677f, Db(6), Db(3), 1, false},
    {kBiquadHighShelf, 1.2f, -9, 0.70710677f, 1, Db(-4.5), Db(-9), false},
    // Low- and high-pass have |H(w0)| = Q.
    {kBiquadLowPass, kTwoPi * 1000 / 16000, 0, 0.70710677f, 1, 0.70710677, 0,
     false},
    {kBiquadHighPass, 0.5f, 0, 2.0f, 0, 2.0, 1, false},
    {kBiquadBandPass, 1.0f, 0, 3.0f, 0, 1, 0, false},
    {kBiquadNotch, kTwoPi * 1000 / 48000, 0, 5.0f, 1, 0, 1, false},
    {kBiquadNotch, 2.0f, 0, 0.5f, 1, 0, 1, false},
    {kBiquadAllPass, 0.7f, 0, 0.70710677f, 1, 1, 1, true},
    {kBiquadAllPass, kTwoPi * 3000 / 16000, 0, 4.0f, 1, 1, 1, true},
    {8, 1.0f, 6, 1.0f, 1, 1, 1, true},  // unknown types pass through
    {-1, 1.0f, 6, 1.0f, 1, 1, 1, true},
};

TEST(BiquadFilterTest, DesignsMatchScipy) {
  voice_test::OracleFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const size_t n = 2000;
  const std::vector<float> input = BiquadNoise(n, 38114);
  std::vector<float> outputs;
  {
    FILE* cases = fopen(dir.File("cases.txt").c_str(), "w");
    ASSERT_NE(cases, nullptr);
    for (const DesignCase& d : kDesigns) {
      BiquadCoefs c;
      biquad_design(&c, d.type, d.w0, d.gain_db, d.q);
      fprintf(cases, "%d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", d.type,
              d.w0, d.gain_db, d.q, c.b0, c.b1, c.b2, c.a1, c.a2);
      float state[2] = {0, 0};
      std::vector<float> y(n);
      biquad_cascade(input.data(), y.data(), &c, state, n, 1);
      outputs.insert(outputs.end(), y.begin(), y.end());
    }
    fclose(cases);
    std::ofstream(dir.File("input.f32"), std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()),
               input.size() * sizeof(float));
    std::ofstream(dir.File("outputs.f32"), std::ios::binary)
        .write(reinterpret_cast<const char*>(outputs.data()),
               outputs.size() * sizeof(float));
  }
  std::string log;
  ASSERT_EQ(voice_test::RunVoiceOracle("biquad_model.py", dir.path(), &log), 0)
      << "the scipy model needs /usr/bin/python3 with python3-scipy: " << log;
  const std::vector<float> m =
      voice_test::ReadFloat32File(dir.File("metrics.f32"));
  const size_t cases = sizeof(kDesigns) / sizeof(kDesigns[0]);
  ASSERT_EQ(m.size(), cases * 7);
  for (size_t i = 0; i < cases; ++i) {
    const DesignCase& d = kDesigns[i];
    const float* r = &m[i * 7];
    SCOPED_TRACE(testing::Message() << "type " << d.type << " w0 " << d.w0);
    EXPECT_LT(r[0], 2e-6) << "coefficients";
    EXPECT_NEAR(r[1], d.at_zero, 1e-4 * std::max(1.0, d.at_zero)) << "|H(0)|";
    EXPECT_NEAR(r[2], d.at_w0, 1e-4 * std::max(1.0, d.at_w0)) << "|H(w0)|";
    EXPECT_NEAR(r[3], d.at_pi, 1e-4 * std::max(1.0, d.at_pi)) << "|H(pi)|";
    if (d.unit_magnitude) {
      EXPECT_NEAR(r[4], 1.0, 1e-5) << "min |H|";
      EXPECT_NEAR(r[5], 1.0, 1e-5) << "max |H|";
    }
    EXPECT_LT(r[6], 1e-5) << "cascade against lfilter";
  }
}

TEST(BiquadFilterTest, GainMattersOnlyForPeakingAndShelves) {
  for (int32_t type = 0; type <= 8; ++type) {
    BiquadCoefs flat, boosted;
    biquad_design(&flat, type, 0.9f, 0.0f, 1.5f);
    biquad_design(&boosted, type, 0.9f, 12.0f, 1.5f);
    const bool same = flat.b0 == boosted.b0 && flat.b1 == boosted.b1 &&
                      flat.b2 == boosted.b2 && flat.a1 == boosted.a1 &&
                      flat.a2 == boosted.a2;
    EXPECT_EQ(same, type > 2) << type;
  }
  BiquadCoefs pass;
  pass.b0 = 7.0f;
  biquad_design(&pass, 99, 0.3f, 3.0f, 1.0f);
  EXPECT_EQ(pass.b0, 1.0f);
  EXPECT_EQ(pass.b1, 0.0f);
  EXPECT_EQ(pass.b2, 0.0f);
  EXPECT_EQ(pass.a1, 0.0f);
  EXPECT_EQ(pass.a2, 0.0f);
}

TEST(BiquadFilterTest, CascadesRunInPlaceAndInChunks) {
  const std::vector<float> x = BiquadNoise(300, 3);
  BiquadCoefs bq[3];
  biquad_design(&bq[0], kBiquadLowPass, 0.4f, 0, 0.8f);
  biquad_design(&bq[1], kBiquadPeaking, 1.1f, 5, 2.0f);
  biquad_design(&bq[2], kBiquadHighShelf, 2.0f, -4, 0.7f);
  float s1[6] = {}, s2[6] = {};
  std::vector<float> once(300), chunked = x;
  biquad_cascade(x.data(), once.data(), bq, s1, 300, 3);
  biquad_cascade(chunked.data(), chunked.data(), bq, s2, 120, 3);
  biquad_cascade(chunked.data() + 120, chunked.data() + 120, bq, s2, 180, 3);
  EXPECT_EQ(once, chunked);
  // Three sections equal three single-section passes.
  float s3[2] = {}, s4[2] = {}, s5[2] = {};
  std::vector<float> staged(300);
  biquad_cascade(x.data(), staged.data(), &bq[0], s3, 300, 1);
  biquad_cascade(staged.data(), staged.data(), &bq[1], s4, 300, 1);
  biquad_cascade(staged.data(), staged.data(), &bq[2], s5, 300, 1);
  EXPECT_EQ(once, staged);
  // No section copies.
  std::vector<float> copy(300, 0.0f);
  biquad_cascade(x.data(), copy.data(), bq, nullptr, 300, 0);
  EXPECT_EQ(copy, x);
}

TEST(BiquadFilterTest, FirstOrderForms) {
  const float w0 = 0.6f;
  const double k = tan(0.3);
  FirstOrderCoefs lp, hp, ap;
  first_order_design(&lp, kFirstOrderLowPass, w0);
  first_order_design(&hp, kFirstOrderHighPass, w0);
  first_order_design(&ap, kFirstOrderAllPass, w0);
  EXPECT_NEAR(lp.b0, k / (k + 1), 1e-7);
  EXPECT_EQ(lp.b0, lp.b1);
  EXPECT_NEAR(lp.a1, (k - 1) / (k + 1), 1e-7);
  EXPECT_NEAR(hp.b0, 1 / (k + 1), 1e-7);
  EXPECT_EQ(hp.b1, -hp.b0);
  EXPECT_EQ(ap.b0, ap.a1);
  EXPECT_EQ(ap.b1, 1.0f);
  // An unknown type leaves the record as it was.
  FirstOrderCoefs kept = lp;
  first_order_design(&kept, 3, 1.0f);
  EXPECT_EQ(kept.b0, lp.b0);
  EXPECT_EQ(kept.a1, lp.a1);

  // Responses, from the impulse response: |LP(w0)| = |HP(w0)| = 1/sqrt(2),
  // the all-pass has unit magnitude.
  const size_t n = 4096;
  std::vector<float> impulse(n, 0.0f);
  impulse[0] = 1.0f;
  for (const FirstOrderCoefs* c : {&lp, &hp, &ap}) {
    std::vector<float> h(n);
    float s = 0.0f;
    first_order_cascade(impulse.data(), h.data(), c, &s, n, 1);
    for (double w : {0.05, double{w0}, 2.0, 3.1}) {
      double re = 0, im = 0;
      for (size_t i = 0; i < n; ++i) {
        re += h[i] * cos(w * i);
        im -= h[i] * sin(w * i);
      }
      const double mag = hypot(re, im);
      if (c == &ap) {
        EXPECT_NEAR(mag, 1.0, 1e-5) << w;
      } else if (w == double{w0}) {
        EXPECT_NEAR(mag, sqrt(0.5), 1e-5);
      }
    }
  }
}

}  // namespace
}  // namespace nbr
