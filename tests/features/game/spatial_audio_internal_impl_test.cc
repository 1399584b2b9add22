// The spatial audio core on a bare engine runtime: what reaches the game
// server messager (a recording stand-in) and the room core (a recording
// direction sink), the position pushes taken from the bus, and the
// "OnSpatialAudioInfoChanged" record.
#include "features/game/spatial_audio_internal_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace spatial_audio_internal_impl_test {

class RecordingMessager : public IGameServerMessager {
 public:
  void EnableLevelSampling(bool) override {}
  bool IsLevelSamplingEnabled() override { return false; }
  void EnableRangeAudio(bool) override {}
  void EnableSpatialAudio(bool enable) override {
    calls.push_back(std::string("enable ") + (enable ? "1" : "0"));
  }
  void SetSessionId(const std::string&) override {}
  void SetTeamId(const std::set<std::string>&) override {}
  int32_t UpdateReceiveRange(const AudioReceiveRange&) override { return 0; }
  int32_t UpdatePosition(const SpatialPosition& p) override {
    calls.push_back("position " + std::to_string(p.x) + " " +
                    std::to_string(p.y) + " " + std::to_string(p.z));
    return 0;
  }
  int32_t UpdateSelfOrientation(const SpatialOrientation&) override {
    calls.push_back("orientation");
    return 0;
  }
  void DisableRemoteOrientation() override {
    calls.push_back("no remote orientation");
  }
  void SetAudioSendMode(int32_t) override {}
  void SetAudioRecvMode(int32_t) override {}
  int32_t SetAttenuationModel(int32_t, float) override { return 0; }
  void SetRoomProfile(int32_t) override {}
  void RegisterRangeAudioObserver(vexortc::IRangeAudioObserver*) override {}
  void SetRangeSelectionReceiver(RangeSelectionReceiver*) override {}
  void OnJoinRoom(const std::string&,
                  const std::string&,
                  const std::string&) override {}
  void OnLeaveRoom() override {}
  void SetCanSendSignaling(bool) override {}
  void OnJoinRoomResult(const std::string&, int32_t) override {}
  void OnUserJoined(const vexortc::UserInfo&) override {}
  void OnUserLeave(const std::string&, int32_t) override {}

  std::vector<std::string> calls;
};

class RecordingSink : public GameVoiceRoom {
 public:
  void SetRangeAudio(std::weak_ptr<RangeAudioCore>) override {}
  void OnRangeAudioEnabled(bool) override {}
  void SetSpatialAudio(std::weak_ptr<SpatialAudioCore>) override {}
  void SetRemoteAudioDirection(const char* user_id,
                               RemoteAudioDirection direction) override {
    calls.push_back(std::string(user_id) + " " +
                    std::to_string(std::lround(direction.distance)));
  }
  std::vector<std::string> calls;
};

class SpatialAudioCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    worker_ = engine_.GetWorkerQueue().lock();
    ASSERT_TRUE(worker_);
    MessageBus::Subscribe(
        0x10002,
        [this](const BusMessage& message) {
          auto text = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(message, "spatial_audio_info"));
          records_.push_back(text ? *text : "");
        },
        "SpatialAudioCoreTest", engine_);
    OnWorker([this] {
      core_ = std::make_shared<SpatialAudioCore>(engine_, sink_, "room-1");
      core_->SetMessager(messager_);
    });
  }
  void TearDown() override {
    OnWorker([this] { core_.reset(); });
    MessageBus::Unsubscribe(0x10002, "SpatialAudioCoreTest", engine_);
    engine_.ShutdownRuntime();
  }
  void OnWorker(std::function<void()> task) {
    ASSERT_TRUE(worker_->PostTaskAndWait(VEXO_FROM_HERE, std::move(task)));
  }
  void Push(const std::string& body) {
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name",
                  std::make_shared<BusParam>(
                      std::make_shared<std::string>("gameServerMessage"),
                      std::make_shared<std::string>("gameServerMessage")))
        .AddParam("push_name", std::make_shared<BusParam>(
                                   std::make_shared<std::string>(body),
                                   std::make_shared<std::string>(body)))
        .Post(engine_);
    OnWorker([] {});
  }
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    OnWorker([&] { calls.swap(messager_->calls); });
    return calls;
  }

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> worker_;
  std::shared_ptr<RecordingMessager> messager_ =
      std::make_shared<RecordingMessager>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<SpatialAudioCore> core_;
  std::vector<std::string> records_;
};

