#include "rtc/util/logsdk/vpaas_config_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/video_config_keys.h"
#include "tests/rtc/util/logsdk/vpaas_config_test_engine.h"

namespace vexo {
namespace vpaas_config_dispatcher_test_unit {

using vpaas_config_test::ConfigCacheKey;
using vpaas_config_test::TestEngine;
using vpaas_config_test::UniqueAppId;
using vpaas_config_test::WorkerLatch;

// Records each map it receives and whether it arrived on the worker queue.
class RecordingObserver : public VpaasConfigObserver {
 public:
  explicit RecordingObserver(const std::shared_ptr<TaskQueue>& worker)
      : worker_id_(worker ? worker->id() : 0) {}
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override {
    std::lock_guard<std::mutex> lock(mutex_);
    maps_.push_back(config);
    if (worker_id_ == 0 || !TaskQueue::IsCurrentQueue(worker_id_))
      ++off_worker_;
  }
  std::vector<nbr::NBRMessageFieldMap> maps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maps_;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maps_.size();
  }
  int off_worker() {
    std::lock_guard<std::mutex> lock(mutex_);
    return off_worker_;
  }

 private:
  int64_t worker_id_;
  std::mutex mutex_;
  std::vector<nbr::NBRMessageFieldMap> maps_;
  int off_worker_ = 0;
};

class VpaasConfigDispatcherTest : public ::testing::Test {
 protected:
  VpaasConfigDispatcherTest()
      : engine_(UniqueAppId("vpaas_dispatch")),
        engine_observer_(engine_.worker()),
        video_observer_(engine_.worker()) {}
  void SetUp() override {
    engine_.CreateConfigComponents();
    ASSERT_TRUE(engine_.engine_dispatcher());
    ASSERT_TRUE(engine_.video_dispatcher());
    engine_.engine_dispatcher()->AddObserver(&engine_observer_);
    engine_.video_dispatcher()->AddObserver(&video_observer_);
  }
  void TearDown() override {
    if (auto dispatcher = engine_.engine_dispatcher())
      dispatcher->RemoveObserver(&engine_observer_);
    if (auto dispatcher = engine_.video_dispatcher())
      dispatcher->RemoveObserver(&video_observer_);
  }
  void Push(const std::string& text) { engine_.store()->SetConfigText(text); }

  TestEngine engine_;
  RecordingObserver engine_observer_;
  RecordingObserver video_observer_;
};

TEST_F(VpaasConfigDispatcherTest, StoredTextReachesObserversOnTheWorkerQueue) {
  persistentcache_set_value(
      ConfigCacheKey(engine_.app_id()),
      R"({"vexoLogLevel": {"stats_freq": 3000}, "deviceScore": 7,
          "videoCaptureEnableFaceAE": true})",
      0, -1);
  RecordingObserver late(engine_.worker());
  engine_.OnWorker([this, &late] {
    StartEngineVpaasConfig(engine_.ref());
    // Registered after the delivery was posted, before it runs: it is
    // called, as the observers registered when the delivery runs are.
    engine_.engine_dispatcher()->AddObserver(&late);
  });
  engine_.Drain();
  ASSERT_EQ(engine_observer_.count(), 1u);
  EXPECT_EQ(engine_observer_.maps()[0].get_uint32(kEngineKeyStatsFreq),
            std::optional<uint32_t>(3000));
  EXPECT_EQ(engine_observer_.maps()[0].get_float(kEngineKeyDeviceScore),
            std::optional<float>(7.0f));
  EXPECT_EQ(engine_observer_.maps()[0].size(), 2u);
  ASSERT_EQ(video_observer_.count(), 1u);
  EXPECT_EQ(video_observer_.maps()[0].get_bool(kVideoKeyFaceAE),
            std::optional<bool>(true));
  EXPECT_EQ(video_observer_.maps()[0].get_float(kVideoKeyDeviceScore),
            std::optional<float>(7.0f));
  EXPECT_EQ(engine_observer_.off_worker(), 0);
  EXPECT_EQ(video_observer_.off_worker(), 0);
  EXPECT_EQ(late.count(), 1u);
  // One registered after the delivery ran sees it through CurrentConfig.
  RecordingObserver after(engine_.worker());
  engine_.engine_dispatcher()->AddObserver(&after);
  engine_.Drain();
  EXPECT_EQ(after.count(), 0u);
  EXPECT_EQ(engine_.engine_dispatcher()->CurrentConfig().get_uint32(
                kEngineKeyStatsFreq),
            std::optional<uint32_t>(3000));
  for (RecordingObserver* o : {&late, &after})
    engine_.engine_dispatcher()->RemoveObserver(o);
}

TEST_F(VpaasConfigDispatcherTest, TextsArriveInOrderAndRefusedOnesNotAtAll) {
  Push(R"({"vexoLogLevel": {"stats_freq": 1}})");
  Push("not json");
  Push("{}");
  Push(R"({"vexoLogLevel": {"stats_freq": 2}})");
  engine_.Drain();
  const std::vector<nbr::NBRMessageFieldMap> maps = engine_observer_.maps();
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0].get_uint32(kEngineKeyStatsFreq),
            std::optional<uint32_t>(1));
  EXPECT_EQ(maps[1].size(), 0u);  // "{}": an empty map, still delivered
  EXPECT_EQ(maps[2].get_uint32(kEngineKeyStatsFreq),
            std::optional<uint32_t>(2));
  EXPECT_EQ(video_observer_.count(), 3u);
  EXPECT_EQ(engine_.TakeEvents().size(), 1u);
}

