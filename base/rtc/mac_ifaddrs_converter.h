#ifndef BASE_RTC_MAC_IFADDRS_CONVERTER_H_
#define BASE_RTC_MAC_IFADDRS_CONVERTER_H_

#include <string>

#include "base/rtc/ifaddrs_converter.h"
#include "base/rtc/ipv6_address_flags.h"

namespace rtc {

// Holds the datagram socket the IPv6 flag query is made through; -1 when it
// could not be opened, which makes every IPv6 entry rejected.
class Ipv6IoctlSocket {
 public:
  Ipv6IoctlSocket();
  Ipv6IoctlSocket(const Ipv6IoctlSocket&) = delete;
  Ipv6IoctlSocket& operator=(const Ipv6IoctlSocket&) = delete;
  ~Ipv6IoctlSocket();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Asks the kernel for each IPv6 address's flags: drops addresses that are not
// fit for use (tentative, failed duplicate address detection) and marks
// temporary and deprecated ones.
class MacIfAddrsConverter : public IfAddrsConverter {
 public:
  MacIfAddrsConverter();
  // Reads the flags from `flags_table_path` (the layout of
  // /proc/net/if_inet6) instead of the kernel's table.
  explicit MacIfAddrsConverter(const std::string& flags_table_path);
  ~MacIfAddrsConverter() override;

 protected:
  bool ConvertNativeAttributesToIPV6Attributes(const struct ifaddrs* interface,
                                               int* ip_attributes) override;

 private:
  Ipv6IoctlSocket ioctl_socket_;
  Ipv6AddressFlagsTable flags_table_;
};

}  // namespace rtc

#endif  // BASE_RTC_MAC_IFADDRS_CONVERTER_H_
