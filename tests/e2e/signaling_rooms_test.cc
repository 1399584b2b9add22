// The room signaling of the server node, driven with decoded frames: the
// token check, join results, presence pushes, messages and bad requests.
#include "tools/test_service/signaling_rooms.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "room/access/access_json.h"
#include "tools/test_service/service_log.h"

namespace e2e {
namespace signaling_rooms_test {

using corvane_test_service::SignalingRooms;

struct Sent {
  uint64_t leg;
  vexo::SignalingFrameMessage frame;
  Json::Value body;
};

class SignalingRoomsTest : public ::testing::Test {
 protected:
  SignalingRoomsTest()
      : rooms_("s3cret",
               [this](uint64_t leg, const vexo::SignalingFrameMessage& f) {
                 Sent sent{leg, f, Json::Value()};
                 vexo::access_json::ParseObject(f.body, &sent.body);
                 sent_.push_back(sent);
               }) {
    corvane_test_service::ServiceLog::SetQuiet(true);
  }

  static vexo::SignalingFrameMessage Request(const std::string& name,
                                             const Json::Value& body,
                                             uint64_t id) {
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = id;
    frame.body = vexo::access_json::WriteSorted(body);
    return frame;
  }
  static Json::Value JoinBody(const std::string& room,
                              const std::string& user,
                              const std::string& authorization) {
    Json::Value body(Json::objectValue);
    body["roomId"] = room;
    body["sessionId"] = "session-" + user;
    body["Authorization"] = authorization;
    body["params"]["appId"] = "app";
    body["params"]["userId"] = user;
    body["userAttributes"]["role"] = "normalUser";
    return body;
  }
  static std::string Basic(const std::string& room, const std::string& user) {
    return "Basic " + rtc::Base64::Encode("app:" + room + ":" + user);
  }
  // Joins `user` on `leg` and returns the acknowledgement body.
  Json::Value Join(uint64_t leg, const std::string& user) {
    sent_.clear();
    rooms_.OnFrame(
        leg,
        Request("joinRoom", JoinBody("r", user, Basic("r", user)), leg * 100));
    EXPECT_FALSE(sent_.empty());
    return sent_.empty() ? Json::Value() : sent_[0].body;
  }
  std::vector<Sent> PushesTo(uint64_t leg, const std::string& name) {
    std::vector<Sent> out;
    for (const Sent& s : sent_) {
      if (s.leg == leg && s.frame.name == name && !s.frame.has_id)
        out.push_back(s);
    }
    return out;
  }

