// The spectral gain applier: Y = sqrt(1 - G^2) N + w G X. A full gain adds
// no comfort noise, a zero gain leaves the noise alone, and the low-level
// mute w only acts while the held ratio is above 4 and the high band is
// quiet.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "voice/aec/aecx/spectral_gain_applier.h"

namespace nbr {
namespace {

constexpr int kSgBins = SpectralGainApplier::kBins;

struct SgBlock {
  std::vector<float> n = std::vector<float>(2 * kSgBins);
  std::vector<float> g = std::vector<float>(kSgBins);
  std::vector<float> x = std::vector<float>(2 * kSgBins);
  std::vector<float> y = std::vector<float>(2 * kSgBins, -7.0f);
  std::vector<float> p = std::vector<float>(kSgBins, -7.0f);
};

// Deterministic spectra with bins of both signs and nonzero imaginary parts
// at the ends (which the applier must drop from X).
SgBlock MakeSgBlock(float gain, float x_scale) {
  SgBlock b;
  for (int k = 0; k < kSgBins; ++k) {
    b.g[k] = gain;
    b.n[k] = 300.0f * sinf(0.7f * k + 0.1f);
    b.n[kSgBins + k] = 300.0f * cosf(1.3f * k);
    b.x[k] = x_scale * cosf(0.37f * k);
    b.x[kSgBins + k] = x_scale * sinf(0.91f * k + 0.5f);
  }
  return b;
}

void ApplySg(SpectralGainApplier* a, SgBlock* b, float capture_level) {
  a->Apply(b->n.data(), b->g.data(), b->x.data(), 0, capture_level, b->y.data(),
           b->p.data());
}

TEST(SpectralGainApplierTest, NoiseEnteringFollowsTheGain) {
  // Capture level 0 keeps the held ratio at 0, so w = 1.
  const float kGains[] = {1.0f, 0.0f, 0.6f, 0.25f};
  for (float gain : kGains) {
    SCOPED_TRACE(gain);
    SpectralGainApplier applier(0, 16000);
    SgBlock b = MakeSgBlock(gain, 1000.0f);
    ApplySg(&applier, &b, 0.0f);
    const float u = sqrtf(1.0f - gain * gain);
    for (int k = 0; k < kSgBins; ++k) {
      const float m_re = gain * b.x[k];
      const float m_im =
          (k == 0 || k == kSgBins - 1) ? 0.0f : gain * b.x[kSgBins + k];
      ASSERT_NEAR(b.y[k], u * b.n[k] + m_re, 1e-3f) << k;
      ASSERT_NEAR(b.y[kSgBins + k], u * b.n[kSgBins + k] + m_im, 1e-3f) << k;
      ASSERT_NEAR(b.p[k], m_re * m_re + m_im * m_im, 1e-2f) << k;
    }
  }
}

TEST(SpectralGainApplierTest, FullGainAddsNoNoiseAndZeroGainIsNoiseAlone) {
  SpectralGainApplier applier(0, 16000);
  SgBlock pass = MakeSgBlock(1.0f, 800.0f);
  ApplySg(&applier, &pass, 0.0f);
  for (int k = 1; k < kSgBins - 1; ++k) {
    ASSERT_EQ(pass.y[k], pass.x[k]) << k;
    ASSERT_EQ(pass.y[kSgBins + k], pass.x[kSgBins + k]) << k;
  }
  SgBlock mute = MakeSgBlock(0.0f, 800.0f);
  ApplySg(&applier, &mute, 0.0f);
  EXPECT_EQ(mute.y, mute.n);
  for (float v : mute.p)
    ASSERT_EQ(v, 0.0f);
}

// X with magnitude `low` in bins 0..24, `high` in bins 128..255, 0 elsewhere.
SgBlock MakeLevelBlock(float low, float high) {
  SgBlock b = MakeSgBlock(1.0f, 0.0f);
  for (int k = 0; k <= 24; ++k)
    b.x[k] = low;
  for (int k = 128; k <= 255; ++k)
    b.x[k] = high;
  return b;
}

TEST(SpectralGainApplierTest, LowLevelMuteWeight) {
  struct Case {
    const char* name;
    float low;
    float high;
    float capture_level;
    float w;
  };
  // The first block sets the smoothed levels to this block's levels; a
  // capture level far above the output makes the held ratio exceed 4.
  const Case kCases[] = {
      {"at 5000 the weight is one half", 5000.0f, 0.0f, 1e12f, 0.5f},
      {"far below it mutes", 50.0f, 0.0f, 1e12f, 0.0f},
      {"far above it passes", 50000.0f, 0.0f, 1e14f, 1.0f},
      {"loud high band passes", 50.0f, 3500.0f, 1e14f, 1.0f},
      {"ratio not above 4 passes", 50.0f, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SpectralGainApplier applier(0, 16000);
    SgBlock b = MakeLevelBlock(c.low, c.high);
    ApplySg(&applier, &b, c.capture_level);
    EXPECT_FLOAT_EQ(applier.low_level(), c.low);
    EXPECT_FLOAT_EQ(applier.high_level(), c.high);
    EXPECT_NEAR(b.y[3], c.w * c.low, 1e-6f * c.low + 1e-6f);
    if (c.high > 0.0f) {
      EXPECT_NEAR(b.y[200], c.w * c.high, 1e-6f * c.high);
    }
  }
}

TEST(SpectralGainApplierTest, RatioDbFollowsTheBlockNotTheHeldRatio) {
  SpectralGainApplier applier(0, 16000);
  SgBlock b = MakeLevelBlock(100.0f, 0.0f);
  // 25 bins of power 1e4: s = 0.125 * 2.5e5, output level 0.3 s.
  ApplySg(&applier, &b, 1e8f);
  const float out1 = 0.3f * 0.125f * 25.0f * 1e4f;
  EXPECT_FLOAT_EQ(applier.output_level(), out1);
  const float r1 = 1e8f / out1;
  EXPECT_FLOAT_EQ(applier.ratio(), r1);
  EXPECT_NEAR(applier.GetRatioDb(), 10.0f * log10f(r1), 1e-4f);

  // Same block, lower capture level: the held ratio decays slowly, the
  // reported dB value drops at once.
  ApplySg(&applier, &b, 1e6f);
  const float out2 = 0.3f * (0.125f * 25.0f * 1e4f) + 0.7f * out1;
  const float r2 = 1e6f / out2;
  EXPECT_NEAR(applier.ratio(), 0.2f * r2 + 0.8f * r1, r1 * 1e-5f);
  EXPECT_NEAR(applier.GetRatioDb(), 10.0f * log10f(r2), 1e-4f);
}

TEST(SpectralGainApplierTest, CountStopsAt1000) {
  SpectralGainApplier applier(0, 16000);
  SgBlock b = MakeSgBlock(0.5f, 10.0f);
  for (int i = 0; i < 1005; ++i)
    ApplySg(&applier, &b, 1.0f);
  EXPECT_EQ(applier.count(), 1000);
  EXPECT_EQ(applier.rate(), 16000);
}

TEST(SpectralGainApplierTest, GainAboveOneAddsNoNoiseInsteadOfNaN) {
  SpectralGainApplier applier(0, 16000);
  SgBlock b = MakeSgBlock(1.5f, 10.0f);
  ApplySg(&applier, &b, 0.0f);
  for (int k = 1; k < kSgBins - 1; ++k) {
    ASSERT_TRUE(isfinite(b.y[k])) << k;
    ASSERT_FLOAT_EQ(b.y[k], 1.5f * b.x[k]) << k;
  }
}

TEST(SpectralGainApplierTest, NullSpectrumLeavesStateAlone) {
  SpectralGainApplier applier(0, 16000);
  SgBlock b = MakeSgBlock(0.5f, 10.0f);
  applier.Apply(nullptr, b.g.data(), b.x.data(), 0, 1.0f, b.y.data(),
                b.p.data());
  EXPECT_EQ(applier.count(), 0);
  EXPECT_EQ(b.y[5], -7.0f);
}

}  // namespace
}  // namespace nbr
