// The game server messager on a bare engine runtime: the requests it posts
// (caught on the bus like the signaling manager takes them), the refused-send
// log line, the resend after the join result, speech-level sampling and the
// position reports on hand-driven timers, and the push path to the room core,
// the application's observer and the game room's receiver.
#include "room/game/game_server_messager.h"

#include <gtest/gtest.h>

#include <json/json.h>
#include <atomic>
#include <thread>

#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/room_bus_params.h"
#include "room/signaling/signaling_request.h"
#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace game_server_messager_test {

// A timer the test ticks.
class ManualTimer : public MessagerTimer {
 public:
  void Start(std::function<void()> task, int interval_ms) override {
    task_ = std::move(task);
    interval_ms_ = interval_ms;
    ++starts_;
  }
  void Stop() override { task_ = nullptr; }
  void Tick() {
    if (task_)
      task_();
  }
  int interval_ms_ = 0;
  int starts_ = 0;

 private:
  std::function<void()> task_;
};

class Observer : public vexortc::IRangeAudioObserver {
 public:
  void onRangeAudioInfo(const vexortc::RangeAudioInfo* infos,
                        int len) override {
    std::string text;
    for (int i = 0; i < len; ++i)
      text += std::string(infos[i].uid) + "=" +
              std::to_string(infos[i].factor) + " ";
    calls.push_back(text);
  }
  std::vector<std::string> calls;
};

class Receiver : public RangeSelectionReceiver {
 public:
  void OnRangeAudioSelection(const vexortc::RangeAudioInfo* infos,
                             int32_t count) override {
    calls.push_back(count > 0 ? std::string(infos[0].uid) : "");
  }
  std::vector<std::string> calls;
};

class GameServerMessagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    worker_ = engine_.GetWorkerQueue().lock();
    ASSERT_TRUE(worker_);
    MessageBus::Subscribe(
        0x1000c,
        [this](const BusMessage& message) {
          auto request = std::static_pointer_cast<SignalingRequest>(
              BusMessage::GetParam(message, "request_obj"));
          if (request)
            requests_.push_back(request->ToJson());
        },
        "GameServerMessagerTest", engine_);
    MessageBus::Subscribe(
        0x10005,
        [this](const BusMessage& message) {
          auto text = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(message, "range_audio_info"));
          records_.push_back(text ? *text : "");
        },
        "GameServerMessagerTest", engine_);
    MessageBus::Subscribe(
        0x20002,
        [this](const BusMessage& message) {
          auto name = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(message, "register_type"));
          registrations_.push_back(name ? *name : "");
        },
        "GameServerMessagerTest", engine_);
    MakeMessager();
  }
  void MakeMessager() {
    timers_.clear();
    OnWorker([this] {
      messager_ = std::make_shared<GameServerMessager>(
          engine_, std::weak_ptr<RTCRoom>(), "room1",
          [this]() -> std::unique_ptr<MessagerTimer> {
            auto timer = std::make_unique<ManualTimer>();
            (timers_.empty() ? sampling_ : report_) = timer.get();
            timers_.push_back(timer.get());
            return timer;
          },
          [this](double* level, float* volume) {
            *level = level_;
            *volume = volume_;
            return true;
          });
    });
  }
  void TearDown() override {
    OnWorker([this] { messager_.reset(); });
    SetEngineLogSink(nullptr);
    for (int type : {0x1000c, 0x10005, 0x20002})
      MessageBus::Unsubscribe(type, "GameServerMessagerTest", engine_);
    engine_.ShutdownRuntime();
  }
  // The messager lives on the worker queue; so do the test's calls.
  void OnWorker(std::function<void()> task) {
    ASSERT_TRUE(worker_->PostTaskAndWait(VEXO_FROM_HERE, std::move(task)));
  }
  void Join() {
    OnWorker([this] {
      messager_->SetCanSendSignaling(true);
      messager_->OnJoinRoom("me", "s1", "biz");
    });
  }
  std::vector<std::string> TakeTypes() {
    std::vector<std::string> types;
    OnWorker([&] {
      for (const Json::Value& r : requests_)
        types.push_back(r["type"].asString());
      requests_.clear();
    });
    return types;
  }
  void Push(const std::string& body) {
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name", roomparam::MakeTextParam("gameServerMessage"))
        .AddParam("push_name", roomparam::MakeTextParam(body))
        .Post(engine_);
    OnWorker([] {});
  }

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> worker_;
  std::shared_ptr<GameServerMessager> messager_;
  std::vector<ManualTimer*> timers_;
  ManualTimer* sampling_ = nullptr;
  ManualTimer* report_ = nullptr;
  double level_ = 32767;
  float volume_ = 100;
  std::vector<Json::Value> requests_;
  std::vector<std::string> records_;
  std::vector<std::string> registrations_;
};

