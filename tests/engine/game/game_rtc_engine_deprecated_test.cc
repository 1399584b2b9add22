// The older game engine through its C exports: creation and destruction, the
// seven game operations with their refusals, the requests and the room game
// message they post (caught by a test subscriber on the engine's bus), and
// the game join; the server pushes, the join acknowledgement and the room's
// stream records that drive the audio subscriptions and the mode events.
#include "engine/game/game_rtc_engine_deprecated.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {
namespace game_rtc_engine_deprecated_test {

class QuietHandler : public vexortc::IRtcEngineEventHandler {};

// Keeps the mode events as "send <user> <mode>" and "recv <user> <mode>".
class ModeEventHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onUserAudioSendModeChange(const char* uid, int mode) override {
    Add("send " + std::string(uid) + " " + std::to_string(mode));
  }
  void onUserAudioRecvModeChange(const char* uid, int mode) override {
    Add("recv " + std::string(uid) + " " + std::to_string(mode));
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> events;
    events.swap(events_);
    return events;
  }

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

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
    if (game_)
      game_->SetFacadeCallObserverForTesting(nullptr);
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

  EngineContextRef Ref() {
    return EngineContextRef(
        EngineContextRegistry::FindByComponent(kSlotEngine, engine_)
            ->engine_id());
  }
  // Waits until the tasks posted on "rtc_callback_queue" so far have run,
  // and those they posted in turn (the mode events).
  void Drain() {
    std::shared_ptr<EventHandlerManager> manager =
        GetEventHandlerManager(Ref());
    ASSERT_TRUE(manager);
    for (int round = 0; round < 2; ++round) {
      test::Latch done;
      manager->callback_queue()->PostTask(VEXO_FROM_HERE, [&] { done.Open(); });
      ASSERT_TRUE(done.Wait());
    }
  }
  // What the signaling manager forwards for the registered kinds and names.
  void PostAck(const std::string& body) {
    BusMessage(0x20003, VEXO_FROM_HERE)
        .AddParam("sig_name", MakeIntParam(1))
        .AddParam("push_name", MakeTextParam(body))
        .Post(Ref());
    Drain();
  }
  void PostPush(const std::string& name, const std::string& body) {
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name", MakeTextParam(name))
        .AddParam("push_name", MakeTextParam(body))
        .Post(Ref());
    Drain();
  }
  // A callback record of the room event sender.
  void PostStream(int32_t callback_id,
                  const std::string& user,
                  bool is_screen = false) {
    StreamRecord stream;
    stream.user_id = user;
    stream.is_screen = is_screen;
    stream.has_audio = true;
    BusMessage(0x10005, VEXO_FROM_HERE)
        .AddParam("callback_name", MakeCallbackNameParam(callback_id))
        .AddParam("room_id", MakeTextParam("room1"))
        .AddParam("session_id", MakeTextParam("s"))
        .AddParam("stream", MakeValueParam(stream, user))
        .Post(Ref());
    Drain();
  }
  void PostUserLeave(const std::string& user) {
    BusMessage(0x10005, VEXO_FROM_HERE)
        .AddParam("callback_name", MakeCallbackNameParam(kOnUserLeave))
        .AddParam("room_id", MakeTextParam("room1"))
        .AddParam("session_id", MakeTextParam("s"))
        .AddParam("user_id", MakeTextParam(user))
        .Post(Ref());
    Drain();
  }
  void PositionChanged(const std::string& entries) {
    PostPush("gameServerMessage",
             R"({"roomId": "room1", "type": "positionChanged", "body": [)" +
                 entries + "]}");
  }
  // Game mode in team "blue" with the given modes, joined as u1; the
  // acknowledgement lists A (blue), B and C (red) with their send modes.
  void JoinWithUsers(int32_t recv_mode, int32_t b_send_mode = 2) {
    ASSERT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
    ASSERT_EQ(GameRtcSetTeamId(engine_, "blue"), 0);
    ASSERT_EQ(GameRtcSetAudioRecvMode(engine_, recv_mode), 0);
    ASSERT_EQ(JoinGame(), 0);
    game_->SetFacadeCallObserverForTesting(
        [this](const std::string& call) { calls_.push_back(call); });
    PostAck(R"({"code": 200, "clientId": "u1", "sessionId": "s1",
      "clientsDetail": [
        {"clientId": "u1", "attributes": {"teamId": "blue", "sendMode": 2}},
        {"clientId": "A", "attributes": {"teamId": "blue", "sendMode": 1,
                                         "recvMode": 1}},
        {"clientId": "B", "attributes": {"teamId": "red", "sendMode": )" +
            std::to_string(b_send_mode) + R"(, "recvMode": 2}},
        {"clientId": "C", "attributes": {"teamId": "red", "sendMode": 2,
                                         "recvMode": 2}}]})");
    handler_.Take();
  }
  int32_t State(const std::string& user) {
    for (const GameUserRecord& record : game_->users())
      if (record.user_id == user)
        return record.subscription_state;
    return -1;
  }
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    calls.swap(calls_);
    return calls;
  }

  ModeEventHandler handler_;
  // Written under the engine's state lock, read by the test thread between
  // drained steps.
  std::vector<std::string> calls_;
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
  // The server's acknowledgement of the game join, with no other user.
  PostAck(R"({"code": 200, "clientId": "u1", "sessionId": "session-1",
    "clientsDetail": [{"clientId": "u1", "attributes": {"teamId": "blue"}}]})");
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

