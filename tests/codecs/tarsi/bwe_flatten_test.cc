#include "codecs/tarsi/celt/bwe_flatten.h"

#include <cmath>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace bwe_flatten_test {

// A spectrum from 160 to 800 made by an all-pole filter across frequency,
// which the predictor must find and flatten.
std::vector<int32_t> ColouredLines(double pole, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 1 << 20);
  std::vector<int32_t> lines(BWE_FLATTEN_LINES);
  double prev = 0;
  for (auto& v : lines) {
    prev = noise(rng) + pole * prev;
    v = static_cast<int32_t>(prev);
  }
  return lines;
}

double FlatnessRatio(const int32_t* x, int n) {
  double e = 0, r = 0;
  for (int i = 1; i < n; i++) {
    e += double(x[i]) * x[i];
    r += double(x[i]) * x[i - 1];
  }
  return r / e;
}

TEST(BweFlattenTest, DetectsAndRemovesCorrelationAcrossLines) {
  std::vector<int32_t> lines = ColouredLines(0.9, 1);
  int16_t A[8] = {0}, q_a = 0, gain = 0, order = 0;
  ASSERT_EQ(
      flatten_detect(lines.data(), 320, 800, 8, A, &q_a, &gain, &order, 38), 1);
  EXPECT_EQ(order, 8);
  EXPECT_EQ(A[0], 1 << q_a);         // leading coefficient 1.0
  EXPECT_LT(A[1], -(1 << q_a) / 2);  // about -0.9
  EXPECT_GT(gain, 3 * 128);          // a strong prediction gain (Q7)
  std::vector<int32_t> spectrum(800, 0);
  for (int k = 160; k < 800; k++)
    spectrum[k] = lines[k - 160];
  const double before = FlatnessRatio(spectrum.data() + 320, 480);
  flatten_apply(spectrum.data(), 320, 800, A, q_a, order);
  const double after = FlatnessRatio(spectrum.data() + 320, 480);
  EXPECT_GT(before, 0.8);
  EXPECT_LT(std::fabs(after), 0.2);
  // The first line of the range has no earlier line: unchanged.
  EXPECT_EQ(spectrum[320], lines[160]);
}

TEST(BweFlattenTest, WhiteLinesGiveGainNearOne) {
  std::vector<int32_t> lines = ColouredLines(0.0, 2);
  int16_t A[8] = {0}, q_a = 0, gain = 0, order = 0;
  ASSERT_EQ(
      flatten_detect(lines.data(), 320, 800, 8, A, &q_a, &gain, &order, 38), 1);
  EXPECT_GT(gain, 100);
  EXPECT_LT(gain, 180);
}

TEST(BweFlattenTest, SilentThirdGivesUpAndKeepsOutputs) {
  std::vector<int32_t> lines = ColouredLines(0.5, 3);
  for (int k = 320 + 160; k < 320 + 320; k++)
    lines[k - 160] = 0;
  int16_t A[8] = {5, 5, 5, 5, 5, 5, 5, 5}, q_a = 9, gain = 0, order = 0;
  EXPECT_EQ(
      flatten_detect(lines.data(), 320, 800, 8, A, &q_a, &gain, &order, 38), 1);
  EXPECT_EQ(order, 0);
  EXPECT_EQ(gain, 0);
  EXPECT_EQ(q_a, 9);
  EXPECT_EQ(A[3], 5);
  EXPECT_EQ(
      flatten_detect(lines.data(), 320, 800, 0, A, &q_a, &gain, &order, 38), 0);
  // Order 0 and 1 leave the lines alone.
  std::vector<int32_t> x(lines.begin(), lines.end());
  flatten_apply(x.data(), 10, 100, A, 14, 0);
  flatten_apply(x.data(), 10, 100, A, 14, 1);
  EXPECT_EQ(x, lines);
}

TEST(BweFlattenTest, SchurWithOneCoefficientKeepsTheEnergy) {
  int32_t r[2] = {1 << 20, 1 << 19};
  int16_t k[1];
  int32_t e[2];
  const int32_t residual = schur_parcor(r, k, e, 1);
  EXPECT_EQ(residual, e[0]);
  EXPECT_NEAR(k[0], -16384, 2);
  EXPECT_NEAR(e[1] / double(1 << 20), 0.75, 0.01);
}

TEST(BweFlattenTest, SchurMatchesLevinsonOnAKnownSequence) {
  // Autocorrelation of an AR(1) process with coefficient 0.5.
  int32_t r[5];
  for (int i = 0; i < 5; i++)
    r[i] = static_cast<int32_t>((1 << 24) * std::pow(0.5, i));
  int16_t k[4];
  int32_t e[5];
  schur_parcor(r, k, e, 4);
  EXPECT_NEAR(k[0] / 32768.0, -0.5, 1e-3);
  for (int i = 1; i < 4; i++)
    EXPECT_NEAR(k[i] / 32768.0, 0.0, 2e-3) << i;
  EXPECT_NEAR(e[4] / double(1 << 24), 0.75, 0.01);
}

}  // namespace bwe_flatten_test
