// The game voice engine through createEngine and its interface, without a
// service: creation and destruction, runtime parameters, the API checks and
// their records, the join and leave tasks with the rooms they make, the
// audio room rule read through the audio kit's records, dual-room mode and
// the team speaker step, the network-type task, the pushed events and
// acknowledgements of the bus, and the device lists.
#include "engine/game/game_rtc_engine.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "room/game/game_rtc_room.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/game/game_event_recorder.h"
#include "vexortc/vexo_rtc_game_voice_engine.h"

namespace vexo {
namespace game_rtc_engine_test {

// "name|key|text" of a recorded API call or callback.
struct Record {
  std::string name;
  std::string key;
  std::string text;
};

class GameEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    InstallTelemetryRecorder();
  }
  void TearDown() override {
    for (vexortc::IGameVoiceEngine* engine : engines_)
      destroyEngine(engine);
  }

  GameVoiceEngine* Create(const char* parameters = nullptr,
                          const char* app = "game-app") {
    vexortc::GameEngineConfig config;
    config.app_id = app;
    vexortc::IGameVoiceEngine* engine =
        createEngine(&config, &handler_, parameters);
    EXPECT_NE(engine, nullptr);
    if (!engine)
      return nullptr;
    engines_.push_back(engine);
    std::shared_ptr<GameVoiceEngine> game = FindGameVoiceEngine(engine);
    EXPECT_TRUE(game);
    return game.get();
  }
  void Drain(GameVoiceEngine* game) {
    WeakQueueRef worker(game->engine_ref()->GetWorkerQueue(), VEXO_FROM_HERE);
    ASSERT_TRUE(worker.InvokeSync([] {}));
  }
  std::vector<Record> Calls(GameVoiceEngine* game, const char* operation) {
    std::vector<Record> records;
    std::shared_ptr<RecordingTelemetryEventWriter> recorder =
        GetTelemetryRecorder(*game->engine_ref());
    if (!recorder)
      return records;
    for (const TelemetryCall& call : recorder->CallsOf(operation)) {
      records.push_back({std::any_cast<std::string>(call.args[0]),
                         call.room_key,
                         std::any_cast<std::string>(call.args[2])});
    }
    return records;
  }
  std::vector<Record> Api(GameVoiceEngine* game, const std::string& name) {
    std::vector<Record> found;
    for (const Record& r : Calls(game, "WriteRtcSdkApiCall")) {
      if (r.name == name)
        found.push_back(r);
    }
    return found;
  }
  std::vector<Record> Callbacks(GameVoiceEngine* game,
                                const std::string& name) {
    std::vector<Record> found;
    for (const Record& r : Calls(game, "WriteRtcSdkCallback")) {
      if (r.name == name)
        found.push_back(r);
    }
    return found;
  }
  std::shared_ptr<GameRtcRoom> Join(GameVoiceEngine* game,
                                    const char* room,
                                    int32_t type,
                                    const char* user = "me",
                                    bool range = false) {
    vexortc::GameJoinRoomConfig config;
    config.room_type = type;
    config.enable_range_audio = range;
    EXPECT_EQ(game->JoinRoom(room, user, "secret-token", config), 0);
    Drain(game);
    return game->FindRoom(room);
  }
  std::string AudioRoom(GameVoiceEngine* game) {
    std::string id;
    WeakQueueRef worker(game->engine_ref()->GetWorkerQueue(), VEXO_FROM_HERE);
    worker.InvokeSync([&] { id = game->audio_room_id(); });
    return id;
  }
  void OnWorker(GameVoiceEngine* game, std::function<void()> f) {
    WeakQueueRef worker(game->engine_ref()->GetWorkerQueue(), VEXO_FROM_HERE);
    ASSERT_TRUE(worker.InvokeSync(std::move(f)));
  }

  test::RecordingGameHandler handler_;
  std::vector<vexortc::IGameVoiceEngine*> engines_;
};

