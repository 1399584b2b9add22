#include "base/rtc/openssl_adapter.h"

#include <errno.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/tls_fake_socket.h"
#include "tests/base/rtc/tls_test_util.h"

namespace rtc {
namespace {

using tls_test::ChildProcess;
using tls_test::FindProgram;
using tls_test::LogCollector;
using tls_test::PumpUntil;
using tls_test::RunCommand;
using tls_test::SocketEvents;
using tls_test::TempDir;

TEST(OpenSSLAdapterAlpnTest, WireForm) {
  EXPECT_EQ(std::string("\x02h2\x08http/1.1", 12),
            TransformAlpnProtocols({"h2", "http/1.1"}));
  EXPECT_EQ("", TransformAlpnProtocols({"h2", ""}));
  EXPECT_EQ("", TransformAlpnProtocols({std::string(256, 'a')}));
  EXPECT_EQ(std::string(1, '\xff') + std::string(255, 'a'),
            TransformAlpnProtocols({std::string(255, 'a')}));
}

// Reads what arrives on each read event.
class TlsTestReader : public SignalReceiver {
 public:
  explicit TlsTestReader(Socket* socket) : socket_(socket) {
    socket->SignalReadEvent.Connect(this, &TlsTestReader::OnRead);
  }
  void OnRead(Socket*) {
    char buf[1024];
    int n;
    while ((n = socket_->Recv(buf, sizeof(buf), nullptr)) > 0)
      out.append(buf, n);
  }
  Socket* socket_;
  std::string out;
};

// Accepts the certificate whose PEM it was given.
class PinningVerifier : public SSLCertificateVerifier {
 public:
  explicit PinningVerifier(std::string pem) : pem_(std::move(pem)) {}
  bool Verify(const SSLCertificate& certificate) override {
    ++calls;
    return certificate.ToPEMString() == pem_;
  }
  int calls = 0;

 private:
  std::string pem_;
};

class OpenSSLAdapterTest : public ::testing::Test {
 protected:
  OpenSSLAdapterTest() : scope_(&ss_) {}

  void SetUp() override {
    openssl_ = FindProgram("openssl");
    ASSERT_FALSE(openssl_.empty())
        << "the openssl program is missing: run scripts/install_deps.sh";
    const char* old = getenv("SSL_CERT_FILE");
    had_cert_file_ = old != nullptr;
    if (old)
      old_cert_file_ = old;
    // A test CA and a server certificate for localhost and 127.0.0.1.
    std::string o = openssl_;
    std::string script =
        "set -e; cd '" + dir_.path() + "'; " + o +
        " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout ca.key -out ca.pem -subj '/CN=Vexo Test CA' -days 2 "
        "-addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign; " +
        o +
        " req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout srv.key -out srv.csr -subj /CN=localhost; "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext; " +
        o +
        " x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out srv.pem -days 2 -extfile san.ext";
    std::string out;
    ASSERT_EQ(0, RunCommand(script, &out)) << out;
  }

  void TearDown() override {
    if (had_cert_file_)
      setenv("SSL_CERT_FILE", old_cert_file_.c_str(), 1);
    else
      unsetenv("SSL_CERT_FILE");
  }

  // The test CA becomes the trust store of contexts made from now on.
  void TrustTestCa() {
    setenv("SSL_CERT_FILE", dir_.File("ca.pem").c_str(), 1);
  }

