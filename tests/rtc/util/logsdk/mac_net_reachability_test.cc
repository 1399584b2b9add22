#include "rtc/util/logsdk/mac_net_reachability.h"
#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vexo {
namespace mac_net_reachability_test {

// Builds rtnetlink messages byte by byte.
class MessageBuilder {
 public:
  // Starts a message of `type` with a fixed header of `header_size` bytes.
  void Begin(uint16_t type, const void* header, size_t header_size) {
    start_ = bytes_.size();
    struct nlmsghdr h;
    memset(&h, 0, sizeof(h));
    h.nlmsg_type = type;
    Append(&h, sizeof(h));
    Append(header, header_size);
    Pad();
  }
  void Attribute(uint16_t type, const void* value, size_t size) {
    struct rtattr a;
    a.rta_type = type;
    a.rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
    Append(&a, sizeof(a));
    Append(value, size);
    Pad();
  }
  void U32(uint16_t type, uint32_t value) {
    Attribute(type, &value, sizeof(value));
  }
  void End() {
    const uint32_t length = static_cast<uint32_t>(bytes_.size() - start_);
    memcpy(&bytes_[start_], &length, sizeof(length));
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void Append(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Pad() {
    while (bytes_.size() % 4)
      bytes_.push_back(0);
  }
  size_t start_ = 0;
  std::vector<uint8_t> bytes_;
};

struct RouteSpec {
  const char* what;
  uint8_t family;
  uint8_t dst_len;
  uint8_t table;
  uint8_t type;
  uint32_t flags;
  int oif;              // 0: no RTA_OIF
  int table_attr;       // -1: none
  const char* gateway;  // nullptr: none
  bool usable;
};

void AddRoute(MessageBuilder* b, const RouteSpec& spec, uint32_t metric) {
  struct rtmsg r;
  memset(&r, 0, sizeof(r));
  r.rtm_family = spec.family;
  r.rtm_dst_len = spec.dst_len;
  r.rtm_table = spec.table;
  r.rtm_type = spec.type;
  r.rtm_flags = spec.flags;
  b->Begin(RTM_NEWROUTE, &r, sizeof(r));
  if (spec.table_attr >= 0)
    b->U32(RTA_TABLE, static_cast<uint32_t>(spec.table_attr));
  if (spec.oif)
    b->U32(RTA_OIF, static_cast<uint32_t>(spec.oif));
  b->U32(RTA_PRIORITY, metric);
  if (spec.gateway) {
    uint8_t address[16];
    ASSERT_EQ(inet_pton(spec.family, spec.gateway, address), 1);
    b->Attribute(RTA_GATEWAY, address, spec.family == AF_INET ? 4 : 16);
  }
  b->End();
}

TEST(NetlinkRouteParseTest, KeepsOnlyUsableDefaultRoutesOfTheMainTable) {
  const RouteSpec cases[] = {
      {"IPv4 default", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 3, -1,
       "10.0.0.1", true},
      {"IPv6 default", AF_INET6, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 4, -1,
       "fe80::1", true},
      {"main table by attribute", AF_INET, 0, RT_TABLE_UNSPEC, RTN_UNICAST, 0,
       3, RT_TABLE_MAIN, nullptr, true},
      {"not a default", AF_INET, 24, RT_TABLE_MAIN, RTN_UNICAST, 0, 3, -1,
       nullptr, false},
      {"local table", AF_INET, 0, RT_TABLE_LOCAL, RTN_UNICAST, 0, 3, -1,
       nullptr, false},
      {"other table by attribute", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 3,
       1000, nullptr, false},
      {"unreachable", AF_INET6, 0, RT_TABLE_MAIN, RTN_UNREACHABLE, 0, 1, -1,
       nullptr, false},
      {"link down", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, RTNH_F_LINKDOWN, 3,
       -1, "10.0.0.1", false},
      {"no interface", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 0, -1,
       "10.0.0.1", false},
  };
  for (const RouteSpec& spec : cases) {
    MessageBuilder b;
    AddRoute(&b, spec, 100);
    NetlinkParseResult result;
    ASSERT_TRUE(
        ParseNetlinkRouteMessages(b.bytes().data(), b.bytes().size(), &result))
        << spec.what;
    EXPECT_EQ(result.changes, 1) << spec.what;
    ASSERT_EQ(result.default_routes.size(), spec.usable ? 1u : 0u) << spec.what;
    if (spec.usable) {
      EXPECT_EQ(result.default_routes[0].family, spec.family) << spec.what;
      EXPECT_EQ(result.default_routes[0].ifindex, spec.oif) << spec.what;
      EXPECT_EQ(result.default_routes[0].metric, 100u) << spec.what;
      EXPECT_EQ(result.default_routes[0].gateway,
                spec.gateway ? spec.gateway : "")
          << spec.what;
    }
  }
}

TEST(NetlinkRouteParseTest, OtherMessagesDoneErrorsAndDamage) {
  MessageBuilder b;
  struct ifinfomsg link;
  memset(&link, 0, sizeof(link));
  b.Begin(RTM_NEWLINK, &link, sizeof(link));
  b.End();
  struct ifaddrmsg address;
  memset(&address, 0, sizeof(address));
  b.Begin(RTM_DELADDR, &address, sizeof(address));
  b.End();
  b.Begin(RTM_NEWNEIGH, &address, sizeof(address));  // not watched
  b.End();
  const int error = -EPERM;
  b.Begin(NLMSG_ERROR, &error, sizeof(error));
  b.End();
  const int zero = 0;
  b.Begin(NLMSG_DONE, &zero, sizeof(zero));
  b.End();
  NetlinkParseResult result;
  ASSERT_TRUE(
      ParseNetlinkRouteMessages(b.bytes().data(), b.bytes().size(), &result));
  EXPECT_EQ(result.changes, 2);
  EXPECT_EQ(result.unknown, 1);
  EXPECT_EQ(result.error, -EPERM);
  EXPECT_TRUE(result.done);

  // Damaged buffers are refused, never read past.
  MessageBuilder route;
  AddRoute(
      &route,
      {"", AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 3, -1, nullptr, true}, 0);
  std::vector<uint8_t> bytes = route.bytes();
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    NetlinkParseResult partial;
    ParseNetlinkRouteMessages(part.data(), part.size(), &partial);
    EXPECT_TRUE(partial.default_routes.empty()) << cut;
  }
  std::vector<uint8_t> bad_length = bytes;
  const uint32_t too_long = static_cast<uint32_t>(bytes.size() + 4);
  memcpy(bad_length.data(), &too_long, sizeof(too_long));
  NetlinkParseResult refused;
  EXPECT_FALSE(ParseNetlinkRouteMessages(bad_length.data(), bad_length.size(),
                                         &refused));
  std::vector<uint8_t> bad_attribute = bytes;
  // The first attribute claims more than its message holds.
  const size_t attribute = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(struct rtmsg));
  const uint16_t huge = 0x7fff;
  memcpy(bad_attribute.data() + attribute, &huge, sizeof(huge));
  EXPECT_FALSE(ParseNetlinkRouteMessages(bad_attribute.data(),
                                         bad_attribute.size(), &refused));
}

TEST(NetlinkRouteParseTest, MultipathTakesTheFirstLiveNextHop) {
  MessageBuilder b;
  struct rtmsg r;
  memset(&r, 0, sizeof(r));
  r.rtm_family = AF_INET;
  r.rtm_table = RT_TABLE_MAIN;
  r.rtm_type = RTN_UNICAST;
  b.Begin(RTM_NEWROUTE, &r, sizeof(r));
  struct rtnexthop hops[2];
  memset(hops, 0, sizeof(hops));
  hops[0].rtnh_len = sizeof(struct rtnexthop);
  hops[0].rtnh_flags = RTNH_F_LINKDOWN;
  hops[0].rtnh_ifindex = 5;
  hops[1].rtnh_len = sizeof(struct rtnexthop);
  hops[1].rtnh_ifindex = 6;
  b.Attribute(RTA_MULTIPATH, hops, sizeof(hops));
  b.End();
  NetlinkParseResult result;
  ASSERT_TRUE(
      ParseNetlinkRouteMessages(b.bytes().data(), b.bytes().size(), &result));
  ASSERT_EQ(result.default_routes.size(), 1u);
  EXPECT_EQ(result.default_routes[0].ifindex, 6);
}

TEST(MacNetReachabilityTest, ClassifiesThePrimaryInterface) {
  const NetInterfaceRecord eth{"eth0", "Ethernet", "eth0"};
  const NetInterfaceRecord wifi{"Wi-Fi", "IEEE80211", "wlan0"};
  const NetInterfaceRecord wired_named_wifi{"Wi-Fi dock", "Ethernet", "en5"};
  const NetInterfaceRecord lan_name{"USB LAN", "Other", "usb0"};
  const NetInterfaceRecord tunnel{"tun0", "Other", "tun0"};
  const struct {
    const char* what;
    std::string primary;
    std::vector<NetInterfaceRecord> records;
    int status;
  } cases[] = {
      {"Ethernet", "eth0", {tunnel, eth, wifi}, kNetReachableViaWired},
      {"IEEE80211 named Wi-Fi", "wlan0", {eth, wifi}, kNetReachableViaWiFi},
      {"Ethernet wins over Wi-Fi in the name",
       "en5",
       {wired_named_wifi},
       kNetReachableViaWired},
      {"LAN in the name", "usb0", {lan_name}, kNetReachableViaWired},
      {"other interface", "tun0", {eth, tunnel}, kNetReachableViaOther},
      {"no record matches", "ppp0", {eth, wifi}, kNetReachableViaOther},
      {"no primary interface", "", {eth}, kNetReachableViaOther},
      {"last matching record wins",
       "wlan0",
       {wifi, NetInterfaceRecord{"x", "Ethernet", "wlan0"}},
       kNetReachableViaWired},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MacNetReachability::ClassifyPrimary(c.primary, c.records),
              c.status)
        << c.what;
}

TEST(MacNetReachabilityTest, DebugTextNamesThePrimaryAndAllInterfaces) {
  const std::string none = MacNetReachability::DebugText("", {});
  EXPECT_EQ(none.rfind("curbsd:(null), allbsd:[", 0), 0u) << none;
  const std::string text = MacNetReachability::DebugText(
      "eth0", {{"eth0", "Ethernet", "eth0"}, {"lo", "Other", "lo"}});
  EXPECT_EQ(text.rfind("curbsd:eth0, allbsd:[", 0), 0u) << text;
  EXPECT_NE(text.find("\"ninterface\" : \"Ethernet\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"bsd\" : \"lo\""), std::string::npos) << text;
  EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed: " << text;
}

TEST(MacNetReachabilityTest, PrimaryRoutePrefersIPv6ThenTheLowestMetric) {
  std::vector<NetDefaultRoute> routes = {
      {AF_INET, 2, 100, "10.0.0.1"},
      {AF_INET, 3, 50, "10.0.1.1"},
  };
  ASSERT_NE(MacNetReachability::PrimaryRoute(routes), nullptr);
  EXPECT_EQ(MacNetReachability::PrimaryRoute(routes)->ifindex, 3);
  routes.push_back({AF_INET6, 7, 1024, "fe80::1"});
  routes.push_back({AF_INET6, 8, 2048, "fe80::2"});
  EXPECT_EQ(MacNetReachability::PrimaryRoute(routes)->ifindex, 7);
  EXPECT_EQ(MacNetReachability::PrimaryRoute({}), nullptr);
}

class SysfsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/vexo_reachability_XXXXXX";
    char* pattern = pattern_buffer.data();
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void AddInterface(const std::string& name,
                    int index,
                    int type,
                    bool wireless) {
    const std::string dir = root_ + "/" + name;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/ifindex") << index << "\n";
    std::ofstream(dir + "/type") << type << "\n";
    if (wireless) {
      ASSERT_EQ(mkdir((dir + "/wireless").c_str(), 0700), 0);
    }
  }
  std::string root_;
};

