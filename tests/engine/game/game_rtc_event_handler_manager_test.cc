// The game event handler manager on an engine bus of its own: records made
// by the room event sender (and, where it has no maker, with the same
// parameter positions) reach a recording game handler on the callback queue
// with the codes converted; records without a case write "Unhandled
// callback" to standard error; Stop against a running handler call and
// against publishers.
#include "engine/game/game_rtc_event_handler_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "room/game/game_rtc_room.h"
#include "room/room_bus_params.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/game/game_event_recorder.h"

namespace vexo {
namespace game_rtc_event_handler_manager_test {

using RecordingHandler = test::RecordingGameHandler;

class GameHandlerManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetAppId("app");
    engine_.InitRuntime();
    manager_ = std::make_shared<GameRTCEventHandlerManager>(engine_);
    manager_->SetHandler(&handler_);
    manager_->Start();
    sender_ = std::make_unique<RTCRoomEventSender>(engine_, "room-1", "s1");
  }
  void TearDown() override {
    sender_.reset();
    if (manager_)
      manager_->Stop();
    manager_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  // Every record posted so far has been dispatched.
  void Drain() {
    ASSERT_TRUE(
        manager_->callback_queue()->PostTaskAndWait(VEXO_FROM_HERE, [] {}));
  }
  std::vector<std::string> Dispatched() {
    Drain();
    return handler_.Lines();
  }
  // A record of `type` whose first parameter is the callback id, then
  // "room_id" and "session_id", then `more`.
  void PostRecord(int32_t type,
                  int32_t id,
                  std::vector<BusMessage::Param> more,
                  bool with_room = true) {
    BusMessage message(type, VEXO_FROM_HERE);
    message.AddParam("callback_name", roomparam::MakeCallbackNameParam(id));
    if (with_room) {
      message.AddParam("room_id", roomparam::MakeTextParam("room-1"));
      message.AddParam("session_id", roomparam::MakeTextParam("s1"));
    }
    for (auto& param : more)
      message.AddParam(param.first, std::move(param.second));
    message.Post(engine_);
  }
  void PostGameEvent(int32_t kind, bool status) {
    BusMessage message(kGameCallbackBusType, VEXO_FROM_HERE);
    message.AddParam("api_name", roomparam::MakeOpaqueIntParam(kind));
    message.AddParam("room_id", roomparam::MakeTextParam("room-1"));
    message.AddParam("user_id", roomparam::MakeTextParam("bob"));
    message.AddParam("status", roomparam::MakeBoolParam(status));
    message.Post(engine_);
  }

  EngineContextRef engine_;
  RecordingHandler handler_;
  std::shared_ptr<GameRTCEventHandlerManager> manager_;
  std::unique_ptr<RTCRoomEventSender> sender_;
};

TEST_F(GameHandlerManagerTest, RoomRecordsAreConverted) {
  struct Case {
    const char* what;
    std::function<void(RTCRoomEventSender&)> post;
    const char* expected;
  } cases[] = {
      {"room state 0",
       [](RTCRoomEventSender& s) {
         s.OnRoomStateChanged("room-1", "me", 0, "x");
       },
       "room_state room-1 me 0 x"},
      {"room state -1002 is no room state",
       [](RTCRoomEventSender& s) {
         s.OnRoomStateChanged("room-1", "me", -1002, "");
       },
       "room_state room-1 me 0 "},
      {"room state -2001 passes",
       [](RTCRoomEventSender& s) {
         s.OnRoomStateChanged("room-1", "me", -2001, "");
       },
       "room_state room-1 me -2001 "},
      {"stream state -2005",
       [](RTCRoomEventSender& s) {
         s.OnStreamStateChanged("room-1", "me", -2005, "");
       },
       "stream_state room-1 me -1 "},
      {"stream state -2007 passes",
       [](RTCRoomEventSender& s) {
         s.OnStreamStateChanged("room-1", "me", -2007, "");
       },
       "stream_state room-1 me -2007 "},
      {"room warning -2006",
       [](RTCRoomEventSender& s) { s.OnRoomWarning(-2006); },
       "room_warning room-1 -1"},
      {"room warning -2004",
       [](RTCRoomEventSender& s) { s.OnRoomWarning(-2004); },
       "room_warning room-1 -2004"},
      {"room error -1004", [](RTCRoomEventSender& s) { s.OnRoomError(-1004); },
       "room_error room-1 -1004"},
      {"room error -1000", [](RTCRoomEventSender& s) { s.OnRoomError(-1000); },
       "room_error room-1 -1"},
      {"leave reason 1",
       [](RTCRoomEventSender& s) { s.OnUserOffline("bob", 1); },
       "user_leave room-1 bob 1"},
      {"leave reason 2",
       [](RTCRoomEventSender& s) { s.OnUserOffline("bob", 2); },
       "user_leave room-1 bob -1"},
      {"token", [](RTCRoomEventSender& s) { s.OnTokenWillExpire(); },
       "token_expire room-1"},
      {"leave",
       [](RTCRoomEventSender& s) { s.OnLeaveRoom(vexortc::RtcRoomStats()); },
       "leave room-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Dispatched().size();
    c.post(*sender_);
    std::vector<std::string> lines = Dispatched();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), c.expected);
  }
}

