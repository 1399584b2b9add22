#include "stats/nat_probe/nat_filter_prober.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/time_utils.h"
#include "tests/stats/nat_probe/nat_probe_test_support.h"

namespace vexo {
namespace nat_probe_test {

class NatFilterProbeTest : public NatProbeFixture {
 protected:
  // A session on a socket of its own, observed and on the fake timer.
  BasicNatFilterProbeSession* NewSession(
      const std::vector<rtc::IPAddress>* local_addresses,
      int32_t timeout_ms = 5000) {
    auto session = std::make_shared<BasicNatFilterProbeSession>(
        server_->Info(), queue_.get(), network_.get(), NewSocket(),
        local_addresses, timeout_ms);
    session->SetTimeoutScheduler(timer_.get());
    session->SetObserver(observer_.get());
    KeepOnQueue(session);
    return session.get();
  }

  void StartOnQueue(BasicNatFilterProbeSession* session) {
    OnQueue([session] { session->Start(); });
  }

  void DestroyOnQueue(BasicNatFilterProbeSession* session) {
    OnQueue([this, session] {
      for (auto it = owned_on_queue_.begin(); it != owned_on_queue_.end();
           ++it) {
        if (it->get() == session) {
          owned_on_queue_.erase(it);
          return;
        }
      }
    });
  }

  const std::vector<rtc::IPAddress> behind_nat_{Ip("10.20.30.40")};
  const std::vector<rtc::IPAddress> public_host_{Ip("10.20.30.40"),
                                                 Ip("127.0.0.1")};
};

struct FilterCase {
  const char* stub_filter;
  // The session state the answers must have led to before the timeout.
  int32_t state_before_timeout;
  // Change-address answers the session must have dropped first.
  size_t dropped_answers;
  int32_t expected_type;
};

class NatFilterProbeBehaviourTest
    : public NatFilterProbeTest,
      public ::testing::WithParamInterface<FilterCase> {};

// The probe server's answers stand for what the NAT lets through: the answer
// from the alternate IP passes only an endpoint-independent filter, the one
// from the alternate port also an address-dependent one.
TEST_P(NatFilterProbeBehaviourTest, ClassifiesTheFilter) {
  const FilterCase& c = GetParam();
  LogCapture log;
  ASSERT_TRUE(server_->Mode(c.stub_filter));
  BasicNatFilterProbeSession* session = NewSession(&behind_nat_);
  StartOnQueue(session);

  if (c.expected_type != kNatFilterEndpointIndependent) {
    // Both change requests reached the server and their answers (if any)
    // were handled before the clock reaches the timeout.
    ASSERT_TRUE(WaitUntil([&] { return server_->Counts().change >= 2; }));
    ASSERT_TRUE(WaitUntil([&] {
      return session->state() == c.state_before_timeout &&
             log.Count(" drop probe response from ") >= c.dropped_answers;
    })) << "state "
        << session->state();
    EXPECT_TRUE(observer_->filter().empty());
    timer_->AdvanceMs(4999);
    EXPECT_TRUE(observer_->filter().empty());
    timer_->AdvanceMs(1);
  }
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  std::vector<NatProbeResult> results = observer_->filter();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(c.expected_type, results[0].type);
  EXPECT_TRUE(observer_->all_on_queue());
  EXPECT_EQ(1u, log.Count(std::string(" probe finished, NAT Filter type: ") +
                          NatTypeName(c.expected_type)));
  // Finished: the timeout is cancelled and later ones deliver nothing.
  EXPECT_EQ(0u, timer_->pending());
  timer_->AdvanceMs(60000);
  OnQueue([] {});
  EXPECT_EQ(1u, observer_->filter().size());
}

INSTANTIATE_TEST_SUITE_P(
    StubBehaviours,
    NatFilterProbeBehaviourTest,
    ::testing::Values(
        FilterCase{"eif", kFilterProbeBindSuccess, 0,
                   kNatFilterEndpointIndependent},
        FilterCase{"adf", kFilterProbeChangePortSuccess, 0,
                   kNatFilterAddressDependent},
        FilterCase{"apdf", kFilterProbeBindSuccess, 0,
                   kNatFilterAddressPortDependent},
        // A server that ignores the change request answers both from the
        // address the request reached: neither answer counts.
        FilterCase{"ignore", kFilterProbeBindSuccess, 2,
                   kNatFilterAddressPortDependent},
        // Every answer from the first address: the binding answer counts,
        // the change answers do not.
        FilterCase{"misroute", kFilterProbeBindSuccess, 2,
                   kNatFilterAddressPortDependent}),
    [](const ::testing::TestParamInfo<FilterCase>& info) {
      return std::string(info.param.stub_filter);
    });

TEST_F(NatFilterProbeTest, PublicHostIsNoneWithoutChangeRequests) {
  ASSERT_TRUE(server_->Mode("eif"));
  BasicNatFilterProbeSession* session = NewSession(&public_host_);
  StartOnQueue(session);
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterNone, observer_->filter()[0].type);
  StubCounts counts = server_->Counts();
  EXPECT_EQ(1, counts.total);
  EXPECT_EQ(0, counts.change);
}

TEST_F(NatFilterProbeTest, EmptyAddressListCountsAsBehindNat) {
  ASSERT_TRUE(server_->Mode("eif"));
  const std::vector<rtc::IPAddress> none;
  StartOnQueue(NewSession(&none));
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
}

TEST_F(NatFilterProbeTest, NoAnswerIsUnknownAtTheTimeout) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("silent"));
  BasicNatFilterProbeSession* session = NewSession(&behind_nat_, 1500);
  StartOnQueue(session);
  ASSERT_TRUE(WaitUntil([&] { return server_->Counts().plain >= 1; }));
  // The timeout is the configured time, in nanoseconds.
  ASSERT_EQ(std::vector<int64_t>{1500ll * 1000000}, timer_->posted_delays_ns());
  timer_->AdvanceMs(1500);
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterUnknown, observer_->filter()[0].type);
  EXPECT_EQ(1u, log.Count(" probe timeout, current probe state: Unknown"));
  // The result carries the socket the session used.
  EXPECT_EQ(session->socket()->GetLocalAddress().port(),
            observer_->filter()[0].local_address.port());
}

