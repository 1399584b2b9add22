#include "codecs/tarsi/celt/bwe_ops.h"

#include <cmath>
#include <random>

#include "gtest/gtest.h"

namespace bwe_ops_test {

double MantExp32(int32_t m, int e) {
  return m / 2147483648.0 * std::ldexp(1.0, e);
}

TEST(BweOpsTest, NormOfEdgeValues) {
  EXPECT_EQ(bwe_norm(0), 0);
  EXPECT_EQ(bwe_norm(-1), 31);
  EXPECT_EQ(bwe_norm(1), 30);
  EXPECT_EQ(bwe_norm(0x40000000), 0);
  EXPECT_EQ(bwe_norm(INT32_MIN), 0);
  EXPECT_EQ(bwe_norm(-0x40000000), 1);
  EXPECT_EQ(bwe_norm16(0), 0);
  EXPECT_EQ(bwe_norm16(-1), 15);
  EXPECT_EQ(bwe_norm16(1), 14);
  EXPECT_EQ(bwe_norm16(0x4000), 0);
}

TEST(BweOpsTest, DivisionExamples) {
  struct Case {
    int32_t a, b;
    int16_t q, s;
  };
  const Case by32[] = {
      {7, 100, 18350, -3}, {100, 7, 29257, 4}, {16384, 0x40000000, 16384, -15}};
  for (const Case& c : by32) {
    int16_t s = 99;
    EXPECT_EQ(div32_by32(c.a, c.b, &s), c.q) << c.a << "/" << c.b;
    EXPECT_EQ(s, c.s);
  }
  int16_t s = 99;
  EXPECT_EQ(div32_by32(0, 5, &s), 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(div32_by16(100, 7, &s), 14628);
  EXPECT_EQ(s, -11);
  EXPECT_EQ(div32_by16(5, 10, &s), 16384);
  EXPECT_EQ(s, -16);
  EXPECT_EQ(div32_by16(0, 10, &s), 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(div32_by16(-100, 7, &s), -14628);
  EXPECT_EQ(div32_frac(0x20000000, 0x40000000), 16384);
  EXPECT_EQ(div32_frac(0, 0x40000000), 0);
  EXPECT_EQ(div32_frac(0x40000000, 0x40000000), 32767);
  EXPECT_EQ(div32_frac(-0x20000000, 0x40000000), -16384);
  EXPECT_EQ(div32_frac(0, 0), 32767);  // never a division by zero
  EXPECT_EQ(div32_frac(INT32_MIN, INT32_MIN), 32767);
}

TEST(BweOpsTest, DivisionsAgreeWithRealQuotients) {
  std::mt19937 rng(4);
  for (int i = 0; i < 20000; i++) {
    const int32_t a = static_cast<int32_t>(rng() >> (rng() % 31)) | 1;
    const int32_t b = static_cast<int32_t>(rng() >> (rng() % 31)) | 1;
    int16_t s;
    const int16_t q = div32_by32(a, b, &s);
    EXPECT_NEAR(q / 32768.0 * std::ldexp(1.0, s), double(a) / b,
                std::fabs(double(a) / b) * 2e-4 + 1e-9);
    const int16_t y = static_cast<int16_t>((b & 0x7FFF) | 1);
    const int16_t q16 = div32_by16(a, y, &s);
    EXPECT_NEAR(q16 * std::ldexp(1.0, s + 1), double(a) / y,
                std::fabs(double(a) / y) * 2e-4 + 1e-9);
  }
}

TEST(BweOpsTest, SplitProductAndCarrySums) {
  int32_t high;
  int16_t low;
  mul32x16_split(1000000, 2185, &high, &low);
  EXPECT_EQ(high, 66680);
  EXPECT_EQ(low, -6016);
  mul32x16_split(INT32_MIN, -32768, &high, &low);
  EXPECT_EQ(high, 0x7FFFFFFF);
  EXPECT_EQ(low, -1);
  // 64-bit sums of non-negative values, normalised.
  std::mt19937 rng(8);
  for (int trial = 0; trial < 2000; trial++) {
    int32_t hi = 0, lo = 0;
    uint64_t ref = 0;
    const int count = 1 + rng() % 300;
    for (int i = 0; i < count; i++) {
      const int32_t v = static_cast<int32_t>(rng() >> (1 + rng() % 31));
      int carry = 0;
      lo = add_with_carry(lo, v, &carry);
      hi = add_with_carry(hi, 0, &carry);
      ref += static_cast<uint64_t>(v);
    }
    int16_t e;
    int carry = 0;
    const int32_t m = normalize_carry_sum(hi, lo, &e, &carry);
    EXPECT_NEAR(MantExp32(m, e + 31) / double(ref), 1.0, 1e-8);
  }
  int16_t e;
  int carry = 0;
  EXPECT_EQ(normalize_carry_sum(0, 0, &e, &carry), 0);
  EXPECT_EQ(e, -32);
  EXPECT_EQ(normalize_carry_sum(-1, -1, &e, &carry), INT32_MIN);
  EXPECT_EQ(e, -31);
  EXPECT_EQ(carry, 1);
}

TEST(BweOpsTest, MantissaExponentSums) {
  int16_t sum;
  EXPECT_EQ(add_mant_exp16(16384, 2, 16384, 0, &sum), 2);
  EXPECT_EQ(sum, 20480);
  int16_t e;
  EXPECT_EQ(add_mant_exp32(0x40000000, 1, 0x40000000, 1, &e), 0x40000000);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(add_mant_exp32(0, 5, 0x40000000, 3, &e), 0x40000000);
  EXPECT_EQ(e, 3);
  EXPECT_EQ(add_mant_exp32(0x40000000, 3, -0x40000000, 3, &e), 0);
  EXPECT_EQ(e, 0);
  // Far-apart exponents keep the larger value.
  EXPECT_EQ(add_mant_exp16(16384, 40, 16384, 0, &sum), 40);
  EXPECT_EQ(sum, 16384);
}

TEST(BweOpsTest, PowerOfTwo) {
  int16_t e;
  EXPECT_EQ(pow2_mant_exp(0, 0, &e), 0x40000000);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(pow2_mant_exp(0x40000000, 1, &e), 0x40000000);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(pow2_mant_exp(INT32_MIN, 0, &e), 0x40000000);
  EXPECT_EQ(e, 0);
  const int32_t half = pow2_mant_exp(0x40000000, 0, &e);
  EXPECT_EQ(e, 2);
  EXPECT_NEAR(half / 2147483648.0, std::sqrt(2.0) / 4, 1e-6);
  std::mt19937 rng(2);
  for (int i = 0; i < 5000; i++) {
    const int32_t m = static_cast<int32_t>(rng());
    const int16_t ex = static_cast<int16_t>(static_cast<int>(rng() % 8) - 3);
    const double v = MantExp32(m, ex);
    const int32_t r = pow2_mant_exp(m, ex, &e);
    EXPECT_NEAR(MantExp32(r, e) / std::pow(2.0, v), 1.0, 1e-5) << v;
  }
}

TEST(BweOpsTest, RootsFollowTheirExponentRules) {
  std::mt19937 rng(6);
  for (int i = 0; i < 20000; i++) {
    const int32_t m = 0x40000000 + static_cast<int32_t>(rng() % 0x3FFF8000);
    const int16_t e = static_cast<int16_t>(static_cast<int>(rng() % 41) - 20);
    const double v = MantExp32(m, e);
    const int16_t se = static_cast<int16_t>((e * 16384 + 16384) >> 15);
    EXPECT_NEAR(MantExp32(sqrt_mant(m, e), se) / std::sqrt(v), 1.0, 2e-4);
    const int16_t ie = static_cast<int16_t>((-e >> 1) + 1);
    EXPECT_NEAR(MantExp32(inv_sqrt_mant(m, e), ie) * std::sqrt(v), 1.0, 2e-4);
    const int16_t m16 = static_cast<int16_t>(m >> 16);
    EXPECT_NEAR(sqrt_mant16(m16, e) / 32768.0 * std::ldexp(1.0, se) /
                    std::sqrt(m16 / 32768.0 * std::ldexp(1.0, e)),
                1.0, 2e-4);
  }
  // Mantissas next to 1.0 stay inside the tables.
  EXPECT_GT(sqrt_mant(0x7FFFFFFF, 0), 2130000000);
  EXPECT_GT(inv_sqrt_mant(0x7FFFFFFF, 1), 1500000000);
  EXPECT_GT(sqrt_mant16(0x7FFF, 0), 32000);
  // Values no normalised input has stay harmless.
  EXPECT_EQ(sqrt_mant(0, 0), 0);
  EXPECT_EQ(sqrt_mant(-5, 0), 0);
  EXPECT_GT(sqrt_mant(100, 0), 0);
}

TEST(BweOpsTest, PowerSpectrumAndBandEnergies) {
  int32_t x[16];
  for (int k = 0; k < 16; k++)
    x[k] = (k % 2 ? -1 : 1) * (1000 + 300 * k);
  x[3] = 0;
  int32_t p[16] = {0};
  int16_t pe;
  bwe_power_spectrum(2, 14, x, 19, p, &pe, 0);
  const int16_t s = bwe_headroom(x + 2, 12);
  EXPECT_EQ(pe, 2 * (19 - s) + 1);
  for (int k = 2; k < 14; k++) {
    const double v = std::round(x[k] * std::ldexp(1.0, s) / 65536.0);
    EXPECT_NEAR(p[k], v * v, 2 * std::fabs(v) + 1) << k;
  }
  const int16_t offsets[4] = {2, 6, 10, 14};
  int32_t E[3];
  int16_t Ee[3];
  bwe_band_energies(0, 3, offsets, p, pe, E, Ee);
  for (int b = 0; b < 3; b++) {
    double sum = 0;
    for (int k = offsets[b]; k < offsets[b + 1]; k++)
      sum += p[k];
    EXPECT_NEAR(MantExp32(E[b], Ee[b] - pe + 31) / sum, 1.0, 1e-7);
  }
  bwe_band_energies(0, 3, offsets, nullptr, pe, E, Ee);
  EXPECT_EQ(E[0], 0);
  bwe_clear_coded_lines(0, 16, x, p);
  EXPECT_EQ(p[3], 0);  // never set
  EXPECT_EQ(p[4], 0);  // coded line cleared
}

}  // namespace bwe_ops_test