TEST_F(GameHandlerManagerTest, EngineRecordsAndWarnings) {
  struct Case {
    int32_t id;
    std::vector<BusMessage::Param> more;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({kOnWarning, {{"warn", MakeIntParam(-5001)}}, "warning -1"});
  cases.push_back(
      {kOnWarning, {{"warn", MakeIntParam(-5004)}}, "warning -5004"});
  cases.push_back({38, {}, "connection 0"});
  cases.push_back({34, {}, "connection 1"});
  cases.push_back({36, {}, "connection 2"});
  cases.push_back({35, {}, "connection 3"});
  cases.push_back({37, {}, "connection 4"});
  cases.push_back({39, {}, "connection 5"});
  cases.push_back({40, {}, "connection 6"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PostRecord(0x10002, c.id, std::move(c.more), false);
    EXPECT_EQ(Dispatched().back(), c.expected);
  }
  // An engine error has no game operation and no stderr line.
  const size_t before = Dispatched().size();
  testing::internal::CaptureStderr();
  PostRecord(0x10002, kOnError, {{"err", MakeIntParam(-1)}}, false);
  Drain();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Dispatched().size(), before);
}

TEST_F(GameHandlerManagerTest, UnhandledRecordsGoToStandardError) {
  testing::internal::CaptureStderr();
  // The spatial audio information record of the engine.
  PostRecord(0x10002, 103, {}, false);
  // A room record and a statistics record without a case.
  PostRecord(0x10005, kOnStreamAdd, {});
  PostRecord(0x10007, kOnRtcStats, {});
  PostGameEvent(4, true);
  Drain();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unhandled callback: OnSpatialAudioInfoChanged\n"
            "Unhandled callback: OnStreamAdd\n"
            "Unhandled callback: OnRtcStats\n"
            "Unhandled callback.");
  EXPECT_TRUE(Dispatched().empty());
}

TEST_F(GameHandlerManagerTest, GameRoomEvents) {
  PostGameEvent(kGameCallbackMicrophoneEnabled, true);
  PostGameEvent(kGameCallbackAudioSendEnabled, false);
  PostGameEvent(kGameCallbackSpeakerphoneEnabled, true);
  PostGameEvent(kGameCallbackUserJoined, false);
  EXPECT_EQ(Dispatched(),
            (std::vector<std::string>{
                "microphone room-1 bob 1", "audio_send room-1 bob 0",
                "speaker room-1 bob 1", "joined room-1 bob"}));
}

TEST_F(GameHandlerManagerTest, LocalQualityNeedsTheRoomsLocalUser) {
  vexortc::LocalStreamStats local;
  local.local_tx_quality = static_cast<vexortc::NetworkQuality>(6);
  local.local_rx_quality = static_cast<vexortc::NetworkQuality>(5);
  // Before any room or stream state record: nothing.
  sender_->OnLocalStreamStats(local);
  EXPECT_TRUE(Dispatched().empty());
  sender_->OnRoomStateChanged("room-1", "me", 0, "");
  sender_->OnRoomStateChanged("room-1", "other", 0, "");
  sender_->OnLocalStreamStats(local);
  EXPECT_EQ(Dispatched().back(), "quality room-1 me -1 5");
  // Screen statistics never report.
  local.is_screen = true;
  sender_->OnLocalStreamStats(local);
  // After the token warning the room has no local user until a state again.
  sender_->OnTokenWillExpire();
  local.is_screen = false;
  sender_->OnLocalStreamStats(local);
  std::vector<std::string> lines = Dispatched();
  EXPECT_EQ(lines.back(), "token_expire room-1");
  EXPECT_EQ(manager_->room_users().count("room-1"), 0u);
  // A second room keeps its own user.
  RTCRoomEventSender other(engine_, "room-2", "s2");
  other.OnStreamStateChanged("room-2", "me-2", 0, "");
  sender_->OnRoomStateChanged("room-1", "me", 0, "");
  Drain();
  EXPECT_EQ(manager_->room_users(), (std::map<std::string, std::string>{
                                        {"room-1", "me"}, {"room-2", "me-2"}}));
}

