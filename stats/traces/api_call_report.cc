#include "stats/traces/api_call_report.h"

#include <memory>

#include "rtc/util/logsdk/telemetry_event_writer.h"

namespace vexo {

void ReportRtcDeviceError(const EngineContextRef& engine,
                          const AudioDeviceEventReport& r) {
  ReportRtcDeviceError(engine, r.device_type, r.device_stage, r.rtc_error,
                       r.system_error_code, r.system_api, r.call_parameters,
                       r.location, r.verbose, r.device_id, r.device_name,
                       r.elapse, r.scenario, r.event_session_id, r.device_pid,
                       r.device_vid, r.mode, r.stage_code);
}

void ReportRtcAudioDeviceEvent(const EngineContextRef& engine,
                               const AudioDeviceStartReport& r) {
  ReportRtcAudioDeviceEvent(engine, r.flow, r.kind, r.event_session_id,
                            r.elapse, r.system_error_code, r.location,
                            r.device_name, r.device_id, r.device_vid,
                            r.device_pid, r.error_code);
}

void SetTelemetryDeviceStatus(const EngineContextRef& engine, int32_t status) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->SetDeviceStatus(status);
}

}  // namespace vexo
