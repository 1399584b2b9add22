#include "pc/ports/tcp_port.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/network.h"
#include "base/rtc/proxy_info.h"
#include "base/rtc/socket_adapters.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace tcp_port_test {

using port_test_util::ScopedManualClock;

// A plain listening socket of the test on 127.0.0.1 that records the first
// octets of the first connection it accepts.
class RawListener {
 public:
  RawListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~RawListener() {
    if (conn_ >= 0)
      close(conn_);
    close(fd_);
  }
  int port() const { return port_; }
  bool accepted() const { return conn_ >= 0; }
  const std::string& received() const { return received_; }

  // Non-blocking: accepts and reads what is there.
  void Poll() {
    if (conn_ < 0) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        conn_ = accept(fd_, nullptr, nullptr);
        if (conn_ >= 0)
          fcntl(conn_, F_SETFL, fcntl(conn_, F_GETFL) | O_NONBLOCK);
      }
    }
    if (conn_ >= 0) {
      char buf[512];
      ssize_t n;
      while ((n = read(conn_, buf, sizeof(buf))) > 0)
        received_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  int conn_ = -1;
  int port_ = 0;
  std::string received_;
};

class TcpPortTest : public ::testing::Test, public rtc::SignalReceiver {
 public:
  void OnCandidate(Port*, const Candidate& c) { candidates_.push_back(c); }
  void OnConnDestroyed(Connection* c) { destroyed_.push_back(c); }

 protected:
  TcpPortTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}

  ~TcpPortTest() override {
    for (TCPPort* port : ports_)
      port->Destroy();
    thread_->ProcessMessages(0);
  }

  TCPPort* MakePort(bool allow_listen, rtc::Network* network = nullptr) {
    auto* port =
        new TCPPort(thread_, &factory_, network ? network : network_.get(), 0,
                    0, "ufrag" + std::to_string(ports_.size()),
                    "password0123456789012345", allow_listen);
    port->SignalCandidateReady.Connect(this, &TcpPortTest::OnCandidate);
    port->KeepAliveUntilPruned();
    ports_.push_back(port);
    return port;
  }

  template <typename Pred>
  bool PumpUntil(Pred done, int rounds = 300) {
    for (int i = 0; i < rounds && !done(); ++i) {
      thread_->socketserver()->Wait(10, true);
      thread_->ProcessMessages(0);
    }
    return done();
  }
  void Pump() {
    for (int i = 0; i < 5; ++i) {
      thread_->socketserver()->Wait(5, true);
      thread_->ProcessMessages(0);
    }
  }

  static Candidate Remote(const rtc::SocketAddress& addr,
                          const std::string& protocol,
                          const std::string& tcptype,
                          const std::string& type = LOCAL_PORT_TYPE) {
    Candidate c;
    c.set_address(addr);
    c.set_protocol(protocol);
    c.set_tcptype(tcptype);
    c.set_type(type);
    c.set_component(1);
    return c;
  }

  // An outgoing connection from a non-listening port to a listening one,
  // connected, with the listening side's incoming socket waiting.
  TCPConnection* ConnectOut(TCPPort** server_out) {
    TCPPort* server = MakePort(true);
    server->PrepareAddress();
    EXPECT_EQ(1u, candidates_.size());
    TCPPort* client = MakePort(false);
    client->PrepareAddress();
    auto* conn = static_cast<TCPConnection*>(
        client->CreateConnection(Remote(server->Candidates()[0].address(),
                                        TCP_PROTOCOL_NAME, TCPTYPE_PASSIVE_STR),
                                 PortInterface::ORIGIN_MESSAGE));
    EXPECT_TRUE(conn);
    if (!conn)
      return nullptr;
    conn->SignalDestroyed.Connect(this, &TcpPortTest::OnConnDestroyed);
    EXPECT_TRUE(PumpUntil(
        [&] { return conn->connected() && server->incoming_count() == 1; }));
    *server_out = server;
    return conn;
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  std::vector<TCPPort*> ports_;
  std::vector<Candidate> candidates_;
  std::vector<Connection*> destroyed_;
};

