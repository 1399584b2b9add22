#include "pc/ports/relay_port.h"

#include <errno.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/relay_port_test_util.h"

namespace vexo {
namespace relay_port_test {

using port_test_util::ScopedManualClock;
using port_test_util::WriteMessage;
using relay_port_test_util::StubRelayServer;

class RelayPortTest : public ::testing::Test, public rtc::SignalReceiver {
 public:
  void OnCandidate(Port*, const Candidate& c) { candidates_.push_back(c); }
  void OnComplete(Port*) { ++complete_; }
  void OnDestroyed(PortInterface* port) {
    if (port == port_)
      port_ = nullptr;
  }
  void OnConnRead(Connection*, const char* data, size_t size, int64_t) {
    received_.emplace_back(data, size);
  }

 protected:
  RelayPortTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}
  ~RelayPortTest() override {
    if (port_)
      port_->Destroy();
    Pump();
  }

  RelayPort* MakePort() {
    port_ = new RelayPort(thread_, &factory_, network_.get(), 0, 0, "relayuser",
                          "relaypass");
    port_->SignalCandidateReady.Connect(this, &RelayPortTest::OnCandidate);
    port_->SignalPortComplete.Connect(this, &RelayPortTest::OnComplete);
    port_->SignalDestroyed.Connect(this, &RelayPortTest::OnDestroyed);
    // As the allocator session does once the port is ready.
    port_->KeepAliveUntilPruned();
    return port_;
  }
  // Lets loopback packets travel and runs what is due, a bounded number of
  // rounds.
  void Pump() {
    for (int i = 0; i < 10; ++i) {
      thread_->socketserver()->Wait(0, true);
      thread_->ProcessMessages(0);
    }
  }
  void RunFor(int64_t ms, int64_t step = 100) {
    for (int64_t t = 0; t < ms; t += step) {
      clock_.AdvanceMs(step);
      Pump();
    }
  }
  // The port ready with `server`'s allocation.
  void Allocate(StubRelayServer* server) {
    MakePort();
    port_->AddServerAddress(ProtocolAddress(server->address(), PROTO_UDP));
    port_->PrepareAddress();
    Pump();
    ASSERT_TRUE(port_->ready());
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  RelayPort* port_ = nullptr;
  std::vector<Candidate> candidates_;
  int complete_ = 0;
  std::vector<std::string> received_;
};

TEST_F(RelayPortTest, SilentServerRetriesThenMovesOn) {
  StubRelayServer silent(thread_, StubRelayServer::kSilent);
  StubRelayServer good(thread_, StubRelayServer::kAnswer);
  MakePort();
  port_->AddServerAddress(ProtocolAddress(silent.address(), PROTO_UDP));
  port_->AddServerAddress(ProtocolAddress(good.address(), PROTO_UDP));
  const int64_t start = rtc::TimeMillis();
  port_->PrepareAddress();
  Pump();
  RunFor(3100);
  std::vector<int64_t> offsets;
  for (int64_t t : silent.allocate_times)
    offsets.push_back(t - start);
  EXPECT_EQ((std::vector<int64_t>{0, 200, 400, 800, 1600}), offsets);
  EXPECT_TRUE(good.allocate_times.empty());
  EXPECT_FALSE(port_->ready());
  RunFor(100);  // 3200 ms: the request times out.
  ASSERT_EQ(1u, good.allocate_times.size());
  EXPECT_EQ(3200, good.allocate_times[0] - start);
  EXPECT_EQ("relayuser", good.allocate_usernames[0]);
  EXPECT_TRUE(port_->ready());
  EXPECT_EQ(1, complete_);
  EXPECT_EQ(1u, port_->bindings()[0]->server_index());
}

TEST_F(RelayPortTest, LastSilentServerEndsTheTries) {
  StubRelayServer silent(thread_, StubRelayServer::kSilent);
  rtc::test::CapturingLogSink log;
  MakePort();
  port_->AddServerAddress(ProtocolAddress(silent.address(), PROTO_UDP));
  port_->PrepareAddress();
  Pump();
  RunFor(3300);
  EXPECT_EQ(5u, silent.allocate_times.size());
  EXPECT_TRUE(log.Contains("No more relay addresses left to try"));
  EXPECT_FALSE(port_->ready());
  EXPECT_TRUE(candidates_.empty());
}

TEST_F(RelayPortTest, AllocationAnnouncesExternalAddressesInOrder) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  const ProtocolAddress second(rtc::SocketAddress("127.0.0.1", 9), PROTO_TCP);
  MakePort();
  // As the allocation sequence does: each server address is also external.
  for (const ProtocolAddress& addr :
       {ProtocolAddress(server.address(), PROTO_UDP), second}) {
    port_->AddServerAddress(addr);
    port_->AddExternalAddress(addr);
  }
  port_->PrepareAddress();
  Pump();
  ASSERT_EQ(3u, candidates_.size());
  EXPECT_EQ(server.address(), candidates_[0].address());
  EXPECT_EQ(second.address, candidates_[1].address());
  EXPECT_EQ(TCP_PROTOCOL_NAME, candidates_[1].protocol());
  EXPECT_EQ(rtc::SocketAddress("198.51.100.7", 40000),
            candidates_[2].address());
  for (const Candidate& c : candidates_) {
    EXPECT_EQ(RELAY_PORT_TYPE, c.type());
    EXPECT_EQ(static_cast<uint32_t>(ICE_TYPE_PREFERENCE_RELAY_UDP),
              c.priority() >> 24);
  }
  EXPECT_EQ(1, complete_);
}

TEST_F(RelayPortTest, SameMappedAddressIsAnnouncedOnce) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  rtc::test::CapturingLogSink log;
  Allocate(&server);
  ASSERT_EQ(1u, candidates_.size());
  // Renewal after 10 minutes reports the same address.
  RunFor(600000, 10000);
  EXPECT_EQ(2u, server.allocate_times.size());
  EXPECT_EQ(1u, candidates_.size());
  EXPECT_TRUE(log.Contains("Redundant relay address: udp @ "));
}

