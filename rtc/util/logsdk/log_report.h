// The engine's log report component (context slot 8): owns the telemetry
// event writer of one engine from its construction to its destruction and
// fills the writer's common header template when it is made. No upload
// service is built in yet: nothing is sent. It also keeps the older flat
// events of the callers not yet moved to the writer.
#ifndef RTC_UTIL_LOGSDK_LOG_REPORT_H_
#define RTC_UTIL_LOGSDK_LOG_REPORT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_writer.h"

namespace vexo {

class EngineContextRef;

struct TelemetryEvent {
  // "RtcSdkApiCallMessage", "SdkInitEngineMessage", "RtcIcmpPingEventMessage"
  std::string event_name;
  std::string room_key;
  std::string sdk_api_name;
  int32_t result = 0;
  std::string message;
  // The stream an invoke-status event names.
  std::string stream_id;
  // Common.rtc_business_id: the application's business id when written.
  std::string rtc_business_id;
  int64_t create_time_ms = 0;
  int32_t stage = 0;
  int64_t engine_count = 0;
  int32_t device_status = 0;
  // Application state of the common header: 0 unset, 1 active, 2 inactive,
  // 3 background.
  int32_t app_state = 0;
  // ICMP ping events: the pinged host, round-trip time and loss rate.
  std::string host;
  int64_t rtt_ms = 0;
  float loss_rate = 0.0f;
};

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

  void WriteEvent(TelemetryEvent event);
  // The kept events, oldest first.
  std::vector<TelemetryEvent> Events();
  void SetDeviceStatus(int32_t status);
  int32_t device_status();
  // Stamped into the common header of the events written afterwards.
  void SetAppState(int32_t state);
  int32_t app_state();
  // Stamped into the common record of the events written afterwards;
  // empty clears it.
  void SetBusinessId(const std::string& business_id);
  std::string business_id();
  // The telemetry trace; events written while it is off are dropped.
  void SetTraceEnabled(bool enabled);
  bool trace_enabled();

 private:
  static constexpr size_t kMaxKeptEvents = 1024;

  const std::shared_ptr<TelemetryEventWriter> writer_;
  const std::string engine_session_id_;
  std::mutex mutex_;
  LogReportServerConfig server_config_;
  std::deque<TelemetryEvent> events_;
  int32_t device_status_ = 0;
  int32_t app_state_ = 0;
  std::string business_id_;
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
