// Collects the lines of the voice library's log entry for one test: while
// an object lives, the process-wide handler slot holds a recorder, and the
// handler found there before comes back on destruction.
#ifndef TESTS_VOICE_VOICE_LOG_CAPTURE_H_
#define TESTS_VOICE_VOICE_LOG_CAPTURE_H_

#include <string>
#include <vector>

#include "voice/base/voice_log.h"

namespace voice_log_test {

struct VoiceLogLine {
  int level;
  std::string text;
};

class VoiceLogCapture {
 public:
  VoiceLogCapture() : saved_(*nimbra::GetVoiceLogHandler()) {
    Lines().clear();
    *nimbra::GetVoiceLogHandler() = &Record;
  }
  ~VoiceLogCapture() { *nimbra::GetVoiceLogHandler() = saved_; }
  VoiceLogCapture(const VoiceLogCapture&) = delete;
  VoiceLogCapture& operator=(const VoiceLogCapture&) = delete;

  const std::vector<VoiceLogLine>& lines() const { return Lines(); }
  void Clear() { Lines().clear(); }

  // How many lines at `level` contain `needle`.
  size_t Count(int level, const std::string& needle) const {
    size_t n = 0;
    for (const VoiceLogLine& line : Lines())
      n += line.level == level && line.text.find(needle) != std::string::npos;
    return n;
  }

 private:
  static std::vector<VoiceLogLine>& Lines() {
    static std::vector<VoiceLogLine> lines;
    return lines;
  }
  static void Record(int level, const char* text) {
    Lines().push_back({level, text != nullptr ? text : ""});
  }

  nimbra::VoiceLogHandler saved_;
};

// The start of every failed-check report.
constexpr char kFatalLogPrefix[] = "[VexoVoice][rtc_checks][::FatalLog] ";

}  // namespace voice_log_test

#endif  // TESTS_VOICE_VOICE_LOG_CAPTURE_H_