TEST_F(TcpPortTest, ListeningPortOffersPassiveCandidate) {
  TCPPort* port = MakePort(true);
  ASSERT_TRUE(port->listening());
  port->PrepareAddress();
  ASSERT_EQ(1u, candidates_.size());
  const Candidate& c = candidates_[0];
  EXPECT_EQ(TCPTYPE_PASSIVE_STR, c.tcptype());
  EXPECT_EQ(TCP_PROTOCOL_NAME, c.protocol());
  EXPECT_EQ(LOCAL_PORT_TYPE, c.type());
  EXPECT_EQ("127.0.0.1", c.address().ipaddr().ToString());
  EXPECT_NE(0, c.address().port());
  EXPECT_EQ(ICE_TYPE_PREFERENCE_HOST_TCP, c.priority() >> 24);
}

TEST_F(TcpPortTest, NonListeningPortOffersActiveCandidateOnDiscardPort) {
  TCPPort* port = MakePort(false);
  EXPECT_FALSE(port->listening());
  port->PrepareAddress();
  ASSERT_EQ(1u, candidates_.size());
  const Candidate& c = candidates_[0];
  EXPECT_EQ(TCPTYPE_ACTIVE_STR, c.tcptype());
  EXPECT_EQ(kTcpDiscardPort, c.address().port());
  // Without a listening socket options go nowhere.
  EXPECT_EQ(-1, port->SetOption(rtc::Socket::OPT_NODELAY, 1));
  int value = 0;
  EXPECT_EQ(-1, port->GetOption(rtc::Socket::OPT_NODELAY, &value));
}

TEST_F(TcpPortTest, CreateConnectionRefusals) {
  struct Case {
    const char* name;
    const char* protocol;
    const char* tcptype;
    const char* type;
    int port;
    PortInterface::CandidateOrigin origin;
  };
  const Case cases[] = {
      {"udp candidate", "udp", "passive", "local", 4000,
       PortInterface::ORIGIN_MESSAGE},
      {"remote active", "tcp", "active", "local", 4000,
       PortInterface::ORIGIN_MESSAGE},
      {"remote active prflx", "tcp", "active", "prflx", 4000,
       PortInterface::ORIGIN_THIS_PORT},
      {"learnt on another port", "tcp", "passive", "local", 4000,
       PortInterface::ORIGIN_OTHER_PORT},
      {"no tcptype and port 0", "tcp", "", "local", 0,
       PortInterface::ORIGIN_MESSAGE},
      {"ssltcp learnt on this port", "ssltcp", "passive", "prflx", 4000,
       PortInterface::ORIGIN_THIS_PORT},
  };
  TCPPort* port = MakePort(false);
  port->PrepareAddress();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(nullptr, port->CreateConnection(
                           Remote(rtc::SocketAddress("127.0.0.1", tc.port),
                                  tc.protocol, tc.tcptype, tc.type),
                           tc.origin));
  }
  // Another address family is refused too.
  EXPECT_EQ(nullptr,
            port->CreateConnection(
                Remote(rtc::SocketAddress("::1", 4000), "tcp", "passive"),
                PortInterface::ORIGIN_MESSAGE));
  EXPECT_TRUE(port->connections().empty());
}

TEST_F(TcpPortTest, SsltcpCandidateUsesFakeTls) {
  RawListener listener;
  ASSERT_GT(listener.port(), 0);
  TCPPort* port = MakePort(false);
  port->PrepareAddress();
  auto* conn = static_cast<TCPConnection*>(port->CreateConnection(
      Remote(rtc::SocketAddress("127.0.0.1", listener.port()),
             SSLTCP_PROTOCOL_NAME, TCPTYPE_PASSIVE_STR),
      PortInterface::ORIGIN_MESSAGE));
  ASSERT_TRUE(conn);
  EXPECT_TRUE(conn->outgoing());
  EXPECT_TRUE(conn->connection_pending());
  EXPECT_FALSE(conn->connected());
  const size_t hello = sizeof(rtc::AsyncPseudoTlsSocket::kSslClientHello);
  ASSERT_TRUE(PumpUntil([&] {
    listener.Poll();
    return listener.received().size() >= hello;
  }));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(
                            rtc::AsyncPseudoTlsSocket::kSslClientHello),
                        hello),
            listener.received().substr(0, hello));
}

