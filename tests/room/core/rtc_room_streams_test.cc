// The room's picture of the remote streams: the local user's own streams,
// publication and media-state events, republishing and range-audio gating.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "features/game/range_audio_core.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/callback_names.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace rtc_room_streams_test {

using room_test::ParamText;
using room_test::ParamValue;

class RtcRoomStreamsTest : public ::testing::Test {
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
    env_.ClearRecords();
  }
  void TearDown() override { room_->destroy(); }

  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }
  std::string Body(const std::string& fields) {
    return "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
           "\"," + fields + "}";
  }
  void AddStreams(const std::string& list) {
    env_.Push(kEventAddStreamList, Body("\"streams\":[" + list + "]"));
  }
  // "user_id" texts of the records of a callback.
  std::vector<std::string> UsersOf(int32_t callback) {
    std::vector<std::string> users;
    for (const BusMessage& m : env_.RecordsOf(callback))
      users.push_back(ParamText(m, 4));
    return users;
  }
  std::vector<int32_t> IntsOf(int32_t callback, size_t position) {
    std::vector<int32_t> values;
    for (const BusMessage& m : env_.RecordsOf(callback)) {
      const int32_t* v = ParamValue<int32_t>(m, position);
      values.push_back(v ? *v : -999);
    }
    return values;
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
};

TEST_F(RtcRoomStreamsTest, OwnMainStreamIsKeptUnderItsSelfIdAndNotReported) {
  AddStreams(
      R"({"streamId":"own","clientId":"me","audio":true,"video":true},)"
      R"({"streamId":"own-screen","clientId":"me","screen":true,"video":true})");
  ASSERT_EQ(core()->remote_streams().count("own"), 1u);
  EXPECT_EQ(core()->remote_streams().count("own-screen"), 0u);
  const RemoteStreamRecord& own = core()->remote_streams().at("own");
  EXPECT_EQ(own.stream.user_id, "me_self");
  EXPECT_EQ(own.info.user_id, "me_self");
  EXPECT_TRUE(own.info.is_local);
  EXPECT_TRUE(env_.RecordsOf(kOnStreamAdd).empty());
  EXPECT_TRUE(env_.RecordsOf(kOnUserPublishStream).empty());
  EXPECT_TRUE(env_.RecordsOf(kOnUserMuteAudio).empty());

  // With local streams subscribed, a new own stream replaces the old one:
  // the old is reported removed for republishing, the new one added.
  env_.OnWorker([this] { core()->EnableSubscribeLocalStream(true); });
  AddStreams(R"({"streamId":"own-2","clientId":"me","audio":true})");
  ASSERT_EQ(env_.RecordsOf(kOnStreamRemove).size(), 1u);
  EXPECT_EQ(*ParamValue<int32_t>(env_.RecordsOf(kOnStreamRemove)[0], 5), 4);
  EXPECT_EQ(core()->remote_streams().count("own"), 0u);
  EXPECT_EQ(core()->remote_streams().at("own-2").stream.user_id, "me_self");
  env_.OnWorker([this] {
    EXPECT_EQ(core()->StreamIdOf("me", false), "own-2");
    EXPECT_EQ(core()->StreamIdOf("me", true), "");
  });
  EXPECT_EQ(env_.RecordsOf(kOnStreamAdd).size(), 1u);
  EXPECT_EQ(UsersOf(kOnUserPublishStream), std::vector<std::string>{"me_self"});
  // The user's own media state is never reported to itself.
  EXPECT_TRUE(env_.RecordsOf(kOnUserMuteAudio).empty());
}

TEST_F(RtcRoomStreamsTest, PublicationMediaTypes) {
  const struct {
    const char* media;
    int32_t type;
  } kCases[] = {
      {R"("audio":true,"video":true)", 3},
      {R"("video":true)", 2},
      {R"("audio":true)", 1},
      {R"("data":true)", 1},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.media);
    env_.ClearRecords();
    std::string user = "u" + std::to_string(++n);
    AddStreams("{\"streamId\":\"s" + std::to_string(n) + "\",\"clientId\":\"" +
               user + "\"," + c.media + "}");
    EXPECT_EQ(UsersOf(kOnStreamAdd).size(), 1u);
    EXPECT_EQ(UsersOf(kOnUserPublishStream), std::vector<std::string>{user});
    EXPECT_EQ(IntsOf(kOnUserPublishStream, 5), std::vector<int32_t>{c.type});
  }
}

