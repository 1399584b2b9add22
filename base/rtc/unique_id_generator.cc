#include "base/rtc/unique_id_generator.h"

#include <optional>

#include "base/rtc/helpers.h"
#include "base/rtc/string_to_number.h"

namespace rtc {

RandomIdGenerator::RandomIdGenerator() = default;

RandomIdGenerator::RandomIdGenerator(const std::vector<uint32_t>& known_ids)
    : known_ids_(known_ids.begin(), known_ids.end()) {}

RandomIdGenerator::~RandomIdGenerator() = default;

uint32_t RandomIdGenerator::GenerateId() {
  while (true) {
    uint32_t id = CreateRandomNonZeroId();
    if (known_ids_.insert(id).second)
      return id;
  }
}

void RandomIdGenerator::AddKnownId(uint32_t value) {
  known_ids_.insert(value);
}

DecimalIdGenerator::DecimalIdGenerator() = default;

DecimalIdGenerator::DecimalIdGenerator(
    const std::vector<std::string>& known_ids) {
  for (const std::string& id : known_ids)
    AddKnownId(id);
}

DecimalIdGenerator::~DecimalIdGenerator() = default;

std::string DecimalIdGenerator::GenerateString() {
  uint32_t value = counter_;
  while (known_ids_.count(value) != 0)
    ++value;
  known_ids_.insert(value);
  counter_ = value + 1;
  return std::to_string(value);
}

void DecimalIdGenerator::AddKnownId(const std::string& value) {
  std::optional<uint64_t> number = StringToUInt64(value, 10);
  if (number && *number <= UINT32_MAX)
    known_ids_.insert(static_cast<uint32_t>(*number));
}

}  // namespace rtc
