// The TURN port against coturn on 127.0.0.1 (a port of its own, long-term
// credentials, loopback peers allowed), with a UDP socket of the test as
// the remote peer: allocation after the challenge, permission, Send and Data
// indications, channel binding and ChannelData both ways, refresh;
// TLS with a test CA made at test time (chain and host name checked);
// over UDP and over TCP. The server is stopped at the end of each test.
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "pc/ports/turn_port.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/turn_port_test_util.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace turn_port_peer_test {

using ice_peer_process::FindProgram;
using ice_peer_process::FreeLoopbackPort;
using ice_peer_process::PeerProcess;

constexpr char kPeerUser[] = "u";
constexpr char kPeerPassword[] = "p";

// A running turnserver; `extra` adds options.
class Coturn {
 public:
  // With `cert_dir` set, TLS listens on tls_port() with srv.pem/srv.key.
  bool Start(const std::vector<std::string>& extra,
             const std::string& cert_dir = "") {
    const std::string turnserver = FindProgram("turnserver");
    if (turnserver.empty()) {
      error_ = "turnserver (coturn) is missing: run scripts/install_deps.sh";
      return false;
    }
    port_ = FreeLoopbackPort(true);
    pidfile_ = vexo_test::TempRoot() + "/vexo_turn_port_peer_" +
               std::to_string(getpid()) + "_" + std::to_string(port_) + ".pid";
    std::vector<std::string> argv = {
        turnserver,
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
        std::string(kPeerUser) + ":" + kPeerPassword,
        "--realm",
        "r",
        "--stale-nonce=600",
        "--allow-loopback-peers",
        "--no-dtls",
        "--pidfile",
        pidfile_,
        "--log-file",
        "stdout",
        "--simple-log"};
    if (cert_dir.empty()) {
      argv.push_back("--no-tls");
    } else {
      tls_port_ = FreeLoopbackPort(false);
      argv.insert(argv.end(),
                  {"--tls-listening-port", std::to_string(tls_port_), "--cert",
                   cert_dir + "/srv.pem", "--pkey", cert_dir + "/srv.key"});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!process_.Start(argv)) {
      error_ = "turnserver did not start";
      return false;
    }
    if (!process_.WaitForOutput("Total General servers") ||
        !AnswersBindingRequests() || (tls_port_ && !AcceptsTcp(tls_port_))) {
      error_ = "turnserver not ready: " + process_.ReadOutput(0);
      return false;
    }
    return true;
  }
  void Stop() { process_.Stop(); }
  ~Coturn() {
    process_.Stop();
    if (!pidfile_.empty())
      unlink(pidfile_.c_str());
  }
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  bool AnswersBindingRequests() {
    return port_test_util::WaitForStunServer(port_);
  }
  // Connects to 127.0.0.1:`port` until the connection is accepted
  // (bounded number of tries, each waiting up to 100 ms).
  static bool AcceptsTcp(int port) {
    for (int i = 0; i < 100; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0)
        return false;
      sockaddr_in to = {};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(port));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool ok =
          connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
      close(fd);
      if (ok)
        return true;
      pollfd none = {-1, 0, 0};
      poll(&none, 1, 100);
    }
    return false;
  }
  const std::string& error() const { return error_; }
  std::string output() { return process_.ReadOutput(0); }

 private:
  PeerProcess process_;
  int port_ = 0;
  int tls_port_ = 0;
  std::string pidfile_;
  std::string error_;
};

