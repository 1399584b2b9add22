// Telemetry records of callbacks handed to the application, of failed custom
// encryption and of internal invoke states, written through the engine's log
// report (context slot 8); nothing happens without one.
#ifndef STATS_TRACES_RTC_SDK_CALLBACK_REPORT_H_
#define STATS_TRACES_RTC_SDK_CALLBACK_REPORT_H_

#include <cstdint>
#include <string>

namespace vexo {

class EngineContextRef;

// One "RtcSdkCallbackMessage" event: the callback name in sdk_api_name.
void ReportRtcSdkCallback(const EngineContextRef& engine,
                          const std::string& room_key,
                          const std::string& callback_name,
                          int32_t result,
                          const std::string& message);

// One "RtcCryptErrorMessage" event: the encrypt type (0 video encryption,
// 1 audio encryption, 2 video decryption, 3 audio decryption) in result.
void ReportRtcCryptError(const EngineContextRef& engine,
                         int64_t elapsed_ms,
                         int32_t capacity,
                         int32_t handler_result,
                         int32_t encrypt_type);

// "RtcInvokeStatusMessage" events: ReportRtcInvokeStatus in
// stats/traces/room_telemetry.h.

// One "RtcUdpProxyMessage" event: the proxy address in message, the proxy
// state (1 INIT ... 11 AUTH_FAIL) in result.
void ReportRtcUdpProxy(const EngineContextRef& engine,
                       const std::string& proxy_address,
                       int32_t state);

}  // namespace vexo

#endif  // STATS_TRACES_RTC_SDK_CALLBACK_REPORT_H_
