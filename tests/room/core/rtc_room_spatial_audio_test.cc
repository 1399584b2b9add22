// Spatial audio of a joined room: the room's spatial audio object registers
// its core with the room core, which hands it the room's users and the game
// server messager; the server's position pushes and the listener's own
// position and orientation then place each remote voice on the audio track
// of that user's subscribed streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "features/game/spatial_audio_impl.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/streams/stream_subscriber.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace rtc_room_spatial_audio_test {

class RtcRoomSpatialAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    env_.OnWorker([this] {
      core()->SetSdpOfferStatus(0, "v=0");
      core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    env_.Ack(kAckJoinRoom, env_.RequestsNamed("joinRoom").back(),
             R"({"code":200})");
    ASSERT_EQ(core()->room_state(), 3);
    env_.Push(kEventUserConnectionList,
              Body(R"("userList":[{"clientId":"a"},{"clientId":"b"}])"));
    env_.Push(
        kEventAddStreamList,
        Body(R"("streams":[{"streamId":"s-a","clientId":"a","audio":true},)"
             R"({"streamId":"s-b","clientId":"b","audio":true}])"));
  }
  void TearDown() override { room_->destroy(); }

  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }
  std::string Body(const std::string& fields) {
    return "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
           "\"," + fields + "}";
  }
  // The server's "positionChanged" push, as the signaling manager
  // republishes it.
  void PushPositions(const std::string& body) {
    const std::string text =
        R"({"roomId":"room-1","type":"positionChanged","body":)" + body + "}";
    auto param = [](const std::string& value) {
      return std::make_shared<BusParam>(std::make_shared<std::string>(value),
                                        std::make_shared<std::string>(value));
    };
    BusMessage(0x20004, VEXO_FROM_HERE)
        .AddParam("sig_name", param("gameServerMessage"))
        .AddParam("push_name", param(text))
        .Post(env_.engine());
    env_.Drain();
  }
  // The direction on the audio track of `stream_id`; false when none.
  bool DirectionOf(const std::string& stream_id, RemoteAudioDirection* out) {
    bool set = false;
    env_.OnWorker([&] {
      StreamSubscriber* subscriber = core()->FindSubscriber(stream_id);
      ASSERT_NE(subscriber, nullptr) << stream_id;
      set = subscriber->audio_track()->direction_set();
      *out = subscriber->audio_track()->direction();
    });
    return set;
  }
  std::vector<std::string> SpatialRequestTypes() {
    std::vector<std::string> types;
    for (const auto& request : env_.RequestsNamed("gameMessage")) {
      Json::Value body = request->ToJson();
      types.push_back(body["type"].asString());
    }
    return types;
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
};

TEST_F(RtcRoomSpatialAudioTest, PushesAndTheListenerPlaceRemoteVoices) {
  vexortc::ISpatialAudio* spatial = room_->getSpatialAudio();
  ASSERT_NE(spatial, nullptr);
  EXPECT_EQ(room_->getSpatialAudio(), spatial);
  spatial->enableSpatialAudio(true);
  spatial->updatePosition({0, 0, 0});
  env_.Drain();
  // The core reached the server through the room's messager.
  std::vector<std::string> types = SpatialRequestTypes();
  EXPECT_NE(std::find(types.begin(), types.end(), "enableSpatialAudio"),
            types.end());

  // "a" ahead at distance 10; "b" out of range (factor 0); "z" unknown.
  PushPositions(R"([{"userId":"a","factor":50,"x":10,"y":0,"z":0},
                    {"userId":"b","factor":0,"x":0,"y":10,"z":0},
                    {"userId":"z","factor":50,"x":1,"y":1,"z":1}])");
  RemoteAudioDirection a;
  ASSERT_TRUE(DirectionOf("s-a", &a));
  EXPECT_NEAR(a.distance, 10, 1e-3);
  EXPECT_NEAR(a.azimuth, 0, 1e-3);
  EXPECT_NEAR(a.polar, 90, 1e-3);
  RemoteAudioDirection b;
  EXPECT_FALSE(DirectionOf("s-b", &b));

  // The listener faces along y, its right along x: "a" is on the right.
  SpatialOrientation turned;
  turned.forward = {0, 1, 0};
  turned.right = {1, 0, 0};
  turned.up = {0, 0, -1};
  spatial->updateSelfOrientation(turned);
  env_.Drain();
  ASSERT_TRUE(DirectionOf("s-a", &a));
  EXPECT_NEAR(a.azimuth, 90, 1e-3);
  // The listener walks past "a": it is behind.
  spatial->updatePosition({0, 20, 0});
  env_.Drain();
  ASSERT_TRUE(DirectionOf("s-a", &a));
  EXPECT_NEAR(std::fabs(a.azimuth), 180 - 26.565, 1e-2);
  EXPECT_NEAR(a.distance, 22.3607, 1e-3);
}

TEST_F(RtcRoomSpatialAudioTest, SpatialAudioOffMovesNoVoice) {
  vexortc::ISpatialAudio* spatial = room_->getSpatialAudio();
  ASSERT_NE(spatial, nullptr);
  PushPositions(R"([{"userId":"a","factor":50,"x":10}])");
  RemoteAudioDirection a;
  EXPECT_FALSE(DirectionOf("s-a", &a));
}

TEST_F(RtcRoomSpatialAudioTest, UsersComeAndGoWithTheRoom) {
  vexortc::ISpatialAudio* spatial = room_->getSpatialAudio();
  ASSERT_NE(spatial, nullptr);
  spatial->enableSpatialAudio(true);
  env_.Drain();
  // A user who joins later is placed too.
  env_.Push(kEventUserConnection, Body(R"("clientId":"c")"));
  env_.Push(
      kEventAddStreamList,
      Body(R"("streams":[{"streamId":"s-c","clientId":"c","audio":true}])"));
  PushPositions(R"([{"userId":"c","factor":10,"x":0,"y":-5,"z":0}])");
  RemoteAudioDirection c;
  ASSERT_TRUE(DirectionOf("s-c", &c));
  EXPECT_NEAR(c.azimuth, -90, 1e-3);
  // A null user id and a destroyed room are ignored.
  env_.OnWorker([this] {
    core()->SetRemoteAudioDirection(nullptr, RemoteAudioDirection());
  });
}

}  // namespace rtc_room_spatial_audio_test
}  // namespace vexo
