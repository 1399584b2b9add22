#ifndef BASE_RTC_STRING_TO_NUMBER_H_
#define BASE_RTC_STRING_TO_NUMBER_H_

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace rtc {

// Text to number with exact acceptance: the whole text must be a number in
// range. Integers must start with '-' or a digit (no space, no '+'); an
// unsigned value accepts a leading '-' only for zero. Floating texts may
// start with white space but must be consumed whole; overflow and underflow
// fail. std::nullopt on failure.
std::optional<int64_t> StringToInt64(const std::string& str, int base = 10);
std::optional<uint64_t> StringToUInt64(const std::string& str, int base = 10);
std::optional<float> StringToFloat(const std::string& str);
std::optional<double> StringToDouble(const std::string& str);
std::optional<long double> StringToLongDouble(const std::string& str);

// The same for any integral or floating type, with a range check for types
// narrower than 64 bits.
template <typename T>
typename std::enable_if<std::is_integral<T>::value && std::is_signed<T>::value,
                        std::optional<T>>::type
StringToNumber(const std::string& str, int base = 10) {
  const std::optional<int64_t> value = StringToInt64(str, base);
  if (value && *value >= std::numeric_limits<T>::min() &&
      *value <= std::numeric_limits<T>::max()) {
    return static_cast<T>(*value);
  }
  return std::nullopt;
}

template <typename T>
typename std::enable_if<std::is_integral<T>::value &&
                            std::is_unsigned<T>::value,
                        std::optional<T>>::type
StringToNumber(const std::string& str, int base = 10) {
  const std::optional<uint64_t> value = StringToUInt64(str, base);
  if (value && *value <= std::numeric_limits<T>::max())
    return static_cast<T>(*value);
  return std::nullopt;
}

template <typename T>
typename std::enable_if<std::is_same<T, float>::value, std::optional<T>>::type
StringToNumber(const std::string& str) {
  return StringToFloat(str);
}
template <typename T>
typename std::enable_if<std::is_same<T, double>::value, std::optional<T>>::type
StringToNumber(const std::string& str) {
  return StringToDouble(str);
}
template <typename T>
typename std::enable_if<std::is_same<T, long double>::value,
                        std::optional<T>>::type
StringToNumber(const std::string& str) {
  return StringToLongDouble(str);
}

// Success flag forms: `*out` is unchanged on failure.
template <typename T>
bool FromString(const std::string& str, T* out) {
  const std::optional<T> value = StringToNumber<T>(str);
  if (!value)
    return false;
  *out = *value;
  return true;
}

}  // namespace rtc

#endif  // BASE_RTC_STRING_TO_NUMBER_H_
