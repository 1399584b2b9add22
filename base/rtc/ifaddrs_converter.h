#ifndef BASE_RTC_IFADDRS_CONVERTER_H_
#define BASE_RTC_IFADDRS_CONVERTER_H_

#include <ifaddrs.h>

#include "base/rtc/ip_address.h"

namespace rtc {

// Turns one entry of the getifaddrs() list into an InterfaceAddress (address
// plus IPv6 flags) and a netmask, and says whether the address is usable.
class IfAddrsConverter {
 public:
  IfAddrsConverter() = default;
  IfAddrsConverter(const IfAddrsConverter&) = delete;
  IfAddrsConverter& operator=(const IfAddrsConverter&) = delete;
  virtual ~IfAddrsConverter() = default;

  // IPv4 and IPv6 entries only; false for any other family and for IPv6
  // addresses that ConvertNativeAttributesToIPV6Attributes rejects.
  bool ConvertIfAddrsToIPAddress(const struct ifaddrs* interface,
                                 InterfaceAddress* ipaddress,
                                 IPAddress* mask);

 protected:
  // Writes the IPv6 flags (1 temporary, 2 deprecated) of the entry's
  // address; false drops the address. The base reports no flags.
  virtual bool ConvertNativeAttributesToIPV6Attributes(
      const struct ifaddrs* interface,
      int* ip_attributes);
};

// The converter of this platform, owned by the caller.
IfAddrsConverter* CreateIfAddrsConverter();

}  // namespace rtc

#endif  // BASE_RTC_IFADDRS_CONVERTER_H_
