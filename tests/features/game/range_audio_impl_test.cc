// The range audio facade and its core on a bare engine runtime: the
// validation of the receive range, what reaches the game server messager
// (a recording stand-in) and the room core (a recording GameVoiceRoom), the
// core's user table, and tasks that outlive the facade.
#include "features/game/range_audio_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace range_audio_impl_test {

// Records what the core forwards; only the range audio operations matter.
class RecordingMessager : public IGameServerMessager {
 public:
  void EnableLevelSampling(bool) override {}
  bool IsLevelSamplingEnabled() override { return false; }
  void EnableRangeAudio(bool enable) override {
    calls.push_back(std::string("enable ") + (enable ? "1" : "0"));
  }
  void EnableSpatialAudio(bool) override {}
  void SetSessionId(const std::string&) override {}
  void SetTeamId(const std::set<std::string>&) override {}
  int32_t UpdateReceiveRange(const AudioReceiveRange& range) override {
    calls.push_back("range " + std::to_string(range.min) + " " +
                    std::to_string(range.max));
    return 0;
  }
  int32_t UpdatePosition(const SpatialPosition& p) override {
    calls.push_back("position " + std::to_string(p.x) + " " +
                    std::to_string(p.y) + " " + std::to_string(p.z));
    return 0;
  }
  int32_t UpdateSelfOrientation(const SpatialOrientation&) override {
    return 0;
  }
  void DisableRemoteOrientation() override {}
  void SetAudioSendMode(int32_t) override {}
  void SetAudioRecvMode(int32_t) override {}
  int32_t SetAttenuationModel(int32_t type, float coefficient) override {
    calls.push_back("model " + std::to_string(type) + " " +
                    (std::isnan(coefficient) ? std::string("nan")
                                             : std::to_string(coefficient)));
    return 0;
  }
  void SetRoomProfile(int32_t) override {}
  void RegisterRangeAudioObserver(
      vexortc::IRangeAudioObserver* observer) override {
    calls.push_back(observer ? "observer" : "observer null");
  }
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

class RecordingRoom : public GameVoiceRoom {
 public:
  void SetRangeAudio(std::weak_ptr<RangeAudioCore> core) override {
    cores.push_back(core);
    if (std::shared_ptr<RangeAudioCore> live = core.lock())
      live->SetMessager(messager);
  }
  void OnRangeAudioEnabled(bool enable) override { switches.push_back(enable); }
  void SetSpatialAudio(std::weak_ptr<SpatialAudioCore>) override {}
  void SetRemoteAudioDirection(const char*, RemoteAudioDirection) override {}
  std::shared_ptr<RecordingMessager> messager =
      std::make_shared<RecordingMessager>();
  std::vector<std::weak_ptr<RangeAudioCore>> cores;
  std::vector<bool> switches;
};

class NullObserver : public vexortc::IRangeAudioObserver {
 public:
  void onRangeAudioInfo(const vexortc::RangeAudioInfo*, int) override {}
};

class RangeAudioImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    worker_ = engine_.GetWorkerQueue().lock();
    ASSERT_TRUE(worker_);
    range_.reset(CreateRangeAudio(engine_, room_, "room-1"));
    ASSERT_TRUE(range_);
  }
  void TearDown() override {
    range_.reset();
    engine_.ShutdownRuntime();
  }
  // Waits for what the facade posted so far.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    EXPECT_TRUE(worker_->PostTaskAndWait(
        VEXO_FROM_HERE, [&] { calls.swap(room_->messager->calls); }));
    return calls;
  }

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> worker_;
  std::shared_ptr<RecordingRoom> room_ = std::make_shared<RecordingRoom>();
  std::unique_ptr<RangeAudioImpl> range_;
};

TEST_F(RangeAudioImplTest, RegistersItsCoreWithALiveRoom) {
  ASSERT_EQ(room_->cores.size(), 1u);
  EXPECT_EQ(room_->cores[0].lock(), range_->core());
  EXPECT_EQ(range_->core()->room(), room_);
  EXPECT_EQ(range_->core()->room_id(), "room-1");
  // The room holds the core weakly: it goes with the facade.
  range_.reset();
  EXPECT_TRUE(room_->cores[0].expired());

  std::weak_ptr<GameVoiceRoom> gone;
  {
    auto room = std::make_shared<RecordingRoom>();
    gone = room;
  }
  std::unique_ptr<RangeAudioImpl> orphan(
      CreateRangeAudio(engine_, gone, "room-2"));
  ASSERT_TRUE(orphan->core());
  EXPECT_FALSE(orphan->core()->room());
}

TEST_F(RangeAudioImplTest, ReceiveRangeValidation) {
  struct Case {
    int32_t min, max, expected;
  };
  const Case cases[] = {{0, 10, 0},  {-1, 10, -1}, {5, 0, -1},
                        {0, -3, -1}, {10, 5, -1},  {7, 7, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(range_->updateReceiveRange({c.min, c.max}), c.expected)
        << c.min << ", " << c.max;
  // Equal ranges are forwarded each time.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"range 0 10", "range 7 7"}));
  EXPECT_EQ(range_->core()->receive_range().max, 7);
}

TEST_F(RangeAudioImplTest, WhatReachesTheMessagerAndTheRoom) {
  range_->enableRangeAudio(false);  // unchanged: nothing
  range_->updatePosition({0, 0, 0});
  range_->updatePosition({0, 0, 0});
  range_->setAttenuationModel(1, 1.0f);  // the initial model
  range_->setAttenuationModel(2, NAN);
  range_->setAttenuationModel(2, NAN);
  range_->enableRangeAudio(true);
  NullObserver observer;
  range_->registerRangeAudioObserver(&observer);
  range_->registerRangeAudioObserver(nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"position 0 0 0", "model 2 nan",
                                               "model 2 nan", "enable 1",
                                               "observer", "observer null"}));
  EXPECT_EQ(room_->switches, (std::vector<bool>{true}));
}

TEST_F(RangeAudioImplTest, CoreUserTableAndReset) {
  std::shared_ptr<RangeAudioCore> core = range_->core();
  ASSERT_TRUE(worker_->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    core->AddUser("a");
    core->AddUser("");
    core->SetUserFactor("a", 40);
    EXPECT_EQ(core->GetUserFactor("a"), 40);
    core->AddUser("a");  // a known user starts again at 0
    EXPECT_EQ(core->GetUserFactor("a"), 0);
    EXPECT_EQ(core->GetUserFactor("nobody"), 0);
    core->UpdatePosition({1, 2, 3});
    core->SetRoomIdentity("me", "s", "b");
    core->Enable(true);
    core->SetUserFactor("a", 40);
    core->Reset();
    EXPECT_EQ(core->GetUserFactor("a"), 0);
    EXPECT_FALSE(core->position_set());
    EXPECT_FALSE(core->identity_set());
    EXPECT_TRUE(core->IsEnabled());
  }));
  // After the reset the same position goes out again.
  range_->updatePosition({1, 2, 3});
  std::vector<std::string> calls = Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "position 1 2 3");
}

TEST_F(RangeAudioImplTest, TaskQueuedBeforeTheFacadeGoesDoesNothing) {
  ASSERT_TRUE(worker_->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    range_->updatePosition({4, 5, 6});
    range_.reset();
  }));
  EXPECT_TRUE(Calls().empty());
}

}  // namespace range_audio_impl_test
}  // namespace vexo