class TurnPortPeerTest : public ::testing::TestWithParam<ProtocolType>,
                         public rtc::SignalReceiver {
 public:
  void OnCandidate(Port*, const Candidate& c) { candidates_.push_back(c); }
  void OnError(Port*) { ++errors_; }
  void OnPermission(TurnPort*, const rtc::SocketAddress&, int code) {
    permission_codes_.push_back(code);
  }
  void OnRefresh(TurnPort*, int code) { refresh_codes_.push_back(code); }
  void OnClosed(TurnPort*) { ++closed_; }
  void OnConnRead(Connection*, const char* d, size_t n, int64_t) {
    at_port_.push_back(std::string(d, n));
  }
  void OnPeerRead(rtc::AsyncPacketSocket*,
                  const char* d,
                  size_t n,
                  const rtc::SocketAddress& from,
                  int64_t) {
    at_peer_.push_back(std::string(d, n));
    peer_from_ = from;
  }

 protected:
  TurnPortPeerTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}
  ~TurnPortPeerTest() override {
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

  TurnPort* MakePort(int server_port, ProtocolType proto) {
    port_ = new TurnPort(
        thread_, &factory_, network_.get(), 0, 0, "ufrag",
        "password0123456789012345",
        ProtocolAddress(rtc::SocketAddress("127.0.0.1", server_port), proto),
        RelayCredentials(kPeerUser, kPeerPassword), 5, "", {}, {}, nullptr,
        nullptr);
    port_->SignalCandidateReady.Connect(this, &TurnPortPeerTest::OnCandidate);
    port_->SignalPortError.Connect(this, &TurnPortPeerTest::OnError);
    port_->SignalCreatePermissionResult.Connect(
        this, &TurnPortPeerTest::OnPermission);
    port_->SignalTurnRefreshResult.Connect(this, &TurnPortPeerTest::OnRefresh);
    port_->KeepAliveUntilPruned();
    return port_;
  }

  port_test_util::ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  TurnPort* port_ = nullptr;
  std::vector<Candidate> candidates_;
  int errors_ = 0;
  std::vector<int> permission_codes_;
  std::vector<int> refresh_codes_;
  int closed_ = 0;
  std::vector<std::string> at_port_;
  std::vector<std::string> at_peer_;
  rtc::SocketAddress peer_from_;
};

TEST_P(TurnPortPeerTest, RelaysBothWaysThroughCoturn) {
  Coturn server;
  ASSERT_TRUE(server.Start({})) << server.error();
  MakePort(server.port(), GetParam());
  port_->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return !candidates_.empty() || errors_; }))
      << server.output();
  ASSERT_EQ(0, errors_) << server.output();
  ASSERT_EQ(1u, candidates_.size());
  const Candidate relay = candidates_[0];
  EXPECT_EQ(RELAY_PORT_TYPE, relay.type());
  EXPECT_EQ("127.0.0.1", relay.address().ipaddr().ToString());
  EXPECT_EQ(ProtoToString(GetParam()), relay.relay_protocol());
  EXPECT_FALSE(port_->realm().empty());

  std::unique_ptr<rtc::AsyncPacketSocket> peer(rtc::AsyncUDPSocket::Create(
      thread_->socketserver(), rtc::SocketAddress("127.0.0.1", 0)));
  ASSERT_TRUE(peer);
  peer->SignalReadPacket.Connect(static_cast<TurnPortPeerTest*>(this),
                                 &TurnPortPeerTest::OnPeerRead);
  Candidate remote;
  remote.set_address(peer->GetLocalAddress());
  remote.set_protocol(UDP_PROTOCOL_NAME);
  remote.set_type(LOCAL_PORT_TYPE);
  remote.set_component(1);
  Connection* conn =
      port_->CreateConnection(remote, PortInterface::ORIGIN_MESSAGE);
  ASSERT_TRUE(conn);
  conn->SignalReadPacket.Connect(static_cast<TurnPortPeerTest*>(this),
                                 &TurnPortPeerTest::OnConnRead);
  ASSERT_TRUE(PumpUntil([&] { return !permission_codes_.empty(); }));
  EXPECT_EQ(0, permission_codes_[0]);

  // Send indication out, Data indication back.
  EXPECT_EQ(5, port_->SendTo("check", 5, remote.address(), rtc::PacketOptions(),
                             false));
  ASSERT_TRUE(PumpUntil([&] { return !at_peer_.empty(); }));
  EXPECT_EQ("check", at_peer_[0]);
  EXPECT_EQ(relay.address(), peer_from_);
  peer->SendTo("reply", 5, relay.address(), rtc::PacketOptions());
  ASSERT_TRUE(PumpUntil([&] { return !at_port_.empty(); }));
  EXPECT_EQ("reply", at_port_[0]);

  // Real data binds the channel; then ChannelData both ways.
  EXPECT_EQ(4, port_->SendTo("data", 4, remote.address(), rtc::PacketOptions(),
                             true));
  TurnEntry* entry = port_->FindEntry(remote.address());
  ASSERT_TRUE(entry);
  ASSERT_TRUE(
      PumpUntil([&] { return entry->state() == TurnEntry::STATE_BOUND; }));
  at_peer_.clear();
  at_port_.clear();
  const std::string odd = "seven!!";  // padded on TCP
  EXPECT_EQ(7, port_->SendTo(odd.data(), odd.size(), remote.address(),
                             rtc::PacketOptions(), true));
  ASSERT_TRUE(PumpUntil([&] { return !at_peer_.empty(); }));
  EXPECT_EQ(odd, at_peer_.back());
  peer->SendTo("back", 4, relay.address(), rtc::PacketOptions());
  ASSERT_TRUE(PumpUntil([&] { return !at_port_.empty(); }));
  EXPECT_EQ("back", at_port_[0]);

  // The refresh falls due on the injected clock; coturn accepts it.
  clock_.AdvanceMs(TurnPort::RefreshDelayMs(600));
  ASSERT_TRUE(PumpUntil([&] { return !refresh_codes_.empty(); }))
      << server.output();
  EXPECT_EQ(0, refresh_codes_[0]);
}

