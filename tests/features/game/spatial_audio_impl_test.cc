// The spatial audio facade on a bare engine runtime: its telemetry records,
// what its posted work hands the core (seen at a recording game server
// messager), the audio engine's spatial switch ahead of the server, the
// registration with the room core, and tasks that outlive the facade.
#include "features/game/spatial_audio_impl.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/telemetry_recorder.h"

namespace vexo {
namespace spatial_audio_impl_test {

// One journal for the messager and the engine switch, so that their order
// shows. Written on the worker queue, read after a wait on it.
using Journal = std::vector<std::string>;

class RecordingMessager : public IGameServerMessager {
 public:
  explicit RecordingMessager(Journal* journal) : journal_(journal) {}
  void EnableLevelSampling(bool) override {}
  bool IsLevelSamplingEnabled() override { return false; }
  void EnableRangeAudio(bool) override {}
  void EnableSpatialAudio(bool enable) override {
    journal_->push_back(std::string("server enable ") + (enable ? "1" : "0"));
  }
  void SetSessionId(const std::string&) override {}
  void SetTeamId(const std::set<std::string>&) override {}
  int32_t UpdateReceiveRange(const AudioReceiveRange&) override { return 0; }
  int32_t UpdatePosition(const SpatialPosition& p) override {
    journal_->push_back("position " + std::to_string(p.x) + " " +
                        std::to_string(p.y) + " " + std::to_string(p.z));
    return 0;
  }
  int32_t UpdateSelfOrientation(const SpatialOrientation& o) override {
    journal_->push_back("orientation " + std::to_string(o.up.z));
    return 0;
  }
  void DisableRemoteOrientation() override {
    journal_->push_back("no remote orientation");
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

 private:
  Journal* journal_;
};

// The room core as the facade sees it: it connects the messager to every
// core it is given, as the real room does.
class RecordingRoom : public GameVoiceRoom {
 public:
  explicit RecordingRoom(Journal* journal)
      : messager(std::make_shared<RecordingMessager>(journal)) {}
  void SetRangeAudio(std::weak_ptr<RangeAudioCore>) override {}
  void OnRangeAudioEnabled(bool) override {}
  void SetSpatialAudio(std::weak_ptr<SpatialAudioCore> core) override {
    cores.push_back(core);
    if (std::shared_ptr<SpatialAudioCore> live = core.lock())
      live->SetMessager(messager);
  }
  void SetRemoteAudioDirection(const char*, RemoteAudioDirection) override {}

  std::shared_ptr<RecordingMessager> messager;
  std::vector<std::weak_ptr<SpatialAudioCore>> cores;
};

class SpatialAudioImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTelemetryRecorder();
    engine_.InitRuntime();
    CreateLogReportComponent(engine_);
    recorder_ = GetTelemetryRecorder(engine_);
    ASSERT_NE(recorder_, nullptr);
    worker_ = engine_.GetWorkerQueue().lock();
    ASSERT_TRUE(worker_);
    SetEngineSpatialAudioSwitch([this](const EngineContextRef&, bool enable) {
      journal_.push_back(std::string("engine enable ") + (enable ? "1" : "0"));
      return true;
    });
    spatial_.reset(CreateSpatialAudio(engine_, room_, "room-1"));
    ASSERT_TRUE(spatial_);
    recorder_->ClearCalls();
  }
  void TearDown() override {
    spatial_.reset();
    SetEngineSpatialAudioSwitch(nullptr);
    DestroyLogReportComponent(engine_);
    engine_.ShutdownRuntime();
  }
  // Waits for what the facade posted so far.
  Journal Take() {
    Journal taken;
    EXPECT_TRUE(worker_->PostTaskAndWait(VEXO_FROM_HERE,
                                         [&] { taken.swap(journal_); }));
    return taken;
  }
  // "<key> <api>: <text>" of every API-call record so far.
  std::vector<std::string> ApiCalls() {
    std::vector<std::string> texts;
    for (const TelemetryCall& call : recorder_->CallsOf("WriteRtcSdkApiCall"))
      texts.push_back(call.room_key + " " +
                      std::any_cast<std::string>(call.args[0]) + ": " +
                      std::any_cast<std::string>(call.args[2]));
    recorder_->ClearCalls();
    return texts;
  }

