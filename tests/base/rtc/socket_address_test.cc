#include "base/rtc/socket_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>

namespace rtc {
namespace {

TEST(SocketAddressTest, NilByDefault) {
  SocketAddress addr;
  EXPECT_TRUE(addr.IsNil());
  EXPECT_FALSE(addr.IsComplete());
  EXPECT_EQ(AF_UNSPEC, addr.family());
  EXPECT_EQ(":0", addr.ToString());
}

TEST(SocketAddressTest, FromStringCases) {
  struct {
    const char* text;
    bool ok;
    const char* to_string;
    const char* sensitive;
    int family;
    bool unresolved;
    int port;
  } cases[] = {
      {"1.2.3.4:5678", true, "1.2.3.4:5678", "1.2.3.x:5678", AF_INET, false,
       5678},
      {"[::1]:80", true, "[::1]:80", "[0:0:0:x:x:x:x:x]:80", AF_INET6, false,
       80},
      {"example.test:443", true, "example.test:443", "example.test:443",
       AF_UNSPEC, true, 443},
      {"example.test:70000", true, "example.test:4464", "example.test:4464",
       AF_UNSPEC, true, 4464},
      {"1.2.3.4:", true, "1.2.3.4:0", "1.2.3.x:0", AF_INET, false, 0},
      {"1.2.3.4:12ab", true, "1.2.3.4:12", "1.2.3.x:12", AF_INET, false, 12},
      {"1.2.3.4:99999999999999999999", true, nullptr, nullptr, AF_INET, false,
       -1},
  };
  for (const auto& c : cases) {
    SocketAddress addr;
    ASSERT_EQ(c.ok, addr.FromString(c.text)) << c.text;
    if (c.to_string) {
      EXPECT_EQ(c.to_string, addr.ToString()) << c.text;
      EXPECT_EQ(c.sensitive, addr.ToSensitiveString()) << c.text;
    }
    EXPECT_EQ(c.family, addr.family()) << c.text;
    EXPECT_EQ(c.unresolved, addr.IsUnresolvedIP()) << c.text;
    if (c.port >= 0) {
      EXPECT_EQ(c.port, addr.port()) << c.text;
    }
  }
}

TEST(SocketAddressTest, FromStringIPv6KeepsHostWithoutBrackets) {
  SocketAddress addr;
  ASSERT_TRUE(addr.FromString("[::1]:80"));
  EXPECT_EQ("::1", addr.hostname());
  EXPECT_EQ(GetLoopbackIP(AF_INET6), addr.ipaddr());
}

TEST(SocketAddressTest, FromStringFailuresAndOddities) {
  SocketAddress addr("10.0.0.1", 5);
  EXPECT_FALSE(addr.FromString(""));
  EXPECT_FALSE(addr.FromString("[::1]"));
  EXPECT_FALSE(addr.FromString("no-colon-here"));
  // A missing closing bracket is accepted and changes nothing.
  SocketAddress kept("10.0.0.1", 5);
  EXPECT_TRUE(kept.FromString("[::1"));
  EXPECT_EQ(SocketAddress("10.0.0.1", 5), kept);
}

TEST(SocketAddressTest, Equality) {
  SocketAddress a, b;
  ASSERT_TRUE(a.FromString("one.test:1"));
  ASSERT_TRUE(b.FromString("two.test:1"));
  EXPECT_NE(a, b);

  SocketAddress ip_only(IPAddress(0x0A000001u), 1);
  SocketAddress with_name("10.0.0.1", 1);
  with_name.SetResolvedIP(0x0A000001u);
  EXPECT_EQ(ip_only, with_name);
  SocketAddress named_ip("host.test", 1);
  named_ip.SetResolvedIP(0x0A000001u);
  EXPECT_EQ(ip_only, named_ip);  // A real IP decides alone.
  EXPECT_NE(ip_only, SocketAddress(IPAddress(0x0A000001u), 2));

  // Any-addresses compare their host names too.
  SocketAddress any_a(IPAddress(0u), 1), any_b("x.test", 1);
  any_b.SetResolvedIP(0u);
  EXPECT_NE(any_a, any_b);
}

TEST(SocketAddressTest, LoopbackNameIsCaseSensitive) {
  SocketAddress addr("localhost", 80);
  addr.SetResolvedIP(0u);
  EXPECT_TRUE(addr.IsLoopbackIP());
  SocketAddress upper("LOCALHOST", 80);
  upper.SetResolvedIP(0u);
  EXPECT_FALSE(upper.IsLoopbackIP());
  EXPECT_TRUE(SocketAddress("127.0.0.1", 1).IsLoopbackIP());
  EXPECT_TRUE(SocketAddress("::1", 1).IsLoopbackIP());
  EXPECT_TRUE(SocketAddress("192.168.3.3", 1).IsPrivateIP());
  EXPECT_TRUE(SocketAddress("0.0.0.0", 1).IsAnyIP());
  EXPECT_FALSE(SocketAddress("0.0.0.0", 1).IsComplete());
  EXPECT_TRUE(SocketAddress("1.0.0.0", 1).IsComplete());
}

TEST(SocketAddressTest, SettersResetScopeAndLiteral) {
  SocketAddress addr("fe80::1", 1);
  addr.set_scope_id(3);
  addr.SetResolvedIP(GetLoopbackIP(AF_INET6));
  EXPECT_EQ(0, addr.scope_id());
  EXPECT_EQ("fe80::1", addr.hostname());
  addr.SetIP(IPAddress(0x01020304u));
  EXPECT_EQ("", addr.hostname());
  EXPECT_EQ(0x01020304u, addr.ip());
  addr.Clear();
  EXPECT_TRUE(addr.IsNil());
}

TEST(SocketAddressTest, Ordering) {
  std::map<SocketAddress, int> m;
  SocketAddress named_b("b.test", 1), named_a("a.test", 2),
      named_ab("ab.test", 1);
  m[SocketAddress("10.0.0.1", 2)] = 1;
  m[SocketAddress("10.0.0.1", 1)] = 2;
  m[SocketAddress("::1", 1)] = 3;
  m[named_b] = 4;
  m[named_a] = 5;
  m[named_ab] = 6;
  std::vector<int> order;
  for (const auto& kv : m)
    order.push_back(kv.second);
  // Unresolved names (nil IP) first, by name; then IPv4 by port; then IPv6.
  EXPECT_EQ((std::vector<int>{5, 6, 4, 2, 1, 3}), order);
}

TEST(SocketAddressTest, HashFollowsPortAndEquality) {
  EXPECT_NE(SocketAddress("1.2.3.4", 1).Hash(),
            SocketAddress("1.2.3.4", 2).Hash());
  EXPECT_EQ(SocketAddress("1.2.3.4", 1).Hash(),
            SocketAddress(IPAddress(0x01020304u), 1).Hash());
}

TEST(SocketAddressTest, PlatformRecords) {
  SocketAddress v4("1.2.3.4", 80);
  sockaddr_storage ss;
  EXPECT_EQ(16u, v4.ToSockAddrStorage(&ss));
  EXPECT_EQ(AF_INET, ss.ss_family);
  const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(&ss);
  EXPECT_EQ(htons(80), sin->sin_port);
  EXPECT_EQ(htonl(0x01020304u), sin->sin_addr.s_addr);

  EXPECT_EQ(28u, v4.ToDualStackSockAddrStorage(&ss));
  EXPECT_EQ(AF_INET6, ss.ss_family);
  SocketAddress back;
  ASSERT_TRUE(SocketAddressFromSockAddrStorage(ss, &back));
  EXPECT_EQ("[::ffff:1.2.3.4]:80", back.ToString());
  EXPECT_EQ(SocketAddress("1.2.3.4", 80).ipaddr(), back.ipaddr().Normalized());

  SocketAddress v6("fe80::1", 5000);
  v6.set_scope_id(7);
  EXPECT_EQ(28u, v6.ToSockAddrStorage(&ss));
  ASSERT_TRUE(SocketAddressFromSockAddrStorage(ss, &back));
  EXPECT_EQ(v6, back);
  EXPECT_EQ(7, back.scope_id());
  EXPECT_EQ("", back.hostname());

  EXPECT_EQ(0u, SocketAddress().ToSockAddrStorage(&ss));
  EXPECT_FALSE(SocketAddressFromSockAddrStorage(ss, &back));
  EXPECT_FALSE(SocketAddressFromSockAddrStorage(ss, nullptr));

  sockaddr_in in4;
  v4.ToSockAddr(&in4);
  SocketAddress from4;
  ASSERT_TRUE(from4.FromSockAddr(in4));
  EXPECT_EQ(v4, from4);
  v6.ToSockAddr(&in4);
  EXPECT_EQ(AF_UNSPEC, in4.sin_family);
  EXPECT_FALSE(from4.FromSockAddr(in4));
}

TEST(SocketAddressTest, EmptyWithFamily) {
  EXPECT_EQ("0.0.0.0:0", EmptySocketAddressWithFamily(AF_INET).ToString());
  EXPECT_EQ("[::]:0", EmptySocketAddressWithFamily(AF_INET6).ToString());
  EXPECT_TRUE(EmptySocketAddressWithFamily(AF_UNSPEC).IsNil());
}

}  // namespace
}  // namespace rtc
