#include "room/facade/vexo_rtc_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/game/game_server_messager.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace {

using room_test::ParamText;
using room_test::ParamValue;

class RoomFacadeTest : public ::testing::Test {
 protected:
  RTCRoomImpl* Create(const std::string& id, bool standalone = true) {
    return env_.rooms()->CreateRoom(env_.engine(), id, standalone, true);
  }
  // "name|key|params" of the API-call records, oldest first.
  std::vector<std::string> ApiCalls() {
    std::vector<std::string> calls;
    for (const TelemetryCall& e : env_.Telemetry("RtcSdkApiCallMessage"))
      calls.push_back(ArgText(e, 0) + "|" + e.room_key + "|" + ArgText(e, 2));
    return calls;
  }
  std::string LastCall() {
    std::vector<std::string> calls = ApiCalls();
    return calls.empty() ? "" : calls.back();
  }

  room_test::RoomTestEngine env_;
};

TEST_F(RoomFacadeTest, ApiCallRecordsFollowTheRoomKey) {
  RTCRoomImpl* room = Create("room-1");
  ASSERT_NE(room, nullptr);
  room->setUserVisibility(true);
  EXPECT_EQ(LastCall(),
            "SetUserVisibility|room-1|{enable: true, room_id: room-1, "
            "room_disable: false}");
  vexortc::UserInfo user{"me", "hello"};
  ASSERT_EQ(room->joinRoom("very-secret-token", user, vexortc::RoomConfig()),
            0);
  std::string session = room->session_id();
  ASSERT_EQ(session.size(), 32u);
  bool join_recorded = false;
  for (const std::string& call : ApiCalls()) {
    EXPECT_EQ(call.find("very-secret-token"), std::string::npos);
    if (call.rfind("JoinRoom|", 0) == 0) {
      join_recorded = true;
      EXPECT_EQ(call, "JoinRoom|room-1_" + session +
                          "|{user_id: me, profile_type: "
                          "CHANNEL_PROFILE_COMMUNICATION, user_info: hello, "
                          "in_room: 0, autosub_affect_screen: 0}");
    }
  }
  EXPECT_TRUE(join_recorded);
  room->publishStream(vexortc::kMediaStreamTypeAudio);
  EXPECT_EQ(LastCall(), "PublishStream|room-1_" + session +
                            "|{room_id: room-1, type: 1\n}");
  room->publishScreen(vexortc::kMediaStreamTypeVideo);
  EXPECT_EQ(LastCall(),
            "PublishScreen|room-1_" + session + "|{room_id: room-1, type: 2}");
  room->leaveRoom();
  EXPECT_EQ(LastCall(), "LeaveRoom|room-1_" + session + "|");
  room->setUserVisibility(false);
  EXPECT_EQ(LastCall(),
            "SetUserVisibility|room-1|{enable: false, room_id: room-1, "
            "room_disable: false}");
  room->destroy();
}

TEST_F(RoomFacadeTest, JoinChecks) {
  RTCRoomImpl* room = Create("room-1");
  ASSERT_NE(room, nullptr);
  const std::string kLong(129, 'a');
  const char* kBad[] = {nullptr, "", "a b", kLong.c_str(), "u#1"};
  for (const char* uid : kBad) {
    vexortc::UserInfo user{uid, nullptr};
    EXPECT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), -1);
  }
  // The profile overload checks the user id the same way.
  for (const char* uid : kBad) {
    vexortc::UserInfo user{uid, nullptr};
    EXPECT_EQ(room->joinRoom("t", user, vexortc::kRoomProfileTypeGame), -1);
  }
  vexortc::UserInfo valid{"u-1", nullptr};
  EXPECT_EQ(room->joinRoom(nullptr, valid, vexortc::kRoomProfileTypeGame), 0);
  EXPECT_EQ(room->joinRoom("t", valid, vexortc::kRoomProfileTypeGame), -2);
  room->leaveRoom();
  vexortc::UserInfo other{"other", nullptr};
  EXPECT_EQ(room->joinRoom("t", other, vexortc::RoomConfig()), 0);
  env_.Drain();
  room->destroy();
}

