#include "room/core/rtc_room.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "room/core/room_join_engine_info.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/streams/stream_publisher.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/callback_names.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace {

using room_test::ParamText;
using room_test::ParamValue;

class RtcRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
  }
  void TearDown() override {
    if (room_)
      room_->destroy();
  }

  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }

  // Joins as `user` with the connection up, so the join request goes out.
  std::shared_ptr<SignalingRequest> Join(const char* user = "me",
                                         const char* token = "tok") {
    env_.OnWorker([this] {
      core()->SetSdpOfferStatus(0, "v=0\r\na=ice-pwd:secret\r\n");
      core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{user, ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    EXPECT_EQ(room_->joinRoom(token, info, config), 0);
    env_.Drain();
    return LastJoin();
  }
  std::shared_ptr<SignalingRequest> LastJoin() {
    auto joins = env_.RequestsNamed("joinRoom");
    return joins.empty() ? nullptr : joins.back();
  }
  void JoinAndAck(const char* user = "me") {
    auto request = Join(user);
    ASSERT_NE(request, nullptr);
    env_.Ack(kAckJoinRoom, request, R"({"code":200})");
    ASSERT_EQ(core()->room_state(), 3);
    env_.ClearRecords();
  }
  std::string EventBody(const std::string& fields) {
    return "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
           "\"" + (fields.empty() ? "" : "," + fields) + "}";
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
};

TEST_F(RtcRoomTest, JoinPostsConnectAndJoinRequest) {
  auto request = Join();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(env_.signaling()->connect_requests(), 1);
  EXPECT_EQ(request->roomId, "room-1");
  EXPECT_EQ(request->sessionId.size(), 32u);
  EXPECT_EQ(request->sessionId, room_->session_id());
  EXPECT_EQ(request->ToJson()["Authorization"].asString(), "Bearer tok");
  EXPECT_EQ(core()->room_state(), 2);
}

TEST_F(RtcRoomTest, TokenlessJoinUsesBasicAuthorizationOfPublicIds) {
  auto request = Join("me", nullptr);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->ToJson()["Authorization"].asString(),
            "Basic " + Base64Encode("app:room-1:me"));
}

TEST_F(RtcRoomTest, JoinBodiesFollowTheRoomsSettings) {
  const struct {
    const char* name;
    const char* token;
    const char* sdp_profile;  // Cached value, nullptr for none.
    int32_t send_mode;
    const char* authorization;
    bool sdp_info;
    bool send_mode_present;
  } kCases[] = {
      {"token", "tok", nullptr, 0, "Bearer tok", true, true},
      {"no token", "", nullptr, 0, "Basic YXBwOnJvb20tMTptZQ==", true, true},
      {"cached 0", "tok", "0", 0, "Bearer tok", false, true},
      {"cached 00", "tok", "00", -1, "Bearer tok", true, false},
      {"cached 1", "tok", "1", 2, "Bearer tok", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    persistentcache_set_value("appjoin_room_request_sdp_profile",
                              c.sdp_profile ? c.sdp_profile : "", 0, -1);
    env_.signaling()->ClearRequests();
    env_.OnWorker(
        [&] { core()->SetGameInfo("team", c.send_mode, c.send_mode); });
    auto request = Join("me", c.token);
    ASSERT_NE(request, nullptr);
    Json::Value body = request->ToJson();
    EXPECT_EQ(body["Authorization"].asString(), c.authorization);
    EXPECT_EQ(body.isMember("sdpInfo"), c.sdp_info);
    if (c.sdp_info) {
      EXPECT_EQ(body["sdpInfo"]["type"].asString(), "offer");
    }
    const Json::Value& a = body["userAttributes"];
    EXPECT_EQ(a.isMember("sendMode"), c.send_mode_present);
    EXPECT_EQ(a.isMember("recvMode"), c.send_mode_present);
    if (c.send_mode_present) {
      EXPECT_EQ(a["sendMode"].asInt64(), c.send_mode);
    }
    EXPECT_EQ(a["teamId"].asString(), "team");
    EXPECT_EQ(a["role"].asString(), "normalUser");
    EXPECT_EQ(body["params"]["rtsVersion"].asInt(), 3);
    EXPECT_EQ(body["params"]["supportedAudioCodecs"][0].asString(), "opus");
    EXPECT_FALSE(body["options"].isMember("supportSipStream"));
    room_->leaveRoom();
    env_.Drain();
  }
  persistentcache_set_value("appjoin_room_request_sdp_profile", "", 0, -1);
}

TEST_F(RtcRoomTest, JoinAttributesCarryRoleTextAndStreamFlags) {
  const struct {
    const char* name;
    const char* role_text;
    std::vector<int32_t> stream_flags;
    const char* role;
    int32_t support_stream_flags;
  } kCases[] = {
      {"defaults", "", {}, "normalUser", 0},
      {"explicit role", "audience", {}, "audience", 0},
      {"document sharing", "", {1, 2}, "normalUser", 2},
      {"sharing turned off", "", {1}, "normalUser", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    env_.signaling()->ClearRequests();
    env_.OnWorker([&] {
      core()->SetCustomUserRole(c.role_text);
      core()->SetSubscribeStreamFlags(c.stream_flags);
    });
    auto request = Join();
    ASSERT_NE(request, nullptr);
    const Json::Value a = request->ToJson()["userAttributes"];
    EXPECT_EQ(a["role"].asString(), c.role);
    EXPECT_EQ(a["supportStreamFlags"].asInt(), c.support_stream_flags);
    // The initial mute flags are off, so the body leaves them out.
    EXPECT_FALSE(a.isMember("muteaudio"));
    EXPECT_FALSE(a.isMember("mutevideo"));
    room_->leaveRoom();
    env_.Drain();
  }
}

TEST_F(RtcRoomTest, ReconnectedJoinAndItsMaskedTelemetry) {
  JoinAndAck("me");
  env_.signaling()->ClearRequests();
  env_.OnWorker([this] {
    core()->OnReconnecting();
    core()->OnReconnected("conn-2");
  });
  auto rejoins = env_.RequestsNamed("reconnected");
  ASSERT_EQ(rejoins.size(), 1u);
  EXPECT_EQ(rejoins[0]->connectionId, "conn-2");
  EXPECT_EQ(rejoins[0]->Kind(), kRequestJoinRoom);
  EXPECT_NE(rejoins[0]->ToJsonText().find("a=ice-pwd:secret"),
            std::string::npos);
  int joins = 0;
  int reconnects = 0;
  for (const TelemetryCall& e : env_.Telemetry("RtcSignalingMessage")) {
    if (ArgText(e, 1).find("\"Authorization\"") == std::string::npos)
      continue;
    EXPECT_EQ(ArgText(e, 1).find("Bearer tok"), std::string::npos)
        << ArgText(e, 1);
    EXPECT_EQ(ArgText(e, 1).find("a=ice-pwd:secret"), std::string::npos);
    EXPECT_NE(ArgText(e, 1).find("Bearer ******"), std::string::npos);
    if (std::to_string(ArgInt(e, 2)) == "0")
      ++joins;
    if (std::to_string(ArgInt(e, 2)) == "2")
      ++reconnects;
  }
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(reconnects, 1);
}

TEST_F(RtcRoomTest, JoinCarriesTheChannelProfileCode) {
  const std::pair<int32_t, const char*> kCases[] = {
      {0, "0"}, {1, "1"}, {5, "0"}, {7, "0"}, {17, "6"}, {18, "0"}};
  for (const auto& c : kCases) {
    std::shared_ptr<JoinRoomRequest> request;
    env_.OnWorker([&] {
      core()->SetRoomProfile(c.first);
      request = core()->BuildJoinRoomRequest();
    });
    EXPECT_EQ(request->params.channelProfile, c.second) << c.first;
    EXPECT_EQ(core()->GetChannelProfileText(), c.second) << c.first;
  }
}

// The engine's values reach the join request through the installed reader;
// without one the fields keep their defaults.
TEST_F(RtcRoomTest, JoinCarriesTheEngineValues) {
  std::shared_ptr<JoinRoomRequest> plain;
  env_.OnWorker([&] {
    core()->SetRoomProfile(17);
    plain = core()->BuildJoinRoomRequest();
  });
  EXPECT_EQ(plain->params.channelProfile, "6");
  EXPECT_EQ(plain->params.deviceId, "");
  EXPECT_FALSE(plain->disableKAMedia);
  EXPECT_FALSE(plain->requireP2P);

  SetRoomJoinEngineInfoReader([](const EngineContextRef&) {
    RoomJoinEngineInfo info;
    info.simulator_type = "sim-7";
    info.default_device_id = "dev-default";
    info.device_id = "dev-1";
    info.channel_profile = 9;
    info.service_type = "svc";
    info.ab_label = "ab-3";
    info.oversea = true;
    info.cloud_game_user_ip = "10.1.2.3";
    info.cloud_proxy = true;
    info.require_p2p = true;
    info.ka_media = false;
    return info;
  });
  std::shared_ptr<JoinRoomRequest> request;
  env_.OnWorker([&] { request = core()->BuildJoinRoomRequest(); });
  SetRoomJoinEngineInfoReader(nullptr);
  const ClientDeviceInfo& p = request->params;
  EXPECT_EQ(p.deviceManufacturer, "sim-7");
  EXPECT_EQ(p.deviceId, "dev-default");
  EXPECT_EQ(p.rtcSid, "dev-1");
  // The engine's profile replaces the room's, and only the join's.
  EXPECT_EQ(p.channelProfile, "9");
  EXPECT_EQ(core()->GetChannelProfileText(), "6");
  EXPECT_EQ(p.serviceType, "svc");
  EXPECT_EQ(p.rtcAbLabel, "ab-3");
  EXPECT_TRUE(p.isOversea);
  EXPECT_EQ(p.cloudGameUserIP, "10.1.2.3");
  EXPECT_TRUE(p.enableCloudProxy);
  EXPECT_TRUE(request->requireP2P);
  EXPECT_TRUE(request->disableKAMedia);
}

TEST_F(RtcRoomTest, OfferMadeInAdvanceSendsTheJoin) {
  env_.OnWorker([this] { core()->OnConnected("conn-1"); });
  vexortc::UserInfo info{"me", ""};
  vexortc::RoomConfig config;
  config.is_auto_publish = false;
  ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
  env_.Drain();
  EXPECT_TRUE(env_.RequestsNamed("joinRoom").empty());  // No offer yet.
  env_.OnWorker([this] {
    core()->OnSdpOfferCreateInAdvance(-1, "v=0 not ready", "conn-1");
  });
  EXPECT_TRUE(env_.RequestsNamed("joinRoom").empty());
  env_.OnWorker(
      [this] { core()->OnSdpOfferCreateInAdvance(0, "v=0 ready", "conn-1"); });
  auto joins = env_.RequestsNamed("joinRoom");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]->connectionId, "conn-1");
  EXPECT_EQ(joins[0]->ToJson()["sdpInfo"]["sdp"].asString(), "v=0 ready");
  EXPECT_EQ(core()->room_state(), 2);
}

TEST_F(RtcRoomTest, RejoinWithoutUserListReportsKnownUsersLeft) {
  auto request = Join();
  ASSERT_NE(request, nullptr);
  env_.Ack(kAckJoinRoom, request,
           R"({"code":200,"clientId":"me","roomAttributes":)"
           R"({"userNotifyDisabled":true},"clientsDetail":[{"clientId":"a"},)"
           R"({"clientId":"b"}]})");
  ASSERT_EQ(core()->remote_users().size(), 2u);
  env_.ClearRecords();
  env_.OnWorker([this] {
    core()->OnReconnecting();
    core()->OnReconnected("conn-2");
  });
  auto rejoins = env_.RequestsNamed("reconnected");
  ASSERT_EQ(rejoins.size(), 1u);
  env_.Ack(kAckJoinRoom, rejoins[0], R"({"code":200,"clientId":"me"})");
  auto left = env_.RecordsOf(13);
  ASSERT_EQ(left.size(), 2u);
  for (const BusMessage& m : left) {
    auto reason =
        std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, "reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(*reason, 1);
  }
  EXPECT_TRUE(core()->remote_users().empty());
}

TEST_F(RtcRoomTest, WorkerTypeBitsBecomeJoinOptions) {
  const struct {
    int32_t type;
    bool sip;
    bool transcoder;
    bool user_list;
    bool stream_callback;
  } kCases[] = {
      {0, false, false, false, false}, {-1, false, false, false, false},
      {1, true, false, false, false},  {10, false, true, false, true},
      {15, true, true, true, true},
  };
  for (const auto& c : kCases) {
    std::shared_ptr<JoinRoomRequest> request;
    env_.OnWorker([&] {
      core()->SetUserWorkerType(c.type);
      request = core()->BuildJoinRoomRequest();
    });
    const Json::Value options = request->ToJson()["options"];
    EXPECT_EQ(options.isMember("supportSipStream"), c.sip) << c.type;
    EXPECT_EQ(options.isMember("isVexoVc1Transcoder"), c.transcoder) << c.type;
    EXPECT_EQ(options.isMember("needUserListAndCb"), c.user_list) << c.type;
    EXPECT_EQ(options.isMember("needStreamCallback"), c.stream_callback)
        << c.type;
  }
}

TEST_F(RtcRoomTest, JoinAcknowledgementCodes) {
  const struct {
    const char* body;
    int32_t state;
    int32_t event;
    bool token_error;
  } kCases[] = {
      {"", 5, -1001, false},
      {R"({"code":0})", 5, -1001, false},
      {R"({"code":200})", 3, 0, false},
      {R"({"code":451})", 5, -1012, false},
      {R"({"code":503})", 1, 1, false},  // 1: no event, a retry is due.
      {R"({"code":700})", 5, -1000, true},
      {R"({"code":799})", 5, -1000, true},
      {R"({"code":800})", 5, -1001, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    room_->leaveRoom();
    env_.Drain();
    env_.ClearRecords();
    auto request = Join();
    ASSERT_NE(request, nullptr);
    size_t delayed = env_.DelayedCount();
    env_.Ack(kAckJoinRoom, request, c.body);
    EXPECT_EQ(core()->room_state(), c.state);
    EXPECT_EQ(core()->token_error(), c.token_error);
    std::vector<int32_t> states = env_.RoomStates();
    if (c.event == 1) {
      EXPECT_TRUE(states.empty());
      ASSERT_EQ(env_.DelayedCount(), delayed + 1);
      EXPECT_EQ(env_.DelayedDelays().back(), 100);
    } else {
      ASSERT_EQ(states.size(), 1u);
      EXPECT_EQ(states[0], c.event);
    }
  }
}

TEST_F(RtcRoomTest, JoinRetriesGrowAndFailOnTheEighteenthStep) {
  auto request = Join();
  std::vector<int64_t> delays;
  std::vector<int> warned_steps;
  for (int step = 1; step <= 18; ++step) {
    ASSERT_NE(request, nullptr);
    env_.ClearRecords();
    size_t before = env_.DelayedCount();
    env_.Ack(kAckJoinRoom, request, R"({"code":503})");
    for (int32_t state : env_.RoomStates()) {
      if (state == -2001)
        warned_steps.push_back(step);
      if (state == -1001) {
        EXPECT_EQ(step, 18);
        EXPECT_EQ(core()->room_state(), 5);
      }
    }
    if (env_.DelayedCount() == before)
      break;
    delays.push_back(env_.DelayedDelays().back());
    ASSERT_TRUE(env_.RunNextDelayed());
    request = LastJoin();
  }
  EXPECT_EQ(delays, (std::vector<int64_t>{100, 200, 400, 800, 1600, 3200, 5000,
                                          5000, 5000, 5000, 5000, 5000, 5000,
                                          5000, 5000, 5000, 5000}));
  EXPECT_EQ(warned_steps, (std::vector<int>{3, 6, 9, 12, 15}));
  EXPECT_EQ(core()->room_state(), 5);
}

TEST_F(RtcRoomTest, LateAcknowledgementOfAnotherSessionIsDropped) {
  auto request = Join();
  room_->leaveRoom();
  env_.Drain();
  env_.ClearRecords();
  env_.Ack(kAckJoinRoom, request, R"({"code":200})");
  EXPECT_TRUE(env_.RoomStates().empty());
  EXPECT_EQ(core()->room_state(), 6);
}

TEST_F(RtcRoomTest, LocalLeaveReasons) {
  const struct {
    const char* tag;
    int code;
    int32_t error;
  } kCases[] = {{"userDuplicateLogin", 2, -1011},
                {"userDuplicateLogin", 1, -1004},
                {"kickedByAdmin", 0, -1006},
                {"onUserTokenDidExpire", 0, -1009}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    room_->leaveRoom();
    env_.Drain();
    JoinAndAck();
    env_.Push(kEventUserDisconnection,
              EventBody("\"clientId\":\"me\",\"tag\":\"" + std::string(c.tag) +
                        "\",\"code\":" + std::to_string(c.code)));
    ASSERT_EQ(env_.RecordsOf(3).size(), 1u);
    EXPECT_EQ(*ParamValue<int32_t>(env_.RecordsOf(3)[0], 4), c.error);
    EXPECT_EQ(env_.RoomStates(), std::vector<int32_t>{c.error});
    EXPECT_EQ(core()->room_state(), 6);
  }
}

TEST_F(RtcRoomTest, RemoteLeaveReasonsAndStreamRemoveReasons) {
  JoinAndAck();
  env_.Push(
      kEventUserConnectionList,
      EventBody(R"("userList":[{"clientId":"a"},{"clientId":"b"},)"
                R"({"clientId":"c"},{"clientId":"d"},{"clientId":"e"}])"));
  EXPECT_EQ(env_.RecordsOf(12).size(), 5u);
  const struct {
    const char* user;
    const char* tag;
    int32_t reason;
  } kLeaves[] = {{"a", "userLeave", 0},
                 {"b", "whatever", 1},
                 {"c", "roleChanged", 2},
                 {"d", "kickedByAdmin", 3}};
  for (const auto& c : kLeaves) {
    env_.ClearRecords();
    env_.Push(kEventUserDisconnection,
              EventBody(std::string("\"clientId\":\"") + c.user +
                        "\",\"tag\":\"" + c.tag + "\""));
    auto offline = env_.RecordsOf(13);
    ASSERT_EQ(offline.size(), 1u) << c.tag;
    EXPECT_EQ(*ParamValue<int32_t>(offline[0], 5), c.reason);
  }
  env_.ClearRecords();
  env_.Push(kEventUserDisconnection,
            EventBody(R"("clientId":"e","tag":"userDuplicateLogin")"));
  EXPECT_TRUE(env_.RecordsOf(13).empty());
  EXPECT_EQ(core()->remote_users().count("e"), 1u);

  env_.Push(
      kEventAddStreamList,
      EventBody(
          R"("streams":[{"streamId":"s1","clientId":"e","audio":true},)"
          R"({"streamId":"s2","clientId":"e","screen":true,"video":true}])"));
  const struct {
    const char* stream;
    const char* reason;
    int32_t expected;
  } kRemoves[] = {{"s1", "client republish", 4}, {"s2", "gone fishing", 5}};
  for (const auto& c : kRemoves) {
    env_.ClearRecords();
    env_.Push(
        kEventRemoveStream,
        EventBody(std::string("\"streamId\":\"") + c.stream +
                  "\",\"clientId\":\"e\",\"reason\":\"" + c.reason + "\""));
    auto removed = env_.RecordsOf(24);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(*ParamValue<int32_t>(removed[0], 5), c.expected);
  }
  EXPECT_TRUE(core()->remote_streams().empty());
}

TEST_F(RtcRoomTest, EventsOfAnotherSessionOrBeforeTheJoinAreRefused) {
  auto request = Join();
  // Joining (state 2): a stream add is refused with telemetry 9999.
  env_.Push(kEventAddStream, EventBody(R"("streamId":"s1","clientId":"x")"));
  EXPECT_TRUE(core()->remote_streams().empty());
  env_.Ack(kAckJoinRoom, request, R"({"code":200})");
  env_.Push(
      kEventAddStream,
      R"({"roomId":"room-1","sessionId":"other","streamId":"s1","clientId":"x"})");
  EXPECT_TRUE(core()->remote_streams().empty());
  env_.Push(kEventAddStream, EventBody(R"("streamId":"s1","clientId":"x")"));
  EXPECT_EQ(core()->remote_streams().size(), 1u);
}

TEST_F(RtcRoomTest, TelemetryOfLeaveAndTokenUpdateMasksCredentials) {
  JoinAndAck("me");
  room_->updateToken("new-secret");
  env_.Drain();
  auto updates = env_.RequestsNamed("updateToken");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]->ToJson()["token"].asString(), "Bearer new-secret");
  room_->leaveRoom();
  env_.Drain();
  auto leaves = env_.RequestsNamed("leaveRoom");
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0]->ToJson()["Authorization"].asString(),
            "Bearer new-secret");
  int checked = 0;
  for (const TelemetryCall& e : env_.Telemetry("RtcSignalingMessage")) {
    if (std::to_string(ArgInt(e, 2)) != "18" &&
        std::to_string(ArgInt(e, 2)) != "52")
      continue;
    ++checked;
    EXPECT_EQ(ArgText(e, 1).find("secret"), std::string::npos) << ArgText(e, 1);
    EXPECT_NE(ArgText(e, 1).find("******"), std::string::npos);
  }
  EXPECT_EQ(checked, 2);
}

