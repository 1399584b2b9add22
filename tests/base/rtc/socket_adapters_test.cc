#include "base/rtc/socket_adapters.h"

#include <errno.h>

#include <string>
#include <vector>

#include "base/rtc/crypt_string.h"
#include "base/rtc/http_common.h"
#include "base/rtc/net_event_sink.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/tls_fake_socket.h"
#include "tests/base/rtc/tls_test_util.h"

namespace rtc {
namespace {

using tls_test::FakeSocket;
using tls_test::LogCollector;
using tls_test::SocketEvents;

std::string Bytes(const uint8_t* data, size_t len) {
  return std::string(reinterpret_cast<const char*>(data), len);
}

// Keeps what it is given; consumes |consume| octets per call.
class RecordingAdapter : public BufferedReadAdapter {
 public:
  RecordingAdapter(Socket* socket, size_t size)
      : BufferedReadAdapter(socket, size) {}
  using BufferedReadAdapter::BufferInput;
  using BufferedReadAdapter::DirectSend;

  void ProcessInput(char* data, size_t* len) override {
    inputs.push_back(std::string(data, *len));
    size_t n = std::min(consume, *len);
    *len -= n;
    memmove(data, data + n, *len);
  }

  size_t consume = 0;
  std::vector<std::string> inputs;
};

TEST(BufferedReadAdapterTest, SendWhileBufferingIsRefused) {
  FakeSocket* raw = new FakeSocket;
  RecordingAdapter adapter(raw, 64);
  adapter.BufferInput(true);
  EXPECT_EQ(-1, adapter.Send("user", 4));
  EXPECT_EQ(EWOULDBLOCK, adapter.GetError());
  EXPECT_EQ("", raw->sent);
  EXPECT_EQ(5, adapter.DirectSend("hello", 5));
  EXPECT_EQ("hello", raw->sent);
  char buf[8];
  EXPECT_EQ(-1, adapter.Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ(EWOULDBLOCK, adapter.GetError());
  adapter.BufferInput(false);
  EXPECT_EQ(4, adapter.Send("user", 4));
  EXPECT_EQ("hellouser", raw->sent);
}

TEST(BufferedReadAdapterTest, BufferedOctetsComeOutOfRecvFirst) {
  FakeSocket* raw = new FakeSocket;
  RecordingAdapter adapter(raw, 64);
  SocketEvents events(&adapter);
  adapter.BufferInput(true);
  raw->Deliver("0123456789");
  ASSERT_EQ(1u, adapter.inputs.size());
  EXPECT_EQ("0123456789", adapter.inputs[0]);
  EXPECT_EQ(0, events.reads);  // Hidden while buffering.

  adapter.BufferInput(false);
  raw->Deliver("xyz");
  EXPECT_EQ(1, events.reads);
  char buf[64];
  int recv_calls = raw->recv_calls;
  ASSERT_EQ(4, adapter.Recv(buf, 4, nullptr));
  EXPECT_EQ("0123", std::string(buf, 4));
  // The wrapped socket was still read (into no room).
  EXPECT_EQ(recv_calls + 1, raw->recv_calls);
  ASSERT_EQ(9, adapter.Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ("456789xyz", std::string(buf, 9));
  EXPECT_EQ(-1, adapter.Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ(EWOULDBLOCK, adapter.GetError());
}

TEST(BufferedReadAdapterTest, FullBufferIsDroppedAndParsingRestarts) {
  LogCollector log;
  FakeSocket* raw = new FakeSocket;
  RecordingAdapter adapter(raw, 8);
  adapter.BufferInput(true);
  raw->Deliver("abcdefgh");
  EXPECT_EQ(0, log.Count("Input buffer overflow"));
  raw->Deliver("XYZ");
  EXPECT_EQ(1, log.Count("Input buffer overflow"));
  ASSERT_EQ(2u, adapter.inputs.size());
  EXPECT_EQ("XYZ", adapter.inputs[1]);
}

class PseudoTlsTest : public ::testing::Test {
 protected:
  PseudoTlsTest() : raw_(new FakeSocket), socket_(raw_), events_(&socket_) {
    EXPECT_EQ(0, socket_.Connect(SocketAddress("127.0.0.1", 443)));
    raw_->CompleteConnect();
  }
  std::string ServerHello() const {
    return Bytes(AsyncPseudoTlsSocket::kSslServerHello,
                 sizeof(AsyncPseudoTlsSocket::kSslServerHello));
  }

  FakeSocket* raw_;
  AsyncPseudoTlsSocket socket_;
  SocketEvents events_;
};

TEST_F(PseudoTlsTest, HelloLayout) {
  const uint8_t* hello = AsyncPseudoTlsSocket::kSslClientHello;
  EXPECT_EQ(0x80, hello[0]);
  EXPECT_EQ(70, hello[1]);
  EXPECT_EQ(1, hello[2]);
  EXPECT_EQ(45, hello[6]);
  EXPECT_EQ(16, hello[10]);
  const uint8_t* server = AsyncPseudoTlsSocket::kSslServerHello;
  EXPECT_EQ(22, server[0]);
  EXPECT_EQ(74, server[4]);
  EXPECT_EQ(70, server[8]);
  EXPECT_EQ(32, server[43]);
  EXPECT_EQ(0x04, server[77]);
}

TEST_F(PseudoTlsTest, ServerHelloInTwoPieces) {
  EXPECT_EQ(0, events_.connects);
  EXPECT_EQ(Bytes(AsyncPseudoTlsSocket::kSslClientHello, 72), raw_->TakeSent());
  // Nothing of the user's may pass before the handshake.
  EXPECT_EQ(-1, socket_.Send("x", 1));
  raw_->Deliver(ServerHello().substr(0, 50));
  EXPECT_EQ(0, events_.connects);
  raw_->Deliver(ServerHello().substr(50));
  EXPECT_EQ(1, events_.connects);
  EXPECT_EQ(0, events_.reads);
  EXPECT_EQ(1, socket_.Send("x", 1));
  EXPECT_EQ("x", raw_->sent);
}

TEST_F(PseudoTlsTest, WrongServerHelloCloses) {
  std::string hello = ServerHello();
  hello[9] ^= 0x01;
  raw_->Deliver(hello);
  EXPECT_EQ(0, events_.connects);
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(0, events_.close_error);
  EXPECT_EQ(1, raw_->close_calls);
}

TEST_F(PseudoTlsTest, DataAfterServerHelloIsReadable) {
  raw_->Deliver(ServerHello() + "12345");
  EXPECT_EQ(1, events_.connects);
  EXPECT_EQ(1, events_.reads);
  char buf[16];
  ASSERT_EQ(5, socket_.Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ("12345", std::string(buf, 5));
}

///////////////////////////////////////////////////////////////////////////////

class HttpsProxyTest : public ::testing::Test {
 protected:
  HttpsProxyTest()
      : raw_(new FakeSocket),
        socket_(raw_,
                "agent/1",
                SocketAddress("127.0.0.1", 3128),
                "alice",
                CryptString(PlainCryptStringImpl("wonderland"))),
        events_(&socket_) {}

  std::string ConnectRequest(const std::string& auth = "") const {
    return "CONNECT 127.0.0.1:443 HTTP/1.0\r\n"
           "User-Agent: agent/1\r\n"
           "Host: 127.0.0.1\r\n"
           "Content-Length: 0\r\n"
           "Proxy-Connection: Keep-Alive\r\n" +
           auth + "\r\n";
  }
  void Start() {
    ASSERT_EQ(0, socket_.Connect(SocketAddress("127.0.0.1", 443)));
    EXPECT_EQ(SocketAddress("127.0.0.1", 3128), raw_->remote);
    raw_->CompleteConnect();
  }

  FakeSocket* raw_;
  AsyncHttpsProxySocket socket_;
  SocketEvents events_;
};

TEST_F(HttpsProxyTest, Port80IsRelayedWithoutConnect) {
  ASSERT_EQ(0, socket_.Connect(SocketAddress("127.0.0.1", 80)));
  raw_->CompleteConnect();
  EXPECT_EQ(1, events_.connects);
  EXPECT_EQ("", raw_->sent);
  EXPECT_EQ(Socket::CS_CONNECTED, socket_.GetState());
  EXPECT_EQ(3, socket_.Send("GET", 3));
}

TEST_F(HttpsProxyTest, TunnelWithDataInSameSegment) {
  Start();
  EXPECT_EQ(ConnectRequest(), raw_->TakeSent());
  EXPECT_EQ(Socket::CS_CONNECTING, socket_.GetState());
  raw_->Deliver(
      "HTTP/1.1 200 Connection established\r\nVia: x\r\nX-A: b\r\n\r\nabc");
  EXPECT_EQ(1, events_.connects);
  EXPECT_EQ(1, events_.reads);
  EXPECT_EQ(Socket::CS_CONNECTED, socket_.GetState());
  EXPECT_EQ(SocketAddress("127.0.0.1", 443), socket_.GetRemoteAddress());
  char buf[16];
  ASSERT_EQ(3, socket_.Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ("abc", std::string(buf, 3));
}

TEST_F(HttpsProxyTest, BasicChallengeOnKeepAliveConnection) {
  Start();
  raw_->TakeSent();
  raw_->Deliver(
      "HTTP/1.0 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: NTLM\r\n"
      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
      "Proxy-Connection: Keep-Alive\r\n"
      "Content-Length: 010\r\n"
      "\r\n"
      "0123456789");
  // Content-Length is decimal: exactly ten body octets were skipped before
  // the second request went out on the same connection.
  EXPECT_EQ(1, raw_->connect_calls);
  EXPECT_EQ(
      ConnectRequest("Proxy-Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n"),
      raw_->TakeSent());
  raw_->Deliver("HTTP/1.0 200 OK\r\n\r\n");
  EXPECT_EQ(1, events_.connects);
  EXPECT_EQ(0, events_.closes);
}

TEST_F(HttpsProxyTest, BodySplitAcrossSegments) {
  Start();
  raw_->TakeSent();
  raw_->Deliver(
      "HTTP/1.0 407 Denied\r\n"
      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
      "Proxy-Connection: keep-alive\r\n"
      "Content-Length: 10\r\n\r\n0123");
  EXPECT_EQ("", raw_->sent);
  raw_->Deliver("456789");
  EXPECT_NE(std::string::npos, raw_->TakeSent().find("Proxy-Authorization"));
}

TEST_F(HttpsProxyTest, ChallengeWithoutKeepAliveReconnects) {
  LogCollector log;
  Start();
  raw_->TakeSent();
  raw_->Deliver(
      "HTTP/1.1 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
      "Connection: keep-alive\r\n"
      "Content-Length: 4\r\n\r\nbody");
  EXPECT_EQ(1, raw_->close_calls);
  EXPECT_EQ(2, raw_->connect_calls);
  EXPECT_EQ("", raw_->sent);
  EXPECT_EQ(0, events_.closes);
  raw_->CompleteConnect();
  std::string request = raw_->TakeSent();
  EXPECT_EQ(
      ConnectRequest("Proxy-Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n"),
      request);
  // The credentials never reach the log.
  EXPECT_EQ(0, log.Count("YWxpY2U6d29uZGVybGFuZA"));
  raw_->Deliver("HTTP/1.1 200 Connection established\r\n\r\n");
  EXPECT_EQ(1, events_.connects);
}

TEST_F(HttpsProxyTest, FailedReconnectionAfterChallengeIsReported) {
  Start();
  raw_->connect_result = -1;
  raw_->error = ENETUNREACH;
  raw_->Deliver(
      "HTTP/1.1 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n\r\n");
  EXPECT_EQ(2, raw_->connect_calls);
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(ENETUNREACH, events_.close_error);
  EXPECT_EQ(Socket::CS_CLOSED, socket_.GetState());
}

TEST_F(HttpsProxyTest, SecondChallengeOfSameSchemeFailsWithEacces) {
  Start();
  const std::string challenge =
      "HTTP/1.0 407 Denied\r\n"
      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
      "Proxy-Connection: Keep-Alive\r\n\r\n";
  raw_->Deliver(challenge);
  raw_->Deliver(challenge);
  EXPECT_EQ(0, events_.connects);
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(EACCES, events_.close_error);
  EXPECT_EQ(Socket::CS_CLOSED, socket_.GetState());
}

TEST_F(HttpsProxyTest, UnsupportedSchemeFailsWithZero) {
  LogCollector log;
  Start();
  raw_->Deliver(
      "HTTP/1.0 407 Denied\r\n"
      "Proxy-Authenticate: NTLM\r\n"
      "Proxy-Authenticate: Negotiate\r\n\r\n");
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(0, events_.close_error);
  EXPECT_EQ(1, log.Count("Ignoring Proxy-Authenticate: NTLM"));
  EXPECT_EQ(1, log.Count("Ignoring Proxy-Authenticate: Negotiate"));
  // The explanation naming the schemes is logged once per process (an
  // earlier test in this process may have logged it already).
  EXPECT_LE(log.Count("NTLM, Negotiate"), 1);
  EXPECT_EQ(log.Count("Oops!"), log.Count("NTLM, Negotiate"));
}

TEST_F(HttpsProxyTest, BadStatusLineFails) {
  Start();
  raw_->Deliver("SSH-2.0-OpenSSH\r\n");
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(0, events_.close_error);
}

TEST_F(HttpsProxyTest, OtherStatusFailsAfterHeaders) {
  Start();
  raw_->Deliver("HTTP/1.0 403 Forbidden\r\nX: y\r\n");
  EXPECT_EQ(0, events_.closes);
  raw_->Deliver("\r\n");
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(0, events_.close_error);
}

TEST_F(HttpsProxyTest, CloseWithErrorIsPassedOn) {
  Start();
  raw_->PeerClose(ECONNRESET);
  EXPECT_EQ(1, events_.closes);
  EXPECT_EQ(ECONNRESET, events_.close_error);
}

TEST_F(HttpsProxyTest, MissingUserNameFailsWithEacces) {
  FakeSocket* raw = new FakeSocket;
  AsyncHttpsProxySocket socket(raw, "a", SocketAddress("127.0.0.1", 3128), "",
                               CryptString());
  SocketEvents events(&socket);
  socket.Connect(SocketAddress("127.0.0.1", 443));
  raw->CompleteConnect();
  raw->Deliver(
      "HTTP/1.0 407 Denied\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n");
  EXPECT_EQ(1, events.closes);
  EXPECT_EQ(EACCES, events.close_error);
}

///////////////////////////////////////////////////////////////////////////////

class RecordingSink : public NetEventSink {
 public:
  RecordingSink() { NetEventSink::SetSink(this); }
  ~RecordingSink() override { NetEventSink::SetSink(nullptr); }
  void OnEngineEvent(const std::string&, const std::string&) override {}
  void OnNetEvent(const std::string&, const std::string&) override {}
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string& proxy,
                    const std::string& local,
                    const std::string& remote,
                    const std::string& command,
                    int state,
                    int64_t) override {
    states.push_back(state);
    last_proxy = proxy;
    last_local = local;
    last_remote = remote;
    last_command = command;
  }
  std::vector<int> states;
  std::string last_proxy, last_local, last_remote, last_command;
};

class BoundListener : public SignalReceiver {
 public:
  void OnBound(AsyncSocksProxySocket*, const SocketAddress& addr) {
    ++count;
    bound = addr;
  }
  int count = 0;
  SocketAddress bound;
};

class SocksProxyTest : public ::testing::Test {
 protected:
  std::unique_ptr<AsyncSocksProxySocket> Make(const std::string& user,
                                              const std::string& pass,
                                              int command) {
    raw_ = new FakeSocket;
    auto socket = std::make_unique<AsyncSocksProxySocket>(
        raw_, SocketAddress("127.0.0.1", 1080), user, pass, command);
    socket->SignalProxyBound.Connect(&bound_, &BoundListener::OnBound);
    events_ = std::make_unique<SocketEvents>(socket.get());
    return socket;
  }

  RecordingSink sink_;
  FakeSocket* raw_ = nullptr;
  BoundListener bound_;
  std::unique_ptr<SocketEvents> events_;
};

TEST_F(SocksProxyTest, ConnectToHostNameWithoutAuthentication) {
  auto socket = Make("", "", AsyncSocksProxySocket::kCmdConnect);
  ASSERT_EQ(0, socket->Connect(SocketAddress("example.com", 443)));
  EXPECT_EQ(SocketAddress("127.0.0.1", 1080), raw_->remote);
  raw_->CompleteConnect();
  EXPECT_EQ(std::string("\x05\x01\x00", 3), raw_->TakeSent());
  EXPECT_EQ(0, events_->connects);
  raw_->Deliver(std::string("\x05\x00", 2));
  EXPECT_EQ(std::string("\x05\x01\x00\x03\x0b", 5) + "example.com" +
                std::string("\x01\xbb", 2),
            raw_->TakeSent());
  EXPECT_EQ(Socket::CS_CONNECTING, socket->GetState());
  raw_->Deliver(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x9c\x40", 10) +
                "hi");
  EXPECT_EQ(1, bound_.count);
  EXPECT_EQ(SocketAddress("127.0.0.1", 40000), bound_.bound);
  EXPECT_EQ(Socket::CS_CONNECTED, socket->GetState());
  // The tunnel is announced to its user as a connection.
  EXPECT_EQ(1, events_->connects);
  EXPECT_EQ(1, events_->reads);
  char buf[8];
  ASSERT_EQ(2, socket->Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ("hi", std::string(buf, 2));
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5}), sink_.states);
  EXPECT_EQ("CONNECT", sink_.last_command);
  EXPECT_EQ("127.0.0.1:1080", sink_.last_proxy);
  // A clean close of the tunnel reaches the user.
  raw_->PeerClose(0);
  EXPECT_EQ(1, events_->closes);
  socket.reset();
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5}), sink_.states);
}

TEST_F(SocksProxyTest, UdpAssociateWithAuthentication) {
  auto socket = Make("user", "pass", AsyncSocksProxySocket::kCmdUdpAssociate);
  socket->Connect(SocketAddress("127.0.0.1", 9));
  raw_->CompleteConnect();
  EXPECT_EQ(std::string("\x05\x02\x00\x02", 4), raw_->TakeSent());
  raw_->Deliver(std::string("\x05\x02", 2));
  EXPECT_EQ(std::string("\x01\x04user\x04pass", 11), raw_->TakeSent());
  raw_->Deliver(std::string("\x01\x00", 2));
  EXPECT_EQ(std::string("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10),
            raw_->TakeSent());
  // The reply arrives in two pieces.
  LogCollector log;
  raw_->Deliver(std::string("\x05\x00\x00", 3));
  EXPECT_EQ(1, log.Count("Socks5 connect ack illegal format"));
  EXPECT_EQ(0, bound_.count);
  raw_->Deliver(std::string("\x01\xc0\x00\x02\x01\x04\x38", 7));
  EXPECT_EQ(1, bound_.count);
  EXPECT_EQ(SocketAddress("192.0.2.1", 1080), bound_.bound);
  // A relay association is announced by the bound signal only.
  EXPECT_EQ(0, events_->connects);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 134, 5}), sink_.states);
  EXPECT_EQ("UDP_ASSOCIATE", sink_.last_command);
}

