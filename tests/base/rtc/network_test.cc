#include "base/rtc/network.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace rtc {
namespace {

IPAddress IP(const std::string& text) {
  IPAddress ip;
  EXPECT_TRUE(IPFromString(text, &ip)) << text;
  return ip;
}

InterfaceAddress IfAddr(const std::string& text, int flags) {
  InterfaceAddress ip;
  EXPECT_TRUE(IPFromString(text, flags, &ip)) << text;
  return ip;
}

class TypeChangeCounter : public SignalReceiver {
 public:
  void OnTypeChanged(const Network*) { ++count; }
  int count = 0;
};

TEST(NetworkTest, KeyAndText) {
  Network net("en0", "en0", IP("192.168.1.0"), 24);
  net.set_id(3);
  EXPECT_EQ("en0%192.168.1.0/24", net.key());
  EXPECT_EQ("Net[en0:(en0%192.168.1.0/24):192.168.1.0/24:Unknown:id=3]",
            net.ToString());

  Network vpn("utun2", "utun2 tunnel", IP("10.8.0.0"), 16, ADAPTER_TYPE_VPN);
  vpn.set_underlying_type_for_vpn(ADAPTER_TYPE_WIFI);
  EXPECT_EQ("Net[utun2:(utun2%10.8.0.0/16):10.8.0.0/16:VPN/Wifi:id=0]",
            vpn.ToString());

  Network lo("lo", "lo", IP("127.0.0.0"), 8, ADAPTER_TYPE_LOOPBACK);
  EXPECT_NE(std::string::npos, lo.ToString().find(":Loopback:"));
  EXPECT_STREQ("unknown", AdapterTypeToString(ADAPTER_TYPE_LOOPBACK));
  EXPECT_STREQ("wifi", AdapterTypeToString(ADAPTER_TYPE_WIFI));
  EXPECT_EQ(nullptr, AdapterTypeToString(static_cast<AdapterType>(3)));
}

TEST(NetworkTest, BestIPv6Address) {
  const int kTemp = IPV6_ADDRESS_FLAG_TEMPORARY;
  const int kDep = IPV6_ADDRESS_FLAG_DEPRECATED;
  struct Case {
    std::vector<InterfaceAddress> addresses;
    std::string expected;
  } cases[] = {
      {{IfAddr("2001:db8::1", kDep), IfAddr("fd00::1", 0)}, "fd00::1"},
      {{IfAddr("2001:db8::1", 0), IfAddr("2001:db8::2", kTemp)}, "2001:db8::2"},
      {{IfAddr("2001:db8::2", kTemp), IfAddr("2001:db8::1", 0)}, "2001:db8::2"},
      {{IfAddr("2001:db8::1", 0), IfAddr("2001:db8::3", 0)}, "2001:db8::3"},
      {{IfAddr("2001:db8::1", kTemp | kDep), IfAddr("2001:db8::3", 0)},
       "2001:db8::3"},
  };
  for (const Case& c : cases) {
    Network net("en0", "en0", IP("2001:db8::"), 64);
    for (const InterfaceAddress& a : c.addresses)
      net.AddAddress(a);
    EXPECT_EQ(IP(c.expected), net.GetBestIP()) << c.expected;
  }
  Network only_deprecated("en0", "en0", IP("2001:db8::"), 64);
  only_deprecated.AddAddress(IfAddr("2001:db8::1", kDep));
  EXPECT_TRUE(IPIsUnspec(only_deprecated.GetBestIP()));
  Network empty("en0", "en0", IP("2001:db8::"), 64);
  EXPECT_TRUE(IPIsUnspec(empty.GetBestIP()));
  Network v4("en0", "en0", IP("10.0.0.0"), 8);
  v4.AddAddress(InterfaceAddress(IP("10.0.0.5")));
  v4.AddAddress(InterfaceAddress(IP("10.0.0.6")));
  EXPECT_EQ(IP("10.0.0.5"), v4.GetBestIP());
}

TEST(NetworkTest, Cost) {
  struct Case {
    AdapterType type;
    AdapterType underlying;
    int cost;
  } cases[] = {
      {ADAPTER_TYPE_ETHERNET, ADAPTER_TYPE_UNKNOWN, 0},
      {ADAPTER_TYPE_WIFI, ADAPTER_TYPE_UNKNOWN, 10},
      {ADAPTER_TYPE_CELLULAR, ADAPTER_TYPE_UNKNOWN, 900},
      {ADAPTER_TYPE_LOOPBACK, ADAPTER_TYPE_UNKNOWN, 0},
      {ADAPTER_TYPE_ANY, ADAPTER_TYPE_UNKNOWN, 999},
      {ADAPTER_TYPE_UNKNOWN, ADAPTER_TYPE_UNKNOWN, 50},
      {ADAPTER_TYPE_VPN, ADAPTER_TYPE_WIFI, 10},
      {ADAPTER_TYPE_VPN, ADAPTER_TYPE_CELLULAR, 900},
      {ADAPTER_TYPE_VPN, ADAPTER_TYPE_UNKNOWN, 50},
      {ADAPTER_TYPE_VPN, ADAPTER_TYPE_VPN, 50},
  };
  for (const Case& c : cases) {
    Network net("x", "x", IP("10.0.0.0"), 8, c.type);
    net.set_underlying_type_for_vpn(c.underlying);
    EXPECT_EQ(c.cost, net.GetCost()) << c.type << "/" << c.underlying;
  }
}

TEST(NetworkTest, ReplaceAddresses) {
  Network net("en0", "en0", IP("2001:db8::"), 64);
  std::vector<InterfaceAddress> first = {IfAddr("2001:db8::1", 0),
                                         IfAddr("2001:db8::2", 0)};
  EXPECT_TRUE(net.ReplaceAddresses(first, false));
  std::vector<InterfaceAddress> reordered = {first[1], first[0]};
  EXPECT_FALSE(net.ReplaceAddresses(reordered, false));
  EXPECT_TRUE(net.ReplaceAddresses(reordered, true));
  std::vector<InterfaceAddress> flags_changed = {
      IfAddr("2001:db8::1", IPV6_ADDRESS_FLAG_DEPRECATED), first[1]};
  EXPECT_TRUE(net.ReplaceAddresses(flags_changed, false));
  EXPECT_EQ(flags_changed, net.GetAddresses());
  EXPECT_TRUE(net.ReplaceAddresses({first[0]}, false));
}

TEST(NetworkTest, TypeChangesSignalOnce) {
  TypeChangeCounter counter;
  Network net("tun0", "tun0", IP("10.0.0.0"), 8, ADAPTER_TYPE_VPN);
  net.SignalTypeChanged.Connect(&counter, &TypeChangeCounter::OnTypeChanged);
  net.set_underlying_type_for_vpn(ADAPTER_TYPE_WIFI);
  net.set_underlying_type_for_vpn(ADAPTER_TYPE_WIFI);
  EXPECT_EQ(1, counter.count);
  net.set_type(ADAPTER_TYPE_ETHERNET);
  EXPECT_EQ(2, counter.count);
  EXPECT_EQ(ADAPTER_TYPE_UNKNOWN, net.underlying_type_for_vpn());
  net.set_type(ADAPTER_TYPE_ETHERNET);
  EXPECT_EQ(2, counter.count);

  // A copy keeps its own connection to the same receiver.
  Network copy(net);
  EXPECT_EQ(net.key(), copy.key());
  copy.set_type(ADAPTER_TYPE_WIFI);
  EXPECT_EQ(3, counter.count);
  EXPECT_EQ(ADAPTER_TYPE_ETHERNET, net.type());
}

TEST(NetworkTest, AdapterTypeFromName) {
  struct Case {
    const char* name;
    AdapterType type;
  } cases[] = {
      {"lo0", ADAPTER_TYPE_LOOPBACK},    {"lo", ADAPTER_TYPE_LOOPBACK},
      {"eth0", ADAPTER_TYPE_ETHERNET},   {"ethernet", ADAPTER_TYPE_UNKNOWN},
      {"en0", ADAPTER_TYPE_UNKNOWN},     {"utun3", ADAPTER_TYPE_VPN},
      {"tun", ADAPTER_TYPE_VPN},         {"tap12", ADAPTER_TYPE_VPN},
      {"ipsec0", ADAPTER_TYPE_VPN},      {"utun3a", ADAPTER_TYPE_UNKNOWN},
      {"eth\xb9", ADAPTER_TYPE_UNKNOWN}, {"", ADAPTER_TYPE_UNKNOWN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.type, AdapterTypeFromName(c.name)) << c.name;
}

}  // namespace
}  // namespace rtc
