#ifndef BASE_MEDIA_NBR_LOGGING_H_
#define BASE_MEDIA_NBR_LOGGING_H_

#include <cstdint>
#include <string>

namespace nbr {

// "debug" 0, "trace" 1, "info" 2, "warning" 3, "error" 4, "none" 5 (exact,
// case-sensitive); anything else is info (2).
int NbrParseLogLevel(const std::string& name);

// Logs "<name> takes <ms>" at the given severity when it goes out of scope.
class NbrScopedTimeLog {
 public:
  NbrScopedTimeLog(const std::string& name, int severity);
  ~NbrScopedTimeLog();
  NbrScopedTimeLog(const NbrScopedTimeLog&) = delete;
  NbrScopedTimeLog& operator=(const NbrScopedTimeLog&) = delete;

 private:
  std::string name_;
  int severity_;
  int64_t start_ns_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_LOGGING_H_