TEST_F(GameEngineTest, CreationNeedsHandlerAndApplicationId) {
  const int64_t before = EngineContextRegistry::Count();
  vexortc::GameEngineConfig config;
  config.app_id = "app";
  EXPECT_EQ(createEngine(&config, nullptr, nullptr), nullptr);
  EXPECT_EQ(createEngine(nullptr, &handler_, nullptr), nullptr);
  vexortc::GameEngineConfig empty;
  EXPECT_EQ(createEngine(&empty, &handler_, nullptr), nullptr);
  EXPECT_EQ(EngineContextRegistry::Count(), before);
  destroyEngine(nullptr);
}

TEST_F(GameEngineTest, TwoEnginesAreIndependent) {
  GameVoiceEngine* first = Create();
  GameVoiceEngine* second = Create(nullptr, "other-app");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->engine_ref()->engine_id(),
            second->engine_ref()->engine_id());
  EXPECT_NE(first->engine_ref()->GetWorkerQueue().lock(),
            second->engine_ref()->GetWorkerQueue().lock());
  ASSERT_TRUE(Join(first, "room-a", 0));
  EXPECT_FALSE(second->FindRoom("room-a"));
  // Destroying the first (twice: the second call does nothing) leaves the
  // second working.
  vexortc::IGameVoiceEngine* face = engines_[0];
  engines_.erase(engines_.begin());
  destroyEngine(face);
  destroyEngine(face);
  EXPECT_FALSE(FindGameVoiceEngine(face));
  EXPECT_TRUE(Join(second, "room-b", 1));
}

TEST_F(GameEngineTest, StartupRecordAndRuntimeParameters) {
  GameVoiceEngine* plain = Create();
  ASSERT_TRUE(plain);
  std::vector<Record> startup = Api(plain, "GStartup");
  ASSERT_EQ(startup.size(), 1u);
  EXPECT_EQ(startup[0].text, "{ app_id: game-app}");
  EXPECT_EQ(startup[0].key, "");

  struct Case {
    const char* parameters;
    bool sets;
  } cases[] = {
      {R"({"rtc.common_extra_info":"from-app"})", true},
      {R"({"rtc.common_extra_info":5})", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    GameVoiceEngine* game = Create(c.parameters);
    ASSERT_TRUE(game);
    std::optional<std::any> extra =
        GetTelemetryRecorder(*game->engine_ref())->CommonField(889);
    const bool set = extra && extra->type() == typeid(std::string) &&
                     std::any_cast<std::string>(*extra) == "from-app";
    EXPECT_EQ(set, c.sets);
    EXPECT_EQ(Api(game, "GStartup")[0].text,
              std::string("{ app_id: game-app, params: ") + c.parameters + "}");
  }
}

TEST_F(GameEngineTest, RoomApiChecks) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  vexortc::GameJoinRoomConfig config;
  EXPECT_EQ(game->JoinRoom("room", "", "t", config), -1);
  EXPECT_EQ(game->JoinRoom(nullptr, "me", "t", config), -1);
  EXPECT_EQ(Api(game, "GJoinRoom").size(), 2u);
  EXPECT_EQ(game->LeaveRoom("never"), -1);
  EXPECT_EQ(game->UpdateToken("never", "t"), 0);
  EXPECT_EQ(game->UpdateToken("", "t"), -1);
  struct Range {
    int32_t min;
    int32_t max;
    int32_t result;
  } ranges[] = {{0, 0, -1}, {5, 5, 0}, {10, 5, -1}, {-1, 5, -1}, {0, 1, 0}};
  for (const Range& r : ranges) {
    vexortc::AudioReceiveRange range;
    range.min = r.min;
    range.max = r.max;
    EXPECT_EQ(game->UpdateReceiveRange("room", range), r.result)
        << r.min << " " << r.max;
  }
  EXPECT_EQ(game->SetAttenuationModel("", 1, 0.5f), 0);
  EXPECT_EQ(Api(game, "GSetAttenuationModel").back().text,
            "room_id: , attenuaiton type: 1, coefficient: 0.500000");
  EXPECT_EQ(game->EnableAudioReceive("room", "", true), -1);
  EXPECT_EQ(game->EnableAudioReceive("", "bob", true), -1);
  EXPECT_EQ(game->SetRemoteAudioPlaybackVolume("room", nullptr, 5), -1);
  EXPECT_EQ(game->EnableMicrophone("", true), -1);
  vexortc::SpatialPosition position;
  EXPECT_EQ(game->UpdatePosition("", position), -1);
  EXPECT_EQ(game->UpdatePosition("room", position), 0);
  EXPECT_EQ(Api(game, "GUpdatePosition").back().text,
            "room_id: room, x:0, y: 0, z: 0");
  vexortc::SpatialVector f{1.f, 0.f, 0.f}, r{0.f, 1.f, 0.f}, u{0.f, 0.f, 1.f};
  EXPECT_EQ(game->UpdateSelfOrientation("room", f, r, u), 0);
  EXPECT_EQ(Api(game, "GUpdateSelfOrientation").back().text,
            "room_id: room, fx:1.000000, fy: 0.000000, fz: 0.000000, "
            "rx:0.000000, ry: 1.000000, rz: 0.000000, ux:0.000000, "
            "uy: 0.000000, uz: 1.000000");
}