TEST_F(NatFilterProbeTest, ErrorResponsesLeaveTheDecisionToTheTimeout) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("eif", "eim", "error"));
  StartOnQueue(NewSession(&behind_nat_));
  ASSERT_TRUE(WaitUntil([&] {
    return log.Count("Binding request recv error response, id=") == 1;
  }));
  std::vector<LogRecord> errors =
      log.Matching("Binding request recv error response, id=");
  EXPECT_NE(std::string::npos, errors[0].text.find("code=500"));
  EXPECT_EQ(kEngineLogError, errors[0].severity);
  EXPECT_EQ("Conn", errors[0].tag);
  timer_->AdvanceMs(5000);
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterUnknown, observer_->filter()[0].type);
}

TEST_F(NatFilterProbeTest, AnswerWithoutMappedAddressOnlyLogs) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("eif", "eim", "none"));
  BasicNatFilterProbeSession* session = NewSession(&behind_nat_);
  StartOnQueue(session);
  ASSERT_TRUE(WaitUntil([&] {
    return log.Count(
               "Binding response missing mapped address or address family "
               "is invalid!") == 1;
  }));
  EXPECT_EQ(kFilterProbeUnknown, session->state());
  EXPECT_EQ(0, server_->Counts().change);
  EXPECT_TRUE(observer_->filter().empty());
}

TEST_F(NatFilterProbeTest, PlainMappedAddressIsReadToo) {
  ASSERT_TRUE(server_->Mode("eif", "eim", "mapped"));
  StartOnQueue(NewSession(&behind_nat_));
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
}

TEST_F(NatFilterProbeTest, DestroyedSessionDeliversNothing) {
  ASSERT_TRUE(server_->Mode("apdf"));
  BasicNatFilterProbeSession* session = NewSession(&behind_nat_);
  StartOnQueue(session);
  ASSERT_TRUE(WaitUntil([&] { return server_->Counts().change >= 2; }));
  DestroyOnQueue(session);
  EXPECT_EQ(0u, timer_->pending());
  timer_->AdvanceMs(60000);
  OnQueue([] {});
  EXPECT_TRUE(observer_->filter().empty());
}

// A result and a timeout queued together: the first one queued wins and the
// other finds the session finished.
TEST_F(NatFilterProbeTest, ResultAndTimeoutQueuedTogetherDeliverOnce) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("eif"));
  BasicNatFilterProbeSession* session = NewSession(&behind_nat_);
  // Hold the queue until the alternate IP's answer has queued its result,
  // then let the timeout fire (inline, on the queue) and queue its own.
  OnQueue([&] {
    session->Start();
    // The alternate IP's answer queues the result.
    ASSERT_TRUE(WaitUntil([&] { return queue_->PendingCount() == 1; }));
    timer_->AdvanceMs(5000);
  });
  OnQueue([] {});
  EXPECT_EQ(1u, log.Count(" probe timeout, current probe state: "));
  ASSERT_EQ(1u, observer_->filter().size());
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
}

// The clock of the network thread, where the request manager's resends wait.
class NatFilterProbeStepClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return now_ns.load(); }
  std::atomic<int64_t> now_ns{1000000000};
};

// A lost request is sent again on the request manager's schedule (250 ms
// first) until an answer comes; the probe then goes on.
TEST_F(NatFilterProbeTest, LostRequestIsResent) {
  NatFilterProbeStepClock clock;
  rtc::ClockInterface* previous = nullptr;
  network_->Invoke<void>(RTC_FROM_HERE,
                         [&] { previous = rtc::SetInjectedClock(&clock); });
  // Wakes the network thread so that it reads the clock again.
  auto advance_ms = [&](int64_t ms) {
    clock.now_ns += ms * 1000000;
    network_->PostTask(RTC_FROM_HERE, [] {});
    network_->Invoke<void>(RTC_FROM_HERE, [] {});
  };
  ASSERT_TRUE(server_->Mode("eif", "eim", "xor", 1));
  StartOnQueue(NewSession(&behind_nat_));
  ASSERT_TRUE(WaitUntil([&] { return server_->Counts().total == 1; }));
  advance_ms(250);
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
  // The first request, its resend and the two change requests.
  EXPECT_EQ(4, server_->Counts().total);
  network_->Invoke<void>(RTC_FROM_HERE,
                         [&] { rtc::SetInjectedClock(previous); });
}

TEST_F(NatFilterProbeTest, StateNames) {
  const struct {
    int32_t state;
    const char* name;
  } cases[] = {{0, "Unknown"},         {1, "BindSuccess"},
               {2, "ChangeIPSuccess"}, {3, "ChangePortSuccess"},
               {4, "Unknown"},         {-1, "Unknown"}};
  for (const auto& c : cases)
    EXPECT_STREQ(c.name, FilterProbeStateName(c.state)) << c.state;
}

}  // namespace nat_probe_test
}  // namespace vexo
