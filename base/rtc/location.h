#ifndef BASE_RTC_LOCATION_H_
#define BASE_RTC_LOCATION_H_

#include <string>

namespace rtc {

// The part of `path` after its last '/' or '\' (whichever comes later); the
// whole path when it has neither. Returns a pointer into `path`.
const char* FileBaseName(const char* path);

// The call site of a posted message, a cross-thread invoke or a trace event.
// The texts are not owned and must be static (string literals). A small value
// type, copied freely.
class Location {
 public:
  // "Unknown", "Unknown", 0.
  Location();
  Location(const char* function_name, const char* file_name, int line_number);
  Location(const Location& other) = default;
  Location& operator=(const Location& other) = default;

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }

  // "file:line" with the file as stored.
  std::string ToString() const;
  // "file:line" with the file's base name.
  std::string ToShortString() const;
  // "function@file:line".
  std::string ToStringWithFunction() const;

 private:
  const char* function_name_;
  const char* file_name_;
  int line_number_;
};

}  // namespace rtc

// The location of the line where it is written.
#define RTC_FROM_HERE RTC_FROM_HERE_WITH_FUNCTION(__func__)
#define RTC_FROM_HERE_WITH_FUNCTION(function_name) \
  ::rtc::Location(function_name, __FILE__, __LINE__)

#endif  // BASE_RTC_LOCATION_H_
