#include "media_engine/audio_jitter_buffer/small_key_set.h"

#include <random>
#include <set>

#include "gtest/gtest.h"

namespace nbr {
namespace {

// Random inserts and erases on a small table (long probe runs that wrap
// around its end) must agree with std::set after every step.
TEST(SmallKeySetTest, AgreesWithAnOrderedSetUnderChurn) {
  struct Case {
    uint32_t key_range;  // few distinct keys: many collisions and repeats
    int steps;
  };
  for (const Case c : {Case{24, 20000}, Case{1u << 20, 20000}}) {
    SmallKeySet<32> set;
    std::set<uint32_t> want;
    std::mt19937 rng(5 + c.key_range);
    for (int i = 0; i < c.steps; ++i) {
      const uint32_t key = rng() % c.key_range;
      if (rng() % 3 != 0) {
        const bool added = set.Insert(key);
        if (want.count(key) != 0 || want.size() < 16) {
          ASSERT_TRUE(added) << i;
          want.insert(key);
        } else {
          ASSERT_FALSE(added) << "the 17th key must be refused, step " << i;
        }
      } else {
        set.Erase(key);
        want.erase(key);
      }
      ASSERT_EQ(want.size(), set.size()) << i;
      for (uint32_t probe = 0; probe < 24; ++probe)
        ASSERT_EQ(want.count(probe) != 0, set.Contains(probe)) << i;
      for (uint32_t k : want)
        ASSERT_TRUE(set.Contains(k)) << i;
    }
    set.Clear();
    EXPECT_EQ(0u, set.size());
    EXPECT_FALSE(set.Contains(want.empty() ? 0 : *want.begin()));
  }
}

}  // namespace
}  // namespace nbr