TEST_F(VpaasConfigDispatcherTest, ObserverListKeepsEachPointerOnce) {
  std::shared_ptr<EngineVpaasDispatcher> dispatcher =
      engine_.engine_dispatcher();
  RecordingObserver twice(engine_.worker());
  RecordingObserver never_added(engine_.worker());
  dispatcher->AddObserver(&twice);
  dispatcher->AddObserver(&twice);
  dispatcher->AddObserver(nullptr);
  EXPECT_EQ(dispatcher->observer_count(), 2u);
  dispatcher->RemoveObserver(&never_added);
  EXPECT_EQ(dispatcher->observer_count(), 2u);
  Push("{}");
  engine_.Drain();
  EXPECT_EQ(twice.count(), 1u);
  dispatcher->RemoveObserver(&twice);
  Push("{}");
  engine_.Drain();
  EXPECT_EQ(twice.count(), 1u);
  EXPECT_EQ(engine_observer_.count(), 2u);
}

TEST_F(VpaasConfigDispatcherTest, DestroyedDispatcherCallsNobody) {
  {
    WorkerLatch latch(engine_.worker().get());
    Push(R"({"enableMeribe": true})");
    // The video dispatcher goes while its delivery waits in the queue.
    DestroyVideoVpaasDispatcher(engine_.ref());
    EXPECT_FALSE(engine_.video_dispatcher());
  }
  engine_.Drain();
  EXPECT_EQ(video_observer_.count(), 0u);
  EXPECT_EQ(engine_observer_.count(), 1u);
  // Later texts reach the remaining dispatcher only, and the store keeps
  // building the engine map alone.
  Push(R"({"enableMeribe": false})");
  engine_.Drain();
  EXPECT_EQ(video_observer_.count(), 0u);
  EXPECT_EQ(engine_observer_.count(), 2u);
  EXPECT_EQ(
      engine_.store()->GetParsedConfig(1).get_bool(kEngineKeyEnableMeribe),
      std::optional<bool>(false));
}

// A dispatcher made again after its slot was emptied delivers each text
// once: the first one withdrew its key observer and listener.
TEST_F(VpaasConfigDispatcherTest, RemadeDispatcherDeliversOncePerText) {
  engine_.engine_dispatcher()->RemoveObserver(&engine_observer_);
  DestroyEngineVpaasDispatcher(engine_.ref());
  CreateEngineVpaasDispatcher(engine_.ref());
  engine_.engine_dispatcher()->AddObserver(&engine_observer_);
  Push(R"({"enableMeribe": true})");
  engine_.Drain();
  EXPECT_EQ(engine_observer_.count(), 1u);
  // A second create on a set slot changes nothing.
  std::shared_ptr<EngineVpaasDispatcher> current = engine_.engine_dispatcher();
  CreateEngineVpaasDispatcher(engine_.ref());
  EXPECT_EQ(engine_.engine_dispatcher(), current);
  Push("{}");
  engine_.Drain();
  EXPECT_EQ(engine_observer_.count(), 2u);
}

TEST_F(VpaasConfigDispatcherTest, WorkerQueueGoneDropsDeliveries) {
  engine_.ref().ShutdownRuntime();
  Push(R"({"enableMeribe": true})");
  EXPECT_EQ(engine_observer_.count(), 0u);
  // The store still built the maps.
  EXPECT_EQ(engine_.engine_dispatcher()->CurrentConfig().get_bool(
                kEngineKeyEnableMeribe),
            std::optional<bool>(true));
}

TEST(VpaasConfigDispatcherNoStoreTest, DispatcherWithoutStoreStaysSilent) {
  TestEngine engine(UniqueAppId("vpaas_no_store"));
  CreateEngineVpaasDispatcher(engine.ref());
  CreateVideoVpaasDispatcher(engine.ref());
  ASSERT_TRUE(engine.engine_dispatcher());
  RecordingObserver observer(engine.worker());
  engine.engine_dispatcher()->AddObserver(&observer);
  EXPECT_EQ(engine.engine_dispatcher()->CurrentConfig().size(), 0u);
  // A store made afterwards does not know the dispatcher.
  CreateEngineVpaasConfig(engine.ref());
  engine.store()->SetConfigText(R"({"enableMeribe": true})");
  engine.Drain();
  EXPECT_EQ(observer.count(), 0u);
  engine.engine_dispatcher()->RemoveObserver(&observer);
}

// Texts pushed from one thread while observers come and go on others and
// deliveries run on the worker queue (for ThreadSanitizer).
TEST_F(VpaasConfigDispatcherTest, PushesRegistrationsAndDeliveriesTogether) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, &stop] {
      RecordingObserver observer(engine_.worker());
      while (!stop.load()) {
        engine_.video_dispatcher()->AddObserver(&observer);
        (void)engine_.video_dispatcher()->CurrentConfig();
        engine_.video_dispatcher()->RemoveObserver(&observer);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    Push("{\"performance_table\": {\"video_mbps\": " + std::to_string(i) +
         "}}");
    (void)engine_.store()->GetConfigText();
  }
  engine_.Drain();
  stop.store(true);
  for (std::thread& thread : threads)
    thread.join();
  const std::vector<nbr::NBRMessageFieldMap> maps = video_observer_.maps();
  ASSERT_EQ(maps.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(maps[i].get_int(kVideoKeyPixelRateBudget),
              std::optional<int32_t>(i));
}

}  // namespace vpaas_config_dispatcher_test_unit
}  // namespace vexo
