// The persistent cache: small key/value texts that outlive the process, with
// an expiry in days. Values live in one file (see SetPersistentCacheFile);
// without a file the cache keeps them for the life of the process.
#ifndef BASE_ENGINE_PERSISTENT_CACHE_H_
#define BASE_ENGINE_PERSISTENT_CACHE_H_

#include <cstdint>
#include <string>

namespace vexo {

// The stored value of `key`; empty when missing or expired.
std::string persistentcache_get_value(const std::string& key);
// Stores `value` under `key` for `expiry_days` days (a negative value takes
// the default lifetime, GetCachedConfigLifetimeDays). `flag` is kept for
// callers that pass one.
void persistentcache_set_value(const std::string& key,
                               const std::string& value,
                               int32_t flag,
                               double expiry_days);
// Removes every value (tests).
void persistentcache_clear();
// Backs the cache with `path` (empty: memory only). Loads what the file holds.
void SetPersistentCacheFile(const std::string& path);

}  // namespace vexo

#endif  // BASE_ENGINE_PERSISTENT_CACHE_H_
