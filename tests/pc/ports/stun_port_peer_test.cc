// The UDP port against real peers: coturn as STUN server, and a python3
// aioice agent for connectivity checks. Both run on 127.0.0.1 on ports of
// their own and are stopped at the end of each test.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "pc/ports/stun_port.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/port_test_util.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace stun_port_peer_test {

using ice_peer_process::FindProgram;
using ice_peer_process::FreeLoopbackPort;
using ice_peer_process::PeerProcess;

class StunPortPeerTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  StunPortPeerTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}
  ~StunPortPeerTest() override {
    if (port_)
      port_->Destroy();
    thread_->ProcessMessages(0);
  }

  template <typename Pred>
  bool PumpUntil(Pred done, int rounds = 500) {
    for (int i = 0; i < rounds && !done(); ++i) {
      thread_->socketserver()->Wait(10, true);
      thread_->ProcessMessages(0);
    }
    return done();
  }

  UDPPort* MakePort(const std::set<rtc::SocketAddress>& servers) {
    port_ = new UDPPort(thread_, &factory_, network_.get(), 0, 0, "", "", "",
                        false);
    port_->set_server_addresses(servers);
    port_->SignalPortComplete.Connect(this, &StunPortPeerTest::OnComplete);
    port_->SignalPortError.Connect(this, &StunPortPeerTest::OnError);
    port_->KeepAliveUntilPruned();
    EXPECT_TRUE(port_->Init());
    return port_;
  }
  void OnComplete(Port*) { ++complete_; }
  void OnError(Port*) { ++errors_; }

  port_test_util::ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  UDPPort* port_ = nullptr;
  int complete_ = 0;
  int errors_ = 0;
};

TEST_F(StunPortPeerTest, CoturnAnswersBindingRequests) {
  const std::string turnserver = FindProgram("turnserver");
  ASSERT_FALSE(turnserver.empty())
      << "turnserver (coturn) is missing: run scripts/install_deps.sh";
  const int port = FreeLoopbackPort(true);
  ASSERT_GT(port, 0);
  const std::string pidfile = vexo_test::TempRoot() + "/vexo_stun_port_peer_" +
                              std::to_string(getpid()) + "_" +
                              std::to_string(port) + ".pid";
  PeerProcess server;
  ASSERT_TRUE(server.Start(
      {turnserver, "-n", "--no-cli", "--listening-ip", "127.0.0.1",
       "--listening-port", std::to_string(port), "--relay-ip", "127.0.0.1",
       "--no-tls", "--no-dtls", "--pidfile", pidfile, "--log-file", "stdout"}));
  ASSERT_TRUE(port_test_util::WaitForStunServer(port)) << server.ReadOutput(0);

  const rtc::SocketAddress stun("127.0.0.1", port);
  UDPPort* udp = MakePort({stun});
  udp->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return complete_ + errors_ > 0; }));
  EXPECT_EQ(1, complete_);
  std::optional<StunStats> stats;
  udp->GetStunStats(&stats);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(1, stats->stun_binding_responses_received);
  // On loopback the mapped address is the socket's own address: it equals
  // the host candidate, so no second candidate is added.
  ASSERT_EQ(1u, udp->Candidates().size());
  EXPECT_EQ(LOCAL_PORT_TYPE, udp->Candidates()[0].type());

  // The keepalive goes on every (configured) interval.
  udp->set_stun_keepalive_delay(500);
  for (int i = 0; i < 3; ++i) {
    clock_.AdvanceMs(10000);
    thread_->ProcessMessages(0);
    const int before = stats->stun_binding_responses_received;
    ASSERT_TRUE(PumpUntil([&] {
      udp->GetStunStats(&stats);
      return stats->stun_binding_responses_received > before;
    }));
  }
  server.Stop();
  unlink(pidfile.c_str());
}

// One run against an aioice agent: both sides gather on 127.0.0.1, trade
// credentials and candidates over the script's pipes and check the pair.
struct AioiceCase {
  const char* name;
  bool aioice_controlling;
  uint64_t aioice_tiebreaker;
  IceRole our_role;
  uint64_t our_tiebreaker;
  bool expect_our_role_conflict;
  const char* expected_aioice_role;
};

class AioicePeerTest : public StunPortPeerTest {
 protected:
  void OnRoleConflict(PortInterface* port) {
    ++role_conflicts_;
    // What the ICE channel does: take the other role.
    port->SetIceRole(port->GetIceRole() == ICEROLE_CONTROLLING
                         ? ICEROLE_CONTROLLED
                         : ICEROLE_CONTROLLING);
  }
  void OnData(Connection*, const char* data, size_t size, int64_t) {
    received_.assign(data, size);
  }

  static std::string Field(const std::string& output, const std::string& key) {
    size_t pos = output.find(key + " ");
    if (pos == std::string::npos)
      return std::string();
    size_t end = output.find('\n', pos);
    return output.substr(pos + key.size() + 1, end - pos - key.size() - 1);
  }

