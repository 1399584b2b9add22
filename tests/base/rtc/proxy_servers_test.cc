// The proxy sockets against real proxies started on 127.0.0.1: squid for
// HTTP CONNECT with Basic and Digest authentication, dante for SOCKS5 with
// user name and password (CONNECT and UDP ASSOCIATE).
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "base/rtc/crypt_string.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/socket_adapters.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/tls_fake_socket.h"
#include "tests/base/rtc/tls_test_util.h"

namespace rtc {
namespace {

using tls_test::ChildProcess;
using tls_test::FindProgram;
using tls_test::PumpUntil;
using tls_test::RunCommand;
using tls_test::ScriptedServer;
using tls_test::SocketEvents;
using tls_test::TempDir;

// Echoes every octet of a TCP connection.
void Echo(int fd) {
  char buf[1024];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof(buf), 0)) > 0)
    ScriptedServer::SendAll(fd, std::string(buf, n));
}

// Reads everything the socket has into |out| on each read event.
class ProxyTestReader : public SignalReceiver {
 public:
  explicit ProxyTestReader(Socket* socket) : socket_(socket) {
    socket->SignalReadEvent.Connect(this, &ProxyTestReader::OnRead);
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

class ProxyServerTest : public ::testing::Test {
 protected:
  ProxyServerTest() : scope_(&ss_) {}

  // Connects |socket| to the echo server through its proxy and checks that
  // octets travel through the tunnel both ways.
  void ExpectTunnel(Socket* socket, int echo_port) {
    SocketEvents events(socket);
    ProxyTestReader reader(socket);
    ASSERT_EQ(0, socket->Connect(SocketAddress("127.0.0.1", echo_port)));
    ASSERT_TRUE(
        PumpUntil([&] { return events.connects > 0 || events.closes > 0; }));
    ASSERT_EQ(1, events.connects) << "closed with " << events.close_error;
    EXPECT_EQ(Socket::CS_CONNECTED, socket->GetState());
    ASSERT_EQ(11, socket->Send("through it!", 11));
    ASSERT_TRUE(PumpUntil([&] { return reader.out == "through it!"; }))
        << reader.out;
  }

  int ExpectRefused(Socket* socket, int echo_port) {
    SocketEvents events(socket);
    EXPECT_EQ(0, socket->Connect(SocketAddress("127.0.0.1", echo_port)));
    EXPECT_TRUE(
        PumpUntil([&] { return events.connects > 0 || events.closes > 0; }));
    EXPECT_EQ(0, events.connects);
    EXPECT_EQ(1, events.closes);
    return events.close_error;
  }

  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
  TempDir dir_;
  ScriptedServer echo_{&Echo};
};

class SquidTest : public ProxyServerTest {
 protected:
  // Starts squid with one authentication scheme ("basic" or "digest") for
  // the user alice with the password wonderland.
  void StartSquid(const std::string& scheme) {
    std::string squid = FindProgram("squid");
    ASSERT_FALSE(squid.empty())
        << "squid is missing: run scripts/install_deps.sh";
    std::string out;
    ASSERT_EQ(0, RunCommand("openssl passwd -1 wonderland", &out, false));
    out.erase(out.find_last_not_of("\r\n") + 1);
    dir_.Write("basic_passwd", "alice:" + out + "\n");
    dir_.Write("digest_passwd", "alice:wonderland\n");
    port_ = tls_test::FreePort();
    std::string helper =
        scheme == "basic"
            ? "/usr/lib/squid/basic_ncsa_auth " + dir_.File("basic_passwd")
            : "/usr/lib/squid/digest_file_auth " + dir_.File("digest_passwd");
    dir_.Write("squid.conf", "http_port 127.0.0.1:" + std::to_string(port_) +
                                 "\n"
                                 "pid_filename " +
                                 dir_.File("squid.pid") +
                                 "\n"
                                 "cache_log " +
                                 dir_.File("cache.log") +
                                 "\n"
                                 "access_log none\n"
                                 "cache deny all\n"
                                 "cache_mem 8 MB\n"
                                 "coredump_dir " +
                                 dir_.path() +
                                 "\n"
                                 "shutdown_lifetime 0 seconds\n"
                                 "pinger_enable off\n"
                                 "auth_param " +
                                 scheme + " program " + helper +
                                 "\n"
                                 "auth_param " +
                                 scheme +
                                 " realm vexo\n"
                                 "acl authed proxy_auth REQUIRED\n"
                                 "http_access allow authed\n"
                                 "http_access deny all\n");
    RunCommand("chmod 777 " + dir_.path(), nullptr);
    // squid names its shared memory segments after the service name: one
    // of this process and port keeps them apart from any other squid.
    const std::string service =
        "vexo" + std::to_string(getpid()) + "p" + std::to_string(port_);
    ASSERT_TRUE(squid_.Start({squid, "-f", dir_.File("squid.conf"), "-n",
                              service, "-N", "-d", "1"}));
    ASSERT_TRUE(squid_.WaitForOutput("Accepting HTTP Socket connections"))
        << squid_.Output();
    ASSERT_TRUE(tls_test::WaitForTcpPort(port_)) << squid_.Output();
  }

  AsyncHttpsProxySocket* NewSocket(const std::string& password) {
    return new AsyncHttpsProxySocket(
        ss_.CreateEventSocket(AF_INET, SOCK_STREAM), "vexo-test",
        SocketAddress("127.0.0.1", port_), "alice",
        CryptString(PlainCryptStringImpl(password)));
  }

  ChildProcess squid_;
  int port_ = 0;
};

TEST_F(SquidTest, ConnectWithBasicAuthentication) {
  StartSquid("basic");
  std::unique_ptr<Socket> socket(NewSocket("wonderland"));
  ExpectTunnel(socket.get(), echo_.port());
}

TEST_F(SquidTest, ConnectWithDigestAuthentication) {
  StartSquid("digest");
  std::unique_ptr<Socket> socket(NewSocket("wonderland"));
  ExpectTunnel(socket.get(), echo_.port());
}

TEST_F(SquidTest, WrongBasicPasswordIsRefused) {
  StartSquid("basic");
  std::unique_ptr<Socket> socket(NewSocket("looking glass"));
  EXPECT_EQ(EACCES, ExpectRefused(socket.get(), echo_.port()));
}

TEST_F(SquidTest, WrongDigestPasswordIsRefused) {
  StartSquid("digest");
  std::unique_ptr<Socket> socket(NewSocket("looking glass"));
  EXPECT_EQ(EACCES, ExpectRefused(socket.get(), echo_.port()));
}

class DanteTest : public ProxyServerTest {
 protected:
  // Starts dante requiring the user vexoproxy with the password s3cret. The
  // user exists only in a private mount namespace of the server.
  void StartDante() {
    std::string danted = FindProgram("danted");
    ASSERT_FALSE(danted.empty())
        << "danted is missing: run scripts/install_deps.sh";
    std::string unshare = FindProgram("unshare");
    ASSERT_FALSE(unshare.empty()) << "unshare is missing (util-linux)";
    ASSERT_EQ(0u, geteuid()) << "dante's user check needs root";
    std::string out;
    ASSERT_EQ(0, RunCommand("openssl passwd -6 s3cret", &out, false));
    out.erase(out.find_last_not_of("\r\n") + 1);
    ASSERT_EQ(0, RunCommand("cp /etc/passwd " + dir_.File("passwd") +
                                " && cp /etc/shadow " + dir_.File("shadow"),
                            nullptr));
    std::string passwd = dir_.Read("passwd");
    std::string shadow = dir_.Read("shadow");
    dir_.Write("passwd",
               passwd + "vexoproxy:x:4242:4242::/nonexistent:/bin/false\n");
    dir_.Write("shadow", shadow + "vexoproxy:" + out + ":19000:0:99999:7:::\n");
    port_ = tls_test::FreePort();
    dir_.Write("danted.conf",
               "logoutput: stderr\n"
               "internal: 127.0.0.1 port = " +
                   std::to_string(port_) +
                   "\n"
                   "external: 127.0.0.1\n"
                   "socksmethod: username\n"
                   "clientmethod: none\n"
                   "user.privileged: root\n"
                   "user.unprivileged: nobody\n"
                   "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                   "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 "
                   "command: connect udpassociate udpreply }\n");
    dir_.Write("run.sh", "mount --bind " + dir_.File("passwd") +
                             " /etc/passwd && "
                             "mount --bind " +
                             dir_.File("shadow") +
                             " /etc/shadow && "
                             "exec " +
                             danted + " -f " + dir_.File("danted.conf") +
                             " -N 1\n");
    ASSERT_TRUE(
        dante_.Start({unshare, "--mount", "/bin/sh", dir_.File("run.sh")}));
    ASSERT_TRUE(dante_.WaitForOutput("running")) << dante_.Output();
    ASSERT_TRUE(tls_test::WaitForTcpPort(port_)) << dante_.Output();
  }

  AsyncSocksProxySocket* NewSocket(const std::string& password, int command) {
    return new AsyncSocksProxySocket(
        ss_.CreateEventSocket(AF_INET, SOCK_STREAM),
        SocketAddress("127.0.0.1", port_), "vexoproxy", password, command);
  }

  ChildProcess dante_;
  int port_ = 0;
};

class BoundAddress : public SignalReceiver {
 public:
  void OnBound(AsyncSocksProxySocket*, const SocketAddress& address) {
    bound = address;
  }
  SocketAddress bound;
};

TEST_F(DanteTest, ConnectWithUserNameAndPassword) {
  StartDante();
  std::unique_ptr<AsyncSocksProxySocket> socket(
      NewSocket("s3cret", AsyncSocksProxySocket::kCmdConnect));
  ExpectTunnel(socket.get(), echo_.port());
  EXPECT_EQ(AsyncSocksProxySocket::kSocksTunnel, socket->socks_state());
}

TEST_F(DanteTest, WrongPasswordIsRefused) {
  StartDante();
  std::unique_ptr<AsyncSocksProxySocket> socket(
      NewSocket("guess", AsyncSocksProxySocket::kCmdConnect));
  EXPECT_EQ(EACCES, ExpectRefused(socket.get(), echo_.port()));
}

TEST_F(DanteTest, UdpAssociateRelaysDatagrams) {
  StartDante();
  // A UDP echo on 127.0.0.1.
  int echo_fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in echo_addr = {};
  echo_addr.sin_family = AF_INET;
  echo_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(echo_addr);
  ASSERT_EQ(0, bind(echo_fd, reinterpret_cast<sockaddr*>(&echo_addr),
                    sizeof(echo_addr)));
  getsockname(echo_fd, reinterpret_cast<sockaddr*>(&echo_addr), &len);
  timeval tv = {20, 0};
  setsockopt(echo_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  std::thread echo([echo_fd] {
    char buf[512];
    sockaddr_in from;
    socklen_t from_len = sizeof(from);
    ssize_t n = recvfrom(echo_fd, buf, sizeof(buf), 0,
                         reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n > 0)
      sendto(echo_fd, buf, n, 0, reinterpret_cast<sockaddr*>(&from), from_len);
  });

  std::unique_ptr<AsyncSocksProxySocket> control(
      NewSocket("s3cret", AsyncSocksProxySocket::kCmdUdpAssociate));
  BoundAddress bound;
  control->SignalProxyBound.Connect(&bound, &BoundAddress::OnBound);
  ASSERT_EQ(0, control->Connect(SocketAddress("127.0.0.1", 0)));
  ASSERT_TRUE(PumpUntil([&] { return !bound.bound.IsNil(); }))
      << dante_.Output();
  EXPECT_EQ(Socket::CS_CONNECTED, control->GetState());

  // One datagram through the relay with the SOCKS5 UDP header.
  int client_fd = socket(AF_INET, SOCK_DGRAM, 0);
  setsockopt(client_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  sockaddr_in relay = {};
  relay.sin_family = AF_INET;
  relay.sin_port = htons(bound.bound.port());
  relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string datagram("\x00\x00\x00\x01", 4);
  datagram.append(reinterpret_cast<const char*>(&echo_addr.sin_addr), 4);
  datagram.append(reinterpret_cast<const char*>(&echo_addr.sin_port), 2);
  datagram += "relayed";
  ASSERT_EQ(static_cast<ssize_t>(datagram.size()),
            sendto(client_fd, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<sockaddr*>(&relay), sizeof(relay)));
  char reply[512];
  ssize_t n = recv(client_fd, reply, sizeof(reply), 0);
  ASSERT_GT(n, 10) << dante_.Output();
  EXPECT_EQ("relayed", std::string(reply + 10, n - 10));
  echo.join();
  close(client_fd);
  close(echo_fd);
}

}  // namespace
}  // namespace rtc
