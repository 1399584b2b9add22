#include "stats/traces/room_stats_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace {

constexpr int64_t kWallStartMs = 1700000000123;

struct JoinLine {
  int32_t severity;
  int32_t line;
  std::string function;
  std::string text;
};

class RoomStatsLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetAppId("room_stats_log_test_" + std::to_string(getpid()));
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    CreateRoomStatsLogComponent(engine_);
    component_ = GetRoomStatsLogComponent(engine_);
    ASSERT_NE(component_, nullptr);
    component_->SetClockForTesting(Clock());
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation& location,
                            const std::string& function,
                            const std::string& text) {
      if (tag == "Stats" &&
          std::string(location.file()) == "rtc_log_room_stats")
        lines_.push_back({severity, location.line(), function, text});
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    component_.reset();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  RoomStatsLogClock Clock() {
    RoomStatsLogClock clock;
    clock.wall_ms = [this] { return kWallStartMs + steady_ms_.load(); };
    clock.steady_ms = [this] { return steady_ms_.load(); };
    clock.uptime_s = [] { return 4321; };
    return clock;
  }

  // Creates and begins the log of a join, as the room does.
  std::shared_ptr<RoomStatsLog> Join(const std::string& session = "s1") {
    EXPECT_FALSE(component_->Has("room", session));
    std::shared_ptr<RoomStatsLog> log =
        component_->Create("room", session).lock();
    EXPECT_NE(log, nullptr);
    log->BeginTrace();
    return log;
  }
  // Advances the clock to `ms` after the begin and runs one timer tick.
  void TickAt(const std::shared_ptr<RoomStatsLog>& log, int64_t ms) {
    steady_ms_ = ms;
    std::function<void()> task = log->timer_task_for_testing();
    ASSERT_TRUE(task);
    task();
  }
  // The messages of the join-room events, oldest first.
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const TelemetryCall& c : RecordedCalls(engine_, "WriteJoinRoom")) {
      std::string text = c.room_key + " ";
      for (size_t i = 0; i < c.args.size(); ++i)
        text += (i ? "|" : "") + std::to_string(ArgInt(c, i));
      out.push_back(text);
    }
    out.erase(out.begin(), out.begin() + std::min(forgotten_, out.size()));
    return out;
  }
  // Reports() leaves out the reports made so far.
  void ForgetReports() {
    forgotten_ = 0;
    forgotten_ = Reports().size();
  }
  static std::string End(int32_t success, int32_t reason, int64_t elapsed) {
    return "room_s1 1|" + std::to_string(kWallStartMs) + "|" +
           std::to_string(success) + "|" + std::to_string(reason) + "|4321|1|" +
           std::to_string(elapsed) + "|0";
  }
  static std::string Begin() {
    return "room_s1 0|" + std::to_string(kWallStartMs) + "|1|0|4321|1|0|0";
  }
  static std::string Stamp() { return std::to_string(kWallStartMs); }

  EngineContextRef engine_;
  std::shared_ptr<RoomStatsLogComponent> component_;
  std::atomic<int64_t> steady_ms_{0};
  std::vector<JoinLine> lines_;
  size_t forgotten_ = 0;
};

TEST_F(RoomStatsLogTest, SuccessWithinTenSecondsReportsBeginAndEnd) {
  std::shared_ptr<RoomStatsLog> log = Join();
  EXPECT_TRUE(component_->Has("room", "s1"));
  EXPECT_EQ(log->join_start_ms(), static_cast<uint64_t>(kWallStartMs));
  EXPECT_TRUE(log->timer_running());
  TickAt(log, 1000);
  steady_ms_ = 2500;
  log->Success();
  EXPECT_EQ(log->result(), 1);
  EXPECT_FALSE(log->timer_running());
  // Later ends change nothing.
  log->Success();
  log->Fail(1);
  log->StopTrace();
  EXPECT_EQ(Reports(), (std::vector<std::string>{Begin(), End(1, 0, 2500)}));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].severity, 2);
  EXPECT_EQ(lines_[0].line, 78);
  EXPECT_EQ(lines_[0].function, "BeginTrace");
  EXPECT_EQ(lines_[0].text, "join room begin, start timestamp: " + Stamp());
  EXPECT_EQ(lines_[1].severity, 2);
  EXPECT_EQ(lines_[1].line, 124);
  EXPECT_EQ(lines_[1].function, "Success");
  EXPECT_EQ(lines_[1].text, "join room success, start timestamp: " + Stamp());
}

