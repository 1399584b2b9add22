// Collects the engine log records of a test (installed for the fixture's
// lifetime) so that tests can look for the effect code's lines.
#ifndef TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_LOG_CAPTURE_H_
#define TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"

namespace vexo {
namespace testing_support {

struct CapturedLogLine {
  int32_t severity;
  std::string tag;
  std::string function;
  std::string text;
};

class EffectLogCapture {
 public:
  EffectLogCapture() : saved_min_(GetEngineLogMinSeverity()) {
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back({severity, tag, function, text});
    });
  }
  ~EffectLogCapture() {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(saved_min_);
  }

  std::vector<CapturedLogLine> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Lines whose text contains `needle`.
  int Count(const std::string& needle) {
    int count = 0;
    for (const CapturedLogLine& line : Lines())
      count += line.text.find(needle) != std::string::npos ? 1 : 0;
    return count;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  int32_t saved_min_;
  std::mutex mutex_;
  std::vector<CapturedLogLine> lines_;
};

}  // namespace testing_support
}  // namespace vexo

#endif  // TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_LOG_CAPTURE_H_
