// The ICMP pinger: the echo reply check on built datagrams, and real pings
// on loopback, in a network namespace of this process where the datagram
// path (ping_group_range open) and the raw path (closed) are both taken, and
// to a silent host (nftables dropping the replies), and to a responder of
// the test's own that answers a probe only after it timed out. Debian's ping
// is the oracle of the round trips.
#include "base/engine/icmp_pinger.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vexo {
namespace icmp_pinger_test_unit {

constexpr uint16_t kId = 0x1234;

std::vector<uint8_t> Echo(int type,
                          uint16_t id,
                          uint16_t seq,
                          uint16_t id2,
                          uint16_t seq2) {
  std::vector<uint8_t> p(20, 0);
  p[0] = static_cast<uint8_t>(type);
  p[4] = id >> 8;
  p[5] = id & 0xff;
  p[6] = seq >> 8;
  p[7] = seq & 0xff;
  int64_t sent = 123456;
  std::memcpy(&p[8], &sent, 8);
  p[16] = id2 >> 8;
  p[17] = id2 & 0xff;
  p[18] = seq2 >> 8;
  p[19] = seq2 & 0xff;
  return p;
}

std::vector<uint8_t> WithIp(std::vector<uint8_t> icmp,
                            int version = 4,
                            int protocol = 1) {
  std::vector<uint8_t> p(20, 0);
  p[0] = static_cast<uint8_t>((version << 4) | 5);
  p[9] = static_cast<uint8_t>(protocol);
  p.insert(p.end(), icmp.begin(), icmp.end());
  return p;
}

TEST(IcmpPingerReplyTest, Table) {
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
    bool with_header;
    bool accepted;
  };
  std::vector<uint8_t> short_raw = WithIp(Echo(0, kId, 9, kId, 9));
  short_raw.resize(39);
  std::vector<uint8_t> short_datagram = Echo(0, kId, 9, kId, 9);
  short_datagram.resize(19);
  const Case cases[] = {
      {"datagram reply", Echo(0, kId, 9, kId, 9), false, true},
      {"raw reply", WithIp(Echo(0, kId, 9, kId, 9)), true, true},
      {"other identifier", WithIp(Echo(0, kId + 1, 9, kId + 1, 9)), true,
       false},
      {"copy differs", WithIp(Echo(0, kId, 9, kId, 8)), true, false},
      {"echo request", WithIp(Echo(8, kId, 9, kId, 9)), true, false},
      {"IPv6 version", WithIp(Echo(0, kId, 9, kId, 9), 6), true, false},
      {"not ICMP", WithIp(Echo(0, kId, 9, kId, 9), 4, 17), true, false},
      {"raw too short", short_raw, true, false},
      {"datagram too short", short_datagram, false, false},
  };
  for (const Case& c : cases) {
    uint16_t sequence = 0;
    int64_t sent = 0;
    EXPECT_EQ(IcmpPinger::CheckEchoReply(c.datagram.data(), c.datagram.size(),
                                         c.with_header, kId, &sequence, &sent),
              c.accepted)
        << c.what;
    if (c.accepted) {
      EXPECT_EQ(sequence, 9);
      EXPECT_EQ(sent, 123456);
    }
  }
}

bool Root() {
  return geteuid() == 0;
}

std::future<IcmpPingResult> Ping(IcmpPinger* pinger,
                                 const std::string& host,
                                 int32_t count,
                                 int32_t interval,
                                 int32_t timeout) {
  auto promise = std::make_shared<std::promise<IcmpPingResult>>();
  pinger->Ping({host, count, interval, timeout},
               [promise](const IcmpPingResult& r) { promise->set_value(r); });
  return promise->get_future();
}

bool Shell(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe)
    return text;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe))
    text += buffer;
  pclose(pipe);
  return text;
}

// A namespace of this process with its loopback up.
class PingNamespace {
 public:
  PingNamespace() : name_("pgr" + std::to_string(getpid())) {}
  ~PingNamespace() {
    if (created_)
      Shell("ip netns del " + name_);
  }
  bool Create() {
    created_ = Shell("ip netns add " + name_);
    return created_ && Shell(Exec() + "ip link set lo up");
  }
  std::string Exec() const { return "ip netns exec " + name_ + " "; }
  // Runs `body` on a thread inside the namespace; threads it starts stay
  // there.
  void Inside(const std::function<void()>& body) {
    std::thread thread([&] {
      int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
      close(fd);
      body();
    });
    thread.join();
  }