TEST_F(SysfsFixture, RecordsInIndexOrderAndTheReportedStatus) {
  AddInterface("wlan0", 3, 1, true);
  AddInterface("lo", 1, 772, false);
  AddInterface("eth0", 2, 1, false);
  std::vector<NetDefaultRoute> routes;
  bool readable = true;
  MacNetReachability::Seams seams;
  seams.sys_class_net = root_;
  seams.read_default_routes = [&](std::vector<NetDefaultRoute>* out) {
    *out = routes;
    return readable;
  };
  seams.interface_name = [](int index) {
    return index == 2 ? "eth0" : index == 3 ? "wlan0" : "";
  };
  MacNetReachability reachability(seams);
  const std::vector<NetInterfaceRecord> records =
      reachability.getNetworkServiceorder();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].bsd, "lo");
  EXPECT_EQ(records[0].ninterface, "Other");
  EXPECT_EQ(records[1].bsd, "eth0");
  EXPECT_EQ(records[1].ninterface, "Ethernet");
  EXPECT_EQ(records[2].bsd, "wlan0");
  EXPECT_EQ(records[2].ninterface, "IEEE80211");

  EXPECT_FALSE(reachability.isNetworkConnected());
  EXPECT_EQ(reachability.currentReachabilityStatus(), kNetNotReachable);
  const std::string empty_key = reachability.StateKey();

  routes = {{AF_INET, 3, 600, "192.168.1.1"}, {AF_INET, 2, 100, "10.0.0.1"}};
  EXPECT_TRUE(reachability.isNetworkConnected());
  EXPECT_EQ(reachability.getCurrentBsdName(), "eth0");
  EXPECT_EQ(reachability.currentReachabilityStatus(), kNetReachableViaWired);
  EXPECT_EQ(reachability.curLocalNetworkInfo().rfind("curbsd:eth0, ", 0), 0u);
  const std::string wired_key = reachability.StateKey();
  EXPECT_NE(wired_key, empty_key);

  routes = {{AF_INET, 3, 600, "192.168.1.1"}};
  EXPECT_EQ(reachability.currentReachabilityStatus(), kNetReachableViaWiFi);
  EXPECT_NE(reachability.StateKey(), wired_key);

  readable = false;
  EXPECT_EQ(reachability.currentReachabilityStatus(), kNetNotReachable);
  EXPECT_FALSE(reachability.isNetworkConnected());
}

TEST(MacNetReachabilityTest, KernelDumpOfThisMachineIsReadable) {
  std::vector<NetDefaultRoute> routes;
  ASSERT_TRUE(ReadKernelDefaultRoutes(&routes));
  for (const NetDefaultRoute& route : routes) {
    EXPECT_TRUE(route.family == AF_INET || route.family == AF_INET6);
    EXPECT_GT(route.ifindex, 0);
  }
}

}  // namespace mac_net_reachability_test
}  // namespace vexo
