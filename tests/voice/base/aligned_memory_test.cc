#include "voice/base/aligned_memory.h"

#include <string.h>

#include "gtest/gtest.h"
#include "voice/base/cpu_features.h"

namespace nbr {
namespace {

TEST(AlignedMemoryTest, AllocatesAlignedUsableBlocks) {
  for (size_t alignment : {1u, 2u, 8u, 16u, 32u, 64u, 4096u}) {
    void* p = AllocAligned(100, alignment);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
    memset(p, 0xAB, 100);  // ASan checks the 100 octets are usable
    FreeAligned(p);
  }
  FreeAligned(nullptr);
}

TEST(AlignedMemoryTest, RefusesBadArguments) {
  EXPECT_EQ(nullptr, AllocAligned(100, 24));
  EXPECT_EQ(nullptr, AllocAligned(100, 0));
  EXPECT_EQ(nullptr, AllocAligned(0, 16));
  EXPECT_EQ(nullptr, AllocAligned(SIZE_MAX - 4, 16));  // the sum would wrap
  EXPECT_TRUE(IsValidAlignment(16));
  EXPECT_FALSE(IsValidAlignment(12));
  EXPECT_FALSE(IsValidAlignment(0));
}

TEST(AlignedMemoryTest, AlignHelpers) {
  EXPECT_EQ(nullptr, AlignPointerUp(nullptr, 16));
  EXPECT_EQ(reinterpret_cast<void*>(32),
            AlignPointerUp(reinterpret_cast<void*>(17), 16));
  EXPECT_EQ(nullptr, AlignPointerUp(reinterpret_cast<void*>(17), 12));
  EXPECT_EQ(32u, AlignUp(17, 16));
  EXPECT_EQ(16u, AlignUp(16, 16));
}

TEST(CpuFeaturesTest, CodesOutsideTheTableAndTheNoneQuery) {
  EXPECT_EQ(0, QueryCpuFeature(7));
  EXPECT_EQ(0, QueryCpuFeature(-1));
  for (int code = -1; code <= 8; ++code) {
    EXPECT_EQ(0, QueryCpuFeatureNone(code));
    EXPECT_EQ(0, CpuFeatureQueryPlain(code));
    const int r = CpuFeatureQuery(code);
    EXPECT_TRUE(r == 0 || r == 1);
  }
#if defined(__x86_64__)
  EXPECT_EQ(1, QueryCpuFeature(kCpuFeatureSse2));  // every x86-64 has it
#endif
}

// AVX and AVX2 are reported only when the OS saves the YMM state: OSXSAVE
// set and XCR0 bits 1 and 2 both on.
TEST(CpuFeaturesTest, AvxNeedsSavedYmmState) {
  using cpu_features_internal::FeatureFromRegisters;
  const unsigned avx = 1u << 28;
  const unsigned osxsave = 1u << 27;
  const unsigned avx2 = 1u << 5;
  struct Case {
    unsigned ecx;
    unsigned long long xcr0;
    int expected_avx;
    int expected_avx2;
  } cases[] = {
      {avx | osxsave, 0x7, 1, 1}, {avx | osxsave, 0x6, 1, 1},
      {avx, 0x7, 0, 0},            // no OSXSAVE
      {avx | osxsave, 0x3, 0, 0},  // YMM not saved
      {avx | osxsave, 0x4, 0, 0},  // XMM not saved
      {osxsave, 0x7, 0, 1},        // AVX2 bit alone, state saved
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected_avx,
              FeatureFromRegisters(kCpuFeatureAvx, c.ecx, 0, avx2, c.xcr0));
    EXPECT_EQ(c.expected_avx2,
              FeatureFromRegisters(kCpuFeatureAvx2, c.ecx, 0, avx2, c.xcr0));
  }
  EXPECT_EQ(1, FeatureFromRegisters(kCpuFeatureSse2, 0, 1u << 26, 0, 0));
  EXPECT_EQ(1, FeatureFromRegisters(kCpuFeatureSse3, 1, 0, 0, 0));
  EXPECT_EQ(1, FeatureFromRegisters(kCpuFeatureSsse3, 1u << 9, 0, 0, 0));
  EXPECT_EQ(1, FeatureFromRegisters(kCpuFeatureSse41, 1u << 19, 0, 0, 0));
  EXPECT_EQ(1, FeatureFromRegisters(kCpuFeatureSse42, 1u << 20, 0, 0, 0));
  EXPECT_EQ(0, FeatureFromRegisters(kCpuFeatureSse42, 1u << 19, 0, 0, 0));
}

}  // namespace
}  // namespace nbr
