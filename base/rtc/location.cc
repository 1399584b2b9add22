#include "base/rtc/location.h"

#include <cstdio>
#include <cstring>

namespace rtc {

namespace {
// Every text form is cut at this size, terminator included.
constexpr size_t kTextBufferSize = 256;
constexpr char kUnknown[] = "Unknown";
}  // namespace

const char* FileBaseName(const char* path) {
  if (!path)
    return path;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* last = slash > backslash ? slash : backslash;
  return last ? last + 1 : path;
}

Location::Location()
    : function_name_(kUnknown), file_name_(kUnknown), line_number_(0) {}

Location::Location(const char* function_name,
                   const char* file_name,
                   int line_number)
    : function_name_(function_name),
      file_name_(file_name),
      line_number_(line_number) {}

std::string Location::ToString() const {
  char buf[kTextBufferSize];
  std::snprintf(buf, sizeof(buf), "%s:%d", file_name_, line_number_);
  return buf;
}

std::string Location::ToShortString() const {
  char buf[kTextBufferSize];
  std::snprintf(buf, sizeof(buf), "%s:%d", FileBaseName(file_name_),
                line_number_);
  return buf;
}

std::string Location::ToStringWithFunction() const {
  char buf[kTextBufferSize];
  std::snprintf(buf, sizeof(buf), "%s@%s:%d", function_name_, file_name_,
                line_number_);
  return buf;
}

}  // namespace rtc
