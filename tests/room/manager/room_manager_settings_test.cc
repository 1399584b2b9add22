#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {

namespace room_manager_settings_test {

// Records every call as "<operation> <arguments>".
class RecordingObserver : public RoomSettingsObserver {
 public:
  void SetPublishFallbackOption(int32_t option) override {
    Add("pub_fallback " + std::to_string(option));
  }
  void SetBusinessId(const std::string& id) override { Add("bid " + id); }
  void SetSubscribeFallbackOption(int32_t option) override {
    Add("sub_fallback " + std::to_string(option));
  }
  void OnNetworkTypeChanged(int32_t type) override {
    Add("network " + std::to_string(type));
  }
  void SetRemoteUserPriority(const std::string& room_id,
                             const std::string& user_id,
                             int32_t priority) override {
    Add("priority " + room_id + " " + user_id + " " + std::to_string(priority));
  }
  void SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                    const std::string& user_id,
                                    int32_t volume) override {
    Add("volume " + room_id + " " + user_id + " " + std::to_string(volume));
  }
  void SetFgLabels(const std::string& labels) override { Add("fg " + labels); }
  void SetSharedSourceUserId(const std::string& user_id) override {
    Add("ssuid " + user_id);
  }
  void SetSharedStreamId(const std::string& id, bool is_screen) override {
    Add("shared_stream " + id + (is_screen ? " 1" : " 0"));
  }
  void SetUserWorkerType(int32_t type) override {
    Add("worker " + std::to_string(type));
  }
  void SetGameInfo(const std::string& room_id,
                   const std::string& type,
                   const std::string& message) override {
    Add("game " + room_id + " " + type + " " + message);
  }
  void SetRemoteVideoConfig(const std::string& user_id,
                            const RoomRemoteVideoConfig& c) override {
    Add("video " + user_id + " " + std::to_string(c.width));
  }
  void SetPublisherProfileFlag(bool) override { Add("profile_flag"); }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class RoomSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = env_.rooms();
    ASSERT_NE(manager_, nullptr);
    manager_->AddSettingsObserver(&observer_);
  }
  void TearDown() override { manager_->RemoveSettingsObserver(&observer_); }

  room_test::RoomTestEngine env_;
  std::shared_ptr<RoomManager> manager_;
  RecordingObserver observer_;
};

}  // namespace room_manager_settings_test

using room_manager_settings_test::RecordingObserver;
using room_manager_settings_test::RoomSettingsTest;

TEST_F(RoomSettingsTest, ChangeOnlySettersBroadcastOnce) {
  manager_->SetBusinessId("b1");
  manager_->SetBusinessId("b1");
  manager_->SetBusinessId("");
  manager_->SetSharedStreamId("s", false);
  manager_->SetSharedStreamId("s", true);
  manager_->SetSharedStreamId("s", true);
  manager_->SetPublishFallbackOption(0);  // the stored value
  manager_->SetSubscribeFallbackOption(2);
  manager_->SetSubscribeFallbackOption(2);
  manager_->SetUserWorkerType(8);
  manager_->OnNetworkTypeChanged(0);
  manager_->OnNetworkTypeChanged(3);
  manager_->SetSharedSourceUserId("src");
  manager_->SetSharedSourceUserId("src");
  EXPECT_EQ(observer_.calls(),
            (std::vector<std::string>{"bid b1", "bid ", "shared_stream s 0",
                                      "shared_stream s 1", "sub_fallback 2",
                                      "worker 8", "network 3", "ssuid src"}));
  RoomSettings settings = manager_->GetRoomSettings();
  EXPECT_EQ(settings.business_id, "");
  EXPECT_TRUE(settings.shared_stream_is_screen);
  EXPECT_EQ(settings.subscribe_fallback_option, 2);
  EXPECT_EQ(settings.network_type, 3);
}

TEST_F(RoomSettingsTest, PriorityKeepsLatestPerRoomAndVolumeIsNotStored) {
  manager_->SetRemoteUserPriority("R", "A", 1);
  manager_->SetRemoteUserPriority("R", "B", 2);
  manager_->SetRemoteUserPriority("", "C", 3);
  manager_->SetRemoteAudioPlaybackVolume("R", "A", 50);
  manager_->SetRemoteAudioPlaybackVolume("R", "A", 50);
  RoomSettings settings = manager_->GetRoomSettings();
  ASSERT_EQ(settings.remote_user_priorities.size(), 2u);
  EXPECT_EQ(settings.remote_user_priorities["R"],
            (std::map<std::string, int32_t>{{"B", 2}}));
  EXPECT_EQ(settings.remote_user_priorities[""],
            (std::map<std::string, int32_t>{{"C", 3}}));
  EXPECT_EQ(observer_.calls(),
            (std::vector<std::string>{"priority R A 1", "priority R B 2",
                                      "priority  C 3", "volume R A 50",
                                      "volume R A 50"}));
}

TEST_F(RoomSettingsTest, ResetSignalingStateNotifiesNobody) {
  manager_->SetSignalingState(3);
  manager_->SetSdpOffer(0, "v=0");
  manager_->ResetSignalingState();
  RoomSettings settings = manager_->GetRoomSettings();
  EXPECT_EQ(settings.signaling_state, 0);
  EXPECT_EQ(settings.sdp_offer_status, 0);
  EXPECT_TRUE(observer_.calls().empty());
}

