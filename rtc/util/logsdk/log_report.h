// The engine's log report component (context slot 8): the telemetry event
// writer of one engine. No upload service is built in yet: the most recent
// events are kept in memory, readable for diagnostics, and nothing is sent.
#ifndef RTC_UTIL_LOGSDK_LOG_REPORT_H_
#define RTC_UTIL_LOGSDK_LOG_REPORT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

class LogReport {
 public:
  LogReport() = default;
  LogReport(const LogReport&) = delete;
  LogReport& operator=(const LogReport&) = delete;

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

  std::mutex mutex_;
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
