#include "base/rtc/async_resolver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/rtc/net_helpers.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"

namespace rtc {
namespace {

constexpr int kResolverTimeoutMs = 10000;

class ResolverTest : public testing::Test, public SignalReceiver {
 protected:
  ResolverTest() : scope_(&ss_) {}

  bool PumpUntil(const std::function<bool()>& done) {
    const int64_t deadline = TimeMillis() + kResolverTimeoutMs;
    while (!done()) {
      if (TimeMillis() > deadline)
        return false;
      Thread::Current()->ProcessMessages(10);
    }
    return true;
  }

 public:
  void OnResolved(HostResolver* resolver) {
    ++resolved_;
    last_ = resolver;
  }

 protected:
  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
  int resolved_ = 0;
  HostResolver* last_ = nullptr;
};

TEST_F(ResolverTest, LiteralResolvesToItself) {
  struct {
    const char* host;
    int family;
  } cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
  for (const auto& c : cases) {
    resolved_ = 0;
    AsyncHostResolver* resolver = new AsyncHostResolver();
    resolver->SignalResolved.Connect(this, &ResolverTest::OnResolved);
    EXPECT_EQ(-1, resolver->GetError());
    resolver->Start(SocketAddress(c.host, 3478));
    ASSERT_TRUE(PumpUntil([&] { return resolved_ > 0; })) << c.host;
    EXPECT_EQ(1, resolved_);
    EXPECT_EQ(resolver, last_);
    EXPECT_EQ(0, resolver->GetError());
    SocketAddress out;
    ASSERT_TRUE(resolver->GetResolvedAddress(c.family, &out)) << c.host;
    EXPECT_EQ(SocketAddress(c.host, 3478), out);
    EXPECT_EQ(c.host, out.hostname());
    // No result of the other family.
    int other = c.family == AF_INET ? AF_INET6 : AF_INET;
    EXPECT_FALSE(resolver->GetResolvedAddress(other, &out));
    resolver->Destroy(false);
  }
}

TEST_F(ResolverTest, LocalhostResolvesToLoopback) {
  AsyncHostResolver* resolver = new AsyncHostResolver();
  resolver->SignalResolved.Connect(this, &ResolverTest::OnResolved);
  resolver->Start(SocketAddress("localhost", 80));
  ASSERT_TRUE(PumpUntil([&] { return resolved_ > 0; }));
  ASSERT_EQ(0, resolver->GetError());
  ASSERT_FALSE(resolver->addresses().empty());
  for (const IPAddress& ip : resolver->addresses())
    EXPECT_TRUE(IPIsLoopback(ip)) << ip.ToString();
  SocketAddress out;
  const int family = resolver->addresses().front().family();
  ASSERT_TRUE(resolver->GetResolvedAddress(family, &out));
  EXPECT_EQ("localhost", out.hostname());
  EXPECT_EQ(80, out.port());
  EXPECT_TRUE(IPIsLoopback(out.ipaddr()));
  resolver->Destroy(true);
}

class TrackedResolver : public AsyncHostResolver {
 public:
  explicit TrackedResolver(bool* deleted) : deleted_(deleted) {}

 protected:
  ~TrackedResolver() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST_F(ResolverTest, DestroyWithoutWaitWhileResolving) {
  bool deleted = false;
  AsyncHostResolver* resolver = new TrackedResolver(&deleted);
  resolver->SignalResolved.Connect(this, &ResolverTest::OnResolved);
  resolver->Start(SocketAddress("localhost", 80));
  resolver->Destroy(false);
  // The object goes away by itself once the lookup has reported back; the
  // late report may still reach its former user, who ignores it.
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  EXPECT_LE(resolved_, 1);
}

TEST(NetHelpersTest, ResolveHostnameLiteralAndFailure) {
  std::vector<IPAddress> addresses;
  ASSERT_EQ(0, ResolveHostname("127.0.0.1", AF_INET, &addresses));
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(GetLoopbackIP(AF_INET), addresses[0]);
  // An IPv4 literal has no IPv6 results.
  int err = ResolveHostname("127.0.0.1", AF_INET6, &addresses);
  EXPECT_TRUE(err != 0 || addresses.empty());
  // An invalid name fails without a lookup on the network.
  EXPECT_NE(0, ResolveHostname("", AF_UNSPEC, &addresses));
  EXPECT_TRUE(addresses.empty());
}

TEST(NetHelpersTest, TransportHeaderSize) {
  struct {
    const char* protocol;
    int size;
  } cases[] = {{"tcp", 20}, {"ssltcp", 20}, {"udp", 8}, {"TCP", 8}, {"", 8}};
  for (const auto& c : cases)
    EXPECT_EQ(c.size, TransportHeaderSize(c.protocol)) << c.protocol;
}

class ConnectListener : public SignalReceiver {
 public:
  void OnConnect(Socket*) { ++connects; }
  void OnClose(Socket*, int error) {
    ++closes;
    close_error = error;
  }
  void OnRead(Socket*) { ++reads; }
  int connects = 0;
  int closes = 0;
  int reads = 0;
  int close_error = 0;
};

TEST_F(ResolverTest, SocketConnectsToHostName) {
  std::unique_ptr<Socket> listener(ss_.CreateEventSocket(AF_INET, SOCK_STREAM));
  ASSERT_EQ(0, listener->Bind(SocketAddress("127.0.0.1", 0)));
  ASSERT_EQ(0, listener->Listen(1));
  ConnectListener listen_events;
  listener->SignalReadEvent.Connect(&listen_events, &ConnectListener::OnRead);

  std::unique_ptr<Socket> client(ss_.CreateEventSocket(AF_INET, SOCK_STREAM));
  ConnectListener events;
  client->SignalConnectEvent.Connect(&events, &ConnectListener::OnConnect);
  client->SignalCloseEvent.Connect(&events, &ConnectListener::OnClose);
  SocketAddress by_name("localhost", listener->GetLocalAddress().port());
  ASSERT_TRUE(by_name.IsUnresolvedIP());
  EXPECT_EQ(0, client->Connect(by_name));
  EXPECT_EQ(Socket::CS_CONNECTING, client->GetState());
  ASSERT_TRUE(PumpUntil([&] { return events.connects + events.closes > 0; }));
  EXPECT_EQ(1, events.connects) << "close error " << events.close_error;
  EXPECT_EQ(Socket::CS_CONNECTED, client->GetState());
  ASSERT_TRUE(PumpUntil([&] { return listen_events.reads > 0; }));
  std::unique_ptr<Socket> accepted(listener->Accept(nullptr));
  EXPECT_TRUE(accepted);
}

}  // namespace
}  // namespace rtc
