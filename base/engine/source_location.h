#ifndef BASE_ENGINE_SOURCE_LOCATION_H_
#define BASE_ENGINE_SOURCE_LOCATION_H_

#include <cstdint>
#include <string>

namespace vexo {

// File and line of a statement of the engine layer; travels with every
// posted task, log record and bus message. The file text must live for the
// whole program (a literal).
class SourceLocation {
 public:
  constexpr SourceLocation() = default;
  constexpr SourceLocation(const char* file, int32_t line)
      : file_(file ? file : ""), line_(line) {}

  const char* file() const { return file_; }
  int32_t line() const { return line_; }

  // "file:line".
  std::string ToString() const;

 private:
  const char* file_ = "";
  int32_t line_ = 0;
};

namespace internal {
// The part of a path after its last slash, evaluated at compile time.
constexpr const char* SourceFileBaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/')
      base = p + 1;
  }
  return base;
}
}  // namespace internal

}  // namespace vexo

// Location of the statement that uses it.
#define VEXO_FROM_HERE                                                   \
  ::vexo::SourceLocation(::vexo::internal::SourceFileBaseName(__FILE__), \
                         __LINE__)

#endif  // BASE_ENGINE_SOURCE_LOCATION_H_
