#include "base/rtc/helpers.h"

#include <openssl/rand.h>

#include <limits.h>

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

// The TLS library's cryptographically secure octets.
class SecureRandomGenerator : public RandomGenerator {
 public:
  bool Init(const void*, size_t) override { return true; }
  bool Generate(void* buf, size_t len) override {
    if (len == 0)
      return true;
    if (len > static_cast<size_t>(INT_MAX))
      return false;
    return RAND_bytes(static_cast<unsigned char*>(buf), static_cast<int>(len)) >
           0;
  }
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

std::string CreateRandomString(size_t length) {
  std::string str;
  CreateRandomString(length, &str);
  return str;
}

bool CreateRandomString(size_t length, std::string* str) {
  return CreateRandomString(length, kBase64Table, str);
}

bool CreateRandomString(size_t length,
                        const std::string& table,
                        std::string* str) {
  if (str == nullptr)
    return false;
  str->clear();
  if (table.empty() || 256 % table.size() != 0) {
    RTC_LOG(LS_ERROR) << "Table size must divide 256 evenly!";
    return false;
  }
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[length > 0 ? length : 1]);
  if (!Rng().Generate(bytes.get(), length)) {
    RTC_LOG(LS_ERROR) << "Failed to generate random string!";
    return false;
  }
  str->reserve(length);
  for (size_t i = 0; i < length; ++i)
    str->push_back(table[bytes[i] % table.size()]);
  return true;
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
