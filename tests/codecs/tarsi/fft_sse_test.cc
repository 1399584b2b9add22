#include "codecs/tarsi/celt/x86/fft_sse.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/mdct.h"
#include "gtest/gtest.h"

namespace fft_sse_test {

bool HasSse41() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse4.1");
#else
  return true;
#endif
}

// The SSE4.1 radix-4 pass gives exactly the generic pass's values on random
// data with full-range samples (so that the 32-bit sums wrap) and random
// twiddles, for the passes the modes have (m = 1 and m = 4 with their group
// counts and strides) and for other even and odd m.
TEST(FftVectorForms, Radix4PassMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  struct Case {
    int m, n, fstride;
  };
  const Case cases[] = {{1, 120, 120}, {1, 60, 60}, {1, 30, 30}, {1, 15, 15},
                        {4, 30, 30},   {4, 15, 15}, {4, 30, 60}, {2, 7, 3},
                        {6, 5, 2},     {8, 3, 1},   {16, 2, 4},  {3, 4, 5},
                        {5, 3, 1},     {30, 1, 1},  {2, 1, 1},   {4, 1, 1}};
  std::mt19937 rng(4118);
  std::uniform_int_distribution<int32_t> sample(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> word(-32768, 32767);
  for (const Case& c : cases) {
    for (int rep = 0; rep < 30; rep++) {
      const int mm = 4 * c.m;
      std::vector<int32_t> data(2 * c.n * mm);
      for (int32_t& v : data)
        v = rep % 3 == 0 ? static_cast<int32_t>(
                               static_cast<uint32_t>((rng() & 1) ? INT32_MAX
                                                                 : INT32_MIN) +
                               static_cast<uint32_t>(word(rng)))
                         : sample(rng);
      std::vector<int16_t> twiddles(2 * c.fstride * 3 * c.m + 2);
      for (int16_t& w : twiddles)
        w = static_cast<int16_t>(word(rng));
      std::vector<int32_t> expected = data;
      fft_radix4_pass(expected.data(), c.fstride, twiddles.data(), c.m, c.n,
                      mm);
      fft_radix4_pass_sse41(data.data(), c.fstride, twiddles.data(), c.m, c.n,
                            mm);
      ASSERT_EQ(data, expected) << "m " << c.m << " n " << c.n;
    }
  }
}

// The SSE4.1 radix-5 pass likewise, for the modes' passes (one group of
// m = 96, 48, 24 or 12) and other even and odd m.
TEST(FftVectorForms, Radix5PassMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  struct Case {
    int m, n, fstride;
  };
  const Case cases[] = {{96, 1, 1}, {48, 1, 1}, {24, 1, 1}, {12, 1, 1},
                        {48, 1, 2}, {2, 9, 3},  {4, 3, 5},  {1, 6, 1},
                        {3, 2, 2},  {7, 1, 1}};
  std::mt19937 rng(5118);
  std::uniform_int_distribution<int32_t> sample(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> word(-32768, 32767);
  for (const Case& c : cases) {
    for (int rep = 0; rep < 30; rep++) {
      const int mm = 5 * c.m;
      std::vector<int32_t> data(2 * c.n * mm);
      for (int32_t& v : data)
        v = rep % 3 == 0 ? word(rng) : sample(rng);
      std::vector<int16_t> twiddles(2 * c.fstride * 4 * c.m + 2);
      for (int16_t& w : twiddles)
        w = static_cast<int16_t>(word(rng));
      std::vector<int32_t> expected = data;
      fft_radix5_pass(expected.data(), c.fstride, twiddles.data(), c.m, c.n,
                      mm);
      fft_radix5_pass_sse41(data.data(), c.fstride, twiddles.data(), c.m, c.n,
                            mm);
      ASSERT_EQ(data, expected) << "m " << c.m << " n " << c.n;
    }
  }
}

// The SSE4.1 radix-3 pass likewise, for the modes' passes (m = 32, 16, 8 or 4
// in 5 groups) and other even and odd m.
TEST(FftVectorForms, Radix3PassMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  struct Case {
    int m, n, fstride;
  };
  const Case cases[] = {{32, 5, 5},  {16, 5, 5}, {8, 5, 5}, {4, 5, 5},
                        {16, 5, 10}, {2, 9, 3},  {4, 3, 5}, {1, 6, 1},
                        {3, 2, 2},   {7, 1, 1}};
  std::mt19937 rng(3118);
  std::uniform_int_distribution<int32_t> sample(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> word(-32768, 32767);
  for (const Case& c : cases) {
    for (int rep = 0; rep < 30; rep++) {
      const int mm = 3 * c.m;
      std::vector<int32_t> data(2 * c.n * mm);
      for (int32_t& v : data)
        v = rep % 3 == 0 ? word(rng) : sample(rng);
      std::vector<int16_t> twiddles(2 * c.fstride * 2 * c.m + 2);
      for (int16_t& w : twiddles)
        w = static_cast<int16_t>(word(rng));
      std::vector<int32_t> expected = data;
      fft_radix3_pass(expected.data(), c.fstride, twiddles.data(), c.m, c.n,
                      mm);
      fft_radix3_pass_sse41(data.data(), c.fstride, twiddles.data(), c.m, c.n,
                            mm);
      ASSERT_EQ(data, expected) << "m " << c.m << " n " << c.n;
    }
  }
}

// The SSE4.1 pre-rotation gives exactly the generic form's values for the
// modes' sizes (n4 = 480 >> shift) with the long blocks' stride 1, the
// short blocks' strides (generic form inside) and sizes not a multiple of
// four, with full-range coefficients and a random permutation as bitrev.
TEST(FftVectorForms, PreRotationMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  std::mt19937 rng(7118);
  std::uniform_int_distribution<int32_t> sample(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> word(-32768, 32767);
  for (const int n4 : {480, 240, 120, 60, 30, 8, 4, 3, 1}) {
    for (const int stride : {1, 2, 4, 8}) {
      for (int rep = 0; rep < 10; rep++) {
        std::vector<int32_t> in(2 * n4 * stride);
        for (int32_t& v : in)
          v = sample(rng);
        std::vector<int16_t> trig(2 * n4);
        for (int16_t& w : trig)
          w = static_cast<int16_t>(word(rng));
        std::vector<int16_t> bitrev(n4);
        std::iota(bitrev.begin(), bitrev.end(), 0);
        std::shuffle(bitrev.begin(), bitrev.end(), rng);
        std::vector<int32_t> expected(2 * n4, 5);
        std::vector<int32_t> actual(2 * n4, 5);
        mdct_prerotate(in.data(), expected.data(), trig.data(), bitrev.data(),
                       n4, stride);
        mdct_prerotate_sse41(in.data(), actual.data(), trig.data(),
                             bitrev.data(), n4, stride);
        ASSERT_EQ(actual, expected) << "n4 " << n4 << " stride " << stride;
      }
    }
  }
}

// The SSE4.1 post-rotation gives exactly the generic form's values, in
// place, for the modes' sizes and sizes its vector steps do not divide.
TEST(FftVectorForms, PostRotationMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  std::mt19937 rng(8118);
  std::uniform_int_distribution<int32_t> sample(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> word(-32768, 32767);
  for (const int n4 : {480, 240, 120, 60, 16, 8, 12, 5, 1}) {
    for (int rep = 0; rep < 20; rep++) {
      std::vector<int32_t> expected(2 * n4);
      for (int32_t& v : expected)
        v = sample(rng);
      std::vector<int32_t> actual = expected;
      std::vector<int16_t> trig(2 * n4);
      for (int16_t& w : trig)
        w = static_cast<int16_t>(word(rng));
      mdct_postrotate(expected.data(), trig.data(), n4);
      mdct_postrotate_sse41(actual.data(), trig.data(), n4);
      ASSERT_EQ(actual, expected) << "n4 " << n4;
    }
  }
}

// The radix tables follow the processor level like the other kernels.
TEST(FftVectorForms, DispatchSlots) {
  for (int slot = 0; slot < 3; slot++) {
    EXPECT_EQ(kFftRadix4Table[slot], &fft_radix4_pass);
    EXPECT_EQ(kFftRadix5Table[slot], &fft_radix5_pass);
    EXPECT_EQ(kFftRadix3Table[slot], &fft_radix3_pass);
    EXPECT_EQ(kMdctPreRotateTable[slot], &mdct_prerotate);
    EXPECT_EQ(kMdctPostRotateTable[slot], &mdct_postrotate);
  }
  for (int slot = 3; slot < 5; slot++) {
    EXPECT_EQ(kFftRadix4Table[slot], &fft_radix4_pass_sse41);
    EXPECT_EQ(kFftRadix5Table[slot], &fft_radix5_pass_sse41);
    EXPECT_EQ(kFftRadix3Table[slot], &fft_radix3_pass_sse41);
    EXPECT_EQ(kMdctPreRotateTable[slot], &mdct_prerotate_sse41);
    EXPECT_EQ(kMdctPostRotateTable[slot], &mdct_postrotate_sse41);
  }
  for (int slot = 5; slot < 8; slot++) {
    EXPECT_EQ(kFftRadix4Table[slot], nullptr);
    EXPECT_EQ(kFftRadix5Table[slot], nullptr);
    EXPECT_EQ(kFftRadix3Table[slot], nullptr);
    EXPECT_EQ(kMdctPreRotateTable[slot], nullptr);
    EXPECT_EQ(kMdctPostRotateTable[slot], nullptr);
  }
}

}  // namespace fft_sse_test
