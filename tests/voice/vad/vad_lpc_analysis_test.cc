#include "voice/vad/vad_lpc_analysis.h"

#include <math.h>

#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(VadLpcAnalysisTest, AutoCorrelationSumsEachProductOnce) {
  const double x[4] = {1.0, 2.0, -1.0, 3.0};
  double r[3];
  AutoCorrelation(r, x, 4, 2);
  EXPECT_DOUBLE_EQ(15.0, r[0]);  // 1 + 4 + 1 + 9
  EXPECT_DOUBLE_EQ(-3.0, r[1]);  // 2 - 2 - 3
  EXPECT_DOUBLE_EQ(5.0, r[2]);   // -1 + 6
}

TEST(VadLpcAnalysisTest, LevinsonDurbinOfZeroEnergyIsTrivial) {
  const double r[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  double a[5] = {9, 9, 9, 9, 9};
  double k[4] = {9, 9, 9, 9};
  EXPECT_EQ(0.0, LevinsonDurbin(a, k, r, 4));
  EXPECT_EQ(1.0, a[0]);
  for (int i = 1; i < 5; ++i)
    EXPECT_EQ(0.0, a[i]);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(0.0, k[i]);
}

// The predictor of an AR(2) process from its exact autocorrelation is the
// process's own polynomial, with zero higher coefficients, and the error is
// the innovation variance.
TEST(VadLpcAnalysisTest, LevinsonDurbinRecoversAnAutoregressiveProcess) {
  const double a1 = -1.6;
  const double a2 = 0.81;
  // Yule-Walker autocorrelation of x[n] = -a1 x[n-1] - a2 x[n-2] + e[n] with
  // unit innovation variance.
  std::vector<double> r(7);
  const double rho1 = -a1 / (1.0 + a2);
  r[0] = 1.0 / (1.0 - (-a1) * rho1 - (-a2) * ((-a1) * rho1 + (-a2)));
  r[1] = rho1 * r[0];
  for (size_t k = 2; k < r.size(); ++k)
    r[k] = -a1 * r[k - 1] - a2 * r[k - 2];
  double a[7];
  double k[6];
  const double error = LevinsonDurbin(a, k, r.data(), 6);
  EXPECT_NEAR(1.0, a[0], 1e-12);
  EXPECT_NEAR(a1, a[1], 1e-9);
  EXPECT_NEAR(a2, a[2], 1e-9);
  for (int i = 3; i < 7; ++i)
    EXPECT_NEAR(0.0, a[i], 1e-9);
  EXPECT_NEAR(1.0, error, 1e-9);
  EXPECT_NEAR(a2, k[1], 1e-9);
}

}  // namespace
}  // namespace nbr
