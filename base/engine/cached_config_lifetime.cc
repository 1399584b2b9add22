#include "base/engine/cached_config_lifetime.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"

namespace vexo {
namespace cached_config_lifetime {

constexpr double kDefaultLifetimeDays = 14.0;
constexpr double kMsPerDay = 24.0 * 60.0 * 60.0 * 1000.0;

std::atomic<double>& LifetimeDays() {
  static std::atomic<double> days{kDefaultLifetimeDays};
  return days;
}

// `ms` truncated toward zero, saturated to the int64 range.
int64_t SaturatedMs(double ms) {
  // 2^63 is exactly representable; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(ms))
    return 0;
  if (ms >= kLimit)
    return std::numeric_limits<int64_t>::max();
  if (ms <= -kLimit)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

}  // namespace cached_config_lifetime

double SetCachedConfigLifetimeDays(double days) {
  if (!std::isfinite(days)) {
    const double kept = cached_config_lifetime::LifetimeDays().load();
    VEXO_ENGINE_LOG(kEngineLogWarning, "PersistentCache")
        << "config lifetime " << days << " days refused, keeping " << kept;
    return kept;
  }
  cached_config_lifetime::LifetimeDays().store(days);
  return days;
}

double GetCachedConfigLifetimeDays() {
  return cached_config_lifetime::LifetimeDays().load();
}

CacheEntryMeta::CacheEntryMeta(int32_t second,
                               int32_t version,
                               double lifetime_days)
    : CacheEntryMeta(second, version, lifetime_days, WallClockNowMs()) {}

CacheEntryMeta::CacheEntryMeta(int32_t second,
                               int32_t version,
                               double lifetime_days,
                               int64_t now_ms)
    : version(version), second(second) {
  // 2^63 is exactly representable; an end of life at or beyond it (or a
  // lifetime that is not finite) cannot be stored as a 64-bit count and
  // takes the default lifetime instead.
  constexpr double kLimit = 9223372036854775808.0;
  auto end_of_life = [now_ms](double days) {
    return days * cached_config_lifetime::kMsPerDay +
           static_cast<double>(now_ms);
  };
  auto fits = [](double ms) { return ms < kLimit && ms >= -kLimit; };
  if (std::isnan(lifetime_days) || lifetime_days < 0 ||
      !std::isfinite(lifetime_days) || !fits(end_of_life(lifetime_days)))
    lifetime_days = GetCachedConfigLifetimeDays();
  this->lifetime_days = lifetime_days;
  // A default that is itself too long saturates.
  expiry_ms = cached_config_lifetime::SaturatedMs(end_of_life(lifetime_days));
  checksum = 0;
}

}  // namespace vexo
