#include "base/rtc/unique_id_generator.h"

#include <set>
#include <string>
#include <vector>

#include "base/rtc/helpers.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(DecimalIdGeneratorTest, SkipsKnownIds) {
  DecimalIdGenerator generator({"0", "2"});
  EXPECT_EQ("1", generator.GenerateString());
  EXPECT_EQ("3", generator.GenerateString());
  EXPECT_EQ("4", generator.GenerateString());
  generator.AddKnownId("5");
  EXPECT_EQ("6", generator.GenerateString());
}

TEST(DecimalIdGeneratorTest, IgnoresTextsThatCannotBeGenerated) {
  DecimalIdGenerator generator;
  generator.AddKnownId("audio");
  generator.AddKnownId("4294967296");
  generator.AddKnownId("");
  generator.AddKnownId("-1");
  EXPECT_EQ("0", generator.GenerateString());
  EXPECT_EQ("1", generator.GenerateString());
}

TEST(RandomIdGeneratorTest, NeverReturnsKnownOrZero) {
  // The deterministic sequence makes the first draws known in advance.
  UseDeterministicRandom(true);
  std::vector<uint32_t> first_draws;
  for (int i = 0; i < 5; ++i)
    first_draws.push_back(CreateRandomNonZeroId());
  UseDeterministicRandom(true);
  RandomIdGenerator generator(first_draws);
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    uint32_t id = generator.GenerateId();
    EXPECT_NE(0u, id);
    for (uint32_t known : first_draws)
      EXPECT_NE(known, id);
    EXPECT_TRUE(seen.insert(id).second);
  }
  UseDeterministicRandom(false);
}

}  // namespace
}  // namespace rtc