TEST_F(RoomStatsLogTest, PendingJoinReportsTenAndSixtySecondTimeouts) {
  std::shared_ptr<RoomStatsLog> log = Join();
  TickAt(log, 9999);
  EXPECT_EQ(Reports().size(), 1u);
  TickAt(log, 10000);
  EXPECT_TRUE(log->timeout_10s_reported());
  EXPECT_TRUE(log->timer_running());
  // A failure after the 10 s report is not reported, and leaves the log
  // pending.
  log->Fail(3);
  log->StopTrace();
  EXPECT_EQ(log->result(), 0);
  TickAt(log, 30000);
  TickAt(log, 60001);
  EXPECT_TRUE(log->timeout_60s_reported());
  EXPECT_FALSE(log->timer_running());
  TickAt(log, 70000);
  EXPECT_EQ(Reports(), (std::vector<std::string>{Begin(), End(0, 4, 10000),
                                                 End(0, 5, 60001)}));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[1].severity, 3);
  EXPECT_EQ(lines_[1].line, 92);
  EXPECT_EQ(lines_[1].function, "operator()");
  EXPECT_EQ(
      lines_[1].text,
      "join room does not success after 10s, start timestamp: " + Stamp());
  EXPECT_EQ(lines_[2].severity, 3);
  EXPECT_EQ(lines_[2].line, 101);
  EXPECT_EQ(lines_[2].function, "operator()");
  EXPECT_EQ(
      lines_[2].text,
      "join room does not success after 60s, start timestamp: " + Stamp());
  // The join is still pending: a late success is reported.
  steady_ms_ = 75000;
  log->Success();
  EXPECT_EQ(Reports().back(), End(1, 0, 75000));
}

TEST_F(RoomStatsLogTest, SuccessAfterTenSecondReportStopsTheTimer) {
  std::shared_ptr<RoomStatsLog> log = Join();
  TickAt(log, 12000);
  steady_ms_ = 15000;
  log->Success();
  // The stopped timer makes no further run, so no 60 s report follows.
  EXPECT_FALSE(log->timer_running());
  EXPECT_EQ(Reports(), (std::vector<std::string>{Begin(), End(0, 4, 12000),
                                                 End(1, 0, 15000)}));
}

TEST_F(RoomStatsLogTest, LateTickSendsTheTenSecondReportFirst) {
  std::shared_ptr<RoomStatsLog> log = Join();
  TickAt(log, 61000);
  EXPECT_TRUE(log->timeout_10s_reported());
  EXPECT_FALSE(log->timeout_60s_reported());
  EXPECT_EQ(Reports().size(), 2u);
  TickAt(log, 62000);
  EXPECT_TRUE(log->timeout_60s_reported());
  EXPECT_EQ(Reports(), (std::vector<std::string>{Begin(), End(0, 4, 61000),
                                                 End(0, 5, 62000)}));
}

