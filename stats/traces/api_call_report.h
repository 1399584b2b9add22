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

// Device status of the engine's telemetry common header.
void SetTelemetryDeviceStatus(const EngineContextRef& engine, int32_t status);

}  // namespace vexo

#endif  // STATS_TRACES_API_CALL_REPORT_H_
