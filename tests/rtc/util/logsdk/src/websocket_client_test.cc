#include "rtc/util/logsdk/src/websocket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/rtc/util/logsdk/src/report_server_peer.h"

namespace vexo {
namespace {

using report_server_peer::ReportServer;

// Counts the callbacks of one client.
class Events {
 public:
  void Attach(WebSocketClient* client) {
    client->SetOpenCallback([this](int32_t code) { Add(&opened_, code); });
    client->SetFailCallback([this](int32_t code) { Add(&failed_, code); });
    client->SetCloseCallback([this](int32_t code) { Add(&closed_, code); });
    client->SetMessageCallback([this](int32_t code, const std::string& m) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(m);
      codes_ |= code;
      changed_.notify_all();
    });
  }
  bool WaitOpened() {
    return Wait([this] { return opened_ > 0; });
  }
  bool WaitFailed() {
    return Wait([this] { return failed_ > 0; });
  }
  int failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }
  int closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }
  bool WaitClosed() {
    return Wait([this] { return closed_ > 0; });
  }
  // Closed or failed.
  bool WaitEnded() {
    return Wait([this] { return closed_ + failed_ > 0; });
  }
  bool WaitMessages(size_t n) {
    return Wait([this, n] { return messages_.size() >= n; });
  }
  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  int codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }

 private:
  void Add(int* counter, int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++*counter;
    codes_ |= code;
    changed_.notify_all();
  }
  template <typename Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), pred);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  int opened_ = 0, failed_ = 0, closed_ = 0, codes_ = 0;
  std::vector<std::string> messages_;
};

// A TCP listener on 127.0.0.1 (port from the kernel) that accepts one
// connection and answers nothing: a TLS handshake to it stalls until the
// listener ends its side of the stream.
class StallingListener {
 public:
  StallingListener() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listen_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listen_fd_, 1) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) !=
            0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~StallingListener() {
    if (peer_fd_ >= 0)
      close(peer_fd_);
    if (listen_fd_ >= 0)
      close(listen_fd_);
  }
  int port() const { return port_; }
  // Accepts the connection and waits for its first octets (the client's
  // hello): the attempt is then in its handshake.
  bool AcceptHello() {
    if (!WaitReadable(listen_fd_))
      return false;
    peer_fd_ = accept(listen_fd_, nullptr, nullptr);
    char buffer[4096];
    return peer_fd_ >= 0 && WaitReadable(peer_fd_) &&
           read(peer_fd_, buffer, sizeof(buffer)) > 0;
  }
  // Ends the listener's side; true once the client closed its socket, which
  // it does after its fail handler has run.
  bool EndAndWaitForClose() {
    shutdown(peer_fd_, SHUT_WR);
    char buffer[4096];
    while (WaitReadable(peer_fd_)) {
      if (read(peer_fd_, buffer, sizeof(buffer)) <= 0)
        return true;
    }
    return false;
  }

 private:
  static bool WaitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 30000) == 1;
  }
  int listen_fd_ = -1;
  int peer_fd_ = -1;
  int port_ = 0;
};

// A TCP relay on 127.0.0.1 (port from the kernel) to a port of 127.0.0.1:
// it accepts one connection and holds it unanswered until Release, then
// relays both ways on a thread of its own until either side ends.
class HeldRelay {
 public:
  explicit HeldRelay(int target_port) : target_port_(target_port) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listen_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listen_fd_, 1) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) !=
            0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~HeldRelay() {
    if (relay_.joinable())
      relay_.join();
    for (int fd : {client_fd_, server_fd_, listen_fd_}) {
      if (fd >= 0)
        close(fd);
    }
  }
  int port() const { return port_; }
  // Accepts the client's connection (without reading from it).
  bool Accept() {
    pollfd entry{listen_fd_, POLLIN, 0};
    if (poll(&entry, 1, 30000) != 1)
      return false;
    client_fd_ = accept(listen_fd_, nullptr, nullptr);
    return client_fd_ >= 0;
  }
  // Connects to the target and relays from now on.
  bool Release() {
    server_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(target_port_));
    if (server_fd_ < 0 ||
        connect(server_fd_, reinterpret_cast<sockaddr*>(&address),
                sizeof(address)) != 0)
      return false;
    relay_ = std::thread([this] { Relay(); });
    return true;
  }
  // True once either side ended the relayed connection (within 30 s);
  // false at once when `or_else` holds.
  bool WaitEnded(const std::function<bool()>& or_else) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return ended_ || or_else();
    }) && ended_;
  }
  void Notify() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }

 private:
  void Relay() {
    char buffer[16384];
    for (;;) {
      pollfd entries[2] = {{client_fd_, POLLIN, 0}, {server_fd_, POLLIN, 0}};
      if (poll(entries, 2, 30000) <= 0)
        return;
      for (int i = 0; i < 2; ++i) {
        if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        ssize_t n = read(entries[i].fd, buffer, sizeof(buffer));
        if (n <= 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          ended_ = true;
          changed_.notify_all();
          return;
        }
        int to = i == 0 ? server_fd_ : client_fd_;
        if (write(to, buffer, static_cast<size_t>(n)) != n)
          return;
      }
    }
  }
  int target_port_;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  int server_fd_ = -1;
  int port_ = 0;
  std::thread relay_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

class WebSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << "openssl failed: " << log;
    std::string error;
    ASSERT_TRUE(server_.Start(ca_, "dev-1", 0, 0, &error)) << error;
    AsyncHttpClientFactory::SetDefaultCaFileForTesting(ca_.ca_file());
  }
  void TearDown() override {
    AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  }

  // The report server's check headers for device "dev-1".
  void AddCheckHeaders(WebSocketClient* client) {
    client->AddHeader("random", "12345");
    client->AddHeader("msg", logsdk::Md5Hex("12345dev-1"));
  }
  std::string Url(const std::string& host) {
    return "wss://" + host + ":" + std::to_string(server_.port()) + "/report";
  }

  https_test_peer::TempDir dir_;
  https_test_peer::TestCa ca_{dir_};
  ReportServer server_;
  std::atomic<int> late_opens_{0};
};

// Headers go out in ascending name order and stay for later connections; a
// "host" header stands as the Host field, and the certificate is checked
// against it while the URL names the address (the cloud-proxy mode).
TEST_F(WebSocketClientTest, HostHeaderNamesTheCertifiedHost) {
  WebSocketClient client;
  Events events;
  events.Attach(&client);
  EXPECT_EQ("WebSocket++/0.8.1", client.GetUserAgent());
  client.AddHeader("msg", "replaced below");
  client.AddHeader("host", "localhost:" + std::to_string(server_.port()));
  AddCheckHeaders(&client);
  client.SetTimeout(3000);
  ASSERT_TRUE(client.Connect(Url("127.0.0.1")));
  EXPECT_EQ("/report", client.GetResource());
  ASSERT_TRUE(events.WaitOpened()) << server_.Output();
  EXPECT_EQ(WebSocketState::kOpen, client.state());
  ASSERT_TRUE(server_.WaitFor("CONNECT "));
  const std::string out = server_.Output();
  EXPECT_NE(std::string::npos, out.find("CONNECT host=localhost:" +
                                        std::to_string(server_.port())))
      << out;
  // websocketpp keeps the handshake fields in name order.
  EXPECT_NE(std::string::npos, out.find(",host,msg,random,")) << out;

  // Text and binary messages reach the message callback alike, with 0.
  server_.Command("push 10 0000000000000001");
  ASSERT_TRUE(events.WaitMessages(1));
  EXPECT_EQ(0, events.codes());

  // Close twice: the second call finds the state closing and does nothing.
  EXPECT_TRUE(client.Close("bye"));
  EXPECT_TRUE(client.Close("again"));
  ASSERT_TRUE(events.WaitClosed());
  EXPECT_EQ(WebSocketState::kClosed, client.state());
  EXPECT_TRUE(client.CheckAlive(Url("localhost")));
}

// The caller's Close meets the server's close of the same connection: the
// connection ends once, reported by one close or fail callback, in every
// round. (Under ThreadSanitizer this catches a close that touches the
// connection from the caller's thread while the worker tears it down.)
TEST_F(WebSocketClientTest, CloseWhileTheServerClosesEndsOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WebSocketClient client;
    Events events;
    events.Attach(&client);
    client.AddHeader("host", "localhost:" + std::to_string(server_.port()));
    AddCheckHeaders(&client);
    ASSERT_TRUE(client.Connect(Url("127.0.0.1")));
    ASSERT_TRUE(events.WaitOpened()) << server_.Output();
    server_.Command("close");
    EXPECT_TRUE(client.Close("bye"));
    ASSERT_TRUE(events.WaitEnded());
    ASSERT_TRUE(server_.WaitFor("CLOSED", round + 1));
    EXPECT_EQ(WebSocketState::kClosed, client.state());
    EXPECT_EQ(1, events.closed() + events.failed());
  }
}

