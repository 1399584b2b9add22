// Allocation sequences through a basic allocator session: the STUN, relay
// and legacy relay phases with their servers (a stub STUN server, a stub
// legacy relay server and coturn on 127.0.0.1, started and stopped by each
// test), the shared socket's dispatch, the TURN-as-STUN field trials and
// the TURN server addresses a network cannot use.
#include "pc/ports/allocation_sequence.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/field_trial.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ports/basic_port_allocator.h"
#include "pc/ports/stun_port.h"
#include "pc/ports/turn_port.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/basic_port_allocator_test_util.h"
#include "tests/pc/ports/relay_port_test_util.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace allocation_sequence_test {

using allocator_test_util::FakeNetworkManager;
using allocator_test_util::SessionRecorder;
using ice_peer_process::FindProgram;
using ice_peer_process::FreeLoopbackPort;
using ice_peer_process::PeerProcess;
using port_test_util::ScopedManualClock;
using relay_port_test_util::StubRelayServer;

constexpr char kSeqTurnUser[] = "u";
constexpr char kSeqTurnPassword[] = "p";

// Answers STUN binding requests; anything else (TURN allocations) is
// counted and left unanswered.
class BindingServer : public rtc::SignalReceiver {
 public:
  explicit BindingServer(rtc::Thread* thread) {
    socket_.reset(rtc::AsyncUDPSocket::Create(
        thread->socketserver(), rtc::SocketAddress("127.0.0.1", 0)));
    socket_->SignalReadPacket.Connect(this, &BindingServer::OnRead);
  }
  rtc::SocketAddress address() const { return socket_->GetLocalAddress(); }
  int bindings = 0;
  int others = 0;

 private:
  void OnRead(rtc::AsyncPacketSocket*,
              const char* data,
              size_t size,
              const rtc::SocketAddress& from,
              int64_t) {
    StunMessage request;
    rtc::BufferReader reader(data, size);
    if (!request.Read(&reader))
      return;
    if (request.type() != STUN_BINDING_REQUEST) {
      ++others;
      return;
    }
    ++bindings;
    StunMessage response;
    response.SetType(STUN_BINDING_RESPONSE);
    response.SetTransactionID(request.transaction_id());
    response.AddAttribute(std::make_unique<StunXorAddressAttribute>(
        STUN_ATTR_XOR_MAPPED_ADDRESS, rtc::SocketAddress("203.0.113.4", 999)));
    const std::string octets = port_test_util::WriteMessage(response);
    socket_->SendTo(octets.data(), octets.size(), from, rtc::PacketOptions());
  }

  std::unique_ptr<rtc::AsyncPacketSocket> socket_;
};

// Records what it is asked to make and makes nothing.
class RecordingCreator : public TurnPortCreator {
 public:
  TurnPort* Create(const TurnPortArgs& args, rtc::AsyncPacketSocket*) override {
    servers.push_back(args.server_address->address);
    return nullptr;
  }
  TurnPort* Create(const TurnPortArgs& args, int, int) override {
    servers.push_back(args.server_address->address);
    return nullptr;
  }
  std::vector<rtc::SocketAddress> servers;
};

class ScopedSeqTrials {
 public:
  // `text` must outlive the object.
  explicit ScopedSeqTrials(const char* text)
      : previous_(rtc::FieldTrial::GetFieldTrialsText()) {
    rtc::FieldTrial::SetFieldTrialsText(text);
  }
  ~ScopedSeqTrials() { rtc::FieldTrial::SetFieldTrialsText(previous_); }

 private:
  const char* previous_;
};

class AllocationSequenceTest : public ::testing::Test {
 protected:
  AllocationSequenceTest()
      : thread_(rtc::Thread::Current()), factory_(thread_) {}
  ~AllocationSequenceTest() override {
    session_.reset();
    allocator_.reset();
    Pump(5, 0);
  }

