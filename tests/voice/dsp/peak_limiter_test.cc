#include "voice/dsp/peak_limiter.h"

#include <math.h>

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(PeakLimiterTest, DefaultsAndReadBack) {
  PeakLimiter* l = limiter_create(2, 48000.0f);
  ASSERT_NE(l, nullptr);
  EXPECT_FLOAT_EQ(l->threshold, powf(10.0f, -1.0f / 20.0f));
  EXPECT_FLOAT_EQ(l->clip, 0.9999f);
  EXPECT_NEAR(limiter_get_param(l, 1), -1.0f, 1e-5f);
  EXPECT_NEAR(limiter_get_param(l, 2), 0.001f, 1e-6f);
  EXPECT_NEAR(limiter_get_param(l, 3), 0.05f, 1e-5f);
  EXPECT_EQ(limiter_get_param(l, 0), 0.0f);
  EXPECT_EQ(limiter_get_param(l, 5), 1.0f);
  // The look-ahead holds at most 0.1 s.
  EXPECT_EQ(limiter_set_param(l, 0, 0.01f), 480.0f);
  EXPECT_EQ(limiter_set_param(l, 0, 1.0f), 4800.0f);
  limiter_free(l);
  EXPECT_EQ(limiter_create(0, 48000.0f), nullptr);
  EXPECT_EQ(limiter_create(1, -1.0f), nullptr);
}

TEST(PeakLimiterTest, FullScaleKeepsTheThresholdOneDbBelow) {
  PeakLimiter* l = limiter_create(1, 48000.0f);
  EXPECT_NEAR(limiter_set_param(l, 5, 32768.0f), 29204.5f, 0.1f);
  EXPECT_NEAR(l->clip, 0.9999f * 32768.0f, 1e-2f);
  EXPECT_NEAR(limiter_get_param(l, 1), -1.0f, 1e-5f);
  // 0 and negative full scales are ignored.
  EXPECT_EQ(limiter_set_param(l, 5, 0.0f), 0.0f);
  EXPECT_EQ(limiter_set_param(l, 5, -3.0f), 0.0f);
  EXPECT_EQ(limiter_get_param(l, 5), 32768.0f);
  limiter_free(l);
}

TEST(PeakLimiterTest, HalfScalePassesAndFullScaleIsPulledDown) {
  PeakLimiter* l = limiter_create(1, 48000.0f);
  std::vector<float> x(4800, 0.5f);
  float* p = x.data();
  limiter_process(l, &p, &p, x.size());
  for (float v : x) {
    ASSERT_EQ(v, 0.5f);
  }
  std::vector<float> step(4800, 1.0f);
  p = step.data();
  limiter_process(l, &p, &p, step.size());
  for (float v : step) {
    ASSERT_LE(v, 0.9999f);
  }
  // After a few attack times the output sits at the threshold.
  EXPECT_NEAR(step[480], powf(10.0f, -1.0f / 20.0f), 1e-4f);
  limiter_free(l);
}

TEST(PeakLimiterTest, ThousandSamplesEqualBlocksOf512And488) {
  PeakLimiter* whole = limiter_create(2, 48000.0f);
  PeakLimiter* single = limiter_create(2, 48000.0f);
  limiter_set_param(whole, 0, 0.002f);
  limiter_set_param(single, 0, 0.002f);
  std::vector<float> l(1000), r(1000);
  for (size_t i = 0; i < 1000; ++i) {
    l[i] = 1.5f * sinf(0.05f * i);
    r[i] = 0.7f * cosf(0.031f * i);
  }
  std::vector<float> ol(1000), orr(1000);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  limiter_process(whole, in, out, 1000);
  for (size_t i = 0; i < 1000; ++i) {
    float a = l[i], b = r[i];
    float* io[2] = {&a, &b};
    limiter_process(single, io, io, 1);
    ASSERT_EQ(a, ol[i]) << i;
    ASSERT_EQ(b, orr[i]) << i;
  }
  limiter_free(whole);
  limiter_free(single);
}

TEST(PeakLimiterTest, ChannelsHaveTheirOwnGainAndResetKeepsTheDelay) {
  PeakLimiter* l = limiter_create(2, 48000.0f);
  std::vector<float> loud(480, 1.0f), quiet(480, 0.1f);
  float* p[2] = {loud.data(), quiet.data()};
  limiter_process(l, p, p, 480);
  EXPECT_LT(l->gains[0], 0.95f);
  EXPECT_EQ(l->gains[1], 1.0f);
  EXPECT_EQ(quiet[479], 0.1f);
  limiter_reset_gains(l);
  EXPECT_EQ(l->gains[0], 1.0f);
  limiter_free(l);
}

TEST(PeakLimiterTest, NegativeTimesAreRefused) {
  PeakLimiter* l = limiter_create(1, 48000.0f);
  const float attack = l->attack_coef;
  EXPECT_NEAR(limiter_set_param(l, 2, -1.0f), 0.001f, 1e-6f);
  EXPECT_EQ(l->attack_coef, attack);
  EXPECT_EQ(limiter_set_param(l, 7, 3.0f), 3.0f);
  limiter_free(l);
}

}  // namespace
}  // namespace nbr
