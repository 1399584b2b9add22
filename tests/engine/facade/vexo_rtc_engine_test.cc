#include "engine/facade/vexo_rtc_engine.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/facade/vexo_rtc_echo_test_processor.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "room/manager/room_manager.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_version.h"

namespace vexo {
namespace vexo_rtc_engine_test_unit {

// What the room facade answers while no room core stands behind it.

class WarningHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onWarning(int warn) override {
    log.Add("onWarning " + std::to_string(warn));
  }
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    log.Add("onNetworkTypeChanged " + std::to_string(type));
  }
  test::EventLog log;
};

class VexoRtcEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    InstallTelemetryRecorder();
    engine_ = createRtcEngine("app", &handler_, nullptr);
    ASSERT_NE(engine_, nullptr);
    impl_ = static_cast<VexoRtcEngine*>(engine_);
  }
  void TearDown() override {
    destroyRtcEngine(engine_);
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  // API-call records of the engine, "name message", oldest first.
  std::vector<std::string> ApiCalls() {
    std::vector<std::string> calls;
    if (auto report = GetLogReportComponent(*impl_->context())) {
      for (const TelemetryCall& event : RecordedCalls(*impl_->context()))
        if (event.operation == "WriteRtcSdkApiCall")
          calls.push_back(ArgText(event, 0) + " " + ArgText(event, 2));
    }
    return calls;
  }
  std::vector<std::string> NewApiCalls() {
    std::vector<std::string> calls = ApiCalls();
    std::vector<std::string> fresh(calls.begin() + seen_, calls.end());
    seen_ = calls.size();
    return fresh;
  }

  WarningHandler handler_;
  vexortc::IRtcEngine* engine_ = nullptr;
  VexoRtcEngine* impl_ = nullptr;
  size_t seen_ = 0;
};

TEST(VexoRtcEngineExportsTest, SdkVersionAndErrorTexts) {
  EXPECT_STREQ(getSDKVersion(), "3.45.114");
  const struct {
    int code;
    const char* text;
  } kTexts[] = {
      {-1000, "Token error. Get a new token and join room again."},
      {-1001,
       "Failed to join room. Receive 5xx error when sending token or "
       "reconnecting."},
      {-1002, "User does not have permission to publish media."},
      {-1003, "User does not have permission to subscribe media."},
      {-1004, "The account has been logged in other places."},
      {-1070, "Over subscribe limit count."},
      {-2000, "Failed to get room information. Received a non-200 error code."},
      {-2001,
       "Failed to join room. Received a 5xx or 6xx error code three times when "
       "sending token or "
       "reconnecting."},
      {-2002,
       "The user failed to publish local media data. Received a 5xx error code "
       "when sending a token or "
       "reconnecting."},
      {-2003, "Subscribe to media data and received a 404 warning."},
      {-2004, "Subscribe to media data and received a 5xx warning."},
      {-2005, "The function should not be called."},
      {-2007,
       "Server returned  invalid address. Receive a 414 error code when "
       "sending token or reconnecting."},
      {-2010,
       "No need to call manual subscription because automatic subscription has "
       "been enabled."},
      {-2011,
       "The signaling server is not linked or the link is broken. The custom "
       "broadcast message failed to "
       "send."},
      {-5001, "App didn't have access to the camera."},
      {-5002, "App didn't have access to the microphone."},
      {-5003, "Failed to start recording device."},
      {-5004, "Failed to start playout device."},
  };
  for (const auto& entry : kTexts)
    EXPECT_STREQ(getErrorDescription(entry.code), entry.text) << entry.code;
  for (int code : {0, -2006, -2008, 1, 99999})
    EXPECT_STREQ(getErrorDescription(code), "No description.") << code;
}

TEST(VexoRtcEngineExportsTest, CreationNeedsAnAppIdAndAHandler) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  const int64_t before = EngineContextRegistry::Count();
  WarningHandler handler;
  EXPECT_EQ(createRtcEngine("app", nullptr, nullptr), nullptr);
  EXPECT_EQ(createRtcEngine(nullptr, &handler, nullptr), nullptr);
  EXPECT_EQ(EngineContextRegistry::Count(), before);
  vexortc::IRtcEngineEventHandler* variable = &handler;
  vexortc::IRtcEngine* engine =
      createRtcEngineWithPtr("app", &variable, nullptr);
  EXPECT_EQ(variable, nullptr);
  ASSERT_NE(engine, nullptr);
  engine->destroy();
  destroyRtcEngine(engine);  // A second destroy does nothing.
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
}

