#include "stats/traces/api_call_report.h"

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {

void ReportRtcSdkApiCall(const EngineContextRef& engine,
                         const std::string& room_key,
                         const std::string& api_name,
                         int32_t result,
                         const std::string& message) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcSdkApiCallMessage";
  event.room_key = room_key;
  event.sdk_api_name = api_name;
  event.result = result;
  event.message = message;
  report->WriteEvent(std::move(event));
}

void ReportRtcAudioDevice(const EngineContextRef& engine,
                          int32_t direction,
                          const std::string& text,
                          int32_t value) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcAudioDeviceMessage";
  event.stage = direction;
  event.message = text;
  event.result = value;
  report->WriteEvent(std::move(event));
}

void ReportSdkInitEngine(const EngineContextRef& engine,
                         int64_t create_time_ms,
                         int32_t stage,
                         int64_t engine_count) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "SdkInitEngineMessage";
  event.create_time_ms = create_time_ms;
  event.stage = stage;
  event.engine_count = engine_count;
  report->WriteEvent(std::move(event));
}

void SetTelemetryDeviceStatus(const EngineContextRef& engine, int32_t status) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine))
    report->SetDeviceStatus(status);
}

}  // namespace vexo
