#include "pc/ice/port_allocator.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace {

TEST(ProtocolNameTest, NamesReadIgnoringCaseAndWriteLowerCase) {
  const struct {
    const char* text;
    bool known;
    ProtocolType proto;
  } cases[] = {
      {"udp", true, PROTO_UDP},       {"TCP", true, PROTO_TCP},
      {"SslTcp", true, PROTO_SSLTCP}, {"tls", true, PROTO_TLS},
      {"sctp", false, PROTO_UDP},     {"", false, PROTO_UDP},
      {"udp ", false, PROTO_UDP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ProtocolType proto = PROTO_UDP;
    EXPECT_EQ(c.known, StringToProto(c.text, &proto));
    EXPECT_EQ(c.proto, proto);
  }
  EXPECT_FALSE(StringToProto(std::string("udp\0", 4), nullptr));
  EXPECT_STREQ("ssltcp", ProtoToString(PROTO_SSLTCP));
  EXPECT_STREQ("", ProtoToString(static_cast<ProtocolType>(7)));
  ProtocolType proto = PROTO_TLS;
  EXPECT_FALSE(StringToProto("sctp", &proto));
  EXPECT_EQ(PROTO_TLS, proto);  // Unchanged on failure.
}

}  // namespace

namespace port_allocator_test {

// A session kind that records what the allocator asks of it.
class RecordingSession : public PortAllocatorSession {
 public:
  RecordingSession(const std::string& content,
                   int component,
                   const std::string& ufrag,
                   const std::string& pwd)
      : PortAllocatorSession(content, component, ufrag, pwd, 0) {}
  void SetCandidateFilter(uint32_t filter) override { filter_ = filter; }
  void StartGettingPorts() override { ++starts_; }
  void StopGettingPorts() override {}
  void ClearGettingPorts() override {}
  std::vector<Port*> ReadyPorts() const override { return {}; }
  std::vector<Candidate> ReadyCandidates() const override { return {}; }
  bool CandidatesAllocationDone() const override { return false; }
  void SetStunKeepaliveIntervalForReadyPorts(
      const std::optional<int>& interval) override {
    keepalive_ = interval;
  }

  uint32_t filter_ = 0;
  int starts_ = 0;
  int updates_ = 0;
  std::optional<int> keepalive_;

 protected:
  void UpdateIceParametersInternal() override { ++updates_; }
};

class RecordingAllocator : public PortAllocator {
 public:
  RecordingAllocator() : PortAllocator(nullptr, nullptr) {}
  int created = 0;

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string& content,
      int component,
      const std::string& ufrag,
      const std::string& pwd) override {
    ++created;
    return std::make_unique<RecordingSession>(content, component, ufrag, pwd);
  }
};

std::vector<RelayServerConfig> OneTurn(const std::string& password) {
  return {
      RelayServerConfig("turn.example.org", 3478, "u", password, PROTO_UDP)};
}

TEST(PortAllocatorPoolTest, GrowsKeepsAndReplacesPooledSessions) {
  RecordingAllocator allocator;
  const std::set<rtc::SocketAddress> stun = {
      rtc::SocketAddress("192.0.2.1", 3478)};
  ASSERT_TRUE(allocator.SetConfiguration(stun, OneTurn("p"), 1, false));
  EXPECT_EQ(1u, allocator.pooled_session_count());
  const auto first = allocator.GetPooledIceCredentials();
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ(16u, first[0].first.size());
  EXPECT_EQ(24u, first[0].second.size());
  // Same servers, larger pool: the first session stays, one more starts.
  ASSERT_TRUE(
      allocator.SetConfiguration(stun, OneTurn("p"), 2, false, nullptr, 5000));
  EXPECT_EQ(2, allocator.created);
  auto creds = allocator.GetPooledIceCredentials();
  ASSERT_EQ(2u, creds.size());
  EXPECT_EQ(first[0], creds[0]);
  const auto* pooled =
      static_cast<const RecordingSession*>(allocator.GetPooledSession());
  EXPECT_TRUE(pooled->pooled());
  EXPECT_EQ(1, pooled->starts_);
  EXPECT_EQ(5000, pooled->keepalive_.value_or(0));
  // Changed TURN credentials: every pooled session is replaced.
  ASSERT_TRUE(allocator.SetConfiguration(stun, OneTurn("other"), 2, false));
  EXPECT_EQ(4, allocator.created);
  creds = allocator.GetPooledIceCredentials();
  EXPECT_NE(first[0], creds[0]);
  // Size 0 empties the pool; a negative size is refused.
  ASSERT_TRUE(allocator.SetConfiguration(stun, OneTurn("other"), 0, false));
  EXPECT_EQ(0u, allocator.pooled_session_count());
  rtc::test::CapturingLogSink sink;
  EXPECT_FALSE(allocator.SetConfiguration(stun, OneTurn("other"), -1, false));
  EXPECT_TRUE(sink.Contains("Can't set negative pool size."));
}