TEST_F(VexoRtcEngineTest, StartupReportsTheNetworkType) {
  ASSERT_TRUE(handler_.log.WaitForCount(1));
  EXPECT_EQ(handler_.log.events()[0].rfind("onNetworkTypeChanged ", 0), 0u);
}

TEST_F(VexoRtcEngineTest, JoinChecksItsArguments) {
  vexortc::UserInfo user{"user-1", ""};
  vexortc::RoomConfig config;
  EXPECT_EQ(
      engine_->joinRoom("t", "", user, vexortc::kRoomProfileTypeCommunication),
      -1);
  EXPECT_EQ(engine_->joinRoom("t", "room", vexortc::UserInfo{"", ""},
                              vexortc::kRoomProfileTypeCommunication),
            -1);
  EXPECT_EQ(engine_->joinRoom("t", "bad room", user, config), -1);
  EXPECT_EQ(engine_->joinRoom("t", std::string(129, 'a').c_str(), user, config),
            -1);
  EXPECT_EQ(impl_->default_room(), nullptr);
}

TEST_F(VexoRtcEngineTest, RefusedJoinIsReported) {
  // The profile form checks the characters of the user id like the
  // RoomConfig form, and makes no default room for a refused join.
  vexortc::UserInfo user{"user 1", ""};
  EXPECT_EQ(engine_->joinRoom("t", "room", user,
                              vexortc::kRoomProfileTypeCommunication),
            -1);
  vexortc::UserInfo empty{"", ""};
  EXPECT_EQ(engine_->joinRoom("t", "room", empty,
                              vexortc::kRoomProfileTypeCommunication),
            -1);
  EXPECT_EQ(impl_->default_room(), nullptr);
}

TEST_F(VexoRtcEngineTest, DefaultRoomLifecycle) {
  vexortc::UserInfo user{"user-1", ""};
  vexortc::RoomConfig config;
  engine_->setUserRole(vexortc::kUserRoleTypeAudience);
  // The default room is made and kept, and its join is posted.
  EXPECT_EQ(engine_->joinRoom("t", "room-1", user, config), 0);
  VexoRtcRoom* room = impl_->default_room();
  ASSERT_NE(room, nullptr);
  // Same id reaches the room again, which refuses a second join; another id
  // is refused until leaveRoom.
  EXPECT_EQ(engine_->joinRoom("t", "room-1", user,
                              vexortc::kRoomProfileTypeCommunication),
            -2);
  EXPECT_EQ(engine_->joinRoom("t", "room-2", user, config), -2);
  EXPECT_EQ(impl_->default_room(), room);
  EXPECT_GT(engine_->sendRoomMessage("hello"), 0);
  engine_->leaveRoom();
  EXPECT_EQ(impl_->default_room(), nullptr);
  EXPECT_EQ(engine_->sendRoomMessage("hello"), -1);
  // The role setting carries over to the next default room.
  EXPECT_EQ(engine_->joinRoom("t", "room-2", user, config), 0);
  room = impl_->default_room();
  ASSERT_NE(room, nullptr);
  test::Latch applied;
  int32_t role = 0;
  impl_->context()->GetWorkerQueue().lock()->PostTask(
      VEXO_FROM_HERE, [&applied, &role, room] {
        role = room->room_core() ? room->room_core()->user_role() : 0;
        applied.Open();
      });
  ASSERT_TRUE(applied.Wait());
  EXPECT_EQ(role, vexortc::kUserRoleTypeAudience);
  engine_->leaveRoom();
  engine_->leaveRoom();
}