TEST_F(SocksProxyTest, IPv6DestinationAndBoundAddress) {
  auto socket = Make("", "", AsyncSocksProxySocket::kCmdConnect);
  socket->Connect(SocketAddress("::1", 80));
  raw_->CompleteConnect();
  raw_->TakeSent();
  raw_->Deliver(std::string("\x05\x00", 2));
  std::string expected("\x05\x01\x00\x04", 4);
  expected += std::string(15, '\0') + "\x01" + std::string("\x00\x50", 2);
  EXPECT_EQ(expected, raw_->TakeSent());
  std::string reply("\x05\x00\x00\x04", 4);
  reply += std::string(15, '\0') + "\x01" + std::string("\x04\x38", 2);
  raw_->Deliver(reply);
  EXPECT_EQ(SocketAddress("::1", 1080), bound_.bound);
}

TEST_F(SocksProxyTest, MissingPasswordWhenProxyWantsOne) {
  auto socket = Make("user", "", AsyncSocksProxySocket::kCmdConnect);
  socket->Connect(SocketAddress("127.0.0.1", 9));
  raw_->CompleteConnect();
  EXPECT_EQ(std::string("\x05\x02\x00\x02", 4), raw_->TakeSent());
  raw_->Deliver(std::string("\x05\x02", 2));
  EXPECT_EQ(1, events_->closes);
  EXPECT_EQ(0, events_->close_error);
  EXPECT_EQ(133, sink_.states.back());
  EXPECT_EQ("", raw_->sent);
}

