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
  report->GetEventWriter()->WriteRtcSdkApiCall(room_key, api_name, result,
                                               message);
  // The flat event stays for the readers not yet moved to the writer.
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

void ReportVaeApiCall(const EngineContextRef& engine,
                      const std::string& api,
                      const std::string& params,
                      const std::string& text_a,
                      const std::string& text_b,
                      int32_t error,
                      int32_t elapse) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "VaeApiCallMessage";
  event.sdk_api_name = api;
  event.result = error;
  event.stage = elapse;
  event.message = params + "|" + text_a + "|" + text_b;
  report->WriteEvent(std::move(event));
}

void ReportAudioDeviceEvent(const EngineContextRef& engine,
                            const AudioDeviceEventReport& r) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcAudioDeviceEventMessage";
  event.stage = r.stage_code;
  event.result = r.rtc_error;
  event.message =
      std::to_string(r.device_type) + "|" + std::to_string(r.device_stage) +
      "|" + std::to_string(r.rtc_error) + "|" +
      std::to_string(r.system_error_code) + "|" + r.system_api + "|" +
      r.call_parameters + "|" + r.verbose + "|" + r.location + "|" +
      r.device_id + "|" + r.device_name + "|" + std::to_string(r.elapse) + "|" +
      std::to_string(r.scenario) + "|" + r.event_session_id + "|" +
      r.device_vid + "|" + r.device_pid + "|" + std::to_string(r.mode) + "|" +
      std::to_string(r.stage_code);
  report->WriteEvent(std::move(event));
}

void ReportAudioDeviceStartProcess(const EngineContextRef& engine,
                                   const AudioDeviceStartReport& r) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcAudioDeviceStartProcessMessage";
  event.stage = r.kind;
  event.result = r.error_code;
  event.message = std::to_string(r.flow) + "|" + std::to_string(r.kind) + "|" +
                  r.event_session_id + "|" + std::to_string(r.elapse) + "|" +
                  std::to_string(r.system_error_code) + "|" + r.location + "|" +
                  r.device_name + "|" + r.device_id + "|" + r.device_vid + "|" +
                  r.device_pid + "|" + std::to_string(r.error_code);
  report->WriteEvent(std::move(event));
}

void SetTelemetryDeviceStatus(const EngineContextRef& engine, int32_t status) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine)) {
    // The older flat events still stamp the status themselves.
    report->SetDeviceStatus(status);
    report->GetEventWriter()->SetDeviceStatus(status);
  }
}

}  // namespace vexo