TEST_F(RelayPortTest, AnswersWithoutUsableAddressStillRenew) {
  struct MappedCase {
    const char* name;
    StubRelayServer::Mode mode;
    rtc::SocketAddress mapped;
    const char* log_line;
  };
  const MappedCase cases[] = {
      {"ipv6", StubRelayServer::kAnswer, rtc::SocketAddress("2001:db8::7", 9),
       "Mapped address has bad family"},
      {"error", StubRelayServer::kError, rtc::SocketAddress(),
       "Allocate error response: code=500 reason=Server Error"},
  };
  for (const MappedCase& c : cases) {
    SCOPED_TRACE(c.name);
    StubRelayServer server(thread_, c.mode);
    server.set_mapped(c.mapped);
    rtc::test::CapturingLogSink log;
    candidates_.clear();
    MakePort();
    port_->AddServerAddress(ProtocolAddress(server.address(), PROTO_UDP));
    port_->PrepareAddress();
    Pump();
    EXPECT_TRUE(log.Contains(c.log_line));
    EXPECT_TRUE(candidates_.empty());
    EXPECT_FALSE(port_->ready());
    RunFor(599000, 1000);
    EXPECT_EQ(1u, server.allocate_times.size());
    RunFor(1000, 1000);
    EXPECT_EQ(2u, server.allocate_times.size());
    port_->Destroy();
    port_ = nullptr;
    Pump();
  }
}

TEST_F(RelayPortTest, SendsWrapThenGoRawOnceLocked) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  MakePort();
  const rtc::SocketAddress peer("127.0.0.1", 7000);
  EXPECT_EQ(-1, port_->SendTo("x", 1, peer, rtc::PacketOptions(), true));
  EXPECT_EQ(ENOTCONN, port_->GetError());
  port_->AddServerAddress(ProtocolAddress(server.address(), PROTO_UDP));
  port_->PrepareAddress();
  Pump();
  ASSERT_TRUE(port_->ready());

  EXPECT_EQ(5, port_->SendTo("hello", 5, peer, rtc::PacketOptions(), true));
  Pump();
  ASSERT_EQ(1u, server.sends.size());
  EXPECT_EQ(peer, server.sends[0].destination);
  EXPECT_EQ("hello", server.sends[0].data);
  EXPECT_TRUE(server.sends[0].lock);  // The first binding claimed `peer`.
  ASSERT_TRUE(port_->bindings()[0]->locked());

  EXPECT_EQ(4, port_->SendTo("raw!", 4, peer, rtc::PacketOptions(), true));
  Pump();
  EXPECT_EQ(1u, server.sends.size());
  EXPECT_EQ(std::vector<std::string>{"raw!"}, server.raw);

  // Another destination gets a binding of its own; until it is connected
  // its data goes wrapped through the first binding, without a lock.
  const rtc::SocketAddress other("127.0.0.1", 7001);
  EXPECT_EQ(3, port_->SendTo("abc", 3, other, rtc::PacketOptions(), true));
  Pump();
  ASSERT_EQ(2u, port_->bindings().size());
  ASSERT_EQ(2u, server.sends.size());
  EXPECT_EQ(other, server.sends[1].destination);
  EXPECT_FALSE(server.sends[1].lock);
  EXPECT_EQ(2u, server.allocate_times.size());
}

