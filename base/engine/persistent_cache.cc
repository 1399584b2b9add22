#include "base/engine/persistent_cache.h"

#include <errno.h>
#include <fcntl.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <limits>
#include <memory>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/reader_writer_gate.h"

namespace vexo {
namespace persistent_cache {

constexpr char kTag[] = "RtcUtil";
constexpr int32_t kBusCacheRead = 3;
constexpr int32_t kBusCacheWrite = 4;
constexpr size_t kKeySize = 32;
constexpr size_t kIvSize = 16;
constexpr size_t kBlock = 16;
// Store files are a few kilobytes; anything far larger is not ours.
// The store file is read and parsed at every access: one larger than this
// (no engine writes one) is set aside rather than read.
constexpr off_t kMaxStoreFileSize = 1 << 20;
constexpr char kUserDefaultsDir[] = "/.vexortc/user_defaults";
constexpr char kUserDefaultsFile[] = "/persistent_cache.json";

// Process-wide state, made on first use and never destroyed (the cache is
// used from threads that may outlive static destruction).
struct CacheState {
  // Serialises all cache work: memory table, cipher and store calls.
  ReaderWriterGate cache_gate;
  std::map<std::string, std::string> memory;
  // Cipher material per store file ("" key: none could be made).
  std::map<std::string, std::pair<std::string, std::string>> materials;

  // Guards the current store.
  ReaderWriterGate store_gate;
  std::shared_ptr<FileStore> file_store;

  std::mutex settings_mutex;
  std::string configured_key;
  std::string configured_iv;
  std::atomic<bool> used{false};
};

CacheState& State() {
  static CacheState* const state = new CacheState();
  return *state;
}

std::shared_ptr<BusParam> TextParam(const std::string& text) {
  return std::make_shared<BusParam>(std::make_shared<std::string>(text),
                                    std::make_shared<std::string>(text));
}

void Publish(int32_t type, const std::string& key, const std::string& value) {
  BusMessage(type, VEXO_FROM_HERE)
      .AddParam("key", TextParam(key))
      .AddParam("value", TextParam(value))
      .PostToLatestEngine();
}

std::string ErrnoText(int error) {
  char buffer[128] = {0};
  // The GNU variant may return a static text instead of filling the buffer.
  return std::string(strerror_r(error, buffer, sizeof(buffer)));
}

// The whole file; false with `*missing` when it does not exist.
bool ReadWholeFile(const std::string& path, std::string* text, bool* missing) {
  *missing = false;
  text->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kMaxStoreFileSize) {
    ::close(fd);
    return false;
  }
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0)
      break;
    text->append(buffer, static_cast<size_t>(n));
    if (text->size() > static_cast<size_t>(kMaxStoreFileSize)) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

// Renames a store file that is too large or does not parse to
// "<path>.set-aside", replacing an earlier one, so that later accesses
// start from an empty store at their normal speed.
void SetAside(const std::string& path, const char* why) {
  const std::string aside = path + ".set-aside";
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, kTag)
        << "persistent cache: " << path << " " << why << ", set aside as "
        << aside;
  } else {
    VEXO_ENGINE_LOG(kEngineLogError, kTag)
        << "persistent cache: " << path << " " << why
        << ", cannot set it aside: " << ErrnoText(errno);
  }
}

// The octets of the store file above which it is not read.
bool FileTooLarge(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size > kMaxStoreFileSize;
}

// Writes `text` to a new owner-only file beside `path` and renames it over
// `path`, so that readers (and a crash) see the old or the new file whole.
bool ReplaceFile(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kTag)
        << "persistent cache: cannot write beside " << path << ": "
        << ErrnoText(errno);
    return false;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  size_t written = 0;
  bool ok = true;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0)
    ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
    ok = false;
  if (!ok) {
    VEXO_ENGINE_LOG(kEngineLogError, kTag) << "persistent cache: cannot write "
                                           << path << ": " << ErrnoText(errno);
    ::unlink(temp.c_str());
  }
  return ok;
}

