#include "effects/vorpa/extractor_parameters.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace Vorpa {

bool parseParameterFloat(const std::string& text, float* value) {
  if (text.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  const float parsed = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE)
    return false;
  *value = parsed;
  return true;
}

bool parseParameterInteger(const std::string& text, int32_t* value) {
  if (text.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE ||
      parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  *value = static_cast<int32_t>(parsed);
  return true;
}

void ExtractorParameters::declare(const ParameterInfo& info) {
  AnyValue initial;
  switch (info.type) {
    case OptionTable::kFloat: {
      float value = 0.0f;
      if (!parseParameterFloat(info.defaultValue, &value))
        throw std::invalid_argument("bad default of " + info.name);
      initial = AnyValue(value);
      break;
    }
    case OptionTable::kInteger: {
      int32_t value = 0;
      if (!parseParameterInteger(info.defaultValue, &value))
        throw std::invalid_argument("bad default of " + info.name);
      initial = AnyValue(value);
      break;
    }
    default:
      initial = AnyValue(info.defaultValue);
      break;
  }
  if (infos_.count(info.name) == 0) {
    infos_.emplace(info.name, info);
    values_.declareOption(info.name, info.type);
    values_.setOptionValue(info.name, initial.toAny());
  }
}

bool ExtractorParameters::isDeclared(const std::string& name) const {
  return infos_.count(name) != 0;
}

bool ExtractorParameters::setFromFloat(const std::string& name, float value) {
  auto it = infos_.find(name);
  if (it == infos_.end())
    return false;
  const ParameterInfo& info = it->second;
  const AnyValue offered(value);
  if (info.type == OptionTable::kFloat) {
    float minimum = 0.0f;
    float maximum = 0.0f;
    if (!parseParameterFloat(info.minimum, &minimum) ||
        !parseParameterFloat(info.maximum, &maximum) || value > maximum ||
        value < minimum || value != value) {
      throw std::invalid_argument("Value out of range");
    }
  } else if (info.type == OptionTable::kInteger) {
    offered.asInt();  // raises: a float offered for an integer
  }
  setValue(name, offered);
  return true;
}

void ExtractorParameters::setValue(const std::string& name,
                                   const AnyValue& value) {
  values_.setOptionValue(name, value.toAny());
}

float ExtractorParameters::getFloat(const std::string& name) const {
  return values_.getOptionFloat(name);
}

std::string ExtractorParameters::getText(const std::string& name) const {
  return values_.getOptionAsText(name);
}

std::unordered_map<std::string, std::string> ExtractorParameters::getValues()
    const {
  std::unordered_map<std::string, std::string> texts;
  for (const auto& entry : infos_)
    texts.emplace(entry.first, getText(entry.first));
  return texts;
}

std::vector<ParameterInfo> ExtractorParameters::getInfos() const {
  std::vector<ParameterInfo> infos;
  infos.reserve(infos_.size());
  for (const auto& entry : infos_)
    infos.push_back(entry.second);
  return infos;
}

}  // namespace Vorpa
