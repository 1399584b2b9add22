// The traceroute core: reply classification on built packets, the argument
// rules, and real traces through two router namespaces (client, router 1,
// router 2, target 198.51.100.1) that this process builds and removes, with
// Debian's traceroute as the oracle of the hop addresses.
#include "stats/detectors/icmp_traceroute.h"
#include "stats/detectors/lan_traceroute_detector.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/pc/ice_peer_process.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace icmp_traceroute_test_unit {

constexpr uint16_t kId = 0x8123;

void Put16(std::vector<uint8_t>* p, size_t at, uint16_t v) {
  (*p)[at] = static_cast<uint8_t>(v >> 8);
  (*p)[at + 1] = static_cast<uint8_t>(v);
}

// An IPv4 header of `ihl` words, then the ICMP message.
std::vector<uint8_t> Ip(int ihl, int protocol, std::vector<uint8_t> payload) {
  std::vector<uint8_t> p(static_cast<size_t>(ihl) * 4, 0);
  p[0] = static_cast<uint8_t>(0x40 | ihl);
  p[9] = static_cast<uint8_t>(protocol);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

std::vector<uint8_t> Icmp(int type, int code, uint16_t id, uint16_t seq) {
  std::vector<uint8_t> p(8, 0);
  p[0] = static_cast<uint8_t>(type);
  p[1] = static_cast<uint8_t>(code);
  Put16(&p, 4, id);
  Put16(&p, 6, seq);
  return p;
}

// An error message of `type`/`code` quoting our probe.
std::vector<uint8_t> Quoting(int type,
                             int code,
                             uint16_t id,
                             uint16_t seq,
                             int quoted_protocol = 1) {
  std::vector<uint8_t> icmp = Icmp(type, code, 0, 0);
  std::vector<uint8_t> quoted = Ip(5, quoted_protocol, Icmp(8, 0, id, seq));
  icmp.insert(icmp.end(), quoted.begin(), quoted.end());
  return Ip(5, 1, icmp);
}

TEST(ClassifyIcmpReplyTest, Table) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    int32_t expected;
  };
  std::vector<uint8_t> truncated = Quoting(11, 0, kId, 7);
  truncated.resize(truncated.size() - 1);
  const Case cases[] = {
      {"echo reply", Ip(5, 1, Icmp(0, 0, kId, 7)), -2},
      {"echo reply, options", Ip(6, 1, Icmp(0, 0, kId, 7)), -2},
      {"echo reply, other id", Ip(5, 1, Icmp(0, 0, kId + 1, 7)), 0},
      {"echo reply, other seq", Ip(5, 1, Icmp(0, 0, kId, 8)), 0},
      {"ttl exceeded", Quoting(11, 0, kId, 7), -1},
      {"reassembly exceeded", Quoting(11, 1, kId, 7), 0},
      {"net unreachable", Quoting(3, 0, kId, 7), 1},
      {"port unreachable", Quoting(3, 3, kId, 7), 4},
      {"quotes udp", Quoting(11, 0, kId, 7, 17), 0},
      {"quotes other probe", Quoting(11, 0, kId, 9), 0},
      {"quoted header cut", truncated, 0},
      {"echo request", Ip(5, 1, Icmp(8, 0, kId, 7)), 0},
      {"short", std::vector<uint8_t>(27, 0x45), 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyIcmpReply(c.packet.data(), c.packet.size(), kId, 7),
              c.expected)
        << c.what;
  }
}

TEST(IcmpTracerouteTest, EchoProbeLayoutAndChecksum) {
  uint8_t icmp[52];
  std::memset(icmp, 0xaa, sizeof(icmp));
  FillEchoProbe(icmp, kId, 0x1234);
  EXPECT_EQ(icmp[0], 8);
  EXPECT_EQ(icmp[1], 0);
  EXPECT_EQ(icmp[4], 0x81);
  EXPECT_EQ(icmp[5], 0x23);
  EXPECT_EQ(icmp[6], 0);  // only the low 8 bits of the sequence
  EXPECT_EQ(icmp[7], 0x34);
  for (size_t i = 8; i < sizeof(icmp); ++i)
    ASSERT_EQ(icmp[i], 0) << i;
  EXPECT_EQ(TraceRouteChecksum(icmp, sizeof(icmp)), 0);
}