TEST_F(GameRtcEngineDeprecatedTest, JoinAcknowledgementAddsUsersAndModeEvents) {
  ASSERT_EQ(GameRtcSetRtcMode(engine_, 1), 0);
  ASSERT_EQ(GameRtcSetTeamId(engine_, "blue"), 0);
  ASSERT_EQ(GameRtcSetAudioSendMode(engine_, 2), 0);
  ASSERT_EQ(JoinGame(), 0);
  ASSERT_EQ(GameRtcUpdateSelfPosition(engine_, 4, 5, 6), 0);
  ASSERT_EQ(GameRtcUpdateAudioRecvRange(engine_, 0, 50), 0);
  recorder_->Clear();
  PostAck(R"({"code": 200, "clientId": "u1", "sessionId": "s1",
    "clientsDetail": [
      {"clientId": "u1", "attributes": {"teamId": "blue"}},
      {"clientId": "B", "attributes": {"teamId": "red", "sendMode": 2,
                                       "recvMode": 1}},
      {"clientId": "A", "attributes": {"teamId": "blue", "sendMode": 1,
                                       "recvMode": 2}},
      {"clientId": "C", "attributes": {"teamId": "red"}}],
    "streams": [{"clientId": "A", "streamId": "A-stream"}]})");
  // In user id order; C has no modes and yields no call.
  EXPECT_EQ(handler_.Take(),
            (std::vector<std::string>{"send A 1", "recv A 2", "send B 2",
                                      "recv B 1"}));
  std::vector<GameUserRecord> users = game_->users();
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].stream_id, "A-stream");
  EXPECT_EQ(users[0].team_id, "blue");
  EXPECT_EQ(users[2].audio_send_mode, -1);
  EXPECT_EQ(
      game_->playback_volumes(),
      (std::map<std::string, int32_t>{{"A", 100}, {"B", 100}, {"C", 100}}));
  EXPECT_EQ(game_->game_state().session_id, "s1");
  EXPECT_TRUE(game_->game_state().join_acknowledged);
  // The attributes go out again (the send mode only: receive mode is 0),
  // then the pending position.
  std::vector<std::string> names;
  for (const BusRecorder::Request& r : recorder_->requests())
    if (r.name == "updateUserAttributes" || r.name == "gameMessage")
      names.push_back(r.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"updateUserAttributes", "gameMessage"}));

  // A second acknowledgement adds only the unknown user.
  recorder_->Clear();
  PostAck(R"({"code": 200, "clientId": "u1", "sessionId": "s2",
    "clientsDetail": [
      {"clientId": "A", "attributes": {"teamId": "green", "sendMode": 2}},
      {"clientId": "D", "attributes": {"teamId": "red", "recvMode": 0}}]})");
  EXPECT_EQ(handler_.Take(), (std::vector<std::string>{"recv D 0"}));
  users = game_->users();
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[0].team_id, "blue");
  // Not 200, or not JSON: nothing changes.
  PostAck(R"({"code": 403, "clientId": "u1", "sessionId": "s3",
    "clientsDetail": [{"clientId": "E"}]})");
  PostAck("{not json");
  EXPECT_EQ(game_->users().size(), 4u);
  EXPECT_EQ(game_->game_state().session_id, "s2");
}

