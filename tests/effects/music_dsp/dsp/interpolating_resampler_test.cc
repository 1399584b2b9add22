#include "effects/music_dsp/dsp/interpolating_resampler.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

constexpr int32_t kAllKernels[] = {Linear,     Lagrange4, Lagrange16,
                                   Lagrange24, Sinc32,    Lanczos32};

TEST(InterpolatingResamplerTest, LinearRatioTwoSequence) {
  InterpolatingResampler resampler(Linear, 2.0);
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
    resampler.write(v);
  const float expected[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
  for (float e : expected)
    EXPECT_FLOAT_EQ(resampler.read(), e);
  EXPECT_DOUBLE_EQ(resampler.positionAfterLastRead(), 3.5);
}

TEST(InterpolatingResamplerTest, WholePositionReadsReturnStoredSamples) {
  // With f = 0 every kernel returns the sample `latency` behind the position
  // (its centre point) unchanged.
  for (int32_t type : kAllKernels) {
    InterpolatingResampler resampler(type, 0.5);  // step 2
    std::vector<float> ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
      ramp[i] = static_cast<float>(i * i % 97) - 40.0f;
    resampler.writeBlock(ramp.data(), static_cast<int32_t>(ramp.size()));
    const int32_t centre = type == Linear ? 1 : resampler.latency();
    for (int32_t k = 0; k < 60; ++k) {
      const int32_t position = 2 * k;
      const float value = resampler.read();
      const int32_t index = position - centre;
      const float expected = index < 0 ? 0.0f : ramp[index];
      ASSERT_EQ(value, expected) << "type " << type << " position " << position;
    }
  }
}

TEST(InterpolatingResamplerTest, KernelsFollowASmoothSignal) {
  // A slow sine read half-way between samples: each kernel lands on the
  // analytic value at its latency (the sincs have a truncation error).
  const struct {
    int32_t type;
    float tolerance;
  } cases[] = {{Linear, 2e-3f},     {Lagrange4, 1e-5f}, {Lagrange16, 1e-5f},
               {Lagrange24, 1e-5f}, {Sinc32, 2e-2f},    {Lanczos32, 2e-3f}};
  for (const auto& c : cases) {
    InterpolatingResampler resampler(c.type, 1.0 / 1.5);
    const double w = 0.05;
    for (int i = 0; i < 400; ++i)
      resampler.write(static_cast<float>(std::sin(w * i)));
    for (int k = 0; k < 200; ++k) {
      const double position = 1.5 * k;
      const float value = resampler.read();
      const double source = position - resampler.latency();
      if (source - 16 < 0)
        continue;
      ASSERT_NEAR(value, std::sin(w * source), c.tolerance)
          << "type " << c.type << " k " << k;
    }
  }
}

TEST(InterpolatingResamplerTest, RatioOneCopiesTheInput) {
  InterpolatingResampler resampler(Sinc32, 1.0);
  const float input[] = {0.25f, -1.0f, 3.0f};
  float output[3] = {};
  resampler.process(input, 3, output, 7);
  EXPECT_EQ(output[0], 0.25f);
  EXPECT_EQ(output[1], -1.0f);
  EXPECT_EQ(output[2], 3.0f);
  EXPECT_EQ(resampler.writeIndex(), -1);
}

TEST(InterpolatingResamplerTest, ReadPositionWraps) {
  InterpolatingResampler resampler(Linear, 1.0 / 0.75);  // step 0.75
  for (int i = 0; i < 11000; ++i) {
    resampler.write(1.0f);
    resampler.read();
    ASSERT_GE(resampler.readPosition(), 0.0);
    ASSERT_LT(resampler.readPosition(), 8192.0);
  }
  // 11000 reads of 0.75 = 8250: one wrap.
  EXPECT_NEAR(resampler.readPosition(), 8250.0 - 8192.0, 1e-6);
}

TEST(InterpolatingResamplerTest, LatencyTableAndScaledLatency) {
  const int32_t expected[] = {1, 2, 8, 12, 16, 16};
  for (int32_t type = 0; type < 6; ++type) {
    InterpolatingResampler resampler(type, 1.0);
    EXPECT_EQ(resampler.latency(), expected[type]);
  }
  EXPECT_EQ(InterpolatingResampler(6, 1.0).latency(), 0);
  EXPECT_FLOAT_EQ(InterpolatingResampler(Lagrange16, 0.5).scaledLatency(),
                  4.0f);
}

TEST(InterpolatingResamplerTest, UnknownTypeReadsZeroWithoutMoving) {
  InterpolatingResampler resampler(-3, 2.0);
  resampler.write(1.0f);
  EXPECT_EQ(resampler.read(), 0.0f);
  EXPECT_EQ(resampler.readPosition(), 0.0);
  resampler.setType(Linear);
  resampler.read();
  EXPECT_EQ(resampler.readPosition(), 0.5);
}

TEST(InterpolatingResamplerTest, BadRatiosAreIgnored) {
  InterpolatingResampler resampler(Linear, 2.0);
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    resampler.setRatio(bad);
    EXPECT_EQ(resampler.ratio(), 2.0);
    EXPECT_EQ(resampler.step(), 0.5);
  }
  InterpolatingResampler constructed(Linear,
                                     std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(constructed.ratio(), 1.0);
  // A tiny ratio (a step far longer than the ring) keeps reads in the ring.
  resampler.setRatio(1e-9);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(resampler.read()));
    ASSERT_GE(resampler.readPosition(), 0.0);
    ASSERT_LT(resampler.readPosition(), 8192.0);
  }
}

TEST(InterpolatingResamplerTest, ResetEmptiesTheRing) {
  InterpolatingResampler resampler(Lagrange4, 2.0);
  for (int i = 0; i < 50; ++i)
    resampler.write(1.0f);
  resampler.read();
  resampler.reset();
  EXPECT_EQ(resampler.writeIndex(), -1);
  EXPECT_EQ(resampler.readPosition(), 0.0);
  EXPECT_DOUBLE_EQ(resampler.positionAfterLastRead(), -0.5);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(resampler.read(), 0.0f);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