TEST_F(SocksProxyTest, RejectedAuthentication) {
  LogCollector log;
  auto socket = Make("user", "wrong", AsyncSocksProxySocket::kCmdConnect);
  socket->Connect(SocketAddress("127.0.0.1", 9));
  raw_->CompleteConnect();
  raw_->Deliver(std::string("\x05\x02", 2));
  raw_->Deliver(std::string("\x01\x01", 2));
  EXPECT_EQ(1, events_->closes);
  EXPECT_EQ(EACCES, events_->close_error);
  EXPECT_EQ(132, sink_.states.back());
  EXPECT_EQ(0, log.Count("wrong"));
}

TEST_F(SocksProxyTest, BadReplies) {
  struct Case {
    std::string hello_reply;
    std::string command_reply;
  };
  const Case kCases[] = {
      {std::string("\x05\xff", 2), ""},
      {std::string("\x04\x00", 2), ""},
      {std::string("\x05\x00", 2), std::string("\x05\x01\x00\x01", 4)},
      {std::string("\x05\x00", 2), std::string("\x05\x00\x00\x09", 4)},
  };
  for (const auto& c : kCases) {
    auto socket = Make("", "", AsyncSocksProxySocket::kCmdConnect);
    socket->Connect(SocketAddress("127.0.0.1", 9));
    raw_->CompleteConnect();
    raw_->Deliver(c.hello_reply);
    if (!c.command_reply.empty())
      raw_->Deliver(c.command_reply);
    EXPECT_EQ(1, events_->closes);
    EXPECT_EQ(0, events_->close_error);
    EXPECT_EQ(134, sink_.states.back());
    EXPECT_EQ(Socket::CS_CLOSED, socket->GetState());
  }
}

