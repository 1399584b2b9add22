#include "base/rtc/ip_address.h"

#include <arpa/inet.h>

#include <cstdio>

#include "base/rtc/net_helpers.h"

namespace rtc {

namespace {

// ::ffff:0:0/96, the IPv4-mapped prefix.
const in6_addr kV4MappedPrefix = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}}};

bool IPIsHelper(const IPAddress& ip, const in6_addr& tomatch, int length) {
  // Compares the first `length` bits of the 16 octets; `length` is a multiple
  // of 8 for every caller.
  in6_addr addr = ip.ipv6_address();
  return std::memcmp(&addr, &tomatch, length >> 3) == 0;
}

const uint8_t* Octets(const in6_addr& a) {
  return reinterpret_cast<const uint8_t*>(&a);
}

// Word `i` of an IPv6 address in host order.
uint32_t HostWord(const in6_addr& a, int i) {
  uint32_t w;
  std::memcpy(&w, Octets(a) + 4 * i, sizeof(w));
  return ntohl(w);
}

}  // namespace

IPAddress::IPAddress(uint32_t ip_in_host_byte_order) : family_(AF_INET) {
  std::memset(&u_, 0, sizeof(u_));
  u_.ip4.s_addr = htonl(ip_in_host_byte_order);
}

bool IPAddress::operator==(const IPAddress& other) const {
  if (family_ != other.family_)
    return false;
  if (family_ == AF_INET)
    return std::memcmp(&u_.ip4, &other.u_.ip4, sizeof(u_.ip4)) == 0;
  if (family_ == AF_INET6)
    return std::memcmp(&u_.ip6, &other.u_.ip6, sizeof(u_.ip6)) == 0;
  return family_ == AF_UNSPEC;
}

bool IPAddress::operator!=(const IPAddress& other) const {
  return !(*this == other);
}

bool IPAddress::operator>(const IPAddress& other) const {
  return (*this) != other && !((*this) < other);
}

bool IPAddress::operator<(const IPAddress& other) const {
  if (family_ != other.family_) {
    if (family_ == AF_UNSPEC)
      return true;
    if (family_ == AF_INET && other.family_ == AF_INET6)
      return true;
    return false;
  }
  switch (family_) {
    case AF_INET:
      return ntohl(u_.ip4.s_addr) < ntohl(other.u_.ip4.s_addr);
    case AF_INET6:
      return std::memcmp(&u_.ip6, &other.u_.ip6, 16) < 0;
  }
  return false;
}

in_addr IPAddress::ipv4_address() const {
  return u_.ip4;
}

in6_addr IPAddress::ipv6_address() const {
  return u_.ip6;
}

size_t IPAddress::Size() const {
  switch (family_) {
    case AF_INET:
      return sizeof(in_addr);
    case AF_INET6:
      return sizeof(in6_addr);
  }
  return 0;
}

std::string IPAddress::ToString() const {
  if (family_ != AF_INET && family_ != AF_INET6)
    return std::string();
  char buf[INET6_ADDRSTRLEN] = {0};
  const void* src = &u_.ip4;
  if (family_ == AF_INET6)
    src = &u_.ip6;
  if (!rtc::inet_ntop(family_, src, buf, sizeof(buf)))
    return std::string();
  return std::string(buf);
}

std::string IPAddress::ToSensitiveString() const {
  switch (family_) {
    case AF_INET: {
      std::string address = ToString();
      size_t find_pos = address.rfind('.');
      if (find_pos == std::string::npos)
        return std::string();
      address.resize(find_pos);
      address += ".x";
      return address;
    }
    case AF_INET6: {
      char buf[INET6_ADDRSTRLEN] = {0};
      const uint8_t* o = Octets(u_.ip6);
      std::snprintf(buf, sizeof(buf), "%x:%x:%x:x:x:x:x:x", (o[0] << 8) | o[1],
                    (o[2] << 8) | o[3], (o[4] << 8) | o[5]);
      return std::string(buf);
    }
  }
  return std::string();
}

IPAddress IPAddress::Normalized() const {
  if (family_ != AF_INET6)
    return *this;
  if (!IPIsV4Mapped(*this))
    return *this;
  in_addr addr;
  std::memcpy(&addr, Octets(u_.ip6) + 12, sizeof(addr));
  return IPAddress(addr);
}

IPAddress IPAddress::AsIPv6Address() const {
  if (family_ != AF_INET)
    return *this;
  in6_addr v6addr = kV4MappedPrefix;
  std::memcpy(reinterpret_cast<uint8_t*>(&v6addr) + 12, &u_.ip4.s_addr,
              sizeof(u_.ip4.s_addr));
  return IPAddress(v6addr);
}

