#include "base/rtc/ip_address.h"

#include <gtest/gtest.h>

namespace rtc {
namespace {

IPAddress Ip(const char* text) {
  IPAddress ip;
  EXPECT_TRUE(IPFromString(text, &ip)) << text;
  return ip;
}

TEST(IPAddressTest, ParsesIPv4AndIPv6) {
  IPAddress ip;
  ASSERT_TRUE(IPFromString("1.2.3.4", &ip));
  EXPECT_EQ(AF_INET, ip.family());
  EXPECT_EQ(0x01020304u, ip.v4AddressAsHostOrderInteger());
  EXPECT_EQ(4u, ip.Size());
  EXPECT_EQ("1.2.3.4", ip.ToString());

  ASSERT_TRUE(IPFromString("::ffff:1.2.3.4", &ip));
  EXPECT_EQ(AF_INET6, ip.family());
  EXPECT_EQ(16u, ip.Size());
  EXPECT_EQ(0u, ip.v4AddressAsHostOrderInteger());
  EXPECT_EQ(Ip("1.2.3.4"), ip.Normalized());
  EXPECT_EQ(ip, Ip("1.2.3.4").AsIPv6Address());
  EXPECT_EQ(Ip("2001:db8::1"), Ip("2001:db8::1").Normalized());
}

TEST(IPAddressTest, RejectsBadTextAndLeavesNil) {
  for (const char* text :
       {"1.2.3", "", "1.2.3.4.5", "::g", "256.1.1.1", "1.2.3.4 ", "[::1]"}) {
    IPAddress ip(0x7F000001u);
    EXPECT_FALSE(IPFromString(text, &ip)) << text;
    EXPECT_TRUE(ip.IsNil()) << text;
    EXPECT_EQ("", ip.ToString());
  }
  EXPECT_FALSE(IPFromString("1.2.3.4", static_cast<IPAddress*>(nullptr)));
}

TEST(IPAddressTest, InterfaceAddressParseAndText) {
  InterfaceAddress addr(Ip("10.0.0.1"), 0);
  EXPECT_FALSE(IPFromString("nonsense", 1, &addr));
  EXPECT_EQ(Ip("10.0.0.1"), addr);  // Left untouched.

  ASSERT_TRUE(IPFromString(
      "fe80::1", IPV6_ADDRESS_FLAG_TEMPORARY | IPV6_ADDRESS_FLAG_DEPRECATED,
      &addr));
  EXPECT_EQ(3, addr.ipv6_flags());
  EXPECT_EQ("fe80::1|flags:0x3", addr.ToString());
  EXPECT_NE(addr, InterfaceAddress(Ip("fe80::1"), 1));
  EXPECT_EQ(addr, InterfaceAddress(Ip("fe80::1"), 3));
  EXPECT_EQ("10.0.0.1", InterfaceAddress(Ip("10.0.0.1"), 0).ToString());
}

TEST(IPAddressTest, SensitiveText) {
  struct {
    const char* ip;
    const char* expected;
  } cases[] = {
      {"192.168.1.20", "192.168.1.x"},
      {"2001:db8:85a3::8a2e:370:7334", "2001:db8:85a3:x:x:x:x:x"},
      {"::1", "0:0:0:x:x:x:x:x"},
      {"fe80:0012:0034::5", "fe80:12:34:x:x:x:x:x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Ip(c.ip).ToSensitiveString()) << c.ip;
  EXPECT_EQ("", IPAddress().ToSensitiveString());
}

TEST(IPAddressTest, Classification) {
  struct {
    const char* ip;
    bool any, loopback, link_local, private_network, private_any;
  } cases[] = {
      {"0.0.0.0", true, false, false, false, false},
      {"0.0.0.1", false, false, false, false, false},
      {"::", true, false, false, false, false},
      {"::ffff:0.0.0.0", true, false, false, false, false},
      {"127.0.0.1", false, true, false, false, true},
      {"127.200.0.1", false, true, false, false, true},
      {"::1", false, true, false, false, true},
      {"169.254.3.4", false, false, true, false, true},
      {"fe80::1", false, false, true, false, true},
      {"febf::1", false, false, true, false, true},
      {"fec0::1", false, false, false, false, false},
      {"10.1.2.3", false, false, false, true, true},
      {"172.15.0.1", false, false, false, false, false},
      {"172.16.0.1", false, false, false, true, true},
      {"172.31.255.255", false, false, false, true, true},
      {"172.32.0.1", false, false, false, false, false},
      {"192.168.0.1", false, false, false, true, true},
      {"192.169.0.1", false, false, false, false, false},
      {"fd12::1", false, false, false, true, true},
      {"fc12::1", false, false, false, false, false},
      {"8.8.8.8", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    IPAddress ip = Ip(c.ip);
    EXPECT_EQ(c.any, IPIsAny(ip)) << c.ip;
    EXPECT_EQ(c.loopback, IPIsLoopback(ip)) << c.ip;
    EXPECT_EQ(c.link_local, IPIsLinkLocal(ip)) << c.ip;
    EXPECT_EQ(c.private_network, IPIsPrivateNetwork(ip)) << c.ip;
    EXPECT_EQ(c.private_any, IPIsPrivate(ip)) << c.ip;
  }
  IPAddress nil;
  EXPECT_TRUE(IPIsUnspec(nil));
  EXPECT_FALSE(IPIsAny(nil) || IPIsLoopback(nil) || IPIsPrivate(nil));
}

TEST(IPAddressTest, IPv6Prefixes) {
  EXPECT_TRUE(IPIsULA(Ip("fc12::1")));
  EXPECT_TRUE(IPIsULA(Ip("fd12::1")));
  EXPECT_FALSE(IPIsULA(Ip("fe12::1")));
  EXPECT_TRUE(IPIsSiteLocal(Ip("fec0::1")));
  EXPECT_FALSE(IPIsSiteLocal(Ip("fe80::1")));
  EXPECT_TRUE(IPIs6To4(Ip("2002::1")));
  EXPECT_TRUE(IPIsTeredo(Ip("2001:0:1::1")));
  EXPECT_FALSE(IPIsTeredo(Ip("2001:db8::1")));
  EXPECT_TRUE(IPIs6Bone(Ip("3ffe::1")));
  EXPECT_TRUE(IPIsV4Compatibility(Ip("::1.2.3.4")));
  EXPECT_TRUE(IPIsV4Mapped(Ip("::ffff:1.2.3.4")));
  EXPECT_FALSE(IPIsV4Mapped(Ip("::1.2.3.4")));
  EXPECT_TRUE(IPIsMacBased(Ip("fe80::0211:22ff:fe33:4455")));
  EXPECT_FALSE(IPIsMacBased(Ip("fe80::0011:22ff:fe33:4455")));
}

TEST(IPAddressTest, Truncate) {
  struct {
    const char* ip;
    int length;
    const char* expected;
  } cases[] = {
      {"10.1.2.3", 8, "10.0.0.0"},
      {"10.1.2.3", 0, "0.0.0.0"},
      {"10.1.2.3", 32, "10.1.2.3"},
      {"10.1.2.3", 40, "10.1.2.3"},
      {"10.1.2.255", 25, "10.1.2.128"},
      {"2001:db8:1:2::1", 64, "2001:db8:1:2::"},
      {"2001:db8:1:2::1", 32, "2001:db8::"},
      {"2001:db8:1:2::1", 0, "::"},
      {"2001:db8:1:2::1", 128, "2001:db8:1:2::1"},
      {"2001:db8:ffff:2::1", 36, "2001:db8:f000::"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Ip(c.expected), TruncateIP(Ip(c.ip), c.length))
        << c.ip << "/" << c.length;
  EXPECT_TRUE(TruncateIP(Ip("10.1.2.3"), -1).IsNil());
  EXPECT_TRUE(TruncateIP(IPAddress(), 8).IsNil());
}

TEST(IPAddressTest, CountMaskBits) {
  struct {
    const char* mask;
    int bits;
  } cases[] = {
      {"255.255.255.0", 24},
      {"0.0.0.0", 0},
      {"255.255.255.255", 32},
      {"255.128.0.0", 9},
      {"ffff:ffff:ffff:ffff::", 64},
      {"::", 0},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", 127},
      {"ffff:fe00::", 23},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.bits, CountIPMaskBits(Ip(c.mask))) << c.mask;
  EXPECT_EQ(0, CountIPMaskBits(IPAddress()));
}

TEST(IPAddressTest, Ordering) {
  IPAddress ordered[] = {IPAddress(),           Ip("0.0.0.1"), Ip("1.0.0.0"),
                         Ip("255.255.255.255"), Ip("::"),      Ip("::1"),
                         Ip("fe80::1")};
  const size_t n = sizeof(ordered) / sizeof(ordered[0]);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      EXPECT_EQ(i < j, ordered[i] < ordered[j]) << i << " " << j;
      EXPECT_EQ(i > j, ordered[i] > ordered[j]) << i << " " << j;
      EXPECT_EQ(i == j, ordered[i] == ordered[j]) << i << " " << j;
    }
  }
}

TEST(IPAddressTest, PrecedenceAndHash) {
  struct {
    const char* ip;
    int precedence;
  } cases[] = {
      {"1.2.3.4", 30},        {"::1", 60},         {"fd00::1", 50},
      {"::ffff:1.2.3.4", 30}, {"2002::1", 20},     {"2001::1", 10},
      {"fec0::1", 1},         {"::", 1},           {"::1.2.3.4", 1},
      {"3ffe::1", 1},         {"2001:db8::1", 40},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.precedence, IPAddressPrecedence(Ip(c.ip))) << c.ip;
  EXPECT_EQ(0, IPAddressPrecedence(IPAddress()));

  EXPECT_EQ(0u, HashIP(IPAddress()));
  EXPECT_EQ(HashIP(Ip("1.2.3.4")), HashIP(Ip("1.2.3.4")));
  EXPECT_NE(HashIP(Ip("1.2.3.4")), HashIP(Ip("1.2.3.5")));
  EXPECT_NE(HashIP(Ip("2001:db8::1")), HashIP(Ip("2001:db8::2")));
}

TEST(IPAddressTest, LoopbackAndAny) {
  EXPECT_EQ(Ip("127.0.0.1"), GetLoopbackIP(AF_INET));
  EXPECT_EQ(Ip("::1"), GetLoopbackIP(AF_INET6));
  EXPECT_TRUE(GetLoopbackIP(AF_UNSPEC).IsNil());
  EXPECT_EQ(Ip("0.0.0.0"), GetAnyIP(AF_INET));
  EXPECT_EQ(Ip("::"), GetAnyIP(AF_INET6));
  EXPECT_TRUE(GetAnyIP(12345).IsNil());
}

}  // namespace
}  // namespace rtc
