// The SILK encoder's windowing and correlation routines against plain
// floating-point sums.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/silk/lpc_analysis.h"
#include "gtest/gtest.h"

namespace silk_correlation_analysis_test {

std::vector<int16_t> Noise(int n, int amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  std::vector<int16_t> x(n);
  double lp = 0;
  for (auto& v : x) {
    lp = 0.7 * lp + d(rng);  // coloured, so that the lags differ
    v = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, lp)));
  }
  return x;
}

class SilkSineWindowTest : public ::testing::TestWithParam<int> {};

TEST_P(SilkSineWindowTest, RisingAndFallingQuarterSines) {
  const int length = GetParam();
  std::vector<int16_t> ones(length, 10000), out(length);
  tarsi_silk::apply_sine_window(out.data(), ones.data(), 1, length);
  for (int n = 0; n < length; n++) {
    const double w = std::sin((n + 1) * M_PI / (2.0 * (length + 1)));
    EXPECT_NEAR(out[n], 10000 * w, 300) << "rising " << n;
  }
  tarsi_silk::apply_sine_window(out.data(), ones.data(), 2, length);
  for (int n = 0; n < length; n++) {
    const double w = std::cos((n + 1) * M_PI / (2.0 * (length + 1)));
    EXPECT_NEAR(out[n], 10000 * w, 300) << "falling " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths,
                         SilkSineWindowTest,
                         ::testing::Values(16, 40, 80, 120));

TEST(SilkSineWindowDeathTest, BadLengthsStop) {
  std::vector<int16_t> x(128, 1), y(128);
  EXPECT_DEATH(tarsi_silk::apply_sine_window(y.data(), x.data(), 1, 124),
               "length >= 16 && length <= 120");
  EXPECT_DEATH(tarsi_silk::apply_sine_window(y.data(), x.data(), 1, 42),
               "\\( length & 3 \\) == 0");
  EXPECT_DEATH(tarsi_silk::apply_sine_window(y.data(), x.data(), 3, 40),
               "win_type == 1 \\|\\| win_type == 2");
}

struct WarpCase {
  int amplitude;
  int order;
};

class SilkWarpedAutocorrTest : public ::testing::TestWithParam<WarpCase> {};

TEST_P(SilkWarpedAutocorrTest, UnwarpedEqualsPlainAutocorrelation) {
  const WarpCase k = GetParam();
  const auto x = Noise(320, k.amplitude, k.order);
  std::vector<int32_t> corr(k.order + 1);
  int scale = 0;
  tarsi_silk::warped_autocorrelation(corr.data(), &scale, x.data(), 0, 320,
                                     k.order);
  double c0 = 0;
  for (int n = 0; n < 320; n++)
    c0 += static_cast<double>(x[n]) * x[n];
  for (int lag = 0; lag <= k.order; lag++) {
    double c = 0;
    for (int n = lag; n < 320; n++)
      c += static_cast<double>(x[n]) * x[n - lag];
    EXPECT_NEAR(std::ldexp(corr[lag], scale), c, 1e-3 * c0) << "lag " << lag;
  }
  // Warping leaves lag 0 (the energy) alone.
  tarsi_silk::warped_autocorrelation(corr.data(), &scale, x.data(), 983 * 16,
                                     320, k.order);
  EXPECT_NEAR(std::ldexp(corr[0], scale), c0, 1e-3 * c0);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SilkWarpedAutocorrTest,
                         ::testing::Values(WarpCase{30, 12},
                                           WarpCase{3000, 16},
                                           WarpCase{9000, 24}));

TEST(SilkWarpedAutocorrDeathTest, OddOrderStops) {
  std::vector<int16_t> x(64, 1);
  int32_t corr[20];
  int scale;
  EXPECT_DEATH(
      tarsi_silk::warped_autocorrelation(corr, &scale, x.data(), 0, 64, 11),
      "\\( order & 1 \\) == 0");
}

class SilkCorrMatrixTest : public ::testing::TestWithParam<int> {};

// Quiet input needs no shift; loud input is summed with a right shift.
TEST_P(SilkCorrMatrixTest, MatrixAndVectorMatchPlainSums) {
  const int amplitude = GetParam();
  constexpr int kLen = 80;
  constexpr int kOrder = 5;
  const auto x = Noise(kLen + kOrder - 1, amplitude, 5);
  const auto t = Noise(kLen, amplitude, 6);
  int32_t xx[kOrder * kOrder];
  int32_t nrg;
  int rshifts;
  tarsi_silk::correlation_matrix(x.data(), kLen, kOrder, xx, &nrg, &rshifts, 0);
  int32_t xt[kOrder];
  tarsi_silk::correlation_vector(x.data(), t.data(), kLen, kOrder, xt, rshifts,
                                 0);
  // Column j of the lagged input starts at x[order - 1 - j].
  double scale = std::ldexp(1.0, rshifts);
  double diag0 = 0;
  for (int n = 0; n < kLen; n++)
    diag0 += static_cast<double>(x[kOrder - 1 + n]) * x[kOrder - 1 + n];
  for (int i = 0; i < kOrder; i++) {
    for (int j = 0; j < kOrder; j++) {
      double s = 0;
      for (int n = 0; n < kLen; n++)
        s += static_cast<double>(x[kOrder - 1 - i + n]) * x[kOrder - 1 - j + n];
      EXPECT_NEAR(xx[i * kOrder + j] * scale, s, 1e-3 * diag0 + kLen * scale)
          << i << "," << j;
    }
    double v = 0;
    for (int n = 0; n < kLen; n++)
      v += static_cast<double>(x[kOrder - 1 - i + n]) * t[n];
    EXPECT_NEAR(xt[i] * scale, v, 1e-3 * diag0 + kLen * scale) << i;
  }
  if (amplitude > 10000)
    EXPECT_GT(rshifts, 0);
  else
    EXPECT_EQ(rshifts, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels,
                         SilkCorrMatrixTest,
                         ::testing::Values(200, 30000));

TEST(SilkResidualEnergyTest, EnergyTimesSquaredGain) {
  constexpr int kSub = 40;
  constexpr int kOrder = 10;
  const auto x = Noise(4 * (kSub + kOrder), 2000, 9);
  int16_t a[2][16];
  std::memset(a, 0, sizeof(a));
  a[1][0] = 2048;  // second half: 0.5 z^-1
  const int32_t gains[4] = {1 << 16, 3 << 16, 5 << 15, 20 << 16};
  int32_t nrgs[4];
  int q[4];
  tarsi_silk::residual_energy(nrgs, q, x.data(), a, gains, kSub, 4, kOrder, 0);
  for (int s = 0; s < 4; s++) {
    // Subframe s starts after its order samples of history.
    const int start = s * (kSub + kOrder) + kOrder;
    double e = 0;
    for (int n = 0; n < kSub; n++) {
      double r = x[start + n];
      if (s >= 2)
        r -= 0.5 * x[start + n - 1];
      e += r * r;
    }
    const double g = gains[s];
    const double expected = e * g * g;
    EXPECT_NEAR(std::ldexp(nrgs[s], -q[s]) / expected, 1.0, 2e-3) << s;
  }
}

TEST(SilkResidualEnergyDeathTest, ThreeSubframesStop) {
  std::vector<int16_t> x(400, 1);
  int16_t a[2][16] = {};
  const int32_t gains[4] = {65536, 65536, 65536, 65536};
  int32_t nrgs[4];
  int q[4];
  EXPECT_DEATH(
      tarsi_silk::residual_energy(nrgs, q, x.data(), a, gains, 40, 3, 10, 0),
      "MAX_NB_SUBFR");
}

}  // namespace silk_correlation_analysis_test
