// The records that the audio manager fills for its device telemetry, and
// their event forms. The API-call, engine start-up, audio device and audio
// engine API events are written with the event-report functions
// (stats/traces/event_reports.h), which this header includes for its
// callers.
#ifndef STATS_TRACES_API_CALL_REPORT_H_
#define STATS_TRACES_API_CALL_REPORT_H_

#include <cstdint>
#include <string>

#include "stats/traces/event_reports.h"
#include "stats/traces/telemetry_identity.h"

namespace vexo {

class EngineContextRef;

// What an audio device event puts into its telemetry event.
struct AudioDeviceEventReport {
  int32_t device_type = 0;  // 2 render, 1 capture, 4 share, 0 other
  int32_t device_stage = 0;
  int32_t rtc_error = 0;
  int32_t system_error_code = 0;
  std::string system_api;
  std::string call_parameters;
  std::string verbose;
  std::string location;
  std::string device_id;
  std::string device_name;
  int64_t elapse = 0;
  int32_t scenario = 0;
  std::string event_session_id;
  std::string device_vid;
  std::string device_pid;
  int32_t mode = 0;  // 1 media, 2 communication
  int32_t stage_code = 0;
};

// One "RtcDeviceErrorMessage" of the record: ReportRtcDeviceError with the
// record's values in the event's order (the verbose text is the message).
void ReportRtcDeviceError(const EngineContextRef& engine,
                          const AudioDeviceEventReport& report);

// What a device start report puts into its telemetry event.
struct AudioDeviceStartReport {
  int32_t flow = 0;  // 2 render, 1 capture, 3 share, 0 other
  int32_t kind = 0;
  std::string event_session_id;
  int64_t elapse = 0;
  int32_t system_error_code = 0;
  std::string location;
  std::string device_name;
  std::string device_id;
  std::string device_vid;
  std::string device_pid;
  int32_t error_code = 0;
};

// One "RtcAudioDeviceEventMessage" of the record: ReportRtcAudioDeviceEvent
// with the record's values in the event's order (the location is the
// message).
void ReportRtcAudioDeviceEvent(const EngineContextRef& engine,
                               const AudioDeviceStartReport& report);

// Device status of the engine's telemetry common header.
void SetTelemetryDeviceStatus(const EngineContextRef& engine, int32_t status);

}  // namespace vexo

#endif  // STATS_TRACES_API_CALL_REPORT_H_
