#include "rtc/util/logsdk/get_config_report.h"

#include "base/engine/engine_clock.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {

void ReportRtcGetConfig(const EngineContextRef& engine,
                        const RtcGetConfigMessage& report) {
  std::shared_ptr<LogReport> log_report = GetLogReportComponent(engine);
  if (!log_report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcGetConfigMessage";
  event.result = report.code;
  event.message = report.message;
  event.rtt_ms = report.elapsed_ms;
  event.host = report.host;
  event.stage = report.type;
  event.sdk_api_name = report.config_id;
  event.device_status = report.cloud_proxy ? 1 : 0;
  event.create_time_ms = WallClockNowMs();
  log_report->WriteEvent(std::move(event));
}

void ReportRtcGetConfigPhase(const EngineContextRef& engine,
                             const RtcGetConfigPhaseMessage& report) {
  std::shared_ptr<LogReport> log_report = GetLogReportComponent(engine);
  if (!log_report)
    return;
  TelemetryEvent event;
  event.event_name = "RtcGetConfigPhaseMessage";
  event.result = report.event;
  event.message = report.message;
  event.host = report.host;
  event.rtt_ms = report.elapsed_ms;
  event.sdk_api_name = report.config_id;
  event.room_key = report.proxy_server;
  event.stage = report.proxy_state;
  event.device_status = report.cloud_proxy ? 1 : 0;
  event.create_time_ms = WallClockNowMs();
  log_report->WriteEvent(std::move(event));
}

}  // namespace vexo
