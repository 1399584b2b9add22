#include "modules/rtc_media/video_processing/effect_core_logger.h"

#include <cstdarg>
#include <cstdio>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"

namespace vexo {

EffectCoreLogger& EffectCoreLogger::Instance() {
  static EffectCoreLogger* const logger = new EffectCoreLogger();
  return *logger;
}

void EffectCoreLogger::Log(const char* module,
                           int32_t level,
                           const EffectLogLocation& location,
                           const char* format,
                           ...) {
  char message[kMaxMessageLength + 1];
  message[0] = '\0';
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
  }
  if (level < kEngineLogVerbose || level > kEngineLogError)
    return;
  EngineLogMessage line(level, SourceLocation("effect_core_logger", __LINE__),
                        "Log", module ? module : "");
  line << " lumirae video (" << location.file.c_str() << ":" << location.line
       << "):" << static_cast<const char*>(message);
}

}  // namespace vexo
