#include "base/rtc/string_builder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/rtc/string_utils.h"

namespace rtc {

SimpleStringBuilder::SimpleStringBuilder(char* buffer, size_t size)
    : buffer_(buffer), capacity_(size) {
  if (capacity_ > 0)
    buffer_[0] = '\0';
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(const char* str) {
  return Append(str, str ? std::strlen(str) : 0);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(char ch) {
  return Append(&ch, 1);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(const std::string& str) {
  return Append(str.c_str(), str.length());
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(int i) {
  return AppendFormat("%d", i);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(unsigned i) {
  return AppendFormat("%u", i);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(long i) {
  return AppendFormat("%ld", i);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(long long i) {
  return AppendFormat("%lld", i);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(unsigned long i) {
  return AppendFormat("%lu", i);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(unsigned long long i) {
  return AppendFormat("%llu", i);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(float f) {
  return AppendFormat("%g", static_cast<double>(f));
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(double f) {
  return AppendFormat("%g", f);
}

SimpleStringBuilder& SimpleStringBuilder::operator<<(long double f) {
  return AppendFormat("%Lg", f);
}

SimpleStringBuilder& SimpleStringBuilder::AppendFormat(const char* fmt, ...) {
  if (capacity_ == 0)
    return *this;
  va_list args;
  va_start(args, fmt);
  const int len = std::vsnprintf(&buffer_[size_], remaining(), fmt, args);
  if (len >= 0) {
    const size_t written = static_cast<size_t>(len);
    size_ += written < remaining() ? written : remaining() - 1;
  } else {
    // Formatting error: keep what was there.
    buffer_[size_] = '\0';
  }
  va_end(args);
  return *this;
}

SimpleStringBuilder& SimpleStringBuilder::Append(const char* str,
                                                 size_t length) {
  if (capacity_ == 0)
    return *this;
  size_ += strcpyn(&buffer_[size_], remaining(), str, length);
  return *this;
}

}  // namespace rtc