TEST_F(RelayPortTest, PeerDataReachesItsConnection) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  Allocate(&server);
  const rtc::SocketAddress peer("127.0.0.1", 7000);
  Candidate remote;
  remote.set_address(peer);
  remote.set_protocol(UDP_PROTOCOL_NAME);
  remote.set_type(LOCAL_PORT_TYPE);
  remote.set_component(1);
  Connection* conn =
      port_->CreateConnection(remote, PortInterface::ORIGIN_MESSAGE);
  ASSERT_NE(nullptr, conn);
  conn->SignalReadPacket.Connect(this, &RelayPortTest::OnConnRead);

  server.SendDataIndication(peer, "from peer");
  Pump();
  EXPECT_EQ(std::vector<std::string>{"from peer"}, received_);

  // Raw data before the binding is locked is dropped.
  rtc::test::CapturingLogSink log;
  server.SendRaw(std::string(27, 'r'));
  Pump();
  EXPECT_TRUE(log.Contains("Dropping packet: entry not locked"));
  EXPECT_EQ(1u, received_.size());

  // Locked to `peer`: raw data comes from it.
  port_->SendTo("hi", 2, peer, rtc::PacketOptions(), true);
  Pump();
  ASSERT_TRUE(port_->bindings()[0]->locked());
  server.SendRaw("raw data");
  Pump();
  EXPECT_EQ((std::vector<std::string>{"from peer", "raw data"}), received_);
}

TEST_F(RelayPortTest, BadDataIndicationsAreDropped) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  Allocate(&server);
  rtc::test::CapturingLogSink log;
  auto base = [] {
    auto msg = std::make_unique<RelayMessage>();
    msg->SetType(STUN_DATA_INDICATION);
    msg->AddAttribute(std::make_unique<StunOctetStringAttribute>(
        STUN_ATTR_MAGIC_COOKIE, kRelayMagicCookie, sizeof(kRelayMagicCookie)));
    return msg;
  };
  auto no_source = base();
  no_source->AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_RELAY_DATA, "d"));
  server.SendRaw(WriteMessage(*no_source));
  auto v6_source = base();
  auto src = StunAttribute::CreateAddress(STUN_ATTR_SOURCE_ADDRESS2);
  src->SetAddress(rtc::SocketAddress("2001:db8::1", 5));
  v6_source->AddAttribute(std::move(src));
  server.SendRaw(WriteMessage(*v6_source));
  auto no_data = base();
  auto src4 = StunAttribute::CreateAddress(STUN_ATTR_SOURCE_ADDRESS2);
  src4->SetAddress(rtc::SocketAddress("127.0.0.1", 5));
  no_data->AddAttribute(std::move(src4));
  server.SendRaw(WriteMessage(*no_data));
  std::string garbage(40, '\0');
  std::copy(kRelayMagicCookie, kRelayMagicCookie + 4, garbage.begin() + 24);
  server.SendRaw(garbage);
  Pump();
  EXPECT_TRUE(log.Contains("Data indication has no source address"));
  EXPECT_TRUE(log.Contains("Source address has bad family"));
  EXPECT_TRUE(log.Contains("Data indication has no data"));
  EXPECT_TRUE(log.Contains("Incoming packet was not STUN"));
}

