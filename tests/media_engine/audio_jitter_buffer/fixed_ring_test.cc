#include "media_engine/audio_jitter_buffer/fixed_ring.h"

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

std::vector<int> FixedRingContents(const FixedRing<int, 4>& ring) {
  std::vector<int> out;
  for (int v : ring)
    out.push_back(v);
  return out;
}

TEST(FixedRingTest, KeepsOrderAcrossTheWrap) {
  FixedRing<int, 4> ring;
  EXPECT_TRUE(ring.empty());
  ring.pop_front();  // nothing to take: no effect
  EXPECT_EQ(0u, ring.size());
  for (int i = 1; i <= 3; ++i)
    ring.push_back(i);
  ring.pop_front();
  ring.pop_front();
  for (int i = 4; i <= 6; ++i)
    ring.push_back(i);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6}), FixedRingContents(ring));
  EXPECT_EQ(3, ring.front());
  EXPECT_EQ(6, ring.back());
  EXPECT_EQ(5, ring[2]);
  ring.pop_back();
  EXPECT_EQ((std::vector<int>{3, 4, 5}), FixedRingContents(ring));
  ring.push_back(8);
  EXPECT_EQ(8, ring.back());
  ring.clear();
  ring.pop_back();  // nothing to take: no effect
  EXPECT_TRUE(ring.empty());
}

TEST(FixedRingTest, FullRingDropsTheOldest) {
  FixedRing<int, 4> ring;
  for (int i = 1; i <= 7; ++i)
    ring.push_back(i);
  EXPECT_EQ(4u, ring.size());
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), FixedRingContents(ring));
  ring.clear();
  EXPECT_TRUE(ring.empty());
  ring.push_back(9);
  EXPECT_EQ(9, ring.front());
  EXPECT_EQ(9, ring.back());
}

}  // namespace
}  // namespace nbr