TEST_F(TcpPortTest, IncomingSocketIsClaimedByTheFirstConnection) {
  TCPPort* server = nullptr;
  TCPConnection* out = ConnectOut(&server);
  ASSERT_TRUE(out);
  const rtc::SocketAddress from = out->socket()->GetLocalAddress();
  // A connectivity check through the port reaches the client over the
  // accepted socket.
  EXPECT_GT(
      server->SendTo("\x00\x01\x00\x00", 4, from, rtc::PacketOptions(), false),
      0);
  const Candidate prflx = Remote(from, TCP_PROTOCOL_NAME, "", PRFLX_PORT_TYPE);
  auto* in = static_cast<TCPConnection*>(
      server->CreateConnection(prflx, PortInterface::ORIGIN_THIS_PORT));
  ASSERT_TRUE(in);
  EXPECT_FALSE(in->outgoing());
  EXPECT_TRUE(in->connected());
  EXPECT_EQ(0u, server->incoming_count());
  // The second connection for the address has nothing to claim.
  auto* again = static_cast<TCPConnection*>(
      server->CreateConnection(prflx, PortInterface::ORIGIN_THIS_PORT));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->outgoing());
  EXPECT_NE(in->socket(), again->socket());

  // Unknown destinations are refused.
  EXPECT_EQ(-1, server->SendTo("x", 1, rtc::SocketAddress("127.0.0.1", 1),
                               rtc::PacketOptions(), false));
}

TEST_F(TcpPortTest, DataFlowsBothWaysOnceWritable) {
  TCPPort* server = nullptr;
  TCPConnection* out = ConnectOut(&server);
  ASSERT_TRUE(out);
  auto* in = static_cast<TCPConnection*>(
      server->CreateConnection(Remote(out->socket()->GetLocalAddress(),
                                      TCP_PROTOCOL_NAME, "", PRFLX_PORT_TYPE),
                               PortInterface::ORIGIN_THIS_PORT));
  ASSERT_TRUE(in);
  std::vector<std::string> got;
  struct Reader : public rtc::SignalReceiver {
    std::vector<std::string>* got;
    void On(Connection*, const char* d, size_t n, int64_t) {
      got->push_back(std::string(d, n));
    }
  } reader;
  reader.got = &got;
  in->SignalReadPacket.Connect(&reader, &Reader::On);
  out->SignalReadPacket.Connect(&reader, &Reader::On);

  // Not writable yet: data is refused with ENOTCONN.
  EXPECT_EQ(-1, out->Send("hello", 5, rtc::PacketOptions()));
  EXPECT_EQ(ENOTCONN, out->GetError());

  out->set_write_state(Connection::STATE_WRITABLE);
  in->set_write_state(Connection::STATE_WRITABLE);
  EXPECT_EQ(5, out->Send("hello", 5, rtc::PacketOptions()));
  EXPECT_EQ(0, out->GetError());
  EXPECT_EQ(5, in->Send("world", 5, rtc::PacketOptions()));
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
  // The two directions arrive in either order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ("hello", got[0]);
  EXPECT_EQ("world", got[1]);
}

TEST_F(TcpPortTest, ClosedConnectionPretendsThenReconnectsOnce) {
  TCPPort* server = nullptr;
  TCPConnection* out = ConnectOut(&server);
  ASSERT_TRUE(out);
  out->set_write_state(Connection::STATE_WRITABLE);
  auto* in =
      server->CreateConnection(Remote(out->socket()->GetLocalAddress(),
                                      TCP_PROTOCOL_NAME, "", PRFLX_PORT_TYPE),
                               PortInterface::ORIGIN_THIS_PORT);
  ASSERT_TRUE(in);
  // The server side goes away; the client sees its socket close.
  in->Destroy();
  ASSERT_TRUE(PumpUntil([&] { return out->pretending_to_be_writable(); }));
  EXPECT_FALSE(out->connected());
  EXPECT_TRUE(out->writable());

  // A send in the grace period fails and starts one reconnect.
  EXPECT_EQ(-1, out->Send("x", 1, rtc::PacketOptions()));
  EXPECT_TRUE(out->connection_pending());
  EXPECT_EQ(EPIPE, out->GetError());
  rtc::AsyncPacketSocket* reconnecting = out->socket();
  EXPECT_EQ(-1, out->Send("x", 1, rtc::PacketOptions()));
  EXPECT_EQ(reconnecting, out->socket());
  // The port's path reconnects no more either while pending.
  EXPECT_EQ(-1, out->port()->SendTo("x", 1, out->remote_candidate().address(),
                                    rtc::PacketOptions(), false));
  EXPECT_EQ(reconnecting, out->socket());
  ASSERT_TRUE(PumpUntil([&] { return out->connected(); }));
  EXPECT_FALSE(out->connection_pending());
  // Still pretending: no ping response has come back. The grace period
  // ends with the connection's destruction.
  EXPECT_TRUE(out->pretending_to_be_writable());
  EXPECT_TRUE(destroyed_.empty());
  clock_.AdvanceMs(kTcpReconnectTimeoutMs - 1);
  Pump();
  EXPECT_TRUE(destroyed_.empty());
  clock_.AdvanceMs(1);
  Pump();
  ASSERT_EQ(1u, destroyed_.size());
  EXPECT_EQ(out, destroyed_[0]);
}

