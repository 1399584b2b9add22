// Two game voice engines (createEngine) of one process against the local
// service on 127.0.0.1, each in the team room "team" and the basic room
// "squad" (the team the team room's users share): the join and attribute
// events of one reach the other's game handler, the audio each subscribes
// at the service is audio only and follows receive mode and team, a factor
// and position the service pushes set the playback volume and the direction
// of the voice, leaving gives onUserLeave, and no telemetry record of either
// engine holds a token.
#include <gtest/gtest.h>

#include <json/json.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/weak_queue_ref.h"
#include "engine/game/game_rtc_engine.h"
#include "features/game/spatial_direction.h"
#include "room/core/rtc_room.h"
#include "room/game/game_rtc_room.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/e2e/e2e_support.h"
#include "tests/engine/game/game_event_recorder.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "tools/test_service/signaling_rooms.h"
#include "vexortc/vexo_rtc_game_voice_engine.h"

namespace e2e {
namespace game_voice_engines_test {

constexpr char kTeamRoom[] = "team";
constexpr char kBasicRoom[] = "squad";
constexpr char kSecret[] = "e2e-secret";

class GameVoiceEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    vexo::InstallTelemetryRecorder();
    local_ = std::make_unique<LocalService>(kSecret);
    ASSERT_TRUE(local_->started()) << local_->error();
    RouteEngineLogsFromEnvironment();
    // Each engine has an audio engine of its own: both publish audio.
    parameters_ = PointEnginesAt(*local_, true);
  }
  void TearDown() override {
    for (vexortc::IGameVoiceEngine* engine : {alice_, bob_}) {
      if (engine)
        destroyEngine(engine);
    }
    vexo::SetEngineLogSink(nullptr);
    vexo::HttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
    local_.reset();
  }
  corvane_test_service::ServerNode* node() { return local_->service().node(); }