TEST_F(RtcRoomStreamsTest, MediaStateOfAnotherUsersStream) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true,)"
             R"("attributes":{"audiostream":false,"videostream":true,)"
             R"("localaudio":true,"localvideo":false,"extvideo":true}})");
  EXPECT_EQ(IntsOf(kOnUserMuteAudio, 5), std::vector<int32_t>{1});
  EXPECT_EQ(UsersOf(kOnUserEnableLocalAudio), std::vector<std::string>{"u1"});
  EXPECT_EQ(UsersOf(kOnUserStartAudioCapture), std::vector<std::string>{"u1"});
  EXPECT_EQ(IntsOf(kOnUserMuteVideo, 5), std::vector<int32_t>{0});
  EXPECT_EQ(UsersOf(kOnUserEnableLocalVideo), std::vector<std::string>{"u1"});
  // External video: no capture event.
  EXPECT_TRUE(env_.RecordsOf(kOnUserStopVideoCapture).empty());
  EXPECT_TRUE(env_.RecordsOf(kOnUserStartVideoCapture).empty());

  // A screen stream reports no per-user media state.
  env_.ClearRecords();
  AddStreams(R"({"streamId":"s2","clientId":"u1","screen":true,"video":true})");
  EXPECT_EQ(UsersOf(kOnStreamAdd).size(), 1u);
  EXPECT_TRUE(env_.RecordsOf(kOnUserMuteAudio).empty());
  EXPECT_TRUE(env_.RecordsOf(kOnUserMuteVideo).empty());

  // A stream announced again keeps its entry and reports its state again.
  env_.ClearRecords();
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true,)"
             R"("remoteSessionId":"rs","elapse":40,)"
             R"("attributes":{"audiostream":true,"videostream":true,)"
             R"("localaudio":true,"localvideo":true}})");
  EXPECT_TRUE(env_.RecordsOf(kOnStreamAdd).empty());
  EXPECT_EQ(IntsOf(kOnUserMuteAudio, 5), std::vector<int32_t>{0});
  EXPECT_EQ(UsersOf(kOnUserStartVideoCapture), std::vector<std::string>{"u1"});
  const RemoteStreamRecord& s1 = core()->remote_streams().at("s1");
  EXPECT_EQ(s1.info.remote_session_id, "rs");
  EXPECT_EQ(s1.info.elapse, 40);
}

TEST_F(RtcRoomStreamsTest, RepublishReplacesTheOldStreamAndItsSubscriber) {
  AddStreams(R"({"streamId":"old","clientId":"u1","audio":true})");
  env_.OnWorker([this] { EXPECT_NE(core()->FindSubscriber("old"), nullptr); });
  env_.ClearRecords();
  AddStreams(R"({"streamId":"new","clientId":"u1","audio":true})");
  ASSERT_EQ(env_.RecordsOf(kOnStreamRemove).size(), 1u);
  EXPECT_EQ(*ParamValue<int32_t>(env_.RecordsOf(kOnStreamRemove)[0], 5), 4);
  EXPECT_EQ(UsersOf(kOnStreamAdd).size(), 1u);
  EXPECT_EQ(core()->remote_streams().count("old"), 0u);
  env_.OnWorker([this] {
    EXPECT_EQ(core()->FindSubscriber("old"), nullptr);
    EXPECT_NE(core()->FindSubscriber("new"), nullptr);
  });
}

