#include "base/rtc/proxy_info.h"

namespace rtc {

const char* ProxyTypeName(ProxyType proxy) {
  static const char* const kNames[] = {"none", "https", "socks5", "unknown"};
  if (proxy < PROXY_NONE || proxy > PROXY_UNKNOWN)
    return kNames[PROXY_UNKNOWN];
  return kNames[proxy];
}

ProxyInfo::ProxyInfo() : type(PROXY_NONE), autodetect(false) {}
ProxyInfo::~ProxyInfo() = default;

}  // namespace rtc
