#include "base/rtc/helpers.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <limits.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/rtc/logging.h"

namespace rtc {

namespace {

const char kBase64Table[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexTable[] = "0123456789abcdef";
const char kUuidVariantTable[] = "89ab";

class RandomGenerator {
 public:
  virtual ~RandomGenerator() = default;
  virtual bool Init(const void* seed, size_t len) = 0;
  virtual bool Generate(void* buf, size_t len) = 0;
};

// Bumped in a child process after fork, so that no thread there hands out
// octets its parent's pool held (the parent may use them too).
std::atomic<uint32_t> g_random_pool_generation{1};

void ForgetRandomPoolsAfterFork() {
  g_random_pool_generation.fetch_add(1, std::memory_order_relaxed);
}

// A thread's store of secure octets drawn from the TLS library in one call,
// for the many short draws (identifiers of a few octets) that would each
// cost a full call otherwise. Octets are wiped as they are handed out and
// when the thread ends.
struct RandomOctetPool {
  static constexpr size_t kSize = 256;
  ~RandomOctetPool() { OPENSSL_cleanse(octets, sizeof(octets)); }
  uint8_t octets[kSize];
  size_t next = kSize;
  uint32_t generation = 0;
};

// The TLS library's cryptographically secure octets.
class SecureRandomGenerator : public RandomGenerator {
 public:
  SecureRandomGenerator() {
    static std::once_flag fork_handler_once;
    std::call_once(fork_handler_once, [] {
      pthread_atfork(nullptr, nullptr, &ForgetRandomPoolsAfterFork);
    });
  }
  bool Init(const void*, size_t) override { return true; }
  bool Generate(void* buf, size_t len) override {
    if (len == 0)
      return true;
    if (len > static_cast<size_t>(INT_MAX))
      return false;
    if (len > kPooledDrawLimit) {
      return RAND_bytes(static_cast<unsigned char*>(buf),
                        static_cast<int>(len)) > 0;
    }
    thread_local RandomOctetPool pool;
    const uint32_t generation =
        g_random_pool_generation.load(std::memory_order_relaxed);
    if (pool.generation != generation ||
        RandomOctetPool::kSize - pool.next < len) {
      if (RAND_bytes(pool.octets, static_cast<int>(sizeof(pool.octets))) <= 0)
        return false;
      pool.next = 0;
      pool.generation = generation;
    }
    uint8_t* from = pool.octets + pool.next;
    std::memcpy(buf, from, len);
    OPENSSL_cleanse(from, len);
    pool.next += len;
    return true;
  }

 private:
  // Longer draws go to the library directly.
  static constexpr size_t kPooledDrawLimit = 32;
};

// A fixed linear congruential sequence, for reproducible tests only.
class DeterministicRandomGenerator : public RandomGenerator {
 public:
  bool Init(const void*, size_t) override { return true; }
  bool Generate(void* buf, size_t len) override {
    unsigned char* bytes = static_cast<unsigned char*>(buf);
    for (size_t i = 0; i < len; ++i) {
      seed_ = seed_ * 214013u + 2531011u;
      bytes[i] = static_cast<unsigned char>((seed_ >> 16) & 0xFF);
    }
    return true;
  }

 private:
  uint32_t seed_ = 7;
};

struct GeneratorHolder {
  std::unique_ptr<RandomGenerator> generator{new SecureRandomGenerator()};
};

GeneratorHolder& Holder() {
  static GeneratorHolder* holder = new GeneratorHolder();
  return *holder;
}

RandomGenerator& Rng() {
  return *Holder().generator;
}

}  // namespace

void UseDeterministicRandom(bool deterministic) {
  if (deterministic)
    Holder().generator.reset(new DeterministicRandomGenerator());
  else
    Holder().generator.reset(new SecureRandomGenerator());
}

bool InitRandom(int seed) {
  return InitRandom(reinterpret_cast<const char*>(&seed), sizeof(seed));
}

bool InitRandom(const char* seed, size_t len) {
  if (!Rng().Init(seed, len)) {
    RTC_LOG(LS_ERROR) << "Failed to init random generator!";
    return false;
  }
  return true;
}

namespace helpers_internal {

// `length` characters of `table` into `str`. Short strings draw their octets
// into a stack block, so an identifier that fits the string's own storage
// costs no heap allocation.
bool FillRandomString(size_t length,
                      const char* table,
                      size_t table_size,
                      std::string* str) {
  if (str == nullptr)
    return false;
  str->clear();
  if (table_size == 0 || 256 % table_size != 0) {
    RTC_LOG(LS_ERROR) << "Table size must divide 256 evenly!";
    return false;
  }
  constexpr size_t kStackOctets = 64;
  uint8_t stack_octets[kStackOctets];
  std::unique_ptr<uint8_t[]> heap_octets;
  uint8_t* bytes = stack_octets;
  if (length > kStackOctets) {
    heap_octets.reset(new uint8_t[length]);
    bytes = heap_octets.get();
  }
  if (!Rng().Generate(bytes, length)) {
    RTC_LOG(LS_ERROR) << "Failed to generate random string!";
    return false;
  }
  str->resize(length);
  for (size_t i = 0; i < length; ++i)
    (*str)[i] = table[bytes[i] % table_size];
  return true;
}

}  // namespace helpers_internal

std::string CreateRandomString(size_t length) {
  std::string str;
  CreateRandomString(length, &str);
  return str;
}

bool CreateRandomString(size_t length, std::string* str) {
  return helpers_internal::FillRandomString(length, kBase64Table,
                                            sizeof(kBase64Table) - 1, str);
}

bool CreateRandomString(size_t length,
                        const std::string& table,
                        std::string* str) {
  return helpers_internal::FillRandomString(length, table.data(), table.size(),
                                            str);
}

bool CreateRandomData(size_t length, std::string* data) {
  if (data == nullptr)
    return false;
  data->resize(length);
  if (length == 0)
    return Rng().Generate(nullptr, 0);
  return Rng().Generate(&data->at(0), length);
}

std::string CreateRandomUuid() {
  uint8_t bytes[31];
  Rng().Generate(bytes, sizeof(bytes));
  std::string str;
  str.reserve(36);
  // One hexadecimal digit per random octet, from `begin` up to `end`.
  auto append_digits = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      str.push_back(kHexTable[bytes[i] % 16]);
  };
  append_digits(0, 8);
  str.push_back('-');
  append_digits(8, 12);
  str.push_back('-');
  str.push_back('4');
  append_digits(12, 15);
  str.push_back('-');
  str.push_back(kUuidVariantTable[bytes[15] % 4]);
  append_digits(16, 19);
  str.push_back('-');
  append_digits(19, 31);
  return str;
}

uint32_t CreateRandomId() {
  uint32_t id = 0;
  Rng().Generate(&id, sizeof(id));
  return id;
}

uint64_t CreateRandomId64() {
  uint64_t high = CreateRandomId();
  return (high << 32) | CreateRandomId();
}

uint32_t CreateRandomNonZeroId() {
  uint32_t id;
  do {
    id = CreateRandomId();
  } while (id == 0);
  return id;
}

double CreateRandomDouble() {
  return CreateRandomId() / 4294967295.0;
}

double GetNextMovingAverage(double previous_average,
                            double current_value,
                            double ratio) {
  return (ratio * previous_average + current_value) / (ratio + 1);
}

}  // namespace rtc