// An exclusive advisory lock on the store's lock file for its lifetime,
// waiting as long as needed.
class StoreFileLock {
 public:
  explicit StoreFileLock(const std::string& data_path) {
    const std::string lock_path = data_path + ".lock";
    fd_ = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
      VEXO_ENGINE_LOG(kEngineLogError, kTag)
          << "persistent cache: cannot open " << lock_path << ": "
          << ErrnoText(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR)
        continue;
      VEXO_ENGINE_LOG(kEngineLogError, kTag)
          << "persistent cache: cannot lock " << lock_path << ": "
          << ErrnoText(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~StoreFileLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  StoreFileLock(const StoreFileLock&) = delete;
  StoreFileLock& operator=(const StoreFileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Creates the missing directories of `path` owner-only.
bool MakePrivateDirs(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/')
      continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), S_IRWXU) != 0 && errno != EEXIST)
      return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HexText(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

bool FromHex(const std::string& text, std::string* bytes) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2 != 0)
    return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = digit(text[i]);
    int low = digit(text[i + 1]);
    if (high < 0 || low < 0)
      return false;
    *bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// Reads the per-installation key and IV of the store file `data_path`
// (its ".key" file: 96 hexadecimal digits), making them on first use. The
// file is created under a temporary name and linked into place, so that
// two processes starting together agree on one key.
bool LoadOrMakeMaterial(const std::string& data_path,
                        std::string* key,
                        std::string* iv) {
  const std::string key_path = data_path + ".key";
  auto parse = [&](const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex.back() == '\n')
      hex.pop_back();
    std::string bytes;
    if (hex.size() != 2 * (kKeySize + kIvSize) || !FromHex(hex, &bytes))
      return false;
    *key = bytes.substr(0, kKeySize);
    *iv = bytes.substr(kKeySize);
    return true;
  };
  std::string text;
  bool missing = false;
  if (ReadWholeFile(key_path, &text, &missing)) {
    if (parse(text))
      return true;
    VEXO_ENGINE_LOG(kEngineLogError, kTag)
        << "persistent cache: key file " << key_path << " is damaged";
    return false;
  }
  if (!missing) {
    VEXO_ENGINE_LOG(kEngineLogError, kTag)
        << "persistent cache: cannot read key file " << key_path;
    return false;
  }
  unsigned char random[kKeySize + kIvSize];
  if (RAND_bytes(random, sizeof(random)) != 1) {
    VEXO_ENGINE_LOG(kEngineLogError, kTag)
        << "persistent cache: no random source for the key";
    return false;
  }
  const std::string made = HexText(random, sizeof(random)) + "\n";
  std::string temp = key_path + ".XXXXXX";
  int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kTag)
        << "persistent cache: cannot make key file " << key_path << ": "
        << ErrnoText(errno);
    return false;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  bool ok = ::write(fd, made.data(), made.size()) ==
            static_cast<ssize_t>(made.size());
  ok = ::close(fd) == 0 && ok;
  // link() fails with EEXIST when another process was first: its key wins.
  const bool linked = ok && ::link(temp.c_str(), key_path.c_str()) == 0;
  const int link_error = errno;
  ::unlink(temp.c_str());
  if (linked)
    return parse(made);
  if (ok && link_error == EEXIST && ReadWholeFile(key_path, &text, &missing) &&
      parse(text))
    return true;
  VEXO_ENGINE_LOG(kEngineLogError, kTag)
      << "persistent cache: cannot make key file " << key_path;
  return false;
}

// The key and IV for values of `store`: the configured
// settings, else the store's per-installation material. False when there
// is none (nothing is then enciphered or read).
bool CipherMaterial(CacheState& state,
                    const UserDefaultsStore& store,
                    std::string* key,
                    std::string* iv) {
  {
    std::lock_guard<std::mutex> lock(state.settings_mutex);
    *key = state.configured_key;
    *iv = state.configured_iv;
  }
  if (!key->empty() && !iv->empty())
    return true;
  const std::string data_path = store.DataPath();
  if (data_path.empty() || !store.EnsureFolder())
    return false;
  auto it = state.materials.find(data_path);
  if (it == state.materials.end()) {
    std::pair<std::string, std::string> made;
    // A failure is not remembered: the next operation tries again.
    if (!LoadOrMakeMaterial(data_path, &made.first, &made.second))
      return false;
    it = state.materials.emplace(data_path, std::move(made)).first;
  }
  if (key->empty())
    *key = it->second.first;
  if (iv->empty())
    *iv = it->second.second;
  return true;
}