TEST_F(GameHandlerManagerTest, RemoteQuality) {
  vexortc::RemoteStreamStats remote;
  remote.uid = "bob";
  remote.remote_tx_quality = static_cast<vexortc::NetworkQuality>(-1);
  remote.remote_rx_quality = static_cast<vexortc::NetworkQuality>(3);
  sender_->OnRemoteStreamStats(remote);
  remote.is_screen = true;
  sender_->OnRemoteStreamStats(remote);
  EXPECT_EQ(Dispatched(),
            (std::vector<std::string>{"quality room-1 bob -1 3"}));
}

TEST_F(GameHandlerManagerTest, VolumeIndication) {
  SpeakerVolumeEntry speakers[2] = {{"bob", 10, 1}, {"eve", 20, 2}};
  sender_->OnAudioVolumeIndication(speakers, 2, 30);
  sender_->OnAudioVolumeIndication(nullptr, 0, 7);
  // The count passed never exceeds the list: a record claiming five
  // speakers with one entry gives one.
  std::vector<SpeakerRecord> one{{"bob", 10, 1, 0}};
  PostRecord(0x10007, kOnAudioVolumeIndication,
             {{"speakers", MakeValueParam(one, "")},
              {"speaker_number", roomparam::MakeUIntParam(5)},
              {"total_volume", roomparam::MakeIntParam(9)}});
  // Missing counts read as 0.
  PostRecord(0x10007, kOnAudioVolumeIndication,
             {{"speakers", MakeValueParam(one, "")}});
  EXPECT_EQ(Dispatched(),
            (std::vector<std::string>{
                "volume room-1 2 30 bob:10 eve:20", "volume room-1 0 7 null",
                "volume room-1 1 9 bob:10", "volume room-1 0 0"}));
}

TEST_F(GameHandlerManagerTest, LogReportsNeedBothParameters) {
  handler_.keep_logs = true;
  BusMessage(0x1, VEXO_FROM_HERE)
      .AddParam("log_type", MakeTextParam("live_webrtc_monitor_log"))
      .AddParam("log_content", MakeTextParam("line"))
      .Post(engine_);
  BusMessage(0x1, VEXO_FROM_HERE)
      .AddParam("log_type", MakeTextParam("only"))
      .Post(engine_);
  BusMessage(0x1, VEXO_FROM_HERE)
      .AddParam("log_content", MakeTextParam("only"))
      .Post(engine_);
  std::vector<std::string> lines;
  for (const std::string& line : Dispatched()) {
    if (line.find("live_webrtc_monitor_log") != std::string::npos ||
        line.find("only") != std::string::npos)
      lines.push_back(line);
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"log live_webrtc_monitor_log line"}));
}

TEST_F(GameHandlerManagerTest, NoHandlerDropsEventsAndTheMap) {
  manager_->SetHandler(nullptr);
  sender_->OnRoomStateChanged("room-1", "me", 0, "");
  Drain();
  EXPECT_TRUE(manager_->room_users().empty());
  EXPECT_TRUE(handler_.Lines().empty());
}

TEST_F(GameHandlerManagerTest, StopWaitsForTheRunningCallAndStartsNoOther) {
  handler_.block_warning_ = true;
  PostRecord(0x10002, kOnWarning, {{"warn", MakeIntParam(-5002)}}, false);
  PostRecord(0x10002, 36, {}, false);
  ASSERT_TRUE(handler_.log.WaitFor("enter"));
  std::shared_ptr<TaskQueue> queue = manager_->callback_queue();
  std::thread stopper([this] {
    manager_->Stop();
    handler_.log.Add("stopped");
  });
  // Stop has given up on the lock and quit the queue: it now waits for the
  // running call.
  while (queue->IsStarted())
    std::this_thread::yield();
  handler_.release.Open();
  stopper.join();
  EXPECT_EQ(handler_.log.events(),
            (std::vector<std::string>{"enter", "leave", "stopped"}));
  // The connection record queued behind the warning never ran; nothing
  // published after Stop reaches the handler.
  sender_->OnRoomStateChanged("room-1", "me", 0, "");
  EXPECT_EQ(handler_.Lines(), (std::vector<std::string>{"warning -5002"}));
}

TEST_F(GameHandlerManagerTest, StopAgainstPublishers) {
  std::atomic<bool> run{true};
  std::vector<std::thread> publishers;
  for (int i = 0; i < 3; ++i) {
    publishers.emplace_back([this, &run] {
      RTCRoomEventSender sender(engine_, "room-1", "s1");
      while (run.load()) {
        sender.OnRoomStateChanged("room-1", "me", 0, "");
        sender.OnRoomWarning(-2003);
      }
    });
  }
  ASSERT_TRUE(handler_.lines.WaitForCount(10));
  manager_->Stop();
  const size_t after_stop = handler_.lines.size();
  run.store(false);
  for (std::thread& t : publishers)
    t.join();
  EXPECT_EQ(handler_.lines.size(), after_stop);
  manager_.reset();
}

}  // namespace game_rtc_event_handler_manager_test
}  // namespace vexo
