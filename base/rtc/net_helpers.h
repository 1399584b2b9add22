#ifndef BASE_RTC_NET_HELPERS_H_
#define BASE_RTC_NET_HELPERS_H_

#include <sys/socket.h>

#include <string>
#include <vector>

namespace rtc {

class IPAddress;

// Thin wrappers over the system's address text conversions; results and errno
// are passed through unchanged.
const char* inet_ntop(int af, const void* src, char* dst, socklen_t size);
int inet_pton(int af, const char* src, void* dst);

// Resolves `hostname` synchronously with getaddrinfo (AI_ADDRCONFIG). Only
// results of `family` are kept (all of them for AF_UNSPEC), in the order the
// system returned them. Returns 0 or the getaddrinfo error code; `addresses`
// is cleared first and stays empty on failure.
int ResolveHostname(const std::string& hostname,
                    int family,
                    std::vector<IPAddress>* addresses);

// Per-packet transport header overhead for a protocol name: 20 for exactly
// "tcp" and "ssltcp", 8 for everything else.
int TransportHeaderSize(const std::string& protocol);

}  // namespace rtc

#endif  // BASE_RTC_NET_HELPERS_H_
