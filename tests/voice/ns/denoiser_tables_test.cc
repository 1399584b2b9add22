#include "voice/ns/denoiser_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace nbr {
namespace {

struct SingleBinCase {
  int bin;
  // Expected non-zero bands as (band, value); all other bands are 0.
  std::vector<std::pair<int, float>> bands;
};

TEST(DenoiserBandsTest, EnergyOfOneUnitBinLandsOnItsTwoBands) {
  const SingleBinCase cases[] = {
      {2, {{0, 1.0f}, {1, 0.5f}}},     // interval 0, frac 0.5, band 0 x2
      {0, {{0, 2.0f}}},                // DC, band 0 doubled
      {4, {{1, 1.0f}}},                // on edge 1
      {34, {{8, 0.75f}, {9, 0.25f}}},  // interval 8 (8 bins), frac 0.25
      {40, {{9, 1.0f}}},               // on edge 10
      {159, {{20, 1.f / 16}, {21, 2 * 15.f / 16}}},  // last bin, band 21 x2
      {160, {}},                                     // Nyquist: no band
  };
  for (const SingleBinCase& c : cases) {
    SCOPED_TRACE(c.bin);
    DenoiserBin spectrum[kDenoiserBinCount] = {};
    spectrum[c.bin].re = 0.6f;
    spectrum[c.bin].im = 0.8f;  // |X|^2 = 1
    float energy[kDenoiserBandCount];
    ComputeBandEnergy(spectrum, energy);
    std::vector<float> expected(kDenoiserBandCount, 0.f);
    for (const auto& b : c.bands) {
      expected[b.first] = b.second;
    }
    for (int b = 0; b < kDenoiserBandCount; ++b) {
      EXPECT_NEAR(energy[b], expected[b], 1e-6) << "band " << b;
    }
  }
}

TEST(DenoiserBandsTest, CorrelationOfASpectrumWithItselfIsItsEnergy) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  DenoiserBin x[kDenoiserBinCount];
  DenoiserBin p[kDenoiserBinCount];
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    x[k] = {u(rng), u(rng)};
    p[k] = {x[k].im, -x[k].re};  // orthogonal in every bin
  }
  float energy[kDenoiserBandCount];
  float self[kDenoiserBandCount];
  float orthogonal[kDenoiserBandCount];
  ComputeBandEnergy(x, energy);
  ComputeBandCorrelation(x, x, self);
  ComputeBandCorrelation(x, p, orthogonal);
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    EXPECT_NEAR(self[b], energy[b], 1e-5);
    EXPECT_NEAR(orthogonal[b], 0.f, 1e-5);
  }
}

TEST(DenoiserBandsTest, InterpolationOfOnesIsOneUpToBin159AndZeroAtNyquist) {
  float ones[kDenoiserBandCount];
  for (float& v : ones) {
    v = 1.f;
  }
  float bins[kDenoiserBinCount];
  InterpolateBandGain(ones, bins);
  for (int k = 0; k < kDenoiserBinCount - 1; ++k) {
    EXPECT_FLOAT_EQ(bins[k], 1.f) << k;
  }
  EXPECT_EQ(bins[160], 0.f);
}

TEST(DenoiserBandsTest, InterpolationIsLinearBetweenEdges) {
  float bands[kDenoiserBandCount] = {};
  bands[8] = 1.f;  // edge 8 = bin 32, next edge 10 = bin 40
  float bins[kDenoiserBinCount];
  InterpolateBandGain(bands, bins);
  EXPECT_FLOAT_EQ(bins[32], 1.f);
  EXPECT_FLOAT_EQ(bins[36], 0.5f);
  EXPECT_FLOAT_EQ(bins[30], 0.5f);  // interval 7 is 4 bins wide
  EXPECT_EQ(bins[40], 0.f);
  EXPECT_EQ(bins[28], 0.f);
}

TEST(DenoiserTablesTest, HalfWindowIsPowerComplementary) {
  const DenoiserTables& t = GetDenoiserTables();
  for (int i = 0; i < kDenoiserFrameSize; ++i) {
    const double a = t.half_window[i];
    const double b = t.half_window[kDenoiserFrameSize - 1 - i];
    EXPECT_NEAR(a * a + b * b, 1.0, 1e-6) << i;
  }
  EXPECT_GT(t.half_window[159], 0.99999f);
  EXPECT_LT(t.half_window[0], 1e-3f);
  for (int i = 1; i < kDenoiserFrameSize; ++i) {
    EXPECT_GT(t.half_window[i], t.half_window[i - 1]);
  }
}

TEST(DenoiserTablesTest, DctTableIsOrthonormalWithItsScale) {
  const DenoiserTables& t = GetDenoiserTables();
  EXPECT_NEAR(t.dct_table[0][0], std::sqrt(0.5), 1e-7);
  EXPECT_NEAR(t.dct_table[3][2], std::cos(3.5 * 2 * M_PI / 22), 1e-7);
  // Columns scaled by sqrt(2/22) are orthonormal.
  for (int a = 0; a < kDenoiserBandCount; ++a) {
    for (int b = 0; b < kDenoiserBandCount; ++b) {
      double dot = 0;
      for (int i = 0; i < kDenoiserBandCount; ++i) {
        dot += t.dct_table[i][a] * t.dct_table[i][b];
      }
      EXPECT_NEAR(dot * 2 / 22, a == b ? 1.0 : 0.0, 1e-5) << a << "," << b;
    }
  }
}

