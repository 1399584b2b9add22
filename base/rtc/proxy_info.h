#ifndef BASE_RTC_PROXY_INFO_H_
#define BASE_RTC_PROXY_INFO_H_

#include <string>

#include "base/rtc/crypt_string.h"
#include "base/rtc/socket_address.h"

namespace rtc {

enum ProxyType : int {
  PROXY_NONE = 0,
  PROXY_HTTPS,
  PROXY_SOCKS5,
  PROXY_UNKNOWN
};

// "none", "https", "socks5" or "unknown"; |proxy| must be 0 to 3.
const char* ProxyTypeName(ProxyType proxy);

// One proxy configuration, copied by value. The password is held only in
// its opaque holder; no plain-text copy is kept.
struct ProxyInfo {
  ProxyType type;
  SocketAddress address;
  std::string autoconfig_url;
  bool autodetect;
  std::string bypass_list;
  std::string username;
  CryptString password;
  // With a SOCKS5 proxy given by literal IP, UDP relayed through it is sent
  // to the proxy's own IP at the port the proxy reported, not to the
  // address the proxy reported.
  bool enable_dual_proxy = false;

  ProxyInfo();
  ~ProxyInfo();
};

}  // namespace rtc

#endif  // BASE_RTC_PROXY_INFO_H_
