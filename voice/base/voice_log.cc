#include "voice/base/voice_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "base/rtc/logging.h"

namespace nimbra {

const char kVoiceLogModule[] = "VexoVoice";
const char kVoiceLogLinePattern[] = "[%s][%s][::%s] ";

namespace {

constexpr size_t kShortLineSize = 1024;
constexpr size_t kLongLineSize = 4096;

rtc::LoggingSeverity SeverityOfVoiceLevel(int level) {
  switch (level) {
    case kVoiceLogVerbose:
      return rtc::LS_VERBOSE;
    case kVoiceLogDebug:
      return rtc::LS_DEBUG;
    case kVoiceLogInfo:
      return rtc::LS_INFO;
    case kVoiceLogWarning:
      return rtc::LS_WARNING;
    default:
      return rtc::LS_ERROR;
  }
}

}  // namespace

char VoiceLogLevelLetter(int level) {
  static const char kLetters[] = "VDIWE";
  return level >= 0 && level <= 4 ? kLetters[level] : '?';
}

std::string FormatVoiceConsoleLine(int level, const char* text) {
  char stamp[64] = {0};
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) != nullptr)
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %I:%M:%S", &local);
  std::string line;
  line.push_back(VoiceLogLevelLetter(level));
  line.push_back('/');
  line.append(stamp);
  line.push_back(' ');
  if (text != nullptr)
    line.append(text);
  if (line.size() > kShortLineSize - 1)
    line.resize(kShortLineSize - 1);
  return line;
}

void VoiceConsolePrinter(int level, const char* text) {
  const std::string line = FormatVoiceConsoleLine(level, text);
  const rtc::LoggingSeverity severity = SeverityOfVoiceLevel(level);
  RTC_LOG_FILE_LINE_M(rtc::LM_AUDIO, severity, __FILE__, __LINE__) << line;
}

VoiceLogHandler* GetVoiceLogHandler() {
  // A function-local static is initialised exactly once, also when the
  // first calls race.
  static VoiceLogHandler slot = &VoiceConsolePrinter;
  return &slot;
}

void VoiceLogPrintf(VoiceLogHandler* slot,
                    int /*unused*/,
                    int level,
                    const char* format,
                    ...) {
  if (slot == nullptr || *slot == nullptr || format == nullptr)
    return;
  char buffer[kShortLineSize];
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (written < 0)
    buffer[0] = '\0';
  buffer[kShortLineSize - 1] = '\0';
  (*slot)(level, buffer);
}

void VoiceLogPrintfLong(const void* /*unused*/,
                        int level,
                        const char* format,
                        ...) {
  VoiceLogHandler* slot = GetVoiceLogHandler();
  if (*slot == nullptr || format == nullptr)
    return;
  char buffer[kLongLineSize] = {0};
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (written < 0)
    buffer[0] = '\0';
  buffer[kLongLineSize - 1] = '\0';
  (*slot)(level, buffer);
}

}  // namespace nimbra