TEST(IcmpTracerouteTest, HostRules) {
  TraceRouteResult result;
  const std::string long_name(65, 'a');
  sockaddr_in out;
  ASSERT_FALSE(ResolveTraceHost(long_name.c_str(), &out, result.error));
  EXPECT_STREQ(result.error,
               "hostname \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" is too long");
  ASSERT_TRUE(ResolveTraceHost("198.51.100.1", &out, result.error));
  EXPECT_EQ(out.sin_addr.s_addr, htonl(0xc6336401));
  EXPECT_FALSE(ResolveTraceHost("no-such-host.invalid", &out, result.error));
  EXPECT_STREQ(result.error, "unknown host no-such-host.invalid");
}

bool Root() {
  return geteuid() == 0;
}

TEST(IcmpTracerouteTest, TtlRules) {
  if (!Root())
    GTEST_SKIP() << "the traceroute core needs raw sockets: run as root";
  struct Case {
    int32_t first;
    int32_t max;
    const char* error;
  };
  const Case cases[] = {
      {5, 3, "first ttl (5) may not be greater than max ttl (3)\n"},
      {31, 0, "first ttl (31) may not be greater than max ttl (30)\n"},
      {31, 31, "first ttl (31) may not be greater than max ttl (30)\n"},
  };
  for (const Case& c : cases) {
    TraceRouteResult result;
    EXPECT_EQ(TraceRouteProbe("127.0.0.1", &result, c.first, c.max, 1, 0, 1024),
              -1);
    EXPECT_STREQ(result.error, c.error);
    EXPECT_STREQ(result.address, "0.0.0.0");
  }
}

TEST(IcmpTracerouteTest, LoopbackAnswers) {
  if (!Root())
    GTEST_SKIP() << "the traceroute core needs raw sockets: run as root";
  TraceRouteResult result;
  ASSERT_EQ(TraceRouteProbe("127.0.0.1", &result, 0, 1, 0, -1, -1), 0);
  EXPECT_STREQ(result.error, "");
  EXPECT_STREQ(result.address, "127.0.0.1");
  EXPECT_EQ(result.lost, 0);
  EXPECT_GE(result.rtt, 0);
}

TEST(IcmpTracerouteTest, WithoutPrivilegeTheSocketFails) {
  if (Root())
    GTEST_SKIP() << "only without the privilege for raw sockets";
  TraceRouteResult result;
  EXPECT_EQ(TraceRouteProbe("127.0.0.1", &result, 1, 1, 1, -1, -1), -1);
  EXPECT_EQ(std::string(result.error).rfind("icmp socket: ", 0), 0u);
}

// Client, two routers and the target, linked by veth pairs.
class RouteNamespaces {
 public:
  RouteNamespaces()
      : base_("trc" + std::to_string(getpid())),
        client_(base_ + "c"),
        r1_(base_ + "r1"),
        r2_(base_ + "r2"),
        target_(base_ + "t") {}
  ~RouteNamespaces() {
    for (const std::string& name : created_)
      Run("ip netns del " + name);
  }
  bool Create(std::string* why, bool* fail) {
    *fail = true;
    for (const char* tool : {"ip", "nft", "traceroute"}) {
      if (ice_peer_process::FindProgram(tool).empty()) {
        *why = std::string("the program ") + tool +
               " is missing: run scripts/install_deps.sh";
        return false;
      }
    }
    *fail = false;
    if (!Root()) {
      *why = "network namespaces and raw sockets need root";
      return false;
    }
    for (const std::string& name : {client_, r1_, r2_, target_}) {
      if (!Run("ip netns add " + name)) {
        *why = "ip netns add failed";
        return false;
      }
      created_.push_back(name);
    }
    const std::string c = "ip netns exec " + client_ + " ";
    const std::string a = "ip netns exec " + r1_ + " ";
    const std::string b = "ip netns exec " + r2_ + " ";
    const std::string t = "ip netns exec " + target_ + " ";
    const std::vector<std::string> setup = {
        "ip link add c0 netns " + client_ + " type veth peer name a0 netns " +
            r1_,
        "ip link add a1 netns " + r1_ + " type veth peer name b0 netns " + r2_,
        "ip link add b1 netns " + r2_ + " type veth peer name t0 netns " +
            target_,
        c + "ip link set lo up",
        c + "ip addr add 10.231.1.2/24 dev c0",
        c + "ip link set c0 up",
        c + "ip route add default via 10.231.1.1",
        a + "ip link set lo up",
        a + "ip addr add 10.231.1.1/24 dev a0",
        a + "ip addr add 10.231.2.1/24 dev a1",
        a + "ip link set a0 up",
        a + "ip link set a1 up",
        a + "ip route add default via 10.231.2.2",
        a + "sysctl -q -w net.ipv4.ip_forward=1",
        b + "ip link set lo up",
        b + "ip addr add 10.231.2.2/24 dev b0",
        b + "ip addr add 10.231.3.1/24 dev b1",
        b + "ip link set b0 up",
        b + "ip link set b1 up",
        b + "ip route add 10.231.1.0/24 via 10.231.2.1",
        b + "ip route add 198.51.100.1/32 via 10.231.3.2",
        b + "ip route add unreachable 198.51.100.2/32",
        b + "sysctl -q -w net.ipv4.ip_forward=1",
        t + "ip link set lo up",
        t + "ip addr add 198.51.100.1/32 dev lo",
        t + "ip addr add 10.231.3.2/24 dev t0",
        t + "ip link set t0 up",
        t + "ip route add default via 10.231.3.1",
    };
    for (const std::string& command : setup) {
      if (!Run(command)) {
        *why = "namespace setup failed: " + command;
        *fail = true;
        return false;
      }
    }
    return true;
  }
  // Runs `body` on a thread inside the client namespace.
  bool InClient(const std::function<void()>& body) {
    bool entered = false;
    std::thread thread([&] {
      int fd = open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        return;
      entered = setns(fd, CLONE_NEWNET) == 0;
      close(fd);
      if (entered)
        body();
    });
    thread.join();
    return entered;
  }
  // The output of `command` run in namespace `name`.
  static std::string Output(const std::string& name,
                            const std::string& command) {
    std::string text;
    FILE* pipe = popen(
        ("ip netns exec " + name + " " + command + " 2>/dev/null").c_str(),
        "r");
    if (!pipe)
      return text;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe))
      text += buffer;
    pclose(pipe);
    return text;
  }
  static bool Run(const std::string& command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  const std::string& client() const { return client_; }
  const std::string& r1() const { return r1_; }
  const std::string& r2() const { return r2_; }

 private:
  const std::string base_;
  const std::string client_;
  const std::string r1_;
  const std::string r2_;
  const std::string target_;
  std::vector<std::string> created_;
};

class IcmpTracerouteNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    bool fail = false;
    if (!namespaces_.Create(&why, &fail)) {
      if (fail)
        FAIL() << why;
      GTEST_SKIP() << why;
    }
    previous_wait_ = SetTraceRouteReplyWaitMsForTesting(300);
  }
  void TearDown() override {
    if (previous_wait_ > 0)
      SetTraceRouteReplyWaitMsForTesting(previous_wait_);
  }
  // One probe at `ttl` towards `host` from the client namespace.
  TraceRouteResult Probe(const char* host, int32_t ttl, int32_t* value) {
    TraceRouteResult result;
    EXPECT_TRUE(namespaces_.InClient(
        [&] { *value = TraceRouteProbe(host, &result, ttl, ttl, 1, -1, -1); }));
    return result;
  }

  RouteNamespaces namespaces_;
  int64_t previous_wait_ = 0;
};

TEST_F(IcmpTracerouteNamespaceTest, HopsMatchTraceroute) {
  std::string oracle = RouteNamespaces::Output(
      namespaces_.client(), "traceroute -I -n -q 1 -w 1 -m 5 198.51.100.1");
  const char* hops[] = {"10.231.1.1", "10.231.2.2", "198.51.100.1"};
  for (int32_t ttl = 1; ttl <= 3; ++ttl) {
    SCOPED_TRACE(ttl);
    int32_t value = -5;
    TraceRouteResult result = Probe("198.51.100.1", ttl, &value);
    EXPECT_EQ(value, 0) << result.error;
    EXPECT_STREQ(result.address, hops[ttl - 1]);
    EXPECT_EQ(result.lost, 0);
    EXPECT_NE(oracle.find(" " + std::to_string(ttl) + "  " + hops[ttl - 1]),
              std::string::npos)
        << oracle;
  }
  // A whole trace stops at the target.
  TraceRouteResult result;
  int32_t value = -5;
  ASSERT_TRUE(namespaces_.InClient([&] {
    value = TraceRouteProbe("198.51.100.1", &result, 1, 10, 2, -1, -1);
  }));
  EXPECT_EQ(value, 0);
  EXPECT_STREQ(result.address, "198.51.100.1");
}