  EngineContextRef engine_;
  std::shared_ptr<RecordingTelemetryEventWriter> recorder_;
  std::shared_ptr<TaskQueue> worker_;
  Journal journal_;
  std::shared_ptr<RecordingRoom> room_ =
      std::make_shared<RecordingRoom>(&journal_);
  std::unique_ptr<SpatialAudioImpl> spatial_;
};

TEST_F(SpatialAudioImplTest, RegistersItsCoreWithALiveRoom) {
  ASSERT_EQ(room_->cores.size(), 1u);
  EXPECT_EQ(room_->cores[0].lock(), spatial_->core());
  // The room holds the core weakly: it goes with the facade.
  spatial_.reset();
  EXPECT_TRUE(room_->cores[0].expired());

  std::weak_ptr<GameVoiceRoom> gone;
  {
    Journal unused;
    auto room = std::make_shared<RecordingRoom>(&unused);
    gone = room;
  }
  std::unique_ptr<SpatialAudioImpl> orphan(
      CreateSpatialAudio(engine_, gone, "room-2"));
  EXPECT_TRUE(orphan->core());
}

TEST_F(SpatialAudioImplTest, EveryCallIsRecordedAndForwarded) {
  SpatialOrientation turned;
  turned.forward = {0, 1, 0};
  turned.right = {-1, 0, 0};
  turned.up = {0, 0, 1.5f};
  struct Case {
    const char* name;
    std::function<void(SpatialAudioImpl*)> call;
    std::string record;
    Journal forwarded;
  };
  const Case cases[] = {
      {"enable",
       [](SpatialAudioImpl* s) { s->enableSpatialAudio(true); },
       "room-1 EnableSpatialAudio: enable: 1",
       {"engine enable 1", "server enable 1"}},
      {"disable",
       [](SpatialAudioImpl* s) { s->enableSpatialAudio(false); },
       "room-1 EnableSpatialAudio: enable: 0",
       {"engine enable 0", "server enable 0"}},
      {"position",
       [](SpatialAudioImpl* s) {
         EXPECT_EQ(s->updatePosition({1, -2, 3}), 0);
       },
       "room-1 SAUpdatePosition: room_id: room-1, position:[x=1, y=-2, z=3]",
       {"position 1 -2 3"}},
      {"orientation",
       [&turned](SpatialAudioImpl* s) {
         EXPECT_EQ(s->updateSelfOrientation(turned), 0);
       },
       "room-1 UpdateSelfOrientation: room_id: room-1, orientation:{"
       "forward:[x=0.000000, y=1.000000, z=0.000000], "
       "right:[x=-1.000000, y=0.000000, z=0.000000], "
       "up:[x=0.000000, y=0.000000, z=1.500000]}",
       {"orientation 1.500000"}},
      {"no remote orientation",
       [](SpatialAudioImpl* s) { s->disableRemoteOrientation(); },
       "room-1 DisableRemoteOrientation: room_id: room-1, remoteOrientation "
       "is disable",
       {"no remote orientation"}},
  };
  for (const Case& c : cases) {
    c.call(spatial_.get());
    EXPECT_EQ(Take(), c.forwarded) << c.name;
    EXPECT_EQ(ApiCalls(), std::vector<std::string>{c.record}) << c.name;
  }
  // Enabled twice: the audio engine and the server hear it twice.
  spatial_->enableSpatialAudio(true);
  spatial_->enableSpatialAudio(true);
  EXPECT_EQ(Take().size(), 4u);
  ApiCalls();
  // With the room's session id the key grows a suffix.
  spatial_->SetTelemetryKeySuffix("s-9");
  spatial_->updatePosition({0, 0, 0});
  EXPECT_EQ(ApiCalls(),
            std::vector<std::string>{"room-1_s-9 SAUpdatePosition: room_id: "
                                     "room-1, position:[x=0, y=0, z=0]"});
  // The same position again: recorded, not forwarded.
  spatial_->updatePosition({0, 0, 0});
  EXPECT_EQ(Take(), Journal{"position 0 0 0"});
}

TEST_F(SpatialAudioImplTest, WithoutAnAudioEngineTheServerIsStillTold) {
  SetEngineSpatialAudioSwitch(nullptr);
  EXPECT_FALSE(SwitchEngineSpatialAudio(engine_, true));
  spatial_->enableSpatialAudio(true);
  EXPECT_EQ(Take(), Journal{"server enable 1"});
  EXPECT_TRUE(worker_->PostTaskAndWait(
      VEXO_FROM_HERE, [this] { EXPECT_TRUE(spatial_->core()->enabled()); }));
}

TEST_F(SpatialAudioImplTest, TaskQueuedBeforeTheFacadeGoesDoesNothing) {
  ASSERT_TRUE(worker_->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    spatial_->updatePosition({4, 5, 6});
    spatial_->enableSpatialAudio(true);
    // Destroyed on the worker queue itself: the core is released inline.
    spatial_.reset();
  }));
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpatialAudioImplTest, CallsAfterTheEngineStoppedDoNothing) {
  worker_.reset();
  engine_.ShutdownRuntime();
  spatial_->enableSpatialAudio(true);
  EXPECT_EQ(spatial_->updatePosition({1, 1, 1}), 0);
  EXPECT_EQ(spatial_->updateSelfOrientation(SpatialOrientation()), 0);
  spatial_->disableRemoteOrientation();
  // The facade still goes away cleanly without its queue.
  spatial_.reset();
  EXPECT_TRUE(journal_.empty());
}

