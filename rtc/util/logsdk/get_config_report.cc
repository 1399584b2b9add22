#include "rtc/util/logsdk/get_config_report.h"

#include <memory>

#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/telemetry_event_writer.h"

namespace vexo {

void ReportRtcGetConfig(const EngineContextRef& engine,
                        const RtcGetConfigMessage& report) {
  std::shared_ptr<LogReport> log_report = GetLogReportComponent(engine);
  if (!log_report)
    return;
  log_report->GetEventWriter()->WriteRtcGetConfig(
      report.code, report.message, report.elapsed_ms, report.host, report.type,
      report.config_id, report.cloud_proxy);
}

void ReportRtcGetConfigPhase(const EngineContextRef& engine,
                             const RtcGetConfigPhaseMessage& report) {
  std::shared_ptr<LogReport> log_report = GetLogReportComponent(engine);
  if (!log_report)
    return;
  log_report->GetEventWriter()->WriteRtcGetConfigPhase(
      report.event, report.message, report.host, report.elapsed_ms,
      report.config_id, report.proxy_server, report.proxy_state,
      report.cloud_proxy);
}

}  // namespace vexo
