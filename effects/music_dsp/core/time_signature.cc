#include "effects/music_dsp/core/time_signature.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "effects/music_dsp/core/json_utilities.h"

namespace Melodan::VuzezAVO::Core {

namespace {

std::optional<TimeSignature> readFractionTimeSignature(
    const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    return std::nullopt;
  }
  const int32_t numerator = std::stoi(text.substr(0, slash), nullptr, 10);
  const int32_t denominator = std::stoi(text.substr(slash + 1), nullptr, 10);
  return TimeSignature(numerator, denominator);
}

// The JSON library's integer conversion, refusing values that do not fit in
// 32 bits instead of wrapping them (or, for floats, converting out of range).
std::optional<int32_t> jsonToInt32(const nlohmann::json& value) {
  if (value.is_boolean()) {
    return value.get<bool>() ? 1 : 0;
  }
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(INT32_MAX)) {
      return std::nullopt;
    }
    return static_cast<int32_t>(v);
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) {
      return std::nullopt;
    }
    return static_cast<int32_t>(v);
  }
  if (value.is_number_float()) {
    const double v = std::trunc(value.get<double>());
    if (!(v >= static_cast<double>(INT32_MIN) &&
          v <= static_cast<double>(INT32_MAX))) {
      return std::nullopt;
    }
    return static_cast<int32_t>(v);
  }
  // Strings, objects, arrays and null: the library's type error.
  return value.get<int32_t>();
}

std::optional<TimeSignature> readListTimeSignature(const std::string& text) {
  const nlohmann::json document = parseJsonStrict(text);
  if (document.size() != 2) {
    return std::nullopt;
  }
  const std::optional<int32_t> numerator = jsonToInt32(document.at(0));
  const std::optional<int32_t> denominator = jsonToInt32(document.at(1));
  if (!numerator || !denominator) {
    return std::nullopt;
  }
  return TimeSignature(*numerator, *denominator);
}

}  // namespace

bool isPowerOfTwo(int32_t d) {
  const uint32_t u = static_cast<uint32_t>(d);
  return u != 0 && (u & (u - 1)) == 0;
}

TimeSignature::TimeSignature(int32_t numerator, int32_t denominator)
    : numerator_(numerator) {
  setDenominator(denominator);
}

TimeSignature::TimeSignature(const std::string& text) {
  std::optional<TimeSignature> parsed;
  try {
    parsed = readFractionTimeSignature(text);
  } catch (const std::exception&) {
  }
  if (!parsed) {
    try {
      parsed = readListTimeSignature(text);
    } catch (const std::exception&) {
    }
  }
  if (!parsed) {
    throw std::runtime_error(
        "Cannot parse valid time signature from string '" + text +
        "': string should be a fractional representation of a time signature "
        "(i.e. \"4/4\") or JSON list (i.e. [4, 4]).");
  }
  *this = *parsed;
}

void TimeSignature::setDenominator(int32_t d) {
  if (!isPowerOfTwo(d)) {
    throw std::runtime_error("Denominator " + std::to_string(d) +
                             "is not a power of 2");
  }
  denominator_ = d;
}

float TimeSignature::barsToBeats(float bars) const {
  return bars * static_cast<float>(numerator_) *
         (4.0f / static_cast<float>(denominator_));
}

float TimeSignature::beatsToBars(float beats) const {
  return beats / ((4.0f / static_cast<float>(denominator_)) *
                  static_cast<float>(numerator_));
}

std::string TimeSignature::toString() const {
  return std::to_string(numerator_) + "/" + std::to_string(denominator_);
}

std::string TimeSignature::toJsonString() const {
  return "[" + std::to_string(numerator_) + ", " +
         std::to_string(denominator_) + "]";
}

bool operator==(const TimeSignature& a, const TimeSignature& b) {
  return a.getNumerator() == b.getNumerator() &&
         a.getDenominator() == b.getDenominator();
}

bool operator!=(const TimeSignature& a, const TimeSignature& b) {
  return !(a == b);
}

}  // namespace Melodan::VuzezAVO::Core