TEST(PortAllocatorPoolTest, FrozenPoolKeepsItsSizeButStoresServers) {
  RecordingAllocator allocator;
  ASSERT_TRUE(allocator.SetConfiguration({}, {}, 1, false));
  allocator.FreezeCandidatePool();
  const std::set<rtc::SocketAddress> stun = {
      rtc::SocketAddress("192.0.2.9", 3478)};
  EXPECT_TRUE(allocator.SetConfiguration(stun, {}, 1, true));
  EXPECT_EQ(stun, allocator.stun_servers());
  rtc::test::CapturingLogSink sink;
  EXPECT_FALSE(allocator.SetConfiguration({}, OneTurn("p"), 3, false));
  EXPECT_TRUE(sink.Contains(
      "Trying to change candidate pool size after pool was frozen."));
  EXPECT_EQ(1u, allocator.turn_servers().size());
  EXPECT_EQ(1u, allocator.pooled_session_count());
}

TEST(PortAllocatorPoolTest, TakePooledSessionHonoursCredentialRestriction) {
  RecordingAllocator allocator;
  allocator.set_candidate_filter(CF_RELAY);
  ASSERT_TRUE(allocator.SetConfiguration({}, {}, 2, false));
  const auto creds = allocator.GetPooledIceCredentials();
  allocator.set_restrict_ice_credentials_change(true);
  EXPECT_EQ(nullptr, allocator.TakePooledSession("audio", 1, "x", "y"));
  EXPECT_EQ(2u, allocator.pooled_session_count());
  auto taken =
      allocator.TakePooledSession("audio", 1, creds[1].first, creds[1].second);
  ASSERT_TRUE(taken);
  EXPECT_EQ(creds[1].first, taken->ice_ufrag());
  allocator.set_restrict_ice_credentials_change(false);
  taken = allocator.TakePooledSession("video", 2, "newufrag", "newpassword");
  ASSERT_TRUE(taken);
  auto* session = static_cast<RecordingSession*>(taken.get());
  EXPECT_FALSE(session->pooled());
  EXPECT_EQ("video", session->content_name());
  EXPECT_EQ(2, session->component());
  EXPECT_EQ("newufrag", session->ice_ufrag());
  EXPECT_EQ(1, session->updates_);
  EXPECT_EQ(static_cast<uint32_t>(CF_RELAY), session->filter_);
  EXPECT_EQ(nullptr, allocator.TakePooledSession("video", 2, "a", "b"));
}

TEST(RelayServerConfigTest, SecureTcpBecomesTls) {
  const struct {
    ProtocolType proto;
    bool secure;
    ProtocolType expected;
  } cases[] = {{PROTO_TCP, true, PROTO_TLS},
               {PROTO_TCP, false, PROTO_TCP},
               {PROTO_UDP, true, PROTO_UDP}};
  for (const auto& c : cases) {
    RelayServerConfig config("turn.example.org", 443, "u", "p", c.proto,
                             c.secure);
    EXPECT_EQ(RELAY_TURN, config.type);
    ASSERT_EQ(1u, config.ports.size());
    EXPECT_EQ(c.expected, config.ports[0].proto);
    EXPECT_EQ(443, config.ports[0].address.port());
  }
  RelayServerConfig legacy(RELAY_LEGACY);
  EXPECT_TRUE(legacy.ports.empty());
  RelayServerConfig a("h", 1, "u", "p", PROTO_UDP);
  RelayServerConfig b = a;
  b.tls_alpn_protocols.push_back("h2");
  EXPECT_TRUE(a.SameServer(b));
  b.priority = 3;
  EXPECT_FALSE(a.SameServer(b));
}

}  // namespace port_allocator_test
}  // namespace vexo