TEST_F(GameRtcEngineDeprecatedTest, AttributeAndConnectionPushes) {
  JoinWithUsers(1);
  // The send mode repeats B's, the receive mode changes.
  PostPush("onUpdateUserAttributes",
           R"({"roomId": "room1", "clientId": "B",
               "attributes": {"sendMode": 2, "recvMode": 0}})");
  EXPECT_EQ(handler_.Take(), (std::vector<std::string>{"recv B 0"}));
  // Unknown users, other rooms and unknown names are dropped.
  PostPush("onUpdateUserAttributes",
           R"({"roomId": "room1", "clientId": "Z",
               "attributes": {"sendMode": 1}})");
  PostPush("onUpdateUserAttributes",
           R"({"roomId": "room2", "clientId": "B",
               "attributes": {"sendMode": 1}})");
  PostPush("somethingElse", R"({"clientId": "B"})");
  EXPECT_TRUE(handler_.Take().empty());
  EXPECT_EQ(game_->users()[1].audio_send_mode, 2);

  // A known user's connection changes nothing; a new one enters.
  PostPush("userConnection",
           R"({"roomId": "room1", "clientId": "B",
               "attributes": {"teamId": "blue", "sendMode": 1}})");
  EXPECT_TRUE(handler_.Take().empty());
  EXPECT_EQ(game_->users()[1].team_id, "red");
  PostPush("userConnection",
           R"({"roomId": "room1", "clientId": "E",
               "attributes": {"teamId": "blue", "sendMode": 99999999999,
                              "recvMode": 1}})");
  EXPECT_EQ(handler_.Take(),
            (std::vector<std::string>{"send E 2147483647", "recv E 1"}));
  EXPECT_EQ(game_->playback_volumes().at("E"), 100);
}

TEST_F(GameRtcEngineDeprecatedTest, ReceiveModeOneSubscribesTeammatesOnly) {
  JoinWithUsers(1);
  PostStream(kOnStreamAdd, "A");
  PostStream(kOnStreamAdd, "B");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"subscribe A"}));
  EXPECT_EQ(State("A"), 2);
  EXPECT_EQ(State("B"), 0);
  // An unknown user's stream is reported and ignored.
  PostStream(kOnStreamAdd, "Z");
  EXPECT_TRUE(TakeCalls().empty());

  // A second stream for the subscribed teammate: the old one goes (with the
  // new stream's screen flag), the new one comes.
  PostStream(kOnStreamAdd, "A", true);
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"unsubscribe A 1", "subscribe A"}));
  PostStream(kOnStreamRemove, "A");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"unsubscribe A 0"}));
  EXPECT_EQ(State("A"), 0);
  EXPECT_EQ(game_->users()[0].stream_id, "");

  PostUserLeave("B");
  EXPECT_EQ(game_->users().size(), 2u);
  EXPECT_EQ(game_->playback_volumes().count("B"), 0u);
}

TEST_F(GameRtcEngineDeprecatedTest, ReceiveModeTwoWithRangeAudioOff) {
  ASSERT_NO_FATAL_FAILURE(JoinWithUsers(2, 1));
  ASSERT_EQ(GameRtcEnableRangeAudio(engine_, false), 0);
  PostStream(kOnStreamAdd, "B");  // send mode 1: not heard
  PostStream(kOnStreamAdd, "C");  // send mode 2: heard
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"subscribe C"}));
  // B switches to send mode 2.
  PostPush("onUpdateUserAttributes",
           R"({"clientId": "B", "attributes": {"sendMode": 2}})");
  EXPECT_EQ(handler_.Take(), (std::vector<std::string>{"send B 2"}));
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"subscribe B"}));
  // ... and to 0: unsubscribed.
  PostPush("onUpdateUserAttributes",
           R"({"clientId": "B", "attributes": {"sendMode": 0}})");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"unsubscribe B 0"}));

  // Receive mode 0 while joined drops everybody subscribed.
  ASSERT_EQ(GameRtcSetAudioRecvMode(engine_, 0), 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"unsubscribe C 0"}));
  EXPECT_EQ(State("C"), 0);
}