TEST_F(GameEngineTest, JoinLeaveAndRejoin) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> room = Join(game, "room-1", 0);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->GetRoomType(), 0);
  EXPECT_EQ(room->GetUserId(), "me");
  EXPECT_EQ(room->GetSessionId().size(), 32u);
  EXPECT_EQ(room->room_profile(), 2);
  vexortc::GameJoinRoomConfig config;
  EXPECT_EQ(game->JoinRoom("room-1", "me", "t", config), -1);
  // The join record carries the configuration, never the token.
  std::vector<Record> joins = Api(game, "GJoinRoom");
  ASSERT_FALSE(joins.empty());
  EXPECT_EQ(joins[0].text,
            "room_id: room-1, user_id:me, enable_range_audio: 0, "
            "enable_spatial_audio: 0, enable_remote_orient: 1, "
            "audio_volume_indication_interval: 0, room_type: 0");
  for (const char* operation :
       {"WriteRtcSdkApiCall", "WriteRtcSdkCallback", "WriteRtcInvokeStatus"}) {
    for (const Record& r : Calls(game, operation))
      EXPECT_EQ(r.text.find("secret-token"), std::string::npos) << r.name;
  }
  EXPECT_EQ(game->LeaveRoom("room-1"), 0);
  Drain(game);
  EXPECT_FALSE(game->FindRoom("room-1"));
  EXPECT_EQ(game->LeaveRoom("room-1"), -1);
  EXPECT_TRUE(Join(game, "room-1", 1));
  // Room type 2 makes no room, after the creation records.
  const size_t created = Api(game, "CreateRtcRoom").size();
  EXPECT_FALSE(Join(game, "room-2", 2));
  EXPECT_EQ(Api(game, "CreateRtcRoom").size(), created + 1);
}

TEST_F(GameEngineTest, AudioProfileTwoJoinsWithRoomProfileEight) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  game->SetAudioProfile(2);
  EXPECT_EQ(Join(game, "room-1", 0)->room_profile(), 8);
  game->SetAudioProfile(3);
  EXPECT_EQ(Join(game, "room-2", 0)->room_profile(), 2);
  EXPECT_EQ(game->FindRoom("room-1")->room_profile(), 8);
  EXPECT_EQ(Api(game, "GSetAudioProfile").back().text, "AudioProfileType:3");
}