uint32_t IPAddress::v4AddressAsHostOrderInteger() const {
  if (family_ == AF_INET)
    return ntohl(u_.ip4.s_addr);
  return 0;
}

const InterfaceAddress& InterfaceAddress::operator=(
    const InterfaceAddress& other) {
  ipv6_flags_ = other.ipv6_flags_;
  static_cast<IPAddress&>(*this) = other;
  return *this;
}

bool InterfaceAddress::operator==(const InterfaceAddress& other) const {
  return ipv6_flags_ == other.ipv6_flags() &&
         static_cast<const IPAddress&>(*this) == other;
}

bool InterfaceAddress::operator!=(const InterfaceAddress& other) const {
  return !((*this) == other);
}

std::string InterfaceAddress::ToString() const {
  std::string result = IPAddress::ToString();
  if (family() == AF_INET6) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "|flags:0x%x", ipv6_flags_);
    result += buf;
  }
  return result;
}

bool IPFromAddrInfo(struct addrinfo* info, IPAddress* out) {
  if (!info || !info->ai_addr || !out)
    return false;
  if (info->ai_addr->sa_family == AF_INET) {
    sockaddr_in addr;
    std::memcpy(&addr, info->ai_addr, sizeof(addr));
    *out = IPAddress(addr.sin_addr);
    return true;
  }
  if (info->ai_addr->sa_family == AF_INET6) {
    sockaddr_in6 addr;
    std::memcpy(&addr, info->ai_addr, sizeof(addr));
    *out = IPAddress(addr.sin6_addr);
    return true;
  }
  return false;
}

bool IPFromString(const std::string& str, IPAddress* out) {
  if (!out)
    return false;
  in_addr addr;
  if (rtc::inet_pton(AF_INET, str.c_str(), &addr) == 1) {
    *out = IPAddress(addr);
    return true;
  }
  in6_addr addr6;
  if (rtc::inet_pton(AF_INET6, str.c_str(), &addr6) == 1) {
    *out = IPAddress(addr6);
    return true;
  }
  *out = IPAddress();
  return false;
}

bool IPFromString(const std::string& str, int flags, InterfaceAddress* out) {
  if (!out)
    return false;
  IPAddress ip;
  if (!IPFromString(str, &ip))
    return false;
  *out = InterfaceAddress(ip, flags);
  return true;
}

bool IPIsAny(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET:
      return ip == IPAddress(INADDR_ANY);
    case AF_INET6:
      return ip == IPAddress(in6addr_any) || ip == IPAddress(kV4MappedPrefix);
  }
  return false;
}

bool IPIsLoopback(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET:
      return (ip.v4AddressAsHostOrderInteger() >> 24) == 127;
    case AF_INET6:
      return ip == IPAddress(in6addr_loopback);
  }
  return false;
}

bool IPIsLinkLocal(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET:
      return (ip.v4AddressAsHostOrderInteger() >> 16) == 0xA9FE;  // 169.254
    case AF_INET6: {
      const in6_addr a = ip.ipv6_address();
      return Octets(a)[0] == 0xFE && (Octets(a)[1] & 0xC0) == 0x80;
    }
  }
  return false;
}

bool IPIsPrivateNetwork(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET: {
      uint32_t v = ip.v4AddressAsHostOrderInteger();
      return (v >> 24) == 10 || (v >> 20) == ((172 << 4) | 1) ||
             (v >> 16) == ((192 << 8) | 168);
    }
    case AF_INET6: {
      const in6_addr a = ip.ipv6_address();
      return Octets(a)[0] == 0xFD;
    }
  }
  return false;
}

bool IPIsPrivate(const IPAddress& ip) {
  return IPIsLinkLocal(ip) || IPIsLoopback(ip) || IPIsPrivateNetwork(ip);
}

bool IPIsUnspec(const IPAddress& ip) {
  return ip.family() == AF_UNSPEC;
}

size_t HashIP(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET:
      return ip.ipv4_address().s_addr;
    case AF_INET6: {
      in6_addr v6addr = ip.ipv6_address();
      uint32_t w[4];
      std::memcpy(w, &v6addr, sizeof(w));
      return w[0] ^ w[1] ^ w[2] ^ w[3];
    }
  }
  return 0;
}

