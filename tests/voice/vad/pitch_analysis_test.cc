#include "voice/vad/pitch_analysis.h"

#include <math.h>

#include <cmath>

#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr size_t kJacobianLength = kPitchFrameLength + kPitchLookAhead;

TEST(PitchAnalysisTest, QuadraticPeakRefinesHalfAStep) {
  const double t[3][3] = {
      {-1.25, -0.25, -0.25}, {-0.25, 0.75, 0.75}, {-0.25, 0.75, 0.75}};
  double d1 = 9.0;
  double d2 = 9.0;
  EXPECT_DOUBLE_EQ(1.0, QuadraticPeakFromGrid(t, &d1, &d2));
  EXPECT_DOUBLE_EQ(0.5, d1);
  EXPECT_DOUBLE_EQ(0.0, d2);
}

TEST(PitchAnalysisTest, QuadraticPeakKeepsAFlatPeak) {
  // A flat grid is not positive definite: no refinement.
  const double t[3][3] = {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}};
  double d1 = 9.0;
  double d2 = 9.0;
  EXPECT_DOUBLE_EQ(1.0, QuadraticPeakFromGrid(t, &d1, &d2));
  EXPECT_EQ(0.0, d1);
  EXPECT_EQ(0.0, d2);
}

std::vector<double> Noise(size_t n, uint32_t seed, double sigma) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> dist(0.0, sigma);
  std::vector<double> x(n);
  for (auto& v : x)
    v = dist(rng);
  return x;
}

// A lag jump beyond x1.5 (or below x0.67) of the previous frame's last lag
// starts the frame at the new lag and gain instead of gliding to them.
TEST(PitchAnalysisTest, LagJumpRestartsTheInterpolation) {
  const std::vector<double> x = Noise(kPitchFrameLength, 5, 1000.0);
  const double lags[4] = {100.0, 100.0, 104.0, 104.0};
  const double gains[4] = {0.3, 0.3, 0.35, 0.35};
  PitchFilterState jumped;  // old lag 50: 100 is a jump
  jumped.old_gain = 0.1;
  PitchFilterState started;
  started.old_lag = 100.0;
  started.old_gain = 0.3;
  const std::vector<double> past = Noise(kPitchBufferLength, 6, 1000.0);
  std::copy(past.begin(), past.end(), jumped.buffer);
  std::copy(past.begin(), past.end(), started.buffer);
  std::vector<double> y1(kPitchFrameLength);
  std::vector<double> y2(kPitchFrameLength);
  PitchPreFilter(x.data(), &jumped, lags, gains, PitchFilterMode::PreFilter,
                 y1.data(), nullptr);
  PitchPreFilter(x.data(), &started, lags, gains, PitchFilterMode::PreFilter,
                 y2.data(), nullptr);
  EXPECT_EQ(y2, y1);
  EXPECT_EQ(104.0, jumped.old_lag);
  EXPECT_EQ(0.35, jumped.old_gain);

  // Within the range it glides: the outputs differ.
  PitchFilterState glide;
  glide.old_lag = 80.0;
  glide.old_gain = 0.3;
  std::copy(past.begin(), past.end(), glide.buffer);
  PitchPreFilter(x.data(), &glide, lags, gains, PitchFilterMode::PreFilter,
                 y1.data(), nullptr);
  EXPECT_NE(y2, y1);
}

// lag + 1.5 an odd integer rounds the fraction to 8, one past the table:
// it is the same delay as fraction 0 one sample nearer, so the output joins
// the lags just below it.
TEST(PitchAnalysisTest, FractionEightIsTheSameDelayAsRowZero) {
  const std::vector<double> x = Noise(kJacobianLength, 9, 1000.0);
  for (double lag : {49.5, 69.5, 121.5}) {
    const double below = lag - 1e-9;
    const double gains[4] = {0.4, 0.4, 0.4, 0.4};
    std::vector<double> y_at(kPitchFrameLength);
    std::vector<double> y_below(kPitchFrameLength);
    for (double l : {lag, below}) {
      PitchFilterState state;
      for (size_t i = 0; i < kPitchBufferLength; ++i)
        state.buffer[i] = x[(i * 7) % x.size()];
      state.old_lag = l;
      state.old_gain = 0.4;
      const double lags[4] = {l, l, l, l};
      PitchPreFilter(x.data(), &state, lags, gains, PitchFilterMode::PreFilter,
                     l == lag ? y_at.data() : y_below.data(), nullptr);
    }
    for (size_t i = 0; i < kPitchFrameLength; ++i)
      ASSERT_NEAR(y_below[i], y_at[i], 1e-6) << "lag " << lag << " at " << i;
  }
}

