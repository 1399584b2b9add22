#ifndef BASE_RTC_UNIQUE_ID_GENERATOR_H_
#define BASE_RTC_UNIQUE_ID_GENERATOR_H_

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

namespace rtc {

// Random non-zero 32-bit ids (SSRC values) that were never handed out before
// and never equal an id declared as known.
class RandomIdGenerator {
 public:
  RandomIdGenerator();
  explicit RandomIdGenerator(const std::vector<uint32_t>& known_ids);
  ~RandomIdGenerator();

  uint32_t GenerateId();
  void AddKnownId(uint32_t value);

 private:
  std::set<uint32_t> known_ids_;
};

// Decimal text ids counting up from 0 (media section identifiers), skipping
// ids declared as known.
class DecimalIdGenerator {
 public:
  DecimalIdGenerator();
  explicit DecimalIdGenerator(const std::vector<std::string>& known_ids);
  ~DecimalIdGenerator();

  std::string GenerateString();
  // Texts that are not decimal numbers below 2^32 are ignored: they can
  // never be generated.
  void AddKnownId(const std::string& value);

 private:
  uint32_t counter_ = 0;
  std::set<uint32_t> known_ids_;
};

}  // namespace rtc

#endif  // BASE_RTC_UNIQUE_ID_GENERATOR_H_