TEST_F(GameRtcEngineDeprecatedTest, RangeListDecidesNonTeammates) {
  JoinWithUsers(2);
  PostStream(kOnStreamAdd, "B");
  // Range audio on: B waits for the range list.
  EXPECT_TRUE(TakeCalls().empty());
  engine_->setRemoteAudioPlaybackVolume("B", 80);
  // Teammates and unknown users in the list are skipped.
  PositionChanged(R"({"userId": "A", "teamId": "blue", "sendMode": 2,
                      "factor": 70},
                     {"userId": "Z", "factor": 70},
                     {"userId": "B", "teamId": "red", "sendMode": 2,
                      "factor": 50},
                     {"userId": "C", "factor": 30})");
  // C has no stream yet: admitted, state 1; its stream subscribes at once.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"subscribe B", "volume B 40",
                                                   "volume C 30"}));
  EXPECT_EQ(State("B"), 2);
  EXPECT_EQ(State("C"), 1);
  PostStream(kOnStreamRemove, "C");  // state 1: reported, kept
  EXPECT_EQ(State("C"), 1);
  PostStream(kOnStreamAdd, "C");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"subscribe C"}));

  // Factor 0 drops B and resets its volume.
  PositionChanged(R"({"userId": "B", "sendMode": 2, "factor": 0})");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"unsubscribe B 0"}));
  EXPECT_EQ(game_->playback_volumes().at("B"), 100);
  EXPECT_EQ(State("B"), 0);

  // Another message type changes nothing.
  PostPush(
      "gameServerMessage",
      R"({"type": "attenuation", "body": [{"userId": "C", "factor": 0}]})");
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(State("C"), 2);
}

TEST_F(GameRtcEngineDeprecatedTest, RangeVolumeBeyond32BitsIsClamped) {
  JoinWithUsers(2);
  PostStream(kOnStreamAdd, "B");
  engine_->setRemoteAudioPlaybackVolume("B", 400);
  // 2147483647 x 400 / 100 does not fit 32 bits; -2147483648 x 400 neither.
  PositionChanged(R"({"userId": "B", "sendMode": 2, "factor": 2147483647},
                     {"userId": "B", "sendMode": 2, "factor": -1e300})");
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"subscribe B", "volume B 2147483647",
                                      "volume B -2147483648"}));
}

// The application's threads and the callback tasks meet on the state lock;
// run under ThreadSanitizer.
TEST_F(GameRtcEngineDeprecatedTest, StateLockSerialisesCallsAndCallbackTasks) {
  JoinWithUsers(2);
  game_->SetFacadeCallObserverForTesting(nullptr);
  std::shared_ptr<EventHandlerManager> manager = GetEventHandlerManager(Ref());
  ASSERT_TRUE(manager);
  const EngineContextRef ref = Ref();
  std::thread application([&] {
    for (int i = 0; i < 200; ++i) {
      GameRtcSetAudioRecvMode(engine_, 1 + i % 2);
      engine_->setRemoteAudioPlaybackVolume("B", i % 100);
      GameRtcUpdateSelfPosition(engine_, i, -i, 0);
      GameRtcEnableRangeAudio(engine_, i % 3 != 0);
      (void)game_->users();
    }
  });
  std::thread server([&] {
    for (int i = 0; i < 200; ++i) {
      StreamRecord stream;
      stream.user_id = i % 2 ? "B" : "C";
      BusMessage(0x10005, VEXO_FROM_HERE)
          .AddParam(
              "callback_name",
              MakeCallbackNameParam(i % 4 < 2 ? kOnStreamAdd : kOnStreamRemove))
          .AddParam("room_id", MakeTextParam("room1"))
          .AddParam("session_id", MakeTextParam("s"))
          .AddParam("stream", MakeValueParam(stream, stream.user_id))
          .Post(ref);
      BusMessage(0x20004, VEXO_FROM_HERE)
          .AddParam("sig_name", MakeTextParam("gameServerMessage"))
          .AddParam("push_name",
                    MakeTextParam(R"({"type": "positionChanged", "body": [
                      {"userId": "B", "sendMode": 2, "factor": )" +
                                  std::to_string(i % 3 * 40) + "}]}"))
          .Post(ref);
    }
  });
  application.join();
  server.join();
  Drain();
  std::vector<GameUserRecord> users = game_->users();
  ASSERT_EQ(users.size(), 3u);
  for (const GameUserRecord& user : users)
    EXPECT_GE(user.subscription_state, 0);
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