TEST_F(RoomStatsLogTest, FailReportsKnownReasonsAndWritesTheirText) {
  struct Case {
    uint32_t code;
    int32_t reported;
    const char* text;
  };
  const Case kCases[] = {
      {0, 0, "leave room"},        {1, 1, "ack failed"},
      {2, 2, "token error"},       {3, 3, "signaling error"},
      {4, 4, "timeout 10s"},       {5, 5, "timeout 60s"},
      {6, 0, "invalid"},           {9, 0, "invalid"},
      {0xFFFFFFFFu, 0, "invalid"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    ForgetReports();
    lines_.clear();
    steady_ms_ = 0;
    std::shared_ptr<RoomStatsLog> log = Join();
    steady_ms_ = 700;
    log->Fail(c.code);
    log->Fail(1);
    log->Success();
    EXPECT_EQ(log->result(), 2);
    EXPECT_FALSE(log->timer_running());
    EXPECT_EQ(Reports(),
              (std::vector<std::string>{Begin(), End(0, c.reported, 700)}));
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1].severity, 4);
    EXPECT_EQ(lines_[1].line, 143);
    EXPECT_EQ(lines_[1].function, "Fail");
    EXPECT_EQ(lines_[1].text, std::string("join room fail, reason: ") + c.text +
                                  ", start timestamp: " + Stamp());
    EXPECT_STREQ(RoomStatsLog::JoinFailReasonText(c.code), c.text);
    component_->Remove("room", "s1");
    EXPECT_EQ(Reports().size(), 2u);  // an ended join reports no stop
  }
}

TEST_F(RoomStatsLogTest, LeavingStopsPendingJoinsOnly) {
  std::shared_ptr<RoomStatsLog> log = Join();
  std::weak_ptr<RoomStatsLog> weak = log;
  steady_ms_ = 3000;
  log.reset();
  component_->Remove("room", "s1");
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(component_->Has("room", "s1"));
  EXPECT_TRUE(component_->Find("room", "s1").expired());
  component_->Remove("room", "s1");  // nothing left to remove
  EXPECT_EQ(Reports(), (std::vector<std::string>{Begin(), End(0, 0, 3000)}));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1].severity, 4);
  EXPECT_EQ(lines_[1].line, 163);
  EXPECT_EQ(lines_[1].function, "StopTrace");
  EXPECT_EQ(lines_[1].text,
            "join room does not success before leave room, start "
            "timestamp: " +
                Stamp());

  // Leaving after a timeout report reports nothing more.
  ForgetReports();
  steady_ms_ = 0;
  std::shared_ptr<RoomStatsLog> late = Join("s2");
  TickAt(late, 10500);
  late.reset();
  component_->Remove("room", "s2");
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(RoomStatsLogTest, ClearStopsEveryLogAndCreateReplacesSilently) {
  std::shared_ptr<RoomStatsLog> first = Join("a");
  // A second log under the same key replaces the first without a stop.
  std::shared_ptr<RoomStatsLog> second = component_->Create("room", "a").lock();
  ASSERT_NE(second, first);
  EXPECT_EQ(component_->Find("room", "a").lock(), second);
  EXPECT_EQ(first->result(), 0);
  second->BeginTrace();
  std::shared_ptr<RoomStatsLog> joined = Join("b");
  joined->Success();
  Join("c");
  EXPECT_EQ(component_->size(), 3u);
  const size_t before = Reports().size();
  component_->Clear();
  EXPECT_EQ(component_->size(), 0u);
  EXPECT_EQ(second->result(), 2);
  EXPECT_EQ(joined->result(), 1);
  EXPECT_EQ(first->result(), 0);
  // Stops for "a" (the second log) and "c" only.
  EXPECT_EQ(Reports().size(), before + 2);
}

TEST_F(RoomStatsLogTest, ReportsTheConfigurationCacheAndCloudProxy) {
  // A stored configuration and a cloud proxy list change the flags.
  persistentcache_set_value(engine_.app_id() + "VexoRtcEngine_VexoVpassConfig",
                            "{\"a\":1}", 0, -1.0);
  // The store reads the application id of the engine's property store.
  CreateEngineProperties(engine_);
  CreateEngineVpaasConfigComponent(engine_);
  StartEngineVpaasConfigComponent(engine_);
  ASSERT_TRUE(GetEngineVpaasConfig(engine_)->HasStoredConfig());
  GetEngineProperties(engine_)->SetCloudProxyList(TextList{"10.0.0.1:443"});
  std::shared_ptr<RoomStatsLog> log = Join();
  EXPECT_FALSE(log->no_cached_config());
  EXPECT_EQ(log->uptime_s(), 4321);
  EXPECT_EQ(Reports().back(), "room_s1 0|" + Stamp() + "|1|0|4321|0|0|1");
  persistentcache_set_value(engine_.app_id() + "VexoRtcEngine_VexoVpassConfig",
                            "", 0, -1.0);

  // A configuration component without a stored copy.
  DestroyEngineVpaasConfigComponent(engine_);
  CreateEngineVpaasConfigComponent(engine_);
  StartEngineVpaasConfigComponent(engine_);
  EXPECT_FALSE(GetEngineVpaasConfig(engine_)->HasStoredConfig());
  EXPECT_TRUE(component_->Create("room", "s3").lock()->no_cached_config());
}