// The address alone does not match a certificate for "localhost"; an
// unknown CA is refused as well.
TEST_F(WebSocketClientTest, WrongHostOrUnknownCaFails) {
  {
    WebSocketClient client;
    Events events;
    events.Attach(&client);
    AddCheckHeaders(&client);
    ASSERT_TRUE(client.Connect(Url("127.0.0.1")));
    EXPECT_TRUE(events.WaitFailed());
    EXPECT_EQ(WebSocketState::kClosed, client.state());
  }
  AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  WebSocketClient client;
  Events events;
  events.Attach(&client);
  AddCheckHeaders(&client);
  ASSERT_TRUE(client.Connect(Url("localhost")));
  EXPECT_TRUE(events.WaitFailed());
  EXPECT_EQ(std::string::npos, server_.Output().find("CONNECT "));
}

// The heartbeat on the injected clock: a send 30000 ms after the open goes
// out, one 30001 ms after closes the connection and fails.
TEST_F(WebSocketClientTest, HeartbeatAt30000And30001) {
  WebSocketClient client;
  // Without a connection, a send fails without the heartbeat test.
  EXPECT_FALSE(client.Send("x"));
  std::atomic<int64_t> now{1000000};
  client.SetClockForTesting([&now] { return now.load(); });
  Events events;
  events.Attach(&client);
  AddCheckHeaders(&client);
  ASSERT_TRUE(client.Connect(Url("localhost")));
  ASSERT_TRUE(events.WaitOpened());
  now += 30000;
  ASSERT_TRUE(
      client.Send(std::string("\x01\x00\x00\x09\x00\x00\x00\x01\x02", 9)));
  ASSERT_TRUE(server_.WaitFor("FRAME 2 1"));
  now += 1;
  EXPECT_FALSE(
      client.Send(std::string("\x01\x00\x00\x09\x00\x00\x00\x02\x02", 9)));
  ASSERT_TRUE(server_.WaitFor("CLOSED"));
  EXPECT_TRUE(events.WaitClosed());
  EXPECT_EQ(std::string::npos, server_.Output().find("FRAME 2 2"));
}

// Destroyed from its own open callback, on its worker: the destructor
// cannot join the worker, which leaves the endpoint's run after that
// callback and frees the endpoint itself (the connection then ends at the
// server). Before, the worker went on inside the freed endpoint (ASan).
TEST_F(WebSocketClientTest, DestroyedFromItsOwnCallback) {
  auto* client = new WebSocketClient();
  std::mutex mutex;
  std::condition_variable changed;
  bool connect_returned = false;
  bool destroyed = false;
  AddCheckHeaders(client);
  client->SetOpenCallback([&, client](int32_t) {
    {
      // The caller's Connect holds the client until it returns.
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return connect_returned; });
    }
    delete client;
    std::lock_guard<std::mutex> lock(mutex);
    destroyed = true;
    changed.notify_all();
  });
  const bool started = client->Connect(Url("localhost"));
  {
    std::lock_guard<std::mutex> lock(mutex);
    connect_returned = true;
    changed.notify_all();
  }
  ASSERT_TRUE(started);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] {
      return destroyed;
    })) << server_.Output();
  }
  EXPECT_TRUE(server_.WaitFor("CLOSED")) << server_.Output();
}

// A first attempt stalls in its TLS handshake, a second Connect opens, and
// then the first fails late. That failure belongs to an abandoned attempt:
// the open connection stays current (state, Send, Close) and no fail
// callback runs. Before, it cleared the open connection's state.
TEST_F(WebSocketClientTest, LateFailureOfAbandonedAttemptIsIgnored) {
  StallingListener stalling;
  ASSERT_NE(0, stalling.port());
  WebSocketClient client;
  Events events;
  events.Attach(&client);
  AddCheckHeaders(&client);
  ASSERT_TRUE(client.Connect(
      "wss://127.0.0.1:" + std::to_string(stalling.port()) + "/report"));
  ASSERT_TRUE(stalling.AcceptHello());
  ASSERT_TRUE(client.Connect(Url("localhost")));
  ASSERT_TRUE(events.WaitOpened()) << server_.Output();
  ASSERT_TRUE(stalling.EndAndWaitForClose());
  EXPECT_EQ(0, events.failed());
  EXPECT_EQ(WebSocketState::kOpen, client.state());
  ASSERT_TRUE(
      client.Send(std::string("\x01\x00\x00\x09\x00\x00\x00\x01\x02", 9)));
  EXPECT_TRUE(server_.WaitFor("FRAME 2 1")) << server_.Output();
  EXPECT_TRUE(client.Close("done"));
  EXPECT_TRUE(events.WaitClosed());
  EXPECT_EQ(WebSocketState::kClosed, client.state());
  EXPECT_EQ(0, events.failed());
}

