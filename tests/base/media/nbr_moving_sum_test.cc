#include "base/media/nbr_moving_sum.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NbrMovingSumTest, OldestValueLeavesOnceTheRingIsFull) {
  NbrMovingSum sum(3);
  EXPECT_EQ(0, sum.Sum());
  sum.Add(1);
  sum.Add(2);
  EXPECT_EQ(3, sum.Sum());
  EXPECT_EQ(2u, sum.Count());
  sum.Add(3);
  EXPECT_EQ(6, sum.Sum());
  sum.Add(10);  // 1 leaves
  EXPECT_EQ(15, sum.Sum());
  EXPECT_EQ(3u, sum.Count());
  sum.Add(-5);  // 2 leaves
  EXPECT_EQ(8, sum.Sum());
  sum.Reset();
  EXPECT_EQ(0, sum.Sum());
  EXPECT_EQ(0u, sum.Count());
}

TEST(NbrMovingSumTest, LargeValuesDoNotOverflowTheSum) {
  NbrMovingSum sum(4);
  for (int i = 0; i < 4; ++i)
    sum.Add(INT32_MAX);
  EXPECT_EQ(4 * static_cast<int64_t>(INT32_MAX), sum.Sum());
  NbrMovingSum single(0);
  single.Add(5);
  single.Add(7);
  EXPECT_EQ(7, single.Sum());
}

}  // namespace
}  // namespace nbr
