#include "base/engine/icmp_ping_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/engine/icmp_ping_report.h"
#include "base/engine/icmp_pinger.h"

namespace vexo {
namespace {

IcmpPingResult Completed(std::vector<IcmpProbeRecord> probes) {
  IcmpPingResult result;
  result.host = "h";
  result.status = kIcmpPingCompleted;
  result.probes = std::move(probes);
  return result;
}

TEST(IcmpPingTaskTest, ResultMapping) {
  struct Case {
    IcmpPingResult result;
    bool reported;
    int state;
    int64_t rtt;
    float loss;
  } cases[] = {
      {Completed({{10, 0}, {20, 0}, {31, 0}, {1000, 1}}), true, 0, 20, 0.25f},
      {Completed({{10, 0}, {20, 0}, {1000, 1}, {1000, 1}}), true, 1, 15, 0.5f},
      {Completed({}), true, 1, 0, 0.0f},
      {Completed({{1000, 1}}), true, 1, 0, 1.0f},
  };
  for (const Case& c : cases) {
    int state = -1;
    int64_t rtt = -1;
    float loss = -1;
    EXPECT_EQ(c.reported,
              IcmpPingTask::ResultToEvent(c.result, &state, &rtt, &loss));
    EXPECT_EQ(c.state, state);
    EXPECT_EQ(c.rtt, rtt);
    EXPECT_FLOAT_EQ(c.loss, loss);
  }
  struct StatusCase {
    int status;
    bool reported;
    int state;
  } statuses[] = {{1, false, 0}, {2, true, 3}, {3, true, 4}, {4, true, 2},
                  {5, true, 5},  {6, true, 6}, {7, true, 7}, {42, true, 7}};
  for (const StatusCase& c : statuses) {
    IcmpPingResult result;
    result.status = c.status;
    result.probes = {{5, 0}};
    int state = 0;
    int64_t rtt = -1;
    float loss = -1;
    EXPECT_EQ(c.reported,
              IcmpPingTask::ResultToEvent(result, &state, &rtt, &loss))
        << c.status;
    if (c.reported) {
      EXPECT_EQ(c.state, state) << c.status;
      EXPECT_EQ(0, rtt);
      EXPECT_EQ(0.0f, loss);
    }
  }
}

// Records what the task asks of its ping service.
class RecordingPingService : public IcmpPingService {
 public:
  struct Log {
    int created = 0;
    std::vector<int32_t> max_sessions;
    std::vector<IcmpPingRequest> requests;
    std::vector<Callback> callbacks;
  };
  explicit RecordingPingService(Log* log) : log_(log) { ++log_->created; }
  void SetMaxSessions(int32_t count) override {
    log_->max_sessions.push_back(count);
  }
  void Ping(const IcmpPingRequest& request, Callback callback) override {
    log_->requests.push_back(request);
    log_->callbacks.push_back(std::move(callback));
  }