IPAddress TruncateIP(const IPAddress& ip, int length) {
  if (length < 0)
    return IPAddress();
  if (ip.family() == AF_INET) {
    if (length > 31)
      return ip;
    if (length == 0)
      return IPAddress(INADDR_ANY);
    uint32_t mask = 0xFFFFFFFFu << (32 - length);
    return IPAddress(ip.v4AddressAsHostOrderInteger() & mask);
  }
  if (ip.family() == AF_INET6) {
    if (length > 127)
      return ip;
    if (length == 0)
      return IPAddress(in6addr_any);
    in6_addr v6addr = ip.ipv6_address();
    int position = length / 32;
    int inner_length = 32 - (length - (position * 32));
    // A mask of up to 32 bits; 64-bit arithmetic keeps the shift defined.
    uint32_t inner_mask = static_cast<uint32_t>(0xFFFFFFFFull << inner_length);
    uint32_t words[4];
    for (int i = 0; i < 4; ++i)
      words[i] = HostWord(v6addr, i);
    for (int i = 0; i < 4; ++i) {
      if (i == position)
        words[i] &= inner_mask;
      else if (i > position)
        words[i] = 0;
      words[i] = htonl(words[i]);
    }
    std::memcpy(&v6addr, words, sizeof(words));
    return IPAddress(v6addr);
  }
  return IPAddress();
}

int CountIPMaskBits(const IPAddress& mask) {
  uint32_t word_to_count = 0;
  int bits = 0;
  switch (mask.family()) {
    case AF_INET:
      word_to_count = mask.v4AddressAsHostOrderInteger();
      break;
    case AF_INET6: {
      in6_addr v6addr = mask.ipv6_address();
      int i = 0;
      for (; i < 4; ++i) {
        if (HostWord(v6addr, i) != 0xFFFFFFFFu)
          break;
      }
      if (i < 4)
        word_to_count = HostWord(v6addr, i);
      bits = i * 32;
      break;
    }
    default:
      return 0;
  }
  if (word_to_count == 0)
    return bits;
  return bits + 32 - __builtin_ctz(word_to_count);
}

bool IPIsSiteLocal(const IPAddress& ip) {
  const in6_addr a = ip.ipv6_address();
  return Octets(a)[0] == 0xFE && (Octets(a)[1] & 0xC0) == 0xC0;
}

bool IPIsULA(const IPAddress& ip) {
  const in6_addr a = ip.ipv6_address();
  return (Octets(a)[0] & 0xFE) == 0xFC;
}

bool IPIs6Bone(const IPAddress& ip) {
  static const in6_addr k6BonePrefix = {{{0x3F, 0xFE, 0}}};
  return IPIsHelper(ip, k6BonePrefix, 16);
}

bool IPIs6To4(const IPAddress& ip) {
  static const in6_addr k6To4Prefix = {{{0x20, 0x02, 0}}};
  return IPIsHelper(ip, k6To4Prefix, 16);
}

bool IPIsTeredo(const IPAddress& ip) {
  static const in6_addr kTeredoPrefix = {{{0x20, 0x01, 0x00, 0x00}}};
  return IPIsHelper(ip, kTeredoPrefix, 32);
}

bool IPIsV4Compatibility(const IPAddress& ip) {
  static const in6_addr kV4CompatibilityPrefix = {{{0}}};
  return IPIsHelper(ip, kV4CompatibilityPrefix, 96);
}

bool IPIsV4Mapped(const IPAddress& ip) {
  return IPIsHelper(ip, kV4MappedPrefix, 96);
}

bool IPIsMacBased(const IPAddress& ip) {
  const in6_addr a = ip.ipv6_address();
  const uint8_t* o = Octets(a);
  return (o[8] & 0x02) && o[11] == 0xFF && o[12] == 0xFE;
}

int IPAddressPrecedence(const IPAddress& ip) {
  if (ip.family() == AF_INET)
    return 30;
  if (ip.family() != AF_INET6)
    return 0;
  if (IPIsLoopback(ip))
    return 60;
  if (IPIsULA(ip))
    return 50;
  if (IPIsV4Mapped(ip))
    return 30;
  if (IPIs6To4(ip))
    return 20;
  if (IPIsTeredo(ip))
    return 10;
  if (IPIsV4Compatibility(ip) || IPIsSiteLocal(ip) || IPIs6Bone(ip))
    return 1;
  return 40;
}

IPAddress GetLoopbackIP(int family) {
  if (family == AF_INET)
    return IPAddress(INADDR_LOOPBACK);
  if (family == AF_INET6)
    return IPAddress(in6addr_loopback);
  return IPAddress();
}

IPAddress GetAnyIP(int family) {
  if (family == AF_INET)
    return IPAddress(INADDR_ANY);
  if (family == AF_INET6)
    return IPAddress(in6addr_any);
  return IPAddress();
}

}  // namespace rtc
