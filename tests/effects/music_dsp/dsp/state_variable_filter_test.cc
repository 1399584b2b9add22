#include "effects/music_dsp/dsp/state_variable_filter.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/music_dsp/music_dsp_test_files.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

std::vector<float> svfTestSignal(double rate, size_t count) {
  std::vector<float> x(count);
  uint32_t noise = 12345;
  for (size_t i = 0; i < count; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / rate;
    x[i] = static_cast<float>(
        0.1 * std::sin(2 * M_PI * 220 * t) +
        0.1 * std::sin(2 * M_PI * 5000 * t) +
        0.05 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5));
  }
  return x;
}

StateVariableFilter makeFilter(int32_t type,
                               double rate,
                               float cutoff,
                               float q) {
  StateVariableFilter filter(type);
  filter.setSampleRate(rate);
  filter.setCutoff(cutoff);
  filter.setDampingCoefficient(1.0f / (2.0f * q));
  return filter;
}

std::vector<float> run(StateVariableFilter& filter,
                       const std::vector<float>& x) {
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    y[i] = filter.processSample(x[i]);
  return y;
}

// Amplitude of the steady-state response to a sine of frequency f.
float sineGain(StateVariableFilter& filter, double rate, double f) {
  filter.reset();
  float peak = 0.0f;
  const int n = static_cast<int>(rate);
  for (int i = 0; i < n; ++i) {
    const float y = filter.processSample(
        static_cast<float>(std::sin(2 * M_PI * f * i / rate)));
    if (i > n / 2)
      peak = std::max(peak, std::fabs(y));
  }
  return peak;
}

TEST(StateVariableFilterTest, LowPassGainAtDcAndCutoff) {
  StateVariableFilter lp =
      makeFilter(LowPass, 48000, 1000, 1.0f / std::sqrt(2.0f));
  float y = 0.0f;
  for (int i = 0; i < 5000; ++i)
    y = lp.processSample(1.0f);
  EXPECT_NEAR(y, 1.0f, 1e-5);
  EXPECT_NEAR(20 * std::log10(sineGain(lp, 48000, 1000)), -3.01, 0.05);
}

TEST(StateVariableFilterTest, UnityAndDcCases) {
  StateVariableFilter bell = makeFilter(Bell, 48000, 1000, 2.0f);
  bell.setGain(1.0f);
  const std::vector<float> x = svfTestSignal(48000, 512);
  EXPECT_EQ(run(bell, x), x);
  for (int32_t type : {Notch, AllPass}) {
    StateVariableFilter f = makeFilter(type, 48000, 1000, 0.7f);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
      y = f.processSample(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4) << type;
  }
  StateVariableFilter undefined = makeFilter(12, 48000, 1000, 0.7f);
  EXPECT_EQ(undefined.processSample(1.0f), 0.0f);
}

TEST(StateVariableFilterTest, ShelvesAndTypeChanges) {
  StateVariableFilter shelf = makeFilter(HighShelf, 48000, 1000, 0.7071f);
  shelf.setGain(4.0f);
  EXPECT_NEAR(shelf.gainFactor(), std::sqrt(2.0f), 1e-6);
  EXPECT_NEAR(sineGain(shelf, 48000, 20000), 4.0f, 0.1f);
  EXPECT_NEAR(sineGain(shelf, 48000, 10), 1.0f, 0.01f);
  StateVariableFilter bell = makeFilter(Bell, 48000, 1000, 0.7071f);
  bell.setGain(4.0f);
  EXPECT_NEAR(bell.gainFactor(), 0.5f, 1e-6);
  EXPECT_NEAR(bell.effectiveDamping(), 0.7071f * 0.5f, 1e-4);
  bell.setType(HighShelf);
  EXPECT_NEAR(bell.gainFactor(), std::sqrt(2.0f), 1e-6);
  const float g = bell.coefficient();
  bell.setCutoff(1000);
  EXPECT_EQ(bell.coefficient(), g);
  bell.setDampingCoefficient(0.25f);
  EXPECT_EQ(bell.dampingCoefficient(), 0.25f);
}

TEST(StateVariableFilterTest, MorphEnds) {
  const std::vector<float> x = svfTestSignal(48000, 256);
  StateVariableFilter morph = makeFilter(Morph, 48000, 2000, 0.8f);
  StateVariableFilter bpn = makeFilter(NormalisedBandPass, 48000, 2000, 0.8f);
  EXPECT_EQ(run(morph, x), run(bpn, x));
  StateVariableFilter morphHigh = makeFilter(Morph, 48000, 2000, 0.8f);
  morphHigh.setMorph(1.0f);
  StateVariableFilter hp = makeFilter(HighPass, 48000, 2000, 0.8f);
  const std::vector<float> a = run(morphHigh, x);
  const std::vector<float> b = run(hp, x);
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(a[i], b[i], 1e-6) << i;
  // At m = -1: lp + 2 bpn, not the low-pass alone.
  StateVariableFilter morphLow = makeFilter(Morph, 48000, 2000, 0.8f);
  morphLow.setMorph(-1.0f);
  StateVariableFilter lp = makeFilter(LowPass, 48000, 2000, 0.8f);
  StateVariableFilter bpn2 = makeFilter(NormalisedBandPass, 48000, 2000, 0.8f);
  const std::vector<float> c = run(morphLow, x);
  const std::vector<float> l = run(lp, x);
  const std::vector<float> n = run(bpn2, x);
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(c[i], l[i] + 2 * n[i], 1e-6) << i;
}

