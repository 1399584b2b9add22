// The game room over the room layer's test engine: join and leave, the join
// acknowledgement with its users and streams, stream add and remove by kind
// and receive mode, the range selection with its volumes, attribute
// announcements (read from the 0x1000c requests) and attribute events (read
// from the game callback messages), all read back from the telemetry the
// room writes.
#include "room/game/game_rtc_room.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <any>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "features/game/range_audio_impl.h"
#include "room/core/rtc_room.h"
#include "room/game/game_message_body.h"
#include "room/game/game_server_messager.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace game_rtc_room_test {

class SetTeammates : public TeammateChecker {
 public:
  bool IsTeammate(const std::string& user_id) override {
    return mates.count(user_id) != 0;
  }
  std::set<std::string> mates;
};

vexortc::MediaStreamInfo Stream(const char* user, bool screen = false) {
  vexortc::MediaStreamInfo info;
  info.user_id = user;
  info.is_screen = screen;
  info.has_audio = true;
  return info;
}

Json::Value Body(const std::string& text) {
  Json::Value root;
  Json::Reader().parse(text, root);
  return root;
}

class GameRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageBus::Subscribe(
        0x1000c,
        [this](const BusMessage& m) {
          auto request = std::static_pointer_cast<SignalingRequest>(
              BusMessage::GetParam(m, "request_obj"));
          std::lock_guard<std::mutex> lock(mutex_);
          if (request && request->Name() == "updateUserAttributes")
            attributes_.push_back(request->ToJson()["attributes"]);
        },
        "GameRoomTest", env_.engine(), false);
    MessageBus::Subscribe(
        kGameCallbackBusType,
        [this](const BusMessage& m) {
          std::string line;
          for (const auto& p : m.params())
            line += (line.empty() ? "" : " ") + *p.second->text;
          std::lock_guard<std::mutex> lock(mutex_);
          game_events_.push_back(line);
        },
        "GameRoomTest", env_.engine());
  }
  void TearDown() override {
    env_.OnWorker([this] {
      basic_.reset();
      team_.reset();
    });
    MessageBus::Unsubscribe(0x1000c, "GameRoomTest", env_.engine());
    MessageBus::Unsubscribe(kGameCallbackBusType, "GameRoomTest",
                            env_.engine());
  }
  GameRtcRoom* Basic(bool spatial = false) {
    env_.OnWorker([&] {
      basic_ = std::make_shared<GameRtcBasicRoom>(env_.engine(), "room-1",
                                                  spatial, true);
      basic_->SetTeammateChecker(&mates_);
      basic_->SetSessionId("s1");
    });
    return basic_.get();
  }
  GameRtcRoom* Team(bool range) {
    env_.OnWorker([&] {
      team_ = std::make_shared<GameRtcTeamRoom>(env_.engine(), "room-1", range,
                                                false, true);
      team_->SetTeammateChecker(&mates_);
      team_->SetSessionId("s1");
    });
    return team_.get();
  }
  // The API-call or callback records of one name, their texts oldest first.
  std::vector<std::string> Texts(const char* operation,
                                 const std::string& name) {
    std::vector<std::string> texts;
    for (const TelemetryCall& call :
         GetTelemetryRecorder(env_.engine())->CallsOf(operation)) {
      if (std::any_cast<std::string>(call.args[0]) == name)
        texts.push_back(std::any_cast<std::string>(call.args[2]));
    }
    return texts;
  }
  std::vector<std::string> Api(const std::string& name) {
    return Texts("WriteRtcSdkApiCall", name);
  }
  std::vector<std::string> Callbacks(const std::string& name) {
    return Texts("WriteRtcSdkCallback", name);
  }
  std::vector<Json::Value> Attributes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return attributes_;
  }
  std::vector<std::string> GameEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return game_events_;
  }
  // Adds `user` as joined, then its audio stream.
  void AddUserWithStream(GameRtcRoom* room, const std::string& user) {
    room->OnUserJoined(Body(R"({"clientId":")" + user + R"("})"));
    room->OnStreamAdd(Stream(user.c_str()));
  }
  int32_t StateOf(GameRtcRoom* room, const std::string& user) {
    auto it = room->users().find(user);
    return it == room->users().end() ? -1 : it->second.state;
  }

  room_test::RoomTestEngine env_;
  SetTeammates mates_;
  std::shared_ptr<GameRtcRoom> basic_;
  std::shared_ptr<GameRtcRoom> team_;
  std::mutex mutex_;
  std::vector<Json::Value> attributes_;
  std::vector<std::string> game_events_;
};