TEST_F(RtcRoomTest, MuteAttributeIsSentOnlyWhenTheRoomMaySend) {
  env_.OnWorker([this] { core()->SetSdpOfferStatus(0, ""); });
  vexortc::UserInfo info{"me", ""};
  ASSERT_EQ(room_->joinRoom("t", info, vexortc::RoomConfig()), 0);
  env_.Drain();
  ASSERT_EQ(core()->room_state(), 1);  // No connection yet.
  room_->muteAllRemoteAudio(vexortc::kMuteStateOn);
  env_.Drain();
  EXPECT_TRUE(env_.RequestsNamed("updateUserAttributes").empty());
  env_.OnWorker([this] { core()->OnConnected("c"); });
  env_.Ack(kAckJoinRoom, LastJoin(), R"({"code":200})");
  env_.OnWorker([this] { core()->OnReconnecting(); });
  room_->muteAllRemoteAudio(vexortc::kMuteStateOn);
  env_.Drain();
  EXPECT_TRUE(env_.RequestsNamed("updateUserAttributes").empty());
  env_.OnWorker([this] { core()->OnReconnected("c"); });
  room_->muteAllRemoteAudio(vexortc::kMuteStateOn);
  env_.Drain();
  auto requests = env_.RequestsNamed("updateUserAttributes");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0]->ToJson()["attributes"]["muteaudio"].asBool());
}

