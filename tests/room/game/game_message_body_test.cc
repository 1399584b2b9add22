// The game attribute and position request bodies, the "gameServerMessage"
// reader with its carried members, and the join acknowledgement readers.
#include "room/game/game_message_body.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

namespace vexo {
namespace game_message_body_test {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

TEST(GameMessageBodyTest, AttributeRequestsWriteOnlySetMembers) {
  game::UpdateUserAttributesRequest audio;
  audio.roomId = "r";
  audio.microphone = 1;
  audio.audioSend = 0;
  EXPECT_EQ(audio.Kind(), 9);
  EXPECT_EQ(audio.Name(), "updateUserAttributes");
  EXPECT_EQ(audio.ToJson(), Parse(R"({"roomId": "r", "sessionId": "",
      "eventSessionId": "", "elapse": 0,
      "attributes": {"microphone": 1, "audioSend": 0}})"));

  UserModeAttributesRequest modes;
  modes.sessionId = "s";
  modes.recvMode = 2;
  EXPECT_EQ(modes.Kind(), 9);
  EXPECT_EQ(modes.ToJson(), Parse(R"({"roomId": "", "sessionId": "s",
      "eventSessionId": "", "elapse": 0, "attributes": {"recvMode": 2}})"));
  modes.recvMode = -1;
  EXPECT_EQ(modes.ToJson()["attributes"], Json::Value(Json::objectValue));
}

TEST(GameMessageBodyTest, PositionRequestWritesEveryMember) {
  GameMessageRequest request;
  request.roomId = "r";
  request.appId = "a";
  request.userId = "u";
  request.teamId = "t";
  request.x = 1;
  request.min = -5;
  request.max = 3;
  request.sendMode = 2;
  EXPECT_EQ(request.Kind(), 0);
  EXPECT_EQ(request.Name(), "gameMessage");
  EXPECT_EQ(request.ToJson(), Parse(R"({"roomId": "r", "sessionId": "",
      "eventSessionId": "", "elapse": 0, "type": "updatePosition",
      "appId": "a", "userId": "u", "businessId": "",
      "body": {"x": 1, "y": 0, "z": 0, "max": 3, "min": -5, "sendMode": 2,
               "recvMode": 0, "teamId": "t"}})"));
}

TEST(GameMessageBodyTest, ServerMessageCarriesMissingMembers) {
  GameServerMessageEvent event;
  event.Parse(Parse(R"({"roomId": "r", "type": "positionChanged", "body": [
      {"userId": "a", "teamId": "t1", "recvMode": 1, "sendMode": 2,
       "factor": 0.5, "x": 1, "y": 2, "z": 3},
      {"factor": 50},
      {"userId": "b", "factor": 0, "teamId": 7},
      {"userId": "c", "factor": -1e20, "x": 4294967296}]})"));
  EXPECT_EQ(event.Kind(), 30);
  EXPECT_EQ(event.Name(), "gameServerMessage");
  ASSERT_EQ(event.entries.size(), 4u);
  const PositionChangedEntry& a = event.entries[0];
  EXPECT_EQ(a.userId, "a");
  EXPECT_EQ(a.factor, 2);
  EXPECT_EQ(a.x + a.y + a.z, 6);
  const PositionChangedEntry& second = event.entries[1];
  EXPECT_EQ(second.userId, "a");  // carried
  EXPECT_EQ(second.teamId, "t1");
  EXPECT_EQ(second.sendMode, 2);
  EXPECT_EQ(second.factor, 50);
  EXPECT_EQ(second.x, 0);  // position starts again
  EXPECT_EQ(event.entries[2].factor, 0);
  EXPECT_EQ(event.entries[2].teamId, "t1");
  EXPECT_EQ(event.entries[3].factor, INT32_MIN);
  EXPECT_EQ(event.entries[3].x, 0);