// Calls and the server's pushes keep arriving from two threads while the
// facade goes away: the tasks queued behind its destruction, and the pushes
// that reach its core afterwards, find nothing to run on.
TEST_F(SpatialAudioImplTest, DestructionRacesPostedTasksAndPushes) {
  ASSERT_TRUE(worker_->PostTaskAndWait(
      VEXO_FROM_HERE, [this] { spatial_->core()->AddUser("a"); }));
  std::atomic<bool> stop{false};
  std::thread server([&] {
    int i = 0;
    while (!stop.load()) {
      const std::string body =
          R"({"type": "positionChanged", "body": [{"userId": "a",
              "factor": 50, "x": )" +
          std::to_string(++i % 100) + "}]}";
      BusMessage(0x20004, VEXO_FROM_HERE)
          .AddParam("sig_name",
                    std::make_shared<BusParam>(
                        std::make_shared<std::string>("gameServerMessage"),
                        std::make_shared<std::string>("gameServerMessage")))
          .AddParam("push_name", std::make_shared<BusParam>(
                                     std::make_shared<std::string>(body),
                                     std::make_shared<std::string>(body)))
          .Post(engine_);
    }
  });
  SpatialAudioImpl* spatial = spatial_.get();
  std::thread application([spatial] {
    for (int i = 0; i < 200; ++i) {
      spatial->enableSpatialAudio(i % 2 == 0);
      spatial->updatePosition({i, -i, 0});
      spatial->updateSelfOrientation(SpatialOrientation());
      spatial->SetTelemetryKeySuffix("s" + std::to_string(i));
    }
  });
  application.join();
  // The facade goes while its tasks are still queued and pushes arrive.
  spatial_.reset();
  stop.store(true);
  server.join();
  Take();
  EXPECT_TRUE(Take().empty());
}

}  // namespace spatial_audio_impl_test
}  // namespace vexo