TEST_F(GameEngineTest, BasicRoomNeverHasRangeAudio) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> basic = Join(game, "basic", 0, "me", true);
  std::shared_ptr<GameRtcRoom> team = Join(game, "team", 1, "me", true);
  ASSERT_TRUE(basic && team);
  OnWorker(game, [&] {
    EXPECT_EQ(basic->UpdateReceiveRange(0, 10), -1);
    EXPECT_EQ(basic->SetAttenuationModel(1, 1.f), -1);
    EXPECT_EQ(basic->UpdatePosition(1, 2, 3), -1);
    EXPECT_EQ(team->UpdateReceiveRange(0, 10), 0);
    EXPECT_EQ(team->UpdatePosition(1, 2, 3), 0);
    EXPECT_EQ(team->UpdateSelfOrientation({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), -1);
  });
}

TEST_F(GameEngineTest, MicrophoneMovesTheAudioRoom) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> a = Join(game, "a", 0);
  std::shared_ptr<GameRtcRoom> b = Join(game, "b", 1, "other-user");
  ASSERT_TRUE(a && b);
  auto captures = [&] { return Api(game, "StartAudioCapture").size(); };
  const size_t before = captures();
  EXPECT_EQ(game->EnableMicrophone("a", true), 0);
  EXPECT_EQ(AudioRoom(game), "a");
  EXPECT_EQ(captures(), before + 1);
  EXPECT_EQ(a->audio_send_mode(), 1);
  // Again in the audio room: nothing more.
  game->EnableMicrophone("a", true);
  EXPECT_EQ(captures(), before + 1);
  game->EnableMicrophone("b", true);
  EXPECT_EQ(AudioRoom(game), "b");
  EXPECT_EQ(captures(), before + 2);
  EXPECT_EQ(a->audio_send_mode(), 0);
  EXPECT_FALSE(a->IsAudioPublished());
  EXPECT_EQ(b->audio_send_mode(), 2);
  // Off in another room changes nothing; off in the audio room stops.
  const size_t stops = Api(game, "StopAudioCapture").size();
  game->EnableMicrophone("a", false);
  EXPECT_EQ(AudioRoom(game), "b");
  game->EnableMicrophone("b", false);
  EXPECT_EQ(AudioRoom(game), "");
  EXPECT_EQ(b->audio_send_mode(), 0);
  EXPECT_EQ(Api(game, "StopAudioCapture").size(), stops + 1);
}

TEST_F(GameEngineTest, AudioSendSwitchAndLeavingTheAudioRoom) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> a = Join(game, "a", 0);
  std::shared_ptr<GameRtcRoom> b = Join(game, "b", 0, "other-user");
  ASSERT_TRUE(a && b);
  auto captures = [&] { return Api(game, "StartAudioCapture").size(); };
  const size_t before = captures();
  game->EnableAudioSend("a", true);
  EXPECT_EQ(AudioRoom(game), "a");
  EXPECT_EQ(captures(), before + 1);
  // Off in the audio room only mutes its main stream.
  game->EnableAudioSend("a", false);
  EXPECT_EQ(AudioRoom(game), "a");
  EXPECT_EQ(a->audio_send_mode(), 1);
  // On in b: a loses its send mode, capture is not started again.
  game->EnableAudioSend("b", true);
  EXPECT_EQ(AudioRoom(game), "b");
  EXPECT_EQ(a->audio_send_mode(), 0);
  EXPECT_EQ(captures(), before + 1);
  // Leaving another room leaves capture alone; leaving the audio room
  // stops it.
  const size_t stops = Api(game, "StopAudioCapture").size();
  game->LeaveRoom("a");
  Drain(game);
  EXPECT_EQ(Api(game, "StopAudioCapture").size(), stops);
  game->LeaveRoom("b");
  Drain(game);
  EXPECT_EQ(AudioRoom(game), "");
  EXPECT_EQ(Api(game, "StopAudioCapture").size(), stops + 1);
}

