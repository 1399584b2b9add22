#ifndef BASE_RTC_IP_ADDRESS_H_
#define BASE_RTC_IP_ADDRESS_H_

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace rtc {

// IPv6 address flags reported by interface enumeration.
enum IPv6AddressFlag {
  IPV6_ADDRESS_FLAG_NONE = 0x00,
  // A temporary (privacy) address.
  IPV6_ADDRESS_FLAG_TEMPORARY = 1 << 0,
  // A deprecated address.
  IPV6_ADDRESS_FLAG_DEPRECATED = 1 << 1,
};

// One IPv4 or IPv6 address, or none (AF_UNSPEC). A plain value: pure
// computation, no locks.
class IPAddress {
 public:
  IPAddress() : family_(AF_UNSPEC) { std::memset(&u_, 0, sizeof(u_)); }
  explicit IPAddress(const in_addr& ip4) : family_(AF_INET) {
    std::memset(&u_, 0, sizeof(u_));
    u_.ip4 = ip4;
  }
  explicit IPAddress(const in6_addr& ip6) : family_(AF_INET6) { u_.ip6 = ip6; }
  // `ip_in_host_byte_order` is an IPv4 address as a host-order integer.
  explicit IPAddress(uint32_t ip_in_host_byte_order);
  IPAddress(const IPAddress& other) : family_(other.family_) {
    std::memcpy(&u_, &other.u_, sizeof(u_));
  }
  virtual ~IPAddress() {}

  const IPAddress& operator=(const IPAddress& other) {
    family_ = other.family_;
    std::memcpy(&u_, &other.u_, sizeof(u_));
    return *this;
  }

  bool operator==(const IPAddress& other) const;
  bool operator!=(const IPAddress& other) const;
  bool operator<(const IPAddress& other) const;
  bool operator>(const IPAddress& other) const;

  int family() const { return family_; }
  in_addr ipv4_address() const;
  in6_addr ipv6_address() const;

  // Octets of the address: 4 for IPv4, 16 for IPv6, 0 otherwise.
  size_t Size() const;

  // Text form as inet_ntop gives it; empty for no address.
  std::string ToString() const;
  // Text for logs with the host part hidden ("192.168.1.x",
  // "2001:db8:85a3:x:x:x:x:x").
  std::string ToSensitiveString() const;

  // ::ffff:a.b.c.d becomes a.b.c.d; anything else is returned unchanged.
  IPAddress Normalized() const;
  // a.b.c.d becomes ::ffff:a.b.c.d; anything else is returned unchanged.
  IPAddress AsIPv6Address() const;

  // IPv4 address as a host-order integer; 0 for other families.
  uint32_t v4AddressAsHostOrderInteger() const;

  bool IsNil() const { return family_ == AF_UNSPEC; }

 private:
  int family_;
  union {
    in_addr ip4;
    in6_addr ip6;
  } u_;
};

// An IPAddress with the IPv6 flags interface enumeration reports.
class InterfaceAddress : public IPAddress {
 public:
  InterfaceAddress() : ipv6_flags_(IPV6_ADDRESS_FLAG_NONE) {}
  explicit InterfaceAddress(const IPAddress& ip)
      : IPAddress(ip), ipv6_flags_(IPV6_ADDRESS_FLAG_NONE) {}
  InterfaceAddress(const IPAddress& addr, int ipv6_flags)
      : IPAddress(addr), ipv6_flags_(ipv6_flags) {}
  InterfaceAddress(const in6_addr& ip6, int ipv6_flags)
      : IPAddress(ip6), ipv6_flags_(ipv6_flags) {}
  InterfaceAddress(const InterfaceAddress& other) = default;

  const InterfaceAddress& operator=(const InterfaceAddress& other);

  bool operator==(const InterfaceAddress& other) const;
  bool operator!=(const InterfaceAddress& other) const;

  int ipv6_flags() const { return ipv6_flags_; }

  // The address text; IPv6 adds "|flags:0x" and the flags in hexadecimal.
  std::string ToString() const;

 private:
  int ipv6_flags_;
};

bool IPFromAddrInfo(struct addrinfo* info, IPAddress* out);
// Parses IPv4 first, then IPv6. On failure `out` becomes the nil address.
bool IPFromString(const std::string& str, IPAddress* out);
// On failure `out` is left untouched.
bool IPFromString(const std::string& str, int flags, InterfaceAddress* out);
bool IPIsAny(const IPAddress& ip);
bool IPIsLoopback(const IPAddress& ip);
bool IPIsLinkLocal(const IPAddress& ip);
// 10/8, 172.16/12, 192.168/16 and fd00::/8.
bool IPIsPrivateNetwork(const IPAddress& ip);
// Link-local, loopback or a private network.
bool IPIsPrivate(const IPAddress& ip);
bool IPIsUnspec(const IPAddress& ip);
size_t HashIP(const IPAddress& ip);

// The following look at the 16 address octets and are meant for IPv6.
bool IPIs6Bone(const IPAddress& ip);
bool IPIs6To4(const IPAddress& ip);
bool IPIsSiteLocal(const IPAddress& ip);
bool IPIsTeredo(const IPAddress& ip);
bool IPIsULA(const IPAddress& ip);
bool IPIsV4Compatibility(const IPAddress& ip);
bool IPIsV4Mapped(const IPAddress& ip);
bool IPIsMacBased(const IPAddress& ip);

// Keeps the first `length` bits of `ip`; a negative length or no address
// gives the nil address.
IPAddress TruncateIP(const IPAddress& ip, int length);

IPAddress GetLoopbackIP(int family);
IPAddress GetAnyIP(int family);

// Prefix length of a contiguous netmask.
int CountIPMaskBits(const IPAddress& mask);

// RFC 6724 policy-table precedence of an address.
int IPAddressPrecedence(const IPAddress& ip);

}  // namespace rtc

#endif  // BASE_RTC_IP_ADDRESS_H_