  GameServerMessageEvent other;
  other.Parse(Parse(R"({"type": "x", "body": [{"userId": "a"}]})"));
  EXPECT_TRUE(other.entries.empty());
}

TEST(GameMessageBodyTest, JoinAcknowledgementAttributes) {
  GameJoinRoomAck ack;
  ReadGameJoinRoomAck(Parse(R"({"code": 200, "clientId": "me",
      "sessionId": "s", "clientsDetail": [
        {"clientId": "me", "attributes": {"microphone": 1}},
        {"clientId": "a", "attributes": {"microphone": "1", "speaker": 1.0,
                                         "audioSend": 0}},
        {"clientId": "b", "attributes": {"speaker": 1.5}},
        {"attributes": {"audioSend": 1}},
        {"clientId": "a", "attributes": {"microphone": 0}}]})"),
                      &ack);
  EXPECT_EQ(ack.code, 200);
  EXPECT_EQ(ack.sessionId, "s");
  EXPECT_EQ(ack.users.count("me"), 0u);
  ASSERT_EQ(ack.users.size(), 3u);
  // The later "a" replaces the earlier one.
  EXPECT_EQ(ack.users["a"].microphone, 0);
  EXPECT_EQ(ack.users["a"].speaker, -1);
  EXPECT_EQ(ack.users["b"].speaker, -1);
  EXPECT_EQ(ack.users[""].audioSend, 1);

  GameJoinRoomAck own_empty;
  ReadGameJoinRoomAck(Parse(R"({"clientsDetail": [{"attributes": {}}]})"),
                      &own_empty);
  EXPECT_TRUE(own_empty.users.empty());
}

TEST(GameMessageBodyTest, AttributeEvents) {
  UserAttributesEvent attributes;
  ReadUserAttributesEvent(Parse(R"({"roomId": "r", "clientId": "a",
      "attributes": {"speaker": 1, "microphone": "1"}})"),
                          &attributes);
  EXPECT_EQ(attributes.roomId, "r");
  EXPECT_EQ(attributes.attributes.speaker, 1);
  EXPECT_EQ(attributes.attributes.microphone, -1);

  UserModeAttributesEvent modes;
  modes.sendMode = 7;
  ReadUserModeAttributesEvent(
      Parse(R"({"clientId": "a", "attributes": {"recvMode": 2}})"), &modes);
  EXPECT_EQ(modes.clientId, "a");
  EXPECT_EQ(modes.sendMode, 7);
  EXPECT_EQ(modes.recvMode, 2);
}

TEST(GameMessageBodyTest, JoinAcknowledgementWithStreams) {
  GameJoinRoomAckWithStreams ack;
  ReadGameJoinRoomAckWithStreams(Parse(R"({"code": 0, "clientId": "me",
      "clientsDetail": [
        {"clientId": "me", "attributes": {"teamId": "t"}},
        {"clientId": "a", "attributes": {"teamId": "t", "sendMode": 2,
                                         "recvMode": 8589934593}},
        {"clientId": "b"}],
      "streams": [
        {"clientId": "a", "streamId": "sa", "audio": true},
        {"clientId": "z", "streamId": "sz"}]})"),
                                 &ack);
  ASSERT_EQ(ack.users.size(), 2u);
  EXPECT_EQ(ack.users["a"].teamId, "t");
  EXPECT_EQ(ack.users["a"].streamId, "sa");
  EXPECT_EQ(ack.users["a"].sendMode, 2);
  EXPECT_EQ(ack.users["a"].recvMode, INT32_MAX);  // clamped
  EXPECT_EQ(ack.users["b"].sendMode, -1);
  EXPECT_EQ(ack.users["b"].streamId, "");
  ASSERT_EQ(ack.streams.size(), 2u);
  EXPECT_TRUE(ack.streams[0].audio);
  EXPECT_EQ(ack.streams[1].streamId, "sz");
}

}  // namespace game_message_body_test
}  // namespace vexo