// The Jacobian mode leaves the state alone and its derivatives match finite
// differences of the output in each gain.
TEST(PitchAnalysisTest, GainJacobianMatchesFiniteDifferences) {
  const std::vector<double> x = Noise(kJacobianLength, 21, 1000.0);
  PitchFilterState state;
  state.old_lag = 60.0;
  state.old_gain = 0.2;
  for (size_t i = 0; i < kPitchBufferLength; ++i)
    state.buffer[i] = x[(i * 3) % x.size()];
  const double lags[4] = {62.0, 62.0, 64.5, 64.5};
  double gains[4] = {0.25, 0.3, 0.2, 0.35};
  std::vector<double> y(kJacobianLength);
  double dy[kPitchSubframes][kJacobianLength];
  const PitchFilterState before = state;
  PitchPreFilter(x.data(), &state, lags, gains, PitchFilterMode::GainJacobian,
                 y.data(), dy);
  EXPECT_EQ(before.old_lag, state.old_lag);
  EXPECT_EQ(before.old_gain, state.old_gain);
  for (size_t i = 0; i < kPitchBufferLength; ++i)
    ASSERT_EQ(before.buffer[i], state.buffer[i]);

  const double h = 1e-6;
  for (size_t k = 0; k < kPitchSubframes; ++k) {
    double g[4] = {gains[0], gains[1], gains[2], gains[3]};
    g[k] += h;
    std::vector<double> y_h(kJacobianLength);
    double unused[kPitchSubframes][kJacobianLength];
    PitchPreFilter(x.data(), &state, lags, g, PitchFilterMode::GainJacobian,
                   y_h.data(), unused);
    double worst = 0.0;
    double scale = 0.0;
    for (size_t n = 0; n < kJacobianLength; ++n) {
      const double numeric = (y_h[n] - y[n]) / h;
      worst = std::max(worst, std::abs(numeric - dy[k][n]));
      scale = std::max(scale, std::abs(numeric));
    }
    EXPECT_LT(worst, 1e-3 * scale + 1e-3) << "gain " << k;
  }
}

// Lags stay in 20..140 and gains in 0..0.45 whatever the input.
TEST(PitchAnalysisTest, LagsAndGainsStayInRange) {
  PitchAnalysisState state;
  HalfBandSplitState split;
  std::mt19937 rng(4);
  for (int frame = 0; frame < 60; ++frame) {
    std::vector<float> in(2 * kPitchFrameLength);
    const int kind = frame % 3;
    for (size_t i = 0; i < in.size(); ++i) {
      const double t = static_cast<double>(frame * 480 + i) / 16000.0;
      double v = 0.0;
      if (kind == 0)
        v = std::normal_distribution<double>(0.0, 3000.0)(rng);
      else if (kind == 1)
        v = 8000.0 * (2.0 * fmod(97.0 * t, 1.0) - 1.0);  // deep voice
      else
        v = 6000.0 * sin(2.0 * 3.14159265358979 * 390.0 * t);  // high tone
      in[i] = static_cast<float>(v);
    }
    double low[kPitchFrameLength];
    SplitLowBand(in.data(), &split, low);
    double lags[4];
    double gains[4];
    AnalyzePitch(low, &state, lags, gains);
    for (int k = 0; k < 4; ++k) {
      ASSERT_GE(lags[k], 20.0) << frame;
      ASSERT_LE(lags[k], 140.0) << frame;
      ASSERT_GE(gains[k], 0.0) << frame;
      ASSERT_LE(gains[k], 0.45) << frame;
      ASSERT_TRUE(std::isfinite(lags[k]) && std::isfinite(gains[k]));
    }
    EXPECT_EQ(lags[0], lags[1]);
    EXPECT_EQ(lags[2], lags[3]);
  }
}

// A frame without energy in the band leaves nothing to fit: the gains are
// 0, not NaN, and the state stays usable for the next frames.
TEST(PitchAnalysisTest, EmptyBandKeepsTheStateFinite) {
  PitchAnalysisState state;
  const std::vector<double> zero(kPitchFrameLength, 0.0);
  double lags[4];
  double gains[4];
  for (int frame = 0; frame < 2; ++frame) {
    AnalyzePitch(zero.data(), &state, lags, gains);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(0.0, gains[k]) << frame;
  }
  EXPECT_TRUE(std::isfinite(state.weighted_pitch_filter.old_gain));
  const std::vector<double> x = Noise(kPitchFrameLength, 12, 2000.0);
  AnalyzePitch(x.data(), &state, lags, gains);
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(std::isfinite(gains[k]));
}

// The low band keeps a 1 kHz tone and removes a 6 kHz one.
TEST(PitchAnalysisTest, SplitLowBandKeepsTheLowerHalf) {
  for (double f : {1000.0, 6000.0}) {
    HalfBandSplitState split;
    double energy = 0.0;
    for (int frame = 0; frame < 10; ++frame) {
      std::vector<float> in(2 * kPitchFrameLength);
      for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(1000.0 * sin(2.0 * 3.14159265358979 * f *
                                                (frame * 480 + i) / 16000.0));
      }
      double low[kPitchFrameLength];
      SplitLowBand(in.data(), &split, low);
      if (frame >= 5) {
        for (double v : low)
          energy += v * v;
      }
    }
    const double rms = sqrt(energy / (5 * kPitchFrameLength));
    if (f < 4000.0)
      EXPECT_NEAR(1000.0 / sqrt(2.0), rms, 60.0);
    else
      EXPECT_LT(rms, 50.0);
  }
}

}  // namespace
}  // namespace nbr
