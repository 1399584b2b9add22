// Host and relay candidates together, against coturn: two ICE channels of
// ours with the basic port allocator, one of them with a TURN server, in a
// network namespace of the test's own (the test process moves into it, so
// the addresses and filter rules exist only there). The channel with the
// TURN server is 127.0.0.1, the other 127.0.0.2, coturn 127.0.0.3 behind a
// UDP hop of the test on 127.0.0.4. Candidates trickle between the sides as
// they are gathered, and the hop holds coturn's answers until the host pair
// is writable, as happens by itself on a fast path: the relay candidate
// must be signalled all the same, and when nftables drops the host path the
// call moves to the relay. Timers run on the injected clock; coturn is
// real, the waits are bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/ports/basic_port_allocator.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/basic_port_allocator_test_util.h"

namespace vexo {
namespace turn_fallback_peer_test {

using allocator_test_util::FakeNetworkManager;
using ice_peer_process::FindProgram;
using ice_peer_process::PeerProcess;

constexpr char kTurnIp[] = "127.0.0.3";
constexpr char kHopIp[] = "127.0.0.4";
constexpr int kTurnPort = 3478;

// A UDP hop between our TURN client and coturn: what the client sends to
// kHopIp:kTurnPort goes on to coturn, and coturn's datagrams come back, or
// wait while `hold` is set. Polled by the test's loop; at most 1000
// datagrams wait, more are dropped.
class TurnHop {
 public:
  ~TurnHop() {
    if (client_fd_ >= 0)
      close(client_fd_);
    if (server_fd_ >= 0)
      close(server_fd_);
  }
  bool Open() {
    client_fd_ = Bind(kHopIp, kTurnPort);
    return client_fd_ >= 0 && NewUpstream();
  }
  // A new socket towards coturn, so that each call's allocation has a
  // 5-tuple of its own there; what waited for the last call is dropped.
  bool NewUpstream() {
    if (server_fd_ >= 0)
      close(server_fd_);
    server_fd_ = Bind(kHopIp, 0);
    held_.clear();
    have_client_ = false;
    return server_fd_ >= 0;
  }
  void Pump() {
    char buf[2048];
    sockaddr_in from = {};
    socklen_t len = sizeof(from);
    ssize_t n;
    while ((n = recvfrom(client_fd_, buf, sizeof(buf), 0,
                         reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      client_ = from;
      have_client_ = true;
      sockaddr_in to = Address(kTurnIp, kTurnPort);
      sendto(server_fd_, buf, n, 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to));
      len = sizeof(from);
    }
    while ((n = recv(server_fd_, buf, sizeof(buf), 0)) > 0) {
      if (held_.size() < 1000)
        held_.emplace_back(buf, n);
    }
    while (!hold && have_client_ && !held_.empty()) {
      sendto(client_fd_, held_.front().data(), held_.front().size(), 0,
             reinterpret_cast<sockaddr*>(&client_), sizeof(client_));
      held_.pop_front();
    }
  }
  bool hold = false;

 private:
  static sockaddr_in Address(const char* ip, int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
  }
  static int Bind(const char* ip, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address(ip, port);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  int client_fd_ = -1;
  int server_fd_ = -1;
  sockaddr_in client_ = {};
  bool have_client_ = false;
  std::deque<std::string> held_;
};

bool RunQuiet(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// One side: a loopback address of its own, the basic allocator and a
// channel. Gathered candidates queue up until the test hands them over.
class Side : public rtc::SignalReceiver {
 public:
  Side(rtc::Thread* thread,
       BasicPacketSocketFactory* factory,
       const std::string& ip,
       const std::string& ufrag,
       int32_t role,
       bool with_turn)
      : allocator_(&networks_, factory, ServerAddresses()),
        channel("data", 1, &allocator_) {
    networks_.Add("lo-" + ip, ip);
    allocator_.SetNetworkIgnoreMask(0);
    allocator_.set_flags(kPortAllocatorDisableTcp);
    if (with_turn) {
      allocator_.AddTurnServer(
          RelayServerConfig(kHopIp, kTurnPort, "u", "p", PROTO_UDP));
    }
    channel.SetIceRole(role);
    channel.SetIceTiebreaker(role == ICEROLE_CONTROLLING ? 2 : 1);
    channel.SetIceParameters(ufrag, ufrag + "password0123456789", false);
    channel.SignalCandidateGathered.Connect(this, &Side::OnCandidate);
    channel.SignalReadPacket.Connect(this, &Side::OnRead);
    (void)thread;
  }
  void Start() {
    channel.MaybeStartGathering();
    networks_.Changed();
  }
  void OnCandidate(IceTransportInternal*, const Candidate& c) {
    gathered.push_back(c);
    if (c.type() == RELAY_PORT_TYPE && writable_before_relay < 0)
      writable_before_relay = channel.writable() ? 1 : 0;
    pending.push_back(c);
  }
  void OnRead(PacketTransport*, const char* data, size_t len, int64_t, int) {
    received.emplace_back(data, len);
  }
  bool HasRelay() const {
    for (const Candidate& c : gathered) {
      if (c.type() == RELAY_PORT_TYPE)
        return true;
    }
    return false;
  }

  FakeNetworkManager networks_;
  BasicPortAllocator allocator_;
  P2PTransportChannel channel;
  std::vector<Candidate> gathered;
  std::vector<Candidate> pending;
  std::vector<std::string> received;
  // 1 when the channel was writable as the relay candidate came, 0 when
  // not, -1 before it came.
  int writable_before_relay = -1;
};

class TurnFallbackPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    turnserver_ = FindProgram("turnserver");
    ASSERT_FALSE(turnserver_.empty())
        << "turnserver (coturn) is missing: run scripts/install_deps.sh";
    ASSERT_FALSE(FindProgram("nft").empty())
        << "nft is missing: run scripts/install_deps.sh (nftables)";
    ASSERT_FALSE(FindProgram("ip").empty())
        << "ip is missing: run scripts/install_deps.sh (iproute2)";
    ASSERT_EQ(0u, geteuid()) << "the test's network namespace needs root";
    // This thread (the only one of the test) and the processes it starts
    // live in the new namespace from here on.
    ASSERT_EQ(0, unshare(CLONE_NEWNET)) << "unshare(CLONE_NEWNET) failed";
    ASSERT_TRUE(RunQuiet("ip link set lo up"));
    thread_ = rtc::Thread::Current();
    factory_ = std::make_unique<BasicPacketSocketFactory>(thread_);
    ASSERT_TRUE(turn_.Start(
        {turnserver_,
         "-n",
         "--no-cli",
         "--listening-ip",
         kTurnIp,
         "--listening-port",
         std::to_string(kTurnPort),
         "--relay-ip",
         kTurnIp,
         "--lt-cred-mech",
         "--user",
         "u:p",
         "--realm",
         "r",
         "--no-tls",
         "--no-dtls",
         "--allow-loopback-peers",
         "--log-file",
         "stdout",
         "--simple-log",
         "--pidfile",
         "/tmp/vexo_turn_fallback_" + std::to_string(getpid()) + ".pid"}))
        << "turnserver did not start";
    ASSERT_TRUE(turn_.WaitForOutput("Total General servers"))
        << turn_.ReadOutput(0);
    ASSERT_TRUE(hop_.Open()) << "the UDP hop to coturn did not bind";
  }
  void TearDown() override {
    turn_.Stop();
    unlink(("/tmp/vexo_turn_fallback_" + std::to_string(getpid()) + ".pid")
               .c_str());
  }

  // Advances the injected clock in steps, runs what falls due, lets the
  // datagrams travel and hands trickled candidates over, until `done`
  // holds (bounded).
  template <typename Pred>
  bool RunUntil(Side* a, Side* b, Pred done, int max_steps = 600) {
    for (int i = 0; i < max_steps && !done(); ++i) {
      clock_.AdvanceMs(10);
      thread_->ProcessMessages(0);
      for (int j = 0; j < 3; ++j) {
        thread_->socketserver()->Wait(2, true);
        thread_->ProcessMessages(0);
      }
      if (hop_.hold && a->channel.writable())
        hop_.hold = false;
      hop_.Pump();
      Trickle(a, b);
      Trickle(b, a);
    }
    return done();
  }
  static void Trickle(Side* from, Side* to) {
    std::vector<Candidate> pending;
    pending.swap(from->pending);
    for (const Candidate& c : pending)
      to->channel.AddRemoteCandidate(c);
  }
  std::unique_ptr<Side> MakeSide(const std::string& ip,
                                 const std::string& ufrag,
                                 int32_t role,
                                 bool with_turn) {
    return std::make_unique<Side>(thread_, factory_.get(), ip, ufrag, role,
                                  with_turn);
  }
  // Both sides connected and A's gathering complete.
  void Connect(Side* a, Side* b) {
    a->channel.SetRemoteIceParameters("bbbbufrag",
                                      "bbbbufragpassword0123456789", false);
    b->channel.SetRemoteIceParameters("aaaaufrag",
                                      "aaaaufragpassword0123456789", false);
    // coturn's answers wait until the host pair is writable.
    ASSERT_TRUE(hop_.NewUpstream());
    hop_.hold = true;
    a->Start();
    b->Start();
    ASSERT_TRUE(RunUntil(a, b, [&] {
      return a->channel.writable() && b->channel.writable() &&
             a->channel.gathering_state() == kIceGatheringComplete;
    })) << turn_.ReadOutput(0);
  }

  port_test_util::ScopedManualClock clock_;
  rtc::Thread* thread_ = nullptr;
  std::unique_ptr<BasicPacketSocketFactory> factory_;
  std::string turnserver_;
  PeerProcess turn_;
  TurnHop hop_;
};

TEST_F(TurnFallbackPeerTest, RelayCandidateIsSignalledInEveryRun) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    auto a = MakeSide("127.0.0.1", "aaaaufrag", ICEROLE_CONTROLLING, true);
    auto b = MakeSide("127.0.0.2", "bbbbufrag", ICEROLE_CONTROLLED, false);
    Connect(a.get(), b.get());
    ASSERT_TRUE(a->HasRelay()) << turn_.ReadOutput(0);
    for (const Candidate& c : a->gathered) {
      if (c.type() == RELAY_PORT_TYPE) {
        EXPECT_EQ(kTurnIp, c.address().ipaddr().ToString());
        EXPECT_FALSE(c.related_address().IsNil());
      }
    }
    // The run had the order the fault lay in.
    EXPECT_EQ(1, a->writable_before_relay);
    a.reset();
    b.reset();
    thread_->ProcessMessages(0);
  }
}

TEST_F(TurnFallbackPeerTest, CallMovesToTheRelayWhenTheHostPathIsBlocked) {
  auto a = MakeSide("127.0.0.1", "aaaaufrag", ICEROLE_CONTROLLING, true);
  auto b = MakeSide("127.0.0.2", "bbbbufrag", ICEROLE_CONTROLLED, false);
  Connect(a.get(), b.get());
  ASSERT_TRUE(a->HasRelay());
  ASSERT_TRUE(RunUntil(a.get(), b.get(), [&] {
    return a->channel.selected_connection() && b->channel.selected_connection();
  }));
  ASSERT_EQ(LOCAL_PORT_TYPE,
            a->channel.selected_connection()->local_candidate().type());
  rtc::PacketOptions options;
  ASSERT_EQ(4, a->channel.SendPacket("host", 4, options, 0));
  ASSERT_TRUE(RunUntil(
      a.get(), b.get(), [&] { return !b->received.empty(); }, 100));

  // Host to host is dropped from here on, both ways; the relay's addresses
  // stay reachable.
  ASSERT_TRUE(RunQuiet("nft add table ip vexo_block"));
  ASSERT_TRUE(
      RunQuiet("nft add chain ip vexo_block out "
               "'{ type filter hook output priority 0; policy accept; }'"));
  ASSERT_TRUE(RunQuiet(
      "nft add rule ip vexo_block out ip saddr 127.0.0.1 ip daddr 127.0.0.2 "
      "drop"));
  ASSERT_TRUE(RunQuiet(
      "nft add rule ip vexo_block out ip saddr 127.0.0.2 ip daddr 127.0.0.1 "
      "drop"));

  // The pair through the relay takes over once the host pair stops
  // receiving; packets sent then arrive both ways.
  ASSERT_TRUE(RunUntil(
      a.get(), b.get(),
      [&] {
        const Connection* conn = a->channel.selected_connection();
        return conn && conn->local_candidate().type() == RELAY_PORT_TYPE &&
               conn->writable();
      },
      3000))
      << turn_.ReadOutput(0);
  b->received.clear();
  a->received.clear();
  ASSERT_TRUE(RunUntil(
      a.get(), b.get(),
      [&] {
        a->channel.SendPacket("relay-a", 7, options, 0);
        b->channel.SendPacket("relay-b", 7, options, 0);
        return !a->received.empty() && !b->received.empty();
      },
      300));
  EXPECT_EQ("relay-a", b->received[0]);
  EXPECT_EQ("relay-b", a->received[0]);
  EXPECT_EQ(kTurnIp, b->channel.selected_connection()
                         ->remote_candidate()
                         .address()
                         .ipaddr()
                         .ToString());
}

}  // namespace turn_fallback_peer_test
}  // namespace vexo
