// The older game engine through its C exports: creation and destruction, the
// seven game operations with their refusals, the requests and the room game
// message they post (caught by a test subscriber on the engine's bus), and
// the game join.
#include "engine/game_rtc_engine_deprecated.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/vexo_rtc_engine_factory.h"
#include "room/signaling_request.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {
namespace game_rtc_engine_deprecated_test {

class QuietHandler : public vexortc::IRtcEngineEventHandler {};

// Records the request bodies (0x1000c "request_obj") and the room game
// messages (0x10013) the engine posts.
class BusRecorder {
 public:
  explicit BusRecorder(vexortc::IRtcEngine* engine) {
    std::shared_ptr<EngineContext> context =
        EngineContextRegistry::FindByComponent(kSlotEngine, engine);
    if (context)
      ref_ = std::make_unique<EngineContextRef>(context->engine_id());
    if (!ref_)
      return;
    MessageBus::Subscribe(
        0x1000c,
        [this](const BusMessage& message) {
          auto param = BusMessage::GetParam(message, "request_obj");
          if (!param)
            return;
          auto request = std::static_pointer_cast<SignalingRequest>(param);
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back({request->Name(), request->ToJson()});
        },
        // In front of the signaling manager, which stamps the request.
        kName, *ref_, false);
    MessageBus::Subscribe(
        0x10013,
        [this](const BusMessage& message) {
          std::vector<std::string> texts;
          for (const auto& p : message.params())
            texts.push_back(p.second && p.second->text ? *p.second->text : "");
          std::lock_guard<std::mutex> lock(mutex_);
          game_messages_.push_back(texts);
        },
        kName, *ref_);
  }
  ~BusRecorder() {
    if (!ref_)
      return;
    MessageBus::Unsubscribe(0x1000c, kName, *ref_);
    MessageBus::Unsubscribe(0x10013, kName, *ref_);
  }
  bool attached() const { return ref_ != nullptr; }

  struct Request {
    std::string name;
    Json::Value body;
  };
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<std::vector<std::string>> game_messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return game_messages_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    game_messages_.clear();
  }

 private:
  static constexpr char kName[] = "GameRtcEngineDeprecatedTest";
  std::unique_ptr<EngineContextRef> ref_;
  std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::vector<std::string>> game_messages_;
};

class GameRtcEngineDeprecatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    engine_ = createGameRtcEngine("app", &handler_, nullptr);
    ASSERT_NE(engine_, nullptr);
    game_ = FindGameRtcEngine(engine_);
    ASSERT_TRUE(game_);
    recorder_ = std::make_unique<BusRecorder>(engine_);
    ASSERT_TRUE(recorder_->attached());
  }
  void TearDown() override {
    recorder_.reset();
    game_.reset();
    if (engine_)
      destroyGameRtcEngine(engine_);
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  int JoinGame(const char* user = "u1") {
    vexortc::UserInfo info{user, "extra"};
    return engine_->joinRoom("token", "room1", info,
                             vexortc::kRoomProfileTypeGame);
  }

  QuietHandler handler_;
  vexortc::IRtcEngine* engine_ = nullptr;
  std::shared_ptr<GameRtcEngineDeprecated> game_;
  std::unique_ptr<BusRecorder> recorder_;
};

TEST_F(GameRtcEngineDeprecatedTest, ModeAndTeamRulesAroundTheJoin) {
  // Normal mode refuses the game operations.
  EXPECT_EQ(GameRtcSetTeamId(engine_, "t"), -1);
  EXPECT_EQ(GameRtcSetAudioSendMode(engine_, 2), -1);
  EXPECT_EQ(GameRtcEnableRangeAudio(engine_, false), -1);

  ASSERT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
  // A game join without a team is refused and joins nothing.
  EXPECT_EQ(JoinGame(), -1);
  EXPECT_FALSE(game_->game_state().joined);
  ASSERT_EQ(GameRtcSetTeamId(engine_, "blue"), 0);
  ASSERT_EQ(JoinGame(), 0);
  GameRtcEngineDeprecated::GameState joined = game_->game_state();
  EXPECT_TRUE(joined.joined);
  EXPECT_EQ(joined.local_user_id, "u1");
  EXPECT_EQ(joined.room_id, "room1");

  EXPECT_EQ(GameRtcSetRtcMode(engine_, 0), -1);
  EXPECT_EQ(GameRtcSetTeamId(engine_, "red"), -2);
  EXPECT_EQ(game_->game_state().team_id, "blue");

  engine_->leaveRoom();
  GameRtcEngineDeprecated::GameState left = game_->game_state();
  EXPECT_EQ(left.rtc_mode, 0);
  EXPECT_FALSE(left.joined);
  EXPECT_EQ(left.team_id, "");
  EXPECT_EQ(left.room_id, "room1");  // kept
  EXPECT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
}

TEST_F(GameRtcEngineDeprecatedTest, OtherModesJoinNothingAndNullIdsAreRefused) {
  ASSERT_EQ(GameRtcSetRtcMode(engine_, 5), 0);
  EXPECT_EQ(JoinGame(), 0);
  EXPECT_EQ(engine_->joinRoom("t", "room1", vexortc::UserInfo{"u1", nullptr},
                              vexortc::RoomConfig()),
            0);
  EXPECT_FALSE(game_->game_state().joined);
  EXPECT_EQ(engine_->joinRoom("t", nullptr, vexortc::UserInfo{"u1", nullptr},
                              vexortc::kRoomProfileTypeGame),
            -3);
  EXPECT_EQ(engine_->joinRoom("t", "room1", vexortc::UserInfo{nullptr, nullptr},
                              vexortc::kRoomProfileTypeGame),
            -3);
}

