// The lifetime of cached configuration values and the metadata of one
// cache entry.
#include "base/engine/cached_config_lifetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/engine/engine_clock.h"

namespace vexo {
namespace cached_config_lifetime_test {

constexpr int64_t kNow = 1767052800000;  // A fixed wall clock.
constexpr int64_t kDayMs = 86400000;

class CachedConfigLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCachedConfigLifetimeDays(14.0); }
  void TearDown() override { SetCachedConfigLifetimeDays(14.0); }
};

TEST_F(CachedConfigLifetimeTest, EntryExpiryFromItsLifetime) {
  struct Case {
    double lifetime;
    double lifetime_taken;
    int64_t expiry;
  } cases[] = {
      {-1.0, 14.0, kNow + 1209600000},  // The default of 14 days.
      {0.0, 0.0, kNow},
      {0.5, 0.5, kNow + 43200000},
      {30.0, 30.0, kNow + 30 * kDayMs},
      // Not a number counts as no lifetime given.
      {std::numeric_limits<double>::quiet_NaN(), 14.0, kNow + 1209600000},
      // An end of life beyond the 64-bit range takes the default.
      {1e300, 14.0, kNow + 1209600000},
      {std::numeric_limits<double>::infinity(), 14.0, kNow + 1209600000},
      {1.07e11, 14.0, kNow + 1209600000},
      {1.0e11, 1.0e11,
       static_cast<int64_t>(1.0e11 * 86400000.0 + static_cast<double>(kNow))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime);
    CacheEntryMeta meta(7, 1, c.lifetime, kNow);
    EXPECT_EQ(meta.version, 1);
    EXPECT_EQ(meta.second, 7);
    EXPECT_EQ(meta.lifetime_days, c.lifetime_taken);
    EXPECT_EQ(meta.expiry_ms, c.expiry);
    EXPECT_EQ(meta.checksum, 0);
  }
}

TEST_F(CachedConfigLifetimeTest, SetterKeepsFiniteValuesAndRefusesTheRest) {
  struct Case {
    double days;
    double returned;
    double default_after;
  } cases[] = {
      {30.0, 30.0, 30.0},
      {0.0, 0.0, 0.0},
      {-1.0, -1.0, -1.0},  // Kept: entries then expire at once.
      {std::numeric_limits<double>::quiet_NaN(), -1.0, -1.0},
      {std::numeric_limits<double>::infinity(), -1.0, -1.0},
      {-std::numeric_limits<double>::infinity(), -1.0, -1.0},
      {0.5, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(SetCachedConfigLifetimeDays(c.days), c.returned);
    EXPECT_EQ(GetCachedConfigLifetimeDays(), c.default_after);
  }
  // A negative lifetime of an entry takes the default in force.
  CacheEntryMeta meta(0, 1, -5.0, kNow);
  EXPECT_EQ(meta.lifetime_days, 0.5);
  EXPECT_EQ(meta.expiry_ms, kNow + kDayMs / 2);
}

TEST_F(CachedConfigLifetimeTest, WallClockConstructorUsesTheCurrentTime) {
  const int64_t before = WallClockNowMs();
  CacheEntryMeta meta(0, 1, 0.0);
  const int64_t after = WallClockNowMs();
  EXPECT_GE(meta.expiry_ms, before);
  EXPECT_LE(meta.expiry_ms, after);
}

}  // namespace cached_config_lifetime_test
}  // namespace vexo
