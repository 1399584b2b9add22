#include "base/media/nbr_safe_conversions.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace nbr {
namespace nbr_safe_conversions_test {

TEST(NbrSafeConversionsTest, Saturates) {
  EXPECT_EQ(127, (NbrSaturatedCast<int8_t>(1000)));
  EXPECT_EQ(-128, (NbrSaturatedCast<int8_t>(-1000)));
  EXPECT_EQ(0u, (NbrSaturatedCast<uint16_t>(-5)));
  EXPECT_EQ(65535u, (NbrSaturatedCast<uint16_t>(70000)));
  EXPECT_EQ(2147483647, (NbrSaturatedCast<int32_t>(4294967295u)));
  EXPECT_EQ(2147483647, (NbrSaturatedCast<int32_t>(1e300)));
  EXPECT_EQ(std::numeric_limits<int32_t>::min(),
            (NbrSaturatedCast<int32_t>(-1e300)));
  EXPECT_EQ(
      2147483647,
      (NbrSaturatedCast<int32_t>(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(),
            (NbrSaturatedCast<int64_t>(9.3e18)));
  EXPECT_EQ(3, (NbrSaturatedCast<int32_t>(3.9)));
  EXPECT_EQ(-3, (NbrSaturatedCast<int32_t>(-3.9f)));
  EXPECT_EQ(std::numeric_limits<float>::max(),
            (NbrSaturatedCast<float>(1e300)));
  EXPECT_EQ(42u, (NbrSaturatedCast<uint64_t>(int8_t{42})));
}

// A NaN used to end the process; it now converts to 0.
TEST(NbrSafeConversionsTest, NanGivesZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(0, (NbrSaturatedCast<int32_t>(nan)));
  EXPECT_EQ(0u, (NbrSaturatedCast<uint8_t>(static_cast<float>(nan))));
  EXPECT_EQ(0.0f, (NbrSaturatedCast<float>(nan)));
}

TEST(NbrSafeConversionsDeathTest, FatalCheckFailureEndsTheProcess) {
  EXPECT_DEATH(NbrFatalCheckFailure({"nbr_safe_conversions", 62, "FATAL()"}, 0),
               "Fatal error in: nbr_safe_conversions, line 62");
}

}  // namespace nbr_safe_conversions_test
}  // namespace nbr
