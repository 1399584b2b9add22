#include "base/rtc/ifaddrs_converter.h"

#include <netinet/in.h>

namespace rtc {

bool IfAddrsConverter::ConvertIfAddrsToIPAddress(
    const struct ifaddrs* interface,
    InterfaceAddress* ipaddress,
    IPAddress* mask) {
  if (interface == nullptr || interface->ifa_addr == nullptr ||
      ipaddress == nullptr || mask == nullptr) {
    return false;
  }
  switch (interface->ifa_addr->sa_family) {
    case AF_INET: {
      *ipaddress = InterfaceAddress(IPAddress(
          reinterpret_cast<const sockaddr_in*>(interface->ifa_addr)->sin_addr));
      if (interface->ifa_netmask) {
        *mask = IPAddress(
            reinterpret_cast<const sockaddr_in*>(interface->ifa_netmask)
                ->sin_addr);
      } else {
        *mask = IPAddress();
      }
      return true;
    }
    case AF_INET6: {
      int ip_attributes = IPV6_ADDRESS_FLAG_NONE;
      if (!ConvertNativeAttributesToIPV6Attributes(interface, &ip_attributes))
        return false;
      *ipaddress = InterfaceAddress(
          reinterpret_cast<const sockaddr_in6*>(interface->ifa_addr)->sin6_addr,
          ip_attributes);
      if (interface->ifa_netmask) {
        *mask = IPAddress(
            reinterpret_cast<const sockaddr_in6*>(interface->ifa_netmask)
                ->sin6_addr);
      } else {
        *mask = IPAddress();
      }
      return true;
    }
    default:
      return false;
  }
}

bool IfAddrsConverter::ConvertNativeAttributesToIPV6Attributes(
    const struct ifaddrs*,
    int* ip_attributes) {
  *ip_attributes = IPV6_ADDRESS_FLAG_NONE;
  return true;
}

}  // namespace rtc