  std::string Token(const std::string& app,
                    const std::string& room,
                    const std::string& user) {
    return corvane_test_service::SignalingRooms::TokenFor(kSecret, app, room,
                                                          user);
  }
  // An engine of `app` joined to both rooms as `user`, the team room with
  // spatial audio; it sends and hears nothing yet.
  vexortc::IGameVoiceEngine* JoinBoth(const std::string& app,
                                      vexo::test::RecordingGameHandler* events,
                                      const std::string& user) {
    vexortc::GameEngineConfig config;
    config.app_id = app.c_str();
    vexortc::IGameVoiceEngine* engine =
        createEngine(&config, events, parameters_.c_str());
    EXPECT_TRUE(engine);
    if (!engine)
      return nullptr;
    engine->EnableExternalAudioDevice(48000, 1, 48000, 1);
    vexortc::GameJoinRoomConfig basic;
    basic.room_type = 0;
    vexortc::GameJoinRoomConfig team;
    team.room_type = 1;
    team.enable_spatial_audio = true;
    for (const auto& room :
         {std::make_pair(kBasicRoom, basic), std::make_pair(kTeamRoom, team)}) {
      const std::string token = Token(app, room.first, user);
      tokens_.push_back(token);
      EXPECT_EQ(0, engine->JoinRoom(room.first, user.c_str(), token.c_str(),
                                    room.second));
      EXPECT_TRUE(WaitFor(
          events, std::string("room_state ") + room.first + " " + user + " 0 "))
          << Lines(events);
    }
    return engine;
  }
  bool WaitFor(vexo::test::RecordingGameHandler* events,
               const std::string& prefix) {
    return WaitUntil(
        [&] {
          for (const std::string& line : events->Lines()) {
            if (line.compare(0, prefix.size(), prefix) == 0)
              return true;
          }
          return false;
        },
        60000);
  }
  static std::string Lines(vexo::test::RecordingGameHandler* events) {
    std::string text;
    for (const std::string& line : events->Lines())
      text += line + "\n";
    return text;
  }
  std::vector<std::string> SubscriptionsOf(const std::string& user) {
    std::vector<std::string> lines;
    for (const std::string& line : node()->SubscriptionLog()) {
      if (line.compare(0, user.size() + 1, user + " ") == 0)
        lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> ApiTexts(vexortc::IGameVoiceEngine* engine,
                                    const std::string& name) {
    std::vector<std::string> texts;
    auto game = vexo::FindGameVoiceEngine(engine);
    if (!game)
      return texts;
    auto recorder = vexo::GetTelemetryRecorder(*game->engine_ref());
    if (!recorder)
      return texts;
    for (const vexo::TelemetryCall& call :
         recorder->CallsOf("WriteRtcSdkApiCall")) {
      if (std::any_cast<std::string>(call.args[0]) == name)
        texts.push_back(std::any_cast<std::string>(call.args[2]));
    }
    return texts;
  }
  // The direction spatial audio set on the audio track of `engine`'s
  // subscription to the main stream of `user_id` in `room_id`; false while
  // none is set. Read on the engine's worker queue, where the room core
  // keeps its subscriptions.
  bool DirectionOf(vexortc::IGameVoiceEngine* engine,
                   const std::string& room_id,
                   const std::string& user_id,
                   vexo::RemoteAudioDirection* out) {
    auto game = vexo::FindGameVoiceEngine(engine);
    if (!game)
      return false;
    std::shared_ptr<vexo::GameRtcRoom> room = game->FindRoom(room_id);
    std::shared_ptr<vexo::RTCRoom> core = room ? room->room_core() : nullptr;
    if (!core)
      return false;
    bool set = false;
    vexo::WeakQueueRef worker(game->engine_ref()->GetWorkerQueue(),
                              VEXO_FROM_HERE);
    worker.InvokeSync([&] {
      vexo::StreamSubscriber* subscriber =
          core->FindSubscriberOfUser(user_id, false);
      if (subscriber && subscriber->audio_track()->direction_set()) {
        set = true;
        *out = subscriber->audio_track()->direction();
      }
    });
    return set;
  }
  // Every text argument of every kept telemetry call of `engine`.
  std::vector<std::string> AllTexts(vexortc::IGameVoiceEngine* engine) {
    std::vector<std::string> texts;
    auto game = vexo::FindGameVoiceEngine(engine);
    if (!game)
      return texts;
    auto recorder = vexo::GetTelemetryRecorder(*game->engine_ref());
    if (!recorder)
      return texts;
    for (const vexo::TelemetryCall& call : recorder->Calls()) {
      texts.push_back(call.room_key);
      for (const std::any& arg : call.args) {
        if (arg.type() == typeid(std::string))
          texts.push_back(std::any_cast<std::string>(arg));
      }
    }
    return texts;
  }

  std::unique_ptr<LocalService> local_;
  std::string parameters_;
  std::vector<std::string> tokens_;
  vexo::test::RecordingGameHandler alice_events_;
  vexo::test::RecordingGameHandler bob_events_;
  vexortc::IGameVoiceEngine* alice_ = nullptr;
  vexortc::IGameVoiceEngine* bob_ = nullptr;
};

TEST_F(GameVoiceEnginesTest, TeamVoiceBetweenTwoEngines) {
  alice_ = JoinBoth("game-app", &alice_events_, "alice");
  ASSERT_TRUE(alice_);
  bob_ = JoinBoth("game-app-2", &bob_events_, "bob");
  ASSERT_TRUE(bob_);
  // Bob learns of alice from the join answers, alice of bob from the
  // "userConnection" pushes.
  for (const char* room : {kTeamRoom, kBasicRoom}) {
    EXPECT_TRUE(WaitFor(&bob_events_, std::string("joined ") + room + " alice"))
        << Lines(&bob_events_);
    EXPECT_TRUE(WaitFor(&alice_events_, std::string("joined ") + room + " bob"))
        << Lines(&alice_events_);
  }

  // Alice talks in the team room: her attributes reach bob.
  EXPECT_EQ(0, alice_->EnableMicrophone(kTeamRoom, true));
  EXPECT_EQ(0, alice_->EnableAudioSend(kTeamRoom, true));
  EXPECT_TRUE(WaitFor(&bob_events_, "microphone team alice 1"))
      << Lines(&bob_events_);
  EXPECT_TRUE(WaitFor(&bob_events_, "audio_send team alice 1"))
      << Lines(&bob_events_);
  ASSERT_TRUE(WaitUntil([this] {
    return node()->StreamsOf(kTeamRoom, "alice").size() == 1;
  })) << Lines(&alice_events_);
  const std::string alice_stream = node()->StreamsOf(kTeamRoom, "alice")[0];
  // Bob hears nobody yet (receive mode 0).
  EXPECT_TRUE(SubscriptionsOf("bob").empty())
      << ::testing::PrintToString(SubscriptionsOf("bob"));

  // Bob's speakerphone in the team room (dual-room mode): the team room
  // hears everybody, and alice, his teammate, is subscribed, audio only.
  EXPECT_EQ(0, bob_->EnableSpeakerphone(kTeamRoom, true));
  EXPECT_TRUE(WaitFor(&alice_events_, "speaker team bob 1"))
      << Lines(&alice_events_);
  EXPECT_TRUE(WaitFor(&alice_events_, "speaker squad bob 1"))
      << Lines(&alice_events_);
  ASSERT_TRUE(WaitUntil([this] { return !SubscriptionsOf("bob").empty(); }))
      << Lines(&bob_events_);
  EXPECT_EQ("bob subscribe " + alice_stream + " audio=1 video=0",
            SubscriptionsOf("bob")[0]);

  // A factor the service pushes to bob sets alice's playback volume.
  Json::Value entries(Json::arrayValue);
  Json::Value entry(Json::objectValue);
  entry["userId"] = "alice";
  entry["factor"] = 40;
  entry["x"] = 10;
  entry["y"] = 0;
  entry["z"] = 0;
  entries.append(entry);
  ASSERT_TRUE(node()->PushPositionChanged(kTeamRoom, "bob", entries));
  EXPECT_TRUE(WaitUntil([this] {
    for (const std::string& text :
         ApiTexts(bob_, "SetRemoteAudioPlaybackVolume")) {
      if (text == "{user_id: alice, volume: 40}")
        return true;
    }
    return false;
  })) << ::testing::PrintToString(ApiTexts(bob_,
                                           "SetRemoteAudioPlaybackVolume"));
  // The same push places alice's voice for bob, whose team room renders
  // spatially: she is 10 ahead of his default pose (at the origin, facing
  // +x with +z up), so straight in front, on the horizontal plane.
  vexo::RemoteAudioDirection direction;
  EXPECT_TRUE(WaitUntil([&] {
    return DirectionOf(bob_, kTeamRoom, "alice", &direction);
  })) << "no direction on bob's audio track of alice";
  EXPECT_NEAR(10.0f, direction.distance, 0.01f);
  EXPECT_NEAR(0.0f, direction.azimuth, 0.01f);
  EXPECT_NEAR(90.0f, direction.polar, 0.01f);

  // Speaker off in the team room keeps the team (alice stays); off in the
  // basic room too turns both receive modes to 0, which drops her.
  EXPECT_EQ(0, bob_->EnableSpeakerphone(kTeamRoom, false));
  EXPECT_TRUE(WaitFor(&alice_events_, "speaker team bob 0"))
      << Lines(&alice_events_);
  EXPECT_EQ(1u, SubscriptionsOf("bob").size());
  EXPECT_EQ(0, bob_->EnableSpeakerphone(kBasicRoom, false));
  ASSERT_TRUE(WaitUntil([this] { return SubscriptionsOf("bob").size() >= 2; }))
      << Lines(&bob_events_);
  EXPECT_EQ("bob unsubscribe " + alice_stream, SubscriptionsOf("bob")[1]);

  // Alice leaves the team room: bob hears of it.
  EXPECT_EQ(0, alice_->LeaveRoom(kTeamRoom));
  EXPECT_TRUE(WaitFor(&bob_events_, "user_leave team alice"))
      << Lines(&bob_events_);
  EXPECT_TRUE(WaitFor(&alice_events_, "leave team")) << Lines(&alice_events_);

  for (vexortc::IGameVoiceEngine* engine : {alice_, bob_}) {
    for (const std::string& text : AllTexts(engine)) {
      for (const std::string& token : tokens_)
        EXPECT_EQ(text.find(token), std::string::npos) << text;
    }
  }
}

}  // namespace game_voice_engines_test
}  // namespace e2e
