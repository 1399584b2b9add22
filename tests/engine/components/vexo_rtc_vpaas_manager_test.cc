#include "engine/components/vexo_rtc_vpaas_manager.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/engine_internal_event_handler.h"
#include "engine/engine_service_components.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"
#include "rtc/util/logsdk/vpaas_module_config.h"
#include "stats/stream_stats/stats_cache.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"

namespace vexo {
namespace vexo_rtc_vpaas_manager_test_unit {

class VpaasDarEvuroHandler : public vexortc::IDAREvuroEventHandler {};

class RecordingRoomObserver : public RoomObserver {
 public:
  void OnFirstRoomJoinSuccess(const RoomJoinConfig& config,
                              const std::string& room_id) override {
    calls.push_back("join " + room_id + " " +
                    std::to_string(config.channel_profile));
  }
  void OnLastRoomLeave() override { calls.push_back("last-leave"); }
  void OnLocalPublisherDestroy() override {}
  void OnLocalPublisherCreate(const std::string&) override {}
  void OnSceneConfigUpdated() override { calls.push_back("scene"); }
  void OnClientConfigUpdated(int32_t, const std::string&) override {}
  std::vector<std::string> calls;
};

class VpaasManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    ASSERT_NE(createDAREvuro("app", &handler_, nullptr), nullptr);
    engine_ = *CurrentDAREvuro()->context();
    manager_ = GetVpaasManager(engine_);
    ASSERT_NE(manager_, nullptr);
    manager_->SetRoomObserver(&observer_);
    saved_level_ = GetEngineLogMinSeverity();
  }
  void TearDown() override {
    manager_->SetRoomObserver(nullptr);
    manager_.reset();
    destroyDAREvuro();
    SetEngineLogMinSeverity(saved_level_);
    SetEngineLogShowFileName(false);
    persistentcache_clear();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
  // Runs the worker queue's tasks, then the statistics queue's, which
  // stores the values.
  void Drain() {
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
    if (std::shared_ptr<StatsReportController> controller =
            GetStatsReportController(engine_)) {
      if (std::shared_ptr<StatsCache> cache =
              controller->GetStatsCache().lock())
        cache->WaitForIdleForTesting();
    }
  }
  void JoinAck(const std::string& config, int code = 200) {
    // The typed objects the room publishes.
    auto ack = std::make_shared<JoinRoomAck>();
    ack->code = code;
    ack->configText = config;
    auto request = std::make_shared<JoinRoomRequest>();
    request->roomId = "room-1";
    request->params.channelProfile = "3";
    BusMessage message(kBusSignalingAck, VEXO_FROM_HERE);
    message.AddParam("ack_name", std::make_shared<BusParam>(
                                     std::shared_ptr<SignalingAck>(ack),
                                     std::make_shared<std::string>("Obj")));
    message.AddParam(
        "request_obj",
        std::make_shared<BusParam>(std::shared_ptr<SignalingRequest>(request),
                                   std::make_shared<std::string>("Obj")));
    message.Post(engine_);
    Drain();
  }

  VpaasDarEvuroHandler handler_;
  EngineContextRef engine_{-1};  // Attached in SetUp; registers nothing.
  std::shared_ptr<VpaasManager> manager_;
  RecordingRoomObserver observer_;
  int32_t saved_level_ = 1;
};

TEST_F(VpaasManagerTest, ModuleOneDefaults) {
  JoinAck("{}");
  EXPECT_TRUE(manager_->applied());
  EXPECT_EQ(persistentcache_get_value("appStatsFreq"), "2000\n");
  EXPECT_EQ(persistentcache_get_value("appMeribeStatsFreq"), "2000\n");
  EXPECT_EQ(persistentcache_get_value("appenable_websocket"), "1");
  EXPECT_EQ(persistentcache_get_value("rtc_log_show_filename"), "1");
  EXPECT_EQ(persistentcache_get_value("rtc_log_level"), "1");
  EXPECT_EQ(persistentcache_get_value("appworker_queue_priority"), "2");
  EXPECT_EQ(persistentcache_get_value("appsupport_client_mix"), "1");
  EXPECT_EQ(persistentcache_get_value("apphardware_ear_monitor_in_openlist"),
            "0");
  EXPECT_EQ(persistentcache_get_value("appeffect_format"), "");
  EXPECT_EQ(persistentcache_get_value("appjoin_room_request_sdp_profile"), "");
  EXPECT_EQ(persistentcache_get_value("appVexoRtcEngine_VexoVpassConfig"),
            "{}");
  EXPECT_EQ(observer_.calls, (std::vector<std::string>{"join room-1 3"}));
}

TEST_F(VpaasManagerTest, AppliedOncePerConnection) {
  JoinAck(R"({"vexoLogLevel": {"stats_freq": -1, "vexo_log_level": "loud"},
              "workThreadPriority": {"workThreadPriority": 6},
              "effectApplyFormat": {"format": "nv12"},
              "join_room_request_sdp_profile": -1})");
  EXPECT_EQ(persistentcache_get_value("appStatsFreq"), "2000\n");
  EXPECT_EQ(persistentcache_get_value("rtc_log_level"), "5");
  EXPECT_EQ(GetEngineLogMinSeverity(), 5);
  EXPECT_EQ(persistentcache_get_value("appworker_queue_priority"), "");
  EXPECT_EQ(persistentcache_get_value("appeffect_format"), "0");
  EXPECT_EQ(persistentcache_get_value("appjoin_room_request_sdp_profile"), "");

