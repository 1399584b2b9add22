// The effect core's log: one entry point that writes a line to the
// easylogging++ logger "PELTRA_CORE", whose only dispatch is the callback
// stored by PeltraCoreSetLogCallback (no console, no file). Without a
// callback the line is dropped.
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_LOG_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_LOG_H_

#include <stdint.h>

#include <string>

namespace peltra {

// The levels of the logging library, as the callback receives them.
enum class PeltraCoreLogLevel : int32_t { Debug = 4, Error = 16, Info = 128 };

void peltraCoreLog(PeltraCoreLogLevel level,
                   const char* file,
                   int line,
                   const char* function,
                   const std::string& text);

using PeltraCoreLogSink = void (*)(const char* line, int32_t level);
void peltraCoreStoreLogCallback(PeltraCoreLogSink callback);

}  // namespace peltra

#define PELTRA_CORE_LOG(level, text)                                     \
  ::peltra::peltraCoreLog(::peltra::PeltraCoreLogLevel::level, __FILE__, \
                          __LINE__, __PRETTY_FUNCTION__, (text))

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_LOG_H_
