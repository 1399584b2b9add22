#ifndef TESTS_BASE_RTC_UTIL_TEST_LOG_SINK_H_
#define TESTS_BASE_RTC_UTIL_TEST_LOG_SINK_H_

#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/logging.h"

namespace rtc {
namespace test {

// Collects the log lines written while it exists.
class CapturingLogSink : public LogSink {
 public:
  explicit CapturingLogSink(LoggingSeverity min = LS_DEBUG) {
    old_min_ = LogMessage::GetMinLogSeverity();
    LogMessage::AddLogToStream(this, min);
    LogMessage::SetMinLogSeverity(min);
  }
  ~CapturingLogSink() override {
    LogMessage::RemoveLogToStream(this);
    LogMessage::SetMinLogSeverity(old_min_);
  }

  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Number of lines that contain `text`.
  int Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos)
        ++n;
    }
    return n;
  }
  bool Contains(const std::string& text) const { return Count(text) > 0; }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LoggingSeverity old_min_;
};

}  // namespace test
}  // namespace rtc

#endif  // TESTS_BASE_RTC_UTIL_TEST_LOG_SINK_H_
