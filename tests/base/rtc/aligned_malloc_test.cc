#include "base/rtc/aligned_malloc.h"

#include <cstring>
#include <memory>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(AlignedMallocTest, BlocksStartOnTheBoundary) {
  for (size_t alignment : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 4096u}) {
    void* block = AlignedMalloc(100, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
    std::memset(block, 0xab, 100);  // The whole size is usable.
    AlignedFree(block);
  }
}

TEST(AlignedMallocTest, RefusesBadRequests) {
  EXPECT_EQ(AlignedMalloc(100, 48), nullptr);
  EXPECT_EQ(AlignedMalloc(100, 0), nullptr);
  EXPECT_EQ(AlignedMalloc(0, 64), nullptr);
  EXPECT_EQ(AlignedMalloc(SIZE_MAX - 8, 64), nullptr);
  AlignedFree(nullptr);
}

TEST(AlignedMallocTest, TypedFormAndDeleter) {
  std::unique_ptr<int32_t, AlignedFreeDeleter> values(
      AlignedMalloc<int32_t>(64, 32));
  ASSERT_TRUE(values);
  values.get()[15] = 7;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(values.get()) % 32, 0u);
}

TEST(AlignedMallocTest, AlignmentHelpers) {
  EXPECT_FALSE(ValidAlignment(0));
  EXPECT_TRUE(ValidAlignment(1));
  EXPECT_TRUE(ValidAlignment(64));
  EXPECT_FALSE(ValidAlignment(48));
  EXPECT_FALSE(IsPowerOfTwo(0));
  EXPECT_TRUE(IsPowerOfTwo(1));
  EXPECT_TRUE(IsPowerOfTwo(uint64_t{1} << 40));
  EXPECT_FALSE(IsPowerOfTwo(24));
  EXPECT_EQ(AlignUp(65, 64), 128u);
  EXPECT_EQ(AlignUp(64, 64), 64u);
  EXPECT_EQ(AlignUp(0, 16), 0u);
  EXPECT_EQ(GetRightAlign(65, 64), 128u);
  EXPECT_EQ(GetRightAlign(64, 64), 64u);
  EXPECT_EQ(GetRightAlign(65, 3), 0u);
  EXPECT_EQ(GetRightAlign(65, 0), 0u);
  EXPECT_EQ(GetRightAlign(0, 64), 0u);
}

}  // namespace
}  // namespace rtc
