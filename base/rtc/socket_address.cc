#include "base/rtc/socket_address.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace rtc {

namespace {

// Leading decimal digits of `text` as an unsigned number (0 without digits),
// kept to 16 bits. Never reads past the text.
uint16_t ParsePort(const std::string& text, size_t pos) {
  uint32_t value = 0;
  for (size_t i = pos; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9')
      break;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  return static_cast<uint16_t>(value & 0xFFFFu);
}

}  // namespace

SocketAddress::SocketAddress() {
  Clear();
}

SocketAddress::SocketAddress(const std::string& hostname, int port)
    : port_(0), scope_id_(0), literal_(false) {
  SetIP(hostname);
  SetPort(port);
}

SocketAddress::SocketAddress(uint32_t ip_as_host_order_integer, int port)
    : port_(0), scope_id_(0), literal_(false) {
  SetIP(IPAddress(ip_as_host_order_integer));
  SetPort(port);
}

SocketAddress::SocketAddress(const IPAddress& ip, int port)
    : port_(0), scope_id_(0), literal_(false) {
  SetIP(ip);
  SetPort(port);
}

SocketAddress::SocketAddress(const SocketAddress& addr) {
  this->operator=(addr);
}

void SocketAddress::Clear() {
  hostname_.clear();
  literal_ = false;
  ip_ = IPAddress();
  port_ = 0;
  scope_id_ = 0;
}

bool SocketAddress::IsNil() const {
  return hostname_.empty() && IPIsUnspec(ip_) && 0 == port_;
}

bool SocketAddress::IsComplete() const {
  return (!IPIsAny(ip_)) && (0 != port_);
}

SocketAddress& SocketAddress::operator=(const SocketAddress& addr) {
  hostname_ = addr.hostname_;
  ip_ = addr.ip_;
  port_ = addr.port_;
  literal_ = addr.literal_;
  scope_id_ = addr.scope_id_;
  return *this;
}

void SocketAddress::SetIP(uint32_t ip_as_host_order_integer) {
  hostname_.clear();
  literal_ = false;
  ip_ = IPAddress(ip_as_host_order_integer);
  scope_id_ = 0;
}

void SocketAddress::SetIP(const IPAddress& ip) {
  hostname_.clear();
  literal_ = false;
  ip_ = ip;
  scope_id_ = 0;
}

void SocketAddress::SetIP(const std::string& hostname) {
  hostname_ = hostname;
  // IPFromString leaves the nil address behind when the text is a name.
  literal_ = IPFromString(hostname, &ip_);
  scope_id_ = 0;
}

void SocketAddress::SetResolvedIP(uint32_t ip_as_host_order_integer) {
  ip_ = IPAddress(ip_as_host_order_integer);
  scope_id_ = 0;
}

void SocketAddress::SetResolvedIP(const IPAddress& ip) {
  ip_ = ip;
  scope_id_ = 0;
}

void SocketAddress::SetPort(int port) {
  port_ = static_cast<uint16_t>(port);
}

uint32_t SocketAddress::ip() const {
  return ip_.v4AddressAsHostOrderInteger();
}

const IPAddress& SocketAddress::ipaddr() const {
  return ip_;
}

uint16_t SocketAddress::port() const {
  return port_;
}

std::string SocketAddress::HostAsURIString() const {
  if (!literal_ && !hostname_.empty())
    return hostname_;
  if (ip_.family() == AF_INET6)
    return "[" + ip_.ToString() + "]";
  return ip_.ToString();
}

std::string SocketAddress::HostAsSensitiveURIString() const {
  if (!literal_ && !hostname_.empty())
    return hostname_;
  if (ip_.family() == AF_INET6)
    return "[" + ip_.ToSensitiveString() + "]";
  return ip_.ToSensitiveString();
}

std::string SocketAddress::PortAsString() const {
  return std::to_string(port_);
}

std::string SocketAddress::ToString() const {
  char buf[1024];
  std::snprintf(buf, sizeof(buf), "%s:%u", HostAsURIString().c_str(),
                static_cast<unsigned>(port_));
  return std::string(buf);
}

std::string SocketAddress::ToSensitiveString() const {
  char buf[1024];
  std::snprintf(buf, sizeof(buf), "%s:%u", HostAsSensitiveURIString().c_str(),
                static_cast<unsigned>(port_));
  return std::string(buf);
}

bool SocketAddress::FromString(const std::string& str) {
  if (str.empty())
    return false;
  if (str[0] == '[') {
    std::string::size_type closebracket = str.rfind(']');
    if (closebracket == std::string::npos)
      return true;  // Nothing to take; the address stays as it was.
    std::string::size_type colon = str.find(':', closebracket);
    if (colon == std::string::npos)
      return false;
    SetIP(str.substr(1, closebracket - 1));
    SetPort(ParsePort(str, colon + 1));
  } else {
    std::string::size_type pos = str.find(':');
    if (pos == std::string::npos)
      return false;
    SetIP(str.substr(0, pos));
    SetPort(ParsePort(str, pos + 1));
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, const SocketAddress& addr) {
  os << addr.HostAsURIString() << ":" << addr.port();
  return os;
}

bool SocketAddress::IsAnyIP() const {
  return IPIsAny(ip_);
}

bool SocketAddress::IsLoopbackIP() const {
  return IPIsLoopback(ip_) ||
         (IPIsAny(ip_) && 0 == std::strcmp(hostname_.c_str(), "localhost"));
}

bool SocketAddress::IsPrivateIP() const {
  return IPIsPrivate(ip_);
}

bool SocketAddress::IsUnresolvedIP() const {
  return IPIsUnspec(ip_) && !literal_ && !hostname_.empty();
}

bool SocketAddress::operator==(const SocketAddress& addr) const {
  return EqualIPs(addr) && EqualPorts(addr);
}

bool SocketAddress::operator<(const SocketAddress& addr) const {
  if (ip_ != addr.ip_)
    return ip_ < addr.ip_;
  // A real IP decides alone; only unresolved or any-addresses compare their
  // host names.
  if (!IPIsAny(ip_) && !IPIsUnspec(ip_))
    return port_ < addr.port_;
  if (hostname_ != addr.hostname_)
    return hostname_ < addr.hostname_;
  return port_ < addr.port_;
}

bool SocketAddress::EqualIPs(const SocketAddress& addr) const {
  return (ip_ == addr.ip_) &&
         ((!IPIsAny(ip_) && !IPIsUnspec(ip_)) || (hostname_ == addr.hostname_));
}

bool SocketAddress::EqualPorts(const SocketAddress& addr) const {
  return (port_ == addr.port_);
}

size_t SocketAddress::Hash() const {
  size_t h = 0;
  h ^= HashIP(ip_);
  h ^= port_ | (port_ << 16);
  return h;
}

void SocketAddress::ToSockAddr(sockaddr_in* saddr) const {
  std::memset(saddr, 0, sizeof(*saddr));
  if (ip_.family() != AF_INET) {
    saddr->sin_family = AF_UNSPEC;
    return;
  }
  saddr->sin_family = AF_INET;
  saddr->sin_port = htons(port_);
  if (IPIsAny(ip_))
    saddr->sin_addr.s_addr = INADDR_ANY;
  else
    saddr->sin_addr = ip_.ipv4_address();
}

bool SocketAddress::FromSockAddr(const sockaddr_in& saddr) {
  if (saddr.sin_family != AF_INET)
    return false;
  SetIP(ntohl(saddr.sin_addr.s_addr));
  SetPort(ntohs(saddr.sin_port));
  literal_ = false;
  return true;
}

namespace {

size_t ToSockAddrStorageHelper(sockaddr_storage* addr,
                               const IPAddress& ip,
                               uint16_t port,
                               int scope_id) {
  std::memset(addr, 0, sizeof(sockaddr_storage));
  addr->ss_family = static_cast<sa_family_t>(ip.family());
  if (addr->ss_family == AF_INET6) {
    sockaddr_in6* saddr = reinterpret_cast<sockaddr_in6*>(addr);
    saddr->sin6_addr = ip.ipv6_address();
    saddr->sin6_port = htons(port);
    saddr->sin6_scope_id = scope_id;
    return sizeof(sockaddr_in6);
  }
  if (addr->ss_family == AF_INET) {
    sockaddr_in* saddr = reinterpret_cast<sockaddr_in*>(addr);
    saddr->sin_addr = ip.ipv4_address();
    saddr->sin_port = htons(port);
    return sizeof(sockaddr_in);
  }
  return 0;
}

}  // namespace

size_t SocketAddress::ToDualStackSockAddrStorage(sockaddr_storage* addr) const {
  return ToSockAddrStorageHelper(addr, ip_.AsIPv6Address(), port_, scope_id_);
}

size_t SocketAddress::ToSockAddrStorage(sockaddr_storage* addr) const {
  return ToSockAddrStorageHelper(addr, ip_, port_, scope_id_);
}

bool SocketAddressFromSockAddrStorage(const sockaddr_storage& addr,
                                      SocketAddress* out) {
  if (!out)
    return false;
  if (addr.ss_family == AF_INET) {
    const sockaddr_in* saddr = reinterpret_cast<const sockaddr_in*>(&addr);
    *out = SocketAddress(IPAddress(saddr->sin_addr), ntohs(saddr->sin_port));
    return true;
  }
  if (addr.ss_family == AF_INET6) {
    const sockaddr_in6* saddr = reinterpret_cast<const sockaddr_in6*>(&addr);
    *out = SocketAddress(IPAddress(saddr->sin6_addr), ntohs(saddr->sin6_port));
    out->set_scope_id(saddr->sin6_scope_id);
    return true;
  }
  return false;
}

SocketAddress EmptySocketAddressWithFamily(int family) {
  if (family == AF_INET)
    return SocketAddress(IPAddress(INADDR_ANY), 0);
  if (family == AF_INET6)
    return SocketAddress(IPAddress(in6addr_any), 0);
  return SocketAddress();
}

}  // namespace rtc