  BasicPortAllocator* MakeAllocator(TurnPortCreator* creator = nullptr) {
    allocator_ = std::make_unique<BasicPortAllocator>(
        &network_manager_, &factory_, nullptr, creator);
    allocator_->SetNetworkIgnoreMask(0);
    return allocator_.get();
  }
  BasicPortAllocatorSession* Start(uint32_t flags) {
    allocator_->set_flags(flags);
    session_ = allocator_->CreateBasicSession("audio", 1, "ufrag0123456789a",
                                              "password0123456789abcdef");
    recorder_.Watch(session_.get());
    session_->StartGettingPorts();
    network_manager_.Changed();
    Pump(10, 0);
    return session_.get();
  }
  // Runs what is due and lets loopback packets travel, waiting up to
  // `wait_ms` of real time for I/O in each round.
  void Pump(int rounds, int wait_ms) {
    for (int i = 0; i < rounds; ++i) {
      thread_->socketserver()->Wait(wait_ms, true);
      thread_->ProcessMessages(0);
    }
  }
  template <typename Pred>
  bool PumpUntil(Pred done) {
    for (int i = 0; i < 300 && !done(); ++i)
      Pump(1, 10);
    return done();
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  FakeNetworkManager network_manager_;
  std::unique_ptr<BasicPortAllocator> allocator_;
  std::unique_ptr<BasicPortAllocatorSession> session_;
  SessionRecorder recorder_;
};

TEST_F(AllocationSequenceTest, StunPortWhenUdpIsOff) {
  BindingServer stun(thread_);
  network_manager_.Add("lo", "127.0.0.1");
  MakeAllocator()->SetConfiguration({stun.address()}, {}, 0, false);
  BasicPortAllocatorSession* session =
      Start(kPortAllocatorDisableUdp | kPortAllocatorDisableTcp);
  ASSERT_EQ(1u, session->ports().size());
  EXPECT_EQ(STUN_PORT_TYPE, session->ports()[0].port->Type());
  ASSERT_TRUE(PumpUntil([&] { return recorder_.done > 0; }));
  ASSERT_EQ(1u, recorder_.candidates.size());
  EXPECT_EQ(STUN_PORT_TYPE, recorder_.candidates[0].type());
  EXPECT_EQ(rtc::SocketAddress("203.0.113.4", 999),
            recorder_.candidates[0].address());
}

// A UDP TURN server that is also the only STUN candidate source: its STUN
// answers reach the UDP port over the shared socket unless the trials
// forbid using TURN servers for STUN.
TEST_F(AllocationSequenceTest, TurnServerAsStunServerFollowsTrials) {
  struct TrialCase {
    const char* name;
    const char* trials;
    bool reflexive;
  };
  const TrialCase cases[] = {
      {"default", "", true},
      {"plain switch off with no STUN servers",
       "WebRTC-UseTurnServerAsStunServer/Disabled/", true},
      {"strict switch off", "WebRTC-StrictUseTurnServerAsStunServer/Disabled/",
       false},
  };
  network_manager_.Add("lo", "127.0.0.1");
  for (const TrialCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeqTrials trials(c.trials);
    BindingServer server(thread_);
    recorder_.Reset();
    MakeAllocator()->SetConfiguration(
        {}, {RelayServerConfig(server.address(), "u", "p", PROTO_UDP)}, 0,
        false);
    BasicPortAllocatorSession* session =
        Start(kPortAllocatorEnableSharedSocket | kPortAllocatorDisableTcp);
    ASSERT_EQ(1u, session->sequences().size());
    const AllocationSequence* seq = session->sequences()[0];
    ASSERT_NE(nullptr, seq->udp_port());
    EXPECT_EQ(1u, seq->relay_ports().size());
    EXPECT_EQ(c.reflexive,
              seq->udp_port()->server_addresses().count(server.address()) == 1);
    PumpUntil([&] { return server.bindings > 0 && server.others > 0; });
    Pump(10, 10);
    EXPECT_GT(server.others, 0);  // The TURN allocation went out too.
    EXPECT_EQ(c.reflexive ? 1 : 0,
              recorder_.CountType(STUN_PORT_TYPE, UDP_PROTOCOL_NAME));
    session_.reset();
    Pump(5, 0);
  }
}

TEST_F(AllocationSequenceTest, TurnAddressesTheNetworkCannotUseAreSkipped) {
  network_manager_.Add("v6", "::1");
  RecordingCreator creator;
  RelayServerConfig turn(RELAY_TURN);
  const rtc::SocketAddress v4("127.0.0.1", 3478);
  const rtc::SocketAddress v6("::1", 3478);
  const rtc::SocketAddress named("turn.example.invalid", 3478);
  turn.ports = {ProtocolAddress(v4, PROTO_UDP), ProtocolAddress(v6, PROTO_TCP),
                ProtocolAddress(named, PROTO_UDP)};
  MakeAllocator(&creator)->SetConfiguration({}, {turn}, 0, false);
  rtc::test::CapturingLogSink log;
  Start(kPortAllocatorEnableIpv6 | kPortAllocatorDisableTcp |
        kPortAllocatorDisableUdp);
  EXPECT_EQ((std::vector<rtc::SocketAddress>{v6, named}), creator.servers);
  EXPECT_TRUE(
      log.Contains("Server and local address families are not compatible. "
                   "Server address: "));
  EXPECT_EQ(2, log.Count("Failed to create relay port with "));

  // With UDP relays off only the TCP address is asked for.
  creator.servers.clear();
  session_.reset();
  Start(kPortAllocatorEnableIpv6 | kPortAllocatorDisableTcp |
        kPortAllocatorDisableUdp | kPortAllocatorDisableUdpRelay);
  EXPECT_EQ(std::vector<rtc::SocketAddress>{v6}, creator.servers);
}

TEST_F(AllocationSequenceTest, LegacyRelayServerThroughTheAllocator) {
  StubRelayServer relay(thread_, StubRelayServer::kAnswer);
  network_manager_.Add("lo", "127.0.0.1");
  allocator_ = std::make_unique<BasicPortAllocator>(
      &network_manager_, ServerAddresses(), relay.address(),
      rtc::SocketAddress(), rtc::SocketAddress());
  allocator_->SetNetworkIgnoreMask(0);
  BasicPortAllocatorSession* session =
      Start(kPortAllocatorDisableUdp | kPortAllocatorDisableTcp);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.done > 0; }));
  ASSERT_EQ(1u, session->ports().size());
  EXPECT_EQ(RELAY_PORT_TYPE, session->ports()[0].port->Type());
  ASSERT_EQ(2u, recorder_.candidates.size());
  EXPECT_EQ(relay.address(), recorder_.candidates[0].address());
  EXPECT_EQ(rtc::SocketAddress("198.51.100.7", 40000),
            recorder_.candidates[1].address());
  // The allocate request names the session's ICE user fragment as the
  // port's user (the relay configuration carries no credentials).
  ASSERT_EQ(1u, relay.allocate_usernames.size());
}

