#include "pc/ports/allocation_config.h"

#include <string>
#include <vector>

#include "base/rtc/field_trial.h"
#include "gtest/gtest.h"

namespace vexo {
namespace allocation_config_test {

const rtc::SocketAddress kStunA("1.1.1.1", 3478);
const rtc::SocketAddress kStunB("1.1.1.2", 3478);
const rtc::SocketAddress kTurnUdp("2.2.2.2", 3478);
const rtc::SocketAddress kTurnTcp("2.2.2.3", 443);

// Restores the field trials a test changed.
class ScopedTrials {
 public:
  explicit ScopedTrials(const char* text)
      : previous_(rtc::FieldTrial::GetFieldTrialsText()) {
    rtc::FieldTrial::SetFieldTrialsText(text);
  }
  ~ScopedTrials() { rtc::FieldTrial::SetFieldTrialsText(previous_); }

 private:
  const char* previous_;
};

RelayServerConfig Relay(int32_t type, std::vector<ProtocolAddress> ports) {
  RelayServerConfig relay(type);
  relay.ports = std::move(ports);
  relay.credentials = RelayCredentials("u", "p");
  return relay;
}

struct GatherCase {
  const char* name;
  const char* trials;
  std::vector<rtc::SocketAddress> stun;
  std::vector<RelayServerConfig> relays;
  std::vector<rtc::SocketAddress> expected;
};

TEST(AllocationConfigTest, StunServersForGathering) {
  const std::vector<GatherCase> cases = {
      {"stun and udp turn",
       nullptr,
       {kStunA},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {kStunA, kTurnUdp}},
      {"udp turn alone",
       nullptr,
       {},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {kTurnUdp}},
      {"turn as stun disabled",
       "WebRTC-UseTurnServerAsStunServer/Disabled/",
       {kStunA},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {kStunA}},
      {"disabled but no stun servers",
       "WebRTC-UseTurnServerAsStunServer/Disabled/",
       {},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {kTurnUdp}},
      {"strictly disabled",
       "WebRTC-StrictUseTurnServerAsStunServer/Disabled/",
       {},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {}},
      {"strict value prefix",
       "WebRTC-StrictUseTurnServerAsStunServer/Disabled_x/",
       {kStunA},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {kStunA}},
      {"enabled value",
       "WebRTC-UseTurnServerAsStunServer/Enabled/",
       {kStunA},
       {Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}})},
       {kStunA, kTurnUdp}},
      {"tcp only turn",
       nullptr,
       {kStunA},
       {Relay(RELAY_TURN, {{kTurnTcp, PROTO_TCP}})},
       {kStunA}},
      // The first address of the server counts, whatever its transport,
      // as long as the server can be reached over UDP at all.
      {"first address of mixed turn",
       nullptr,
       {},
       {Relay(RELAY_TURN, {{kTurnTcp, PROTO_TCP}, {kTurnUdp, PROTO_UDP}})},
       {kTurnTcp}},
      {"legacy relay ignored",
       nullptr,
       {kStunB},
       {Relay(RELAY_LEGACY, {{kTurnUdp, PROTO_UDP}})},
       {kStunB}},
      {"two stun servers", nullptr, {kStunB, kStunA}, {}, {kStunA, kStunB}},
  };
  for (const GatherCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTrials trials(c.trials);
    AllocationConfig config(ServerAddresses(c.stun.begin(), c.stun.end()),
                            "ufrag", "pwd", rtc::ProxyInfo());
    for (const RelayServerConfig& relay : c.relays)
      config.AddRelay(relay);
    EXPECT_EQ(config.StunServers(),
              ServerAddresses(c.expected.begin(), c.expected.end()));
    // Asking again gives the same answer and keeps the STUN set.
    EXPECT_EQ(config.StunServers(),
              ServerAddresses(c.expected.begin(), c.expected.end()));
    EXPECT_EQ(config.stun_servers(),
              ServerAddresses(c.stun.begin(), c.stun.end()));
  }
}

TEST(AllocationConfigTest, KeepsCredentialsProxyAndRelayCopies) {
  rtc::ProxyInfo proxy;
  proxy.type = rtc::PROXY_SOCKS5;
  proxy.address = rtc::SocketAddress("10.0.0.9", 1080);
  proxy.username = "proxyuser";
  AllocationConfig config({kStunB, kStunA}, "ufrag", "pwd", proxy);
  EXPECT_EQ(config.stun_address(), kStunA);
  EXPECT_EQ(config.username(), "ufrag");
  EXPECT_EQ(config.password(), "pwd");
  EXPECT_EQ(config.proxy().type, rtc::PROXY_SOCKS5);
  EXPECT_EQ(config.proxy().address, proxy.address);
  EXPECT_EQ(config.proxy().username, "proxyuser");

  RelayServerConfig relay = Relay(RELAY_TURN, {{kTurnUdp, PROTO_UDP}});
  config.AddRelay(relay);
  relay.ports.clear();
  ASSERT_EQ(config.relays().size(), 1u);
  EXPECT_EQ(config.relays()[0].ports.size(), 1u);

  AllocationConfig empty({}, "", "", rtc::ProxyInfo());
  EXPECT_TRUE(empty.stun_address().IsNil());
  EXPECT_TRUE(empty.StunServers().empty());
}

}  // namespace allocation_config_test
}  // namespace vexo
