#include "voice/ns/denoiser_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace nbr {
namespace {

DenoiserState ZeroState() {
  DenoiserState s;
  std::memset(&s, 0, sizeof(s));
  return s;
}

TEST(DenoiserFeaturesTest, ZeroEnergyIsSilentAndLeavesTheRingAlone) {
  DenoiserState state = ZeroState();
  state.cepstral_memory[3][4] = 7.f;
  state.cepstral_index = 5;
  const DenoiserState before = state;
  float ex[kDenoiserBandCount] = {};
  float exp[kDenoiserBandCount];
  for (float& v : exp) {
    v = 0.7f;
  }
  float features[kDenoiserFeatureCount];
  for (float& f : features) {
    f = 99.f;
  }
  EXPECT_TRUE(ComputeDenoiserFeatures(&state, ex, exp, 100, features));
  for (int i = 0; i < kDenoiserFeatureCount; ++i) {
    EXPECT_EQ(features[i], 0.f) << i;
  }
  EXPECT_EQ(std::memcmp(&state, &before, sizeof(state)), 0);
}

TEST(DenoiserFeaturesTest, EnergyJustBelowTheThresholdIsSilent) {
  DenoiserState state = ZeroState();
  float ex[kDenoiserBandCount] = {};
  float exp[kDenoiserBandCount] = {};
  float features[kDenoiserFeatureCount];
  ex[3] = 0.039f;
  EXPECT_TRUE(ComputeDenoiserFeatures(&state, ex, exp, 100, features));
  ex[3] = 0.041f;
  EXPECT_FALSE(ComputeDenoiserFeatures(&state, ex, exp, 100, features));
  EXPECT_EQ(state.cepstral_index, 1);
}

TEST(DenoiserFeaturesTest, LogSpectrumFloorsFollowTheLoudBand) {
  float ex[kDenoiserBandCount] = {};
  ex[5] = 1e6f;
  float l[kDenoiserBandCount];
  const float energy = ComputeDenoiserLogSpectrum(ex, l);
  EXPECT_FLOAT_EQ(energy, 1e6f);
  const float expected[kDenoiserBandCount] = {
      -2, -2, -2, -2, -2, 6,  4.5f, 3,  1.5f, 0,  -1,
      -1, -1, -1, -1, -1, -1, -1,   -1, -1,   -1, -1};
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    EXPECT_NEAR(l[b], expected[b], 1e-5) << b;
  }
}

TEST(DenoiserFeaturesTest, PeriodFeatureIsCentredOn300) {
  const struct {
    int period;
    float feature;
  } cases[] = {{256, -0.44f}, {20, -2.8f}, {100, -2.0f}};
  for (const auto& c : cases) {
    DenoiserState state = ZeroState();
    float ex[kDenoiserBandCount];
    for (float& v : ex) {
      v = 10.f;
    }
    float exp[kDenoiserBandCount] = {};
    float features[kDenoiserFeatureCount];
    ASSERT_FALSE(ComputeDenoiserFeatures(&state, ex, exp, c.period, features));
    EXPECT_NEAR(features[40], c.feature, 1e-6) << c.period;
  }
}

TEST(DenoiserFeaturesTest, BandDctOfAConstantIsItsScaledMean) {
  float in[kDenoiserBandCount];
  for (float& v : in) {
    v = 2.f;
  }
  float out[kDenoiserBandCount];
  BandDct(in, out);
  // 0.30151135 * 22 * 2 * sqrt(0.5) = 2 * sqrt(22).
  EXPECT_NEAR(out[0], 2.f * std::sqrt(22.f), 1e-4);
  for (int i = 1; i < kDenoiserBandCount; ++i) {
    EXPECT_NEAR(out[i], 0.f, 1e-5) << i;
  }
}

TEST(DenoiserFeaturesTest, FirstFrameOfANewStateSeesZeroHistory) {
  DenoiserState state = ZeroState();
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0.f, 1000.f);
  std::uniform_real_distribution<float> uc(-1.f, 1.f);
  float ex[kDenoiserBandCount];
  float exp[kDenoiserBandCount];
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    ex[b] = u(rng);
    exp[b] = uc(rng);
  }
  float features[kDenoiserFeatureCount];
  ASSERT_FALSE(ComputeDenoiserFeatures(&state, ex, exp, 128, features));

  float l[kDenoiserBandCount];
  ComputeDenoiserLogSpectrum(ex, l);
  float c[kDenoiserBandCount];
  BandDct(l, c);
  c[0] -= 12.f;
  c[1] -= 4.f;
  float pc[kDenoiserBandCount];
  BandDct(exp, pc);
  double norm2 = 0;
  for (int i = 0; i < kDenoiserBandCount; ++i) {
    norm2 += static_cast<double>(c[i]) * c[i];
    EXPECT_FLOAT_EQ(state.cepstral_memory[0][i], c[i]);
  }
  EXPECT_EQ(state.cepstral_index, 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(features[i], c[i]);
    EXPECT_FLOAT_EQ(features[22 + i], c[i]);
    EXPECT_FLOAT_EQ(features[28 + i], c[i]);
  }
  for (int i = 6; i < kDenoiserBandCount; ++i) {
    EXPECT_FLOAT_EQ(features[i], c[i]);
  }
  EXPECT_FLOAT_EQ(features[34], pc[0] - 1.3f);
  EXPECT_FLOAT_EQ(features[35], pc[1] - 0.9f);
  for (int i = 2; i < 6; ++i) {
    EXPECT_FLOAT_EQ(features[34 + i], pc[i]);
  }
  // One non-zero slot against seven zero slots: only the new slot has a
  // non-zero nearest distance, its squared norm.
  EXPECT_NEAR(features[41], norm2 * 0.125 - 2.1, 1e-3 * norm2);
}

TEST(DenoiserFeaturesTest, DeltasUseThePreviousTwoFramesOfTheRing) {
  DenoiserState state = ZeroState();
  float exp[kDenoiserBandCount] = {};
  float features[kDenoiserFeatureCount];
  float c[3][kDenoiserBandCount];
  // Eight frames make the ring wrap: slot 0 is used again by frame 8.
  for (int frame = 0; frame < 9; ++frame) {
    float ex[kDenoiserBandCount];
    for (int b = 0; b < kDenoiserBandCount; ++b) {
      ex[b] = 1.f + static_cast<float>((frame * 7 + b * 3) % 11) * 50.f;
    }
    ASSERT_FALSE(ComputeDenoiserFeatures(&state, ex, exp, 100, features));
    std::memcpy(c[0], c[1], sizeof(c[0]));
    std::memcpy(c[1], c[2], sizeof(c[0]));
    float l[kDenoiserBandCount];
    ComputeDenoiserLogSpectrum(ex, l);
    BandDct(l, c[2]);
    c[2][0] -= 12.f;
    c[2][1] -= 4.f;
  }
  EXPECT_EQ(state.cepstral_index, 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(features[i], c[2][i] + c[1][i] + c[0][i], 1e-4);
    EXPECT_NEAR(features[22 + i], c[2][i] - c[0][i], 1e-4);
    EXPECT_NEAR(features[28 + i], c[2][i] - 2 * c[1][i] + c[0][i], 1e-4);
  }
}

}  // namespace
}  // namespace nbr
