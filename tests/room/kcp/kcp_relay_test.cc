// Two KCP conversations of one session talk over real UDP sockets through the
// impairment relay on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "room/kcp/kcp_session.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"

namespace vexo {
namespace kcp_relay_test {

// A UDP socket on 127.0.0.1 whose datagrams go to one conversation.
class UdpEndpoint {
 public:
  UdpEndpoint() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~UdpEndpoint() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }
  void Listen(KcpSession* session, KcpHandle handle) {
    thread_ = std::thread([this, session, handle] {
      char buf[65536];
      while (!stop_) {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, 5) <= 0)
          continue;
        ssize_t n = recv(fd_, buf, sizeof(buf), 0);
        if (n > 0)
          session->InputData(handle, std::vector<char>(buf, buf + n));
      }
    });
  }
  void SendTo(uint16_t port, const char* data, size_t len) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(fd_, data, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct RelayCase {
  double loss;
  bool reliable;
  bool ordered;
};

class KcpRelayTest : public ::testing::TestWithParam<RelayCase> {};

TEST_P(KcpRelayTest, MessagesCrossTheImpairedPath) {
  const RelayCase c = GetParam();
  // The session outlives the endpoints that feed it; the conversations are
  // closed (below) before the endpoints go.
  KcpSession session(KcpSessionConfig{});
  UdpEndpoint server_end;
  UdpEndpoint client_end;
  vexo_test::UdpRelayConfig relay_config;
  relay_config.loss = c.loss;
  relay_config.duplicate = 0.03;
  relay_config.reorder = 0.05;
  relay_config.delay_ms = 5;
  relay_config.jitter_ms = 5;
  relay_config.seed = 11;
  relay_config.server_port = server_end.port();
  vexo_test::UdpImpairmentRelay relay(relay_config);
  ASSERT_TRUE(relay.ok());

  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::string> received;
  std::atomic<int> settled{0};
  std::atomic<int> acknowledged{0};
  KcpOptions options;
  options.conversation_id = 13;
  options.reliable = c.reliable;
  options.ordered = c.ordered;
  options.skip_wait = 100;
  KcpHandle server = session.CreateKcp(
      [&](const char* d, size_t n) {
        server_end.SendTo(relay.back_port(), d, n);
      },
      [&](const char* d, size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        received.emplace_back(d, n);
        cond.notify_all();
      },
      options);
  KcpHandle client = session.CreateKcp(
      [&](const char* d, size_t n) {
        client_end.SendTo(relay.front_port(), d, n);
      },
      [](const char*, size_t) {}, options);
  ASSERT_NE(nullptr, server);
  ASSERT_NE(nullptr, client);
  struct Closer {
    KcpSession* session;
    KcpHandle a;
    KcpHandle b;
    ~Closer() {
      session->CloseKcp(a);
      session->CloseKcp(b);
    }
  } closer{&session, client, server};
  server_end.Listen(&session, server);
  client_end.Listen(&session, client);

  std::vector<std::string> messages;
  for (int i = 0; i < 120; ++i) {
    std::string m = std::to_string(i) + "|";
    m.resize(1200 + (i % 3) * 1500, static_cast<char>('a' + i % 26));
    messages.push_back(m);
  }
  for (const std::string& m : messages) {
    session.SendData(client, std::vector<char>(m.begin(), m.end()),
                     [&](bool acked, int32_t, int32_t) {
                       if (acked)
                         ++acknowledged;
                     });
    // Paces the sender a little so that unreliable modes are not flooded.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (c.reliable) {
      ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(60), [&] {
        return received.size() >= messages.size();
      }));
    } else {
      // Unreliable: wait until the sender has settled every message.
      lock.unlock();
      for (int i = 0; i < 600 && session.RunOnWorkerForTesting([&] {
             settled = client->nsnd_buf + client->nsnd_que == 0 ? 1 : 0;
           }) && settled.load() == 0;
           ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      lock.lock();
    }
  }
  std::vector<std::string> got;
  {
    std::lock_guard<std::mutex> lock(mutex);
    got = received;
  }
  if (c.reliable) {
    EXPECT_EQ(messages, got);
    EXPECT_GT(relay.counts().forwarded, 0u);
    // Every message is acknowledged on a later tick.
    for (int i = 0; i < 600 && acknowledged.load() < 120; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(120, acknowledged.load());
  } else {
    std::set<std::string> seen;
    size_t cursor = 0;
    for (const std::string& m : got) {
      EXPECT_TRUE(seen.insert(m).second) << "delivered twice";
      bool known = false;
      for (const std::string& s : messages)
        known = known || s == m;
      EXPECT_TRUE(known) << "corrupt message";
      if (c.ordered) {
        while (cursor < messages.size() && messages[cursor] != m)
          ++cursor;
        EXPECT_LT(cursor, messages.size()) << "out of order";
      }
    }
    EXPECT_GT(got.size(), messages.size() / 3);
  }
  vexo_test::UdpRelayCounts counts = relay.counts();
  if (c.loss > 0) {
    EXPECT_GT(counts.lost, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(LossAndMode,
                         KcpRelayTest,
                         ::testing::Values(RelayCase{0.0, true, true},
                                           RelayCase{0.05, true, true},
                                           RelayCase{0.20, true, true},
                                           RelayCase{0.05, false, true},
                                           RelayCase{0.20, false, true},
                                           RelayCase{0.05, false, false},
                                           RelayCase{0.20, false, false}));

TEST(UdpImpairmentRelayTest, StopsByItselfWhenIdle) {
  vexo_test::UdpRelayConfig config;
  config.idle_stop_ms = 50;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  for (int i = 0; i < 400 && relay.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(relay.running());
}

}  // namespace kcp_relay_test
}  // namespace vexo
