#include "stats/traces/rtc_sdk_callback_report.h"

#include <memory>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {

void ReportRtcSdkCallback(const EngineContextRef& engine,
                          const std::string& room_key,
                          const std::string& callback_name,
                          int32_t result,
                          const std::string& message) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  report->GetEventWriter()->WriteRtcSdkCallback(room_key, callback_name, result,
                                                message);
  // The flat event stays for the readers not yet moved to the writer.
  TelemetryEvent event;
  event.event_name = "RtcSdkCallbackMessage";
  event.room_key = room_key;
  event.sdk_api_name = callback_name;
  event.result = result;
  event.message = message;
  report->WriteEvent(std::move(event));
}

void ReportRtcCryptError(const EngineContextRef& engine,
                         int64_t elapsed_ms,
                         int32_t capacity,
                         int32_t handler_result,
                         int32_t encrypt_type) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcCryptErrorMessage";
  event.result = encrypt_type;
  event.message = "elapsed_ms:" + std::to_string(elapsed_ms) +
                  " capacity:" + std::to_string(capacity) +
                  " result:" + std::to_string(handler_result) +
                  " encrypt_type:" + std::to_string(encrypt_type);
  report->WriteEvent(std::move(event));
}

void ReportRtcUdpProxy(const EngineContextRef& engine,
                       const std::string& proxy_address,
                       int32_t state) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcUdpProxyMessage";
  event.result = state;
  event.message = proxy_address;
  report->WriteEvent(std::move(event));
}

}  // namespace vexo
