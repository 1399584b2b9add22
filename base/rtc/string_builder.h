#ifndef BASE_RTC_STRING_BUILDER_H_
#define BASE_RTC_STRING_BUILDER_H_

#include <cstddef>
#include <string>

namespace rtc {

// Builds a text in a caller's fixed buffer without allocating. The buffer
// always holds a terminating zero; text past its end is silently cut.
class SimpleStringBuilder {
 public:
  // `size` must be at least 1.
  SimpleStringBuilder(char* buffer, size_t size);
  SimpleStringBuilder(const SimpleStringBuilder&) = delete;
  SimpleStringBuilder& operator=(const SimpleStringBuilder&) = delete;

  SimpleStringBuilder& operator<<(const char* str);
  SimpleStringBuilder& operator<<(char ch);
  SimpleStringBuilder& operator<<(const std::string& str);
  SimpleStringBuilder& operator<<(int i);
  SimpleStringBuilder& operator<<(unsigned i);
  SimpleStringBuilder& operator<<(long i);
  SimpleStringBuilder& operator<<(long long i);
  SimpleStringBuilder& operator<<(unsigned long i);
  SimpleStringBuilder& operator<<(unsigned long long i);
  SimpleStringBuilder& operator<<(float f);
  SimpleStringBuilder& operator<<(double f);
  SimpleStringBuilder& operator<<(long double f);

  SimpleStringBuilder& AppendFormat(const char* fmt, ...)
      __attribute__((format(printf, 2, 3)));
  SimpleStringBuilder& Append(const char* str, size_t length);

  const char* str() const { return buffer_; }
  size_t size() const { return size_; }

 private:
  size_t remaining() const { return capacity_ - size_; }

  char* const buffer_;
  const size_t capacity_;
  size_t size_ = 0;
};

}  // namespace rtc

#endif  // BASE_RTC_STRING_BUILDER_H_
