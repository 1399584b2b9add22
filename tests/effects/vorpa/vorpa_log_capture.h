// Tests: the vorpaLog lines of a test, collected by a string sink that
// replaces the start-up registry for the test's lifetime.
#ifndef TESTS_EFFECTS_VORPA_VORPA_LOG_CAPTURE_H_
#define TESTS_EFFECTS_VORPA_VORPA_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "effects/vorpa/vorpa_log.h"

namespace vorpa_test {

struct CapturedVorpaLines {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> lines;
};

inline CapturedVorpaLines& capturedVorpaLines() {
  static CapturedVorpaLines captured;
  return captured;
}

inline int captureVorpaLine(int level, const char* text) {
  CapturedVorpaLines& captured = capturedVorpaLines();
  std::lock_guard<std::mutex> lock(captured.mutex);
  captured.lines.emplace_back(level, text);
  return 0;
}

// Installs the sink at construction, restores the start-up registry after.
class VorpaLogCapture {
 public:
  VorpaLogCapture() {
    Vorpa::resetVorpaLogRegistryForTesting();
    Vorpa::unregister_redirect_printf_to_oslog(&Vorpa::vorpaFallbackLogSink);
    Vorpa::redirect_print_string_to_oslog(&captureVorpaLine);
    take();
  }
  ~VorpaLogCapture() { Vorpa::resetVorpaLogRegistryForTesting(); }

  std::vector<std::pair<int, std::string>> take() {
    CapturedVorpaLines& captured = capturedVorpaLines();
    std::lock_guard<std::mutex> lock(captured.mutex);
    return std::exchange(captured.lines, {});
  }
  // True when a line at `level` holds `text`.
  bool logged(const std::vector<std::pair<int, std::string>>& lines,
              const std::string& text,
              int level) const {
    for (const auto& line : lines) {
      if (line.first == level && line.second.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
};

}  // namespace vorpa_test

#endif  // TESTS_EFFECTS_VORPA_VORPA_LOG_CAPTURE_H_