// A SOCKS5 proxy (a python3 stub of the test) answers UDP ASSOCIATE with a
// relay endpoint; the shared socket then relays through it, to the proxy's
// own IP under dual proxy.
TEST_F(AllocationSequenceTest, Socks5RelayAddressReachesTheSharedSocket) {
  const std::string python = FindProgram("python3");
  ASSERT_FALSE(python.empty()) << "python3 is missing";
  const char* const kSocksStub =
      "import socket,sys\n"
      "s=socket.socket()\n"
      "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
      "s.bind(('127.0.0.1',int(sys.argv[1])))\n"
      "s.listen(1)\n"
      "print('listening',flush=True)\n"
      "c,_=s.accept()\n"
      "c.recv(16)\n"
      "c.sendall(bytes([5,0]))\n"
      "c.recv(262)\n"
      "c.sendall(bytes([5,0,0,1,127,0,0,9])+(40123).to_bytes(2,'big'))\n"
      "c.recv(1)\n";
  struct ProxyCase {
    const char* name;
    bool dual;
    rtc::SocketAddress expected;
  };
  const ProxyCase cases[] = {
      {"reported endpoint", false, rtc::SocketAddress("127.0.0.9", 40123)},
      {"dual proxy", true, rtc::SocketAddress("127.0.0.1", 40123)},
  };
  network_manager_.Add("lo", "127.0.0.1");
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int proxy_port = FreeLoopbackPort(false);
    PeerProcess proxy_process;
    ASSERT_TRUE(proxy_process.Start(
        {python, "-c", kSocksStub, std::to_string(proxy_port)}));
    ASSERT_TRUE(proxy_process.WaitForOutput("listening"));
    MakeAllocator();
    rtc::ProxyInfo proxy;
    proxy.type = rtc::PROXY_SOCKS5;
    proxy.address = rtc::SocketAddress("127.0.0.1", proxy_port);
    proxy.enable_dual_proxy = c.dual;
    allocator_->SetProxy("agent", proxy);
    BasicPortAllocatorSession* session =
        Start(kPortAllocatorEnableSharedSocket | kPortAllocatorDisableTcp);
    ASSERT_EQ(1u, session->sequences().size());
    const AllocationSequence* seq = session->sequences()[0];
    ASSERT_NE(nullptr, seq->socks5_udp_socket());
    auto* udp = dynamic_cast<rtc::AsyncUDPSocket*>(seq->shared_udp_socket());
    ASSERT_NE(nullptr, udp);
    EXPECT_TRUE(
        PumpUntil([&] { return !udp->socks5_udp_relay_address().IsNil(); }));
    EXPECT_EQ(c.expected, udp->socks5_udp_relay_address());
    session_.reset();
    Pump(5, 0);
    proxy_process.Stop();
  }
}

