#ifndef TESTS_BASE_MEDIA_NBR_TEST_LOG_H_
#define TESTS_BASE_MEDIA_NBR_TEST_LOG_H_

#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/logging.h"

namespace nbr {

// Collects the base-layer log lines (info and above) delivered while it
// exists. Lines may come from any thread.
class ScopedLogCollector : public ::rtc::LogSink {
 public:
  ScopedLogCollector() {
    ::rtc::LogMessage::AddLogToStream(this, ::rtc::LS_INFO);
  }
  ~ScopedLogCollector() override { ::rtc::LogMessage::RemoveLogToStream(this); }

  using ::rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // How many lines contain `part`.
  int Count(const std::string& part) {
    int count = 0;
    for (const std::string& line : lines())
      count += line.find(part) != std::string::npos;
    return count;
  }
  bool Contains(const std::string& part) { return Count(part) > 0; }
  // The lines that contain `part`, in order.
  std::vector<std::string> Matching(const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
      if (line.find(part) != std::string::npos)
        found.push_back(line);
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace nbr

#endif  // TESTS_BASE_MEDIA_NBR_TEST_LOG_H_