TEST_F(VexoRtcEngineTest, RoomOperationsWithoutARoomRecordTheirCall) {
  NewApiCalls();
  vexortc::VideoCanvas canvas;
  canvas.view = reinterpret_cast<void*>(0x1234);
  vexortc::SubscribeConfig subscribe;
  subscribe.sub_audio = false;
  subscribe.video_index = 2;
  engine_->setUserRole(static_cast<vexortc::UserRoleType>(5));
  engine_->setUserVisibility(false);
  engine_->updateToken(nullptr);
  engine_->updateToken("secret-token");
  engine_->publishStream(vexortc::kMediaStreamTypeBoth);
  engine_->subscribeStream("u2", subscribe);
  engine_->subscribeStream("u3", vexortc::kMediaStreamTypeVideo);
  engine_->unsubscribeScreen("u3", vexortc::kMediaStreamTypeAudio);
  engine_->unsubscribe("u4", true);
  engine_->setRemoteVideoCanvas("u5", vexortc::kStreamIndexScreen, canvas);
  engine_->setRemoteAudioPlaybackVolume("u6", -1);
  engine_->muteRemoteAudio(nullptr, vexortc::kMuteStateOn);
  engine_->pauseAllSubscribedStream(
      static_cast<vexortc::PauseResumeMediaType>(3));
  engine_->enableAutoSubscribe(vexortc::kSubscribeModeManual,
                               vexortc::kSubscribeModeAuto);
  EXPECT_EQ(
      engine_->startForwardStreamToRooms(vexortc::ForwardStreamConfiguration()),
      -1);
  EXPECT_EQ(engine_->sendUserMessage("u", "m",
                                     vexortc::kMessageConfigReliableOrdered),
            -1);
  EXPECT_EQ(
      NewApiCalls(),
      (std::vector<std::string>{
          "SetUserRole {role: broadcaster, room_id: }",
          "SetUserVisibility {enable: false, room_id: }",
          "UpdateToken {token: token is nullptr, room_id: }",
          "UpdateToken {token: ******, room_id: }",
          "PublishStream {type: 3}",
          "SubscribeStream {user_id: u2, info: {subVideo: 1, subAudio: 0, "
          "videoIndex: 2}, "
          "isScreen: 0, room_id: }",
          "SubscribeStream {user_id: u3, info: {subVideo: 1, subAudio: 0, "
          "room_id: }}",
          "UnsubscribeScreen {user_id: u3, info: {subVideo: 0, subAudio: 1, "
          "room_id: }}",
          "Unsubscribe {user_id: u4, room_id: , is_screen: 1}",
          "SetRemoteVideoCanvas {user_id: u5, view: 0x0000000000001234, "
          "room_id: , isScreen: true}",
          "SetRemoteAudioPlaybackVolume {user_id: u6, volume: -1}",
          "MuteRemoteAudio {user_id: , mute_state: mute_state_on, room_id: }",
          "PauseAllSubscribedStream {media_type: unknown media type, room_id: "
          "}",
          "EnableAutoSubscribe {audio_mode: 0, video_mode: 1}",
          "StartForwardStreamToRooms {message: , room_id: }",
      }));
  PendingRoomSettings settings = impl_->pending_settings();
  EXPECT_EQ(settings.audio_pause_set, 0);
  EXPECT_EQ(settings.video_pause_set, 0);
  EXPECT_EQ(settings.role, 5);
}

TEST_F(VexoRtcEngineTest, MuteLocalAudioRecordsOnceAndKeepsItsSetting) {
  vexortc::UserInfo user{"user-1", ""};
  engine_->joinRoom("t", "room-1", user, vexortc::RoomConfig());
  ASSERT_NE(impl_->default_room(), nullptr);
  NewApiCalls();
  engine_->muteLocalAudio(vexortc::kMuteStateOn);
  std::vector<std::string> calls = NewApiCalls();
  ASSERT_EQ(calls.size(), 1u);  // The room does not record local mutes.
  EXPECT_EQ(calls[0], "MuteLocalAudio {mute_state: mute_state_on}");
  EXPECT_TRUE(impl_->pending_settings().main_audio_off);
  engine_->publishStream(vexortc::kMediaStreamTypeAudio);
  EXPECT_FALSE(impl_->pending_settings().main_audio_off);
  std::vector<std::string> room_calls = NewApiCalls();
  ASSERT_FALSE(room_calls.empty());
  EXPECT_EQ(room_calls.back().rfind("PublishStream ", 0), 0u);
}

