// Edge cases of the fixed-point vector and arithmetic routines, in-place use,
// and the once-only binding of the kernel table.
#include <stdint.h>

#include <random>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "voice/signal/spl_arithmetic.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nbr {
namespace {

TEST(SplVectorTest, SearchEdgeCases) {
  const int16_t only_min[] = {-32768};
  EXPECT_EQ(32767, SplPeakAbs16(only_min, 1));
  const int16_t two[] = {32767, -32768};
  EXPECT_EQ(1u, SplPeakAbsIndex16(two, 2));
  const int32_t min32[] = {INT32_MIN};
  EXPECT_EQ(INT32_MAX, SplPeakAbs32(min32, 1));
  EXPECT_EQ(-32768, SplPeak16(nullptr, 0));
  EXPECT_EQ(INT32_MAX, SplLowest32(nullptr, 0));
  EXPECT_EQ(32767, SplLowest16(nullptr, 0));
  EXPECT_EQ(INT32_MIN, SplPeak32(nullptr, 0));
  EXPECT_EQ(0, SplPeakAbs16(nullptr, 0));
  const int16_t ties[] = {5, 9, 9};
  EXPECT_EQ(1u, SplPeakIndex16(ties, 3));
  const int32_t low_ties[] = {4, -3, 7, -3};
  EXPECT_EQ(1u, SplLowestIndex32(low_ties, 4));
  const float f[] = {0.5f, -2.5f, 2.5f};
  EXPECT_EQ(2.5f, SplPeakAbsFloat(f, 3));
  EXPECT_EQ(0.0f, SplPeakAbsFloat(nullptr, 0));
}

TEST(SplVectorTest, ShiftScaleAndRoundingEdgeCases) {
  const int16_t in16[] = {16384, 3};
  int16_t out[2];
  SplShift16(out, 2, in16, -2);
  EXPECT_EQ(0, out[0]);  // low 16 bits of 65536
  EXPECT_EQ(12, out[1]);
  const int32_t in32[] = {16384, -16384};
  SplShift32To16(out, 2, in32, -2);
  EXPECT_EQ(32767, out[0]);
  EXPECT_EQ(-32768, out[1]);

  const int16_t two[] = {2};
  SplScaleSat(two, out, 32767, 1, 0);
  EXPECT_EQ(32767, out[0]);
  SplScale(two, out, 32767, 1, 0);
  EXPECT_EQ(-2, out[0]);

  const int16_t one[] = {1};
  const int16_t zero[] = {0};
  ASSERT_EQ(0, SplScaleAddRound(one, 1, zero, 1, 1, out, 1));
  EXPECT_EQ(1, out[0]);
  out[0] = 77;
  EXPECT_EQ(-1, SplScaleAddRound(one, 1, zero, 1, -1, out, 1));
  EXPECT_EQ(77, out[0]);
  EXPECT_EQ(-1, SplScaleAddRound(nullptr, 1, zero, 1, 1, out, 1));
  EXPECT_EQ(-1, SplScaleAddRound(one, 1, zero, 1, 1, out, 0));
  EXPECT_EQ(77, out[0]);
}

TEST(SplVectorTest, CopyReversedFillsBackwardsAndTailCopies) {
  const int16_t src[] = {1, 2, 3};
  int16_t dst[5] = {0, 0, 0, 0, 0};
  SplCopyReversed(dst + 3, src, 3);
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(3, dst[1]);
  EXPECT_EQ(2, dst[2]);
  EXPECT_EQ(1, dst[3]);
  EXPECT_EQ(0, dst[4]);
  int16_t tail[2];
  SplCopyTail(src, 3, 2, tail);
  EXPECT_EQ(2, tail[0]);
  EXPECT_EQ(3, tail[1]);
}

// In-place use gives what separate buffers give, at lengths around the
// vectorised step; a partly overlapping output follows the element-by-element
// definition.
TEST(SplVectorTest, InPlaceEqualsSeparateBuffers) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-32768, 32767);
  for (size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 33u}) {
    std::vector<int16_t> x(n), y(n);
    for (auto& v : x)
      v = static_cast<int16_t>(d(rng));
    for (auto& v : y)
      v = static_cast<int16_t>(d(rng));
    std::vector<int16_t> sep(n), inplace = x;
    SplScale(x.data(), sep.data(), 12345, n, 3);
    SplScale(inplace.data(), inplace.data(), 12345, n, 3);
    EXPECT_EQ(sep, inplace) << n;
    inplace = x;
    SplAddShift(sep.data(), x.data(), y.data(), n, 1);
    SplAddShift(inplace.data(), inplace.data(), y.data(), n, 1);
    EXPECT_EQ(sep, inplace) << n;
    inplace = x;
    SplShift16(sep.data(), n, x.data(), -3);
    SplShift16(inplace.data(), n, inplace.data(), -3);
    EXPECT_EQ(sep, inplace) << n;
  }
  // out = in + 1: the definition reads each input after the previous output
  // has been stored over it.
  std::vector<int16_t> buf(20);
  for (size_t i = 0; i < buf.size(); ++i)
    buf[i] = static_cast<int16_t>(i + 1);
  std::vector<int16_t> expected = buf;
  for (size_t i = 0; i < 16; ++i)
    expected[i + 1] = expected[i] * 2;
  SplScale(buf.data(), buf.data() + 1, 2, 16, 0);
  EXPECT_EQ(expected, buf);
}