// A first attempt is held before its handshake, a second Connect opens, and
// then the first opens late. That open belongs to an abandoned attempt: the
// client closes it, no second open callback runs, and the connection that
// opened first stays current. Before, the late open became the current
// connection and reported a second open.
TEST_F(WebSocketClientTest, LateOpenOfAbandonedAttemptIsClosed) {
  HeldRelay relay(server_.port());
  ASSERT_NE(0, relay.port());
  WebSocketClient client;
  Events events;
  events.Attach(&client);
  AddCheckHeaders(&client);
  ASSERT_TRUE(client.Connect("wss://localhost:" + std::to_string(relay.port()) +
                             "/report"));
  ASSERT_TRUE(relay.Accept());
  ASSERT_TRUE(client.Connect(Url("localhost")));
  ASSERT_TRUE(events.WaitOpened()) << server_.Output();
  client.SetOpenCallback([&](int32_t) {
    late_opens_.fetch_add(1);
    relay.Notify();
  });
  ASSERT_TRUE(relay.Release());
  EXPECT_TRUE(relay.WaitEnded([&] { return late_opens_.load() > 0; }))
      << server_.Output();
  EXPECT_EQ(0, late_opens_.load());
  EXPECT_EQ(0, events.failed());
  EXPECT_EQ(WebSocketState::kOpen, client.state());
  ASSERT_TRUE(
      client.Send(std::string("\x01\x00\x00\x09\x00\x00\x00\x01\x02", 9)));
  EXPECT_TRUE(server_.WaitFor("FRAME 2 1")) << server_.Output();
  EXPECT_TRUE(client.Close("done"));
  EXPECT_TRUE(events.WaitClosed());
  EXPECT_EQ(WebSocketState::kClosed, client.state());
}

// Proxy hosts get "http://" once, unless they hold "http" anywhere.
TEST(WebSocketClientProxyTest, ProxyUrlPrefixes) {
  const struct {
    const char* host;
    const char* stored;
  } kCases[] = {
      {"proxy.example", "http://proxy.example"},
      {"http://proxy.example", "http://proxy.example"},
      {"https://proxy.example", "https://proxy.example"},
      {"myhttpproxy", "myhttpproxy"},
      {"abc", "http://abc"},
  };
  for (const auto& c : kCases) {
    WebSocketClient client;
    WebSocketProxyInfo proxy;
    proxy.host = c.host;
    proxy.port = 8080;
    client.SetProxy(proxy);
    ASSERT_TRUE(client.CreateConnection("wss://localhost:1/report")) << c.host;
    EXPECT_EQ(c.stored, client.ProxyHost()) << c.host;
    ASSERT_TRUE(client.CreateConnection("wss://localhost:1/report"));
    EXPECT_EQ(c.stored, client.ProxyHost()) << c.host;  // once only
  }
  WebSocketClient client;
  EXPECT_FALSE(client.Connect("not a url"));
}

// Through squid on 127.0.0.1: a CONNECT tunnel, with and without Basic
// credentials; wrong credentials fail.
TEST_F(WebSocketClientTest, TunnelThroughSquid) {
  for (bool auth : {false, true}) {
    https_test_peer::TempDir squid_dir;
    https_test_peer::Squid squid(squid_dir);
    std::string error;
    ASSERT_TRUE(squid.Start(auth, &error)) << error;
    for (bool right : {true, false}) {
      if (!auth && !right)
        continue;
      WebSocketClient client;
      Events events;
      events.Attach(&client);
      AddCheckHeaders(&client);
      WebSocketProxyInfo proxy;
      proxy.host = "127.0.0.1";
      proxy.port = static_cast<uint32_t>(squid.port());
      if (auth) {
        proxy.username = "alice";
        proxy.password = right ? "wonderland" : "looking-glass";
      }
      client.SetProxy(proxy);
      ASSERT_TRUE(client.Connect(Url("localhost")));
      if (right)
        EXPECT_TRUE(events.WaitOpened()) << auth;
      else
        EXPECT_TRUE(events.WaitFailed());
    }
  }
}

}  // namespace
}  // namespace vexo