 private:
  std::string name_;
  bool created_ = false;
};

class IcmpPingerNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Root())
      GTEST_SKIP() << "namespaces and raw ICMP sockets need root";
    if (!namespace_.Create())
      FAIL() << "ip netns add failed: install iproute2";
  }
  PingNamespace namespace_;
};

TEST_F(IcmpPingerNamespaceTest, SameHostTwiceAndEleventhHost) {
  namespace_.Inside([] {
    IcmpPinger pinger;
    pinger.SetMaxHosts(10);
    std::vector<std::future<IcmpPingResult>> results;
    for (int i = 1; i <= 10; ++i)
      results.push_back(
          Ping(&pinger, "127.0.0." + std::to_string(i), 2, 50, 1000));
    std::future<IcmpPingResult> busy = Ping(&pinger, "127.0.0.1", 1, 0, 1000);
    std::future<IcmpPingResult> eleventh =
        Ping(&pinger, "127.0.0.11", 1, 0, 1000);
    EXPECT_EQ(busy.get().status, kIcmpPingHostLimit);
    EXPECT_EQ(eleventh.get().status, kIcmpPingHostLimit);
    for (auto& future : results) {
      IcmpPingResult result = future.get();
      EXPECT_EQ(result.status, kIcmpPingCompleted) << result.host;
      ASSERT_EQ(result.probes.size(), 2u);
      EXPECT_EQ(result.probes[0].timed_out, 0);
      EXPECT_EQ(result.ip, result.host);
    }
    // Under the limit, a host in flight is reported busy.
    std::future<IcmpPingResult> first = Ping(&pinger, "127.0.0.1", 2, 50, 1000);
    std::future<IcmpPingResult> second = Ping(&pinger, "127.0.0.1", 1, 0, 1000);
    EXPECT_EQ(second.get().status, kIcmpPingHostBusy);
    EXPECT_EQ(first.get().status, kIcmpPingCompleted);
    // The socket was closed after the last host; a new request opens one.
    EXPECT_EQ(Ping(&pinger, "127.0.0.1", 1, 0, 1000).get().status,
              kIcmpPingCompleted);
  });
}

TEST_F(IcmpPingerNamespaceTest, BadRequests) {
  namespace_.Inside([] {
    IcmpPinger pinger;
    EXPECT_EQ(Ping(&pinger, "", 1, 0, 1000).get().status,
              kIcmpPingInvalidRequest);
    EXPECT_EQ(Ping(&pinger, "127.0.0.1", 0, 0, 1000).get().status,
              kIcmpPingInvalidRequest);
    EXPECT_EQ(Ping(&pinger, "127.0.0.1", 1, 0, 0).get().status,
              kIcmpPingInvalidRequest);
    EXPECT_EQ(Ping(&pinger, "255.255.255.255", 1, 0, 100).get().status,
              kIcmpPingUnresolved);
    EXPECT_EQ(Ping(&pinger, "no-such-host.invalid", 1, 0, 100).get().status,
              kIcmpPingUnresolved);
  });
}

// Both socket kinds, chosen by the namespace's ping_group_range.
TEST_F(IcmpPingerNamespaceTest, DatagramAndRawPathsAgreeWithPing) {
  for (const char* range : {"0 2147483647", "1 0"}) {
    SCOPED_TRACE(range);
    ASSERT_TRUE(Shell(namespace_.Exec() +
                      "sysctl -q -w net.ipv4.ping_group_range='" + range +
                      "'"));
    namespace_.Inside([] {
      IcmpPinger pinger;
      IcmpPingResult result = Ping(&pinger, "127.0.0.1", 3, 20, 1000).get();
      ASSERT_EQ(result.status, kIcmpPingCompleted);
      ASSERT_EQ(result.probes.size(), 3u);
      for (const IcmpProbeRecord& probe : result.probes) {
        EXPECT_EQ(probe.timed_out, 0);
        // Loopback: ping's own round trips stay well under 50 ms too.
        EXPECT_LT(probe.rtt, 50);
      }
    });
  }
  std::string oracle =
      Output(namespace_.Exec() + "ping -c 3 -i 0.2 -n 127.0.0.1");
  EXPECT_NE(oracle.find("3 received"), std::string::npos) << oracle;
}