TEST_F(RoomSettingsTest, GameInfoMessageIsAppliedOnTheWorker) {
  auto post = [this](std::vector<std::string> texts) {
    BusMessage message(0x10013, VEXO_FROM_HERE);
    const char* kNames[] = {"room_id", "business_type", "game_message"};
    for (size_t i = 0; i < texts.size(); ++i)
      message.AddParam(kNames[i], roomparam::MakeTextParam(texts[i]));
    message.Post(env_.engine());
  };
  post({"R", "game_rtc", "{\"sendMode\":1}"});
  post({"R", "game_rtc", "{\"sendMode\":2}"});
  post({"Q", "game_rtc"});  // too few parameters: ignored
  env_.Drain();
  RoomSettings settings = manager_->GetRoomSettings();
  ASSERT_EQ(settings.game_info.size(), 1u);
  EXPECT_EQ(settings.game_info["R"].second, "{\"sendMode\":2}");
  EXPECT_EQ(observer_.calls(),
            (std::vector<std::string>{"game R game_rtc {\"sendMode\":1}",
                                      "game R game_rtc {\"sendMode\":2}"}));
}

TEST_F(RoomSettingsTest, RemovedObserverHearsNothing) {
  RecordingObserver second;
  manager_->AddSettingsObserver(&second);
  manager_->AddSettingsObserver(&second);
  manager_->SetFgLabels("a");
  manager_->RemoveSettingsObserver(&second);
  manager_->RemoveSettingsObserver(&second);
  manager_->SetFgLabels("b");
  EXPECT_EQ(second.calls(), std::vector<std::string>{"fg a"});
  EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"fg a", "fg b"}));
}

// The labels come from application threads while the worker copies the
// record and applies it to rooms.
TEST_F(RoomSettingsTest, FgLabelsFromManyThreadsReachTheRoomCore) {
  RTCRoomImpl* room = manager_->CreateRoom(env_.engine(), "R", true, true);
  ASSERT_NE(room, nullptr);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load())
      env_.OnWorker([&] { (void)manager_->GetRoomSettings().fg_labels; });
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i)
        manager_->SetFgLabels("t" + std::to_string(t) + "-" +
                              std::to_string(i));
    });
  }
  for (auto& w : writers)
    w.join();
  manager_->SetFgLabels("final");
  stop.store(true);
  reader.join();
  env_.Drain();
  std::string applied;
  env_.OnWorker([&] { applied = room->room_core()->fg_labels(); });
  EXPECT_EQ(applied, "final");
  EXPECT_EQ(manager_->GetRoomSettings().fg_labels, "final");
  room->destroy();
}

TEST_F(RoomSettingsTest, RoomCoreTakesSettingsOnlyOutsideTheRoom) {
  RTCRoomImpl* room = manager_->CreateRoom(env_.engine(), "R", true, true);
  ASSERT_NE(room, nullptr);
  manager_->SetBusinessId("biz");
  manager_->SetSubscribeFallbackOption(2);
  manager_->SetRemoteUserPriority("other", "u", 5);
  manager_->SetGameInfo("R", "game_rtc",
                        R"({"sendMode":2,"recvMode":"1","teamId":"t"})");
  env_.Drain();
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room->room_core();
    EXPECT_EQ(core->business_id(), "biz");
    EXPECT_EQ(core->subscribe_fallback_option(), 2);
    EXPECT_EQ(core->subscribe_storage().FindUserEntry("u"), nullptr);
    core->SetRemoteUserPriority("", "u", 5);
    ASSERT_NE(core->subscribe_storage().FindUserEntry("u"), nullptr);
    EXPECT_EQ(core->subscribe_storage().FindUserEntry("u")->priority, 5);
    core->SetRoomState(3);
  });
  manager_->SetBusinessId("later");
  manager_->SetSubscribeFallbackOption(1);
  env_.Drain();
  env_.OnWorker([&] {
    EXPECT_EQ(room->room_core()->business_id(), "biz");
    EXPECT_EQ(room->room_core()->subscribe_fallback_option(), 2);
  });
  room->destroy();
}

}  // namespace vexo

namespace vexo {

// Game information is read with its types checked: an integer-valued number
// is taken, a text is not, and nothing throws.
TEST(RoomGameInfoTest, TypedReadsOfTheGameMessage) {
  const struct {
    const char* room_id;
    const char* business_type;
    const char* message;
    int64_t send_mode;  // 0: the room's initial mode
    std::string team;
  } kCases[] = {
      {"R", "game_rtc", R"({"sendMode":640.0,"teamId":"t1"})", 640, "t1"},
      {"R", "game_rtc", R"({"sendMode":"640","teamId":7})", 0, ""},
      {"R", "game_rtc", R"({"sendMode":1.5})", 0, ""},
      {"R", "game_rtc", "not json", 0, ""},
      {"R", "game_rtc", "[1,2]", 0, ""},
      {"R", "other", R"({"sendMode":2})", 0, ""},
      {"Q", "game_rtc", R"({"sendMode":2})", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    room_test::RoomTestEngine env;
    env.OnWorker([&] {
      auto core = std::make_shared<RTCRoom>(
          env.engine(), "R", "app", 0, std::weak_ptr<FailReportManager>(),
          std::weak_ptr<LocalStreamOwner>(), MessageStatistics());
      core->SetGameInfo(c.room_id, c.business_type, c.message);
      Json::Value a = core->BuildJoinRoomRequest()->ToJson()["userAttributes"];
      EXPECT_EQ(a["sendMode"].asInt64(), c.send_mode);
      EXPECT_EQ(a["teamId"].asString(), c.team);
      core->Destroy();
    });
  }
}

}  // namespace vexo