TEST(SplArithmeticTest, DivisionEdgeCases) {
  EXPECT_EQ(2147483647, SplDivide32By16(100, 0));
  EXPECT_EQ(32767, SplDivide32By16To16(100, 0));
  EXPECT_EQ(4294967295u, SplDivideU32By16(5, 0));
  EXPECT_EQ(-33, SplDivide32By16(-100, 3));
  EXPECT_EQ(2147483647, SplDivide32By16(INT32_MIN, -1));
  EXPECT_EQ(1073741824, SplDivideQ31(1, 2));
  EXPECT_EQ(-1073741824, SplDivideQ31(-1, 2));
  EXPECT_EQ(0, SplDivideQ31(0, 12345));
  EXPECT_EQ(-1073741824, SplDivideQ31(1, -2));
}

// The restoring division is exact: |n| * 2^31 / |d| truncated, signed.
// The hi/low division is a Newton step: close to the exact quotient.
TEST(SplArithmeticTest, DivisionsAgainstExactQuotients) {
  std::mt19937 rng(143);
  std::uniform_int_distribution<int64_t> d(1, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    int64_t den = d(rng);
    int64_t num = d(rng) % den;
    if (i % 3 == 0)
      num = -num;
    if (i % 5 == 0)
      den = -den;
    const int64_t mag = (std::llabs(num) << 31) / std::llabs(den);
    const int64_t expected = ((num < 0) != (den < 0)) ? -mag : mag;
    ASSERT_EQ(expected, SplDivideQ31(static_cast<int32_t>(num),
                                     static_cast<int32_t>(den)))
        << num << " / " << den;
  }
  std::uniform_int_distribution<int32_t> den_d(1 << 30, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const int32_t den = den_d(rng);
    const int32_t num = static_cast<int32_t>(d(rng) % den);
    const int16_t hi = static_cast<int16_t>(den >> 16);
    const int16_t low = static_cast<int16_t>((den - (hi << 16)) >> 1);
    const double exact = static_cast<double>(num) / den * 2147483648.0;
    ASSERT_NEAR(exact, SplDivideHiLow(num, hi, low), 2147483648.0 * 2e-4)
        << num << " / " << den;
  }
}

TEST(SplArithmeticTest, SquareRoots) {
  EXPECT_EQ(9, SplSqrtFloor(99));
  EXPECT_EQ(10, SplSqrtFloor(100));
  EXPECT_EQ(46340, SplSqrtFloor(INT32_MAX));
  EXPECT_EQ(0, SplSqrtFloor(0));
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> d(0, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = d(rng);
    const int64_t r = SplSqrtFloor(v);
    ASSERT_LE(r * r, v);
    ASSERT_GT((r + 1) * (r + 1), v);
  }
  EXPECT_EQ(0, SplSqrt(0));
  EXPECT_EQ(4, SplSqrt(16));
  EXPECT_EQ(32792, SplSqrt(1073741824));
  EXPECT_EQ(SplSqrt(16), SplSqrt(-16));
  EXPECT_EQ(SplSqrt(INT32_MAX), SplSqrt(INT32_MIN));
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = d(rng) | 0x10000;
    const double exact = std::sqrt(static_cast<double>(v));
    ASSERT_NEAR(exact, SplSqrt(v), exact * 0.012 + 1) << v;
  }
}

TEST(SplArithmeticTest, ScalingEnergyAndSaturatingDotProduct) {
  const int16_t mins[] = {-32768, -32768};
  EXPECT_EQ(2, SplSquareScaling(mins, 2, 2));
  int scale = -1;
  EXPECT_EQ(0, SplEnergy(nullptr, 0, &scale));
  EXPECT_EQ(0, scale);
  std::vector<int16_t> full(65536, 32767);
  EXPECT_EQ(INT32_MAX,
            SplDotProductScaled(full.data(), full.data(), full.size(), 0));
  std::vector<int16_t> neg(65536, -32768);
  EXPECT_EQ(INT32_MIN,
            SplDotProductScaled(full.data(), neg.data(), full.size(), 0));
}