bool StrictBase64Decode(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text.size() % 4 != 0)
    return false;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      // Only the last two characters may be padding.
      if (i + 2 < text.size())
        return false;
      ++padding;
    } else if (!alphabet || padding > 0) {
      return false;
    }
  }
  if (text.empty())
    return true;
  std::string out(text.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (n < 0 || static_cast<size_t>(n) < padding)
    return false;
  out.resize(static_cast<size_t>(n) - padding);
  *bytes = std::move(out);
  return true;
}

// AES-256-CBC over whole blocks, without padding.
bool CbcBlocks(bool encrypt,
               const std::string& in,
               const std::string& key,
               const std::string& iv,
               std::string* out) {
  if (key.size() != kKeySize || iv.size() != kIvSize || in.size() % kBlock)
    return false;
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                        reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()),
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    return false;
  out->assign(in.size(), '\0');
  int length = 0;
  int final_length = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&(*out)[0]),
                       &length,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1)
    return false;
  unsigned char tail[kBlock];
  if (EVP_CipherFinal_ex(ctx.get(), tail, &final_length) != 1 ||
      final_length != 0 || static_cast<size_t>(length) != in.size())
    return false;
  return true;
}

std::string WriteDocument(const std::map<std::string, std::string>& members) {
  Json::Value root(Json::objectValue);
  for (const auto& [key, value] : members)
    root[key] = value;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, root) + "\n";
}

