#include "base/rtc/ifaddrs_converter.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/rtc/mac_ifaddrs_converter.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace rtc {
namespace {

// One getifaddrs() entry with its own address storage.
struct Entry {
  Entry(const char* name, const char* address, const char* mask) {
    memset(&entry, 0, sizeof(entry));
    strncpy(ifname, name, sizeof(ifname) - 1);
    entry.ifa_name = ifname;
    if (strchr(address, ':')) {
      sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&addr);
      sockaddr_in6* m = reinterpret_cast<sockaddr_in6*>(&netmask);
      a->sin6_family = AF_INET6;
      m->sin6_family = AF_INET6;
      ::inet_pton(AF_INET6, address, &a->sin6_addr);
      ::inet_pton(AF_INET6, mask, &m->sin6_addr);
    } else {
      sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&addr);
      sockaddr_in* m = reinterpret_cast<sockaddr_in*>(&netmask);
      a->sin_family = AF_INET;
      m->sin_family = AF_INET;
      ::inet_pton(AF_INET, address, &a->sin_addr);
      ::inet_pton(AF_INET, mask, &m->sin_addr);
    }
    entry.ifa_addr = reinterpret_cast<sockaddr*>(&addr);
    entry.ifa_netmask = reinterpret_cast<sockaddr*>(&netmask);
  }
  char ifname[64] = {0};
  sockaddr_storage addr = {};
  sockaddr_storage netmask = {};
  ifaddrs entry;
};

// A flags table in the layout of /proc/net/if_inet6.
class FlagsFile {
 public:
  explicit FlagsFile(const std::string& content) {
    std::string path_buffer = vexo_test::TempRoot() + "/if_inet6_testXXXXXX";
    char* path = path_buffer.data();
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(static_cast<ssize_t>(content.size()),
              write(fd, content.data(), content.size()));
    close(fd);
    path_ = path;
  }
  ~FlagsFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const char kTable[] =
    "20010db8000000000000000000000001 02 40 00 80     eth0\n"
    "20010db8000000000000000000000002 02 40 00 40     eth0\n"  // tentative
    "20010db8000000000000000000000003 02 40 00 21     eth0\n"  // temp+depr
    "20010db8000000000000000000000004 02 40 00 08     eth0\n"  // dad failed
    "20010db8000000000000000000000005 03 40 00 01 averyveryverylon\n"
    "20010db800000000000000000000000z 02 40 00 80     eth0\n"  // Bad digit.
    "20010db8000000000000000000000006 02 40 00 8x     eth0\n"  // Bad flags.
    "garbage line\n";

TEST(IfAddrsConverterTest, BaseConverterReadsBothFamilies) {
  IfAddrsConverter converter;
  InterfaceAddress ip;
  IPAddress mask;
  Entry v4("eth0", "192.168.1.7", "255.255.255.0");
  ASSERT_TRUE(converter.ConvertIfAddrsToIPAddress(&v4.entry, &ip, &mask));
  EXPECT_EQ("192.168.1.7", ip.ToString());
  EXPECT_EQ(24, CountIPMaskBits(mask));

  Entry v6("eth0", "2001:db8::9", "ffff:ffff:ffff:ffff::");
  ASSERT_TRUE(converter.ConvertIfAddrsToIPAddress(&v6.entry, &ip, &mask));
  EXPECT_EQ(0, ip.ipv6_flags());
  EXPECT_EQ(64, CountIPMaskBits(mask));

  Entry link("eth0", "10.0.0.1", "255.0.0.0");
  link.addr.ss_family = AF_PACKET;
  EXPECT_FALSE(converter.ConvertIfAddrsToIPAddress(&link.entry, &ip, &mask));
}

TEST(IfAddrsConverterTest, Ipv6FlagsFromKernelTable) {
  FlagsFile file(kTable);
  MacIfAddrsConverter converter(file.path());
  InterfaceAddress ip;
  IPAddress mask;
  struct Case {
    const char* name;
    const char* address;
    bool ok;
    int flags;
  } cases[] = {
      {"eth0", "2001:db8::1", true, 0},
      {"eth0", "2001:db8::2", false, 0},  // Tentative.
      {"eth0", "2001:db8::3", true, 3},   // Temporary and deprecated.
      {"eth0", "2001:db8::4", false, 0},  // Duplicate address detected.
      {"eth1", "2001:db8::1", false, 0},  // Not listed on this interface.
      {"eth0", "2001:db8::99", false, 0},
      {"eth0", "2001:db8::6", false, 0},  // Its line is malformed.
      // The request carries only the first 15 characters of the name.
      {"averyveryverylongname", "2001:db8::5", true, 1},
  };
  for (const Case& c : cases) {
    Entry e(c.name, c.address, "ffff:ffff:ffff:ffff::");
    EXPECT_EQ(c.ok, converter.ConvertIfAddrsToIPAddress(&e.entry, &ip, &mask))
        << c.address;
    if (c.ok) {
      EXPECT_EQ(c.flags, ip.ipv6_flags()) << c.address;
    }
  }
  // IPv4 needs no kernel table.
  Entry v4("eth0", "10.1.2.3", "255.255.0.0");
  EXPECT_TRUE(converter.ConvertIfAddrsToIPAddress(&v4.entry, &ip, &mask));
}

TEST(IfAddrsConverterTest, MissingTableRejectsIpv6Only) {
  MacIfAddrsConverter converter("/nonexistent/if_inet6");
  InterfaceAddress ip;
  IPAddress mask;
  Entry v6("eth0", "2001:db8::1", "ffff:ffff:ffff:ffff::");
  EXPECT_FALSE(converter.ConvertIfAddrsToIPAddress(&v6.entry, &ip, &mask));
  Entry v4("eth0", "10.1.2.3", "255.255.0.0");
  EXPECT_TRUE(converter.ConvertIfAddrsToIPAddress(&v4.entry, &ip, &mask));
}

TEST(IfAddrsConverterTest, RealInterfacesConvert) {
  std::unique_ptr<IfAddrsConverter> converter(CreateIfAddrsConverter());
  ifaddrs* list = nullptr;
  ASSERT_EQ(0, getifaddrs(&list));
  bool loopback_seen = false;
  for (ifaddrs* cur = list; cur; cur = cur->ifa_next) {
    if (!cur->ifa_addr || cur->ifa_addr->sa_family != AF_INET)
      continue;
    InterfaceAddress ip;
    IPAddress mask;
    ASSERT_TRUE(converter->ConvertIfAddrsToIPAddress(cur, &ip, &mask));
    if (IPIsLoopback(ip))
      loopback_seen = true;
  }
  freeifaddrs(list);
  EXPECT_TRUE(loopback_seen);
}

}  // namespace
}  // namespace rtc