TEST_F(RtcRoomStreamsTest, RangeAudioGatesSubscriptionsAndScalesVolume) {
  env_.Push(kEventUserConnectionList,
            Body(R"("userList":[{"clientId":"near"},{"clientId":"far"}])"));
  auto range = std::make_shared<RangeAudioCore>(
      env_.engine(), std::weak_ptr<GameVoiceRoom>(), "room-1");
  env_.OnWorker([&] {
    core()->SetRangeAudio(range);
    core()->SetRemoteAudioPlaybackVolume("room-1", "near", 200);
    range->Enable(true);
    range->SetUserFactor("near", 40);
  });
  AddStreams(R"({"streamId":"s-near","clientId":"near","audio":true},)"
             R"({"streamId":"s-far","clientId":"far","audio":true})");
  env_.OnWorker([&] {
    // Both streams are known, only the one in range is subscribed.
    EXPECT_EQ(core()->remote_streams().size(), 2u);
    EXPECT_EQ(core()->FindSubscriber("s-far"), nullptr);
    StreamSubscriber* near = core()->FindSubscriber("s-near");
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->audio_track()->playback_volume(), 80);
  });

  // With range audio off every stream goes to the strategy again.
  env_.OnWorker([&] { range->Enable(false); });
  AddStreams(R"({"streamId":"s-far","clientId":"far","audio":true})");
  env_.OnWorker([&] { EXPECT_NE(core()->FindSubscriber("s-far"), nullptr); });
}

TEST_F(RtcRoomStreamsTest, ServerFactorsAdmitScaleAndSilenceUsers) {
  env_.Push(kEventUserConnectionList,
            Body(R"("userList":[{"clientId":"near"},{"clientId":"far"}])"));
  auto range = std::make_shared<RangeAudioCore>(
      env_.engine(), std::weak_ptr<GameVoiceRoom>(), "room-1");
  env_.OnWorker([&] {
    core()->SetRangeAudio(range);
    core()->SetRemoteAudioPlaybackVolume("room-1", "near", 400);
    range->Enable(true);
  });
  AddStreams(R"({"streamId":"s-near","clientId":"near","audio":true},)"
             R"({"streamId":"s-far","clientId":"far","audio":true})");
  env_.OnWorker([&] {
    EXPECT_EQ(core()->FindSubscriber("s-near"), nullptr);
    // The server admits "near"; its factor times 400 % exceeds 32 bits.
    const vexortc::RangeAudioInfo admit[] = {{"near", 2147483647},
                                             {nullptr, 5}};
    core()->ApplyRangeAudioFactors(admit, 2);
    StreamSubscriber* near = core()->FindSubscriber("s-near");
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->audio_track()->playback_volume(), 2147483647);
    EXPECT_EQ(core()->FindSubscriber("s-far"), nullptr);
    // Factor 0: out of range, silent.
    const vexortc::RangeAudioInfo drop[] = {{"near", 0}};
    core()->ApplyRangeAudioFactors(drop, 1);
    EXPECT_EQ(near->audio_track()->playback_volume(), 0);
    EXPECT_EQ(range->GetUserFactor("near"), 0);
  });
}

TEST_F(RtcRoomStreamsTest, StreamKeysOfSubscribedStreams) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true},)"
             R"({"streamId":"s2","clientId":"u2","screen":true,"video":true})");
  env_.OnWorker([this] {
    std::map<std::string, StreamKey> keys;
    keys["s1"].user_id = "kept";  // present keys are not replaced
    core()->CollectStreamKeys(&keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys["s1"].user_id, "kept");
    EXPECT_EQ(keys["s2"].user_id, "u2");
    EXPECT_TRUE(keys["s2"].is_screen);
    EXPECT_TRUE(keys["s2"].remote);
    EXPECT_EQ(keys["s2"].room_id, "room-1");
    std::shared_ptr<StreamKey> key = core()->GetStreamKey("s1");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->user_id, "u1");
    EXPECT_EQ(core()->GetStreamKey("nope"), nullptr);
    EXPECT_EQ(core()->GetStreamKey(""), nullptr);
    EXPECT_EQ(core()->GetUserId(), "me");
    EXPECT_EQ(core()->GetRoomState(), 3);
  });
}

}  // namespace rtc_room_streams_test
}  // namespace vexo
