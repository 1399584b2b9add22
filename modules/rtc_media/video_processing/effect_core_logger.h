// The one log entry of the effect code: formats a printf-style message and
// hands it to the engine log as one line " lumirae video (file:line):text"
// with the calling module as the tag. Process-wide, created on first use,
// callable from any thread; it holds no state the log path changes.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_CORE_LOGGER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_CORE_LOGGER_H_

#include <cstdint>
#include <string>

#include "base/engine/source_location.h"

namespace vexo {

// Where an effect log line was written, built by each caller.
struct EffectLogLocation {
  std::string file;
  int32_t line = 0;
};

class EffectCoreLogger {
 public:
  // Longest message text; longer output is cut to this many characters.
  static constexpr size_t kMaxMessageLength = 4095;

  static EffectCoreLogger& Instance();

  // `level` -1..4 is the engine severity of the line (0 debug, 2 info,
  // 4 error); any other level logs nothing.
  void Log(const char* module,
           int32_t level,
           const EffectLogLocation& location,
           const char* format,
           ...) __attribute__((format(printf, 5, 6)));

 private:
  EffectCoreLogger() = default;
};

}  // namespace vexo

// Logs through the effect logger with the caller's own file and line.
#define EFFECT_LOG(module, level, ...)                               \
  ::vexo::EffectCoreLogger::Instance().Log(                          \
      module, level,                                                 \
      ::vexo::EffectLogLocation{                                     \
          ::vexo::internal::SourceFileBaseName(__FILE__), __LINE__}, \
      __VA_ARGS__)

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_CORE_LOGGER_H_
