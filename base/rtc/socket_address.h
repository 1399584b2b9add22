#ifndef BASE_RTC_SOCKET_ADDRESS_H_
#define BASE_RTC_SOCKET_ADDRESS_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "base/rtc/ip_address.h"

namespace rtc {

// One transport endpoint: a host (as text, as an IP address, or both) and a
// port. A copyable value; it keys ordered maps and prints into logs.
class SocketAddress {
 public:
  // The nil address.
  SocketAddress();
  // `hostname` may be a name or an IP literal.
  SocketAddress(const std::string& hostname, int port);
  // `ip_as_host_order_integer` is an IPv4 address as a host-order integer.
  SocketAddress(uint32_t ip_as_host_order_integer, int port);
  SocketAddress(const IPAddress& ip, int port);
  SocketAddress(const SocketAddress& addr);

  // Back to the nil address.
  void Clear();

  // True for the nil address: no host, no IP, port 0.
  bool IsNil() const;
  // True when the IP is not an any-address and the port is not 0.
  bool IsComplete() const;

  SocketAddress& operator=(const SocketAddress& addr);

  // Host text: a name or an IP literal. A literal also sets the IP; a name
  // leaves the IP unspecified until a lookup sets it with SetResolvedIP.
  void SetIP(uint32_t ip_as_host_order_integer);
  void SetIP(const IPAddress& ip);
  void SetIP(const std::string& hostname);

  // Set the IP after a lookup; the host name is kept.
  void SetResolvedIP(uint32_t ip_as_host_order_integer);
  void SetResolvedIP(const IPAddress& ip);

  void SetPort(int port);

  const std::string& hostname() const { return hostname_; }
  // IPv4 address as a host-order integer; 0 for other families.
  uint32_t ip() const;
  int family() const { return ip_.family(); }
  const IPAddress& ipaddr() const;
  uint16_t port() const;
  int scope_id() const { return scope_id_; }
  void set_scope_id(int id) { scope_id_ = id; }

  // The host name when there is one that is not a literal, else the IP text
  // (IPv6 in square brackets).
  std::string HostAsURIString() const;
  // The same with the IP's host part hidden.
  std::string HostAsSensitiveURIString() const;
  std::string PortAsString() const;
  // "host:port", e.g. "10.0.0.2:443" or "[2001:db8::1]:3478".
  std::string ToString() const;
  // The same with the IP's host part hidden, e.g. "10.0.0.x:443".
  std::string ToSensitiveString() const;

  // Parses "host:port" or "[ipv6]:port". See the .cc for the exact rules.
  bool FromString(const std::string& str);

  friend std::ostream& operator<<(std::ostream& os, const SocketAddress& addr);

  bool IsAnyIP() const;
  // A loopback IP, or an any-address with the host name "localhost".
  bool IsLoopbackIP() const;
  bool IsPrivateIP() const;
  // A host name without an IP yet.
  bool IsUnresolvedIP() const;

  bool operator==(const SocketAddress& addr) const;
  bool operator!=(const SocketAddress& addr) const { return !(*this == addr); }
  bool operator<(const SocketAddress& addr) const;

  bool EqualIPs(const SocketAddress& addr) const;
  bool EqualPorts(const SocketAddress& addr) const;

  size_t Hash() const;

  // Platform records. IPv4 only for sockaddr_in.
  void ToSockAddr(sockaddr_in* saddr) const;
  bool FromSockAddr(const sockaddr_in& saddr);
  // Both return the length of the record written (16, 28 or 0).
  size_t ToSockAddrStorage(sockaddr_storage* saddr) const;
  // Writes an IPv6 record also for IPv4 addresses (IPv4-mapped).
  size_t ToDualStackSockAddrStorage(sockaddr_storage* saddr) const;

 private:
  std::string hostname_;
  IPAddress ip_;
  uint16_t port_;
  int scope_id_;
  bool literal_;  // True when hostname_ is the text of ip_.
};

bool SocketAddressFromSockAddrStorage(const sockaddr_storage& saddr,
                                      SocketAddress* out);
SocketAddress EmptySocketAddressWithFamily(int family);

}  // namespace rtc

#endif  // BASE_RTC_SOCKET_ADDRESS_H_