TEST_F(VexoRtcEngineTest, EchoTestGuardsOperations) {
  ASSERT_TRUE(handler_.log.WaitForCount(1));  // the start-up network type
  vexortc::EchoTestConfig config;
  config.room_id = "echo";
  config.uid = "me";
  ASSERT_EQ(engine_->startEchoTest(config, 0), 0);
  EXPECT_EQ(engine_->startEchoTest(config, 0), -1);
  EXPECT_EQ(engine_->setAudioSourceType(vexortc::kAudioSourceTypeExternal), -1);
  EXPECT_EQ(engine_->setVideoEncoderConfig(vexortc::VideoEncoderConfig()), -1);
  engine_->startAudioCapture();
  vexortc::UserInfo user{"user-1", ""};
  EXPECT_EQ(engine_->joinRoom("t", "room-1", user, vexortc::RoomConfig()), -2);
  ASSERT_TRUE(handler_.log.WaitForCount(5));
  std::vector<std::string> events = handler_.log.events();
  EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()),
            (std::vector<std::string>{"onWarning -2017", "onWarning -2017",
                                      "onWarning -2017", "onWarning -2017"}));
  EXPECT_EQ(engine_->stopEchoTest(), 0);
  // Past the guard the join reaches the room.
  EXPECT_EQ(engine_->joinRoom("t", "room-1", user, vexortc::RoomConfig()), 0);
}

TEST_F(VexoRtcEngineTest, ForwardersAnswerNotAvailable) {
  EXPECT_EQ(engine_->nullManagerGetter1(), nullptr);
  EXPECT_EQ(engine_->nullManagerGetter2(), nullptr);
  // The audio manager's device manager is handed out as it is.
  EXPECT_NE(engine_->getAudioDeviceManager(), nullptr);
  engine_->emptyOperation();
  EXPECT_EQ(engine_->setBusinessId("biz"), 0);
  EXPECT_EQ(impl_->business_id(), "biz");
  vexortc::CloudProxyInfo proxy{"127.0.0.1", 3000};
  vexortc::CloudProxyConfiguration proxies{&proxy, 1};
  engine_->startCloudProxy(vexortc::CloudProxyConfiguration());
  auto properties = GetEngineProperties(*impl_->context());
  EXPECT_TRUE(properties->GetCloudProxyList().empty());
  engine_->startCloudProxy(proxies);
  EXPECT_EQ(properties->GetCloudProxyList(), (TextList{"127.0.0.1"}));
  EXPECT_EQ(properties->GetCloudProxyPorts(), (IntList{3000}));
  engine_->stopCloudProxy();
  EXPECT_TRUE(properties->GetCloudProxyList().empty());
}

// Destroying the engine while callbacks are queued: none runs after destroy
// returns, and nothing leaks.
TEST(VexoRtcEngineDestroyTest, QueuedCallbacksStopWithTheEngine) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  class SlowHandler : public vexortc::IRtcEngineEventHandler {
   public:
    void onWarning(int) override {
      calls.fetch_add(1);
      if (!destroyed.load())
        first.Open();
      else
        after_destroy.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<int> after_destroy{0};
    std::atomic<bool> destroyed{false};
    test::Latch first;
  } handler;
  vexortc::IRtcEngine* engine = createRtcEngine("app", &handler, nullptr);
  ASSERT_NE(engine, nullptr);
  auto context = static_cast<VexoRtcEngine*>(engine)->context();
  for (int i = 0; i < 200; ++i) {
    BusMessage warning(0x10002, VEXO_FROM_HERE);
    warning.AddParam(
        "callback_name",
        std::make_shared<BusParam>(std::make_shared<int32_t>(2),
                                   std::make_shared<std::string>("OnWarning")));
    warning.AddParam(
        "warn", std::make_shared<BusParam>(std::make_shared<int32_t>(i),
                                           std::make_shared<std::string>()));
    warning.Post(*context);
  }
  ASSERT_TRUE(handler.first.Wait());
  destroyRtcEngine(engine);
  handler.destroyed.store(true);
  const int calls = handler.calls.load();
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  EXPECT_EQ(handler.calls.load(), calls);
  EXPECT_EQ(handler.after_destroy.load(), 0);
}

}  // namespace vexo_rtc_engine_test_unit
}  // namespace vexo
