// Multi-device audio and video sync: which subscribed video follows which
// audio user, the conflicts between users binding to one audio user, and the
// sync states the application hears. Streams and attribute updates are
// played through the signaling dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/callback_names.h"
#include "tests/pc/rtp_test_engine.h"
#include "tests/room/room_test_fixture.h"
#include "tests/room/scripted_peer_connection.h"

namespace vexo {
namespace rtc_room_av_sync_test {

using room_test::ParamValue;

// A media-engine video receive track that keeps the sync stream ids it is
// given.
class SyncRecordingTrack : public rtp_test::FakeVideoReceiveTrack {
 public:
  SyncRecordingTrack()
      : rtp_test::FakeVideoReceiveTrack(
            nullptr,
            &answers_,
            std::make_shared<nbr::NBRVideoReceiveTrackConfig>(1)) {}
  int32_t set_avsync_stream_id(std::string stream_id) override {
    ids.push_back(stream_id);
    return 0;
  }
  std::vector<std::string> ids;

 private:
  rtp_test::FakeTrackAnswers answers_;
};

// A media-engine video receive track that writes the sync stream ids it is
// given to a list that outlives it.
class SharedSyncRecordingTrack : public rtp_test::FakeVideoReceiveTrack {
 public:
  explicit SharedSyncRecordingTrack(
      std::shared_ptr<std::vector<std::string>> ids)
      : rtp_test::FakeVideoReceiveTrack(
            nullptr,
            &answers_,
            std::make_shared<nbr::NBRVideoReceiveTrackConfig>(2)),
        ids_(std::move(ids)) {}
  int32_t set_avsync_stream_id(std::string stream_id) override {
    ids_->push_back(stream_id);
    return 0;
  }

