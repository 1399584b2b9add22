// Two older game engines (createGameRtcEngine) of one process against the
// local service on 127.0.0.1, in game mode with teams: the service sees
// their attribute updates and game messages, each engine hears the other's
// modes, and the audio each subscribes at the service follows the game's
// rules: nothing from the other team until the server's range report
// admits it, audio only, and a report with factor 0 unsubscribes it.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace e2e {
namespace game_engines_test {

// Room events plus the game's mode events ("send-mode <uid> <mode>",
// "recv-mode <uid> <mode>").
class GameHandler : public call_events::CallHandler {
 public:
  void onUserAudioSendModeChange(const char* uid, int mode) override {
    Add("send-mode " + std::string(uid ? uid : "") + " " +
        std::to_string(mode));
  }
  void onUserAudioRecvModeChange(const char* uid, int mode) override {
    Add("recv-mode " + std::string(uid ? uid : "") + " " +
        std::to_string(mode));
  }
};

constexpr char kRoom[] = "game-room";

class GameEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    local_ = std::make_unique<LocalService>();
    ASSERT_TRUE(local_->started()) << local_->error();
    RouteEngineLogsFromEnvironment();
    // Each engine has an audio engine of its own: both publish audio.
    parameters_ = PointEnginesAt(*local_, true);
  }
  void TearDown() override {
    for (vexortc::IRtcEngine* engine : {alice_, bob_}) {
      if (engine)
        destroyGameRtcEngine(engine);
    }
    vexo::SetEngineLogSink(nullptr);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
    local_.reset();
  }
  corvane_test_service::ServerNode* node() { return local_->service().node(); }

  // A game engine of application `app` in game mode, on `team`, hearing
  // teammates and others, joined as `user`; it sends nothing yet.
  vexortc::IRtcEngine* JoinGame(const std::string& app,
                                GameHandler* events,
                                const std::string& user,
                                const std::string& team) {
    vexortc::IRtcEngine* engine =
        createGameRtcEngine(app.c_str(), events, parameters_.c_str());
    EXPECT_TRUE(engine);
    if (!engine)
      return nullptr;
    EXPECT_EQ(0, engine->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
    EXPECT_EQ(0, GameRtcSetRtcMode(engine, 1));
    EXPECT_EQ(0, GameRtcSetTeamId(engine, team.c_str()));
    EXPECT_EQ(0, GameRtcSetAudioRecvMode(engine, 2));
    vexortc::UserInfo info{user.c_str(), ""};
    EXPECT_EQ(0,
              engine->joinRoom("", kRoom, info, vexortc::kRoomProfileTypeGame));
    EXPECT_TRUE(events->WaitFor(
        "room " + std::string(kRoom) + " " + user + " 0", 60000))
        << events->Lines();
    return engine;
  }
  // Send mode 2 while joined: the engine publishes its audio, and the
  // others hear the new mode through the service.
  void StartSending(vexortc::IRtcEngine* engine) {
    ASSERT_EQ(0, GameRtcSetAudioSendMode(engine, 2));
  }
  // Both engines' audio streams are published at the service.
  bool BothPublished() {
    return WaitUntil([this] {
      return node()->StreamsOf(kRoom, "alice").size() == 1 &&
             node()->StreamsOf(kRoom, "bob").size() == 1;
    });
  }
  // The server's range report to `to` about `about`: one entry, in game
  // send mode 2, with `factor`.
  void ReportRange(const std::string& to,
                   const std::string& about,
                   const std::string& team,
                   int32_t factor) {
    Json::Value entries(Json::arrayValue);
    Json::Value entry(Json::objectValue);
    entry["userId"] = about;
    entry["teamId"] = team;
    entry["sendMode"] = 2;
    entry["recvMode"] = 2;
    entry["factor"] = factor;
    entry["x"] = 10;
    entry["y"] = 0;
    entry["z"] = 0;
    entries.append(entry);
    ASSERT_TRUE(node()->PushPositionChanged(kRoom, to, entries));
  }
  // The subscription log lines of `user`.
  std::vector<std::string> SubscriptionsOf(const std::string& user) {
    std::vector<std::string> lines;
    for (const std::string& line : node()->SubscriptionLog()) {
      if (line.compare(0, user.size() + 1, user + " ") == 0)
        lines.push_back(line);
    }
    return lines;
  }
  // The game requests of `user` named `name`.
  std::vector<Json::Value> RequestsOf(const std::string& user,
                                      const std::string& name) {
    std::vector<Json::Value> bodies;
    for (const auto& request : node()->GameRequests()) {
      if (request.user_id == user && request.name == name)
        bodies.push_back(request.body);
    }
    return bodies;
  }

  std::unique_ptr<LocalService> local_;
  std::string parameters_;
  GameHandler alice_events_;
  GameHandler bob_events_;
  vexortc::IRtcEngine* alice_ = nullptr;
  vexortc::IRtcEngine* bob_ = nullptr;
};

