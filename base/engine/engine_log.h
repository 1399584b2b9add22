#ifndef BASE_ENGINE_ENGINE_LOG_H_
#define BASE_ENGINE_ENGINE_LOG_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "base/engine/source_location.h"

namespace vexo {

// Severities of the engine-layer log. 5 means none and is never enabled.
enum EngineLogSeverity : int32_t {
  kEngineLogVerbose = -1,
  kEngineLogDebug = 0,
  kEngineLogTrace = 1,
  kEngineLogInfo = 2,
  kEngineLogWarning = 3,
  kEngineLogError = 4,
  kEngineLogNone = 5,
};

// The single process-wide sink: severity, tag, location, function, text.
using EngineLogSink = std::function<void(int32_t severity,
                                         const std::string& tag,
                                         const SourceLocation& location,
                                         const std::string& function,
                                         const std::string& text)>;

// Installs the sink, or removes it with an empty function. A record being
// delivered on another thread finishes before the sink is replaced. The sink
// runs under the read side of its gate and must not install a sink itself.
void SetEngineLogSink(EngineLogSink sink);
// Installs the sink only when none is installed; true when it was.
bool SetEngineLogSinkIfNone(EngineLogSink sink);
// Hands one record to the sink; dropped when none is installed.
void DispatchEngineLog(int32_t severity,
                       const std::string& tag,
                       const SourceLocation& location,
                       const std::string& function,
                       const std::string& text);

// Minimum severity of enabled records, initially 1.
void SetEngineLogMinSeverity(int32_t severity);
int32_t GetEngineLogMinSeverity();
// Recorded only: records always carry their location.
void SetEngineLogShowFileName(bool show);
bool GetEngineLogShowFileName();

// One engine-layer log record, built on the stack by a statement. Pieces are
// appended only when the message is enabled (decided once, at construction);
// streaming std::endl or destroying the message hands the text to the sink.
class EngineLogMessage {
 public:
  EngineLogMessage(int32_t severity,
                   const SourceLocation& location,
                   const char* function,
                   const char* tag);
  EngineLogMessage(int32_t severity,
                   const SourceLocation& location,
                   const std::string& function,
                   const std::string& tag)
      : EngineLogMessage(severity, location, function.c_str(), tag.c_str()) {}
  ~EngineLogMessage();
  EngineLogMessage(const EngineLogMessage&) = delete;
  EngineLogMessage& operator=(const EngineLogMessage&) = delete;

  EngineLogMessage& operator<<(const char* text);
  template <typename T>
  EngineLogMessage& operator<<(const T& value) {
    if (enabled_)
      stream_ << value;
    return *this;
  }
  // std::endl flushes the record; other manipulators apply to the text.
  EngineLogMessage& operator<<(std::ostream& (*manipulator)(std::ostream&));

  // Hands the collected text to the sink and empties the buffer, so the same
  // message can collect another record. Nothing happens when the message is
  // disabled or the buffer is empty.
  void FlushRecord();
  void Flush() { FlushRecord(); }

  bool enabled() const { return enabled_; }
  int32_t severity() const { return severity_; }
  std::ostringstream& stream() { return stream_; }

 private:
  int32_t severity_;
  bool enabled_;
  SourceLocation location_;
  std::ostringstream stream_;
  std::string tag_;
  std::string function_;
};

}  // namespace vexo

// EngineLogMessage for the calling statement: VEXO_ENGINE_LOG(2, "Talv") << x;
#define VEXO_ENGINE_LOG(severity, tag) \
  ::vexo::EngineLogMessage((severity), VEXO_FROM_HERE, __func__, (tag))

#endif  // BASE_ENGINE_ENGINE_LOG_H_
