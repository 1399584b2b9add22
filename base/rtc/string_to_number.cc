#include "base/rtc/string_to_number.h"

#include <cerrno>
#include <cstdlib>

namespace rtc {

namespace {

// Integers start with '-' or an ASCII digit.
bool IntegerStartOk(const std::string& str) {
  if (str.empty())
    return false;
  const unsigned char c = static_cast<unsigned char>(str[0]);
  return c == '-' || (c >= '0' && c <= '9');
}

template <typename T>
std::optional<T> ParseFloating(const std::string& str,
                               T (*parse)(const char*, char**)) {
  if (str.empty())
    return std::nullopt;
  const char* begin = str.c_str();
  char* end = nullptr;
  errno = 0;
  const T value = parse(begin, &end);
  // Embedded zeros end the parse early and so fail the whole-text test.
  if (end != begin + str.size() || errno != 0)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> StringToInt64(const std::string& str, int base) {
  if (!IntegerStartOk(str))
    return std::nullopt;
  const char* begin = str.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, base);
  if (end != begin + str.size() || errno != 0)
    return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<uint64_t> StringToUInt64(const std::string& str, int base) {
  if (!IntegerStartOk(str))
    return std::nullopt;
  const char* begin = str.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, base);
  if (end != begin + str.size() || errno != 0)
    return std::nullopt;
  // strtoull negates "-1" into a huge value; only minus zero is a number here.
  if (str[0] == '-' && value != 0)
    return std::nullopt;
  return static_cast<uint64_t>(value);
}

std::optional<float> StringToFloat(const std::string& str) {
  return ParseFloating<float>(str, &std::strtof);
}

std::optional<double> StringToDouble(const std::string& str) {
  return ParseFloating<double>(str, &std::strtod);
}

std::optional<long double> StringToLongDouble(const std::string& str) {
  return ParseFloating<long double>(str, &std::strtold);
}

}  // namespace rtc