TEST_F(RtcRoomTest, UserAddReportsServerMuteOnlyForOneAndTwo) {
  JoinAndAck();
  const struct {
    int32_t value;
    int reports;
    bool muted;
  } kCases[] = {{-1, 0, false}, {0, 0, false}, {1, 1, true}, {2, 1, false}};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string user = "srv" + std::to_string(n++);
    const std::string value = std::to_string(c.value);
    env_.ClearRecords();
    env_.Push(kEventUserConnection,
              EventBody("\"clientId\":\"" + user +
                        "\",\"attributes\":{\"serverMuteAudio\":" + value +
                        ",\"serverMuteVideo\":" + value + "}"));
    ASSERT_EQ(env_.RecordsOf(12).size(), 1u);
    for (int32_t id : {147, 148}) {
      auto banned = env_.RecordsOf(id);
      ASSERT_EQ(static_cast<int>(banned.size()), c.reports) << id;
      if (c.reports) {
        EXPECT_EQ(*ParamValue<bool>(banned[0], 5), c.muted) << id;
      }
    }
    // The entry's own mute states are reported, audio before video.
    EXPECT_EQ(env_.RecordsOf(15).size(), 1u);
    EXPECT_EQ(env_.RecordsOf(16).size(), 1u);
    const auto& record = core()->remote_users().at(user);
    EXPECT_EQ(record.serverMuteAudio, c.value);
    EXPECT_EQ(record.presetValue, 100);
  }
  // Known users and the local user add nothing and report nothing.
  env_.ClearRecords();
  env_.Push(kEventUserConnection,
            EventBody(R"("clientId":"srv2","attributes":{"extra_info":"x"})"));
  env_.Push(kEventUserConnection, EventBody(R"("clientId":"me")"));
  for (int32_t id : {12, 15, 16, 147, 148})
    EXPECT_TRUE(env_.RecordsOf(id).empty()) << id;
  EXPECT_EQ(core()->remote_users().count("me"), 0u);
  EXPECT_TRUE(core()->remote_users().at("srv2").extraInfo.empty());
}