INSTANTIATE_TEST_SUITE_P(Coturn,
                         TurnPortPeerTest,
                         ::testing::Values(PROTO_UDP, PROTO_TCP));

TEST_P(TurnPortPeerTest, LoopbackRedirectIsRefused) {
  Coturn server;
  const int alternate = FreeLoopbackPort(true);
  ASSERT_TRUE(server.Start(
      {"--alternate-server", "127.0.0.1:" + std::to_string(alternate)}))
      << server.error();
  MakePort(server.port(), GetParam());
  port_->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return errors_ > 0; })) << server.output();
  EXPECT_TRUE(candidates_.empty());
  EXPECT_EQ(rtc::SocketAddress("127.0.0.1", server.port()),
            port_->server_address().address);
}

TEST_P(TurnPortPeerTest, WrongPasswordFailsAfterOneChallenge) {
  Coturn server;
  ASSERT_TRUE(server.Start({})) << server.error();
  port_ = new TurnPort(
      thread_, &factory_, network_.get(), 0, 0, "ufrag",
      "password0123456789012345",
      ProtocolAddress(rtc::SocketAddress("127.0.0.1", server.port()),
                      GetParam()),
      RelayCredentials(kPeerUser, "wrong"), 5, "", {}, {}, nullptr, nullptr);
  port_->SignalPortError.Connect(static_cast<TurnPortPeerTest*>(this),
                                 &TurnPortPeerTest::OnError);
  port_->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return errors_ > 0; })) << server.output();
  EXPECT_EQ(1, errors_);
}

// A test CA and a server certificate for localhost and 127.0.0.1 in a
// temporary directory; the CA becomes the trust store while it lives.
class TestCertificates {
 public:
  TestCertificates() {
    std::string templ_buffer = vexo_test::TempRoot() + "/vexo_turn_tls_XXXXXX";
    char* templ = templ_buffer.data();
    if (!mkdtemp(templ))
      return;
    dir_ = templ;
    const std::string openssl = FindProgram("openssl");
    if (openssl.empty())
      return;
    const std::string script =
        "set -e; cd '" + dir_ + "'; " + openssl +
        " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout ca.key -out ca.pem -subj '/CN=Vexo Test CA' -days 2 "
        "-addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign; " +
        openssl +
        " req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout srv.key -out srv.csr -subj /CN=localhost; "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext; " +
        openssl +
        " x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out srv.pem -days 2 -extfile san.ext >/dev/null 2>&1";
    ok_ = std::system(script.c_str()) == 0;
    const char* old = getenv("SSL_CERT_FILE");
    had_old_ = old != nullptr;
    if (old)
      old_ = old;
  }
  ~TestCertificates() {
    Distrust();
    if (!dir_.empty())
      std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  void Trust() { setenv("SSL_CERT_FILE", (dir_ + "/ca.pem").c_str(), 1); }
  void Distrust() {
    if (had_old_)
      setenv("SSL_CERT_FILE", old_.c_str(), 1);
    else
      setenv("SSL_CERT_FILE", "/nonexistent", 1);
  }

 private:
  std::string dir_;
  bool ok_ = false;
  bool had_old_ = false;
  std::string old_;
};

TEST_F(TurnPortPeerTest, TcpServerGoingAwayClosesThePort) {
  Coturn server;
  ASSERT_TRUE(server.Start({})) << server.error();
  MakePort(server.port(), PROTO_TCP);
  port_->SignalTurnPortClosed.Connect(static_cast<TurnPortPeerTest*>(this),
                                      &TurnPortPeerTest::OnClosed);
  port_->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return !candidates_.empty() || errors_; }));
  ASSERT_EQ(1u, candidates_.size());
  Candidate remote;
  remote.set_address(rtc::SocketAddress("127.0.0.1", 40000));
  remote.set_protocol(UDP_PROTOCOL_NAME);
  remote.set_type(LOCAL_PORT_TYPE);
  remote.set_component(1);
  Connection* conn =
      port_->CreateConnection(remote, PortInterface::ORIGIN_MESSAGE);
  ASSERT_TRUE(conn);
  struct Watch : public rtc::SignalReceiver {
    bool destroyed = false;
    void On(Connection*) { destroyed = true; }
  } watch;
  conn->SignalDestroyed.Connect(&watch, &Watch::On);
  server.Stop();
  ASSERT_TRUE(PumpUntil([&] { return closed_ > 0 && watch.destroyed; }));
  EXPECT_EQ(1, closed_);
  EXPECT_EQ(TurnPort::STATE_DISCONNECTED, port_->state());
  // Closed after the allocation: no port error.
  EXPECT_EQ(0, errors_);
}