TEST_F(GameServerMessagerTest, RefusedBeforeTheJoinThenResentInOrder) {
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  SetEngineLogSink([&](int32_t severity, const std::string& tag,
                       const SourceLocation&, const std::string& function,
                       const std::string& text) {
    if (function != "SendUpdateSendModeReq")
      return;
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.push_back(std::to_string(severity) + " " + tag + " " + text);
  });
  OnWorker([this] {
    messager_->SetAudioSendMode(0);
    messager_->EnableRangeAudio(true);
    messager_->EnableSpatialAudio(true);
    messager_->SetTeamId({"b", "a"});
    messager_->SetAttenuationModel(2, 0.5f);
    messager_->UpdatePosition({1, 2, 3});
    messager_->UpdateReceiveRange({0, 40});
  });
  EXPECT_TRUE(TakeTypes().empty());
  {
    std::lock_guard<std::mutex> lock(lines_mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "3 RangeAudio SendUpdateSendModeReq failed, is_in_room_: 0, "
              "can_send_signaling_0");
  }

  // A failed join result resends nothing.
  Join();
  OnWorker([this] { messager_->OnJoinRoomResult("me", 5); });
  EXPECT_TRUE(TakeTypes().empty());
  EXPECT_TRUE(registrations_.empty());
  OnWorker([this] { messager_->OnJoinRoomResult("me", 0); });
  EXPECT_EQ(TakeTypes(),
            (std::vector<std::string>{"enableRangeAudio", "enableSpatialAudio",
                                      "setSendMode", "setRecvMode", "setTeamId",
                                      "updatePosition2", "setRangeInterval"}));
  EXPECT_EQ(registrations_, (std::vector<std::string>{"gameServerMessage"}));

  // Equal settings send nothing; an equal range is sent again.
  OnWorker([this] {
    messager_->SetTeamId({"a", "b"});
    messager_->SetAudioSendMode(0);
    messager_->SetAttenuationModel(2, 0.5f);
    messager_->UpdateReceiveRange({0, 40});
    messager_->EnableRangeAudio(false);
  });
  EXPECT_EQ(TakeTypes(), (std::vector<std::string>{"setRangeInterval"}));
  EXPECT_FALSE(messager_->IsRangeAudioEnabled());
}

TEST_F(GameServerMessagerTest, RequestBodiesCarryTheIdentity) {
  Join();
  OnWorker([this] {
    messager_->SetAudioSendMode(1);
    messager_->DisableRemoteOrientation();
    messager_->EnableSpatialAudio(true);
  });
  std::vector<Json::Value> requests;
  OnWorker([&] { requests.swap(requests_); });
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["type"].asString(), "setSendMode");
  EXPECT_EQ(requests[0]["roomId"].asString(), "room1");
  EXPECT_EQ(requests[0]["sessionId"].asString(), "s1");
  EXPECT_EQ(requests[0]["userId"].asString(), "me");
  EXPECT_EQ(requests[0]["businessId"].asString(), "biz");
  EXPECT_EQ(requests[1]["type"].asString(), "enableSpatialAudio");
  EXPECT_EQ(requests[1]["body"]["orientation"].asInt(), 0);
}

