// The engine's log report component (context slot 8): owns the telemetry
// event writer of one engine from its construction to its destruction and
// fills the writer's common header template when it is made. No upload
// service is built in yet: nothing is sent.
#ifndef RTC_UTIL_LOGSDK_LOG_REPORT_H_
#define RTC_UTIL_LOGSDK_LOG_REPORT_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "rtc/util/logsdk/telemetry_event_writer.h"

namespace vexo {

class EngineContextRef;

// The values of the current server configuration that the log report keeps
// for other components.
struct LogReportServerConfig {
  bool enable_abort_deadlock = false;       // "enable_abort_deadlock"
  int32_t abort_after_deadlock_times = 10;  // "abort_after_deadlock_times"
};

class LogReport {
 public:
  // Makes the writer (MakeTelemetryEventWriter) and fills its common header:
  // operating system, engine session id, device model and brand.
  LogReport();
  LogReport(const LogReport&) = delete;
  LogReport& operator=(const LogReport&) = delete;

  // The engine's telemetry event writer; never empty.
  std::shared_ptr<TelemetryEventWriter> GetEventWriter() const {
    return writer_;
  }
  // A random 32-character hexadecimal text, made at construction.
  const std::string& engine_session_id() const { return engine_session_id_; }

  // "enable_abort_deadlock" and "abort_after_deadlock_times" of the server
  // configuration; a negative count keeps the one in force (with a warning).
  void SetServerConfig(bool enable_abort_deadlock,
                       int32_t abort_after_deadlock_times);
  LogReportServerConfig server_config();

  // The telemetry trace switch of the bandwidth state events: kept here for
  // the upload, which no built-in service reads yet.
  void SetTraceEnabled(bool enabled);
  bool trace_enabled();

 private:
  const std::shared_ptr<TelemetryEventWriter> writer_;
  const std::string engine_session_id_;
  std::mutex mutex_;
  LogReportServerConfig server_config_;
  bool trace_enabled_ = true;
};

// Slot 8 steps of the component manager.
void CreateLogReportComponent(const EngineContextRef& engine);
void DestroyLogReportComponent(const EngineContextRef& engine);
std::shared_ptr<LogReport> GetLogReportComponent(
    const EngineContextRef& engine);

// Wakes the log upload so that pending records are flushed.
void FlushLogSdk();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_LOG_REPORT_H_
