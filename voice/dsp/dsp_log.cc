#include "voice/dsp/dsp_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

void VLogDspError(const char* object,
                  const char* function,
                  const char* format,
                  va_list args) {
  char message[768];
  vsnprintf(message, sizeof(message), format, args);
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s",
                         nimbra::kVoiceLogModule, object, function, message);
}

}  // namespace

void LogDspError(const char* object,
                 const char* function,
                 const char* format,
                 ...) {
  va_list args;
  va_start(args, format);
  VLogDspError(object, function, format, args);
  va_end(args);
}

void LogDspErrorOnce(std::atomic<bool>* logged,
                     const char* object,
                     const char* function,
                     const char* format,
                     ...) {
  if (logged->exchange(true)) {
    return;
  }
  va_list args;
  va_start(args, format);
  VLogDspError(object, function, format, args);
  va_end(args);
}

}  // namespace nbr
