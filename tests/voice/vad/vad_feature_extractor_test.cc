#include "voice/vad/vad_feature_extractor.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr double kFeaturePi = 3.14159265358979323846;

std::vector<int16_t> Sawtooth(double f0, size_t n, double amplitude) {
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double phase = fmod(f0 * static_cast<double>(i) / 16000.0, 1.0);
    x[i] = static_cast<int16_t>(lrint(amplitude * (2.0 * phase - 1.0)));
  }
  return x;
}

// White noise through 1 / (1 - 2 r cos(theta) z^-1 + r^2 z^-2), scaled to a
// peak of 20000.
std::vector<int16_t> Resonance(double f_hz,
                               double radius,
                               size_t n,
                               uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double theta = 2.0 * kFeaturePi * f_hz / 16000.0;
  const double c1 = 2.0 * radius * cos(theta);
  const double c2 = -radius * radius;
  std::vector<double> y(n + 400, 0.0);
  for (size_t i = 2; i < y.size(); ++i)
    y[i] = c1 * y[i - 1] + c2 * y[i - 2] + noise(rng);
  y.erase(y.begin(), y.begin() + 400);  // settle first
  double peak = 0.0;
  for (double v : y)
    peak = std::max(peak, std::abs(v));
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = static_cast<int16_t>(lrint(y[i] * 20000.0 / peak));
  return x;
}

// The frequency where 1 / |A|^2 of the AR(2) polynomial peaks.
double ResonancePeakHz(double f_hz, double radius) {
  const double theta = 2.0 * kFeaturePi * f_hz / 16000.0;
  double best = 0.0;
  double best_power = 1e300;
  for (double f = 1.0; f < 8000.0; f += 0.25) {
    const double w = 2.0 * kFeaturePi * f / 16000.0;
    const double re = 1.0 - 2.0 * radius * cos(theta) * cos(w) +
                      radius * radius * cos(2.0 * w);
    const double im =
        2.0 * radius * cos(theta) * sin(w) - radius * radius * sin(2.0 * w);
    const double power = re * re + im * im;
    if (power < best_power) {
      best_power = power;
      best = f;
    }
  }
  return best;
}

// Every analysis of `x`, chunk by chunk.
std::vector<VadFeatures> Analyse(const std::vector<int16_t>& x) {
  VadFeatureExtractor extractor;
  std::vector<VadFeatures> out;
  for (size_t pos = 0; pos + 160 <= x.size(); pos += 160) {
    VadFeatures f = {};
    EXPECT_EQ(0, extractor.ComputeFeatures(x.data() + pos, 160, &f));
    if (f.frame_count == 3)
      out.push_back(f);
  }
  return out;
}

TEST(VadFeatureExtractorTest, EveryThirdChunkIsAnalysed) {
  VadFeatureExtractor extractor;
  const std::vector<int16_t> x = Sawtooth(200.0, 160 * 9, 8000.0);
  for (int call = 0; call < 9; ++call) {
    VadFeatures f = {};
    f.frame_count = 7;
    ASSERT_EQ(0, extractor.ComputeFeatures(x.data() + 160 * call, 160, &f));
    EXPECT_EQ(call % 3 == 2 ? 3u : 0u, f.frame_count) << call;
  }
}

TEST(VadFeatureExtractorTest, WrongLengthIsRefusedAndNotBuffered) {
  VadFeatureExtractor extractor;
  const std::vector<int16_t> x = Sawtooth(200.0, 480, 8000.0);
  VadFeatures f = {};
  for (size_t length : {0u, 159u, 161u, 320u}) {
    f.frame_count = 3;
    EXPECT_EQ(-1, extractor.ComputeFeatures(x.data(), length, &f));
    EXPECT_EQ(0u, f.frame_count);
  }
  EXPECT_EQ(-1, extractor.ComputeFeatures(nullptr, 160, &f));
  // The refused chunks left nothing behind: the third good chunk analyses.
  ASSERT_EQ(0, extractor.ComputeFeatures(x.data(), 160, &f));
  EXPECT_EQ(0u, f.frame_count);
  ASSERT_EQ(0, extractor.ComputeFeatures(x.data() + 160, 160, &f));
  EXPECT_EQ(0u, f.frame_count);
  ASSERT_EQ(0, extractor.ComputeFeatures(x.data() + 320, 160, &f));
  EXPECT_EQ(3u, f.frame_count);
}

TEST(VadFeatureExtractorTest, DigitalSilenceIsSilent) {
  const std::vector<int16_t> silence(160 * 12, 0);
  const std::vector<VadFeatures> analyses = Analyse(silence);
  ASSERT_EQ(4u, analyses.size());
  for (const VadFeatures& f : analyses) {
    EXPECT_TRUE(f.is_silent);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(0.0, f.rms[k]);
  }
}