TEST_F(SpatialAudioCoreTest, WhatReachesTheMessager) {
  OnWorker([this] {
    core_->UpdatePosition({0, 0, 0});  // the first is forwarded
    core_->UpdatePosition({0, 0, 0});
    core_->UpdateSelfOrientation(SpatialOrientation());
    core_->UpdateSelfOrientation(SpatialOrientation());
    core_->Enable(true);
    core_->Enable(true);
    core_->DisableRemoteOrientation();
  });
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                             "position 0 0 0", "orientation", "orientation",
                             "enable 1", "enable 1", "no remote orientation"}));
  OnWorker([this] {
    core_->Reset();
    core_->UpdatePosition({0, 0, 0});  // forwarded again after the reset
  });
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"position 0 0 0"}));
}

TEST_F(SpatialAudioCoreTest, PushesUpdateKnownUsersWhileOn) {
  const std::string push = R"({"roomId": "other", "type": "positionChanged",
      "body": [{"userId": "a", "factor": 50, "x": 3, "y": 4, "z": 0},
               {"userId": "z", "factor": 50, "x": 1}]})";
  OnWorker([this] {
    core_->AddUser("a");
    core_->AddUser("");
  });
  // Off: only the record.
  Push(push);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_NE(records_[0].find("\"user_id\" : \"z\""), std::string::npos);
  OnWorker([this] {
    EXPECT_EQ(core_->FindUser("a")->factor, 0);
    core_->Enable(true);
  });
  // On: "a" is stored and its direction goes to the room core; "z" is not
  // in the table. The same push again changes nothing.
  Push(push);
  Push(push);
  OnWorker([this] {
    EXPECT_EQ(sink_->calls, (std::vector<std::string>{"a 5"}));
    EXPECT_EQ(core_->FindUser("a")->position.x, 3);
    EXPECT_EQ(core_->FindUser("z"), nullptr);
    // A known user keeps its entry.
    core_->AddUser("a");
    EXPECT_EQ(core_->FindUser("a")->position.x, 3);
  });
  // Factor 0: stored, no direction.
  Push(R"({"type": "positionChanged", "body": [{"userId": "a", "x": 6}]})");
  // Another type, an empty body and broken JSON.
  Push(R"({"type": "rangeSelection", "body": [{"userId": "a"}]})");
  Push(R"({"type": "positionChanged", "body": []})");
  Push("{broken");
  OnWorker([this] {
    EXPECT_EQ(sink_->calls.size(), 1u);
    EXPECT_EQ(core_->FindUser("a")->position.x, 6);
  });
  ASSERT_EQ(records_.size(), 6u);
  EXPECT_EQ(records_[4], "[]\n");
  EXPECT_EQ(records_[5], "[]\n");
}

TEST_F(SpatialAudioCoreTest, ListenerChangesRecomputeAndBadAxesFail) {
  OnWorker([this] {
    core_->Enable(true);
    core_->AddUser("a");
  });
  Push(R"({"type": "positionChanged",
           "body": [{"userId": "a", "factor": 50, "x": 10}]})");
  OnWorker([this] {
    sink_->calls.clear();
    core_->UpdatePosition({0, 0, 0});
    EXPECT_EQ(sink_->calls, (std::vector<std::string>{"a 10"}));
    // Not right-handed: stored and forwarded, every calculation fails.
    SpatialOrientation left;
    left.forward = {1, 0, 0};
    left.right = {0, 0, 1};
    left.up = {0, 1, 0};
    core_->UpdateSelfOrientation(left);
    core_->UpdatePosition({4, 0, 0});
    EXPECT_EQ(sink_->calls.size(), 1u);
    core_->UpdateSelfOrientation(SpatialOrientation());
    EXPECT_EQ(sink_->calls.back(), "a 6");
  });
}

TEST_F(SpatialAudioCoreTest, TaskAfterDestructionDoesNothing) {
  OnWorker([this] {
    core_->Enable(true);
    core_->AddUser("a");
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name",
                  std::make_shared<BusParam>(
                      std::make_shared<std::string>("gameServerMessage"),
                      std::make_shared<std::string>("gameServerMessage")))
        .AddParam("push_name", std::make_shared<BusParam>(
                                   std::make_shared<std::string>("{}"),
                                   std::make_shared<std::string>("{}")))
        .Post(engine_);
    core_.reset();
  });
  OnWorker([] {});
  EXPECT_TRUE(records_.empty());
}

}  // namespace spatial_audio_internal_impl_test
}  // namespace vexo
