#include "pc/basic_port_allocator.h"

#include <vector>

#include "gtest/gtest.h"
#include "pc/turn_port.h"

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

TEST(BasicPortAllocatorTest, SessionsAreRefusedUntilGatheringExists) {
  BasicPortAllocator allocator(nullptr, nullptr, ServerAddresses{kStun});
  EXPECT_EQ(allocator.CreateSession("audio", 1, "ufrag", "pwd"), nullptr);
}

}  // namespace basic_port_allocator_test
}  // namespace vexo
