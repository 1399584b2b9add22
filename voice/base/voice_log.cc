#include "voice/base/voice_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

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

size_t FormatVoiceConsoleLineInto(int level,
                                  const char* text,
                                  char* out,
                                  size_t size) {
  if (out == nullptr || size == 0)
    return 0;
  char stamp[64] = {0};
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) != nullptr)
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %I:%M:%S", &local);
  const size_t limit = std::min(size, kShortLineSize);
  const int written =
      snprintf(out, limit, "%c/%s %s", VoiceLogLevelLetter(level), stamp,
               text != nullptr ? text : "");
  if (written < 0) {
    out[0] = '\0';
    return 0;
  }
  return std::min(static_cast<size_t>(written), limit - 1);
}

std::string FormatVoiceConsoleLine(int level, const char* text) {
  char line[kShortLineSize];
  const size_t length =
      FormatVoiceConsoleLineInto(level, text, line, sizeof(line));
  return std::string(line, length);
}

void VoiceConsolePrinter(int level, const char* text) {
  char line[kShortLineSize];
  FormatVoiceConsoleLineInto(level, text, line, sizeof(line));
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
