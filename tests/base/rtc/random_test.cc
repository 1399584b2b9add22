#include "base/rtc/random.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(RandomTest, SameSeedSameSequence) {
  Random a(12345);
  Random b(12345);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(a.RandUpTo(1000), b.RandUpTo(1000));
    EXPECT_EQ(a.Rand(-50, 50), b.Rand(-50, 50));
    EXPECT_EQ(a.RandFloat(), b.RandFloat());
    EXPECT_EQ(a.RandDouble(), b.RandDouble());
    EXPECT_EQ(a.RandBool(), b.RandBool());
    EXPECT_EQ(a.Gaussian(1, 2), b.Gaussian(1, 2));
    EXPECT_EQ(a.Exponential(3), b.Exponential(3));
  }
}

TEST(RandomTest, FirstOutputsFollowXorshift64Star) {
  // Reference: one xorshift64* step from the seed, then the draw formulas.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  };
  Random random(0x9E3779B97F4A7C15ULL);
  const uint64_t out1 = next();
  EXPECT_EQ(
      random.RandUpTo(99),
      static_cast<uint32_t>((static_cast<uint32_t>(out1) * 100ULL) >> 32));
  const uint64_t out2 = next();
  EXPECT_EQ(random.RandBool(), ((out2 >> 31) & 1) != 0);
  const uint64_t out3 = next();
  EXPECT_EQ(random.RandDouble(),
            static_cast<double>(out3 - 1) * std::ldexp(1.0, -64));
}

TEST(RandomTest, RangesAndEdges) {
  Random random(7);
  bool saw_low_half = false;
  bool saw_high_half = false;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(random.RandUpTo(0), 0u);
    EXPECT_EQ(random.Rand(5, 5), 5);
    const int32_t full = random.Rand(std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max());
    saw_low_half |= full < 0;
    saw_high_half |= full >= 0;
    const int32_t small = random.Rand(-3, 3);
    EXPECT_GE(small, -3);
    EXPECT_LE(small, 3);
    EXPECT_LE(random.RandUpTo(10), 10u);
    const double d = random.RandDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
    const float f = random.RandFloat();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    EXPECT_GE(random.Exponential(2.0), 0.0);
    EXPECT_TRUE(std::isfinite(random.Gaussian(0, 1)));
  }
  EXPECT_TRUE(saw_low_half);
  EXPECT_TRUE(saw_high_half);
}

}  // namespace
}  // namespace rtc
