// Telemetry records of API calls and engine start-up, written through the
// engine's log report (context slot 8); nothing happens without one.
#ifndef STATS_TRACES_API_CALL_REPORT_H_
#define STATS_TRACES_API_CALL_REPORT_H_

#include <cstdint>
#include <string>

namespace vexo {

class EngineContextRef;

// One "RtcSdkApiCallMessage" event: API name in sdk_api_name, the parameter
// text in message.
void ReportRtcSdkApiCall(const EngineContextRef& engine,
                         const std::string& room_key,
                         const std::string& api_name,
                         int32_t result,
                         const std::string& message);

// One "RtcAudioDeviceMessage" event: the device direction (0 playback, 1
// capture) in stage, the text in message, `value` in result.
void ReportRtcAudioDevice(const EngineContextRef& engine,
                          int32_t direction,
                          const std::string& text,
                          int32_t value);

// One "SdkInitEngineMessage" event.
void ReportSdkInitEngine(const EngineContextRef& engine,
                         int64_t create_time_ms,
                         int32_t stage,
                         int64_t engine_count);

// One "VaeApiCallMessage" event of an audio engine API call: the API name
// in sdk_api_name, the error in result, the elapsed milliseconds in stage,
// the parameter text and the two further texts in message, joined by '|'.
void ReportVaeApiCall(const EngineContextRef& engine,
                      const std::string& api,
                      const std::string& params,
                      const std::string& text_a,
                      const std::string& text_b,
                      int32_t error,
                      int32_t elapse);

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
// One "RtcAudioDeviceEventMessage" event: the stage code in stage, the
// engine's error in result, every field in message joined by '|'.
void ReportAudioDeviceEvent(const EngineContextRef& engine,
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
// One "RtcAudioDeviceStartProcessMessage" event: the kind in stage, the
// error code in result, every field in message joined by '|'.
void ReportAudioDeviceStartProcess(const EngineContextRef& engine,
                                   const AudioDeviceStartReport& report);

// Device status of the engine's telemetry common header.
void SetTelemetryDeviceStatus(const EngineContextRef& engine, int32_t status);

}  // namespace vexo

#endif  // STATS_TRACES_API_CALL_REPORT_H_