  void Run(const AioiceCase& test) {
    const std::string python = "/usr/bin/python3";
    ASSERT_EQ(0, access(python.c_str(), X_OK));
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import aioice' 2>/dev/null"))
        << "python3-aioice is missing: run scripts/install_deps.sh";
    PeerProcess peer;
    ASSERT_TRUE(peer.Start(
        {python, std::string(VEXO_TEST_DATA_DIR) + "/pc/aioice_peer.py",
         test.aioice_controlling ? "controlling" : "controlled",
         std::to_string(test.aioice_tiebreaker)}));
    ASSERT_TRUE(peer.WaitForOutput("CAND ")) << peer.output();
    // The whole candidate line.
    for (int i = 0; i < 50; ++i) {
      const std::string& text = peer.ReadOutput(20);
      if (text.find('\n', text.find("CAND ")) != std::string::npos)
        break;
    }
    const std::string out = peer.output();
    const std::string ufrag = Field(out, "UFRAG");
    const std::string pwd = Field(out, "PWD");
    const std::string cand = Field(out, "CAND");
    const size_t space = cand.find(' ');
    ASSERT_NE(std::string::npos, space) << out;
    const rtc::SocketAddress remote(cand.substr(0, space),
                                    std::stoi(cand.substr(space + 1)));

    UDPPort* port = MakePort({});
    port->SetIceRole(test.our_role);
    port->SetIceTiebreaker(test.our_tiebreaker);
    port->SignalRoleConflict.Connect(this, &AioicePeerTest::OnRoleConflict);
    port->PrepareAddress();
    const Candidate& local = port->Candidates()[0];
    peer.WriteLine(port->username_fragment());
    peer.WriteLine(port->password());
    peer.WriteLine("127.0.0.1 " + std::to_string(local.address().port()) + " " +
                   std::to_string(local.priority()));

    Candidate remote_candidate(1, UDP_PROTOCOL_NAME, remote, 2130706431, ufrag,
                               pwd, LOCAL_PORT_TYPE, 0, "1");
    Connection* conn =
        port->CreateConnection(remote_candidate, PortInterface::ORIGIN_MESSAGE);
    ASSERT_TRUE(conn);
    conn->SignalReadPacket.Connect(this, &AioicePeerTest::OnData);
    // Ping as the ICE channel would (nominating while controlling) until
    // the peer reports its result and our side is writable.
    bool done = false;
    for (int round = 0; round < 2500 && !done; ++round) {
      if (round % 20 == 0) {
        conn->set_use_candidate_attr(port->GetIceRole() == ICEROLE_CONTROLLING);
        conn->Ping(rtc::TimeMillis());
      }
      thread_->socketserver()->Wait(10, true);
      thread_->ProcessMessages(0);
      const std::string& text = peer.ReadOutput(0);
      // The result counts once its whole line (with the role) has arrived.
      const size_t connected = text.find("CONNECTED");
      done =
          text.find("FAILED") != std::string::npos ||
          (connected != std::string::npos &&
           text.find('\n', connected) != std::string::npos && conn->writable());
    }
    ASSERT_NE(std::string::npos, peer.output().find("CONNECTED"))
        << peer.output();
    EXPECT_NE(std::string::npos, peer.output().find(std::string("CONNECTED ") +
                                                    test.expected_aioice_role))
        << peer.output();
    EXPECT_EQ(test.expect_our_role_conflict, role_conflicts_ > 0);
    ASSERT_TRUE(conn->writable());
    EXPECT_TRUE(conn->receiving());
    if (std::string(test.expected_aioice_role) == "controlling") {
      // Its nomination reached our controlled side.
      EXPECT_GE(conn->remote_nomination(), 1u);
    }

    const std::string payload(1200, '\x80');
    EXPECT_EQ(1200,
              conn->Send(payload.data(), payload.size(), rtc::PacketOptions()));
    ASSERT_TRUE(PumpUntil([&] { return !received_.empty(); }));
    EXPECT_EQ(payload, received_);
    EXPECT_TRUE(peer.WaitForOutput("ECHOED 1200", 50)) << peer.output();
    peer.Stop();
  }

  int role_conflicts_ = 0;
  std::string received_;
};

TEST_F(AioicePeerTest, ControlledAgainstControllingAioice) {
  Run({"aioice controlling", true, 5, ICEROLE_CONTROLLED, 7, false,
       "controlling"});
}

TEST_F(AioicePeerTest, BothControllingOursLargerTieBreakerWins) {
  // We answer its checks with 487; aioice switches to controlled.
  Run({"ours larger", true, 5, ICEROLE_CONTROLLING, 1000, false, "controlled"});
}

TEST_F(AioicePeerTest, BothControllingTheirsLargerMakesUsSwitch) {
  Run({"theirs larger", true, 1000, ICEROLE_CONTROLLING, 5, true,
       "controlling"});
}

}  // namespace stun_port_peer_test
}  // namespace vexo