  void StartServer(const std::vector<std::string>& extra = {}) {
    port_ = tls_test::FreePort();
    std::vector<std::string> args = {
        openssl_,  "s_server",
        "-accept", "127.0.0.1:" + std::to_string(port_),
        "-cert",   dir_.File("srv.pem"),
        "-key",    dir_.File("srv.key")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(server_.Start(args));
    ASSERT_TRUE(server_.WaitForOutput("ACCEPT")) << server_.Output();
  }

  // Connects |adapter| (already started with StartSSL) to the server and
  // waits for the outcome; true when connected.
  bool ConnectTo(Socket* adapter, int port) {
    SocketEvents events(adapter);
    EXPECT_EQ(0, adapter->Connect(SocketAddress("127.0.0.1", port)));
    EXPECT_TRUE(PumpUntil([&] {
      return events.connects > 0 || events.closes > 0;
    })) << server_.Output();
    return events.connects > 0;
  }

  // A client adapter connected to a server adapter over loopback sockets.
  void ConnectPair(std::unique_ptr<SSLAdapter>* listener,
                   std::unique_ptr<SSLAdapter>* client,
                   std::unique_ptr<Socket>* server) {
    Socket* listen_socket = ss_.CreateEventSocket(AF_INET, SOCK_STREAM);
    ASSERT_EQ(0, listen_socket->Bind(SocketAddress("127.0.0.1", 0)));
    ASSERT_EQ(0, listen_socket->Listen(5));
    int port = listen_socket->GetLocalAddress().port();
    listener->reset(SSLAdapter::Create(listen_socket));
    (*listener)->SetIdentity(SSLIdentity::Create("server", KT_ECDSA));
    (*listener)->SetRole(SSL_SERVER);
    SocketEvents listen_events(listener->get());
    client->reset(NewClient());
    (*client)->SetIgnoreBadCert(true);  // The server's identity is self-signed.
    SocketEvents client_events(client->get());
    ASSERT_EQ(0, (*client)->StartSSL("localhost", false));
    ASSERT_EQ(0, (*client)->Connect(SocketAddress("127.0.0.1", port)));
    ASSERT_TRUE(PumpUntil([&] { return listen_events.reads > 0; }));
    SocketAddress remote;
    server->reset((*listener)->Accept(&remote));
    ASSERT_TRUE(*server);
    ASSERT_TRUE(PumpUntil([&] {
      return client_events.connects > 0 &&
             (*server)->GetState() == Socket::CS_CONNECTED;
    }));
  }

  SSLAdapter* NewClient() {
    SSLAdapter* adapter =
        SSLAdapter::Create(ss_.CreateEventSocket(AF_INET, SOCK_STREAM));
    return adapter;
  }

  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
  TempDir dir_;
  std::string openssl_;
  ChildProcess server_;
  int port_ = 0;
  bool had_cert_file_ = false;
  std::string old_cert_file_;
};

TEST_F(OpenSSLAdapterTest, TrustedServerWithAlpn) {
  TrustTestCa();
  StartServer({"-alpn", "h2"});
  std::unique_ptr<SSLAdapter> client(NewClient());
  client->SetAlpnProtocols({"h2", "http/1.1"});
  client->SetEllipticCurves({"P-256", "X25519"});
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  // Nothing passes before the handshake.
  EXPECT_EQ(-1, client->Send("x", 1));
  EXPECT_EQ(ENOTCONN, client->GetError());
  TlsTestReader reader(client.get());
  ASSERT_TRUE(ConnectTo(client.get(), port_)) << server_.Output();
  EXPECT_EQ(Socket::CS_CONNECTED, client->GetState());
  EXPECT_TRUE(server_.WaitForOutput("ALPN protocols selected: h2"));
  EXPECT_TRUE(server_.WaitForOutput("advertised by the client: h2, http/1.1"));

  ASSERT_EQ(12, client->Send("hello there\n", 12));
  EXPECT_TRUE(server_.WaitForOutput("hello there")) << server_.Output();
  server_.WriteStdin("general\n");
  ASSERT_TRUE(PumpUntil([&] { return reader.out == "general\n"; }))
      << reader.out;

  // Only the connected peer's address is accepted by SendTo.
  EXPECT_EQ(-1, client->SendTo("x", 1, SocketAddress("127.0.0.1", 9)));
  EXPECT_EQ(ENOTCONN, client->GetError());
  EXPECT_EQ(1, client->SendTo("x", 1, SocketAddress("127.0.0.1", port_)));
}

TEST_F(OpenSSLAdapterTest, ServerNameIsSent) {
  TrustTestCa();
  StartServer({"-servername", "localhost", "-cert2", dir_.File("srv.pem"),
               "-key2", dir_.File("srv.key")});
  std::unique_ptr<SSLAdapter> client(NewClient());
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  ASSERT_TRUE(ConnectTo(client.get(), port_));
  EXPECT_TRUE(server_.WaitForOutput("Hostname in TLS extension: \"localhost\""))
      << server_.Output();
}

TEST_F(OpenSSLAdapterTest, AddressIsCheckedAgainstCertificate) {
  TrustTestCa();
  StartServer();
  std::unique_ptr<SSLAdapter> client(NewClient());
  ASSERT_EQ(0, client->StartSSL("127.0.0.1", false));
  EXPECT_TRUE(ConnectTo(client.get(), port_));
}

TEST_F(OpenSSLAdapterTest, UntrustedServerIsRefused) {
  // The system trust store does not know the test CA.
  StartServer();
  std::unique_ptr<SSLAdapter> client(NewClient());
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  EXPECT_FALSE(ConnectTo(client.get(), port_));
}

TEST_F(OpenSSLAdapterTest, OtherHostNameIsRefused) {
  TrustTestCa();
  StartServer();
  std::unique_ptr<SSLAdapter> client(NewClient());
  ASSERT_EQ(0, client->StartSSL("other.example", false));
  EXPECT_FALSE(ConnectTo(client.get(), port_));
}

TEST_F(OpenSSLAdapterTest, EmptyHostNameIsRefused) {
  TrustTestCa();
  StartServer();
  std::unique_ptr<SSLAdapter> client(NewClient());
  LogCollector log;
  ASSERT_EQ(0, client->StartSSL("", false));
  EXPECT_FALSE(ConnectTo(client.get(), port_));
  EXPECT_EQ(1, log.Count("TLS post connection check failed"));
}

TEST_F(OpenSSLAdapterTest, ProtocolsBelowTls12AreRefused) {
  StartServer({"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"});
  std::unique_ptr<SSLAdapter> client(NewClient());
  // Only the version stands in the way.
  client->SetIgnoreBadCert(true);
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  EXPECT_FALSE(ConnectTo(client.get(), port_));
}

TEST_F(OpenSSLAdapterTest, IgnoreBadCertificateIsExplicit) {
  StartServer();
  std::unique_ptr<SSLAdapter> client(NewClient());
  client->SetIgnoreBadCert(true);
  ASSERT_EQ(0, client->StartSSL("other.example", false));
  EXPECT_TRUE(ConnectTo(client.get(), port_));
}

TEST_F(OpenSSLAdapterTest, VerifierDecidesForUntrustedCertificate) {
  StartServer();
  PinningVerifier accept(dir_.Read("srv.pem"));
  std::unique_ptr<SSLAdapter> client(NewClient());
  client->SetCertVerifier(&accept);
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  EXPECT_TRUE(ConnectTo(client.get(), port_));
  EXPECT_GE(accept.calls, 1);
  client.reset();

  PinningVerifier refuse("not this one");
  std::unique_ptr<SSLAdapter> second(NewClient());
  second->SetCertVerifier(&refuse);
  ASSERT_EQ(0, second->StartSSL("localhost", false));
  EXPECT_FALSE(ConnectTo(second.get(), port_));
  EXPECT_GE(refuse.calls, 1);
}

TEST_F(OpenSSLAdapterTest, FactorySessionsAreResumed) {
  TrustTestCa();
  StartServer();
  std::unique_ptr<SSLAdapterFactory> factory = SSLAdapterFactory::Create();
  LogCollector log;
  std::unique_ptr<SSLAdapter> first(
      factory->CreateAdapter(ss_.CreateEventSocket(AF_INET, SOCK_STREAM)));
  TlsTestReader first_reader(first.get());
  ASSERT_EQ(0, first->StartSSL("localhost", false));
  ASSERT_TRUE(ConnectTo(first.get(), port_));
  EXPECT_FALSE(first->IsResumedSession());
  // The server's session tickets arrive after the handshake.
  ASSERT_TRUE(
      PumpUntil([&] { return log.Count("Caching SSL session for") > 0; }));
  first->Close();
  first.reset();

  std::unique_ptr<SSLAdapter> second(
      factory->CreateAdapter(ss_.CreateEventSocket(AF_INET, SOCK_STREAM)));
  ASSERT_EQ(0, second->StartSSL("localhost", false));
  ASSERT_TRUE(ConnectTo(second.get(), port_)) << server_.Output();
  EXPECT_EQ(1, log.Count("Attempting to resume SSL session to localhost"));
  EXPECT_TRUE(second->IsResumedSession());
}

TEST_F(OpenSSLAdapterTest, ServerRoleNeedsNoIgnoreSetting) {
  Socket* listen_socket = ss_.CreateEventSocket(AF_INET, SOCK_STREAM);
  ASSERT_EQ(0, listen_socket->Bind(SocketAddress("127.0.0.1", 0)));
  ASSERT_EQ(0, listen_socket->Listen(5));
  int port = listen_socket->GetLocalAddress().port();
  std::unique_ptr<SSLAdapter> listener(SSLAdapter::Create(listen_socket));
  listener->SetIdentity(SSLIdentity::Create("server", KT_ECDSA));
  listener->SetRole(SSL_SERVER);
  SocketEvents listen_events(listener.get());
  LogCollector log;

  ChildProcess client;
  ASSERT_TRUE(client.Start(
      {openssl_, "s_client", "-connect", "127.0.0.1:" + std::to_string(port)}));
  ASSERT_TRUE(PumpUntil([&] { return listen_events.reads > 0; }));
  SocketAddress remote;
  std::unique_ptr<Socket> accepted(listener->Accept(&remote));
  ASSERT_TRUE(accepted);
  SocketEvents events(accepted.get());
  TlsTestReader reader(accepted.get());
  // The handshake may already have finished inside Accept (the client's
  // hello was there); the state tells either way.
  ASSERT_TRUE(PumpUntil([&] {
    return accepted->GetState() == Socket::CS_CONNECTED || events.closes > 0;
  })) << client.Output()
      << log.All();
  ASSERT_EQ(0, events.closes);
  client.WriteStdin("from the client\n");
  ASSERT_TRUE(PumpUntil([&] { return reader.out == "from the client\n"; }));
  ASSERT_EQ(6, accepted->Send("reply\n", 6));
  EXPECT_TRUE(client.WaitForOutput("reply")) << client.Output();
}

TEST_F(OpenSSLAdapterTest, SendIsBufferedOnceWhileTheSocketBlocks) {
  TrustTestCa();
  StartServer();
  std::unique_ptr<SSLAdapter> client(NewClient());
  SocketEvents events(client.get());
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  ASSERT_TRUE(ConnectTo(client.get(), port_));
  // The server stops reading; the socket fills until the library has to
  // keep one message.
  ASSERT_EQ(0, kill(server_.pid(), SIGSTOP));
  std::string chunk(16384, 'z');
  int result;
  int sent = 0;
  while ((result = client->Send(chunk.data(), chunk.size())) ==
         static_cast<int>(chunk.size())) {
    ASSERT_LT(++sent, 100000);
  }
  ASSERT_EQ(-1, result);
  EXPECT_EQ(EWOULDBLOCK, client->GetError());
  // Once the server reads again, the kept message goes out on a write
  // event and sending goes on.
  int writes = events.writes;
  ASSERT_EQ(0, kill(server_.pid(), SIGCONT));
  ASSERT_TRUE(PumpUntil([&] { return events.writes > writes; }));
  ASSERT_TRUE(
      PumpUntil([&] { return client->Send("\nEND-MARKER\n", 12) == 12; }));
  EXPECT_TRUE(server_.WaitForOutput("END-MARKER"));
}

// Pairs a client adapter with a server adapter over loopback sockets.
TEST_F(OpenSSLAdapterTest, PartlyTakenPendingDataIsSentOnce) {
  std::unique_ptr<SSLAdapter> listener, client;
  std::unique_ptr<Socket> server;
  ConnectPair(&listener, &client, &server);
  if (HasFatalFailure())
    return;

  // Messages of several records each, while the server reads nothing, until
  // one is kept by the adapter and the next is refused.
  auto pattern = [](size_t i) { return static_cast<char>(i * 7 % 251); };
  std::string expected;
  std::string message(100000, '\0');
  size_t offset = 0;
  int result = 0;
  for (int i = 0; i < 2000; ++i) {
    for (size_t j = 0; j < message.size(); ++j)
      message[j] = pattern(offset + j);
    result = client->Send(message.data(), message.size());
    if (result < 0)
      break;
    expected.append(message, 0, result);
    offset += result;
  }
  ASSERT_EQ(-1, result);
  ASSERT_EQ(EWOULDBLOCK, client->GetError());

  // The server drains; every octet arrives once and in order.
  TlsTestReader reader(server.get());
  reader.OnRead(server.get());
  ASSERT_TRUE(
      PumpUntil([&] { return reader.out.size() >= expected.size(); }, 30000))
      << reader.out.size() << " of " << expected.size();
  EXPECT_EQ(expected.size(), reader.out.size());
  EXPECT_TRUE(reader.out == expected) << "stream differs";
  ASSERT_TRUE(PumpUntil([&] { return client->Send("!", 1) == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return reader.out.size() > expected.size(); }));
  EXPECT_EQ('!', reader.out.back());
}

TEST(OpenSSLAdapterFakeSocketTest, WorksOnAThreadWithoutMessageQueue) {
  std::thread thread([] {
    auto* raw = new tls_test::FakeSocket;
    std::unique_ptr<SSLAdapter> client(SSLAdapter::Create(raw));
    ASSERT_EQ(0, client->StartSSL("localhost", false));
    ASSERT_EQ(0, client->Connect(SocketAddress("127.0.0.1", 443)));
    raw->CompleteConnect();
    EXPECT_FALSE(raw->sent.empty());  // The ClientHello.
    client.reset();
  });
  thread.join();
}

// Entries that something else left on this thread's error queue must not
// be taken for failures of the session.
TEST_F(OpenSSLAdapterTest, StaleLibraryErrorsDoNotBreakTheSession) {
  std::unique_ptr<SSLAdapter> listener, client;
  std::unique_ptr<Socket> server;
  ConnectPair(&listener, &client, &server);
  if (HasFatalFailure())
    return;
  char buf[8];
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  EXPECT_EQ(-1, server->Recv(buf, sizeof(buf), nullptr));
  EXPECT_EQ(EWOULDBLOCK, server->GetError());
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  ASSERT_EQ(3, client->Send("abc", 3));
  int n = -1;
  ASSERT_TRUE(PumpUntil([&] {
    ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
    n = server->Recv(buf, sizeof(buf), nullptr);
    return n > 0 || server->GetError() != EWOULDBLOCK;
  }));
  ASSERT_EQ(3, n);
  EXPECT_EQ("abc", std::string(buf, 3));
  EXPECT_EQ(Socket::CS_CONNECTED, server->GetState());
  ERR_clear_error();
}

TEST(OpenSSLAdapterFakeSocketTest, FailedHandshakeOnConnectSendsNoPlaintext) {
  PhysicalSocketServer ss;
  SocketServerThreadScope scope(&ss);
  auto* raw = new tls_test::FakeSocket;
  std::unique_ptr<SSLAdapter> client(SSLAdapter::Create(raw));
  SocketEvents events(client.get());
  ASSERT_EQ(0, client->StartSSL("localhost", false));
  ASSERT_EQ(0, client->Connect(SocketAddress("127.0.0.1", 443)));
  // The ClientHello cannot be sent: the handshake fails at once.
  raw->send_error = EPIPE;
  raw->CompleteConnect();
  EXPECT_EQ(1, events.closes);
  EXPECT_EQ(0, events.connects);
  raw->send_error = 0;
  EXPECT_EQ(-1, client->Send("secret", 6));
  EXPECT_EQ("", raw->sent);
  char buf[8];
  raw->incoming = "plain";
  EXPECT_EQ(-1, client->Recv(buf, sizeof(buf), nullptr));
}

}  // namespace
}  // namespace rtc