TEST_F(GameRtcEngineDeprecatedTest, ReceiveRangeAndPositionValidation) {
  ASSERT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
  struct Case {
    int32_t min, max, expected;
  };
  const Case cases[] = {
      {10, 5, -1}, {0, 0, -1}, {3, -1, -1}, {-5, 3, 0}, {7, 7, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GameRtcUpdateAudioRecvRange(engine_, c.min, c.max), c.expected)
        << c.min << ", " << c.max;
  EXPECT_EQ(game_->game_state().range_min, 7);

  ASSERT_EQ(GameRtcEnableRangeAudio(engine_, false), 0);
  EXPECT_EQ(GameRtcUpdateSelfPosition(engine_, 1, 2, 3), -1);
  EXPECT_EQ(GameRtcUpdateAudioRecvRange(engine_, 0, 10), -1);
  EXPECT_FALSE(game_->game_state().position_set);
  ASSERT_EQ(GameRtcEnableRangeAudio(engine_, true), 0);
  EXPECT_EQ(GameRtcUpdateSelfPosition(engine_, 1, 2, 3), 0);
  EXPECT_TRUE(game_->game_state().position_set);
}

TEST_F(GameRtcEngineDeprecatedTest, ModeRequestsAndTheRoomGameMessage) {
  ASSERT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
  recorder_->Clear();
  ASSERT_EQ(GameRtcSetAudioSendMode(engine_, 2), 0);
  // The same mode again sends nothing.
  ASSERT_EQ(GameRtcSetAudioSendMode(engine_, 2), 0);
  ASSERT_EQ(GameRtcSetAudioRecvMode(engine_, 1), 0);

  std::vector<BusRecorder::Request> requests = recorder_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].name, "updateUserAttributes");
  Json::Value send_attributes(Json::objectValue);
  send_attributes["sendMode"] = 2;
  EXPECT_EQ(requests[0].body["attributes"], send_attributes);
  Json::Value recv_attributes(Json::objectValue);
  recv_attributes["recvMode"] = 1;
  EXPECT_EQ(requests[1].body["attributes"], recv_attributes);

  std::vector<std::vector<std::string>> messages = recorder_->game_messages();
  ASSERT_EQ(messages.size(), 2u);
  ASSERT_EQ(messages[1].size(), 3u);
  EXPECT_EQ(messages[1][1], "game_rtc");
  // The styled text: one member per line, in key order.
  EXPECT_EQ(messages[1][2],
            "{\n   \"recvMode\" : 1,\n   \"sendMode\" : 2,\n"
            "   \"teamId\" : \"\"\n}\n");
}

TEST_F(GameRtcEngineDeprecatedTest, NoPositionUpdateBeforeTheAcknowledgement) {
  ASSERT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
  ASSERT_EQ(GameRtcSetTeamId(engine_, "blue"), 0);
  ASSERT_EQ(JoinGame(), 0);
  ASSERT_EQ(GameRtcUpdateSelfPosition(engine_, 1, -2, 3), 0);
  ASSERT_EQ(GameRtcUpdateAudioRecvRange(engine_, -5, 30), 0);
  for (const BusRecorder::Request& r : recorder_->requests())
    EXPECT_NE(r.name, "gameMessage");

  recorder_->Clear();
  game_->SetJoinAcknowledgedForTesting("session-1");
  // The room's own join requests may arrive from the worker queue too.
  std::vector<BusRecorder::Request> requests;
  for (const BusRecorder::Request& r : recorder_->requests())
    if (r.name == "gameMessage")
      requests.push_back(r);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "gameMessage");
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(R"({"x": 1, "y": -2, "z": 3, "max": 30,
      "min": -5, "sendMode": 0, "recvMode": 0, "teamId": "blue"})",
                                   body));
  EXPECT_EQ(requests[0].body["body"], body);
  EXPECT_EQ(requests[0].body["type"].asString(), "updatePosition");
  EXPECT_EQ(requests[0].body["sessionId"].asString(), "session-1");
  EXPECT_EQ(requests[0].body["userId"].asString(), "u1");
  EXPECT_EQ(requests[0].body["appId"].asString(), "app");
}

TEST(GameRtcExportsTest, CreationDestructionAndForeignPointers) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  QuietHandler handler;
  EXPECT_EQ(createGameRtcEngine("app", nullptr, nullptr), nullptr);
  EXPECT_EQ(createGameRtcEngine(nullptr, &handler, nullptr), nullptr);
  vexortc::IRtcEngineEventHandler* variable = &handler;
  EXPECT_EQ(createGameRtcEngineWithPtr(nullptr, &variable, nullptr), nullptr);
  EXPECT_EQ(variable, nullptr);
  variable = &handler;
  vexortc::IRtcEngine* engine =
      createGameRtcEngineWithPtr("app", &variable, nullptr);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(variable, nullptr);

  // A multi-room engine is not a game engine.
  vexortc::IRtcEngine* plain = createRtcEngine("app2", &handler, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(GameRtcSetRtcMode(plain, 1), -1);
  EXPECT_EQ(GameRtcSetRtcMode(nullptr, 1), -1);
  EXPECT_EQ(GameRtcSetRtcMode(engine, 1), 0);
  destroyRtcEngine(plain);

  destroyGameRtcEngine(engine);
  EXPECT_EQ(GameRtcSetTeamId(engine, "t"), -1);
  destroyGameRtcEngine(engine);  // nothing the second time
  destroyGameRtcEngine(nullptr);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
}

}  // namespace game_rtc_engine_deprecated_test
}  // namespace vexo
