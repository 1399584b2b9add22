#include "engine/facade/vexo_rtc_darevuro_engine.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/facade/vexo_rtc_echo_test_processor.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "room/facade/vexo_rtc_room.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/room_stats_log.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace vexo_rtc_darevuro_engine_test_unit {

class DarEvuroRecordingHandler : public vexortc::IDAREvuroEventHandler {
 public:
  void onWarning(int warn) override {
    log.Add("onWarning " + std::to_string(warn));
  }
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    log.Add("onNetworkTypeChanged " + std::to_string(type));
  }
  void onCreateRoomStateChanged(const char* room_id, int error_code) override {
    log.Add("onCreateRoomStateChanged [" + std::string(room_id) + "] " +
            std::to_string(error_code));
  }
  test::EventLog log;
};

class DarEvuroMultiRoomHandler : public vexortc::IRtcEngineEventHandler {};

class DarEvuroEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
  }
  void TearDown() override {
    destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  DarEvuroRecordingHandler handler_;
};

TEST_F(DarEvuroEngineTest, OneEnginePerProcess) {
  EXPECT_EQ(createDAREvuro("app", nullptr, nullptr), nullptr);
  EXPECT_EQ(createDAREvuro(nullptr, &handler_, nullptr), nullptr);
  EXPECT_FALSE(IsDAREvuro(nullptr));

  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler_, nullptr);
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(IsDAREvuro(engine));
  DarEvuroRecordingHandler other;
  EXPECT_EQ(createDAREvuro("other-app", &other, nullptr), engine);
  // The first handler stays the one that gets events.
  ASSERT_TRUE(handler_.log.WaitFor("onNetworkTypeChanged 1"));
  EXPECT_EQ(other.log.size(), 0u);
  EXPECT_EQ(CurrentDAREvuro()->context()->app_id(), "app");

  // A multi-room engine beside it is not the DAREvuro engine.
  DarEvuroMultiRoomHandler multi_handler;
  vexortc::IRtcEngine* multi = createRtcEngine("app", &multi_handler, nullptr);
  ASSERT_NE(multi, nullptr);
  EXPECT_FALSE(IsDAREvuro(multi));
  EXPECT_TRUE(IsDAREvuro(engine));
  destroyRtcEngine(multi);

  destroyDAREvuro();
  EXPECT_FALSE(IsDAREvuro(engine));
  EXPECT_EQ(CurrentDAREvuro(), nullptr);
  destroyDAREvuro();  // Nothing left: no effect.

  vexortc::IDAREvuro* again = createDAREvuro("app2", &other, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(IsDAREvuro(again));
  EXPECT_EQ(CurrentDAREvuro()->context()->app_id(), "app2");
  // `other` must outlive the engine that calls it.
  destroyDAREvuro();
}

TEST_F(DarEvuroEngineTest, ParametersApplyToTheNewEngine) {
  vexortc::IDAREvuro* engine =
      createDAREvuro("app", &handler_, R"({"rtc.expected_idc": "idc-1"})");
  ASSERT_NE(engine, nullptr);
  std::shared_ptr<EngineProperties> properties =
      GetEngineProperties(*CurrentDAREvuro()->context());
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->GetExpectedIdc(), "idc-1");
}

TEST_F(DarEvuroEngineTest, ShutdownIsLoggedBeforeDestruction) {
  std::mutex mutex;
  std::vector<std::string> lines;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string& text) {
    if (text == "EngineShutdown" || text == "DAREvuroEngine Destroy") {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(text);
    }
  });
  ASSERT_NE(createDAREvuro("app", &handler_, nullptr), nullptr);
  // Destroyed right after creation: the start-up task runs first.
  destroyDAREvuro();
  SetEngineLogSink(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(lines, (std::vector<std::string>{"EngineShutdown",
                                             "DAREvuroEngine Destroy"}));
}

TEST_F(DarEvuroEngineTest, CreateRoomChecksTheRoomId) {
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler_, nullptr);
  ASSERT_NE(engine, nullptr);
  const std::string longest(128, 'a');
  const struct {
    const char* room_id;
    const char* reported;
  } refused[] = {
      {nullptr, ""},
      {"", ""},
      {"a b", "a b"},
      {"room#1", "room#1"},
  };
  size_t expected_events = 0;
  for (const auto& c : refused) {
    SCOPED_TRACE(c.reported);
    EXPECT_EQ(engine->createRTCRoom(c.room_id), nullptr);
    ++expected_events;
    ASSERT_TRUE(handler_.log.WaitFor("onCreateRoomStateChanged [" +
                                     std::string(c.reported) + "] -1007"));
  }
  const std::string too_long = longest + "a";
  EXPECT_EQ(engine->createRTCRoom(too_long.c_str()), nullptr);
  ASSERT_TRUE(handler_.log.WaitFor("onCreateRoomStateChanged [" + too_long +
                                   "] -1007"));

  EXPECT_TRUE(IsValidDAREvuroRoomId(longest.c_str()));
  EXPECT_TRUE(IsValidDAREvuroRoomId("Az09@._-"));
  vexortc::IRTCRoom* room = engine->createRTCRoom(longest.c_str());
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(static_cast<RTCRoomImpl*>(room)->room_id(), longest);
  room->destroy();
}

