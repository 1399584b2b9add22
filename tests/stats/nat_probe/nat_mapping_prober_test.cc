#include "stats/nat_probe/nat_mapping_prober.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/stats/nat_probe/nat_probe_test_support.h"

namespace vexo {
namespace nat_probe_test {

class NatMappingProbeTest : public NatProbeFixture {
 protected:
  BasicNatMappingProbeSession* NewSession(
      const std::vector<rtc::IPAddress>* local_addresses) {
    auto session = std::make_shared<BasicNatMappingProbeSession>(
        server_->Info(), queue_.get(), network_.get(), NewSocket(),
        local_addresses, 5000);
    session->SetTimeoutScheduler(timer_.get());
    session->SetObserver(observer_.get());
    KeepOnQueue(session);
    return session.get();
  }
  void StartOnQueue(BasicNatMappingProbeSession* session) {
    OnQueue([session] { session->Start(); });
  }

  const std::vector<rtc::IPAddress> behind_nat_{Ip("10.20.30.40")};
  const std::vector<rtc::IPAddress> public_host_{Ip("127.0.0.1")};
};

TEST_F(NatMappingProbeTest, ServerAddressesFromTheInfo) {
  BasicNatMappingProbeSession* session = NewSession(&behind_nat_);
  const ProbeServerInfo info = server_->Info();
  EXPECT_EQ(rtc::SocketAddress("127.0.0.1", info.primary_port), session->s1());
  EXPECT_EQ(rtc::SocketAddress("127.0.0.2", info.alternate_port),
            session->s2());
  EXPECT_EQ(rtc::SocketAddress("127.0.0.1", info.alternate_port),
            session->s3());
}

struct MappingCase {
  const char* stub_mapping;
  // Binding requests the server must have seen: they go one after another.
  int requests;
  int32_t expected_type;
};

class NatMappingProbeBehaviourTest
    : public NatMappingProbeTest,
      public ::testing::WithParamInterface<MappingCase> {};

// The stub reports mapped ports that depend on nothing (endpoint
// independent), on the server IP (address dependent) or on the server IP and
// port (address and port dependent).
TEST_P(NatMappingProbeBehaviourTest, ClassifiesTheMapping) {
  const MappingCase& c = GetParam();
  LogCapture log;
  ASSERT_TRUE(server_->Mode("eif", c.stub_mapping));
  StartOnQueue(NewSession(&behind_nat_));
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  std::vector<NatProbeResult> results = observer_->mapping();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(c.expected_type, results[0].type);
  EXPECT_TRUE(observer_->all_on_queue());
  EXPECT_EQ(c.requests, server_->Counts().plain);
  EXPECT_EQ(static_cast<size_t>(c.requests),
            log.Count(" recv probe response, probe_server: "));
  EXPECT_EQ(1u, log.Count(std::string(" probe finished, NAT mapping type: ") +
                          NatTypeName(c.expected_type)));
  EXPECT_EQ(0u, timer_->pending());
}

INSTANTIATE_TEST_SUITE_P(
    StubMappings,
    NatMappingProbeBehaviourTest,
    ::testing::Values(MappingCase{"eim", 2, kNatMappingEndpointIndependent},
                      MappingCase{"adm", 3, kNatMappingAddressDependent},
                      MappingCase{"apdm", 3, kNatMappingAddressPortDependent}),
    [](const ::testing::TestParamInfo<MappingCase>& info) {
      return std::string(info.param.stub_mapping);
    });

TEST_F(NatMappingProbeTest, PublicHostIsNoneAfterOneExchange) {
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  StartOnQueue(NewSession(&public_host_));
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  EXPECT_EQ(kNatMappingNone, observer_->mapping()[0].type);
  EXPECT_EQ(1, server_->Counts().total);
}

TEST_F(NatMappingProbeTest, NoAnswerIsUnknownAtTheTimeout) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("silent"));
  StartOnQueue(NewSession(&behind_nat_));
  ASSERT_TRUE(WaitUntil([&] { return server_->Counts().plain >= 1; }));
  EXPECT_EQ(std::vector<int64_t>{5000ll * 1000000}, timer_->posted_delays_ns());
  timer_->AdvanceMs(5000);
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  EXPECT_EQ(kNatMappingUnknown, observer_->mapping()[0].type);
  EXPECT_EQ(1u, log.Count(" probe timeout"));
}

// The second server's answer sent from the first server's address must not
// count as the second server's: the probe cannot decide and times out.
TEST_F(NatMappingProbeTest, AnswerFromAnotherServerAddressIsDropped) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("misroute", "eim"));
  StartOnQueue(NewSession(&behind_nat_));
  ASSERT_TRUE(
      WaitUntil([&] { return log.Count(" drop probe response from ") >= 1; }));
  EXPECT_TRUE(observer_->mapping().empty());
  timer_->AdvanceMs(5000);
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  EXPECT_EQ(kNatMappingUnknown, observer_->mapping()[0].type);
  std::vector<LogRecord> drops = log.Matching(" drop probe response from ");
  EXPECT_EQ(kEngineLogWarning, drops[0].severity);
  EXPECT_NE(
      std::string::npos,
      drops[0].text.find("expected from [127.0.0.2:" +
                         std::to_string(server_->Info().alternate_port) + "]"))
      << drops[0].text;
}

// The timeout logs even when a result is already queued; one result only.
TEST_F(NatMappingProbeTest, ResultQueuedBeforeTheTimeoutWins) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  BasicNatMappingProbeSession* session = NewSession(&behind_nat_);
  OnQueue([&] {
    session->Start();
    // The second answer queues the result.
    ASSERT_TRUE(WaitUntil([&] { return queue_->PendingCount() == 1; }));
    timer_->AdvanceMs(5000);
  });
  OnQueue([] {});
  EXPECT_EQ(1u, log.Count(" probe timeout"));
  ASSERT_EQ(1u, observer_->mapping().size());
  EXPECT_EQ(kNatMappingEndpointIndependent, observer_->mapping()[0].type);
}

}  // namespace nat_probe_test
}  // namespace vexo
