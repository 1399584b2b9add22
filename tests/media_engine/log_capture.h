// Collects the log lines written while it exists.
#ifndef TESTS_MEDIA_ENGINE_LOG_CAPTURE_H_
#define TESTS_MEDIA_ENGINE_LOG_CAPTURE_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/logging.h"

namespace nbr {
namespace test {

class LogCapture : public rtc::LogSink {
 public:
  explicit LogCapture(rtc::LoggingSeverity min = rtc::LS_DEBUG) {
    previous_min_ = rtc::LogMessage::GetMinLogSeverity();
    // Registration resets the global minimum, so set ours afterwards.
    rtc::LogMessage::AddLogToStream(this, min);
    rtc::LogMessage::SetMinLogSeverity(min);
  }
  ~LogCapture() override {
    rtc::LogMessage::RemoveLogToStream(this);
    rtc::LogMessage::SetMinLogSeverity(previous_min_);
  }

  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    lines_.push_back(text);
  }

  bool Contains(const std::string& needle) const { return Count(needle) > 0; }
  int Count(const std::string& needle) const {
    std::lock_guard<std::mutex> lock(*mutex_);
    int n = 0;
    for (const auto& line : lines_)
      n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    std::string out;
    for (const auto& line : lines_)
      out += line;
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(*mutex_);
    lines_.clear();
  }

 private:
  rtc::LoggingSeverity previous_min_;
  // The sink runs under the log lock, so every line it takes orders that
  // lock before this mutex. The mutex lives on the heap: a capture usually
  // sits on a test's stack, and a std::mutex tells ThreadSanitizer nothing
  // when it goes, so a later mutex at the same stack address (one a product
  // class holds while it logs) would be taken for this one and reported as
  // a lock-order cycle with the log lock. Freeing the heap block ends the
  // mutex's record with the capture.
  const std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  std::vector<std::string> lines_;
};

}  // namespace test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_LOG_CAPTURE_H_
