#ifndef BASE_RTC_IPV6_ADDRESS_FLAGS_H_
#define BASE_RTC_IPV6_ADDRESS_FLAGS_H_

#include <netinet/in.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace rtc {

// Stands in for the per-address IPv6 flag query of the BSD kernels (the
// SIOCGIFAFLAG_IN6 ioctl). Linux publishes the flags of every IPv6 address in
// /proc/net/if_inet6, one line per address:
//   <32 hex digits address> <ifindex> <prefix len> <scope> <flags> <name>
// with the IFA_F_* flag bits of <linux/if_addr.h>. The default table is the
// one of the calling thread's network namespace.
class Ipv6AddressFlagsTable {
 public:
  static const char kDefaultPath[];
  // Used where /proc/thread-self does not exist (kernels before 3.17).
  static const char kFallbackPath[];

  explicit Ipv6AddressFlagsTable(const std::string& path = kDefaultPath)
      : path_(path) {}

  // Looks up the flags of `address` on the interface `ifname` (compared on
  // its first 15 characters, the kernel's name length). On failure returns
  // false with an errno value in `error`: the reading error, or
  // EADDRNOTAVAIL when the address is not listed.
  bool Query(const char* ifname,
             const in6_addr& address,
             uint32_t* flags,
             int* error);

 private:
  struct Entry {
    in6_addr address;
    uint32_t flags;
    std::string ifname;
  };

  bool Load(int* error);

  const std::string path_;
  bool loaded_ = false;
  std::vector<Entry> entries_;
};

}  // namespace rtc

#endif  // BASE_RTC_IPV6_ADDRESS_FLAGS_H_
