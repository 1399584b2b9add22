// The "gameMessage" request bodies (members and JSON types, order free) and
// the "gameServerMessage" push reader.
#include "room/game/game_server_request.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace vexo {
namespace game_server_request_test {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

template <typename Request>
std::unique_ptr<Request> Filled() {
  auto request = std::make_unique<Request>();
  request->roomId = "r1";
  request->sessionId = "s1";
  request->appId = "app";
  request->userId = "u1";
  request->businessId = "";
  request->elapse = 5;
  return request;
}

// The expected message around `type` and `body`.
Json::Value Expected(const char* type, const Json::Value& body) {
  Json::Value m = Parse(R"({"roomId": "r1", "sessionId": "s1",
      "eventSessionId": "", "elapse": 5, "appId": "app", "userId": "u1",
      "businessId": ""})");
  m["type"] = type;
  m["body"] = body;
  return m;
}

TEST(GameServerRequestTest, BodiesOfTheEightTypes) {
  struct Case {
    std::unique_ptr<GameServerRequest> request;
    int32_t kind;
    Json::Value expected;
  };
  std::vector<Case> cases;
  cases.push_back({Filled<EnableRangeAudioReq>(), 34,
                   Expected("enableRangeAudio",
                            Parse(R"({"enable": 1, "max_audience": 10})"))});
  auto spatial = Filled<EnableSpatialAudioReq>();
  spatial->maxAudience = 3;
  spatial->orientation = 0;
  cases.push_back(
      {std::move(spatial), 37,
       Expected(
           "enableSpatialAudio",
           Parse(R"({"enable": 1, "max_audience": 3, "orientation": 0})"))});
  auto teams = Filled<TeamIdReq>();
  teams->teamIds = {"b", "\xc3\xa9", "a"};
  cases.push_back(
      {std::move(teams), 35,
       Expected("setTeamId",
                Parse("{\"teamId\": [\"a\", \"b\", \"\xc3\xa9\"]}"))});
  cases.push_back({Filled<TeamIdReq>(), 35,
                   Expected("setTeamId", Parse(R"({"teamId": [""]})"))});
  auto range = Filled<UpdateReceiveRangeReq>();
  range->min = -5;
  range->max = 3;
  cases.push_back(
      {std::move(range), 36,
       Expected("setRangeInterval", Parse(R"({"min": -5, "max": 3})"))});
  auto position = Filled<UpdatePositionReq>();
  position->x = 1;
  position->y = -2;
  position->z = 3;
  cases.push_back(
      {std::move(position), 38,
       Expected("updatePosition2", Parse(R"({"x": 1, "y": -2, "z": 3})"))});
  auto oriented = Filled<UpdatePositionReq>();
  oriented->u = 32256;
  oriented->w = 32256;
  oriented->hasOrientation = true;
  oriented->level = 127;
  oriented->hasLevel = true;
  Json::Value oriented_body = Parse(R"({"x": 0, "y": 0, "z": 0, "l": 127})");
  oriented_body["u"] = Json::UInt(32256);
  oriented_body["v"] = Json::UInt(0);
  oriented_body["w"] = Json::UInt(32256);
  cases.push_back(
      {std::move(oriented), 38, Expected("updatePosition2", oriented_body)});
  auto send = Filled<UpdateSendModeReq>();
  send->mode = 2;
  cases.push_back(
      {std::move(send), 39, Expected("setSendMode", Parse(R"({"mode": 2})"))});
  auto recv = Filled<UpdateRecvModeReq>();
  recv->mode = 1;
  cases.push_back(
      {std::move(recv), 40, Expected("setRecvMode", Parse(R"({"mode": 1})"))});
  const float coefficients[] = {0.5f, 0.999f, -0.5f};
  const int wire[] = {50, 99, -50};
  for (int i = 0; i < 3; ++i) {
    auto attenuation = Filled<SetAttenuationModelReq>();
    attenuation->attenuationType = 1;
    attenuation->coefficient = coefficients[i];
    Json::Value body(Json::objectValue);
    body["type"] = 1;
    body["coefficient"] = wire[i];
    cases.push_back(
        {std::move(attenuation), 44, Expected("setAttenuationMode", body)});
  }

  for (const Case& c : cases) {
    const Json::Value actual = c.request->ToJson();
    EXPECT_EQ(c.request->Name(), "gameMessage");
    EXPECT_EQ(c.request->Kind(), c.kind);
    // jsoncpp's equality compares types as well: "u" must be unsigned.
    EXPECT_EQ(actual, c.expected) << actual.toStyledString();
  }
}

TEST(GameServerRequestTest, PositionChangedPush) {
  PositionChangedEvent event;
  event.Parse(Parse(R"({"roomId": "r1", "sessionId": "s", "messageId": "m",
      "type": "positionChanged", "body": [
        {"userId": "a", "factor": 50},
        {"userId": "b", "factor": 1.5},
        {"factor": 0.0000001},
        {"userId": "c", "factor": "7"},
        {"userId": "d", "factor": -3.7},
        {"userId": "e", "factor": 9e12},
        {"userId": 5, "factor": true},
        3]})"));
  EXPECT_EQ(event.roomId, "r1");
  EXPECT_EQ(event.messageId, "m");
  EXPECT_EQ(event.Kind(), 31);
  EXPECT_EQ(event.Name(), "gameMessage");
  struct Expect {
    const char* user;
    int32_t factor;
  };
  const Expect expected[] = {{"a", 50}, {"b", 2},          {"", 0}, {"c", 0},
                             {"d", -3}, {"e", 2147483647}, {"", 0}, {"", 0}};
  ASSERT_EQ(event.entries.size(), std::size(expected));
  for (size_t i = 0; i < event.entries.size(); ++i) {
    EXPECT_EQ(event.entries[i].userId, expected[i].user) << i;
    EXPECT_EQ(event.entries[i].factor, expected[i].factor) << i;
  }
}

TEST(GameServerRequestTest, PushesWithoutEntries) {
  const char* texts[] = {
      R"({"roomId": "r1", "type": "other", "body": [{"userId": "a"}]})",
      R"({"roomId": "r1", "body": [{"userId": "a"}]})",
      R"({"roomId": "r1", "type": "positionChanged", "body": {}})",
      R"({"roomId": "r1", "type": "positionChanged", "body": []})",
      R"({"roomId": "r1", "type": "positionChanged"})",
      R"([1, 2])",
  };
  for (const char* text : texts) {
    PositionChangedEvent event;
    event.Parse(Parse(text));
    EXPECT_TRUE(event.entries.empty()) << text;
  }
}

}  // namespace game_server_request_test
}  // namespace vexo
