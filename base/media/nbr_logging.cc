#include "base/media/nbr_logging.h"

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"

namespace nbr {

int NbrParseLogLevel(const std::string& name) {
  static const struct {
    const char* name;
    int severity;
  } kLevels[] = {{"debug", 0},   {"trace", 1}, {"info", 2},
                 {"warning", 3}, {"error", 4}, {"none", 5}};
  for (const auto& level : kLevels) {
    if (name == level.name)
      return level.severity;
  }
  return 2;
}

NbrScopedTimeLog::NbrScopedTimeLog(const std::string& name, int severity)
    : name_(name), severity_(severity), start_ns_(SteadyNowNs()) {}

NbrScopedTimeLog::~NbrScopedTimeLog() {
  if (severity_ < ::rtc::LS_DEBUG || severity_ >= ::rtc::LS_NONE)
    return;
  const int64_t elapsed_ms = (SteadyNowNs() - start_ns_) / 1000000;
  RTC_LOG_FILE_LINE(static_cast<::rtc::LoggingSeverity>(severity_),
                    "nbr_logging", __LINE__)
      << name_ << " takes " << static_cast<long long>(elapsed_ms);
}

}  // namespace nbr
