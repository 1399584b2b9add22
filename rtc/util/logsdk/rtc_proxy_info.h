// The engine's proxy record (one each for http, https and socks5, parsed
// from "rtc.proxy_info") as the HTTP client and the signaling settings take
// it. Handed around by value or by shared pointer; nobody changes a record
// after sharing it.
#ifndef RTC_UTIL_LOGSDK_RTC_PROXY_INFO_H_
#define RTC_UTIL_LOGSDK_RTC_PROXY_INFO_H_

#include <cstdint>
#include <string>

namespace vexo {

struct EngineProxyInfo {
  // 1 https, 2 socks5, 3 http; the HTTP client tunnels through 1 and 3.
  int32_t type = 0;
  std::string host;
  int32_t port = 0;
  std::string auto_config_url;
  bool auto_detect = false;
  std::string bypass_list;
  std::string user_name;
  // Secrets: never logged.
  std::string password;
  std::string password2;
  bool auto_fallback = false;
  bool enable_dual_proxy = false;
};

// The name the signaling settings and the probes know the record by.
using RtcProxyInfo = EngineProxyInfo;

enum RtcProxyType : int32_t {
  kRtcProxyTypeHttps = 1,
  kRtcProxyTypeSocks5 = 2,
  kRtcProxyTypeHttp = 3,
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_RTC_PROXY_INFO_H_
