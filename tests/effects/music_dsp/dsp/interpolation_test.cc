#include "effects/music_dsp/dsp/interpolation.h"

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

TEST(InterpolationTypeText, NamesAndFallbacks) {
  const char* const names[] = {"Linear",     "Lagrange4", "Lagrange16",
                               "Lagrange24", "Sinc32",    "Lanczos32"};
  for (int32_t type = 0; type < 6; ++type) {
    EXPECT_EQ(interpolationTypeName(type), names[type]);
    EXPECT_EQ(interpolationTypeFromName(names[type]), type);
  }
  EXPECT_EQ(interpolationTypeName(6), "Unknown");
  EXPECT_EQ(interpolationTypeName(-1), "Unknown");
  EXPECT_EQ(interpolationTypeFromName("sinc32"), Lagrange16);
  EXPECT_EQ(interpolationTypeFromName(""), Lagrange16);
}

TEST(LinearlyInterpolatingMapTest, EvaluatesInsideAndHoldsOutside) {
  LinearlyInterpolatingMap map(
      std::map<double, double>{{0.0, 0.0}, {1.0, 10.0}});
  struct {
    double x;
    double y;
  } cases[] = {{0.25, 2.5}, {-5.0, 0.0}, {7.0, 10.0},
               {1.0, 10.0}, {0.0, 0.0},  {0.5, 5.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(map(c.x), c.y) << c.x;
}

TEST(LinearlyInterpolatingMapTest, NaNGivesTheFirstPoint) {
  LinearlyInterpolatingMap map(
      std::map<double, double>{{-1.0, 4.0}, {2.0, 8.0}, {3.0, 1.0}});
  EXPECT_EQ(map(std::numeric_limits<double>::quiet_NaN()), 4.0);
}

TEST(LinearlyInterpolatingMapTest, SinglePointIsConstant) {
  LinearlyInterpolatingMap map(std::map<double, double>{{0.5, 3.0}});
  for (double x : {-1e9, 0.0, 0.5, 0.7, 1e9})
    EXPECT_EQ(map(x), 3.0);
}

TEST(LinearlyInterpolatingMapTest, ValuesSpreadOverTheRange) {
  LinearlyInterpolatingMap map(std::vector<double>{0.0, 10.0, 30.0}, 1.0, 3.0);
  ASSERT_EQ(map.points().size(), 3u);
  EXPECT_DOUBLE_EQ(map(2.0), 10.0);
  EXPECT_DOUBLE_EQ(map(2.5), 20.0);
  LinearlyInterpolatingMap one(std::vector<double>{7.0}, 2.0, 5.0);
  ASSERT_EQ(one.points().size(), 1u);
  EXPECT_EQ(one.points().begin()->first, 2.0);
  EXPECT_EQ(one(100.0), 7.0);
}

TEST(LinearlyInterpolatingMapTest, ZeroPointsAreRefused) {
  const char* text =
      "Can't construct LinearlyInterpolatingMap from zero points";
  try {
    LinearlyInterpolatingMap map((std::map<double, double>()));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), text);
  }
  try {
    LinearlyInterpolatingMap map(std::vector<double>{}, 0.0, 1.0);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST(TableLookup, WrapsAndInterpolates) {
  const float table[4] = {0.0f, 1.0f, 2.0f, 3.0f};
  EXPECT_FLOAT_EQ(readTableWrapped(table, 4, 1.125f), 0.5f);
  EXPECT_FLOAT_EQ(readTableWrapped(table, 4, -0.875f), 0.5f);
  // Between the last entry and entry 0.
  EXPECT_NEAR(readTableWrapped(table, 4, 0.999f), 3.0f - 0.996f * 3.0f, 1e-4);
  // A phase just below an integer rounds to the start of the next cycle.
  EXPECT_FLOAT_EQ(readTableWrapped(table, 4, -1e-9f), 0.0f);
  EXPECT_FLOAT_EQ(
      readTableWrapped(table, 4, std::numeric_limits<float>::quiet_NaN()),
      0.0f);
  EXPECT_FLOAT_EQ(readTableWrapped(table, 0, 0.3f), 0.0f);
}

TEST(NumericFunctions, PowersOfTwoAndEquality) {
  struct {
    uint32_t in;
    uint32_t out;
  } powers[] = {{0, 0},          {1, 1}, {5, 8}, {1024, 1024},
                {1025, 2048},    {2, 2}, {3, 4}, {0x80000000u, 0x80000000u},
                {0x80000001u, 0}};
  for (const auto& c : powers)
    EXPECT_EQ(nextPowerOfTwo(c.in), c.out) << c.in;
  EXPECT_FALSE(isPowerOfTwo(0));
  EXPECT_TRUE(isPowerOfTwo(1));
  EXPECT_TRUE(isPowerOfTwo(64));
  EXPECT_FALSE(isPowerOfTwo(6));
  EXPECT_TRUE(isPowerOfTwo(INT_MIN));
  EXPECT_TRUE(approximatelyEqual(1.0f, 1.0f + 1.1920929e-7f));
  EXPECT_FALSE(approximatelyEqual(1.0f, 1.0f + 2.5e-7f));
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
