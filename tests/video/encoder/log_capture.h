// Collects the log lines written while it lives.
#ifndef TESTS_VIDEO_ENCODER_LOG_CAPTURE_H_
#define TESTS_VIDEO_ENCODER_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/logging.h"

namespace nbr {
namespace encoder_test {

class LogCapture : public rtc::LogSink {
 public:
  LogCapture() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~LogCapture() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  int Count(const std::string& piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& line : lines_)
      n += line.find(piece) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace encoder_test
}  // namespace nbr

#endif  // TESTS_VIDEO_ENCODER_LOG_CAPTURE_H_