TEST_F(GameRoomTest, JoinTwiceAndRejoinAfterLeave) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    EXPECT_EQ(room->JoinRoom("me", "secret"), 0);
    EXPECT_TRUE(room->joined());
    EXPECT_EQ(room->JoinRoom("me", "secret"), -1);
    EXPECT_EQ(room->LeaveRoom(), 0);
    EXPECT_EQ(room->GetUserId(), "");
    EXPECT_EQ(room->GetSessionId(), "");
    room->SetSessionId("s2");
    EXPECT_EQ(room->JoinRoom("me", "secret"), 0);
  });
  std::vector<std::string> joins = Api("JoinRoom");
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_EQ(joins[0],
            "{room_id: room-1, session_id: s1, user_id: me, user_info: , "
            "profile_type: 2, autosub_affect_screen: false}");
  for (const char* operation : {"WriteRtcSdkApiCall", "WriteRtcSdkCallback"}) {
    for (const TelemetryCall& call :
         GetTelemetryRecorder(env_.engine())->CallsOf(operation))
      EXPECT_EQ(std::any_cast<std::string>(call.args[2]).find("secret"),
                std::string::npos);
  }
  // Manual subscription from the start.
  EXPECT_EQ(Api("EnableAutoSubscribe"),
            (std::vector<std::string>{"{audio_mode: 1, video_mode: 1}"}));
}

TEST_F(GameRoomTest, RangeAudioOnlyInConfiguredTeamRooms) {
  GameRtcRoom* basic = Basic();
  env_.OnWorker([&] {
    EXPECT_EQ(basic->range_audio(), nullptr);
    EXPECT_EQ(basic->UpdateReceiveRange(0, 10), -1);
    EXPECT_EQ(basic->UpdatePosition(1, 2, 3), -1);
  });
  GameRtcRoom* team = Team(true);
  env_.OnWorker([&] {
    ASSERT_NE(team->range_audio(), nullptr);
    // Types 0 and 2 pass, every other becomes 1.
    for (int32_t type : {5, 0, 2, -3})
      EXPECT_EQ(team->SetAttenuationModel(type, 0.5f), 0);
  });
  EXPECT_EQ(Api("RASetAttenuationModel"),
            (std::vector<std::string>{
                "type: 1 coe: 0.500000", "type: 0 coe: 0.500000",
                "type: 2 coe: 0.500000", "type: 1 coe: 0.500000"}));
}

TEST_F(GameRoomTest, JoinAcknowledgement) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->JoinRoom("me", "t");
    // Not 200: nothing at all.
    room->OnJoinRoomAck(Body(
        R"({"code":201,"clientId":"me","clientsDetail":[{"clientId":"bob"}]})"));
    EXPECT_TRUE(room->users().empty());
    room->OnJoinRoomAck(Body(R"({"code":200,"clientId":"me","clientsDetail":[
        {"clientId":"me","attributes":{"microphone":1}},
        {"clientId":"bob"},
        {"clientId":"eve","attributes":{"microphone":0,"audioSend":1}}],
      "streams":[
        {"clientId":"me","streamId":"s-me","audio":true},
        {"clientId":"bob","streamId":"","audio":true},
        {"clientId":"eve","streamId":"s-eve","audio":true}]})"));
  });
  EXPECT_EQ(room->users().size(), 2u);
  EXPECT_FALSE(room->HasUser("me"));
  EXPECT_EQ(Callbacks("GOnJoinRoomAck").size(), 1u);
  EXPECT_EQ(Callbacks("GOnUserJoined"),
            (std::vector<std::string>{
                "{ flag: OnJoinRoomAck, room_id: room-1, user_id: bob }",
                "{ flag: OnJoinRoomAck, room_id: room-1, user_id: eve }"}));
  // Bob announced nothing: only his joined event.
  EXPECT_EQ(
      GameEvents(),
      (std::vector<std::string>{
          "unknow_conversion room-1 bob", "unknow_conversion room-1 eve",
          "unknow_conversion room-1 eve 0", "unknow_conversion room-1 eve 1"}));
  EXPECT_EQ(Callbacks("GOnMicrophoneEnabled"),
            (std::vector<std::string>{
                "room_id: room-1, user_id: eve, microphone_enabled: 0"}));
  // Only eve's stream is added (the local and the nameless one are not).
  EXPECT_EQ(
      Callbacks("GOnStreamAdd"),
      (std::vector<std::string>{"userId: eve, is_existed_before: false"}));
  EXPECT_TRUE(room->users().at("eve").audio_stream);
  EXPECT_FALSE(room->users().at("bob").audio_stream);
}

