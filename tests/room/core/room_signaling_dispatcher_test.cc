#include "room/core/room_signaling_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/core/rtc_server_command_executor.h"
#include "room/facade/vexo_rtc_room.h"
#include "stats/traces/callback_records.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {

namespace room_signaling_dispatcher_test {

class DispatcherTest : public ::testing::Test {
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

  void JoinAndAck() {
    env_.OnWorker([this] {
      core()->SetSdpOfferStatus(0, "v=0");
      core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    auto joins = env_.RequestsNamed("joinRoom");
    ASSERT_FALSE(joins.empty());
    env_.Ack(kAckJoinRoom, joins.back(), R"({"code":200})");
    ASSERT_EQ(core()->room_state(), 3);
    env_.ClearRecords();
    env_.signaling()->ClearRequests();
  }
  std::string Body(const std::string& room,
                   const std::string& session,
                   const std::string& fields) {
    return "{\"roomId\":\"" + room + "\",\"sessionId\":\"" + session + "\"" +
           (fields.empty() ? "" : "," + fields) + "}";
  }
  std::vector<ForwardStreamStateRecord> LastStates() {
    auto records = env_.RecordsOf(98);
    if (records.empty())
      return {};
    auto list = std::static_pointer_cast<std::vector<ForwardStreamStateRecord>>(
        BusMessage::GetParam(records.back(), "infos"));
    return list ? *list : std::vector<ForwardStreamStateRecord>();
  }
  std::vector<ForwardStreamEventRecord> LastEvents() {
    auto records = env_.RecordsOf(99);
    if (records.empty())
      return {};
    auto list = std::static_pointer_cast<std::vector<ForwardStreamEventRecord>>(
        BusMessage::GetParam(records.back(), "infos"));
    return list ? *list : std::vector<ForwardStreamEventRecord>();
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
};

}  // namespace room_signaling_dispatcher_test

using room_signaling_dispatcher_test::DispatcherTest;

TEST_F(DispatcherTest, EventsAreCheckedByRoomAndSessionOrRoomOnly) {
  JoinAndAck();
  const std::string session = room_->session_id();
  const struct {
    const char* name;
    int32_t kind;
    std::string room;
    std::string session;
    bool delivered;
  } kCases[] = {
      {"this room and session", kEventAddStream, "room-1", session, true},
      {"other session", kEventAddStream, "room-1", "old", false},
      {"other room", kEventAddStream, "room-2", session, false},
      {"kick, other session", kEventForwardDstRoomUserKick, "room-1", "old",
       true},
      {"kick, other room", kEventForwardDstRoomUserKick, "room-2", session,
       false},
  };
  int stream = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    env_.ClearRecords();
    const size_t before = core()->remote_streams().size();
    const std::string id = "s" + std::to_string(++stream);
    env_.Push(c.kind, Body(c.room, c.session,
                           "\"streamId\":\"" + id +
                               "\",\"clientId\":\"x\",\"dstRoomId\":\"d\""));
    if (c.kind == kEventAddStream) {
      EXPECT_EQ(core()->remote_streams().size() > before, c.delivered);
    } else {
      EXPECT_EQ(env_.RecordsOf(99).size(), c.delivered ? 1u : 0u);
    }
  }
}

TEST_F(DispatcherTest, AcknowledgementsFollowTheirRequestsSession) {
  JoinAndAck();
  auto old = std::make_shared<UpdateSubscribeStreamChannelRequest>();
  old->roomId = "room-1";
  old->sessionId = "an-earlier-session";
  env_.Ack(kAckUpdateSubscribeStreamChannel, old, R"({"code":200})");
  auto current = std::make_shared<UpdateSubscribeStreamChannelRequest>();
  current->roomId = "room-1";
  current->sessionId = room_->session_id();
  // The body's own ids play no part.
  env_.Ack(kAckUpdateSubscribeStreamChannel, current,
           R"({"code":200,"roomId":"x","sessionId":"y","marker":"m1"})");
  int found = 0;
  for (const TelemetryCall& e : env_.Telemetry("RtcSignalingMessage")) {
    if (ArgInt(e, 2) == 38)
      ++found;
  }
  EXPECT_EQ(found, 1);
}

TEST_F(DispatcherTest, QueuedTasksOfADestroyedRoomDoNothing) {
  JoinAndAck();
  std::shared_ptr<SignalingEvent> event =
      MakeSignalingEvent(kEventForwardDstRoomUserKick);
  std::string body = Body("room-1", "", R"("dstRoomId":"d")");
  Json::Value value;
  ASSERT_TRUE(ParseJsonObject(body.data(), body.size(), &value));
  event->Parse(value);
  // On the worker queue: the dispatcher queues its task behind this one,
  // and the room is destroyed before that task runs.
  env_.OnWorker([&] {
    PublishSignalingEvent(env_.engine(), event);
    room_->destroy();
  });
  room_ = nullptr;
  env_.Drain();
  EXPECT_TRUE(env_.RecordsOf(99).empty());
  EXPECT_TRUE(env_.RecordsOf(98).empty());
}

TEST_F(DispatcherTest, ForwardingResultsTable) {
  JoinAndAck();
  int result = -1;
  env_.OnWorker([&] {
    result = core()->StartForwardStreamToRooms(
        {{"t1", "a"}, {"t2", "b"}, {"t3", "c"}, {"t4", "d"}});
  });
  ASSERT_EQ(result, 0);
  auto forwards = env_.RequestsNamed("forwardStream");
  ASSERT_EQ(forwards.size(), 1u);
  EXPECT_EQ(forwards[0]->ToJson()["dstRoomInfos"].size(), 4u);
  EXPECT_EQ(forwards[0]->ToJson()["dstRoomInfos"][0]["dstToken"].asString(),
            "Bearer t1");
  env_.Ack(kAckForwardStream, forwards[0],
           R"({"code":200,"forwardStreamResults":[)"
           R"({"code":200,"dstRoomId":"a","forwardStreamType":"start"},)"
           R"({"code":400,"dstRoomId":"b"},{"code":750,"dstRoomId":"c"},)"
           R"({"code":500,"dstRoomId":"d"}]})");
  std::vector<ForwardStreamStateRecord> states = LastStates();
  ASSERT_EQ(states.size(), 4u);
  const int32_t kExpected[4][2] = {{1, 0}, {2, 1204}, {2, 1202}, {2, 1203}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(states[i].state, kExpected[i][0]) << i;
    EXPECT_EQ(states[i].error, kExpected[i][1]) << i;
  }
  EXPECT_EQ(env_.RecordsOf(99).size(), 0u);

  // Start while forwarding is refused with event 4.
  env_.OnWorker([&] { result = core()->StartForwardStreamToRooms({}); });
  EXPECT_EQ(result, -1);
  ASSERT_EQ(LastEvents().size(), 1u);
  EXPECT_EQ(LastEvents()[0].event, 4);

  // Update while paused stores but sends nothing; resume sends operation 0.
  env_.signaling()->ClearRequests();
  env_.OnWorker([&] {
    core()->PauseForwardStreamToAllRooms();
    result = core()->UpdateForwardStreamToRooms({{"t9", "z"}});
  });
  EXPECT_EQ(result, 0);
  forwards = env_.RequestsNamed("forwardStream");
  ASSERT_EQ(forwards.size(), 1u);
  EXPECT_EQ(forwards[0]->ToJson()["forwardStreamType"].asString(), "stop");
  env_.OnWorker([&] { core()->ResumeForwardStreamToAllRooms(); });
  forwards = env_.RequestsNamed("forwardStream");
  ASSERT_EQ(forwards.size(), 2u);
  Json::Value resume = forwards[1]->ToJson();
  EXPECT_EQ(resume["forwardStreamType"].asString(), "start");
  ASSERT_EQ(resume["dstRoomInfos"].size(), 1u);
  EXPECT_EQ(resume["dstRoomInfos"][0]["dstRoomId"].asString(), "z");

  // An update result of type 3 reports an event only.
  env_.ClearRecords();
  env_.Ack(kAckForwardStream, forwards[1],
           R"({"code":200,"forwardStreamResults":[)"
           R"({"code":200,"dstRoomId":"z","forwardStreamType":"update"}]})");
  EXPECT_EQ(env_.RecordsOf(98).size(), 0u);
  ASSERT_EQ(LastEvents().size(), 1u);
  EXPECT_EQ(LastEvents()[0].event, 3);

  // Stop acknowledged without results: one idle record, state 3 -> 0.
  env_.signaling()->ClearRequests();
  env_.OnWorker([&] { core()->StopForwardStreamToRooms(); });
  EXPECT_EQ(core()->forward_state(), 3);
  forwards = env_.RequestsNamed("forwardStream");
  ASSERT_EQ(forwards.size(), 1u);
  env_.Ack(kAckForwardStream, forwards[0], R"({"code":200})");
  EXPECT_EQ(core()->forward_state(), 0);
  ASSERT_EQ(LastStates().size(), 1u);
  EXPECT_EQ(LastStates()[0].room_id, "");
  EXPECT_EQ(LastStates()[0].state, 0);

  // A failed acknowledgement with 430 reports 1205 and resets the state.
  env_.OnWorker([&] { core()->StartForwardStreamToRooms({{"t", "q"}}); });
  forwards = env_.RequestsNamed("forwardStream");
  env_.Ack(kAckForwardStream, forwards.back(), R"({"code":430})");
  EXPECT_EQ(core()->forward_state(), 0);
  EXPECT_EQ(LastStates()[0].error, 1205);

  // Pause in state 0 is refused and keeps the state.
  env_.ClearRecords();
  env_.OnWorker([&] { core()->PauseForwardStreamToAllRooms(); });
  EXPECT_EQ(core()->forward_state(), 0);
  ASSERT_EQ(LastEvents().size(), 1u);
  EXPECT_EQ(LastEvents()[0].event, 4);
}

TEST_F(DispatcherTest, KickFromADestinationRoom) {
  JoinAndAck();
  env_.Push(kEventForwardDstRoomUserKick,
            Body("room-1", "", R"("dstRoomId":"d","clientId":"me")"));
  ASSERT_EQ(LastEvents().size(), 1u);
  EXPECT_EQ(LastEvents()[0].room_id, "d");
  EXPECT_EQ(LastEvents()[0].event, 2);
  ASSERT_EQ(LastStates().size(), 1u);
  EXPECT_EQ(LastStates()[0].error, 1204);
}

namespace room_signaling_dispatcher_test {

class FakeProfileStore : public VideoEncodeProfileStore {
 public:
  std::vector<ServerVideoEncodeProfile> GetVideoEncodeProfiles() override {
    return profiles;
  }
  void SetVideoEncodeProfiles(
      const std::vector<ServerVideoEncodeProfile>& list) override {
    profiles = list;
    ++stores;
  }
  std::vector<ServerVideoEncodeProfile> profiles;
  int stores = 0;
};

}  // namespace room_signaling_dispatcher_test

TEST_F(DispatcherTest, ServerCommandsByRoomIdOnly) {
  JoinAndAck();
  env_.Push(
      kEventPushClientConfig,
      Body("room-1", "any", R"("params":"{\"type\":\"UpdateClientConfig\"}")"));
  auto requests = env_.RequestsNamed("getClientConfig");
  ASSERT_EQ(requests.size(), 1u);
  Json::Value body = requests[0]->ToJson();
  EXPECT_EQ(body["roomId"].asString(), "room-1");
  EXPECT_EQ(body["sessionId"].asString(), room_->session_id());
  EXPECT_EQ(body["userId"].asString(), "me");
  EXPECT_EQ(body["appId"].asString(), "app");
  env_.Push(
      kEventPushClientConfig,
      Body("room-2", "any", R"("params":"{\"type\":\"UpdateClientConfig\"}")"));
  env_.Push(kEventPushClientConfig,
            Body("room-1", "any", R"("params":"{\"type\":\"Unknown\"}")"));
  env_.Push(kEventPushClientConfig,
            Body("room-1", "any", R"("params":{"type":"UpdateClientConfig"})"));
  EXPECT_EQ(env_.RequestsNamed("getClientConfig").size(), 1u);
}

TEST_F(DispatcherTest, SetVideoEncoderConfigTable) {
  JoinAndAck();
  auto store =
      std::make_shared<room_signaling_dispatcher_test::FakeProfileStore>();
  SetVideoEncodeProfileStore(env_.engine(), store);
  const std::vector<ServerVideoEncodeProfile> kInitial = {
      {1280, 720, 30, 2000, 0, 0},
      {640, 360, 15, 800, 0, 0},
      {320, 180, 15, 300, 0, 0}};
  auto run = [&](const std::string& document) {
    env_.OnWorker([&] {
      Json::Value d;
      ASSERT_TRUE(ParseJsonObject(document.data(), document.size(), &d));
      core()->server_command_executor()->SetVideoEncoderConfig(d);
    });
  };
  auto reasons = [&] {
    std::vector<std::string> found;
    for (const TelemetryCall& e : env_.Telemetry("RtcInvokeStatus")) {
      if (ArgText(e, 0).find("SetVideoEncoderConfig") != std::string::npos ||
          ArgText(e, 2) == "SetVideoEncoderConfig")
        found.push_back(ArgText(e, 0));
    }
    return found;
  };
  // Nothing published.
  store->profiles = kInitial;
  run(R"({"config":{"video_solutions":[]}})");
  EXPECT_EQ(store->stores, 0);
  (void)reasons;

  env_.OnWorker([&] { core()->CreateMainPublisher(); });
  ASSERT_NE(core()->main_publisher(), nullptr);
  const struct {
    const char* document;
    int stores;
    int32_t first_width;
    int32_t second_scale_mode;
  } kCases[] = {
      {R"({"config":{"video_solutions":[{"index":5,"width":1}]}})", 1, 1280, 0},
      {R"({"config":{"video_solutions":[{"index":1,"width":1920,)"
       R"("height":1080}]}})",
       0, 1280, 0},
      {R"({"config":{"video_solutions":[{"index":1,"scale_mode":7,)"
       R"("fps":10},{"index":"0"}]}})",
       1, 1280, 0},
      {R"({"config":{"video_solutions":[{"index":1,"scale_mode":2},)"
       R"({"index":0,"width":1920,"height":1080}]}})",
       1, 1920, 2},
      {R"({"config":null})", 0, 1280, 0},
      {R"({"config":{"video_solutions":{}}})", 0, 1280, 0},
  };
  for (const auto& c : kCases) {
    store->profiles = kInitial;
    store->stores = 0;
    run(c.document);
    EXPECT_EQ(store->stores, c.stores) << c.document;
    EXPECT_EQ(store->profiles[0].width, c.first_width) << c.document;
    EXPECT_EQ(store->profiles[1].scale_mode, c.second_scale_mode) << c.document;
  }
  SetVideoEncodeProfileStore(env_.engine(), nullptr);
}

}  // namespace vexo