TEST_F(GameEngineTest, DualRoomMode) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, const char*>> rooms;  // type, user
    bool dual;
  } cases[] = {
      {"team and basic, one user", {{1, "me"}, {0, "me"}}, true},
      {"different users", {{1, "me"}, {0, "you"}}, false},
      {"two team rooms", {{1, "me"}, {1, "me"}, {0, "me"}}, false},
      {"basic rooms only", {{0, "me"}, {0, "me"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameVoiceEngine* game = Create();
    ASSERT_TRUE(game);
    int index = 0;
    for (const auto& room : c.rooms)
      Join(game, ("r" + std::to_string(index++)).c_str(), room.first,
           room.second);
    bool dual = false;
    OnWorker(game, [&] { dual = game->IsDualRoomMode(); });
    EXPECT_EQ(dual, c.dual);
  }
}

TEST_F(GameEngineTest, TeamSpeakerStep) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> team = Join(game, "team", 1);
  std::shared_ptr<GameRtcRoom> basic = Join(game, "basic", 0);
  ASSERT_TRUE(team && basic);
  auto state = [&] {
    std::string s;
    OnWorker(game, [&] {
      s = std::to_string(team->GetAudioRecvMode()) +
          (team->IsSpeakerphoneEnabled() ? "S" : "-") + " " +
          std::to_string(basic->GetAudioRecvMode()) +
          (basic->IsSpeakerphoneEnabled() ? "S" : "-");
    });
    return s;
  };
  auto steps = [&] { return Api(game, "GEnableSpeakerForTeamAudioMode"); };
  ASSERT_EQ(state(), "0- 0-");
  // State 0, speaker on in the team room.
  game->EnableSpeakerphone("team", true);
  EXPECT_EQ(state(), "2S 1S");
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(steps()[0].text, "{ recv: 0, room_id: team, type: 1, enable: 1 }");
  EXPECT_EQ(steps()[0].key, "team_" + team->GetSessionId());
  // State 2 and on again: nothing.
  game->EnableSpeakerphone("team", true);
  EXPECT_EQ(steps().size(), 1u);
  // Off in the team room while the basic speaker is on: team hears its team.
  game->EnableSpeakerphone("team", false);
  EXPECT_EQ(state(), "1- 1S");
  EXPECT_EQ(steps().back().text,
            "{ recv: 2, room_id: team, type: 1, enable: 0 }");
  // State 1: off in the basic room turns everything off.
  game->EnableSpeakerphone("basic", false);
  EXPECT_EQ(state(), "0- 0-");
  EXPECT_EQ(steps().back().text,
            "{ recv: 1, room_id: basic, type: 0, enable: 0 }");
}

TEST_F(GameEngineTest, SpeakerphoneOutsideDualRoomMode) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> team = Join(game, "team", 1);
  ASSERT_TRUE(team);
  game->EnableSpeakerphone("team", true);
  Drain(game);
  EXPECT_EQ(team->GetAudioRecvMode(), 2);
  game->EnableSpeakerphone("team", false);
  Drain(game);
  EXPECT_EQ(team->GetAudioRecvMode(), 0);
  EXPECT_TRUE(Api(game, "GEnableSpeakerForTeamAudioMode").empty());
}

TEST_F(GameEngineTest, TeammatesAreTheBasicRoomsUsers) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> team = Join(game, "team", 1);
  std::shared_ptr<GameRtcRoom> basic = Join(game, "basic", 0);
  ASSERT_TRUE(team && basic);
  OnWorker(game, [&] {
    Json::Value joined;
    joined["clientId"] = "mate";
    team->OnUserJoined(joined);
    basic->OnUserJoined(joined);
    Json::Value only_team;
    only_team["clientId"] = "stranger";
    team->OnUserJoined(only_team);
    EXPECT_TRUE(game->IsTeammate("mate"));
    EXPECT_FALSE(game->IsTeammate("stranger"));
  });
}

