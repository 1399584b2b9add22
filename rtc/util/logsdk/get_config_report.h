// Telemetry of the configuration request: one "RtcGetConfigMessage" per
// request and per answer, one "RtcGetConfigPhaseMessage" per transport
// event, written through the event writer of the engine's log report
// (context slot 8).
#ifndef RTC_UTIL_LOGSDK_GET_CONFIG_REPORT_H_
#define RTC_UTIL_LOGSDK_GET_CONFIG_REPORT_H_

#include <cstdint>
#include <string>

namespace vexo {

class EngineContextRef;

enum RtcGetConfigType : int32_t {
  RTCGETCONFIG_TYPE_REQUEST = 0,
  RTCGETCONFIG_TYPE_RESPONSE = 1,
};

enum RtcGetConfigProxyState : int32_t {
  RTCGETCONFIGPHASE_PROXYSTATE_UNKNOWN = 0,
  RTCGETCONFIGPHASE_PROXYSTATE_INIT = 1,
  RTCGETCONFIGPHASE_PROXYSTATE_CONNECT = 4,
  RTCGETCONFIGPHASE_PROXYSTATE_CONNECTED = 5,
  RTCGETCONFIGPHASE_PROXYSTATE_ERROR = 6,
};

struct RtcGetConfigMessage {
  int32_t code = 0;
  std::string message;
  int64_t elapsed_ms = 0;
  std::string host;
  int32_t type = RTCGETCONFIG_TYPE_REQUEST;
  std::string config_id;
  bool cloud_proxy = false;
};

struct RtcGetConfigPhaseMessage {
  int32_t event = 0;
  std::string message;
  std::string host;
  int64_t elapsed_ms = 0;
  std::string config_id;
  std::string proxy_server;
  int32_t proxy_state = RTCGETCONFIGPHASE_PROXYSTATE_UNKNOWN;
  bool cloud_proxy = false;
};

// The record forms of the configuration request's events: each makes one
// call on the event writer of the engine's log report with the record's
// values in the order of the event's fields (WriteRtcGetConfig,
// WriteRtcGetConfigPhase); nothing when the engine has no log report.
void ReportRtcGetConfig(const EngineContextRef& engine,
                        const RtcGetConfigMessage& report);
void ReportRtcGetConfigPhase(const EngineContextRef& engine,
                             const RtcGetConfigPhaseMessage& report);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_GET_CONFIG_REPORT_H_