TEST(StateVariableFilterTest, CutoffsAboveHalfTheRateStayStable) {
  // The reverb's wet low-pass keeps 20 kHz at every rate.
  for (double rate : {16000.0, 22050.0, 32000.0}) {
    for (int32_t type : {LowPass, HighShelf, LowShelf, Bell}) {
      StateVariableFilter f = makeFilter(type, rate, 20000, 0.7071f);
      f.setGain(0.5f);
      EXPECT_EQ(f.cutoff(), 20000.0f);
      const std::vector<float> y = run(f, svfTestSignal(rate, 20000));
      float peak = 0.0f;
      for (float v : y) {
        ASSERT_TRUE(std::isfinite(v)) << rate << " " << type;
        peak = std::max(peak, std::fabs(v));
      }
      EXPECT_LT(peak, 2.0f) << rate << " " << type;
    }
  }
  StateVariableFilter f = makeFilter(LowPass, 48000, 20000, 0.7071f);
  EXPECT_NEAR(f.coefficient(), std::tan(M_PI * 20000.0 / 48000.0), 1e-3);
}

TEST(StateVariableFilterTest, BadSettingsNeverLeaveANaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    double rate;
    float cutoff, gain, damping, morph;
  } cases[] = {
      {48000, nan, 2, 0.7f, 0},
      {48000, 1000, nan, 0.7f, 0},
      {48000, 1000, -4, 0.7f, 0},
      {48000, 1000, 0, 0.7f, 0},
      {48000, 1000, inf, 0.7f, 0},
      {48000, 1000, 2, nan, 0},
      {48000, 1000, 2, -3, 0},
      {48000, 1000, 2, 0.7f, nan},
      {48000, inf, 2, 0.7f, 0.5f},
      {0, 1000, 2, 0.7f, 0},
      {-44100, 1000, 2, 0.7f, 0},
      {std::numeric_limits<double>::infinity(), 1000, 2, 0.7f, 0},
      {std::numeric_limits<double>::quiet_NaN(), 1000, 2, 0.7f, 0},
  };
  const std::vector<float> x = svfTestSignal(48000, 4000);
  for (const auto& c : cases) {
    for (int32_t type = 0; type <= 9; ++type) {
      StateVariableFilter f(type);
      f.setSampleRate(c.rate);
      f.setCutoff(c.cutoff);
      f.setGain(c.gain);
      f.setDampingCoefficient(c.damping);
      f.setMorph(c.morph);
      for (float v : run(f, x)) {
        ASSERT_TRUE(std::isfinite(v))
            << type << " rate " << c.rate << " cutoff " << c.cutoff << " gain "
            << c.gain << " damping " << c.damping << " morph " << c.morph;
      }
    }
  }
}

struct OracleCase {
  int32_t type;
  const char* soxEffect;   // sox arguments after the frequency
  const char* oracleKind;  // analog prototype of the numpy oracle
};

const OracleCase kOracleCases[] = {
    {LowPass, "lowpass -2 %g 0.7071q", "lowpass"},
    {HighPass, "highpass -2 %g 0.7071q", "highpass"},
    {BandPass, "bandpass -c %g 0.7071q", "bandpass"},
    {NormalisedBandPass, "bandpass %g 0.7071q", "bandpass_norm"},
    {Notch, "bandreject %g 0.7071q", "notch"},
    {AllPass, "allpass %g 0.7071q", "allpass"},
};

TEST(StateVariableFilterTest, MatchesBilinearPrototypesAndSox) {
  ASSERT_TRUE(music_dsp_test::toolExists("/usr/bin/sox"))
      << "sox is missing (scripts/install_deps.sh installs it)";
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  for (double rate : {44100.0, 48000.0}) {
    const std::vector<float> x = svfTestSignal(rate, 4800);
    const std::string input = folder.file("in.f32");
    ASSERT_TRUE(music_dsp_test::writeRaw(input, x.data(), x.size()));
    for (float cutoff : {1000.0f, 12000.0f}) {
      for (const OracleCase& c : kOracleCases) {
        StateVariableFilter f = makeFilter(c.type, rate, cutoff, 0.7071f);
        const std::vector<float> y = run(f, x);
        const std::string ours = folder.file("ours.f32");
        ASSERT_TRUE(music_dsp_test::writeRaw(ours, y.data(), y.size()));
        char effect[128];
        std::snprintf(effect, sizeof(effect), c.soxEffect, cutoff);
        const std::string label = std::string(c.oracleKind) + " at " +
                                  std::to_string(cutoff) + " Hz, " +
                                  std::to_string(rate);
        std::string output;
        const std::string oracle =
            "biquad " + std::string(c.oracleKind) + " " + std::to_string(rate) +
            " " + std::to_string(cutoff) + " 0.7071 " + input + " " + ours;
        EXPECT_EQ(music_dsp_test::runCommand(
                      music_dsp_test::oracleCommand(oracle), &output),
                  0)
            << label << ": " << output;
        const std::string soxOut = folder.file("sox.f32");
        const std::string sox = "/usr/bin/sox -D -t raw -r " +
                                std::to_string(static_cast<int>(rate)) +
                                " -e floating-point -b 32 -c 1 " + input +
                                " -t raw -e floating-point -b 32 " + soxOut +
                                " " + effect;
        ASSERT_EQ(music_dsp_test::runCommand(sox, &output), 0) << sox << output;
        const std::vector<float> theirs =
            music_dsp_test::readRaw<float>(soxOut);
        ASSERT_EQ(theirs.size(), y.size()) << label;
        float worst = 0.0f;
        for (size_t i = 0; i < y.size(); ++i)
          worst = std::max(worst, std::fabs(theirs[i] - y[i]));
        EXPECT_LE(worst, 1e-5f) << label << " against sox " << effect;
      }
    }
  }
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