 private:
  rtp_test::FakeTrackAnswers answers_;
  std::shared_ptr<std::vector<std::string>> ids_;
};

class RtcRoomAVSyncTest : public ::testing::Test {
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
  // A main stream "s-<user>" of `user`, bound to `sync` when not empty.
  void AddStream(const std::string& user, const std::string& sync = "") {
    std::string stream = "{\"streamId\":\"s-" + user + "\",\"clientId\":\"" +
                         user + "\",\"audio\":true,\"video\":true";
    if (!sync.empty())
      stream += ",\"audioSyncClientId\":\"" + sync + "\"";
    env_.Push(kEventAddStreamList, Body("\"streams\":[" + stream + "}]"));
  }
  void UpdateSync(const std::string& user, const std::string& sync) {
    env_.Push(
        kEventUpdateStreamAttributes,
        Body("\"streamId\":\"s-" + user +
             "\",\"attributes\":{\"audioSyncClientId\":\"" + sync + "\"}"));
  }
  void RemoveStream(const std::string& user) {
    env_.Push(kEventRemoveStream, Body("\"streamId\":\"s-" + user +
                                       "\",\"clientId\":\"" + user + "\""));
  }
  void Publish() {
    env_.OnWorker([this] { core()->CreateMainPublisher(); });
    ASSERT_NE(core()->main_publisher(), nullptr);
  }
  void SetAudioUser(const std::string& user) {
    env_.OnWorker([this, user] { core()->SetMultiDeviceAVSync(user); });
  }
  // The stream id a user's subscribed video follows ("" unbound, "-" when
  // the user has no subscriber).
  std::string BoundTo(const std::string& user) {
    std::string bound = "-";
    env_.OnWorker([&] {
      if (StreamSubscriber* s = core()->FindSubscriber("s-" + user))
        bound = s->video_track()->av_sync_stream_id();
    });
    return bound;
  }
  // Gives the user's subscribed video a media-engine receive track.
  SyncRecordingTrack* GiveReceiveTrack(const std::string& user) {
    tracks_.push_back(std::make_unique<SyncRecordingTrack>());
    SyncRecordingTrack* track = tracks_.back().get();
    env_.OnWorker([&] {
      if (StreamSubscriber* s = core()->FindSubscriber("s-" + user))
        s->video_track()->SetReceiveTrack(track);
    });
    return track;
  }
  std::string StoredSync(const std::string& user) {
    return core()->remote_streams().at("s-" + user).stream.audio_sync_user_id;
  }
  std::vector<int32_t> SyncStates() {
    std::vector<int32_t> states;
    for (const BusMessage& m : env_.RecordsOf(kOnAVSyncStateChange))
      states.push_back(*ParamValue<int32_t>(m, 4));
    return states;
  }
  // -1083 reported both as a room error and as the local stream's state.
  bool ConflictReported() {
    bool error = false;
    for (const BusMessage& m : env_.RecordsOf(kOnError))
      error = error || *ParamValue<int32_t>(m, 4) == -1083;
    bool state = false;
    for (const BusMessage& m : env_.RecordsOf(kOnStreamStateChanged))
      state = state || *ParamValue<int32_t>(m, 6) == -1083;
    return error && state;
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  std::vector<std::unique_ptr<SyncRecordingTrack>> tracks_;
};

TEST_F(RtcRoomAVSyncTest, LocalAudioUserChecks) {
  Publish();
  // The local user's own id: -1083 and the id is cleared.
  SetAudioUser("me");
  EXPECT_TRUE(ConflictReported());
  EXPECT_EQ(core()->av_sync_audio_user_id(), "");
  EXPECT_TRUE(SyncStates().empty());

  // The audio user is in the room: sync runs (0), reported once.
  env_.ClearRecords();
  AddStream("c");
  SetAudioUser("c");
  EXPECT_FALSE(ConflictReported());
  EXPECT_EQ(core()->av_sync_audio_user_id(), "c");
  EXPECT_EQ(SyncStates(), std::vector<int32_t>{0});
  EXPECT_EQ(core()->av_sync_state(), 0);

  // Switching to another audio user reports 1 for the one left behind; a
  // user whose stream already binds to the new audio user is a conflict.
  AddStream("d");
  AddStream("b", "d");
  env_.Drain();
  env_.ClearRecords();
  SetAudioUser("d");
  // (b's subscribed video, bound to d's stream, may report its own 3.)
  std::vector<int32_t> room_states;
  for (int32_t state : SyncStates()) {
    if (state != 3)
      room_states.push_back(state);
  }
  EXPECT_EQ(room_states, std::vector<int32_t>{1});
  EXPECT_TRUE(ConflictReported());
  EXPECT_EQ(core()->av_sync_audio_user_id(), "");
}

TEST_F(RtcRoomAVSyncTest, WithoutMainPublisherTheIdIsOnlyStored) {
  AddStream("c");
  SetAudioUser("me");
  SetAudioUser("c");
  EXPECT_FALSE(ConflictReported());
  EXPECT_TRUE(SyncStates().empty());
  EXPECT_EQ(core()->av_sync_audio_user_id(), "c");
  // Making the main publisher runs the check with the stored id.
  Publish();
  EXPECT_EQ(SyncStates(), std::vector<int32_t>{0});
}

TEST_F(RtcRoomAVSyncTest, SmallerUserIdLosesTheSharedAudioUser) {
  // Either arrival order: "a" < "b" both bind to "c"; "b" keeps it.
  for (bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "a first" : "b first");
    AddStream("c");
    AddStream("a");
    AddStream("b");
    ASSERT_EQ(BoundTo("a"), "");
    SyncRecordingTrack* b_track = GiveReceiveTrack("b");
    UpdateSync(a_first ? "a" : "b", "c");
    UpdateSync(a_first ? "b" : "a", "c");
    EXPECT_EQ(StoredSync("a"), "");
    EXPECT_EQ(StoredSync("b"), "c");
    EXPECT_EQ(BoundTo("a"), "");
    EXPECT_EQ(BoundTo("b"), "s-c");
    EXPECT_EQ(BoundTo("c"), "");
    // b's media-engine track follows c's stream and reported sync state 3.
    ASSERT_FALSE(b_track->ids.empty());
    EXPECT_EQ(b_track->ids.back(), "s-c");
    std::vector<int32_t> states = SyncStates();
    EXPECT_NE(std::find(states.begin(), states.end(), 3), states.end());
    for (const char* user : {"a", "b", "c"})
      RemoveStream(user);
    env_.ClearRecords();
  }
}

TEST_F(RtcRoomAVSyncTest, ArrivingBindingAgainstTheLocalOne) {
  const struct {
    const char* other;
    bool local_loses;
  } kCases[] = {
      {"zed", true},   // "me" < "zed": the local binding is dropped.
      {"abe", false},  // "abe" < "me": the arriving binding is dropped.
  };
  Publish();
  AddStream("c");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.other);
    SetAudioUser("c");
    AddStream(c.other);
    env_.ClearRecords();
    UpdateSync(c.other, "c");
    EXPECT_EQ(ConflictReported(), c.local_loses);
    EXPECT_EQ(core()->av_sync_audio_user_id(), c.local_loses ? "" : "c");
    EXPECT_EQ(StoredSync(c.other), c.local_loses ? "c" : "");
    if (c.local_loses) {
      EXPECT_EQ(core()->av_sync_state(), -1);
    }
    RemoveStream(c.other);
  }
}