TEST_F(GameServerMessagerTest, SpeechLevelAndPositionReports) {
  Join();
  OnWorker([this] {
    messager_->EnableRangeAudio(true);
    messager_->UpdatePosition({5, 6, 7});
  });
  TakeTypes();
  ASSERT_NE(report_, nullptr);
  EXPECT_EQ(report_->interval_ms_, 200);
  EXPECT_EQ(sampling_->interval_ms_, 20);
  ASSERT_TRUE(messager_->IsLevelSamplingEnabled());

  // Full scale at 100 % reads 0; a tenth of it reads 20; silence 127.
  struct Case {
    double level;
    float volume;
    int32_t expected;
  };
  const Case cases[] = {
      {32767, 100, 0}, {3276, 100, 20}, {0, 100, 127}, {32767, 10, 20}};
  for (const Case& c : cases) {
    level_ = c.level;
    volume_ = c.volume;
    Json::Value sent;
    OnWorker([&] {
      // The first report after a new level always goes out.
      messager_->UpdatePosition({c.expected, 0, 0});
      sampling_->Tick();
      sampling_->Tick();
      report_->Tick();
      ASSERT_FALSE(requests_.empty());
      sent = requests_.back();
      requests_.clear();
    });
    EXPECT_TRUE(sent["body"].isMember("l"));
    EXPECT_EQ(sent["body"]["l"].asInt(), c.expected) << c.level;
  }

  // A change of 9 waits; a change of 10 goes out on the next tick.
  OnWorker([&] {
    volume_ = 100;
    level_ = 1098;  // reads 29, last report 20
    sampling_->Tick();
    report_->Tick();
    EXPECT_TRUE(requests_.empty());
    level_ = 978;  // reads 30
    sampling_->Tick();
    report_->Tick();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0]["body"]["l"].asInt(), 30);
    requests_.clear();
  });

  // A steady level and position: one report per ten ticks. An orientation
  // change alone forces none.
  int reports = 0;
  OnWorker([&] {
    level_ = 0;
    sampling_->Tick();
    report_->Tick();
    requests_.clear();
    SpatialOrientation turned;
    turned.forward = {0, 1, 0};
    turned.right = {-1, 0, 0};
    messager_->UpdateSelfOrientation(turned);
    for (int tick = 0; tick < 30; ++tick) {
      sampling_->Tick();
      report_->Tick();
    }
    reports = static_cast<int>(requests_.size());
    requests_.clear();
  });
  EXPECT_EQ(reports, 3);
}

TEST_F(GameServerMessagerTest, LevelSamplingSwitchesOnBySecondUser) {
  struct Case {
    int32_t min_users;
    int32_t profile;
    bool expected;
  };
  const Case cases[] = {{3, 2, true}, {3, 1, false}, {0, 2, false}};
  for (const Case& c : cases) {
    CreateEngineVpaasConfigComponent(engine_);
    std::shared_ptr<EngineVpaasConfig> config = GetEngineVpaasConfig(engine_);
    ASSERT_TRUE(config);
    config->SetConfigText(R"({"gameAudioSelection": {"minUserNumbers": )" +
                          std::to_string(c.min_users) + "}}");
    OnWorker([this] { messager_.reset(); });
    MakeMessager();
    Join();
    bool after_first = true;
    bool after_second = false;
    OnWorker([&] {
      messager_->OnJoinRoomResult("me", 0);
      messager_->SetRoomProfile(c.profile);
      messager_->OnUserJoined(vexortc::UserInfo{"a", nullptr});
      after_first = messager_->IsLevelSamplingEnabled();
      messager_->OnUserJoined(vexortc::UserInfo{"b", nullptr});
      after_second = messager_->IsLevelSamplingEnabled();
    });
    EXPECT_EQ(messager_->min_user_numbers(), c.min_users);
    EXPECT_FALSE(after_first);
    EXPECT_EQ(after_second, c.expected) << c.min_users << " " << c.profile;
    DestroyEngineVpaasConfigComponent(engine_);
  }
}