  // A second join applies nothing new but still reaches the observer.
  JoinAck(R"({"vexoLogLevel": {"stats_freq": 500}})");
  EXPECT_EQ(persistentcache_get_value("appStatsFreq"), "2000\n");
  // A failed join is dropped.
  JoinAck("{}", 500);
  EXPECT_EQ(observer_.calls.size(), 2u);

  // A reconnection lets the next join apply again.
  BusMessage reconnected(kBusSignalingEvent, VEXO_FROM_HERE);
  reconnected.AddParam("sig_name", MakeIntParam(3));
  reconnected.Post(engine_);
  Drain();
  EXPECT_FALSE(manager_->applied());
  JoinAck(R"({"vexoLogLevel": {"stats_freq": 500},
              "effectApplyFormat": {"format": "i420"}})");
  EXPECT_EQ(persistentcache_get_value("appStatsFreq"), "500\n");
  EXPECT_EQ(persistentcache_get_value("appeffect_format"), "1");

  manager_->OnLastRoomLeave();
  EXPECT_FALSE(manager_->applied());
  EXPECT_EQ(observer_.calls.back(), "last-leave");
}

TEST_F(VpaasManagerTest, SceneConfigWithoutObserverIsStoredAndLogged) {
  manager_->SetRoomObserver(nullptr);
  std::vector<std::string> lines;
  std::mutex mutex;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(text);
  });
  SignalingPushRecord push;
  push.kind = kPushSceneConfig;
  push.scene_config_text = R"({"scene":1})";
  BusMessage message(kBusSignalingPush, VEXO_FROM_HERE);
  message.AddParam("push_name", MakeValueParam(push));
  message.Post(engine_);
  Drain();
  SetEngineLogSink(nullptr);
  EXPECT_EQ(persistentcache_get_value("appVexoRtcEngine_VexoVpassConfig_Scene"),
            R"({"scene":1})");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "ApplyGetSceneConfig with null room observer."),
            lines.end());
}

TEST(VpaasModuleConfigTest, TypesOfValues) {
  const std::string text = R"({
      "vexoLogLevel": {"stats_freq": 3000.0, "enable_websocket": 1,
                       "vexo_log_level": "info", "show_filename": false},
      "workThreadPriority": {"workThreadPriority": 4.5},
      "support_client_mix": 0, "deviceScore": 7,
      "meribeStatsFreq": {"reportDuration": 4294967296}})";
  VpaasModule1Config m = ParseVpaasModule1(text.data(), text.size());
  EXPECT_EQ(m.stats_freq, 3000u);
  EXPECT_FALSE(m.enable_websocket.has_value());
  EXPECT_EQ(m.vexo_log_level, "info");
  EXPECT_EQ(m.show_filename, false);
  EXPECT_FALSE(m.work_thread_priority.has_value());
  EXPECT_EQ(m.support_client_mix, 0);
  EXPECT_EQ(m.device_score, 7.0f);
  EXPECT_FALSE(m.meribe_stats_freq.has_value());
  // Truncated or non-object texts give nothing, never a read past the end.
  VpaasModule1Config none = ParseVpaasModule1(text.data(), 10);
  EXPECT_FALSE(none.stats_freq.has_value());
  EXPECT_FALSE(ParseVpaasModule1("[1]", 3).support_client_mix.has_value());
  EXPECT_FALSE(ParseVpaasModule1(nullptr, 0).stats_freq.has_value());
}

TEST(VpaasManagerLevelTest, LogLevelNames) {
  EXPECT_EQ(VpaasManager::LogLevelFromName("debug"), 0);
  EXPECT_EQ(VpaasManager::LogLevelFromName("trace"), 1);
  EXPECT_EQ(VpaasManager::LogLevelFromName("info"), 2);
  EXPECT_EQ(VpaasManager::LogLevelFromName("warning"), 3);
  EXPECT_EQ(VpaasManager::LogLevelFromName("error"), 4);
  EXPECT_EQ(VpaasManager::LogLevelFromName("Error"), 5);
}

}  // namespace vexo_rtc_vpaas_manager_test_unit
}  // namespace vexo