TEST_F(GameRoomTest, StreamAddTwiceWhileSubscribed) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    AddUserWithStream(room, "bob");
    EXPECT_EQ(StateOf(room, "bob"), 2);
    room->OnStreamAdd(Stream("bob"));
    EXPECT_EQ(StateOf(room, "bob"), 2);
  });
  std::vector<std::string> adds = Callbacks("GOnStreamAdd");
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[1], "userId: bob, is_existed_before: true");
  EXPECT_EQ(
      Api("GSubscribeUser"),
      (std::vector<std::string>{"userId: bob, ret: 1", "userId: bob, ret: 1"}));
}

TEST_F(GameRoomTest, ScreenStreamInABasicRoomSubscribesNothing) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    room->OnUserJoined(Body(R"({"clientId":"bob"})"));
    room->OnStreamAdd(Stream("bob", true));
  });
  EXPECT_TRUE(room->users().at("bob").audio_stream);
  EXPECT_EQ(StateOf(room, "bob"), 0);
  EXPECT_TRUE(Api("GSubscribeUser").empty());
}

TEST_F(GameRoomTest, TeamRoomWithRangeAudioWaitsForTheRangeSelection) {
  mates_.mates = {"mate"};
  GameRtcRoom* room = Team(true);
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    AddUserWithStream(room, "mate");
    AddUserWithStream(room, "other");
  });
  EXPECT_EQ(StateOf(room, "mate"), 2);
  EXPECT_EQ(StateOf(room, "other"), 0);
}

TEST_F(GameRoomTest, TeamRoomModeOneAfterTwo) {
  mates_.mates = {"mate"};
  GameRtcRoom* room = Team(false);
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    AddUserWithStream(room, "mate");
    AddUserWithStream(room, "other");
    EXPECT_EQ(StateOf(room, "other"), 2);
    room->SetAudioRecvMode(1);
  });
  EXPECT_EQ(StateOf(room, "mate"), 2);
  EXPECT_EQ(StateOf(room, "other"), 0);
  EXPECT_EQ(Api("GUnsubscribeUser").back(), "userId: other, ret: 1");
  // Mode 0 unsubscribes everybody (a callback record).
  env_.OnWorker([&] { room->SetAudioRecvMode(0); });
  EXPECT_EQ(StateOf(room, "mate"), 0);
  EXPECT_EQ(Callbacks("GUnsubscribeAllUsers").back(), "{uid: mate;}");
}

TEST_F(GameRoomTest, RangeSelectionVolumesAndDrops) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    AddUserWithStream(room, "bob");
    AddUserWithStream(room, "eve");
    room->SetRemoteAudioPlaybackVolume("bob", 80);
    vexortc::RangeAudioInfo infos[] = {{"bob", 50}, {"eve", 0}, {"nobody", 70}};
    room->OnRangeAudioSelection(infos, 3);
  });
  // Factor 50 of 80 plays at 40; the stored volume stays 80.
  EXPECT_EQ(room->users().at("bob").volume, 80);
  std::vector<std::string> volumes = Api("SetRemoteAudioPlaybackVolume");
  EXPECT_NE(
      std::find(volumes.begin(), volumes.end(), "{user_id: bob, volume: 40}"),
      volumes.end());
  // Factor 0 with sampling off: unsubscribed and dropped by range.
  EXPECT_EQ(StateOf(room, "eve"), 1);
  env_.OnWorker([&] { room->SetAudioRecvMode(2); });
  EXPECT_EQ(StateOf(room, "eve"), 1);
  EXPECT_EQ(Api("GSubscribeAllUsers").back(), "{}");
  // A new stream add resets it.
  env_.OnWorker([&] { room->OnStreamAdd(Stream("eve")); });
  EXPECT_EQ(StateOf(room, "eve"), 2);
}