bool ParseJson(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::string errors;
  try {
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

bool IsIntegerType(const Json::Value& value) {
  return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// The store of one operation, kept alive by the caller's reference.
std::shared_ptr<UserDefaultsStore> CurrentStore(CacheState& state) {
  static UserDefaultsStore* const user_defaults = new UserDefaultsStore();
  GateReadScope read(state.store_gate);
  if (state.file_store)
    return state.file_store;
  // The user-defaults store lives to the end of the process.
  return std::shared_ptr<UserDefaultsStore>(user_defaults,
                                            [](UserDefaultsStore*) {});
}

// The stored text of `key`, cleared in the store as it is read.
std::string TakeStoredValue(UserDefaultsStore& store, const std::string& key) {
  std::string value = store.Get(key);
  store.Set(key, std::string());
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "operator()", kTag)
      << "persistentcache_set_value, key: " << key << ", value: ";
  return value;
}

// The process-wide memory table, the store reader and the store writer for
// one call, under the writer side of the cache gate.
class PersistentCacheImpl {
 public:
  PersistentCacheImpl(CacheState& state,
                      std::shared_ptr<UserDefaultsStore> store)
      : state_(state), store_(std::move(store)) {
    state_.used.store(true);
    state_.cache_gate.LockWrite();
  }
  ~PersistentCacheImpl() { state_.cache_gate.UnlockWrite(); }
  PersistentCacheImpl(const PersistentCacheImpl&) = delete;
  PersistentCacheImpl& operator=(const PersistentCacheImpl&) = delete;

  void Set(const std::string& key, const std::string& value, double days) {
    CacheMeta meta(0, 1, days);
    std::string enciphered;
    if (!value.empty()) {
      std::string cipher_key;
      std::string cipher_iv;
      if (CipherMaterial(state_, *store_, &cipher_key, &cipher_iv))
        enciphered = EncryptCacheValue(value, cipher_key, cipher_iv);
      if (enciphered.empty()) {
        // Without a cipher the value stays in this process only; the store
        // keeps no stale value of the key for the next one either.
        VEXO_ENGINE_LOG(kEngineLogError, kTag)
            << "persistent cache: " << key << " not stored for later runs";
      }
      meta.checksum =
          static_cast<int32_t>(CacheCrc32(value) + CacheCrc32(enciphered));
    }
    state_.memory[key] = value;
    store_->Set(key + ".v1", enciphered);
    store_->Set(key + ".meta",
                enciphered.empty() ? std::string() : WriteCacheMeta(meta));
  }

  std::string Get(const std::string& key) {
    auto it = state_.memory.find(key);
    if (it != state_.memory.end())
      return it->second;
    std::string& slot = state_.memory[key];
    const std::string plain = TakeStoredValue(*store_, key);
    const std::string enciphered = TakeStoredValue(*store_, key + ".v1");
    if (plain.empty() && enciphered.empty())
      return slot;
    const std::string meta_text = TakeStoredValue(*store_, key + ".meta");
    if (!plain.empty() && meta_text.empty()) {
      slot = plain;
      return slot;
    }
    CacheMeta meta(0, 1, 0.0, 0);
    if (!ParseCacheMeta(meta_text, &meta)) {
      VEXO_ENGINE_LOG(kEngineLogWarning, kTag)
          << "persistent cache: " << key << " has no valid meta record";
      return slot;
    }
    std::string cipher_key;
    std::string cipher_iv;
    std::string value;
    if (CipherMaterial(state_, *store_, &cipher_key, &cipher_iv))
      value = DecryptCacheValue(enciphered, cipher_key, cipher_iv);
    const uint32_t expected = CacheCrc32(enciphered) + CacheCrc32(value);
    if (static_cast<uint32_t>(meta.checksum) != expected) {
      VEXO_ENGINE_LOG(kEngineLogWarning, kTag)
          << "persistent cache: " << key << " fails its checksum";
      return slot;
    }
    slot = value;
    return slot;
  }

  void Clear() {
    state_.memory.clear();
    store_->ClearAll();
  }

 private:
  CacheState& state_;
  std::shared_ptr<UserDefaultsStore> store_;
};

std::string EncryptCacheValue(const std::string& value,
                              const std::string& key,
                              const std::string& iv) {
  std::string padded = value;
  if (padded.size() % kBlock != 0)
    padded.resize(padded.size() + kBlock - padded.size() % kBlock, '\0');
  std::string cipher;
  if (!CbcBlocks(true, padded, key, iv, &cipher))
    return std::string();
  std::string text(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                      reinterpret_cast<const unsigned char*>(cipher.data()),
                      static_cast<int>(cipher.size()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::string DecryptCacheValue(const std::string& text,
                              const std::string& key,
                              const std::string& iv) {
  std::string bytes;
  if (!StrictBase64Decode(text, &bytes) || bytes.size() < kBlock)
    return std::string();
  bytes.resize(bytes.size() - bytes.size() % kBlock);
  std::string plain;
  if (!CbcBlocks(false, bytes, key, iv, &plain))
    return std::string();
  std::string value;
  for (size_t at = 0; at < plain.size(); at += kBlock) {
    const char* block = plain.data() + at;
    const void* zero = memchr(block, '\0', kBlock);
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - block)
             : kBlock;
    value.append(block, length);
  }
  return value;
}

uint32_t CacheCrc32(const std::string& text) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const Bytef* data = reinterpret_cast<const Bytef*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(left > std::numeric_limits<uInt>::max()
                                             ? std::numeric_limits<uInt>::max()
                                             : left);
    crc = crc32(crc, data, chunk);
    data += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

bool ParseCacheMeta(const std::string& text, CacheMeta* meta) {
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject())
    return false;
  const Json::Value& v = root["v"];
  if (!IsIntegerType(v) || !v.isInt64() || v.asInt64() != 1)
    return false;
  const Json::Value& t = root["t"];
  if (!IsIntegerType(t) || !t.isInt64() ||
      (t.asInt64() != 0 && t.asInt64() != 1))
    return false;
  const Json::Value& e = root["e"];
  if (!IsIntegerType(e) || !e.isInt64())
    return false;
  const Json::Value& d = root["d"];
  if (!d.isNumeric() || d.isBool())
    return false;
  const Json::Value& c = root["c"];
  if (!IsIntegerType(c) || !c.isUInt64())
    return false;
  meta->version = 1;
  meta->second = static_cast<int32_t>(t.asInt64());
  meta->expiry_ms = e.asInt64();
  meta->lifetime_days = d.asDouble();
  meta->checksum = static_cast<int32_t>(static_cast<uint32_t>(c.asUInt64()));
  return true;
}

std::string WriteCacheMeta(const CacheMeta& meta) {
  Json::Value root(Json::objectValue);
  root["c"] = Json::UInt(static_cast<uint32_t>(meta.checksum));
  root["d"] = meta.lifetime_days;
  root["e"] = Json::Int64(meta.expiry_ms);
  root["t"] = 0;
  root["v"] = 1;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, root) + "\n";
}

bool ParseStoreDocument(const std::string& text,
                        std::map<std::string, std::string>* members) {
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject())
    return false;
  members->clear();
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& value = root[name];
    if (value.isString())
      (*members)[name] = value.asString();
  }
  return true;
}

}  // namespace persistent_cache