TEST_F(RtcRoomTest, UserAddAndAttributeUpdateReportBans) {
  JoinAndAck();
  env_.Push(
      kEventUserConnection,
      EventBody(R"("clientId":"u2","attributes":{"serverMuteAudio":2}})"));
  auto banned = env_.RecordsOf(147);
  ASSERT_EQ(banned.size(), 1u);
  EXPECT_FALSE(*ParamValue<bool>(banned[0], 5));
  env_.ClearRecords();
  env_.Push(
      kEventUpdateUserAttributes,
      EventBody(R"("clientId":"u2","attributes":{"serverMuteAudio":2}})"));
  banned = env_.RecordsOf(147);
  ASSERT_EQ(banned.size(), 1u);
  EXPECT_TRUE(*ParamValue<bool>(banned[0], 5));
  env_.ClearRecords();
  env_.Push(kEventUserConnection, EventBody(R"("clientId":"me")"));
  env_.Push(kEventUserConnection, EventBody(R"("clientId":"u2")"));
  EXPECT_TRUE(env_.RecordsOf(12).empty());
}

TEST_F(RtcRoomTest, IpStackKindIsComputed) {
  int32_t kind = RTCRoom::ComputeIpStackKind();
  EXPECT_GE(kind, 0);
  EXPECT_LE(kind, 3);
}