  std::vector<Sent> sent_;
  SignalingRooms rooms_;
};

TEST(SignalingRoomsTokenTest, AuthorizationForms) {
  const std::string token = SignalingRooms::TokenFor("s3cret", "app", "r", "u");
  // Python's hmac.new(b"s3cret", b"app:r:u", hashlib.sha256).hexdigest().
  ASSERT_EQ("239137e94fd610ab2b5ee14709d67d7c53a8fe012731ae7ded90927baf35920e",
            token);
  struct Case {
    const char* name;
    std::string authorization;
    std::string secret;
    bool accepted;
  } cases[] = {
      {"empty token's Basic text", "Basic " + rtc::Base64::Encode("app:r:u"),
       "s3cret", true},
      {"Basic of another user", "Basic " + rtc::Base64::Encode("app:r:v"),
       "s3cret", false},
      {"HMAC token", "Bearer " + token, "s3cret", true},
      {"default token as bearer",
       "Bearer Basic " + rtc::Base64::Encode("app:r:u"), "s3cret", true},
      {"default token of another room as bearer",
       "Bearer Basic " + rtc::Base64::Encode("app:q:u"), "s3cret", false},
      {"HMAC token under another secret", "Bearer " + token, "other", false},
      {"HMAC token without a secret", "Bearer " + token, "", false},
      {"token cut short", "Bearer " + token.substr(0, 63), "s3cret", false},
      {"one digit changed",
       "Bearer " + std::string(1, token[0] == '0' ? '1' : '0') +
           token.substr(1),
       "s3cret", false},
      {"bare token", token, "s3cret", false},
      {"empty", "", "s3cret", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, SignalingRooms::CheckAuthorization(
                              c.authorization, c.secret, "app", "r", "u"))
        << c.name;
  }
  EXPECT_NE(token, SignalingRooms::TokenFor("s3cret", "app", "r", "v"));
}

TEST_F(SignalingRoomsTest, JoinAnswersAndTellsTheOthers) {
  Json::Value first = Join(1, "alice");
  EXPECT_EQ(200, first["code"].asInt());
  EXPECT_EQ("alice", first["clientId"].asString());
  EXPECT_EQ("r", first["roomId"].asString());
  EXPECT_EQ("session-alice", first["sessionId"].asString());
  EXPECT_EQ(0u, first["clientsDetail"].size());
  ASSERT_EQ(1u, sent_.size());
  EXPECT_TRUE(sent_[0].frame.has_id);
  EXPECT_EQ(100u, sent_[0].frame.id);

  Json::Value second = Join(2, "bob");
  EXPECT_EQ(200, second["code"].asInt());
  ASSERT_EQ(1u, second["clientsDetail"].size());
  EXPECT_EQ("alice", second["clientsDetail"][0]["clientId"].asString());
  auto pushes = PushesTo(1, "userConnection");
  ASSERT_EQ(1u, pushes.size());
  EXPECT_EQ("bob", pushes[0].body["clientId"].asString());
  // Addressed to alice's session, so her room takes it.
  EXPECT_EQ("session-alice", pushes[0].body["sessionId"].asString());
  EXPECT_EQ("r", pushes[0].body["roomId"].asString());
  EXPECT_TRUE(PushesTo(2, "userConnection").empty());
  EXPECT_EQ((std::vector<std::string>{"alice", "bob"}), rooms_.Members("r"));
}

TEST_F(SignalingRoomsTest, WrongTokenGetsTheTokenError) {
  rooms_.OnFrame(1,
                 Request("joinRoom", JoinBody("r", "alice", "Bearer nope"), 5));
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(corvane_test_service::kSignalingTokenError,
            sent_[0].body["code"].asInt());
  EXPECT_EQ("r", sent_[0].body["roomId"].asString());
  EXPECT_TRUE(rooms_.Members("r").empty());
}

TEST_F(SignalingRoomsTest, LeaveAndLostConnectionTellTheOthers) {
  Join(1, "alice");
  Join(2, "bob");
  Join(3, "carol");
  sent_.clear();
  Json::Value leave(Json::objectValue);
  leave["roomId"] = "r";
  leave["sessionId"] = "session-bob";
  rooms_.OnFrame(2, Request("leaveRoom", leave, 7));
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(2u, sent_[0].leg);
  EXPECT_EQ(200, sent_[0].body["code"].asInt());
  for (uint64_t leg : {1u, 3u}) {
    auto left = PushesTo(leg, "userDisconnection");
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ("bob", left[0].body["clientId"].asString());
    EXPECT_EQ("userLeave", left[0].body["tag"].asString());
  }
  sent_.clear();
  rooms_.OnLegClosed(3);
  auto lost = PushesTo(1, "userDisconnection");
  ASSERT_EQ(1u, lost.size());
  EXPECT_EQ("carol", lost[0].body["clientId"].asString());
  EXPECT_EQ("connectionLost", lost[0].body["tag"].asString());
  EXPECT_EQ((std::vector<std::string>{"alice"}), rooms_.Members("r"));
}

TEST_F(SignalingRoomsTest, LeaveFromAnotherLegIsRefused) {
  Join(1, "alice");
  sent_.clear();
  Json::Value leave(Json::objectValue);
  leave["roomId"] = "r";
  leave["sessionId"] = "session-alice";
  rooms_.OnFrame(2, Request("leaveRoom", leave, 7));
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(corvane_test_service::kSignalingNotFound,
            sent_[0].body["code"].asInt());
  EXPECT_EQ((std::vector<std::string>{"alice"}), rooms_.Members("r"));
}

TEST_F(SignalingRoomsTest, RoomAndUserMessagesReachTheirReceivers) {
  Join(1, "alice");
  Join(2, "bob");
  Join(3, "carol");
  sent_.clear();
  Json::Value room_message(Json::objectValue);
  room_message["roomId"] = "r";
  room_message["sessionId"] = "session-alice";
  room_message["message"] = "hello room";
  room_message["binary"] = false;
  rooms_.OnFrame(1, Request("customMessage", room_message, 9));
  for (uint64_t leg : {2u, 3u}) {
    auto got = PushesTo(leg, "onCustomMessage");
    ASSERT_EQ(1u, got.size()) << leg;
    EXPECT_EQ("alice", got[0].body["clientId"].asString());
    EXPECT_EQ("hello room", got[0].body["message"].asString());
  }
  EXPECT_TRUE(PushesTo(1, "onCustomMessage").empty());

  sent_.clear();
  Json::Value user_message(Json::objectValue);
  user_message["room"] = "r";
  user_message["from"] = "alice";
  user_message["to"] = "carol";
  user_message["msg"] = "hello carol";
  vexo::SignalingFrameMessage frame = Request("p2p", user_message, 10);
  frame.category = vexo::kSignalingCategoryP2p;
  rooms_.OnFrame(1, frame);
  auto got = PushesTo(3, "p2p");
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(vexo::kSignalingCategoryP2p, got[0].frame.category);
  EXPECT_EQ("hello carol", got[0].body["msg"].asString());
  EXPECT_TRUE(PushesTo(2, "p2p").empty());
  // To someone absent: 404 to the sender, nothing else.
  sent_.clear();
  user_message["to"] = "dave";
  rooms_.OnFrame(1, Request("p2p", user_message, 11));
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(404, sent_[0].body["code"].asInt());
  // Claiming to be another member is refused.
  sent_.clear();
  user_message["from"] = "bob";
  user_message["to"] = "carol";
  rooms_.OnFrame(1, Request("p2p", user_message, 12));
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(404, sent_[0].body["code"].asInt());
}

TEST_F(SignalingRoomsTest, BadRequestsGetErrorAcknowledgements) {
  struct Case {
    const char* name;
    std::string frame_name;
    std::string body;
    int code;
  } cases[] = {
      {"unknown request", "flyToTheMoon", "{\"roomId\":\"r\"}\n", 400},
      {"body not JSON", "joinRoom", "{not json", 400},
      {"body an array", "joinRoom", "[1]", 400},
      {"join without user", "joinRoom", "{\"roomId\":\"r\"}", 400},
      {"leave of a stranger", "leaveRoom",
       "{\"roomId\":\"r\",\"sessionId\":\"x\"}", 404},
  };
  for (const Case& c : cases) {
    sent_.clear();
    vexo::SignalingFrameMessage frame;
    frame.name = c.frame_name;
    frame.ack_wanted = true;
    frame.id = 77;
    frame.body = c.body;
    rooms_.OnFrame(1, frame);
    ASSERT_EQ(1u, sent_.size()) << c.name;
    EXPECT_TRUE(sent_[0].frame.has_id) << c.name;
    EXPECT_EQ(77u, sent_[0].frame.id) << c.name;
    EXPECT_EQ(c.code, sent_[0].body["code"].asInt()) << c.name;
  }
  // Without an acknowledgement wanted, an unknown request only logs.
  sent_.clear();
  vexo::SignalingFrameMessage frame;
  frame.name = "flyToTheMoon";
  frame.body = "{}";
  rooms_.OnFrame(1, frame);
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(corvane_test_service::ServiceLog::Contains(
      "unknown request \"flyToTheMoon\""));
}

TEST_F(SignalingRoomsTest, ConnectivityCheckIsAcknowledged) {
  vexo::SignalingFrameMessage frame =
      Request("CheckConnectivity", Json::Value(Json::objectValue), 3);
  frame.category = vexo::kSignalingCategoryControl;
  rooms_.OnFrame(1, frame);
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(vexo::kSignalingCategoryControl, sent_[0].frame.category);
  EXPECT_EQ(3u, sent_[0].frame.id);
  EXPECT_TRUE(sent_[0].body.isObject());
}

TEST_F(SignalingRoomsTest, ControlMessagesAreAcknowledgedAndAnswered) {
  Join(1, "alice");
  auto control = [](const std::string& type, const std::string& action) {
    Json::Value body(Json::objectValue);
    body["roomId"] = "r";
    body["sessionId"] = "session-alice";
    body["type"] = type;
    body["action"] = action;
    body["taskId"] = type == "publicstream" ? "ps-1" : "t1";
    return body;
  };
  struct Case {
    const char* name;
    const char* type;
    const char* action;
    int32_t code;
    bool withhold;
    bool results;
    int32_t error;
    const char* result_type;  // "" for no result
    const char* event_type;
  };
  const Case cases[] = {
      {"start", "transcode", "started", 200, false, true, 0,
       "transcodeStatusCallback", "TranscodeStarted"},
      {"update failing", "transcode", "layoutChanged", 200, false, true, 3,
       "transcodeStatusCallback", "TranscodeUpdated"},
      {"stop", "transcode", "stopped", 200, false, true, 0,
       "transcodeStatusCallback", "TranscodeStoped"},
      {"public stream", "publicstream", "started", 200, false, true, 0,
       "publicstreamCallback", ""},
      {"refused", "transcode", "started", 400, false, true, 0, "", ""},
      {"no results asked", "pushSingleStream", "started", 200, false, false, 0,
       "", ""},
      {"withheld", "transcode", "started", 200, true, true, 0, "", ""},
  };
  uint64_t id = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rooms_.set_control_message_answer(c.code, c.withhold);
    rooms_.set_post_process_results(c.results, c.error);
    sent_.clear();
    rooms_.OnFrame(1,
                   Request("controlMessage", control(c.type, c.action), ++id));
    std::vector<Sent> acks;
    for (const Sent& s : sent_) {
      if (s.frame.has_id)
        acks.push_back(s);
    }
    if (c.withhold) {
      EXPECT_TRUE(acks.empty());
    } else {
      ASSERT_EQ(acks.size(), 1u);
      EXPECT_EQ(acks[0].frame.name, "controlMessage-res");
      EXPECT_EQ(acks[0].body["code"].asInt(), c.code);
      EXPECT_EQ(acks[0].body["type"].asString(), c.type);
      EXPECT_EQ(acks[0].body["action"].asString(), c.action);
    }
    std::vector<Sent> results = PushesTo(1, "postProcessingMessage");
    if (!*c.result_type) {
      EXPECT_TRUE(results.empty());
      continue;
    }
    ASSERT_EQ(results.size(), 1u);
    const Json::Value& result = results[0].body;
    EXPECT_EQ(result["type"].asString(), c.result_type);
    EXPECT_EQ(result["roomId"].asString(), "r");
    EXPECT_EQ(result["sessionId"].asString(), "session-alice");
    EXPECT_EQ(result["body"]["error"].asInt(), c.error);
    EXPECT_EQ(result["body"]["taskId"].asString(),
              std::string(c.type) == "publicstream" ? "ps-1" : "t1");
    if (*c.event_type) {
      EXPECT_EQ(result["body"]["eventType"].asString(), c.event_type);
    }
  }
  EXPECT_EQ(rooms_.control_messages().size(), 7u);
}

// The engine's public-stream document names no room or session, only its
// "publicStreamID": the result goes to the sending leg's member, in the
// room that member joined.
TEST_F(SignalingRoomsTest, PublicStreamResultGoesToTheLegsMember) {
  Join(1, "alice");
  rooms_.set_post_process_results(true, 0);
  Json::Value body(Json::objectValue);
  body["type"] = "publicstream";
  body["action"] = "started";
  body["publicStreamID"] = "ps-9";
  rooms_.OnFrame(1, Request("controlMessage", body, 2000));
  std::vector<Sent> results = PushesTo(1, "postProcessingMessage");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].body["type"].asString(), "publicstreamCallback");
  EXPECT_EQ(results[0].body["roomId"].asString(), "r");
  EXPECT_EQ(results[0].body["body"]["taskId"].asString(), "ps-9");
  EXPECT_EQ(results[0].body["body"]["error"].asInt(), 0);
  // A leg that joined no room hears nothing.
  sent_.clear();
  rooms_.OnFrame(2, Request("controlMessage", body, 2001));
  EXPECT_TRUE(PushesTo(2, "postProcessingMessage").empty());
}

