#include "base/rtc/net_helpers.h"

#include <arpa/inet.h>
#include <netdb.h>

#include "base/rtc/ip_address.h"

namespace rtc {

const char* inet_ntop(int af, const void* src, char* dst, socklen_t size) {
  return ::inet_ntop(af, src, dst, size);
}

int inet_pton(int af, const char* src, void* dst) {
  return ::inet_pton(af, src, dst);
}

int ResolveHostname(const std::string& hostname,
                    int family,
                    std::vector<IPAddress>* addresses) {
  if (!addresses)
    return EAI_FAIL;
  addresses->clear();
  struct addrinfo* result = nullptr;
  struct addrinfo hints = {};
  hints.ai_family = family;
  hints.ai_flags = AI_ADDRCONFIG;
  int ret = getaddrinfo(hostname.c_str(), nullptr, &hints, &result);
  if (ret != 0)
    return ret;
  for (struct addrinfo* cursor = result; cursor; cursor = cursor->ai_next) {
    if (family == AF_UNSPEC || cursor->ai_family == family) {
      IPAddress ip;
      if (IPFromAddrInfo(cursor, &ip))
        addresses->push_back(ip);
    }
  }
  freeaddrinfo(result);
  return 0;
}

int TransportHeaderSize(const std::string& protocol) {
  if (protocol == "tcp" || protocol == "ssltcp")
    return 20;
  return 8;
}

}  // namespace rtc
