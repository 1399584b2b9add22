#include "base/rtc/basic_packet_socket_factory.h"

#include <stdlib.h>
#include <sys/socket.h>

#include <fstream>
#include <memory>
#include <string>

#include "base/rtc/async_stun_tcp_socket.h"
#include "base/rtc/socket_adapters.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace basic_packet_socket_factory_test {

class FactoryTcpPeer : public rtc::SignalReceiver {
 public:
  void OnNewConnection(rtc::AsyncPacketSocket*, rtc::AsyncPacketSocket* s) {
    accepted.reset(s);
    accepted->SignalReadPacket.Connect(this, &FactoryTcpPeer::OnRead);
  }
  void OnRead(rtc::AsyncPacketSocket*,
              const char* data,
              size_t size,
              const rtc::SocketAddress&,
              int64_t) {
    received.assign(data, size);
  }
  std::unique_ptr<rtc::AsyncPacketSocket> accepted;
  std::string received;
};

class BasicPacketSocketFactoryTest : public ::testing::Test {
 protected:
  BasicPacketSocketFactoryTest()
      : thread_(rtc::Thread::Current()), factory_(thread_) {}

  template <typename Pred>
  bool PumpUntil(Pred done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      thread_->socketserver()->Wait(10, true);
      thread_->ProcessMessages(0);
    }
    return done();
  }

  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
};

TEST_F(BasicPacketSocketFactoryTest, StunFramedTcpServerAndClientExchange) {
  std::unique_ptr<rtc::AsyncPacketSocket> server(factory_.CreateTcpServerSocket(
      rtc::SocketAddress("127.0.0.1", 0), 0, 0, OPT_STUN));
  ASSERT_TRUE(server);
  FactoryTcpPeer peer;
  server->SignalNewConnection.Connect(&peer, &FactoryTcpPeer::OnNewConnection);
  std::unique_ptr<rtc::AsyncPacketSocket> client(factory_.CreateClientTcpSocket(
      rtc::SocketAddress("127.0.0.1", 0), server->GetLocalAddress(),
      rtc::ProxyInfo(), "agent", OPT_STUN));
  ASSERT_TRUE(client);
  ASSERT_TRUE(PumpUntil([&] {
    return peer.accepted &&
           client->GetState() == rtc::AsyncPacketSocket::STATE_CONNECTED;
  }));
  EXPECT_NE(nullptr, dynamic_cast<AsyncStunTCPSocket*>(peer.accepted.get()));
  // A ChannelData message of 5 octets travels padded and arrives whole.
  const std::string channel_data = {0x40, 0x00, 0x00, 0x05, 1, 2, 3, 4, 5};
  EXPECT_EQ(9, client->Send(channel_data.data(), channel_data.size(),
                            rtc::PacketOptions()));
  ASSERT_TRUE(PumpUntil([&] { return !peer.received.empty(); }));
  EXPECT_EQ(channel_data, peer.received);
}

TEST_F(BasicPacketSocketFactoryTest, ServerSocketBindsInPortRange) {
  std::unique_ptr<rtc::AsyncPacketSocket> first(factory_.CreateTcpServerSocket(
      rtc::SocketAddress("127.0.0.1", 0), 0, 0, 0));
  ASSERT_TRUE(first);
  const uint16_t taken = first->GetLocalAddress().port();
  // The only port of the range is taken: no socket.
  rtc::test::CapturingLogSink sink;
  EXPECT_EQ(nullptr, factory_.CreateTcpServerSocket(
                         rtc::SocketAddress("127.0.0.1", 0), taken, taken, 0));
  EXPECT_TRUE(sink.Contains("TCP bind failed with error"));
  EXPECT_EQ(nullptr, factory_.CreateTcpServerSocket(
                         rtc::SocketAddress("127.0.0.1", 0), 10, 5, 0));
}