// The game side: requests are recorded and answered, an attribute update
// becomes the member's and reaches the others, the join answer and the
// "userConnection" push carry the attributes, and the test's
// "positionChanged" report reaches the member it names.
TEST_F(SignalingRoomsTest, GameRequestsAttributesAndPositionReports) {
  Json::Value alice_join = JoinBody("r", "alice", Basic("r", "alice"));
  alice_join["userAttributes"]["teamId"] = "red";
  alice_join["userAttributes"]["sendMode"] = 2;
  rooms_.OnFrame(1, Request("joinRoom", alice_join, 100));
  sent_.clear();
  Json::Value bob_join = JoinBody("r", "bob", Basic("r", "bob"));
  bob_join["userAttributes"]["teamId"] = "blue";
  rooms_.OnFrame(2, Request("joinRoom", bob_join, 200));
  ASSERT_FALSE(sent_.empty());
  const Json::Value& detail = sent_[0].body["clientsDetail"];
  ASSERT_EQ(1u, detail.size());
  EXPECT_EQ("red", detail[0]["attributes"]["teamId"].asString());
  EXPECT_EQ(2, detail[0]["attributes"]["sendMode"].asInt());
  ASSERT_EQ(1u, PushesTo(1, "userConnection").size());
  EXPECT_EQ(
      "blue",
      PushesTo(1, "userConnection")[0].body["attributes"]["teamId"].asString());

  sent_.clear();
  Json::Value update(Json::objectValue);
  update["roomId"] = "r";
  update["sessionId"] = "session-bob";
  update["attributes"]["recvMode"] = 1;
  rooms_.OnFrame(2, Request("updateUserAttributes", update, 201));
  ASSERT_EQ(1u, PushesTo(1, "onUpdateUserAttributes").size());
  const Json::Value heard = PushesTo(1, "onUpdateUserAttributes")[0].body;
  EXPECT_EQ("bob", heard["clientId"].asString());
  EXPECT_EQ(1, heard["attributes"]["recvMode"].asInt());
  EXPECT_EQ("session-alice", heard["sessionId"].asString());
  EXPECT_TRUE(PushesTo(2, "onUpdateUserAttributes").empty());
  // The update stays with bob: a later member finds it beside his team.
  sent_.clear();
  rooms_.OnFrame(
      3, Request("joinRoom", JoinBody("r", "carol", Basic("r", "carol")), 300));
  bool found = false;
  for (const Json::Value& user : sent_[0].body["clientsDetail"]) {
    if (user["clientId"].asString() != "bob")
      continue;
    found = true;
    EXPECT_EQ("blue", user["attributes"]["teamId"].asString());
    EXPECT_EQ(1, user["attributes"]["recvMode"].asInt());
  }
  EXPECT_TRUE(found);

  Json::Value game(Json::objectValue);
  game["roomId"] = "r";
  game["sessionId"] = "session-alice";
  game["type"] = "updatePosition";
  vexo::SignalingFrameMessage no_ack = Request("gameMessage", game, 0);
  no_ack.ack_wanted = false;
  sent_.clear();
  rooms_.OnFrame(1, no_ack);
  EXPECT_TRUE(sent_.empty());
  // From a leg that is not the member's: refused, not recorded.
  update["sessionId"] = "session-alice";
  rooms_.OnFrame(2, Request("updateUserAttributes", update, 202));
  EXPECT_EQ(404, sent_.back().body["code"].asInt());
  const auto& requests = rooms_.game_requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("updateUserAttributes", requests[0].name);
  EXPECT_EQ("bob", requests[0].user_id);
  EXPECT_EQ("gameMessage", requests[1].name);
  EXPECT_EQ("alice", requests[1].user_id);
  EXPECT_EQ("updatePosition", requests[1].body["type"].asString());

  Json::Value entries(Json::arrayValue);
  Json::Value entry(Json::objectValue);
  entry["userId"] = "bob";
  entry["factor"] = 0;
  entries.append(entry);
  sent_.clear();
  EXPECT_TRUE(rooms_.PushPositionChanged("r", "alice", entries));
  EXPECT_FALSE(rooms_.PushPositionChanged("r", "nobody", entries));
  EXPECT_FALSE(rooms_.PushPositionChanged("other", "alice", entries));
  std::vector<Sent> reports = PushesTo(1, "gameServerMessage");
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(1u, sent_.size());
  EXPECT_EQ("positionChanged", reports[0].body["type"].asString());
  EXPECT_EQ(entries, reports[0].body["body"]);
  EXPECT_EQ("r", reports[0].body["roomId"].asString());
}

// Subscriptions are logged with the media asked for, answered or not.
TEST_F(SignalingRoomsTest, SubscriptionsAreLogged) {
  Join(1, "alice");
  Json::Value subscribe(Json::objectValue);
  subscribe["roomId"] = "r";
  subscribe["sessionId"] = "session-alice";
  subscribe["streamId"] = "bob-stream";
  subscribe["audio"] = true;
  subscribe["video"] = false;
  rooms_.OnFrame(1, Request("subscribe", subscribe, 5));
  // The configuration's media types tell what is wanted.
  subscribe["video"] = true;
  subscribe["config"]["enableMediaType"]["audio"] = true;
  subscribe["config"]["enableMediaType"]["video"] = false;
  rooms_.OnFrame(1, Request("subscribe", subscribe, 6));
  rooms_.OnFrame(1, Request("unsubscribe", subscribe, 7));
  EXPECT_EQ(
      (std::vector<std::string>{"alice subscribe bob-stream audio=1 video=0",
                                "alice subscribe bob-stream audio=1 video=0",
                                "alice unsubscribe bob-stream"}),
      rooms_.subscription_log());
}

}  // namespace signaling_rooms_test
}  // namespace e2e