// The join's remote video format becomes the room's default before the join
// task runs; a format without width and height is not applied (the leave
// cleared the stored default).
TEST_F(RoomFacadeTest, JoinConfigCarriesTheDefaultRemoteVideoFormat) {
  RTCRoomImpl* room = Create("room-1");
  ASSERT_NE(room, nullptr);
  vexortc::UserInfo user{"me", nullptr};
  vexortc::RoomConfig config;
  config.remote_video_config.framerate = 15;
  config.remote_video_config.resolution_width = 640;
  config.remote_video_config.resolution_height = 360;
  ASSERT_EQ(room->joinRoom("t", user, config), 0);
  env_.Drain();
  std::shared_ptr<RTCRoom> core = room->room_core();
  ASSERT_NE(core, nullptr);
  SubscribeConfigStorage::VideoConfig stored;
  env_.OnWorker(
      [&] { stored = core->subscribe_storage().default_video_config(); });
  EXPECT_EQ(stored.framerate, 15);
  EXPECT_EQ(stored.width, 640);
  EXPECT_EQ(stored.height, 360);

  room->leaveRoom();
  vexortc::RoomConfig no_size;
  no_size.remote_video_config.framerate = 30;
  ASSERT_EQ(room->joinRoom("t", user, no_size), 0);
  env_.Drain();
  env_.OnWorker(
      [&] { stored = core->subscribe_storage().default_video_config(); });
  EXPECT_EQ(stored.framerate, 0);
  EXPECT_EQ(stored.width, 0);
  room->destroy();
}

TEST_F(RoomFacadeTest, SecondRoomOfTheSameIdReplacesTheFirst) {
  RTCRoomImpl* first = Create("room-1");
  RTCRoomImpl* other = Create("room-2");
  ASSERT_NE(first, nullptr);
  env_.ClearRecords();
  RTCRoomImpl* second = Create("room-1");
  ASSERT_NE(second, nullptr);
  env_.Drain();
  std::vector<BusMessage> replaced = env_.RecordsOf(0);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(ParamText(replaced[0], 2), "room-1");
  EXPECT_EQ(*ParamValue<int32_t>(replaced[0], 6), -2016);
  EXPECT_TRUE(first->room_disabled());
  EXPECT_EQ(first->room_core(), nullptr);
  EXPECT_FALSE(other->room_disabled());
  EXPECT_FALSE(second->room_disabled());
  // The disabled room still records and accepts calls; they do nothing.
  vexortc::UserInfo user{"me", nullptr};
  EXPECT_EQ(first->joinRoom("t", user, vexortc::RoomConfig()), 0);
  first->setUserVisibility(false);
  env_.Drain();
  EXPECT_NE(LastCall().find("room_disable: true"), std::string::npos);
  EXPECT_TRUE(env_.RequestsNamed("joinRoom").empty());
  first->destroy();
  second->destroy();
  other->destroy();
}

TEST_F(RoomFacadeTest, ExclusiveRoomRefusesSharedCreation) {
  RTCRoomImpl* echo =
      env_.rooms()->CreateRoom(env_.engine(), "echo", true, false);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(env_.rooms()->CreateRoom(env_.engine(), "echo", true, false),
            nullptr);
  env_.ClearRecords();
  EXPECT_EQ(Create("echo"), nullptr);
  std::vector<BusMessage> refused = env_.RecordsOf(160);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].type_id(), 0x10002);
  EXPECT_EQ(*ParamValue<int32_t>(refused[0], 3), -1013);
  echo->destroy();
  env_.Drain();
  RTCRoomImpl* again = Create("echo");
  ASSERT_NE(again, nullptr);
  again->destroy();
}

TEST_F(RoomFacadeTest, EngineTeardownDisablesEveryRoom) {
  RTCRoomImpl* a = Create("a");
  RTCRoomImpl* b = Create("b");
  BusMessage end(0x10027, VEXO_FROM_HERE);
  end.AddParam("api_name", roomparam::MakeOpaqueIntParam(1));
  end.Post(env_.engine());
  env_.Drain();
  EXPECT_TRUE(a->room_disabled());
  EXPECT_TRUE(b->room_disabled());
  int disabled = 0;
  for (const TelemetryCall& e : env_.Telemetry("RtcInvokeStatusMessage"))
    disabled += ArgText(e, 0) == "engine destroyed and destroy all core rooms";
  EXPECT_EQ(disabled, 2);
  a->destroy();
  b->destroy();
}

