#include "engine/factory/engine_log_forwarding.h"

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/rtc/platform_thread.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "rtc/util/logsdk/log_report_service.h"

namespace vexo {
namespace {

// Set while this thread publishes a forwarded record.
thread_local bool t_forwarding = false;

}  // namespace

const char* EngineLogLevelLetter(int32_t severity) {
  static const char* const kLetters[] = {"D", "T", "I", "W", "E", "N"};
  if (severity < 0)
    return kLetters[0];
  if (severity > 5)
    return kLetters[5];
  return kLetters[severity];
}

std::string EngineLogContent(int64_t thread_id,
                             const SourceLocation& location,
                             const std::string& text) {
  return "[" + std::to_string(thread_id) + "] (" + location.file() + ":" +
         std::to_string(location.line()) + "): " + text;
}

void ForwardEngineLogRecord(int32_t severity,
                            const std::string& tag,
                            const SourceLocation& location,
                            const std::string&,
                            const std::string& text) {
  if (t_forwarding)
    return;
  t_forwarding = true;
  BusMessage(kBusLogReport, VEXO_FROM_HERE)
      .AddParam("log_type", MakeTextParam(tag))
      .AddParam("log_level", MakeTextParam(EngineLogLevelLetter(severity)))
      .AddParam("log_content", MakeTextParam(EngineLogContent(
                                   static_cast<int64_t>(rtc::CurrentThreadId()),
                                   location, text)))
      .PostToLatestEngine();
  t_forwarding = false;
}

void ForwardEngineLogToApplication() {
  LogReportService::InstallEngineLogSink();
}

}  // namespace vexo