TEST_F(GameServerMessagerTest, PushesReachObserverAndReceiver) {
  Observer observer;
  Receiver receiver;
  Join();
  OnWorker([&] {
    messager_->RegisterRangeAudioObserver(&observer);
    messager_->SetRangeSelectionReceiver(&receiver);
    messager_->OnUserJoined(vexortc::UserInfo{"a", nullptr});
    messager_->OnUserJoined(vexortc::UserInfo{"b", nullptr});
  });
  // Another room, broken JSON, another name: nothing at all.
  Push(R"({"roomId": "room2", "type": "positionChanged",
           "body": [{"userId": "a", "factor": 50}]})");
  Push("{oops");
  BusMessage(0x20004, VEXO_FROM_HERE)
      .AddParam("sig_name", roomparam::MakeTextParam("userConnection"))
      .AddParam("push_name", roomparam::MakeTextParam(R"({"roomId": "room1"})"))
      .Post(engine_);
  OnWorker([] {});
  EXPECT_TRUE(records_.empty());

  // Unknown users show in the record only.
  Push(R"({"roomId": "room1", "type": "positionChanged",
           "body": [{"userId": "z", "factor": 30}]})");
  EXPECT_TRUE(observer.calls.empty());
  Push(R"({"roomId": "room1", "type": "positionChanged",
           "body": [{"userId": "a", "factor": 50}, {"userId": "z",
                     "factor": 1.5}]})");
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"a=50 "}));
  EXPECT_EQ(receiver.calls, (std::vector<std::string>{"a"}));
  // Another type: the record says "[]".
  Push(R"({"roomId": "room1", "type": "other", "body": []})");
  ASSERT_EQ(records_.size(), 3u);
  EXPECT_EQ(records_[0], "[{userId: z, factor: 30}]");
  EXPECT_EQ(records_[1], "[{userId: a, factor: 50}{userId: z, factor: 2}]");
  EXPECT_EQ(records_[2], "[]");
  OnWorker([&] {
    EXPECT_EQ(messager_->users().at("a"), 50);
    messager_->OnUserLeave("a", 0);
  });
  Push(R"({"roomId": "room1", "type": "positionChanged",
           "body": [{"userId": "a", "factor": 10}]})");
  EXPECT_EQ(observer.calls.size(), 1u);
  OnWorker([&] {
    messager_->RegisterRangeAudioObserver(nullptr);
    messager_->SetRangeSelectionReceiver(nullptr);
  });
}

TEST_F(GameServerMessagerTest, TaskAfterDestructionDoesNothing) {
  Observer observer;
  Join();
  OnWorker([&] {
    messager_->RegisterRangeAudioObserver(&observer);
    messager_->OnUserJoined(vexortc::UserInfo{"a", nullptr});
  });
  // The push's task is queued behind the destruction.
  OnWorker([&] {
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name", roomparam::MakeTextParam("gameServerMessage"))
        .AddParam("push_name", roomparam::MakeTextParam(R"({"roomId": "room1",
                      "type": "positionChanged",
                      "body": [{"userId": "a", "factor": 10}]})"))
        .Post(engine_);
    messager_.reset();
  });
  OnWorker([] {});
  EXPECT_TRUE(observer.calls.empty());
  EXPECT_TRUE(records_.empty());
}

// The observer setters run on the application's thread while pushes are
// dispatched on the worker queue: once a setter has cleared its pointer, the
// old observer hears nothing more.
TEST_F(GameServerMessagerTest, ObserverSettersRaceTheDispatch) {
  class CountingObserver : public vexortc::IRangeAudioObserver,
                           public RangeSelectionReceiver {
   public:
    void onRangeAudioInfo(const vexortc::RangeAudioInfo*, int) override {
      ++observed;
    }
    void OnRangeAudioSelection(const vexortc::RangeAudioInfo*,
                               int32_t) override {
      ++selected;
    }
    std::atomic<int> observed{0};
    std::atomic<int> selected{0};
  };
  CountingObserver counting;
  Join();
  OnWorker([&] { messager_->OnUserJoined(vexortc::UserInfo{"a", nullptr}); });
  std::thread application([&] {
    for (int i = 0; i < 300; ++i) {
      messager_->RegisterRangeAudioObserver(i % 2 ? nullptr : &counting);
      messager_->SetRangeSelectionReceiver(i % 3 ? &counting : nullptr);
    }
    messager_->RegisterRangeAudioObserver(nullptr);
    messager_->SetRangeSelectionReceiver(nullptr);
  });
  std::thread server([&] {
    for (int i = 0; i < 300; ++i) {
      BusMessage(0x20004, VEXO_FROM_HERE)
          .AddParam("sig_name", roomparam::MakeTextParam("gameServerMessage"))
          .AddParam("push_name",
                    roomparam::MakeTextParam(
                        R"({"roomId": "room1", "type": "positionChanged",
                            "body": [{"userId": "a", "factor": )" +
                        std::to_string(i % 90) + "}]}"))
          .Post(engine_);
    }
  });
  application.join();
  server.join();
  OnWorker([] {});
  const int observed = counting.observed.load();
  const int selected = counting.selected.load();
  Push(R"({"roomId": "room1", "type": "positionChanged",
           "body": [{"userId": "a", "factor": 5}]})");
  EXPECT_EQ(counting.observed.load(), observed);
  EXPECT_EQ(counting.selected.load(), selected);
}

}  // namespace game_server_messager_test
}  // namespace vexo