TEST(SplArithmeticTest, FiltersAndDecimation) {
  // One coefficient 4096 copies; {4096, -4096} integrates up to 32767.
  int16_t in[6] = {100, -200, 300, 32767, 32767, 32767};
  int16_t buf[7] = {0};
  const int16_t copy[] = {4096};
  SplFilterARQ12(in, buf + 1, copy, 1, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(in[i], buf[i + 1]);
  const int16_t integrate[] = {4096, -4096};
  buf[0] = 0;
  SplFilterARQ12(in, buf + 1, integrate, 2, 6);
  EXPECT_EQ(100, buf[1]);
  EXPECT_EQ(-100, buf[2]);
  EXPECT_EQ(200, buf[3]);
  EXPECT_EQ(32767, buf[4]);
  EXPECT_EQ(32767, buf[6]);
  int16_t ma[3] = {9, 9, 9};
  SplFilterMAQ12(in, ma, nullptr, 0, 3);
  EXPECT_EQ(0, ma[0]);
  EXPECT_EQ(0, ma[2]);

  int16_t out[4] = {5, 5, 5, 5};
  const int16_t coef[] = {4096};
  EXPECT_EQ(-1, SplDecimateFast(in, 6, out, 0, coef, 1, 2, 0));
  EXPECT_EQ(-1, SplDecimateFast(in, 6, out, 2, coef, 0, 2, 0));
  // delay 1 + 2 * (3 - 1) + 1 = 6 fits six samples, 7 does not.
  EXPECT_EQ(-1, SplDecimateFast(in, 6, out, 3, coef, 1, 2, 2));
  EXPECT_EQ(-1, SplDecimateFast(in, 6, out, 3, coef, 1, 0, 0));
  EXPECT_EQ(5, out[0]);
  ASSERT_EQ(0, SplDecimateFast(in, 6, out, 3, coef, 1, 2, 1));
  EXPECT_EQ(-200, out[0]);
  EXPECT_EQ(32767, out[1]);
}

TEST(SplArithmeticTest, LevinsonDurbinOrdersAndInstability) {
  const int32_t r[22] = {1000000, 500000, 200000, 100000};
  int16_t a[22];
  int16_t k[21];
  // Outside 1..20 nothing is written and the result is 0.
  for (size_t bad : {size_t{0}, size_t{21}, size_t{100}}) {
    a[0] = 77;
    k[0] = 77;
    EXPECT_EQ(0, SplLevinsonDurbin(r, a, k, bad));
    EXPECT_EQ(77, a[0]);
    EXPECT_EQ(77, k[0]);
  }
  // Order 1 is never tested for stability.
  const int32_t steep[] = {1000, 999};
  EXPECT_EQ(1, SplLevinsonDurbin(steep, a, k, 1));
  EXPECT_EQ(4096, a[0]);
  // A sequence that is no autocorrelation: the second reflection coefficient
  // exceeds 32750, is stored in k, and a stays unwritten.
  const int32_t bad_r[] = {1000000, 0, 999999};
  a[0] = 55;
  EXPECT_EQ(0, SplLevinsonDurbin(bad_r, a, k, 2));
  EXPECT_GT(std::abs(k[1]), 32750);
  EXPECT_EQ(55, a[0]);
}

TEST(SplKernelTableTest, InitOnceBindsEveryEntryOnAnyThread) {
  std::vector<std::thread> threads;
  std::vector<int> results(8, -1);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&results, i] {
      results[i] = SplInitOnce();
      // Every caller sees a complete table after its call returns.
      const int16_t v[] = {3, -9, 4};
      results[i] += SplKernels().peak_abs16(v, 3) == 9 ? 0 : 100;
      results[i] += SplKernels().lowest16(v, 3) == -9 ? 0 : 100;
    });
  }
  for (auto& t : threads)
    t.join();
  for (int r : results)
    EXPECT_EQ(0, r);
  const SplKernelTable& t = SplKernels();
  EXPECT_EQ(&SplCrossCorrelate, t.cross_correlate);
  EXPECT_EQ(&SplDecimateFast, t.decimate_fast);
  EXPECT_EQ(&SplPeakAbs16, t.peak_abs16);
  EXPECT_EQ(&SplPeakAbs32, t.peak_abs32);
  EXPECT_EQ(&SplPeak16, t.peak16);
  EXPECT_EQ(&SplPeak32, t.peak32);
  EXPECT_EQ(&SplLowest16, t.lowest16);
  EXPECT_EQ(&SplLowest32, t.lowest32);
  EXPECT_EQ(&SplScaleAddRound, t.scale_add_round);
}

}  // namespace
}  // namespace nbr