TEST_F(BasicPacketSocketFactoryTest, RefusedCombinations) {
  rtc::test::CapturingLogSink sink;
  EXPECT_EQ(nullptr, factory_.CreateTcpServerSocket(
                         rtc::SocketAddress("127.0.0.1", 0), 0, 0, OPT_TLS));
  EXPECT_TRUE(sink.Contains("TLS support currently is not available."));
  rtc::ProxyInfo socks;
  socks.type = rtc::PROXY_SOCKS5;
  socks.address = rtc::SocketAddress("127.0.0.1", 1080);
  EXPECT_EQ(nullptr, factory_.CreateClientTcpSocket(
                         rtc::SocketAddress("127.0.0.1", 0),
                         rtc::SocketAddress("127.0.0.1", 9), socks, "", 0));
  // A client TLS socket is made; its handshake follows the connect.
  std::unique_ptr<rtc::AsyncPacketSocket> tls(factory_.CreateClientTcpSocket(
      rtc::SocketAddress("127.0.0.1", 0), rtc::SocketAddress("127.0.0.1", 9),
      rtc::ProxyInfo(), "", OPT_TLS | OPT_STUN));
  EXPECT_NE(nullptr, tls);
}

class Socks5RelayListener : public rtc::SignalReceiver {
 public:
  void OnBound(rtc::AsyncSocksProxySocket*, const rtc::SocketAddress& addr) {
    bound = addr;
  }
  rtc::SocketAddress bound;
};

TEST_F(BasicPacketSocketFactoryTest, Socks5UdpRelaySocketGetsRelayFromDante) {
  // Only SOCKS5 proxies make such a socket.
  EXPECT_EQ(nullptr, factory_.CreateSocks5UdpRelaySocket(
                         rtc::SocketAddress("127.0.0.1", 0), rtc::ProxyInfo()));

  const char* danted = "/usr/sbin/danted";
  ASSERT_EQ(0, access(danted, X_OK))
      << "danted is missing: install the Debian package dante-server";
  std::string dir_buffer = vexo_test::TempRoot() + "/vexo_socks5_relay_XXXXXX";
  char* dir = dir_buffer.data();
  ASSERT_TRUE(mkdtemp(dir));
  const std::string conf_path = std::string(dir) + "/danted.conf";
  const int port = ice_peer_process::FreeLoopbackPort(false);
  {
    std::ofstream conf(conf_path);
    conf << "logoutput: stderr\n"
         << "internal: 127.0.0.1 port = " << port << "\n"
         << "external: 127.0.0.1\n"
         << "socksmethod: none\nclientmethod: none\n"
         << (geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: "
                              "nobody\n"
                            : "")
         << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
         << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: "
            "udpassociate udpreply }\n";
  }
  ice_peer_process::PeerProcess server;
  ASSERT_TRUE(server.Start({danted, "-f", conf_path, "-N", "1", "-p",
                            std::string(dir) + "/danted.pid"}));

  rtc::ProxyInfo proxy;
  proxy.type = rtc::PROXY_SOCKS5;
  proxy.address = rtc::SocketAddress("127.0.0.1", port);
  Socks5RelayListener listener;
  std::unique_ptr<rtc::Socket> relay;
  // The server may still be opening its socket: a refused attempt is
  // retried (bounded).
  for (int attempt = 0; attempt < 50 && listener.bound.IsNil(); ++attempt) {
    relay.reset(factory_.CreateSocks5UdpRelaySocket(
        rtc::SocketAddress("127.0.0.1", 0), proxy));
    ASSERT_TRUE(relay);
    static_cast<rtc::AsyncSocksProxySocket*>(relay.get())
        ->SignalProxyBound.Connect(&listener, &Socks5RelayListener::OnBound);
    PumpUntil([&] {
      return !listener.bound.IsNil() ||
             relay->GetState() == rtc::Socket::CS_CLOSED;
    });
  }
  EXPECT_FALSE(listener.bound.IsNil()) << server.ReadOutput(0);
  EXPECT_NE(0, listener.bound.port());
  relay.reset();
  server.Stop();
  const std::string cleanup = std::string("rm -rf '") + dir + "'";
  (void)system(cleanup.c_str());
}

}  // namespace basic_packet_socket_factory_test
}  // namespace vexo
