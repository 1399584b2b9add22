#include "pc/ports/basic_port_allocator.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ip_address.h"
#include "base/rtc/network.h"
#include "gtest/gtest.h"
#include "pc/ports/turn_port.h"

namespace vexo {
namespace basic_port_allocator_test {

const rtc::SocketAddress kStun("1.1.1.1", 3478);
const rtc::SocketAddress kRelayUdp("3.3.3.3", 5000);
const rtc::SocketAddress kRelayTcp("3.3.3.3", 5001);
const rtc::SocketAddress kRelaySsl("3.3.3.3", 443);

class NullCreator : public TurnPortCreator {
 public:
  TurnPort* Create(const TurnPortArgs&, rtc::AsyncPacketSocket*) override {
    return nullptr;
  }
  TurnPort* Create(const TurnPortArgs&, int, int) override { return nullptr; }
};

class NullCustomizer : public TurnCustomizer {
 public:
  void MaybeModifyOutgoingStunMessage(TurnPort*, StunMessage*) override {}
  bool AllowChannelData(TurnPort*, const void*, size_t, bool) override {
    return true;
  }
};

TEST(BasicPortAllocatorTest, CreatorAndCustomizer) {
  NullCreator creator;
  NullCustomizer customizer;
  BasicPortAllocator given(nullptr, nullptr, &customizer, &creator);
  EXPECT_EQ(given.turn_port_creator(), &creator);
  EXPECT_EQ(given.turn_customizer(), &customizer);
  EXPECT_TRUE(given.stun_servers().empty());
  EXPECT_TRUE(given.turn_servers().empty());

  BasicPortAllocator defaulted(nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(defaulted.turn_port_creator(), nullptr);
  EXPECT_EQ(defaulted.ignored_adapter_mask(), 16);
  defaulted.SetNetworkIgnoreMask(0);
  EXPECT_EQ(defaulted.ignored_adapter_mask(), 0);

  BasicPortAllocator bare(nullptr);
  EXPECT_NE(bare.turn_port_creator(), nullptr);
  EXPECT_EQ(bare.socket_factory(), nullptr);
}

TEST(BasicPortAllocatorTest, LegacyRelayAddresses) {
  const rtc::SocketAddress nil;
  struct RelayCase {
    rtc::SocketAddress udp, tcp, ssl;
    std::vector<ProtocolAddress> expected;
  };
  const RelayCase cases[] = {
      {kRelayUdp,
       kRelayTcp,
       kRelaySsl,
       {{kRelayUdp, PROTO_UDP},
        {kRelayTcp, PROTO_TCP},
        {kRelaySsl, PROTO_SSLTCP}}},
      {nil, kRelayTcp, nil, {{kRelayTcp, PROTO_TCP}}},
      {nil, nil, kRelaySsl, {{kRelaySsl, PROTO_SSLTCP}}},
      {nil, nil, nil, {}},
  };
  for (const RelayCase& c : cases) {
    BasicPortAllocator allocator(nullptr, {kStun}, c.udp, c.tcp, c.ssl);
    EXPECT_EQ(allocator.stun_servers(), ServerAddresses({kStun}));
    if (c.expected.empty()) {
      EXPECT_TRUE(allocator.turn_servers().empty());
      continue;
    }
    ASSERT_EQ(allocator.turn_servers().size(), 1u);
    EXPECT_EQ(allocator.turn_servers()[0].type, RELAY_LEGACY);
    EXPECT_EQ(allocator.turn_servers()[0].ports, c.expected);
  }
}

TEST(BasicPortAllocatorTest, AddTurnServerKeepsConfiguration) {
  NullCustomizer customizer;
  BasicPortAllocator allocator(nullptr, nullptr, &customizer, nullptr);
  ASSERT_TRUE(allocator.SetConfiguration({kStun}, {}, 0, true, &customizer,
                                         std::optional<int>(2500)));
  RelayServerConfig first(kRelayUdp, "u", "p", PROTO_UDP);
  RelayServerConfig second(kRelayTcp, "u2", "p2", PROTO_TCP);
  allocator.AddTurnServer(first);
  allocator.AddTurnServer(second);
  ASSERT_EQ(allocator.turn_servers().size(), 2u);
  EXPECT_TRUE(allocator.turn_servers()[0].SameServer(first));
  EXPECT_TRUE(allocator.turn_servers()[1].SameServer(second));
  EXPECT_EQ(allocator.stun_servers(), ServerAddresses({kStun}));
  EXPECT_TRUE(allocator.prune_turn_ports());
  EXPECT_EQ(allocator.turn_customizer(), &customizer);
  EXPECT_EQ(allocator.stun_candidate_keepalive_interval(),
            std::optional<int>(2500));
}

std::unique_ptr<rtc::Network> MakeNetwork(const std::string& name,
                                          const std::string& address,
                                          rtc::AdapterType type) {
  rtc::IPAddress ip;
  EXPECT_TRUE(rtc::IPFromString(address, &ip));
  auto network = std::make_unique<rtc::Network>(
      name, name, ip, ip.family() == AF_INET ? 24 : 64, type);
  network->AddAddress(rtc::InterfaceAddress(ip));
  return network;
}

TEST(BasicPortAllocatorTest, FilterUsableNetworks) {
  std::vector<std::unique_ptr<rtc::Network>> owned;
  owned.push_back(
      MakeNetwork("eth", "192.168.1.2", rtc::ADAPTER_TYPE_ETHERNET));
  owned.push_back(MakeNetwork("wlan", "10.0.0.2", rtc::ADAPTER_TYPE_WIFI));
  owned.push_back(
      MakeNetwork("cell", "100.64.0.2", rtc::ADAPTER_TYPE_CELLULAR));
  owned.push_back(MakeNetwork("lo", "127.0.0.1", rtc::ADAPTER_TYPE_LOOPBACK));
  owned.push_back(MakeNetwork("ll", "169.254.3.4", rtc::ADAPTER_TYPE_ETHERNET));
  owned.push_back(
      MakeNetwork("v6a", "2001:db8:1::2", rtc::ADAPTER_TYPE_ETHERNET));
  owned.push_back(
      MakeNetwork("v6b", "2001:db8:2::2", rtc::ADAPTER_TYPE_ETHERNET));
  owned.push_back(
      MakeNetwork("v6c", "2001:db8:3::2", rtc::ADAPTER_TYPE_ETHERNET));
  auto pick = [&owned](std::vector<std::string> names) {
    std::vector<rtc::Network*> picked;
    for (const std::string& name : names) {
      for (auto& network : owned) {
        if (network->name() == name)
          picked.push_back(network.get());
      }
    }
    return picked;
  };
  auto names = [](const std::vector<rtc::Network*>& networks) {
    std::vector<std::string> out;
    for (const rtc::Network* network : networks)
      out.push_back(network->name());
    return out;
  };
  const std::vector<std::string> all = {"eth", "wlan", "cell", "lo",
                                        "ll",  "v6a",  "v6b",  "v6c"};
  struct FilterCase {
    const char* name;
    std::vector<std::string> input;
    uint32_t flags;
    int mask;
    int max_ipv6;
    std::vector<std::string> expected;
  };
  const std::vector<FilterCase> cases = {
      {"default drops loopback",
       all,
       0,
       16,
       5,
       {"eth", "wlan", "cell", "ll", "v6a", "v6b", "v6c"}},
      {"empty mask keeps loopback", all, 0, 0, 5, all},
      {"wifi and cellular ignored",
       all,
       0,
       2 | 4,
       5,
       {"eth", "lo", "ll", "v6a", "v6b", "v6c"}},
      {"link-local",
       all,
       kPortAllocatorDisableLinkLocalNetworks,
       16,
       5,
       {"eth", "wlan", "cell", "v6a", "v6b", "v6c"}},
      {"costly",
       all,
       kPortAllocatorDisableCostlyNetworks,
       16,
       5,
       {"eth", "wlan", "ll", "v6a", "v6b", "v6c"}},
      // A link-local network sets no lowest cost, so cellular stays.
      {"costly beside link-local only",
       {"ll", "cell"},
       kPortAllocatorDisableCostlyNetworks,
       16,
       5,
       {"ll", "cell"}},
      {"two ipv6", all, 0, 16, 2, {"eth", "wlan", "cell", "ll", "v6a", "v6b"}},
      {"no ipv6", all, 0, 16, 0, {"eth", "wlan", "cell", "ll"}},
      {"order kept",
       {"v6c", "cell", "v6a", "eth"},
       0,
       16,
       1,
       {"v6c", "cell", "eth"}},
      {"nothing", {}, kPortAllocatorDisableCostlyNetworks, 16, 5, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        names(FilterUsableNetworks(pick(c.input), c.flags, c.mask, c.max_ipv6)),
        c.expected);
  }
}

}  // namespace basic_port_allocator_test
}  // namespace vexo