TEST(DenoiserTransformTest, ForwardIsScaledAndInverseRestoresTheInput) {
  float x[kDenoiserWindowSize];
  for (int n = 0; n < kDenoiserWindowSize; ++n) {
    x[n] = 1000.f * std::cos(2 * M_PI * 5 * n / 320.0) + 3.f;
  }
  DenoiserBin spectrum[kDenoiserBinCount];
  DenoiserForwardTransform(x, spectrum);
  EXPECT_NEAR(spectrum[0].re, 3.f, 1e-3);
  EXPECT_NEAR(spectrum[5].re, 500.f, 1e-2);
  EXPECT_NEAR(spectrum[5].im, 0.f, 1e-2);
  EXPECT_NEAR(spectrum[6].re, 0.f, 1e-2);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-30000.f, 30000.f);
  for (float& v : x) {
    v = u(rng);
  }
  DenoiserForwardTransform(x, spectrum);
  float back[kDenoiserWindowSize];
  DenoiserInverseTransform(spectrum, back);
  for (int n = 0; n < kDenoiserWindowSize; ++n) {
    EXPECT_NEAR(back[n], x[n], 0.05f) << n;
  }
}

TEST(DenoiserTransformTest, WindowedOverlapAddRebuildsTheSignalOneFrameLate) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-20000.f, 20000.f);
  std::vector<float> signal(kDenoiserFrameSize * 6);
  for (float& v : signal) {
    v = u(rng);
  }
  float memory[kDenoiserFrameSize] = {};
  float overlap[kDenoiserFrameSize] = {};
  std::vector<float> out;
  for (size_t f = 0; f < 6; ++f) {
    float w[kDenoiserWindowSize];
    std::copy(memory, memory + kDenoiserFrameSize, w);
    std::copy(signal.begin() + f * kDenoiserFrameSize,
              signal.begin() + (f + 1) * kDenoiserFrameSize,
              w + kDenoiserFrameSize);
    std::copy(w + kDenoiserFrameSize, w + kDenoiserWindowSize, memory);
    ApplyDenoiserWindow(w);
    DenoiserBin spectrum[kDenoiserBinCount];
    DenoiserForwardTransform(w, spectrum);
    float y[kDenoiserWindowSize];
    DenoiserInverseTransform(spectrum, y);
    ApplyDenoiserWindow(y);
    for (int k = 0; k < kDenoiserFrameSize; ++k) {
      out.push_back(y[k] + overlap[k]);
      overlap[k] = y[kDenoiserFrameSize + k];
    }
  }
  for (size_t n = kDenoiserFrameSize; n < out.size(); ++n) {
    EXPECT_NEAR(out[n], signal[n - kDenoiserFrameSize], 0.1f) << n;
  }
}

TEST(DenoiserPitchFilterTest, ZeroCorrelationAddsNothingAndClearsNyquist) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-50.f, 50.f);
  DenoiserBin x[kDenoiserBinCount];
  DenoiserBin p[kDenoiserBinCount];
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    x[k] = {u(rng), u(rng)};
    p[k] = {u(rng), u(rng)};
  }
  DenoiserBin before[kDenoiserBinCount];
  std::copy(x, x + kDenoiserBinCount, before);
  float ex[kDenoiserBandCount];
  float ep[kDenoiserBandCount];
  ComputeBandEnergy(x, ex);
  ComputeBandEnergy(p, ep);
  float exp[kDenoiserBandCount] = {};
  float g[kDenoiserBandCount];
  for (float& v : g) {
    v = 0.5f;
  }
  PitchFilter(x, p, ex, ep, exp, g);
  for (int k = 0; k < kDenoiserBinCount - 1; ++k) {
    EXPECT_NEAR(x[k].re, before[k].re, 1e-3f * std::fabs(before[k].re) + 1e-4f);
    EXPECT_NEAR(x[k].im, before[k].im, 1e-3f * std::fabs(before[k].im) + 1e-4f);
  }
  EXPECT_EQ(x[160].re, 0.f);
  EXPECT_EQ(x[160].im, 0.f);
}

TEST(DenoiserPitchFilterTest,
     FullCorrelationMixesInThePitchAndKeepsBandEnergy) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-50.f, 50.f);
  DenoiserBin x[kDenoiserBinCount];
  DenoiserBin p[kDenoiserBinCount];
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    x[k] = {u(rng), u(rng)};
    p[k] = {u(rng), u(rng)};
  }
  DenoiserBin before[kDenoiserBinCount];
  std::copy(x, x + kDenoiserBinCount, before);
  float ex[kDenoiserBandCount];
  float ep[kDenoiserBandCount];
  ComputeBandEnergy(x, ex);
  ComputeBandEnergy(p, ep);
  float exp[kDenoiserBandCount];
  float g[kDenoiserBandCount];
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    exp[b] = 0.9f;
    g[b] = 0.2f;  // exp > g: r = 1, the pitch spectrum enters at full level
  }
  PitchFilter(x, p, ex, ep, exp, g);
  // Every bin changed, and the band energies are those before the filter.
  int changed = 0;
  for (int k = 0; k < kDenoiserBinCount - 1; ++k) {
    changed += std::fabs(x[k].re - before[k].re) > 1.f;
  }
  EXPECT_GT(changed, 100);
  float after[kDenoiserBandCount];
  ComputeBandEnergy(x, after);
  // The renormalisation works per band on interpolated factors: bands stay
  // close to, not exactly at, their old energies.
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    EXPECT_NEAR(after[b] / ex[b], 1.0, 0.35) << b;
  }
}

}  // namespace
}  // namespace nbr
