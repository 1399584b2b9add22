#include "base/engine/persistent_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "base/engine/cached_config_lifetime.h"
#include "base/engine/engine_log.h"

namespace vexo {
namespace {

struct Entry {
  std::string value;
  int64_t expires_ms = 0;
};

struct Cache {
  std::mutex mutex;
  std::map<std::string, Entry> entries;
  std::string path;
};

Cache& GetCache() {
  static Cache* cache = new Cache();
  return *cache;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One entry per line: expiry, tab, key length, tab, key, value length, tab,
// value. Lengths keep keys and values with any octets intact.
void SaveLocked(const Cache& cache) {
  if (cache.path.empty())
    return;
  std::ostringstream out;
  for (const auto& [key, entry] : cache.entries) {
    out << entry.expires_ms << '\t' << key.size() << '\t' << key
        << entry.value.size() << '\t' << entry.value << '\n';
  }
  // The values hold credentials and keys of the access service: the file is
  // readable by its owner only, also when an older file was wider open.
  int fd = ::open(cache.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
  if (fd < 0)
    return;
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  const std::string text = out.str();
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
}

void LoadLocked(Cache& cache) {
  std::ifstream in(cache.path, std::ios::binary);
  if (!in)
    return;
  while (true) {
    Entry entry;
    size_t key_size = 0;
    size_t value_size = 0;
    char tab = 0;
    if (!(in >> entry.expires_ms) || !in.get(tab) || !(in >> key_size) ||
        !in.get(tab))
      break;
    if (key_size > (1u << 20))
      break;
    std::string key(key_size, '\0');
    if (!in.read(&key[0], static_cast<std::streamsize>(key_size)))
      break;
    if (!(in >> value_size) || !in.get(tab) || value_size > (1u << 24))
      break;
    entry.value.assign(value_size, '\0');
    if (value_size > 0 &&
        !in.read(&entry.value[0], static_cast<std::streamsize>(value_size)))
      break;
    in.get(tab);
    cache.entries[key] = std::move(entry);
  }
}

}  // namespace

std::string persistentcache_get_value(const std::string& key) {
  Cache& cache = GetCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.entries.find(key);
  if (it == cache.entries.end())
    return std::string();
  if (it->second.expires_ms < NowMs()) {
    cache.entries.erase(it);
    SaveLocked(cache);
    return std::string();
  }
  return it->second.value;
}

void persistentcache_set_value(const std::string& key,
                               const std::string& value,
                               int32_t flag,
                               double expiry_days) {
  (void)flag;
  // A negative (or not-a-number) expiry takes the default lifetime; the
  // expiry time saturates instead of overflowing.
  const CacheEntryMeta meta(0, 1, expiry_days);
  VEXO_ENGINE_LOG(kEngineLogInfo, "PersistentCache")
      << "persistentcache_set_value, key: " << key
      << ", value size: " << value.size();
  Cache& cache = GetCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  Entry& entry = cache.entries[key];
  entry.value = value;
  entry.expires_ms = meta.expiry_ms;
  SaveLocked(cache);
}

void persistentcache_clear() {
  Cache& cache = GetCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.clear();
  SaveLocked(cache);
}

void SetPersistentCacheFile(const std::string& path) {
  Cache& cache = GetCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.path = path;
  if (!path.empty())
    LoadLocked(cache);
}

}  // namespace vexo