class TurnPortTlsPeerTest : public TurnPortPeerTest {};

TEST_F(TurnPortTlsPeerTest, CertificateChainAndHostNameAreChecked) {
  TestCertificates certs;
  ASSERT_TRUE(certs.ok()) << "openssl could not make the test certificates";
  Coturn server;
  ASSERT_TRUE(server.Start({}, certs.dir())) << server.error();
  struct Case {
    const char* name;
    const char* host;  // empty: the IP address alone
    bool trust_ca;
    bool insecure_policy;
    bool allow_insecure;
    bool expect_allocation;
  };
  const Case cases[] = {
      {"ip checked against the certificate", "", true, false, false, true},
      {"configured name kept across the lookup", "localhost", true, false,
       false, true},
      {"wrong host name refused", "wrong.example", true, false, false, false},
      {"untrusted chain refused", "", false, false, false, false},
      {"insecure policy alone still checks", "", false, true, false, false},
      {"insecure policy when the application allows it", "", false, true, true,
       true},
  };
  rtc::IPAddress loopback;
  rtc::IPFromString("127.0.0.1", &loopback);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    if (tc.trust_ca)
      certs.Trust();
    else
      certs.Distrust();
    rtc::SocketAddress address("127.0.0.1", server.tls_port());
    if (*tc.host) {
      address = rtc::SocketAddress(tc.host, server.tls_port());
      address.SetResolvedIP(loopback);
    }
    candidates_.clear();
    errors_ = 0;
    port_ = new TurnPort(thread_, &factory_, network_.get(), 0, 0, "ufrag",
                         "password0123456789012345",
                         ProtocolAddress(address, PROTO_TLS),
                         RelayCredentials(kPeerUser, kPeerPassword), 5, "", {},
                         {}, nullptr, nullptr);
    port_->SignalCandidateReady.Connect(static_cast<TurnPortPeerTest*>(this),
                                        &TurnPortPeerTest::OnCandidate);
    port_->SignalPortError.Connect(static_cast<TurnPortPeerTest*>(this),
                                   &TurnPortPeerTest::OnError);
    port_->KeepAliveUntilPruned();
    if (tc.insecure_policy)
      port_->SetTlsCertPolicy(TLS_CERT_POLICY_INSECURE_NO_CHECK);
    port_->set_allow_insecure_tls(tc.allow_insecure);
    port_->PrepareAddress();
    ASSERT_TRUE(PumpUntil([&] { return !candidates_.empty() || errors_; }))
        << server.output();
    if (tc.expect_allocation) {
      EXPECT_EQ(0, errors_);
      ASSERT_EQ(1u, candidates_.size());
      EXPECT_EQ("tls", candidates_[0].relay_protocol());
      EXPECT_EQ(0u, candidates_[0].priority() >> 24);
    } else {
      EXPECT_TRUE(candidates_.empty());
      // Reported once, though the TLS socket reports its end twice.
      EXPECT_EQ(1, errors_);
    }
    port_->Destroy();
    port_ = nullptr;
    thread_->ProcessMessages(0);
  }
}

}  // namespace turn_port_peer_test
}  // namespace vexo
