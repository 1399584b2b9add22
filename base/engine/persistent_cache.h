// The persistent cache: a process-wide table of text values under text keys
// that reaches from one run of the process to the next.
//
// A value lives in two layers. The memory table answers every read of a key
// after the first one in the process. Below it lies the store (by default
// the user-defaults store, a JSON file of ours under HOME; or one JSON file
// installed with SetPersistentStore). Each set writes the value enciphered
// (AES-256-CBC, then Base64) under key + ".v1" and its meta record under
// key + ".meta"; the first read of a key in a process consumes the store's
// entries (they are cleared) and keeps the value in memory. A caller that
// wants a value to reach further starts stores it again during the run. The
// recorded end of life is never compared with the clock.
//
// Threads: any thread may call every operation. All cache work of the
// process is serialised by one writer-preferring gate; between processes a
// lock file beside each store file serialises the file accesses. Failures
// end in an empty text, with one log line where the reason is known; values
// are never written to the log.
//
// The cipher key and IV are settings given before first use. Without them
// each store has a per-installation random key and IV, made on first use
// and kept owner-only beside the store file (".key"): they hide values from
// casual reading of the store, and the checksum detects damage, not
// forgery.
#ifndef BASE_ENGINE_PERSISTENT_CACHE_H_
#define BASE_ENGINE_PERSISTENT_CACHE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/cached_config_lifetime.h"

namespace vexo {

// The meta record of one stored value ("v", "t", "e", "d", "c").
using CacheMeta = CacheEntryMeta;

// The value of `key`: from the memory table after the first read or write
// of the key in this process, else taken from the store (which is cleared
// of the key's entries). Empty when the key has no valid value (missing,
// damaged meta record, checksum mismatch). Publishes bus message 3.
std::string persistentcache_get_value(const std::string& key);
// The longest key and value persistentcache_set_value stores, in octets.
constexpr size_t kMaxCacheKeyLength = 512;
constexpr size_t kMaxCacheValueLength = 128 * 1024;

// Stores `value` under `key` in the memory table and, enciphered with its
// meta record, in the store for the next process. `kind` is not stored
// (callers pass 0). A negative `days` takes the default lifetime
// (GetCachedConfigLifetimeDays; callers pass -1); a lifetime that is not
// finite or whose end of life does not fit 64 bits takes it too. An empty
// value clears the key. Publishes bus message 4. A key or value over its
// bound above is refused with one log line and stores nothing.
void persistentcache_set_value(const std::string& key,
                               const std::string& value,
                               int32_t kind,
                               double days);
// Tests only: empties the memory table and every entry of the current
// store, as at the first start of an installation.
void persistentcache_clear();

// The cipher settings. `key` must hold 32 bytes and `iv` 16; they apply to
// every store and must be given before the first cache operation of the
// process. False (with one log line) for a wrong length or when the cache
// has been used already. Entries can be read only with the key and IV that
// wrote them.
bool SetCacheCipherKey(const std::string& key);
bool SetCacheCipherIv(const std::string& iv);

// The user-defaults store: one JSON object of string members in
// HOME/.vexortc/user_defaults/persistent_cache.json (directory 0700, file
// 0600), with a lock file beside it; an empty value removes the key. The
// base class of the stores. Without HOME it stores nothing (one log line)
// and answers empty text.
class UserDefaultsStore {
 public:
  UserDefaultsStore();
  virtual ~UserDefaultsStore();
  UserDefaultsStore(const UserDefaultsStore&) = delete;
  UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

  // Stores `value` under `key` (the user-defaults store removes the key for
  // an empty value). Failures leave the file as it was.
  virtual void Set(const std::string& key, const std::string& value);
  // The string stored under `key`, empty when none or on failure.
  virtual std::string Get(const std::string& key);

  // The data file this store uses now (empty: none can be used).
  std::string DataPath() const;
  // The user-defaults store makes its folder owner-only; true when the
  // data file's folder can be used.
  bool EnsureFolder() const;
  // Tests only: removes every member of the data file.
  void ClearAll();

 protected:
  // A store over the data file `path`.
  explicit UserDefaultsStore(std::string path);
  // Under the lock file: reads the data file, sets (or, with `remove_empty`
  // and an empty value, removes) the member and writes the file back.
  void WriteMember(const std::string& key,
                   const std::string& value,
                   bool remove_empty);
  // Under the lock file: the string member `key` of the data file.
  std::string ReadMember(const std::string& key);

 private:
  const std::string path_;  // empty: the user-defaults file under HOME
  std::mutex mutex_;        // guards document_
  // The document last read or written; kept for a data file that does not
  // parse (the next write rewrites the file from it).
  std::map<std::string, std::string> document_;
};

// A store over one JSON data file chosen by the engine parameter
// "rtc.persistent_cache_config". Members are kept with empty text when
// cleared. The file's directory must exist (it is not created); the lock
// file is the data file's path followed by ".lock".
class FileStore : public UserDefaultsStore {
 public:
  explicit FileStore(const std::string& path);
  ~FileStore() override;

  void Set(const std::string& key, const std::string& value) override;
  std::string Get(const std::string& key) override;
};

// Installs `store` as the current store; an empty pointer returns to the
// user-defaults store. The memory table is kept and no entries move between
// stores.
void SetPersistentStore(std::shared_ptr<FileStore> store);
// The installed file store, else the user-defaults store; the caller's
// reference keeps it alive while another store is installed.
std::shared_ptr<UserDefaultsStore> GetPersistentStore();

// The pieces of the stored form, for the fuzzer, the benchmark and tests.
namespace persistent_cache {

// Zero-fills `value` to a multiple of 16 bytes, enciphers it with
// AES-256-CBC under `key` (32 bytes) and `iv` (16 bytes) and returns the
// standard Base64 text; empty on failure.
std::string EncryptCacheValue(const std::string& value,
                              const std::string& key,
                              const std::string& iv);
// The reverse: strict standard Base64 (padding required, whole text), then
// each whole block deciphered and cut at its first zero byte. Empty for
// undecodable text or fewer than 16 bytes.
std::string DecryptCacheValue(const std::string& text,
                              const std::string& key,
                              const std::string& iv);
// CRC-32 of IEEE 802.3 over the bytes of `text`.
uint32_t CacheCrc32(const std::string& text);
// Reads a meta record; false when it is not a JSON object with "v" 1, "t" 0
// or 1, "e" a 64-bit integer, "d" a number and "c" a non-negative 64-bit
// integer (its low 32 bits go to `meta->checksum`).
bool ParseCacheMeta(const std::string& text, CacheMeta* meta);
// The meta record as one line of compact JSON, members in name order.
std::string WriteCacheMeta(const CacheMeta& meta);
// Reads a data file's text into string members; false when it is not one
// JSON object. Members that are not strings are kept out.
bool ParseStoreDocument(const std::string& text,
                        std::map<std::string, std::string>* members);

}  // namespace persistent_cache

}  // namespace vexo

#endif  // BASE_ENGINE_PERSISTENT_CACHE_H_
