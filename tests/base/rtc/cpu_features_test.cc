#include "base/rtc/cpu_features.h"

#include "gtest/gtest.h"

namespace rtc {
namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(CpuFeaturesTest, MatchesCompilerBuiltins) {
  __builtin_cpu_init();
  EXPECT_EQ(!!__builtin_cpu_supports("sse2"), !!GetCpuFeature(kSSE2));
  EXPECT_EQ(!!__builtin_cpu_supports("sse3"), !!GetCpuFeature(kSSE3));
  EXPECT_EQ(!!__builtin_cpu_supports("ssse3"), !!GetCpuFeature(kSSSE3));
  EXPECT_EQ(!!__builtin_cpu_supports("sse4.1"), !!GetCpuFeature(kSSE4_1));
  EXPECT_EQ(!!__builtin_cpu_supports("sse4.2"), !!GetCpuFeature(kSSE4_2));
  EXPECT_EQ(!!__builtin_cpu_supports("avx2"), !!GetCpuFeature(kAVX2));
  // x86-64 always has SSE2.
#if defined(__x86_64__)
  EXPECT_NE(0, GetCpuFeature(kSSE2));
#endif
}
#endif

TEST(CpuFeaturesTest, UnknownCodesAndNoAsm) {
  EXPECT_EQ(0, GetCpuFeature(-1));
  EXPECT_EQ(0, GetCpuFeature(7));
  for (int f = kSSE2; f <= kAVX2; ++f)
    EXPECT_EQ(0, GetCpuFeatureNoAsm(f));
}

}  // namespace
}  // namespace rtc