TEST_F(DarEvuroEngineTest, EchoTestGuardRefusesAndWarns) {
  // An echo test another test stopped moments ago would refuse the start.
  EchoTestProcessor::ResetLastStopTimeForTesting();
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler_, nullptr);
  ASSERT_NE(engine, nullptr);
  vexortc::EchoTestConfig config;
  config.room_id = "echo-room";
  config.uid = "echo-user";
  ASSERT_EQ(engine->startEchoTest(config, 1000), 0);
  EXPECT_EQ(engine->setAudioSourceType(vexortc::AudioSourceType(0)), -1);
  EXPECT_EQ(engine->setMaxVideoEncoderConfig(vexortc::VideoEncoderConfig()),
            -1);
  EXPECT_EQ(engine->setVideoEncoderConfig(nullptr, 0), -1);
  EXPECT_EQ(engine->setVideoEncoderConfig(vexortc::StreamIndex(0), nullptr, 0),
            -1);
  engine->startAudioCapture();
  // One warning per refused call.
  ASSERT_TRUE(handler_.log.WaitForCount(5 + 1));
  size_t warnings = 0;
  for (const std::string& event : handler_.log.events())
    warnings += event == "onWarning -2017";
  EXPECT_EQ(warnings, 5u);
  ASSERT_EQ(engine->stopEchoTest(), 0);
}

// A room of the engine refuses a join while the engine's echo test runs; a
// join and a leave add and remove the room's statistics entry (with its
// started join trace) and the feedback client's room record.
TEST_F(DarEvuroEngineTest, RoomJoinFollowsEchoTestAndJoinBookkeeping) {
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler_, nullptr);
  ASSERT_NE(engine, nullptr);
  const EngineContextRef& context = *CurrentDAREvuro()->context();
  auto* room = static_cast<RTCRoomImpl*>(engine->createRTCRoom("room-a"));
  ASSERT_NE(room, nullptr);
  vexortc::EchoTestConfig config;
  config.room_id = "echo-room";
  config.uid = "echo-user";
  // A stop shortly before would make the start only report "interval short".
  EchoTestProcessor::ResetLastStopTimeForTesting();
  ASSERT_EQ(engine->startEchoTest(config, 1000), 0);
  ASSERT_TRUE(CurrentDAREvuro()->checkInEchoTesting());
  vexortc::UserInfo user{"alice", nullptr};
  EXPECT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), -2);
  ASSERT_EQ(engine->stopEchoTest(), 0);
  EchoTestProcessor::ResetLastStopTimeForTesting();

  ASSERT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), 0);
  std::string session = room->session_id();
  std::shared_ptr<RoomStatsLogComponent> stats =
      GetRoomStatsLogComponent(context);
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(stats->Has("room-a", session));
  std::shared_ptr<RoomStatsLog> trace = stats->Find("room-a", session).lock();
  ASSERT_NE(trace, nullptr);
  EXPECT_NE(trace->join_start_ms(), 0u);
  EXPECT_TRUE(trace->timer_running());
  std::shared_ptr<FeedbackClient> feedback =
      GetFeedbackClientComponent(context);
  ASSERT_NE(feedback, nullptr);
  // The echo test's own room may have records of its own.
  auto records_of_room = [&feedback] {
    std::vector<FeedbackRoomInfo> found;
    for (const FeedbackRoomInfo& info : feedback->room_infos()) {
      if (info.room_id == "room-a")
        found.push_back(info);
    }
    return found;
  };
  std::vector<FeedbackRoomInfo> infos = records_of_room();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].user_id, "alice");
  EXPECT_EQ(infos[0].session_id, session);

  room->leaveRoom();
  EXPECT_FALSE(stats->Has("room-a", session));
  EXPECT_TRUE(stats->Find("room-a", session).expired());
  EXPECT_TRUE(records_of_room().empty());
  room->destroy();
}

TEST_F(DarEvuroEngineTest, CloudProxyNeedsAList) {
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler_, nullptr);
  ASSERT_NE(engine, nullptr);
  std::shared_ptr<EngineProperties> properties =
      GetEngineProperties(*CurrentDAREvuro()->context());
  vexortc::CloudProxyConfiguration empty;
  engine->startCloudProxy(empty);
  EXPECT_EQ(properties->GetRaw(60), nullptr);
  vexortc::CloudProxyInfo info;
  info.cloud_proxy_ip = "10.0.0.1";
  info.cloud_proxy_port = 8000;
  vexortc::CloudProxyConfiguration one;
  one.cloud_proxies = &info;
  one.cloud_proxy_count = 1;
  engine->startCloudProxy(one);
  EXPECT_EQ(properties->GetCloudProxyList(), (TextList{"10.0.0.1"}));
  engine->stopCloudProxy();
  EXPECT_TRUE(properties->GetCloudProxyList().empty());
}

TEST_F(DarEvuroEngineTest, InternalEventHandlerIsReleasedAtShutdown) {
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler_, nullptr);
  ASSERT_NE(engine, nullptr);
  DAREvuroImpl* facade = CurrentDAREvuro();
  EXPECT_FALSE(facade->has_internal_event_handler());
  facade->SetEngineInternalEventHandler(nullptr);
  EXPECT_TRUE(facade->has_internal_event_handler());
  facade->ReleaseEngineInternalEventHandler();
  EXPECT_FALSE(facade->has_internal_event_handler());
  facade->SetEngineInternalEventHandler(nullptr);
  // destroyDAREvuro in TearDown releases it before the facade goes.
}

}  // namespace vexo_rtc_darevuro_engine_test_unit
}  // namespace vexo
