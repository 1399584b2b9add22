// The engine log reaches the application when the log SDK's file logging is
// off ("rtc.log_path" set to empty text): every engine-layer log record
// becomes a log report record on the newest engine's message bus, which the
// event handler manager delivers as onLogReport (log type = the record's
// module tag, content = "[thread] (file:line): text") on the callback
// thread of the engine or DAREvuro handler.
#ifndef ENGINE_FACTORY_ENGINE_LOG_FORWARDING_H_
#define ENGINE_FACTORY_ENGINE_LOG_FORWARDING_H_

#include <cstdint>
#include <string>

#include "base/engine/source_location.h"

namespace vexo {

// Installs the log report service's sink (LogReportService::OnEngineLog:
// the log SDK's text log while its file logging is on, else the record
// below) as the process's engine log sink unless a sink is installed
// already (a tool's or a test's own sink stays). Called at every engine
// creation; safe from any thread.
void ForwardEngineLogToApplication();

// The forwarding sink itself: publishes one record of type 1 with
// "log_type" (the tag), "log_level" (the severity's letter) and
// "log_content" on the newest engine's bus. A record logged while this
// thread is already forwarding one is dropped, so nothing the publication
// logs can loop back.
void ForwardEngineLogRecord(int32_t severity,
                            const std::string& tag,
                            const SourceLocation& location,
                            const std::string& function,
                            const std::string& text);

// The one-letter level of a severity: "D", "T", "I", "W", "E", "N" for 0 to
// 5; "D" below 0 (verbose) and "N" above 5.
const char* EngineLogLevelLetter(int32_t severity);

// The content text of a record: "[" thread id "] (" file ":" line "): "
// text.
std::string EngineLogContent(int64_t thread_id,
                             const SourceLocation& location,
                             const std::string& text);

}  // namespace vexo

#endif  // ENGINE_FACTORY_ENGINE_LOG_FORWARDING_H_