TEST_F(RtcRoomAVSyncTest, VideoUserFollowingTheLocalAudio) {
  Publish();
  AddStream("v");
  UpdateSync("v", "me");
  EXPECT_EQ(core()->av_sync_video_user_id(), "v");
  EXPECT_EQ(SyncStates(), std::vector<int32_t>{0});

  // A second user binds to the local audio: "w" > "v", so "v" is unbound
  // and "w" becomes the video user (1, then 0 with a main publisher).
  AddStream("w");
  env_.ClearRecords();
  UpdateSync("w", "me");
  EXPECT_EQ(core()->av_sync_video_user_id(), "w");
  EXPECT_EQ(SyncStates(), (std::vector<int32_t>{1, 0}));

  // "w" stops following the local audio: 2.
  env_.ClearRecords();
  UpdateSync("w", "");
  EXPECT_EQ(core()->av_sync_video_user_id(), "");
  EXPECT_EQ(SyncStates(), std::vector<int32_t>{2});
}

TEST_F(RtcRoomAVSyncTest, RemovalsAndOwnStreams) {
  Publish();
  AddStream("c");
  SetAudioUser("c");
  env_.ClearRecords();
  // Removing the audio user's stream reports 1 once.
  env_.OnWorker([this] {
    core()->OnAVSyncStreamRemoved("c");
    core()->OnAVSyncStreamRemoved("c");
  });
  EXPECT_EQ(SyncStates(), std::vector<int32_t>{1});

  // The multi-chat strategy's pushed track of the audio user brings sync
  // back (0); its removed track loses it again (1).
  env_.ClearRecords();
  env_.OnWorker([this] {
    RemoteStreamInfo pushed;
    pushed.user_id = "c";
    pushed.stream_id = "s-c";
    core()->UpdateRemoteStreamFromPush(pushed);
    core()->UpdateRemoteStreamAfterTrackRemoved(pushed);
  });
  EXPECT_EQ(SyncStates(), (std::vector<int32_t>{0, 1}));

  // Streams of the local user and of its "_self" id change nothing.
  env_.ClearRecords();
  env_.OnWorker([this] {
    for (const char* own : {"me", "me_self"}) {
      SignalingStreamRecord r;
      r.user_id = own;
      r.stream_id = std::string("own-") + own;
      r.audio_sync_user_id = "c";
      core()->OnAVSyncStreamUpdated(&r);
      EXPECT_EQ(r.audio_sync_user_id, "c");
      core()->OnAVSyncStreamRemoved(own);
    }
  });
  EXPECT_TRUE(SyncStates().empty());
  EXPECT_FALSE(ConflictReported());
  EXPECT_EQ(core()->av_sync_audio_user_id(), "c");
}

TEST_F(RtcRoomAVSyncTest, SubscriberRemovalUnbindsFollowersOfMainStreamsOnly) {
  AddStream("c");
  AddStream("f", "c");
  ASSERT_EQ(BoundTo("f"), "s-c");
  // A screen stream of the audio user is no binding target, and its
  // subscriber's removal unbinds nothing.
  env_.Push(kEventAddStreamList,
            Body(R"("streams":[{"streamId":"scr-c","clientId":"c",)"
                 R"("screen":true,"video":true}]})"));
  env_.OnWorker([this] {
    StreamSubscriber* screen = core()->FindSubscriber("scr-c");
    ASSERT_NE(screen, nullptr);
    core()->OnAVSyncSubscriberRemoved(*screen);
  });
  EXPECT_EQ(BoundTo("f"), "s-c");
  // The audio user's main stream goes: its followers are unbound.
  RemoveStream("c");
  EXPECT_EQ(BoundTo("f"), "");
}

