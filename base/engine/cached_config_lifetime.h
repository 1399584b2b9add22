// The lifetime of configuration values kept in the persistent cache: one
// process-wide default number of days (14 at start), changed by the engine
// parameter "rtc.config_expire_time", and the metadata record of one cache
// entry built from a lifetime. The default is an atomic value: a reader
// sees the old or the new number, never a mix.
#ifndef BASE_ENGINE_CACHED_CONFIG_LIFETIME_H_
#define BASE_ENGINE_CACHED_CONFIG_LIFETIME_H_

#include <cstdint>

namespace vexo {

// Stores `days` as the new default and returns it. Zero and negative numbers
// are kept as given; a non-finite number (NaN, an infinity) is refused with
// one warning, and the default in force is returned unchanged.
double SetCachedConfigLifetimeDays(double days);
double GetCachedConfigLifetimeDays();

// The metadata of one persistent cache entry.
struct CacheEntryMeta {
  // A negative, NaN or infinite lifetime, or one whose end of life does not
  // fit a signed 64-bit count of milliseconds, takes the current default.
  // The expiry is lifetime x 86,400,000 ms after the wall clock, computed in
  // double and truncated (saturated only when the default itself is too
  // long).
  CacheEntryMeta(int32_t second, int32_t version, double lifetime_days);
  // The same, with the wall clock given (ms since the Unix epoch).
  CacheEntryMeta(int32_t second,
                 int32_t version,
                 double lifetime_days,
                 int64_t now_ms);

  int32_t version = 1;
  int32_t second = 0;
  int64_t expiry_ms = 0;
  double lifetime_days = 0;
  int32_t checksum = 0;
};

}  // namespace vexo

#endif  // BASE_ENGINE_CACHED_CONFIG_LIFETIME_H_
