// Bark-band post-filter and IMCRA noise estimator of the classic noise
// suppressor.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <random>

#include "voice/ns/bark_post_filter.h"
#include "voice/ns/imcra_noise_estimator.h"

namespace nimbra {
namespace {

TEST(HypergeometricGainTest, TableAndBranches) {
  struct Case {
    float x;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 82.157f},
      {12.0f, 1.0f + 0.1296f / 12.0f},
      {0.25f, 0.5f * (0.82157f + 1.02017f) / sqrtf(0.2501f)},
      {1.0f, 1.20461f / sqrtf(1.0001f)},
      {9.75f, 0.5f * (3.12431f + 3.20326f) / sqrtf(9.7501f)},
      {10.0f, 1.0f + 0.1296f / 10.0f},
      {-0.3f, 1.0f},
      {NAN, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(HypergeometricGain(c.x), c.expected, 1e-4f * c.expected) << c.x;
}

struct BankDeleter {
  void operator()(BarkFilterBank* b) const { BarkFilterBankDestroy(b); }
};

TEST(BarkFilterBankTest, WeightsInterpolateBetweenNeighbouringBands) {
  std::unique_ptr<BarkFilterBank, BankDeleter> bank(
      BarkFilterBankCreate(24, 129, 16000.0f));
  ASSERT_NE(bank, nullptr);
  int previous_left = 0;
  for (int i = 0; i < 129; ++i) {
    EXPECT_NEAR(bank->left_weight[i] + bank->right_weight[i], 1.0f, 1e-6f);
    EXPECT_GE(bank->left_index[i], previous_left) << i;
    EXPECT_LE(bank->left_index[i], 22);
    EXPECT_EQ(bank->right_index[i], bank->left_index[i] + 1);
    previous_left = bank->left_index[i];
  }
  EXPECT_EQ(bank->left_index[0], 0);
  EXPECT_FLOAT_EQ(bank->left_weight[0], 1.0f);
  // Constant band values come back unchanged on every bin.
  float bands[24];
  float bins[129];
  for (float& v : bands)
    v = 2.5f;
  BarkFilterBankToBins(bank.get(), bands, bins);
  for (int i = 0; i < 129; ++i)
    EXPECT_NEAR(bins[i], 2.5f, 1e-5f) << i;
  // Folding keeps the total.
  for (int i = 0; i < 129; ++i)
    bins[i] = static_cast<float>(i % 5);
  BarkFilterBankToBands(bank.get(), bins, bands);
  float in_total = 0, out_total = 0;
  for (int i = 0; i < 129; ++i)
    in_total += bins[i];
  for (float v : bands)
    out_total += v;
  EXPECT_NEAR(out_total, in_total, 1e-3f);
  EXPECT_EQ(BarkFilterBankCreate(1, 129, 16000.0f), nullptr);
  EXPECT_EQ(BarkFilterBankCreate(24, 129, 0.0f), nullptr);
}

struct PostFilter {
  PostFilter() {
    memset(&f, 0, sizeof(f));
    EXPECT_EQ(BarkPostFilterInit(&f, 16000), 0);
  }
  ~PostFilter() { BarkPostFilterRelease(&f); }
  BarkPostFilter f;
};

TEST(BarkPostFilterTest, SilenceGivesTheSlowPriorLift) {
  PostFilter p;
  EXPECT_EQ(p.f.floor_db, -50);
  float noise[129] = {0.0f};
  float power[129] = {0.0f};
  float gains[129];
  BarkPostFilterGain(noise, 1, &p.f, power, gains);
  const float s = 0.99f;  // slow prior after one frame with prior 0
  for (int i = 0; i < 129; ++i)
    EXPECT_NEAR(gains[i], 0.2f * s / (s + 1.0f), 1e-6f) << i;
  for (int b = 129; b < 153; ++b) {
    EXPECT_EQ(p.f.posterior[b], -1.0f);
    EXPECT_EQ(p.f.prior[b], 0.0f);
    EXPECT_EQ(p.f.gain[b], 0.0f);
    EXPECT_EQ(p.f.gain_floor[b], 0.0f);
  }
}

TEST(BarkPostFilterTest, FloorAndOutputRange) {
  PostFilter p;
  p.f.floor_db = -70;
  std::mt19937 rng(11);
  std::exponential_distribution<float> e(1.0f);
  float noise[129];
  float power[129];
  float gains[129];
  for (int frame = 1; frame <= 200; ++frame) {
    for (int i = 0; i < 129; ++i) {
      noise[i] = 100.0f;
      power[i] = 1e4f * e(rng) * (frame > 100 && i % 9 == 0 ? 100.0f : 1.0f);
    }
    BarkPostFilterGain(noise, frame, &p.f, power, gains);
    for (int i = 0; i < 129; ++i) {
      const float s = p.f.slow_prior[i];
      ASSERT_GE(gains[i], 0.2f * s / (s + 1.0f) - 1e-6f) << frame << " " << i;
      ASSERT_LE(gains[i], 1.0f) << frame << " " << i;
    }
  }
  for (int b = 129; b < 153; ++b) {
    const float n = p.f.noise_power[b];
    EXPECT_NEAR(p.f.gain_floor[b], 0.000316228f * sqrtf(n / (n + 1.0f)), 1e-6f)
        << b;
  }
}

TEST(ImcraTest, FirstFrameReturnsTheInputMagnitude) {
  ImcraNoiseEstimator e;
  ImcraInit(&e);
  float power[129];
  float noise[129];
  for (int i = 0; i < 129; ++i)
    power[i] = static_cast<float>(i * i + 1);
  ImcraEstimate(power, &e, noise);
  EXPECT_EQ(e.frame_counter, 1);
  for (int i = 0; i < 129; ++i)
    EXPECT_NEAR(noise[i], sqrtf(power[i]), 1e-4f * sqrtf(power[i])) << i;
}

TEST(ImcraTest, NeverAboveTheInputAndFrozenOnLoudBins) {
  ImcraNoiseEstimator e;
  ImcraInit(&e);
  std::mt19937 rng(12);
  std::exponential_distribution<float> d(1.0f);
  float power[129];
  float noise[129];
  for (int f = 0; f < 300; ++f) {
    for (int i = 0; i < 129; ++i)
      power[i] = 1e3f * d(rng);
    ImcraEstimate(power, &e, noise);
    for (int i = 0; i < 129; ++i)
      ASSERT_LE(noise[i], sqrtf(power[i]) * (1.0f + 1e-6f)) << f << " " << i;
  }
  EXPECT_EQ(e.subwindow_counter, 300 % 15);
  // A burst far above the tracked minimum (g > 3) leaves the noise power.
  const float before = e.noise_power[60];
  power[60] = 1e8f;
  ImcraEstimate(power, &e, noise);
  EXPECT_EQ(e.noise_power[60], before);

  ImcraInit(&e);
  float zeros[129] = {0.0f};
  for (int f = 0; f < 40; ++f) {
    ImcraEstimate(zeros, &e, noise);
    for (int i = 0; i < 129; ++i)
      ASSERT_EQ(noise[i], 0.0f);
  }
}

}  // namespace
}  // namespace nimbra
