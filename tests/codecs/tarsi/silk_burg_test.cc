// Burg analysis of the SILK encoder on known autoregressive signals.
#include <cmath>
#include <random>
#include <vector>

#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "gtest/gtest.h"

namespace silk_burg_test {

// x[n] = 1.3 x[n-1] - 0.6 x[n-2] + e[n], scaled to the given level.
std::vector<int16_t> Ar2(int n, double level, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<double> y(n + 100, 0.0);
  for (int i = 2; i < n + 100; i++)
    y[i] = 1.3 * y[i - 1] - 0.6 * y[i - 2] + e(rng);
  std::vector<int16_t> x(n);
  for (int i = 0; i < n; i++)
    x[i] = static_cast<int16_t>(std::lround(level * y[i + 100]));
  return x;
}

// Floating-point Burg analysis over the same stacked subframes: the
// model the fixed-point analysis approximates. Returns predictor
// coefficients (x[n] ~ sum a[i] x[n - 1 - i]).
std::vector<double> FloatBurg(const std::vector<int16_t>& x,
                              int subfr_length,
                              int nb_subfr,
                              int order) {
  std::vector<std::vector<double>> f(nb_subfr), b(nb_subfr);
  for (int s = 0; s < nb_subfr; s++) {
    f[s].assign(x.begin() + s * subfr_length,
                x.begin() + (s + 1) * subfr_length);
    b[s] = f[s];
  }
  std::vector<double> a;
  for (int m = 0; m < order; m++) {
    double num = 0, den = 0;
    for (int s = 0; s < nb_subfr; s++) {
      for (int n = m + 1; n < subfr_length; n++) {
        num += -2 * f[s][n] * b[s][n - 1];
        den += f[s][n] * f[s][n] + b[s][n - 1] * b[s][n - 1];
      }
    }
    const double k = num / den;
    std::vector<double> next(m + 1);
    for (int i = 0; i < m; i++)
      next[i] = a[i] + k * a[m - 1 - i];
    next[m] = k;
    a = next;
    for (int s = 0; s < nb_subfr; s++) {
      for (int n = subfr_length - 1; n >= m + 1; n--) {
        const double ff = f[s][n];
        const double bb = b[s][n - 1];
        f[s][n] = ff + k * bb;
        b[s][n] = bb + k * ff;
      }
    }
  }
  for (double& v : a)
    v = -v;
  return a;
}

struct BurgCase {
  double level;  // from quiet (left-shifted sums) to loud (right-shifted)
  int order;
  int subfr_length;
  int nb_subfr;
};

class SilkBurgTest : public ::testing::TestWithParam<BurgCase> {};

TEST_P(SilkBurgTest, MatchesFloatingPointBurg) {
  const BurgCase k = GetParam();
  const auto x = Ar2(k.subfr_length * k.nb_subfr, k.level, 3);
  std::vector<int32_t> a(k.order);
  int32_t nrg;
  int nrg_q;
  tarsi_silk::burg_lpc_analysis(&nrg, &nrg_q, a.data(), x.data(),
                                (1 << 30) / 1000, k.subfr_length, k.nb_subfr,
                                k.order, 0);
  const auto model = FloatBurg(x, k.subfr_length, k.nb_subfr, k.order);
  for (int i = 0; i < k.order; i++)
    EXPECT_NEAR(a[i] / 65536.0, model[i], 0.02) << i;
  // The first two are the generating filter's.
  EXPECT_NEAR(a[0] / 65536.0, 1.3, 0.1);
  EXPECT_NEAR(a[1] / 65536.0, -0.6, 0.1);
  // Residual energy: the innovation's energy over the predicted samples.
  double res = 0;
  for (int s = 0; s < k.nb_subfr; s++) {
    for (int n = s * k.subfr_length + k.order; n < (s + 1) * k.subfr_length;
         n++) {
      double r = x[n];
      for (int i = 0; i < k.order; i++)
        r -= a[i] / 65536.0 * x[n - 1 - i];
      res += r * r;
    }
  }
  EXPECT_NEAR(std::ldexp(nrg, -nrg_q) / res, 1.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SilkBurgTest,
                         ::testing::Values(BurgCase{2.0, 10, 96, 4},
                                           BurgCase{40.0, 16, 96, 4},
                                           BurgCase{1500.0, 16, 96, 4},
                                           BurgCase{300.0, 10, 80, 2},
                                           BurgCase{300.0, 24, 96, 4}));

TEST(SilkBurgGainTest, PredictionGainIsHeldAtTheLimit) {
  // A pure tone is almost perfectly predictable: the limit decides.
  std::vector<int16_t> x(384);
  for (int i = 0; i < 384; i++)
    x[i] = static_cast<int16_t>(10000 * std::sin(0.3 * i));
  std::vector<int32_t> a(16);
  int32_t nrg;
  int nrg_q;
  const int32_t min_inv_gain_q30 = (1 << 30) / 100;  // gain at most 100
  tarsi_silk::burg_lpc_analysis(&nrg, &nrg_q, a.data(), x.data(),
                                min_inv_gain_q30, 96, 4, 16, 0);
  std::vector<int16_t> a_q12(16);
  for (int i = 0; i < 16; i++)
    a_q12[i] = static_cast<int16_t>(a[i] >> 4);
  const int32_t inv_gain =
      tarsi_silk::inverse_prediction_gain_q12(a_q12.data(), 16);
  EXPECT_NEAR(inv_gain / static_cast<double>(1 << 30), 0.01, 0.003);
  EXPECT_GT(nrg, 0);
}

TEST(SilkBurgDeathTest, MoreThan384SamplesStop) {
  std::vector<int16_t> x(4 * 97, 1);
  int32_t a[16];
  int32_t nrg;
  int nrg_q;
  EXPECT_DEATH(tarsi_silk::burg_lpc_analysis(&nrg, &nrg_q, a, x.data(), 1 << 20,
                                             97, 4, 16, 0),
               "subfr_length \\* nb_subfr <= MAX_FRAME_SIZE");
}

}  // namespace silk_burg_test