TEST_F(GameRoomTest, RangeFactorTimesVolumeIsClamped) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    AddUserWithStream(room, "bob");
    room->SetRemoteAudioPlaybackVolume("bob",
                                       std::numeric_limits<int32_t>::max());
    vexortc::RangeAudioInfo infos[] = {{"bob", 1000}};
    room->OnRangeAudioSelection(infos, 1);
  });
  EXPECT_EQ(Api("SetRemoteAudioPlaybackVolume").back(),
            "{user_id: bob, volume: 2147483647}");
}

TEST_F(GameRoomTest, AttributesAreAnnouncedOncePerChange) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->EnableMicrophone(false);
    EXPECT_TRUE(Attributes().empty());
    room->EnableMicrophone(true);
    room->EnableMicrophone(true);
    room->EnableAudioSend(true);
    room->EnableSpeakerphone(true);
    room->EnableSpeakerphone(true);
    EXPECT_TRUE(room->IsSpeakerphoneEnabled());
  });
  std::vector<Json::Value> sent = Attributes();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Json::FastWriter().write(sent[0]), "{\"microphone\":1}\n");
  EXPECT_EQ(Json::FastWriter().write(sent[1]), "{\"audioSend\":1}\n");
  EXPECT_EQ(Json::FastWriter().write(sent[2]), "{\"speaker\":1}\n");
}

TEST_F(GameRoomTest, SendModePublishes) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->SetAudioSendMode(1);
    room->SetAudioSendMode(2);
    EXPECT_TRUE(room->IsAudioPublished());
    room->SetAudioSendMode(2);
    room->SetAudioSendMode(0);
    EXPECT_FALSE(room->IsAudioPublished());
  });
  EXPECT_EQ(Api("Publish").size(), 2u);
  EXPECT_EQ(Api("Unpublish"), (std::vector<std::string>{"{room_id: room-1}"}));
}

TEST_F(GameRoomTest, AttributeEventAndMute) {
  GameRtcRoom* room = Basic();
  env_.OnWorker([&] {
    room->OnUserAttributesChanged(Body(
        R"({"roomId":"room-1","clientId":"bob","attributes":{"speaker":0}})"));
    // Wrong-typed members read as absent.
    room->OnUserAttributesChanged(
        Body(R"({"clientId":"bob","attributes":{"microphone":"on"}})"));
    room->EnableAudioReceive(false, "bob");
  });
  EXPECT_EQ(Callbacks("GOnSpeakerphoneEnabled"),
            (std::vector<std::string>{
                "room_id: room-1, user_id: bob, speaker_enabled: 0"}));
  EXPECT_TRUE(Callbacks("GOnMicrophoneEnabled").empty());
  EXPECT_EQ(GameEvents(),
            (std::vector<std::string>{"unknow_conversion room-1 bob 0"}));
  EXPECT_EQ(Api("MuteRemoteAudio"),
            (std::vector<std::string>{"{user_id: bob, mute_state: "
                                      "mute_state_on, room_id: room-1}"}));
}

TEST_F(GameRoomTest, UserLeaveAndStreamRemove) {
  GameRtcRoom* room = Team(false);
  env_.OnWorker([&] {
    room->SetAudioRecvMode(2);
    AddUserWithStream(room, "bob");
    room->OnStreamRemove(Stream("bob", true));
    EXPECT_FALSE(room->users().at("bob").audio_stream);
    room->OnUserLeave("bob");
    EXPECT_FALSE(room->HasUser("bob"));
  });
  // The team room's stream removal writes no record.
  EXPECT_TRUE(Callbacks("GOnStreamRemove").empty());
}

TEST_F(GameRoomTest, DestructionRecordsAndForgetsTheRoom) {
  GameRtcRoom* room = Basic();
  (void)room;
  env_.OnWorker([&] { basic_.reset(); });
  EXPECT_EQ(Api("DestroyRoom"),
            (std::vector<std::string>{
                "{room_id: room-1, session_id: s1, room_disable: false}"}));
}

}  // namespace game_rtc_room_test
}  // namespace vexo