TEST_F(GameEngineTest, PushedEventsAndAcknowledgements) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> team = Join(game, "team", 1);
  std::shared_ptr<GameRtcRoom> basic = Join(game, "basic", 0);
  ASSERT_TRUE(team && basic);
  auto push = [&](const char* name, const std::string& body) {
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name", MakeTextParam(name))
        .AddParam("push_name", MakeTextParam(body))
        .Post(*game->engine_ref());
  };
  auto ack = [&](int32_t kind, const std::string& body) {
    BusMessage(0x20003, VEXO_FROM_HERE)
        .AddParam("sig_name", MakeIntParam(kind))
        .AddParam("push_name", MakeTextParam(body))
        .Post(*game->engine_ref());
  };
  const size_t joined_before = Callbacks(game, "GOnUserJoined").size();
  // A game server message, an unparsable body and an unknown room do
  // nothing here.
  push("gameServerMessage", R"({"roomId":"team","clientId":"x"})");
  push("userConnection", "{not json");
  push("userConnection", R"({"roomId":"nowhere","clientId":"x"})");
  ack(2, R"({"roomId":"team","code":200,"clientsDetail":[{"clientId":"y"}]})");
  Drain(game);
  EXPECT_EQ(Callbacks(game, "GOnUserJoined").size(), joined_before);
  EXPECT_FALSE(team->HasUser("x"));
  EXPECT_FALSE(team->HasUser("y"));
  // A user joins both rooms; in the basic room (dual-room mode) the team
  // room lets the user's audio in.
  push("userConnection", R"({"roomId":"team","clientId":"mate"})");
  push("userConnection",
       R"({"roomId":"basic","clientId":"mate","attributes":{"microphone":1}})");
  Drain(game);
  EXPECT_TRUE(team->HasUser("mate"));
  EXPECT_TRUE(basic->HasUser("mate"));
  EXPECT_EQ(Callbacks(game, "GOnMicrophoneEnabled").back().text,
            "room_id: basic, user_id: mate, microphone_enabled: 1");
  // Kind 1 acknowledgement: the users of the join answer.
  ack(1,
      R"({"roomId":"basic","code":200,"clientId":"me","clientsDetail":[)"
      R"({"clientId":"me"},{"clientId":"pal","attributes":{"speaker":0}}]})");
  push("onUpdateUserAttributes",
       R"({"roomId":"basic","clientId":"pal","attributes":{"audioSend":1}})");
  Drain(game);
  EXPECT_TRUE(basic->HasUser("pal"));
  EXPECT_FALSE(basic->HasUser("me"));
  EXPECT_EQ(Callbacks(game, "GOnSpeakerphoneEnabled").back().text,
            "room_id: basic, user_id: pal, speaker_enabled: 0");
  EXPECT_EQ(Callbacks(game, "GOnAudioSendEnabled").back().text,
            "room_id: basic, user_id: pal, audio_send_enabled: 1");
  EXPECT_TRUE(handler_.lines.WaitFor("joined basic pal"));
  EXPECT_TRUE(handler_.lines.WaitFor("microphone basic mate 1"));
}

TEST_F(GameEngineTest, NetworkTypes) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::vector<int32_t> published;
  MessageBus::Subscribe(
      0x10008,
      [&](const BusMessage& m) {
        if (const int32_t* type = BusParamByName<int32_t>(m, "type"))
          published.push_back(*type);
      },
      "GameEngineTest", *game->engine_ref());
  // The monitor reports the system's type once after the start-up; the
  // cases come after that report.
  const auto deadline = std::chrono::steady_clock::now() + test::kWaitTimeout;
  while (Callbacks(game, "OnNetworkTypeChanged").empty() &&
         std::chrono::steady_clock::now() < deadline) {
    Drain(game);
    std::this_thread::yield();
  }
  ASSERT_FALSE(Callbacks(game, "OnNetworkTypeChanged").empty());
  struct Case {
    int32_t type;
    const char* name;
  } cases[] = {{-1, "UNKNOWN"}, {2, "WIFI"}, {6, "5G"}, {7, "UNKNOWN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    game->OnNetworkTypeChanged(c.type, "extra");
    int32_t stored = 0;
    OnWorker(game, [&] { stored = game->network_type(); });
    EXPECT_EQ(stored, c.type);
    EXPECT_EQ(Callbacks(game, "OnNetworkTypeChanged").back().text,
              std::string("{type: ") + c.name + ", extra_info: extra}");
    std::optional<std::any> field =
        GetTelemetryRecorder(*game->engine_ref())->CommonField(30);
    ASSERT_TRUE(field);
    EXPECT_EQ(std::any_cast<int32_t>(*field), c.type + 1);
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.back(), c.type);
  }
  MessageBus::Unsubscribe(0x10008, "GameEngineTest", *game->engine_ref());
}