TEST_F(RoomStatsLogTest, WithoutLogReportNothingIsReported) {
  DestroyLogReportComponent(engine_);
  std::shared_ptr<RoomStatsLog> log = Join();
  log->Fail(2);
  EXPECT_EQ(lines_.size(), 2u);
  EXPECT_EQ(log->result(), 2);
}

TEST_F(RoomStatsLogTest, TickHeldPastTheLogDoesNothing) {
  std::shared_ptr<RoomStatsLog> log = Join();
  std::function<void()> task = log->timer_task_for_testing();
  log.reset();
  component_->Remove("room", "s1");
  const size_t before = Reports().size();
  steady_ms_ = 20000;
  task();
  EXPECT_EQ(Reports().size(), before);
}

// Ticks on another thread while the room ends, leaves and joins again: the
// log's mutex and liveness guard keep every tick off destroyed logs.
TEST_F(RoomStatsLogTest, TicksRaceWithEndsAndRemoval) {
  for (int round = 0; round < 50; ++round) {
    steady_ms_ = 0;
    std::shared_ptr<RoomStatsLog> log = Join();
    std::function<void()> task = log->timer_task_for_testing();
    log.reset();
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
      while (!stop.load())
        task();
    });
    steady_ms_ = 61000;
    if (std::shared_ptr<RoomStatsLog> found =
            component_->Find("room", "s1").lock())
      found->Fail(round % 2 == 0 ? 1 : 3);
    component_->Remove("room", "s1");
    stop = true;
    ticker.join();
    task();
  }
  EXPECT_EQ(component_->size(), 0u);
}

TEST(RoomStatsLogComponentTest, SlotLifecycle) {
  EngineContextRef engine;
  EXPECT_EQ(GetRoomStatsLogComponent(engine), nullptr);
  CreateRoomStatsLogComponent(engine);
  std::shared_ptr<RoomStatsLogComponent> component =
      GetRoomStatsLogComponent(engine);
  ASSERT_NE(component, nullptr);
  CreateRoomStatsLogComponent(engine);  // keeps the existing one
  EXPECT_EQ(GetRoomStatsLogComponent(engine), component);
  DestroyRoomStatsLogComponent(engine);
  EXPECT_EQ(GetRoomStatsLogComponent(engine), nullptr);
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST(SecondsSinceBootTest, ReadsBootTimeFromProcStat) {
  struct Case {
    const char* text;
    int64_t now_s;
    int32_t want;
  };
  const Case kCases[] = {
      {"cpu 1 2 3\nbtime 1000\nprocesses 5\n", 1500, 500},
      {"btime   1000\r\n", 1000, 0},
      {"cpu 1\nprocesses 5\n", 1500, -1},
      {"btime\n", 1500, -1},
      {"btime x\n", 1500, -1},
      {"btime 1000x\n", 1500, -1},
      {"btime -5\n", 1500, -1},
      {"btime 2000\n", 1500, -1},
      {"btime 99999999999999999999999\n", 1500, -1},
      {"btime 1\n", int64_t{1} << 40, -1},
      {"xbtime 1000\n", 1500, -1},
      {"", 1500, -1},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(SecondsSinceBootFromProcStat(c.text, c.now_s), c.want) << c.text;
  EXPECT_GE(GetSecondsSinceBoot(), 0);
}

}  // namespace
}  // namespace vexo