namespace pcache = persistent_cache;

UserDefaultsStore::UserDefaultsStore() = default;
UserDefaultsStore::UserDefaultsStore(std::string path)
    : path_(std::move(path)) {}
UserDefaultsStore::~UserDefaultsStore() = default;

std::string UserDefaultsStore::DataPath() const {
  if (!path_.empty())
    return path_;
  const char* home = getenv("HOME");
  if (!home || !*home)
    return std::string();
  return std::string(home) + pcache::kUserDefaultsDir +
         pcache::kUserDefaultsFile;
}

bool UserDefaultsStore::EnsureFolder() const {
  if (!path_.empty())
    return true;  // a file store's folder is the integrator's
  const std::string path = DataPath();
  if (path.empty())
    return false;
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!pcache::MakePrivateDirs(folder)) {
    VEXO_ENGINE_LOG(kEngineLogError, pcache::kTag)
        << "persistent cache: cannot make the folder " << folder;
    return false;
  }
  // An older or hand-made folder is narrowed to its owner.
  ::chmod(folder.c_str(), S_IRWXU);
  return true;
}

void UserDefaultsStore::Set(const std::string& key, const std::string& value) {
  WriteMember(key, value, true);
}

std::string UserDefaultsStore::Get(const std::string& key) {
  return ReadMember(key);
}

void UserDefaultsStore::WriteMember(const std::string& key,
                                    const std::string& value,
                                    bool remove_empty) {
  const std::string path = DataPath();
  if (path.empty()) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      VEXO_ENGINE_LOG(kEngineLogError, pcache::kTag)
          << "persistent cache: HOME is not set, values are kept in memory";
    return;
  }
  if (!EnsureFolder())
    return;
  pcache::StoreFileLock lock(path);
  if (!lock.locked())
    return;
  std::lock_guard<std::mutex> guard(mutex_);
  std::string text;
  bool missing = false;
  std::map<std::string, std::string> members;
  bool parsed = false;
  if (pcache::ReadWholeFile(path, &text, &missing) &&
      pcache::ParseStoreDocument(text, &members)) {
    document_ = std::move(members);
    parsed = true;
  } else if (missing) {
    document_.clear();
  } else if (pcache::FileTooLarge(path)) {
    pcache::SetAside(path, "is larger than 1048576 octets");
    document_.clear();
    missing = true;
  } else if (!text.empty()) {
    pcache::SetAside(path, "does not parse");
    document_.clear();
    missing = true;
  } else {
    VEXO_ENGINE_LOG(kEngineLogWarning, pcache::kTag)
        << "persistent cache: cannot read " << path
        << ", rewritten from memory";
  }
  // A file that already says what is asked is not rewritten.
  if (remove_empty && value.empty()) {
    if (document_.erase(key) == 0 && (parsed || missing))
      return;
  } else {
    auto it = document_.find(key);
    if (parsed && it != document_.end() && it->second == value)
      return;
    document_[key] = value;
  }
  std::string document = pcache::WriteDocument(document_);
  if (document.size() > static_cast<size_t>(pcache::kMaxStoreFileSize)) {
    VEXO_ENGINE_LOG(kEngineLogError, pcache::kTag)
        << "persistent cache: " << key
        << " not stored, the store would be larger than 1048576 octets";
    document_.erase(key);
    return;
  }
  pcache::ReplaceFile(path, document);
}

std::string UserDefaultsStore::ReadMember(const std::string& key) {
  const std::string path = DataPath();
  if (path.empty())
    return std::string();
  pcache::StoreFileLock lock(path);
  if (!lock.locked())
    return std::string();
  std::lock_guard<std::mutex> guard(mutex_);
  std::string text;
  bool missing = false;
  std::map<std::string, std::string> members;
  if (!pcache::ReadWholeFile(path, &text, &missing)) {
    if (!missing && pcache::FileTooLarge(path))
      pcache::SetAside(path, "is larger than 1048576 octets");
    else if (!missing)
      VEXO_ENGINE_LOG(kEngineLogWarning, pcache::kTag)
          << "persistent cache: cannot read " << path;
    document_.clear();
    return std::string();
  }
  if (!pcache::ParseStoreDocument(text, &members)) {
    pcache::SetAside(path, "does not parse");
    document_.clear();
    return std::string();
  }
  document_ = std::move(members);
  auto it = document_.find(key);
  return it == document_.end() ? std::string() : it->second;
}