TEST_F(SocksProxyTest, DestroyedDuringHandshakeReportsClosed) {
  auto socket = Make("", "", AsyncSocksProxySocket::kCmdConnect);
  socket->Connect(SocketAddress("127.0.0.1", 9));
  raw_->CompleteConnect();
  raw_->Deliver(std::string("\x05\x00", 2));
  EXPECT_EQ(AsyncSocksProxySocket::kSocksCommand, socket->socks_state());
  socket.reset();
  EXPECT_EQ(131, sink_.states.back());
}

TEST_F(SocksProxyTest, ConnectFailureIsReported) {
  auto socket = Make("", "", AsyncSocksProxySocket::kCmdConnect);
  raw_->connect_result = -1;
  EXPECT_EQ(-1, socket->Connect(SocketAddress("127.0.0.1", 9)));
  EXPECT_EQ(130, sink_.states.back());
  EXPECT_EQ(Socket::CS_CLOSED, socket->GetState());
}

TEST_F(SocksProxyTest, UdpAssociateCloseDuringHandshakeIsReportedOnly) {
  auto socket = Make("", "", AsyncSocksProxySocket::kCmdUdpAssociate);
  socket->Connect(SocketAddress("127.0.0.1", 9));
  raw_->PeerClose(0);
  EXPECT_EQ(0, events_->closes);
  raw_->PeerClose(ECONNREFUSED);
  EXPECT_EQ(131, sink_.states.back());
  EXPECT_EQ(Socket::CS_CLOSED, socket->GetState());
  EXPECT_EQ(0, events_->closes);
}