TEST_F(GameEnginesTest, TeamsModesAndRangeDecideTheAudioSubscriptions) {
  // Engines of one application share their access cache: one each.
  alice_ = JoinGame("game-app", &alice_events_, "alice", "red");
  ASSERT_TRUE(alice_);
  bob_ = JoinGame("game-app-2", &bob_events_, "bob", "blue");
  ASSERT_TRUE(bob_);
  // Bob learns alice's receive mode from the join answer's attributes,
  // alice bob's from the "userConnection" push.
  EXPECT_TRUE(bob_events_.WaitFor("recv-mode alice 2")) << bob_events_.Lines();
  EXPECT_TRUE(alice_events_.WaitFor("recv-mode bob 2"))
      << alice_events_.Lines();
  // Both start sending: they publish their audio, and each hears the other's
  // new send mode through "onUpdateUserAttributes".
  ASSERT_NO_FATAL_FAILURE(StartSending(alice_));
  ASSERT_NO_FATAL_FAILURE(StartSending(bob_));
  EXPECT_TRUE(bob_events_.WaitFor("send-mode alice 2")) << bob_events_.Lines();
  EXPECT_TRUE(alice_events_.WaitFor("send-mode bob 2"))
      << alice_events_.Lines();
  ASSERT_TRUE(BothPublished()) << alice_events_.Lines() << bob_events_.Lines();
  const std::string bob_stream = node()->StreamsOf(kRoom, "bob")[0];

  // The modes went out as attribute updates: the receive mode after the
  // acknowledgement, the send mode when it changed.
  ASSERT_TRUE(WaitUntil([this] {
    return RequestsOf("alice", "updateUserAttributes").size() >= 2;
  }));
  const std::vector<Json::Value> updates =
      RequestsOf("alice", "updateUserAttributes");
  EXPECT_EQ(2, updates[0]["attributes"]["recvMode"].asInt());
  EXPECT_EQ(2, updates.back()["attributes"]["sendMode"].asInt());

  // Other teams, range audio on: no subscription without a range report.
  EXPECT_TRUE(SubscriptionsOf("alice").empty())
      << ::testing::PrintToString(SubscriptionsOf("alice"));
  EXPECT_TRUE(SubscriptionsOf("bob").empty())
      << ::testing::PrintToString(SubscriptionsOf("bob"));

  // The listener's position and range reach the server as a game message.
  EXPECT_EQ(0, GameRtcUpdateAudioRecvRange(alice_, 0, 100));
  EXPECT_EQ(0, GameRtcUpdateSelfPosition(alice_, 1, 2, 3));
  Json::Value position;
  ASSERT_TRUE(WaitUntil([&] {
    for (const Json::Value& message : RequestsOf("alice", "gameMessage")) {
      if (message["type"].asString() == "updatePosition")
        position = message;
    }
    return !position.isNull();
  }));
  EXPECT_EQ(1, position["body"]["x"].asInt());
  EXPECT_EQ(100, position["body"]["max"].asInt());
  EXPECT_EQ("red", position["body"]["teamId"].asString());

  // In range: alice subscribes bob's audio, and only audio.
  ReportRange("alice", "bob", "blue", 50);
  ASSERT_TRUE(WaitUntil([this] { return !SubscriptionsOf("alice").empty(); }))
      << alice_events_.Lines();
  EXPECT_EQ(std::vector<std::string>{"alice subscribe " + bob_stream +
                                     " audio=1 video=0"},
            SubscriptionsOf("alice"));
  EXPECT_TRUE(alice_events_.WaitFor("subscribed bob 0", 60000))
      << alice_events_.Lines();
  // Bob heard no report: he still subscribes nothing.
  EXPECT_TRUE(SubscriptionsOf("bob").empty());

  // Out of range: factor 0 unsubscribes.
  ReportRange("alice", "bob", "blue", 0);
  ASSERT_TRUE(WaitUntil([this] {
    return SubscriptionsOf("alice").size() >= 2;
  })) << alice_events_.Lines();
  EXPECT_EQ("alice unsubscribe " + bob_stream, SubscriptionsOf("alice")[1]);
}

// A teammate is heard without any range report, as soon as its stream is
// known; the receive mode 0 drops it again.
TEST_F(GameEnginesTest, TeammatesAreHeardWithoutARangeReport) {
  alice_ = JoinGame("game-app", &alice_events_, "alice", "red");
  ASSERT_TRUE(alice_);
  bob_ = JoinGame("game-app-2", &bob_events_, "bob", "red");
  ASSERT_TRUE(bob_);
  ASSERT_NO_FATAL_FAILURE(StartSending(alice_));
  ASSERT_NO_FATAL_FAILURE(StartSending(bob_));
  ASSERT_TRUE(BothPublished()) << alice_events_.Lines() << bob_events_.Lines();
  ASSERT_TRUE(WaitUntil([this] {
    return !SubscriptionsOf("alice").empty() && !SubscriptionsOf("bob").empty();
  })) << alice_events_.Lines()
      << bob_events_.Lines();
  const std::string bob_stream = node()->StreamsOf(kRoom, "bob")[0];
  EXPECT_EQ("alice subscribe " + bob_stream + " audio=1 video=0",
            SubscriptionsOf("alice")[0]);

  // Bob's new receive mode reaches alice through the service.
  ASSERT_EQ(0, GameRtcSetAudioRecvMode(bob_, 1));
  EXPECT_TRUE(alice_events_.WaitFor("recv-mode bob 1"))
      << alice_events_.Lines();
  ASSERT_EQ(0, GameRtcSetAudioRecvMode(alice_, 0));
  ASSERT_TRUE(WaitUntil([this] {
    return SubscriptionsOf("alice").size() >= 2;
  })) << alice_events_.Lines();
  EXPECT_EQ("alice unsubscribe " + bob_stream, SubscriptionsOf("alice")[1]);
}

}  // namespace game_engines_test
}  // namespace e2e