TEST_F(GameEngineTest, DeviceLists) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  for (bool capture : {true, false}) {
    SCOPED_TRACE(capture);
    const int32_t count = capture ? game->GetRecordingDeviceCount()
                                  : game->GetPlaybackDeviceCount();
    ASSERT_GE(count, 0);
    auto all = [&](char* buffer, int32_t n) {
      return capture ? game->GetAllRecordingDevices(buffer, n)
                     : game->GetAllPlaybackDevices(buffer, n);
    };
    std::vector<char> buffer(static_cast<size_t>(count + 1) * 1024, 'x');
    EXPECT_EQ(all(nullptr, count), -1);
    EXPECT_EQ(all(buffer.data(), 0), -1);
    EXPECT_EQ(all(buffer.data(), count + 1), -2);
    EXPECT_EQ(buffer[0], 'x');
    if (count > 0) {
      EXPECT_EQ(all(buffer.data(), count), 0);
      for (int32_t i = 0; i < count; ++i) {
        const char* entry = buffer.data() + i * 1024;
        EXPECT_LT(strnlen(entry, 512), 512u);
        EXPECT_LT(strnlen(entry + 512, 512), 512u);
      }
    }
  }
  EXPECT_EQ(game->SetPlaybackDevice(nullptr), -1);
  EXPECT_EQ(game->SetRecordingDevice(nullptr), -1);
  EXPECT_EQ(game->GetCurrentPlaybackDevice(nullptr), -1);
  EXPECT_EQ(game->GetCurrentRecordingDevice(nullptr), -1);
  EXPECT_EQ(game->SetRecordingVolume(1000), 0);
  EXPECT_EQ(Api(game, "GSetRecordingVolume").back().text, "volume: 1000");
}

TEST_F(GameEngineTest, DeviceManagerFromSeveralThreads) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 20; ++n) {
        if (game->GetRecordingDeviceCount() < 0)
          ++failures;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(GameEngineTest, SessionIdAgainstWorkerTasks) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::shared_ptr<GameRtcRoom> room = Join(game, "room", 1);
  ASSERT_TRUE(room);
  const std::string session = room->GetSessionId();
  // Not joined at the room core: the token task keeps the session id.
  EXPECT_EQ(game->UpdateToken("room", "new-token"), 0);
  Drain(game);
  EXPECT_EQ(room->GetSessionId(), session);
  // The session id is replaced on this thread while worker tasks read it.
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i)
      room->SetSessionId("session-" + std::to_string(i));
  });
  for (int i = 0; i < 50; ++i) {
    game->EnableMicrophone("room", i % 2 == 0);
    game->UpdateToken("room", "t");
  }
  writer.join();
  Drain(game);
  EXPECT_EQ(room->GetSessionId(), "session-49");
}

TEST_F(GameEngineTest, DestroyLeavesEveryRoom) {
  GameVoiceEngine* game = Create();
  ASSERT_TRUE(game);
  std::weak_ptr<GameRtcRoom> a = Join(game, "a", 0);
  std::weak_ptr<GameRtcRoom> b = Join(game, "b", 1);
  ASSERT_FALSE(a.expired() || b.expired());
  vexortc::IGameVoiceEngine* face = engines_.back();
  engines_.pop_back();
  destroyEngine(face);
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(b.expired());
}

}  // namespace game_rtc_engine_test
}  // namespace vexo
