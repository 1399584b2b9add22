#include "effects/vorpa/option_table.h"

#include <stdexcept>

namespace Vorpa {

void OptionTable::setOptionFloat(const std::string& name, float value) {
  kinds_[name] = kFloat;
  values_[name] = Any(value);
}

void OptionTable::setOptionInt(const std::string& name, int32_t value) {
  kinds_[name] = kInteger;
  values_[name] = Any(value);
}

void OptionTable::setOptionText(const std::string& name,
                                const std::string& value) {
  kinds_[name] = kString;
  values_[name] = Any(value);
}

void OptionTable::declareOption(const std::string& name, int32_t kind) {
  kinds_[name] = kind;
}

void OptionTable::setOptionValue(const std::string& name, Any value) {
  values_[name] = std::move(value);
}

const Any& OptionTable::storedValue(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end())
    throw std::out_of_range("unordered_map::at: key not found");
  return it->second;
}

int32_t OptionTable::getOptionInt(const std::string& name) const {
  if (kinds_.count(name) == 0)
    return 0;
  return storedValue(name).as<int32_t>();
}

float OptionTable::getOptionFloat(const std::string& name) const {
  if (kinds_.count(name) == 0)
    return 0.0f;
  return storedValue(name).as<float>();
}

std::string OptionTable::getOptionAsText(const std::string& name) const {
  auto kind = kinds_.find(name);
  if (kind == kinds_.end())
    return std::string();
  const Any& value = storedValue(name);
  switch (kind->second) {
    case kString:
      return value.as<std::string>();
    case kInteger:
      return std::to_string(value.as<int32_t>());
    default:
      return std::to_string(value.as<float>());
  }
}

}  // namespace Vorpa
