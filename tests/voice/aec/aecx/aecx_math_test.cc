#include "voice/aec/aecx/aecx_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nbr {
namespace {

TEST(AecxMathTest, FastLog2Values) {
  struct Case {
    float x;
    float expected;
    float tolerance;
  };
  const Case kCases[] = {
      {1.0f, 0.057304f, 1e-5f},
      {2.0f, 1.057304f, 1e-5f},
      {0.5f, -0.942696f, 1e-5f},
      {1024.0f, 10.057304f, 1e-4f},
      {0.001f, -9.92f, 0.01f},
      // Mid-octave: the linear interpolation of 1.5 gives 0.5.
      {1.5f, 0.557304f, 1e-5f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(FastLog2(c.x), c.expected, c.tolerance);
  }
}

TEST(AecxMathTest, FastLog2StaysWithinTheInterpolationError) {
  for (float x = 0.001f; x < 1e9f; x *= 1.37f) {
    EXPECT_NEAR(FastLog2(x), std::log2(x), 0.06f) << x;
  }
}

TEST(AecxMathTest, Log2ToDb) {
  EXPECT_NEAR(Log2ToDb(1.0f), 3.0103f, 1e-4f);
  EXPECT_FLOAT_EQ(Log2ToDb(0.0f), 0.0f);
  EXPECT_NEAR(Log2ToDb(-10.0f), -30.103f, 1e-3f);
}

TEST(AecxMathTest, PositionRingStartsZeroed) {
  const PositionRing empty(0);
  EXPECT_EQ(empty.size, 0);
  EXPECT_TRUE(empty.samples.empty());
  EXPECT_EQ(empty.write, 0);
  EXPECT_EQ(empty.read, 0);

  const PositionRing ring(37);
  EXPECT_EQ(ring.size, 37);
  ASSERT_EQ(ring.samples.size(), 37u);
  for (float s : ring.samples)
    EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(ring.write, 0);
  EXPECT_EQ(ring.read, 0);

  // A negative size from a bad caller gives an empty ring, not a throw.
  const PositionRing negative(-5);
  EXPECT_EQ(negative.size, 0);
  EXPECT_TRUE(negative.samples.empty());
}

}  // namespace
}  // namespace nbr