TEST_F(RelayPortTest, OptionsAreKeptInOrder) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  Allocate(&server);
  int value = 0;
  EXPECT_EQ(-1, port_->GetOption(rtc::Socket::OPT_DSCP, &value));
  EXPECT_EQ(0, port_->SetOption(rtc::Socket::OPT_RCVBUF, 65536));
  // The socket refuses DSCP; the port keeps the value for later links.
  port_->SetOption(rtc::Socket::OPT_DSCP, 10);
  port_->SetOption(rtc::Socket::OPT_DSCP, 20);
  EXPECT_EQ(0, port_->GetOption(rtc::Socket::OPT_DSCP, &value));
  EXPECT_EQ(10, value);
  EXPECT_EQ(3u, port_->options().size());
  EXPECT_EQ(20, port_->bindings()[0]->current_connection()->dscp());
}

TEST_F(RelayPortTest, SslTcpGoesFirstBehindTlsProxies) {
  const ProtocolAddress udp(rtc::SocketAddress("192.0.2.1", 1), PROTO_UDP);
  const ProtocolAddress tcp(rtc::SocketAddress("192.0.2.1", 2), PROTO_TCP);
  const ProtocolAddress ssl(rtc::SocketAddress("192.0.2.1", 3), PROTO_SSLTCP);
  struct ProxyCase {
    rtc::ProxyType type;
    std::deque<ProtocolAddress> expected;
  };
  const ProxyCase cases[] = {
      {rtc::PROXY_NONE, {udp, tcp, ssl}},
      {rtc::PROXY_HTTPS, {ssl, udp, tcp}},
      {rtc::PROXY_SOCKS5, {udp, tcp, ssl}},
  };
  for (const ProxyCase& c : cases) {
    RelayPort port(thread_, &factory_, network_.get(), 0, 0, "u", "p");
    rtc::ProxyInfo proxy;
    proxy.type = c.type;
    port.set_proxy("agent", proxy);
    for (const ProtocolAddress& addr : {udp, tcp, ssl})
      port.AddServerAddress(addr);
    EXPECT_EQ(c.expected, port.server_addresses());
  }
}

TEST_F(RelayPortTest, ConnectionsOnlyForUsableCandidates) {
  StubRelayServer server(thread_, StubRelayServer::kAnswer);
  MakePort();
  Candidate early;
  early.set_address(rtc::SocketAddress("127.0.0.1", 5000));
  early.set_protocol(UDP_PROTOCOL_NAME);
  early.set_type(LOCAL_PORT_TYPE);
  early.set_component(1);
  // No local candidate to start from yet.
  EXPECT_EQ(nullptr,
            port_->CreateConnection(early, PortInterface::ORIGIN_MESSAGE));
  port_->Destroy();
  Allocate(&server);
  struct ConnCase {
    const char* name;
    std::string protocol;
    std::string type;
    std::string address;
    PortInterface::CandidateOrigin origin;
    bool made;
  };
  const ConnCase cases[] = {
      {"udp peer", UDP_PROTOCOL_NAME, LOCAL_PORT_TYPE, "127.0.0.1",
       PortInterface::ORIGIN_MESSAGE, true},
      {"tcp from elsewhere", TCP_PROTOCOL_NAME, LOCAL_PORT_TYPE, "127.0.0.2",
       PortInterface::ORIGIN_MESSAGE, false},
      {"tcp from this port", TCP_PROTOCOL_NAME, LOCAL_PORT_TYPE, "127.0.0.3",
       PortInterface::ORIGIN_THIS_PORT, true},
      {"relay peer", UDP_PROTOCOL_NAME, RELAY_PORT_TYPE, "127.0.0.4",
       PortInterface::ORIGIN_MESSAGE, false},
      {"other family", UDP_PROTOCOL_NAME, LOCAL_PORT_TYPE, "2001:db8::1",
       PortInterface::ORIGIN_MESSAGE, false},
  };
  for (const ConnCase& c : cases) {
    SCOPED_TRACE(c.name);
    Candidate remote;
    remote.set_address(rtc::SocketAddress(c.address, 5000));
    remote.set_protocol(c.protocol);
    remote.set_type(c.type);
    remote.set_component(1);
    EXPECT_EQ(c.made, port_->CreateConnection(remote, c.origin) != nullptr);
  }
}

}  // namespace relay_port_test
}  // namespace vexo