// tshark on router 1's client side reads what the core wrote into the
// probe: the ttl, the IP id (identifier + sequence), the ICMP identifier
// (process id with bit 15 set) and the sequence.
TEST_F(IcmpTracerouteNamespaceTest, ProbeHeaderOnTheWire) {
  const std::string tshark = ice_peer_process::FindProgram("tshark");
  if (tshark.empty())
    FAIL() << "tshark is missing: run scripts/install_deps.sh";
  https_test_peer::Child capture;
  ASSERT_TRUE(capture.Start({ice_peer_process::FindProgram("ip"),
                             "netns",
                             "exec",
                             namespaces_.r1(),
                             tshark,
                             "-i",
                             "a0",
                             "-l",
                             "-n",
                             "-c",
                             "1",
                             "-f",
                             "icmp[0] == 8",
                             "-T",
                             "fields",
                             "-e",
                             "ip.ttl",
                             "-e",
                             "ip.id",
                             "-e",
                             "icmp.ident",
                             "-e",
                             "icmp.seq"}));
  ASSERT_TRUE(capture.WaitFor("Capture started")) << capture.Output();
  int32_t value = -5;
  Probe("198.51.100.1", 3, &value);
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(capture.WaitFor("\n3\t", 5000)) << capture.Output();
  std::string out = capture.Output();
  std::string line = out.substr(out.find("\n3\t") + 1);
  line = line.substr(0, line.find('\n'));
  std::vector<long> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos)
      tab = line.size();
    fields.push_back(
        strtol(line.substr(start, tab - start).c_str(), nullptr, 0));
    start = tab + 1;
  }
  ASSERT_EQ(fields.size(), 4u) << line;
  const long identifier = (getpid() & 0xffff) | 0x8000;
  EXPECT_EQ(fields[0], 3);
  EXPECT_EQ(fields[1], (identifier + 1) & 0xffff);
  EXPECT_EQ(fields[2], identifier);
  EXPECT_EQ(fields[3], 1);
}

TEST_F(IcmpTracerouteNamespaceTest, SilentHopAndUnreachableTarget) {
  ASSERT_TRUE(RouteNamespaces::Run(
      "ip netns exec " + namespaces_.r2() +
      " nft add table ip quiet '{ chain out { type filter hook output "
      "priority 0; icmp type time-exceeded drop; }; }'"));
  int32_t value = -5;
  TraceRouteResult silent = Probe("198.51.100.1", 2, &value);
  EXPECT_EQ(value, 0);
  EXPECT_STREQ(silent.address, "0.0.0.0");
  EXPECT_EQ(silent.lost, 1);
  EXPECT_EQ(silent.rtt, 0);
  // Router 2 answers for the unreachable route: host unreachable.
  TraceRouteResult unreachable = Probe("198.51.100.2", 2, &value);
  EXPECT_EQ(value, 0);
  EXPECT_STREQ(unreachable.address, "10.231.2.2");
  EXPECT_EQ(unreachable.lost, 0);
}

// The LAN detector over the real core: two private hops are recorded and
// the public target ends the trace.
TEST_F(IcmpTracerouteNamespaceTest, LanDetectorRecordsThePrivateHops) {
  std::vector<NetDetectEventRecord> events;
  SetNetDetectEventSink(
      [&](const EngineContextRef&, const NetDetectEventRecord& record) {
        events.push_back(record);
      });
  ASSERT_TRUE(namespaces_.InClient([&] {
    LanDetectSettings settings;
    settings.max_ttl = 5;
    LanTracerouteDetectorImpl detector(EngineContextRef(), settings,
                                       "198.51.100.1");
    detector.JoinForTesting();
  }));
  SetNetDetectEventSink(nullptr);
  ASSERT_EQ(events.size(), 2u);
  const NetDetectEventRecord& response = events[1];
  EXPECT_EQ(response.code, 0) << response.reason;
  EXPECT_EQ(response.reason, "Detect Succeed!");
  Json::Value hops;
  ASSERT_TRUE(Json::Reader().parse(response.message, hops)) << response.message;
  ASSERT_EQ(hops.size(), 2u) << response.message;
  EXPECT_EQ(hops[0]["ip"].asString(), "10.231.1.1");
  EXPECT_EQ(hops[1]["ip"].asString(), "10.231.2.2");
  EXPECT_EQ(hops[1]["index"].asInt(), 2);
  EXPECT_EQ(hops[1]["sent_packets"].asInt(), 3);
  EXPECT_EQ(hops[1]["loss_rate"].asString(), "0.00");
}

}  // namespace icmp_traceroute_test_unit
}  // namespace vexo