// coturn as the TURN server of the allocator: a relayed candidate over the
// shared socket and over a socket of the TURN port's own.
class CoturnSequenceTest : public AllocationSequenceTest {
 protected:
  void SetUp() override {
    const std::string turnserver = FindProgram("turnserver");
    ASSERT_FALSE(turnserver.empty())
        << "turnserver (coturn) is missing: run scripts/install_deps.sh";
    port_ = FreeLoopbackPort(true);
    pidfile_ = vexo_test::TempRoot() + "/vexo_alloc_seq_" +
               std::to_string(getpid()) + "_" + std::to_string(port_) + ".pid";
    ASSERT_TRUE(
        process_.Start({turnserver,
                        "-n",
                        "--no-cli",
                        "--listening-ip",
                        "127.0.0.1",
                        "--listening-port",
                        std::to_string(port_),
                        "--relay-ip",
                        "127.0.0.1",
                        "--lt-cred-mech",
                        "--user",
                        std::string(kSeqTurnUser) + ":" + kSeqTurnPassword,
                        "--realm",
                        "r",
                        "--allow-loopback-peers",
                        "--no-dtls",
                        "--no-tls",
                        "--pidfile",
                        pidfile_,
                        "--log-file",
                        "stdout",
                        "--simple-log"}));
    ASSERT_TRUE(process_.WaitForOutput("Total General servers"))
        << process_.ReadOutput(0);
    ASSERT_TRUE(port_test_util::WaitForStunServer(port_));
  }
  void TearDown() override {
    session_.reset();
    Pump(5, 0);
    process_.Stop();
    unlink(pidfile_.c_str());
  }

  int port_ = 0;
  std::string pidfile_;
  PeerProcess process_;
};

TEST_F(CoturnSequenceTest, RelayedCandidateWithoutLoggingCredentials) {
  struct SocketCase {
    const char* name;
    uint32_t flags;
    bool over_shared_socket;
  };
  const SocketCase cases[] = {
      {"shared socket", kPortAllocatorEnableSharedSocket, true},
      {"own socket", 0, false},
  };
  network_manager_.Add("lo", "127.0.0.1");
  const std::string secret = "s3cr3t-relay-pass";
  for (const SocketCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Reset();
    rtc::test::CapturingLogSink log;
    MakeAllocator()->SetConfiguration(
        {},
        {RelayServerConfig(rtc::SocketAddress("127.0.0.1", port_), kSeqTurnUser,
                           kSeqTurnPassword, PROTO_UDP)},
        0, false);
    // A second server whose password must not reach the log either.
    allocator_->AddTurnServer(RelayServerConfig(
        rtc::SocketAddress("127.0.0.1", port_), "other", secret, PROTO_TCP));
    BasicPortAllocatorSession* session =
        Start(c.flags | kPortAllocatorDisableTcp | kPortAllocatorDisableStun);
    ASSERT_EQ(1u, session->sequences().size());
    EXPECT_EQ(c.over_shared_socket ? 1u : 0u,
              session->sequences()[0]->relay_ports().size());
    ASSERT_TRUE(PumpUntil([&] {
      return recorder_.CountType(RELAY_PORT_TYPE, UDP_PROTOCOL_NAME) > 0;
    })) << process_.ReadOutput(0);
    const Candidate* relayed = nullptr;
    for (const Candidate& cand : recorder_.candidates) {
      if (cand.type() == RELAY_PORT_TYPE)
        relayed = &cand;
    }
    ASSERT_NE(nullptr, relayed);
    EXPECT_EQ("127.0.0.1", relayed->address().ipaddr().ToString());
    EXPECT_NE(port_, relayed->address().port());
    EXPECT_FALSE(log.Contains(secret));
    EXPECT_FALSE(log.Contains("password0123456789abcdef"));
    session_.reset();
    Pump(5, 0);
  }
}

}  // namespace allocation_sequence_test
}  // namespace vexo