// A CONNECT user waits for the connect event; a proxy connection that ends
// before the tunnel stands must reach it as a close.
TEST_F(SocksProxyTest, ConnectCloseDuringHandshakeReachesTheUser) {
  for (int err : {ECONNREFUSED, 0}) {
    SCOPED_TRACE(err);
    auto socket = Make("", "", AsyncSocksProxySocket::kCmdConnect);
    socket->Connect(SocketAddress("127.0.0.1", 9));
    if (err == 0) {
      // The proxy hangs up after the greeting.
      raw_->CompleteConnect();
      raw_->Deliver(std::string("\x05\x00", 2));
      ASSERT_EQ(AsyncSocksProxySocket::kSocksCommand, socket->socks_state());
    }
    raw_->PeerClose(err);
    EXPECT_EQ(1, events_->closes);
    EXPECT_EQ(err, events_->close_error);
    EXPECT_EQ(0, events_->connects);
    EXPECT_EQ(131, sink_.states.back());
    EXPECT_EQ(Socket::CS_CLOSED, socket->GetState());
  }
}

TEST_F(SocksProxyTest, BindIsNotSupported) {
  auto socket = Make("", "", AsyncSocksProxySocket::kCmdBind);
  socket->Connect(SocketAddress("127.0.0.1", 9));
  raw_->CompleteConnect();
  raw_->TakeSent();
  raw_->Deliver(std::string("\x05\x00", 2));
  EXPECT_EQ("", raw_->sent);
  EXPECT_EQ(1, events_->closes);
}

}  // namespace
}  // namespace rtc