void UserDefaultsStore::ClearAll() {
  const std::string path = DataPath();
  if (path.empty())
    return;
  pcache::StoreFileLock lock(path);
  if (!lock.locked())
    return;
  std::lock_guard<std::mutex> guard(mutex_);
  document_.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    pcache::ReplaceFile(path, pcache::WriteDocument(document_));
}

FileStore::FileStore(const std::string& path) : UserDefaultsStore(path) {}
FileStore::~FileStore() = default;

void FileStore::Set(const std::string& key, const std::string& value) {
  WriteMember(key, value, false);
}

std::string FileStore::Get(const std::string& key) {
  return ReadMember(key);
}

void SetPersistentStore(std::shared_ptr<FileStore> store) {
  pcache::CacheState& state = pcache::State();
  std::shared_ptr<FileStore> previous;
  state.store_gate.LockWrite();
  previous = std::move(state.file_store);
  state.file_store = std::move(store);
  state.store_gate.UnlockWrite();
  // `previous` goes here, outside the gate (an operation may still hold it).
}

std::shared_ptr<UserDefaultsStore> GetPersistentStore() {
  return pcache::CurrentStore(pcache::State());
}

bool SetCacheCipherKey(const std::string& key) {
  pcache::CacheState& state = pcache::State();
  if (key.size() != pcache::kKeySize || state.used.load()) {
    VEXO_ENGINE_LOG(kEngineLogError, pcache::kTag)
        << "persistent cache: cipher key refused ("
        << (state.used.load() ? "cache in use" : "needs 32 bytes") << ")";
    return false;
  }
  std::lock_guard<std::mutex> lock(state.settings_mutex);
  state.configured_key = key;
  return true;
}

bool SetCacheCipherIv(const std::string& iv) {
  pcache::CacheState& state = pcache::State();
  if (iv.size() != pcache::kIvSize || state.used.load()) {
    VEXO_ENGINE_LOG(kEngineLogError, pcache::kTag)
        << "persistent cache: cipher IV refused ("
        << (state.used.load() ? "cache in use" : "needs 16 bytes") << ")";
    return false;
  }
  std::lock_guard<std::mutex> lock(state.settings_mutex);
  state.configured_iv = iv;
  return true;
}

void persistentcache_set_value(const std::string& key,
                               const std::string& value,
                               int32_t kind,
                               double days) {
  (void)kind;  // always stored as 0
  if (key.size() > kMaxCacheKeyLength || value.size() > kMaxCacheValueLength) {
    VEXO_ENGINE_LOG(kEngineLogError, pcache::kTag)
        << "persistentcache_set_value refused: a key is at most "
        << kMaxCacheKeyLength << " octets and a value at most "
        << kMaxCacheValueLength << " (key of " << key.size() << ", value of "
        << value.size() << ")";
    return;
  }
  pcache::CacheState& state = pcache::State();
  {
    pcache::PersistentCacheImpl cache(state, pcache::CurrentStore(state));
    cache.Set(key, value, days);
  }
  EngineLogMessage(kEngineLogDebug, VEXO_FROM_HERE, "SetValue", pcache::kTag)
      << "persistentcache_set_value, key: " << key;
  pcache::Publish(pcache::kBusCacheWrite, key, value);
}

std::string persistentcache_get_value(const std::string& key) {
  pcache::CacheState& state = pcache::State();
  std::string value;
  {
    pcache::PersistentCacheImpl cache(state, pcache::CurrentStore(state));
    value = cache.Get(key);
  }
  EngineLogMessage(kEngineLogDebug, VEXO_FROM_HERE, "GetValue", pcache::kTag)
      << "persistentcache_get_value, key: " << key;
  pcache::Publish(pcache::kBusCacheRead, key, value);
  return value;
}

void persistentcache_clear() {
  pcache::CacheState& state = pcache::State();
  pcache::PersistentCacheImpl cache(state, pcache::CurrentStore(state));
  cache.Clear();
}

}  // namespace vexo