TEST_F(TcpPortTest, FailedFirstConnectDestroysAtOnce) {
  // A port nobody listens on: the connect is refused.
  const int dead_port = ice_peer_process::FreeLoopbackPort(false);
  ASSERT_GT(dead_port, 0);
  TCPPort* port = MakePort(false);
  port->PrepareAddress();
  auto* conn = static_cast<TCPConnection*>(
      port->CreateConnection(Remote(rtc::SocketAddress("127.0.0.1", dead_port),
                                    TCP_PROTOCOL_NAME, TCPTYPE_PASSIVE_STR),
                             PortInterface::ORIGIN_MESSAGE));
  ASSERT_TRUE(conn);
  conn->SignalDestroyed.Connect(static_cast<TcpPortTest*>(this),
                                &TcpPortTest::OnConnDestroyed);
  ASSERT_TRUE(PumpUntil([&] { return !destroyed_.empty(); }));
  EXPECT_EQ(conn, destroyed_[0]);
}

TEST_F(TcpPortTest, ProxyOfAnotherFamilyIsNotUsed) {
  RawListener proxy_listener;
  ASSERT_GT(proxy_listener.port(), 0);
  rtc::ProxyInfo proxy;
  proxy.type = rtc::PROXY_HTTPS;
  proxy.address = rtc::SocketAddress("127.0.0.1", proxy_listener.port());

  // IPv4 network: outgoing connections go through the proxy.
  {
    TCPPort* server = MakePort(true);
    server->PrepareAddress();
    TCPPort* client = MakePort(false);
    client->set_proxy("test-agent", proxy);
    client->PrepareAddress();
    ASSERT_TRUE(
        client->CreateConnection(Remote(server->Candidates()[0].address(),
                                        TCP_PROTOCOL_NAME, TCPTYPE_PASSIVE_STR),
                                 PortInterface::ORIGIN_MESSAGE));
    ASSERT_TRUE(PumpUntil([&] {
      proxy_listener.Poll();
      return proxy_listener.received().find("\r\n\r\n") != std::string::npos;
    }));
    EXPECT_EQ(0u, proxy_listener.received().find("CONNECT "));
    EXPECT_EQ(0u, server->incoming_count());
  }

  // IPv6 network, IPv4 proxy: direct.
  rtc::IPAddress ip6;
  rtc::IPFromString("::1", &ip6);
  rtc::Network network6("lo", "lo", ip6, 128, rtc::ADAPTER_TYPE_ETHERNET);
  network6.AddAddress(rtc::InterfaceAddress(ip6));
  TCPPort* server = MakePort(true, &network6);
  ASSERT_TRUE(server->listening());
  server->PrepareAddress();
  TCPPort* client = MakePort(false, &network6);
  // The flag lets the port pair with addresses whatever the proxy's family.
  client->set_proxy("test-agent", proxy, true);
  client->PrepareAddress();
  auto* conn = static_cast<TCPConnection*>(
      client->CreateConnection(Remote(server->Candidates()[0].address(),
                                      TCP_PROTOCOL_NAME, TCPTYPE_PASSIVE_STR),
                               PortInterface::ORIGIN_MESSAGE));
  ASSERT_TRUE(conn);
  ASSERT_TRUE(PumpUntil(
      [&] { return conn->connected() && server->incoming_count() == 1; }));
  for (TCPPort* port : {server, client})
    port->Destroy();
  ports_.resize(ports_.size() - 2);
  thread_->ProcessMessages(0);
}

}  // namespace tcp_port_test
}  // namespace vexo