// The media engine reports a subscription's video receive track to the
// session mux, which keeps it until the subscription takes it (the room's
// subscriptions are not in the mux's stream table). When the engine removes
// and frees that track mid-subscription, the subscription drops it: a later
// binding waits instead of reaching freed memory, and goes to the next
// track.
TEST_F(RtcRoomAVSyncTest, RemovedReceiveTrackIsDroppedBeforeTheNextBinding) {
  std::unique_ptr<rtc::Thread> track_thread = rtc::Thread::Create();
  track_thread->Start();
  env_.OnWorker([this] {
    env_.mux()->SetPeerConnectionMaker([](const RTCConfiguration&,
                                          const MuxFactoryOptions&,
                                          PeerConnectionObserver*) {
      return rtc::scoped_refptr<PeerConnectionInterface>(
          new rtc::RefCountedObject<scripted_pc::ScriptedPeerConnection>());
    });
    env_.mux()->Start();
  });
  AddStream("c");
  AddStream("d");
  AddStream("b");
  std::string media_stream_id;
  env_.OnWorker([&] {
    StreamSubscriber* b = core()->FindSubscriber("s-b");
    ASSERT_NE(b, nullptr);
    media_stream_id = b->info()->media_stream_id;
  });
  ASSERT_FALSE(media_stream_id.empty());
  auto make_track = [&](std::shared_ptr<std::vector<std::string>> ids) {
    return new nbr::NBRVideoReceiveTrackProxyWithInternal(
        track_thread.get(), std::make_unique<SharedSyncRecordingTrack>(ids));
  };
  auto b_track = [this] {
    nbr::NBRVideoReceiveTrackInterface* track = nullptr;
    env_.OnWorker([&] {
      if (StreamSubscriber* b = core()->FindSubscriber("s-b"))
        track = b->video_track()->receive_track();
    });
    return track;
  };

  auto first_ids = std::make_shared<std::vector<std::string>>();
  nbr::NBRVideoReceiveTrackProxyWithInternal* first = make_track(first_ids);
  env_.OnWorker(
      [&] { env_.mux()->OnVideoReceiveTrackReady(media_stream_id, first); });
  UpdateSync("b", "c");
  ASSERT_FALSE(first_ids->empty());
  EXPECT_EQ(first_ids->back(), "s-c");
  const size_t first_calls = first_ids->size();
  EXPECT_EQ(b_track(), first);

  // The engine removes the track and frees it.
  env_.OnWorker(
      [&] { env_.mux()->OnVideoReceiveTrackRemove(media_stream_id); });
  delete first;
  EXPECT_EQ(b_track(), nullptr);
  UpdateSync("b", "d");
  EXPECT_EQ(BoundTo("b"), "s-d");
  EXPECT_EQ(first_ids->size(), first_calls);

  // The next track takes the waiting binding with the first video frame.
  auto second_ids = std::make_shared<std::vector<std::string>>();
  nbr::NBRVideoReceiveTrackProxyWithInternal* second = make_track(second_ids);
  env_.OnWorker([&] {
    env_.mux()->OnVideoReceiveTrackReady(media_stream_id, second);
    if (StreamSubscriber* b = core()->FindSubscriber("s-b"))
      b->OnFirstFrameReceived(2);
  });
  ASSERT_FALSE(second_ids->empty());
  EXPECT_EQ(second_ids->back(), "s-d");
  EXPECT_EQ(b_track(), second);

  // A stopped mux hears no more removals: the subscription drops the track.
  env_.OnWorker([&] { env_.mux()->Stop(); });
  EXPECT_EQ(b_track(), nullptr);
  delete second;
  track_thread->Stop();
}

TEST_F(RtcRoomAVSyncTest, CustomRoleReplacesTheJoinRole) {
  std::string role;
  env_.OnWorker(
      [&] { role = core()->BuildJoinRoomRequest()->userAttributes.role; });
  EXPECT_EQ(role, "normalUser");
  room_->setCustomUserRole("teacher");
  env_.OnWorker(
      [&] { role = core()->BuildJoinRoomRequest()->userAttributes.role; });
  EXPECT_EQ(role, "teacher");
  EXPECT_EQ(core()->custom_user_role(), "teacher");
}

}  // namespace rtc_room_av_sync_test
}  // namespace vexo
