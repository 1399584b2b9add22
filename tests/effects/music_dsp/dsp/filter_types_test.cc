#include "effects/music_dsp/dsp/filter_types.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

TEST(FilterTypeText, NamesAndFallbacks) {
  const char* const names[] = {
      "LowPass", "HighPass",  "BandPass", "NormalisedBandPass",
      "Bell",    "HighShelf", "LowShelf", "AllPass",
      "Notch",   "Morph"};
  for (int32_t type = 0; type < 10; ++type) {
    EXPECT_EQ(filterTypeName(type), names[type]);
    EXPECT_EQ(filterTypeFromName(names[type]), type);
  }
  EXPECT_EQ(filterTypeName(10), "Undefined");
  EXPECT_EQ(filterTypeName(12), "Undefined");
  EXPECT_EQ(filterTypeName(-1), "Undefined");
  EXPECT_EQ(filterTypeFromName("Undefined"), 10);
  EXPECT_EQ(filterTypeFromName("lowpass"), AllPass);
}

TEST(FrequencyWarping, FastFormsFollowTheLibrary) {
  EXPECT_NEAR(fastTan(0.7853982f), 1.0f, 1e-4);
  EXPECT_NEAR(fastTan(1.0f), std::tan(1.0f), 1e-3);
  for (float x = -0.7f; x <= 1.4f; x += 0.05f)
    EXPECT_NEAR(fastTan(x), std::tan(x),
                1e-4 * std::max(1.0f, std::tan(x) * std::tan(x)))
        << x;
  for (float x = -20.0f; x <= 20.0f; x += 0.37f)
    EXPECT_NEAR(fastAtan(x), std::atan(x), 1e-4) << x;
  const double fs = 48000.0;
  const float w = hzToAngular(1000.0f);
  EXPECT_NEAR(prewarp(false, w, fs), 2 * fs * std::tan(w / (2 * fs)), 1e-2);
  EXPECT_NEAR(unwarp(false, prewarp(false, w, fs), fs), w, 1e-1);
  EXPECT_NEAR(angularToHz(hzToAngular(440.0f)), 440.0f, 1e-3);
}

float settle(OnePoleFilter& filter, float input, int steps) {
  float out = 0.0f;
  for (int i = 0; i < steps; ++i)
    out = filter.process(input);
  return out;
}

TEST(OnePoleFilterTest, LowAndHighPassAtAQuarterOfTheRate) {
  OnePoleFilter lp(LowPass);
  lp.setSampleRate(48000);
  lp.setCutoff(12000);
  EXPECT_NEAR(lp.coefficient(), 1.0f, 1e-6);
  EXPECT_NEAR(settle(lp, 1.0f, 200), 1.0f, 1e-6);
  OnePoleFilter hp(HighPass);
  hp.setSampleRate(48000);
  hp.setCutoff(12000);
  EXPECT_NEAR(settle(hp, 1.0f, 200), 0.0f, 1e-6);
}

TEST(OnePoleFilterTest, ShelvesAndOtherTypes) {
  OnePoleFilter shelf(HighShelf);
  shelf.setSampleRate(48000);
  shelf.setCutoff(1000);
  shelf.setGain(4.0f);
  EXPECT_FLOAT_EQ(shelf.shelfFactor(), 2.0f);
  // Nyquist (alternating signs) gets the shelf gain, DC unity.
  float out = 0.0f;
  for (int i = 0; i < 2000; ++i)
    out = shelf.process(i % 2 ? -1.0f : 1.0f);
  EXPECT_NEAR(std::fabs(out), 4.0f, 0.05f);
  shelf.reset();
  EXPECT_NEAR(settle(shelf, 1.0f, 5000), 1.0f, 1e-3);
  OnePoleFilter low(LowShelf);
  low.setSampleRate(48000);
  low.setCutoff(1000);
  low.setGain(4.0f);
  EXPECT_NEAR(settle(low, 1.0f, 5000), 4.0f, 1e-3);
  OnePoleFilter band(BandPass);
  band.setSampleRate(48000);
  band.setCutoff(1000);
  EXPECT_EQ(settle(band, 1.0f, 10), 0.0f);
  OnePoleFilter all(AllPass);
  all.setSampleRate(48000);
  all.setCutoff(1000);
  EXPECT_NEAR(settle(all, 1.0f, 5000), 1.0f, 1e-4);
}

TEST(OnePoleFilterTest, CutoffsAboveHalfTheRateStayStable) {
  for (double rate : {16000.0, 22050.0, 32000.0}) {
    OnePoleFilter lp(LowPass);
    lp.setSampleRate(rate);
    lp.setCutoff(20000.0f);
    EXPECT_EQ(lp.cutoff(), 20000.0f);
    EXPECT_GT(lp.coefficient(), 0.0f) << rate;
    uint32_t noise = 1;
    float peak = 0.0f;
    for (int i = 0; i < 20000; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const float x = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
      peak = std::max(peak, std::fabs(lp.process(x)));
    }
    EXPECT_LT(peak, 2.0f) << rate;
  }
  // Below the limit nothing changes: 20 kHz at 48 kHz is the exact tangent.
  OnePoleFilter lp(LowPass);
  lp.setSampleRate(48000);
  lp.setCutoff(20000.0f);
  EXPECT_NEAR(lp.coefficient(), std::tan(M_PI * 20000.0 / 48000.0), 1e-3);
}

TEST(OnePoleFilterTest, BadSettingsNeverLeaveANaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    double rate;
    float cutoff, gain;
  } cases[] = {{48000, nan, 2},
               {48000, 1000, nan},
               {48000, 1000, -1},
               {48000, 1000, 0},
               {0, 1000, 2},
               {-1, 1000, 2},
               {std::numeric_limits<double>::infinity(), 1000, 2}};
  for (const auto& c : cases) {
    for (int32_t type : {LowPass, HighPass, HighShelf, LowShelf, AllPass}) {
      OnePoleFilter f(type);
      f.setSampleRate(c.rate);
      f.setCutoff(c.cutoff);
      f.setGain(c.gain);
      for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(std::isfinite(f.process(i % 7 ? 0.5f : -1.0f)))
            << type << " " << c.rate << " " << c.cutoff << " " << c.gain;
      }
    }
  }
}

TEST(LeakyIntegratorTest, LeakZeroSumsLeakOnePasses) {
  LeakyIntegrator sum;
  sum.initialise(0.0f);
  sum.process(1.0f);
  sum.process(2.0f);
  EXPECT_EQ(sum.process(3.0f), 6.0f);
  LeakyIntegrator pass;
  pass.initialise(1.0f);
  pass.process(1.0f);
  EXPECT_EQ(pass.process(3.0f), 3.0f);
  LeakyIntegrator clamped;
  clamped.initialise(-4.0f);  // a = 1
  clamped.process(1.0f);
  EXPECT_EQ(clamped.process(1.0f), 2.0f);
  clamped.reset();
  EXPECT_EQ(clamped.process(1.0f), 1.0f);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