TEST_F(RoomFacadeTest, TaskQueuedBeforeDestroyIsSkipped) {
  RTCRoomImpl* room = Create("room-1");
  ASSERT_NE(room, nullptr);
  env_.OnWorker([room] {
    // Queued behind this task; the facade is gone when they come to run.
    room->setUserVisibility(false);
    room->publish();
    room->sendRoomMessage("late");
    room->destroy();
  });
  env_.Drain();
  EXPECT_TRUE(env_.RequestsNamed("updateUserAttributes").empty());
}

TEST_F(RoomFacadeTest, MessageIdsAndRefusals) {
  RTCRoomImpl* a = Create("a");
  RTCRoomImpl* b = Create("b");
  int64_t first = a->sendUserMessage("u", "x", vexortc::MessageConfig());
  int64_t second = b->sendUserMessage("u", "x", vexortc::MessageConfig());
  EXPECT_EQ(second, first + 1);
  int64_t room_first = a->sendRoomMessage("x");
  EXPECT_EQ(b->sendRoomMessage("y"), room_first + 1);
  const uint8_t data[] = {1};
  EXPECT_EQ(a->sendUserBinaryMessage("u", -1, data, vexortc::MessageConfig()),
            -1);
  EXPECT_EQ(a->sendUserBinaryMessage("u", 3, nullptr, vexortc::MessageConfig()),
            -1);
  EXPECT_EQ(a->sendRoomBinaryMessage(-4, data), -1);
  EXPECT_EQ(a->sendUserMessage("u", "x", vexortc::MessageConfig()), second + 1);
  EXPECT_EQ(a->sendUserBinaryMessage("u", 0, nullptr, vexortc::MessageConfig()),
            second + 2);
  env_.Drain();
  env_.ClearRecords();
  a->sendUserMessage("", "x", vexortc::MessageConfig());
  a->sendUserMessage("u", std::string(65537, 'x').c_str(),
                     vexortc::MessageConfig());
  a->sendRoomMessage("not joined");
  env_.Drain();
  std::vector<int32_t> errors;
  for (int32_t id : {46, 49}) {
    for (const BusMessage& m : env_.RecordsOf(id))
      errors.push_back(*ParamValue<int32_t>(m, 4));
  }
  EXPECT_EQ(errors, (std::vector<int32_t>{104, 103, 100}));
  a->destroy();
  b->destroy();
}

TEST_F(RoomFacadeTest, ForwardingChecks) {
  RTCRoomImpl* room = Create("room-1");
  vexortc::ForwardStreamInfo dests[2];
  dests[0].token = nullptr;
  dests[0].room_id = "x";
  dests[1].token = "t";
  dests[1].room_id = "y";
  vexortc::ForwardStreamConfiguration config;
  EXPECT_EQ(room->startForwardStreamToRooms(config), -1);
  config.forward_stream_dests = dests;
  config.dest_count = 2;
  EXPECT_EQ(room->startForwardStreamToRooms(config), 0);
  EXPECT_NE(LastCall().find("message: dest_count: 1, room_id: y"),
            std::string::npos);
  config.dest_count = -1;
  EXPECT_EQ(room->updateForwardStreamToRooms(config), -1);
  config.dest_count = 0;
  config.forward_stream_dests = nullptr;
  EXPECT_EQ(room->updateForwardStreamToRooms(config), 0);
  room->destroy();
}

TEST_F(RoomFacadeTest, RangeAudioObjectIsMadeOnceAndChangesSubscriptions) {
  RTCRoomImpl* room = Create("room-1");
  vexortc::IRangeAudio* range = room->getRangeAudio();
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(room->getRangeAudio(), range);
  EXPECT_NE(room->getSpatialAudio(), nullptr);
  room->messager()->EnableRangeAudio(true);
  size_t before = ApiCalls().size();
  room->subscribeStream("u", vexortc::kMediaStreamTypeAudio);
  EXPECT_EQ(ApiCalls().size(), before);
  room->subscribeStream("u", vexortc::kMediaStreamTypeBoth);
  EXPECT_NE(LastCall().find("subVideo: 1, subAudio: 0"), std::string::npos);
  room->destroy();
}

}  // namespace
}  // namespace vexo