TEST_F(RtcRoomTest, AvSyncConflictReportsAndClears) {
  JoinAndAck("me");
  room_->publish();
  env_.Drain();
  ASSERT_NE(core()->main_publisher(), nullptr);
  env_.Push(
      kEventAddStreamList,
      EventBody(R"("streams":[{"streamId":"sb","clientId":"b","video":true,)"
                R"("audioSyncClientId":"c"},{"streamId":"sc","clientId":"c",)"
                R"("audio":true}])"));
  env_.ClearRecords();
  room_->setMultiDeviceAVSync("c");
  env_.Drain();
  auto errors = env_.RecordsOf(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(*ParamValue<int32_t>(errors[0], 4), -1083);
  EXPECT_EQ(core()->main_publisher()->av_sync_audio_user(), "");
  env_.ClearRecords();
  room_->setMultiDeviceAVSync("me");
  env_.Drain();
  EXPECT_EQ(env_.RecordsOf(3).size(), 1u);
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

TEST_F(RtcRoomTest, RoleRequestDroppedWhileTheRoomMayNotSendReturnsFailure) {
  int result = 0;
  env_.OnWorker([&] { result = core()->SetUserRole(2); });
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(core()->silent());
  EXPECT_TRUE(env_.RequestsNamed("updateUserAttributes").empty());
  JoinAndAck();
  env_.OnWorker([&] { result = core()->SetUserRole(1); });
  EXPECT_EQ(result, 0);
  auto requests = env_.RequestsNamed("updateUserAttributes");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->ToJson()["attributes"]["role"].asString(),
            "normalUser");
  env_.OnWorker([&] {
    result = core()->StartForwardStreamToRooms({{"t", "dst"}});
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(env_.RequestsNamed("forwardStream").size(), 1u);
}

// The publish and removal announcements of a stream, by the announced type,
// what the stream carries and whether audio counts: in multi-chat mode audio
// counts only with bit 3 of the user worker type.
TEST_F(RtcRoomTest, StreamAnnouncementsFollowMediaAndAudioCounting) {
  struct Case {
    int32_t type;  // 0 for ReportStreamUnpublished with reason 5
    bool audio;
    bool video;
    bool screen;
    const char* counted;    // audio counts
    const char* uncounted;  // multi-chat mode, audio does not count
  };
  const Case kCases[] = {
      {1, true, false, false, "onUserPublishStream 1", ""},
      {1, false, true, false, "onUserUnpublishStream 1 0", ""},
      {2, false, true, true, "onUserPublishScreen 2", "onUserPublishScreen 2"},
      {2, true, false, false, "onUserUnpublishStream 2 0",
       "onUserUnpublishStream 2 0"},
      {3, true, true, false, "onUserPublishStream 3", "onUserPublishStream 2"},
      {3, false, false, true, "onUserUnpublishScreen 3 0",
       "onUserUnpublishScreen 2 0"},
      {3, true, false, false, "", ""},
      {4, true, true, false, "", ""},
      {0, true, true, false, "onUserUnpublishStream 3 5",
       "onUserUnpublishStream 2 5"},
      {0, true, false, true, "onUserUnpublishScreen 1 5", ""},
      {0, false, true, false, "onUserUnpublishStream 2 5",
       "onUserUnpublishStream 2 5"},
      {0, false, false, false, "", ""},
  };
  auto announce = [this](const Case& c) {
    env_.ClearRecords();
    env_.OnWorker([&] {
      vexortc::MediaStreamInfo info;
      info.user_id = "bob";
      info.has_audio = c.audio;
      info.has_video = c.video;
      info.is_screen = c.screen;
      if (c.type == 0)
        core()->ReportStreamUnpublished(info, 5);
      else
        core()->ReportStreamPublished(c.type, info);
    });
    std::string text;
    for (const BusMessage& m : env_.records()) {
      text += ParamText(m, 1) + " " + ParamText(m, 5);
      if (room_test::CallbackId(m) == kOnUserUnpublishStream ||
          room_test::CallbackId(m) == kOnUserUnpublishScreen)
        text += " " + ParamText(m, 6);
    }
    return text;
  };
  JoinAndAck();
  for (const Case& c : kCases)
    EXPECT_EQ(announce(c), c.counted) << c.type << c.audio << c.video;

  // Multi-chat mode from the join acknowledgement; the worker type can only
  // change outside the room.
  for (int32_t worker : {0, 8}) {
    room_->leaveRoom();
    env_.Drain();
    env_.OnWorker([this, worker] { core()->SetUserWorkerType(worker); });
    auto request = Join();
    ASSERT_NE(request, nullptr);
    env_.Ack(kAckJoinRoom, request,
             R"({"code":200,"config":{"multiChatMode":true}})");
    for (const Case& c : kCases) {
      EXPECT_EQ(announce(c), worker == 8 ? c.counted : c.uncounted)
          << worker << " " << c.type << c.audio << c.video;
    }
  }
}

// The public form of a subscribe record: the video profiles with their last
// value 1, and the first sub-layer as the maximum profile.
TEST_F(RtcRoomTest, StreamInfoOfASubscribeRecord) {
  RemoteStreamInfo record;
  record.user_id = "bob";
  record.is_screen = true;
  record.has_video = true;
  record.video_descriptions = {{640, 360, 15, 500}, {1280, 720, 30, 1500}};
  std::vector<vexortc::VideoSolutionDescription> profiles;
  vexortc::MediaStreamInfo info = RTCRoom::MakeStreamInfo(record, &profiles);
  EXPECT_STREQ(info.user_id, "bob");
  EXPECT_TRUE(info.is_screen);
  EXPECT_TRUE(info.has_video);
  EXPECT_FALSE(info.has_audio);
  ASSERT_EQ(info.video_stream_description_count, 2);
  const vexortc::VideoSolutionDescription& second =
      info.video_stream_descriptions[1];
  EXPECT_EQ(second.width, 1280);
  EXPECT_EQ(second.height, 720);
  EXPECT_EQ(second.fps, 30);
  EXPECT_EQ(second.max_send_kbps, 1500);
  EXPECT_EQ(second.min_send_kbps, 1);
  EXPECT_EQ(info.max_profile.width, 0);

  record.video_descriptions.clear();
  record.sub_video_descriptions = {{0, 1, 320, 180, 10, 200}};
  info = RTCRoom::MakeStreamInfo(record, &profiles);
  EXPECT_EQ(info.video_stream_descriptions, nullptr);
  EXPECT_EQ(info.video_stream_description_count, 0);
  EXPECT_EQ(info.max_profile.width, 320);
  EXPECT_EQ(info.max_profile.height, 180);
  EXPECT_EQ(info.max_profile.fps, 10);
  EXPECT_EQ(info.max_profile.max_send_kbps, 200);
}

}  // namespace
}  // namespace vexo