TEST(VadFeatureExtractorTest, RmsOfEachTenMilliseconds) {
  // A quiet (RMS below 5) first 20 ms and a loud last 10 ms: silent, with
  // the RMS values still reported.
  std::vector<int16_t> x(480, 0);
  for (size_t i = 0; i < 320; ++i)
    x[i] = (i % 2) ? 3 : -3;
  for (size_t i = 320; i < 480; ++i)
    x[i] = (i % 2) ? 1000 : -1000;
  const std::vector<VadFeatures> analyses = Analyse(x);
  ASSERT_EQ(1u, analyses.size());
  EXPECT_TRUE(analyses[0].is_silent);
  // The high-pass passes the alternating signal almost whole (gain 0.986).
  EXPECT_LT(analyses[0].rms[0], 5.0);
  EXPECT_LT(analyses[0].rms[1], 5.0);
  EXPECT_NEAR(986.0, analyses[0].rms[2], 15.0);
}

class SawtoothPitchTest : public ::testing::TestWithParam<double> {};

TEST_P(SawtoothPitchTest, PitchWithinAFewPercent) {
  const double f0 = GetParam();
  const std::vector<VadFeatures> analyses =
      Analyse(Sawtooth(f0, 16000, 8000.0));
  ASSERT_EQ(33u, analyses.size());
  // After 90 ms for the filters and the lag glide to settle.
  for (size_t a = 3; a < analyses.size(); ++a) {
    ASSERT_FALSE(analyses[a].is_silent);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(f0, analyses[a].pitch_hz[k], 0.03 * f0)
          << "analysis " << a << " piece " << k;
      EXPECT_LE(analyses[a].log_gain[k], log(0.45) + 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fundamentals,
    SawtoothPitchTest,
    ::testing::Values(100.0, 130.0, 160.0, 200.0, 250.0, 300.0));

struct ResonanceCase {
  double f_hz;
  double radius;
};

class ResonancePeakTest : public ::testing::TestWithParam<ResonanceCase> {};

TEST_P(ResonancePeakTest, SpectralPeakWithinABin) {
  const ResonanceCase c = GetParam();
  const double want = ResonancePeakHz(c.f_hz, c.radius);
  const std::vector<VadFeatures> analyses =
      Analyse(Resonance(c.f_hz, c.radius, 16000, 11));
  ASSERT_GT(analyses.size(), 10u);
  // Each piece is a short random realisation; the typical piece finds the
  // resonance within a bin.
  std::vector<double> peaks;
  for (size_t a = 1; a < analyses.size(); ++a) {
    for (int k = 0; k < 3; ++k)
      peaks.push_back(analyses[a].peak_hz[k]);
  }
  std::sort(peaks.begin(), peaks.end());
  EXPECT_NEAR(want, peaks[peaks.size() / 2], 31.25);
}

INSTANTIATE_TEST_SUITE_P(Resonances,
                         ResonancePeakTest,
                         ::testing::Values(ResonanceCase{300.0, 0.99},
                                           ResonanceCase{600.0, 0.99},
                                           ResonanceCase{1000.0, 0.99},
                                           ResonanceCase{1000.0, 0.98},
                                           ResonanceCase{1400.0, 0.99}));

// The peak search on |A|^2 of bins 0..256: the first interior minimum with
// its parabolic offset, else 8000 Hz for a minimum at bin 255, else 0.
TEST(VadFeatureExtractorTest, FirstEnvelopePeak) {
  struct Case {
    const char* name;
    size_t minimum_bin;  // 0: monotone
    double want_hz;
  };
  const Case cases[] = {{"interior", 40, 40 * 31.25},
                        {"bin 254", 254, 254 * 31.25},
                        {"bin 255", 255, 8000.0},
                        {"nyquist", 256, 0.0},
                        {"rising", 0, 0.0}};
  for (const Case& c : cases) {
    std::vector<double> power(257);
    for (size_t k = 0; k <= 256; ++k) {
      const double d = static_cast<double>(k) - c.minimum_bin;
      power[k] = 1.0 + d * d;  // symmetric: no offset
    }
    EXPECT_DOUBLE_EQ(c.want_hz, FirstEnvelopePeakHz(power.data())) << c.name;
  }
  // An envelope 1/P higher on the right pulls the estimate right of the bin:
  // envelope (1, 2, 1.5) at bins 9..11 peaks at 10 + 0.5 * 0.5 / 1.5.
  std::vector<double> power(257, 0.5);
  power[9] = 1.0;
  power[10] = 0.5;
  power[11] = 1.0 / 1.5;
  for (size_t k = 0; k < 9; ++k)
    power[k] = 2.0 + k;  // falling to bin 9
  EXPECT_NEAR((10.0 + 0.25 / 1.5) * 31.25, FirstEnvelopePeakHz(power.data()),
              1e-9);
}

// Input whose LPC envelope has no peak below 8 kHz (all energy at 8 kHz).
TEST(VadFeatureExtractorTest, NyquistToneHasNoPeak) {
  std::vector<int16_t> x(160 * 6);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = (i % 2) ? 12000 : -12000;
  const std::vector<VadFeatures> analyses = Analyse(x);
  ASSERT_EQ(2u, analyses.size());
  ASSERT_FALSE(analyses[1].is_silent);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(0.0, analyses[1].peak_hz[k]) << k;
  for (const VadFeatures& f : analyses) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::isfinite(f.log_gain[k])) << k;
      EXPECT_TRUE(std::isfinite(f.pitch_hz[k])) << k;
    }
  }
}

}  // namespace
}  // namespace nbr
