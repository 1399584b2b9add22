#include "base/rtc/mac_ifaddrs_converter.h"

#include <linux/if_addr.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/rtc/logging.h"

namespace rtc {

namespace {

// Flags that make an address unusable: duplicate address detection still
// running or failed (the BSD kernels' IN6_IFF_TENTATIVE and
// IN6_IFF_DUPLICATED). Anycast and detached addresses, the other two BSD
// rejections, never appear in the Linux table.
const uint32_t kUnusableFlags = IFA_F_TENTATIVE | IFA_F_DADFAILED;

}  // namespace

Ipv6IoctlSocket::Ipv6IoctlSocket() : fd_(socket(AF_INET6, SOCK_DGRAM, 0)) {}

Ipv6IoctlSocket::~Ipv6IoctlSocket() {
  if (fd_ >= 0)
    close(fd_);
}

MacIfAddrsConverter::MacIfAddrsConverter() = default;

MacIfAddrsConverter::MacIfAddrsConverter(const std::string& flags_table_path)
    : flags_table_(flags_table_path) {}

MacIfAddrsConverter::~MacIfAddrsConverter() = default;

bool MacIfAddrsConverter::ConvertNativeAttributesToIPV6Attributes(
    const struct ifaddrs* interface,
    int* ip_attributes) {
  if (ioctl_socket_.fd() < 0)
    return false;
  if (interface == nullptr || interface->ifa_addr == nullptr ||
      interface->ifa_addr->sa_family != AF_INET6) {
    return false;
  }
  const in6_addr& address =
      reinterpret_cast<const sockaddr_in6*>(interface->ifa_addr)->sin6_addr;
  uint32_t flags = 0;
  int error = 0;
  if (!flags_table_.Query(interface->ifa_name, address, &flags, &error)) {
    RTC_LOG(LS_ERROR) << "ioctl returns " << error;
    return false;
  }
  if (flags & kUnusableFlags)
    return false;
  // IN6_IFF_TEMPORARY and IN6_IFF_DEPRECATED of the BSD kernels.
  if (flags & IFA_F_TEMPORARY)
    *ip_attributes |= IPV6_ADDRESS_FLAG_TEMPORARY;
  if (flags & IFA_F_DEPRECATED)
    *ip_attributes |= IPV6_ADDRESS_FLAG_DEPRECATED;
  return true;
}

IfAddrsConverter* CreateIfAddrsConverter() {
  return new MacIfAddrsConverter();
}

}  // namespace rtc