 private:
  Log* log_;
};

TEST(IcmpPingTaskTest, RequestsFiveProbesOfOneSecondWithTenSessions) {
  RecordingPingService::Log log;
  IcmpPingTask task(std::make_shared<EngineContextRef>(), [&log] {
    return std::make_unique<RecordingPingService>(&log);
  });
  EXPECT_EQ(0, task.PingHosts({}));
  EXPECT_EQ(0, log.created);  // Nothing to ping makes no service.
  EXPECT_EQ(5, task.PingHosts({"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(2, task.PingHosts({"h", "i"}));
  EXPECT_EQ(1, log.created);
  EXPECT_EQ(std::vector<int32_t>{10}, log.max_sessions);
  ASSERT_EQ(7u, log.requests.size());
  const char* hosts[] = {"a", "b", "c", "d", "e", "h", "i"};
  for (size_t i = 0; i < log.requests.size(); ++i) {
    EXPECT_EQ(hosts[i], log.requests[i].host);
    EXPECT_EQ(5, log.requests[i].count);
    EXPECT_EQ(1000, log.requests[i].interval);
    EXPECT_EQ(1000, log.requests[i].timeout);
  }
}

TEST(IcmpPingTaskTest, QueuesAtMostFiveAndReportsThem) {
  auto engine = std::make_shared<EngineContextRef>();
  engine->SetComponent(kSlotLogReport, std::make_shared<int>(0));
  std::mutex mutex;
  std::vector<IcmpPingEvent> events;
  std::promise<void> five;
  SetIcmpPingEventWriter(
      [&](const std::shared_ptr<void>&, const IcmpPingEvent& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        if (events.size() == 5)
          five.set_value();
      });
  {
    IcmpPingTask task(engine);
    EXPECT_EQ(0, task.PingHosts({}));
    // Empty host names are refused by the pinger without any traffic.
    EXPECT_EQ(5, task.PingHosts(std::vector<std::string>(7, "")));
    ASSERT_EQ(std::future_status::ready,
              five.get_future().wait_for(std::chrono::seconds(30)));
  }
  SetIcmpPingEventWriter(nullptr);
  EngineContextRegistry::Destroy(engine->engine_id());
  ASSERT_EQ(5u, events.size());
  for (const IcmpPingEvent& event : events)
    EXPECT_EQ(4, event.state);
}

TEST(IcmpPingReportTest, NothingWithoutLogReport) {
  EngineContextRef engine;
  bool called = false;
  SetIcmpPingEventWriter([&](const std::shared_ptr<void>&,
                             const IcmpPingEvent&) { called = true; });
  ReportIcmpPing(engine, 0, "h", "d", 1, 0.0f);
  EXPECT_FALSE(called);
  engine.SetComponent(kSlotLogReport, std::make_shared<int>(1));
  ReportIcmpPing(engine, 0, "h", "d", 1, 0.0f);
  EXPECT_TRUE(called);
  SetIcmpPingEventWriter(nullptr);
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST(IcmpPingerTest, Checksum) {
  // Echo request, identifier 1, sequence 1, no payload.
  const uint8_t echo[] = {8, 0, 0, 0, 0, 1, 0, 1};
  EXPECT_EQ(0xF7FD, IcmpPinger::Checksum(echo, sizeof(echo)));
  const uint8_t odd[] = {0x01};
  EXPECT_EQ(0xFEFF, IcmpPinger::Checksum(odd, sizeof(odd)));
}

// Waits for one result of a ping request.
IcmpPingResult PingOnce(IcmpPinger& pinger, const IcmpPingRequest& request) {
  auto promise = std::make_shared<std::promise<IcmpPingResult>>();
  std::future<IcmpPingResult> future = promise->get_future();
  pinger.Ping(request,
              [promise](const IcmpPingResult& r) { promise->set_value(r); });
  EXPECT_EQ(std::future_status::ready,
            future.wait_for(std::chrono::seconds(60)));
  return future.get();
}

TEST(IcmpPingerTest, RefusedRequests) {
  IcmpPinger pinger;
  EXPECT_EQ(kIcmpPingInvalidRequest,
            PingOnce(pinger, {"127.0.0.1", 0, 10, 1000}).status);
  EXPECT_EQ(kIcmpPingInvalidRequest,
            PingOnce(pinger, {"127.0.0.1", 1, 10, 0}).status);
  EXPECT_EQ(kIcmpPingInvalidRequest, PingOnce(pinger, {"", 1, 10, 10}).status);
  EXPECT_EQ(kIcmpPingUnresolved,
            PingOnce(pinger, {"255.255.255.255", 1, 10, 10}).status);
  pinger.SetMaxHosts(0);
  IcmpPingResult limited = PingOnce(pinger, {"127.0.0.1", 1, 10, 10});
  EXPECT_EQ(kIcmpPingHostLimit, limited.status);
  EXPECT_EQ("127.0.0.1", limited.host);
  EXPECT_TRUE(limited.ip.empty());
}

TEST(IcmpPingerTest, PingsLoopback) {
  IcmpPinger pinger;
  auto first = std::make_shared<std::promise<IcmpPingResult>>();
  std::future<IcmpPingResult> future = first->get_future();
  pinger.Ping({"127.0.0.1", 3, 10, 5000},
              [first](const IcmpPingResult& r) { first->set_value(r); });
  // The same host while it is in flight is refused.
  IcmpPingResult busy = PingOnce(pinger, {"127.0.0.1", 1, 10, 10});
  ASSERT_EQ(std::future_status::ready,
            future.wait_for(std::chrono::seconds(60)));
  IcmpPingResult result = future.get();
  if (result.status == kIcmpPingSocketFailed)
    GTEST_SKIP() << "no ICMP socket: run as root or allow ping_group_range";
  EXPECT_EQ(kIcmpPingHostBusy, busy.status);
  EXPECT_EQ(kIcmpPingCompleted, result.status);
  EXPECT_EQ("127.0.0.1", result.ip);
  ASSERT_EQ(3u, result.probes.size());
  for (const IcmpProbeRecord& probe : result.probes) {
    EXPECT_EQ(0, probe.timed_out);
    EXPECT_GE(probe.rtt, 0);
  }
  // The host can be pinged again once it completed (a new socket is opened).
  EXPECT_EQ(kIcmpPingCompleted,
            PingOnce(pinger, {"127.0.0.1", 1, 10, 5000}).status);
}

TEST(IcmpPingerTest, DestructionDropsPendingPings) {
  // Signals when the callback it travels with is destroyed.
  struct Token {
    explicit Token(std::promise<void>* gone) : gone(gone) {}
    ~Token() { gone->set_value(); }
    std::promise<void>* gone;
  };
  auto pinger = std::make_unique<IcmpPinger>();
  std::promise<void> inside;
  std::promise<void> release;
  // An invalid request is answered at once on the worker thread, where this
  // callback holds the thread until the pending ping has been dropped.
  pinger->Ping({"", 1, 10, 10}, [&](const IcmpPingResult&) {
    inside.set_value();
    release.get_future().wait();
  });
  inside.get_future().wait();
  std::atomic<bool> pending_called{false};
  std::promise<void> pending_gone;
  auto token = std::make_shared<Token>(&pending_gone);
  pinger->Ping({"", 1, 10, 10},
               [&pending_called, token](const IcmpPingResult&) {
                 pending_called = true;
               });
  token.reset();
  std::thread destroyer([&] { pinger.reset(); });
  // Dropped without running; a pinger that ran it would only do so once
  // released, so give up waiting after a while.
  pending_gone.get_future().wait_for(std::chrono::seconds(30));
  release.set_value();
  destroyer.join();
  EXPECT_FALSE(pending_called);
}

}  // namespace
}  // namespace vexo
