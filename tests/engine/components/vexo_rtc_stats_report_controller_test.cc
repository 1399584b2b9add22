#include "engine/components/vexo_rtc_stats_report_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/components/stream_info_registry.h"
#include "engine/engine_service_components.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "room/connection/signaling_manager.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/stream_stats/stats_cache.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"

namespace vexo {
namespace vexo_rtc_stats_report_controller_test_unit {

class ControllerTestHandler : public vexortc::IDAREvuroEventHandler {};

// One published stream, so that the cache keeps a state for it.
class OneStreamProvider : public StreamInfoProvider {
 public:
  void CollectStreamStats(
      std::map<std::string, StreamStatsEntry>* stats) override {
    (*stats)["stream-1"].user_id = "u1";
  }
  std::shared_ptr<const StreamStatsEntry> FindStream(
      const std::string&) override {
    return nullptr;
  }
  void CollectRemoteStreamIdentities(
      std::map<std::string, RemoteStreamIdentity>*) override {}
};

class StatsReportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
  }
  void TearDown() override {
    if (registry_)
      registry_->RemoveProvider(&provider_);
    registry_.reset();
    controller_.reset();
    if (created_)
      destroyDAREvuro();
    persistentcache_clear();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
  void Create() {
    ASSERT_NE(createDAREvuro("app", &handler_, nullptr), nullptr);
    created_ = true;
    engine_ = *CurrentDAREvuro()->context();
    // The engine's network monitor reports the machine's network type once
    // at start, through the kit and the signaling manager, as a notice of
    // kind 8: on a loaded machine it can arrive after a test's own.
    MessageBus::SubscribeAnonymous(
        0x1000E,
        [this](const BusMessage& message) {
          const int32_t* kind = static_cast<const int32_t*>(
              BusMessage::GetParam(message, "sig_name").get());
          if (kind && *kind == 8)
            network_reported_.Open();
        },
        engine_);
    controller_ = GetStatsReportController(engine_);
    ASSERT_NE(controller_, nullptr);
    Drain();
  }
  // The engine's own signaling manager posts connection notices of its
  // own connect attempt on the same bus type: stop it, and let its notices
  // reach the controller, before a test posts notices of its own.
  // Also waits for the network monitor's first report to reach the
  // controller.
  void SilenceEngineSignaling() {
    if (std::shared_ptr<SignalingManager> manager =
            GetSignalingManager(engine_))
      manager->Stop();
    EXPECT_TRUE(network_reported_.Wait()) << "no network type reported";
    Drain();
  }
  void Drain() {
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  void PostSignaling(int32_t sig_name, int32_t network = -1) {
    BusMessage message(0x1000E, VEXO_FROM_HERE);
    message.AddParam("sig_name", MakeIntParam(sig_name));
    if (network >= 0)
      message.AddParam("network", MakeIntParam(network));
    message.Post(engine_);
    Drain();
  }
  // Runs one report on the worker queue, as the session mux's callback
  // would, with the test's clock at `now_ns`.
  void Report(int64_t now_ns) {
    now_ns_ = now_ns;
    controller_->OnStatsReport(2000, nullptr, std::string());
    Drain();
  }
  void UseTestClock() {
    controller_->SetClockForTesting([this] { return now_ns_.load(); });
  }
  void AddStream() {
    registry_ = GetStreamInfoRegistry(engine_).lock();
    ASSERT_NE(registry_, nullptr);
    registry_->AddProvider(&provider_);
  }
  StreamStatsState StreamState() {
    auto cache = controller_->GetStatsCache().lock();
    std::map<std::string, StreamStatsState> states = cache->stream_states();
    return states["stream-1"];
  }

  ControllerTestHandler handler_;
  test::Latch network_reported_;
  bool created_ = false;
  // Refers to no context until Create(): a default-made reference would
  // register a context of its own that nothing destroys, and that context
  // would outlive the test.
  EngineContextRef engine_ = EngineContextRef::Attach(0);
  std::shared_ptr<StatsReportController> controller_;
  std::shared_ptr<StreamInfoRegistry> registry_;
  OneStreamProvider provider_;
  std::atomic<int64_t> now_ns_{0};
};

TEST_F(StatsReportControllerTest, PeriodComesFromTheStoredText) {
  struct Row {
    const char* stored;
    uint32_t period;
  };
  const Row rows[] = {
      {nullptr, 2000}, {"1000", 1000}, {"1500ms", 1500},
      {"abc", 2000},   {"-5", 2000},
  };
  for (const Row& row : rows) {
    persistentcache_clear();
    if (row.stored)
      persistentcache_set_value("appStatsFreq", row.stored, 0, -1);
    Create();
    EXPECT_TRUE(controller_->gather_timer().IsRunning());
    EXPECT_EQ(row.period, controller_->gather_timer().interval_ms())
        << (row.stored ? row.stored : "(none)");
    controller_.reset();
    destroyDAREvuro();
    created_ = false;
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
}

TEST_F(StatsReportControllerTest, SignalingEventsSetTheConnectionState) {
  Create();
  SilenceEngineSignaling();
  struct Row {
    int32_t sig_name;
    int32_t state_after;
  };
  // 6, 7 and 9 change nothing.
  const Row rows[] = {{0, 1}, {1, 2}, {2, 3}, {6, 3}, {3, 4},
                      {7, 4}, {4, 0}, {9, 0}, {5, 5}};
  for (const Row& row : rows) {
    PostSignaling(row.sig_name);
    EXPECT_EQ(row.state_after, controller_->connection_state()) << row.sig_name;
  }
  PostSignaling(8, 3);
  EXPECT_EQ(3, controller_->network_type());
}

TEST_F(StatsReportControllerTest, OnlyConnectedCountsAsConnected) {
  Create();
  SilenceEngineSignaling();
  AddStream();
  UseTestClock();
  PostSignaling(2);
  PostSignaling(8, 1);
  Report(5000000000);
  EXPECT_TRUE(StreamState().mode_flag);
  EXPECT_TRUE(StreamState().second_flag);
  PostSignaling(3);  // Reconnected is not connected.
  PostSignaling(8, 0);
  Report(7000000000);
  EXPECT_FALSE(StreamState().mode_flag);
  EXPECT_FALSE(StreamState().second_flag);
}

TEST_F(StatsReportControllerTest, FirstReportUsesThePeriodThenMeasures) {
  Create();
  AddStream();
  UseTestClock();
  Report(10000000000);
  EXPECT_EQ(2000, StreamState().stats_interval_ms);
  Report(10000000000 + 1500700000);  // 1500.7 ms later: whole ms.
  EXPECT_EQ(1500, StreamState().stats_interval_ms);
  EXPECT_EQ(1500, controller_->period_ms());
}

TEST_F(StatsReportControllerTest, ServerConfigurationReachesTheController) {
  Create();
  std::shared_ptr<EngineVpaasConfig> config = GetEngineVpaasConfig(engine_);
  ASSERT_NE(config, nullptr);
  config->SetConfigText(
      R"({"deadLockedAssert": {"enableDeadLockAssert": true},)"
      R"( "vexoLogLevel": {"stats_freq": 500}})");
  Drain();
  auto cache = controller_->GetStatsCache().lock();
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->deadlock_abort_enabled());
  EXPECT_EQ(10, cache->deadlock_abort_threshold());
  EXPECT_EQ(500, controller_->period_ms());
  EXPECT_EQ(500u, controller_->gather_timer().interval_ms());

  // A text without the period returns to 2000; the threshold only falls.
  config->SetConfigText(R"({"deadLockedAssert": {"enableDeadLockAssert": true,)"
                        R"( "deadLockTimes": 30}})");
  Drain();
  EXPECT_EQ(2000, controller_->period_ms());
  EXPECT_EQ(2000u, controller_->gather_timer().interval_ms());
  EXPECT_EQ(10, cache->deadlock_abort_threshold());
}

TEST_F(StatsReportControllerTest, SecondCreateKeepsTheController) {
  Create();
  StatsReportController* first = controller_.get();
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  queue->PostTaskAndWait(VEXO_FROM_HERE, [this] {
    StatsReportController::CreateComponent(engine_);
  });
  EXPECT_EQ(first, GetStatsReportController(engine_).get());
}

TEST_F(StatsReportControllerTest, ReportAfterDestructionIsDropped) {
  Create();
  AddStream();
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  auto second = std::make_unique<StatsReportController>(engine_);
  auto cache = second->GetStatsCache().lock();
  // Hold the worker queue so the report's task is still queued when the
  // controller goes.
  test::Latch hold;
  queue->PostTask(VEXO_FROM_HERE, [&hold] { hold.Wait(); });
  second->OnStatsReport(2000, nullptr, std::string());
  second.reset();
  hold.Open();
  Drain();
  EXPECT_TRUE(cache->stream_states().empty());
}

TEST_F(StatsReportControllerTest, ForwardersReachTheCache) {
  Create();
  auto cache = controller_->GetStatsCache().lock();
  ASSERT_NE(cache, nullptr);
  controller_->SetCacheState(3, 7);
  EXPECT_EQ(3, cache->quality_state());
  class Listener : public StatsObserver {
    void OnStreamStats(const std::string&, const StreamStatsSummary&) override {
    }
  } listener;
  controller_->AddStatsListener(&listener);
  EXPECT_EQ(1u, cache->observer_count());
  controller_->RemoveStatsListener(&listener);
  EXPECT_EQ(0u, cache->observer_count());
  EXPECT_FALSE(controller_->GetStatsCollector().expired());
}

}  // namespace vexo_rtc_stats_report_controller_test_unit
}  // namespace vexo
