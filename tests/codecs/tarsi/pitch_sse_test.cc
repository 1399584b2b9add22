#include "codecs/tarsi/celt/x86/pitch_sse.h"

#include <random>
#include <vector>

#include "codecs/tarsi/celt/cpu_support.h"
#include "gtest/gtest.h"

namespace pitch_sse_test {

bool HasSse41() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse4.1");
#else
  return true;
#endif
}

// Random vectors with a share of extreme values, so that the wrapping of
// the 32-bit sums is exercised.
std::vector<int16_t> RandomVector(std::mt19937* rng, int n) {
  std::uniform_int_distribution<int> v(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, 3);
  std::vector<int16_t> out(n);
  for (int16_t& x : out)
    x = static_cast<int16_t>(pick(*rng) == 0 ? -32768 : v(*rng));
  return out;
}

// The vector forms give exactly the generic forms' results on random
// inputs of every length up to 70, wrapping sums included.
TEST(PitchVectorForms, MatchGenericForms) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  std::mt19937 rng(21);
  for (int n = 0; n <= 70; n++) {
    for (int rep = 0; rep < 20; rep++) {
      const std::vector<int16_t> x = RandomVector(&rng, n + 3);
      const std::vector<int16_t> y = RandomVector(&rng, n + 3);
      const int32_t expected = inner_product(x.data(), y.data(), n);
      EXPECT_EQ(inner_product_sse2(x.data(), y.data(), n), expected) << n;
      EXPECT_EQ(inner_product_sse41(x.data(), y.data(), n), expected) << n;
      if (n >= 3) {
        int32_t a[4] = {static_cast<int32_t>(rng()), 5, -7,
                        static_cast<int32_t>(rng())};
        int32_t b[4] = {a[0], a[1], a[2], a[3]};
        correlation_kernel(x.data(), y.data(), a, n);
        correlation_kernel_sse41(x.data(), y.data(), b, n);
        for (int k = 0; k < 4; k++)
          EXPECT_EQ(b[k], a[k]) << n << " lag " << k;
      }
    }
  }
  EXPECT_EQ(inner_product_sse2(nullptr, nullptr, -3), 0);
}

// The level follows the processor: with SSE4.1 slot 3 (the SSE4.1 forms)
// is what runs; the generic forms keep slot 0.
TEST(PitchVectorForms, DispatchSlots) {
  if (HasSse41()) {
    EXPECT_EQ(select_processor_level(), 3);
    EXPECT_EQ(kCorrelationKernelTable[select_processor_level() & 7],
              &correlation_kernel_sse41);
  }
  EXPECT_EQ(kInnerProductTable[0], &inner_product);
  EXPECT_EQ(kInnerProductTable[2], &inner_product_sse2);
  EXPECT_EQ(kInnerProductTable[3], &inner_product_sse41);
  EXPECT_EQ(kCorrelationKernelTable[0], &correlation_kernel);
  EXPECT_EQ(kCorrelationKernelTable[4], &correlation_kernel_sse41);
  for (int slot = 5; slot < 8; slot++) {
    EXPECT_EQ(kInnerProductTable[slot], nullptr);
    EXPECT_EQ(kCorrelationKernelTable[slot], nullptr);
  }
}

}  // namespace pitch_sse_test
