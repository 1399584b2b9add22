#include "voice/signal/spl_real_fft.h"

#include <cmath>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

struct FftTables {
  explicit FftTables(size_t n) : ip(2 + 64, 0), w(n / 2 + 1, -7.0f) {}
  std::vector<size_t> ip;
  std::vector<float> w;
};

TEST(SplRealFftTest, TwoPointsWriteNoTable) {
  FftTables t(2);
  float a[2] = {3.0f, 1.0f};
  SplRealFft(2, 1, a, t.ip.data(), t.w.data());
  EXPECT_EQ(4.0f, a[0]);
  EXPECT_EQ(2.0f, a[1]);
  EXPECT_EQ(0u, t.ip[0]);
  EXPECT_EQ(1u, t.ip[1]);
  EXPECT_EQ(-7.0f, t.w[0]);
}

TEST(SplRealFftTest, LengthsOtherThanPowersOfTwoChangeNothing) {
  for (size_t n : {0u, 1u, 6u, 12u, 100u}) {
    FftTables t(128);
    std::vector<float> a(n + 1, 3.0f);
    SplRealFft(n, 1, a.data(), t.ip.data(), t.w.data());
    SplRealFft(n, -1, a.data(), t.ip.data(), t.w.data());
    for (float v : a)
      EXPECT_EQ(3.0f, v) << n;
    EXPECT_EQ(0u, t.ip[0]);
    EXPECT_EQ(0u, t.ip[1]);
  }
}

TEST(SplRealFftTest, ImpulsesAndThePlusSineConvention) {
  for (size_t n : {4u, 8u, 16u, 64u, 512u}) {
    SCOPED_TRACE(n);
    FftTables t(n);
    std::vector<float> a(n, 0.0f);
    a[0] = 1.0f;
    SplRealFft(n, 1, a.data(), t.ip.data(), t.w.data());
    EXPECT_NEAR(1.0f, a[0], 1e-6);
    EXPECT_NEAR(1.0f, a[1], 1e-6);
    for (size_t k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(1.0f, a[2 * k], 1e-6);
      EXPECT_NEAR(0.0f, a[2 * k + 1], 1e-6);
    }
    std::fill(a.begin(), a.end(), 0.0f);
    a[1] = 1.0f;
    SplRealFft(n, 1, a.data(), t.ip.data(), t.w.data());
    EXPECT_NEAR(-1.0f, a[1], 1e-6);  // R[n/2]
    EXPECT_NEAR(std::sin(2 * M_PI / n), a[3], 1e-6);
    EXPECT_GT(a[3], 0.0f);
  }
}

TEST(SplRealFftTest, ForwardThenInverseScalesByHalfTheLength) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> d(-1, 1);
  for (size_t n = 2; n <= 2048; n *= 2) {
    SCOPED_TRACE(n);
    FftTables t(n);
    std::vector<float> a(n);
    for (auto& v : a)
      v = d(rng);
    const std::vector<float> original = a;
    SplRealFft(n, 1, a.data(), t.ip.data(), t.w.data());
    SplRealFft(n, -1, a.data(), t.ip.data(), t.w.data());
    for (size_t j = 0; j < n; ++j) {
      ASSERT_NEAR(original[j] * n / 2, a[j], 1e-5 * n) << j;
    }
  }
}

TEST(SplRealFftTest, SecondCallOfTheSameSizeKeepsTheTables) {
  FftTables t(512);
  std::vector<float> a(512, 0.0f);
  SplRealFft(512, 1, a.data(), t.ip.data(), t.w.data());
  EXPECT_EQ(128u, t.ip[0]);
  EXPECT_EQ(128u, t.ip[1]);
  const std::vector<float> w = t.w;
  a[5] = 1.0f;
  SplRealFft(512, 1, a.data(), t.ip.data(), t.w.data());
  EXPECT_EQ(128u, t.ip[0]);
  EXPECT_EQ(128u, t.ip[1]);
  EXPECT_EQ(w, t.w);
}

}  // namespace
}  // namespace nbr