TEST_F(IcmpPingerNamespaceTest, SilentHostTimesOut) {
  ASSERT_TRUE(Shell(namespace_.Exec() +
                    "nft add table ip quiet '{ chain in { type filter hook "
                    "input priority 0; icmp type echo-reply drop; }; }'"));
  namespace_.Inside([] {
    IcmpPinger pinger;
    IcmpPingResult result = Ping(&pinger, "127.0.0.1", 2, 10, 150).get();
    ASSERT_EQ(result.status, kIcmpPingCompleted);
    ASSERT_EQ(result.probes.size(), 2u);
    for (const IcmpProbeRecord& probe : result.probes) {
      EXPECT_EQ(probe.timed_out, 1);
      EXPECT_GE(probe.rtt, 150);
    }
  });
}

// Answers echo requests on 127.0.0.1 in place of the kernel (which the test
// tells to ignore them), late: the first request is held and answered only
// when the next one arrives. The pinger sends its next probe only after the
// first one's result, so that answer comes after the first probe timed out,
// whatever the machine's load.
class LateResponder {
 public:
  LateResponder() = default;
  ~LateResponder() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool Open() {
    fd_ = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    return fd_ >= 0;
  }
  // Serves until both requests are answered or `deadline_ms` of waiting
  // (bounded, for a pinger that never sends a second probe).
  void Serve(int deadline_ms) {
    std::vector<uint8_t> held;
    uint8_t buffer[1024];
    for (int waited = 0; answered_ < 2 && waited < deadline_ms;) {
      pollfd fds{fd_, POLLIN, 0};
      if (poll(&fds, 1, 20) <= 0) {
        waited += 20;
        continue;
      }
      const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
      if (n < 28)
        continue;
      const size_t header = static_cast<size_t>(buffer[0] & 0x0F) * 4;
      if (static_cast<size_t>(n) < header + 20 || buffer[header] != 8)
        continue;  // Our own replies come by too.
      std::vector<uint8_t> request(buffer + header, buffer + n);
      if (held.empty()) {
        held = request;
        continue;
      }
      Answer(held);
      Answer(request);
    }
  }
  int answered() const { return answered_; }

 private:
  void Answer(std::vector<uint8_t> message) {
    message[0] = 0;  // Echo reply, the rest as the request carried it.
    message[2] = message[3] = 0;
    const uint16_t checksum =
        IcmpPinger::Checksum(message.data(), message.size());
    message[2] = static_cast<uint8_t>(checksum >> 8);
    message[3] = static_cast<uint8_t>(checksum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sendto(fd_, message.data(), message.size(), 0,
               reinterpret_cast<const sockaddr*>(&to),
               sizeof(to)) == static_cast<ssize_t>(message.size()))
      ++answered_;
  }

  int fd_ = -1;
  std::atomic<int> answered_{0};
};

// A reply that arrives after its probe timed out changes nothing: the probe
// keeps its timed-out record, and the next probe, answered in time, is not
// credited with the late reply. Both socket kinds.
TEST_F(IcmpPingerNamespaceTest, ReplyAfterTheTimeoutIsIgnored) {
  ASSERT_TRUE(Shell(namespace_.Exec() +
                    "sysctl -q -w net.ipv4.icmp_echo_ignore_all=1"));
  for (const char* range : {"0 2147483647", "1 0"}) {
    SCOPED_TRACE(range);
    ASSERT_TRUE(Shell(namespace_.Exec() +
                      "sysctl -q -w net.ipv4.ping_group_range='" + range +
                      "'"));
    namespace_.Inside([] {
      LateResponder responder;
      ASSERT_TRUE(responder.Open());
      std::thread serving([&responder] { responder.Serve(10000); });
      IcmpPinger pinger;
      IcmpPingResult result = Ping(&pinger, "127.0.0.1", 2, 0, 200).get();
      serving.join();
      EXPECT_EQ(responder.answered(), 2);
      ASSERT_EQ(result.status, kIcmpPingCompleted);
      ASSERT_EQ(result.probes.size(), 2u);
      EXPECT_EQ(result.probes[0].timed_out, 1);
      EXPECT_GE(result.probes[0].rtt, 200);
      EXPECT_EQ(result.probes[1].timed_out, 0);
      // Its own reply (answered before its timeout), not the late one, which
      // carries the first probe's send time.
      EXPECT_LT(result.probes[1].rtt, 200);
    });
  }
}

}  // namespace icmp_pinger_test_unit
}  // namespace vexo
