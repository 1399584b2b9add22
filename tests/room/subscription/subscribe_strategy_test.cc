#include "room/subscription/subscribe_strategy.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_event.h"
#include "room/streams/stream_subscriber.h"
#include "room/subscription/multi_chat.h"
#include "room/subscription/subscribe_config_storage.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {

namespace subscribe_strategy_test {

// A room that keeps remote streams and real subscribers, and records the
// trace steps the strategies take.
class FakeRoom : public SubscribeStrategyRoom {
 public:
  explicit FakeRoom(room_test::RoomTestEngine* env)
      : env_(env), storage_(env->engine()) {}
  ~FakeRoom() override { subscribers_.clear(); }

  RemoteStreamInfo& AddStream(const std::string& id,
                              const std::string& user,
                              bool audio_decision,
                              bool video_decision) {
    RemoteStreamInfo& r = streams_[id];
    r.stream_id = id;
    r.user_id = user;
    r.has_audio = true;
    r.has_video = true;
    r.auto_subscribe_audio = audio_decision;
    r.auto_subscribe_video = video_decision;
    return r;
  }

  RemoteStreamInfo* FindRemoteStream(const std::string& id) override {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : &it->second;
  }
  RemoteStreamInfo* FindRemoteStreamOfUser(const std::string& user,
                                           bool is_screen) override {
    for (auto& e : streams_) {
      if (e.second.user_id == user && e.second.is_screen == is_screen)
        return &e.second;
    }
    return nullptr;
  }
  StreamSubscriber* FindSubscriber(const std::string& id) override {
    auto it = subscribers_.find(id);
    return it == subscribers_.end() ? nullptr : it->second.get();
  }
  StreamSubscriber* FindSubscriberOfUser(const std::string& user,
                                         bool is_screen) override {
    for (auto& e : subscribers_) {
      if (e.second->user_id() == user && e.second->is_screen() == is_screen)
        return e.second.get();
    }
    return nullptr;
  }
  StreamSubscriber* CreateSubscriberForStream(const std::string& id) override {
    RemoteStreamInfo* r = FindRemoteStream(id);
    return r ? CreateSubscriber(*r) : nullptr;
  }
  StreamSubscriber* CreateSubscriber(const RemoteStreamInfo& r) override {
    auto info = std::make_shared<StreamIdentity>();
    info->media_stream_id = r.stream_id;
    info->stream_id = r.stream_id;
    info->user_id = r.user_id;
    info->room_id = "room-1";
    info->room_session_id = "sess";
    info->stream_index = r.is_screen ? 1 : 0;
    SignalingStreamRecord record;
    record.stream_id = r.stream_id;
    record.user_id = r.user_id;
    record.has_audio = r.has_audio;
    record.has_video = r.has_video;
    auto s = std::make_unique<StreamSubscriber>(
        env_->engine(), info, GetPCSessionMux(env_->engine()),
        std::weak_ptr<RTCRoomEventSender>(), record);
    s->SetJoined(true);
    StreamSubscriber* raw = s.get();
    subscribers_[r.stream_id] = std::move(s);
    trace.push_back("create " + r.stream_id);
    return raw;
  }
  void DestroySubscriber(StreamSubscriber* s, bool stop, bool) override {
    std::string id = s->GetStreamId();
    trace.push_back("destroy " + id + (stop ? " stop" : " quiet"));
    s->StopSubscribe(stop);
    subscribers_.erase(id);
  }
  SubscribeConfig GetEffectiveSubscribeConfig(
      const std::string& user,
      bool is_screen,
      const RemoteStreamInfo* r) override {
    return storage_.GetSubscribeOption(user, is_screen, r);
  }
  void TraceSubscribeStep(const RemoteStreamInfo& r,
                          const SubscribeConfig&,
                          StreamSubscriber* hooks,
                          int32_t reason,
                          bool flag) override {
    trace.push_back("step " + r.stream_id + " " + std::to_string(reason) +
                    (flag ? " 1" : " 0") + (hooks ? " hooks" : ""));
  }
  void TraceRecvMuteState(const std::string& user,
                          bool,
                          const SubscribeConfig&) override {
    trace.push_back("mute_state " + user);
  }
  void TraceRecvUnsubscribed(const std::string& user, bool) override {
    trace.push_back("unsubscribed " + user);
  }
  void TraceRecvVideoMuted(const std::string& user, bool) override {
    trace.push_back("video_muted " + user);
  }
  void TraceRecvDetach(const std::string& user, bool) override {
    trace.push_back("detach " + user);
  }
  void TraceRecvAudioTrack(const std::string& user, bool, bool added) override {
    trace.push_back(std::string("audio_track ") + user + (added ? " 1" : " 0"));
  }
  void UpdateStreamMediaState(const std::string& user,
                              const std::string&,
                              const SubscribeConfig&) override {
    trace.push_back("media_state " + user);
  }
  std::string GetSdpOffer() override { return "v=0 advance"; }
  void MarkRemoteStream(RemoteStreamInfo* r) override {
    r->auto_subscribe_audio = true;
    r->auto_subscribe_video = true;
    trace.push_back("mark " + r->stream_id);
  }
  void UpdateRemoteStreamFromPush(const RemoteStreamInfo& r) override {
    trace.push_back("pushed " + r.stream_id);
  }
  void UpdateRemoteStreamAfterTrackRemoved(const RemoteStreamInfo& r) override {
    trace.push_back("track_removed " + r.stream_id);
  }
  std::vector<std::string> SubscriberStreamIds() override {
    std::vector<std::string> ids;
    for (auto& e : subscribers_)
      ids.push_back(e.first);
    return ids;
  }

  SubscribeConfigStorage& storage() { return storage_; }
  std::vector<std::string> trace;

 private:
  room_test::RoomTestEngine* env_;
  SubscribeConfigStorage storage_;
  std::map<std::string, RemoteStreamInfo> streams_;
  std::map<std::string, std::unique_ptr<StreamSubscriber>> subscribers_;
};

class StrategyTest : public ::testing::Test {
 protected:
  StrategyTest() {
    env_.OnWorker([this] { room_ = std::make_unique<FakeRoom>(&env_); });
  }
  ~StrategyTest() override {
    env_.OnWorker([this] { room_.reset(); });
  }
  // Runs `f` on the worker queue, where strategies run.
  void Run(std::function<void()> f) { env_.OnWorker(std::move(f)); }
  // The subscriber's offer is made and its "subscribe" request sent.
  void Negotiate(StreamSubscriber* s) {
    Run([&] {
      ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(s, 0, ""));
      ASSERT_TRUE(env_.mux()->FireLocalSdp(s, s->GetStreamId(), "v=0 own",
                                           s->GetEventSessionId(), "pc"));
    });
  }
  std::shared_ptr<PushTrackEvent> PushTrack(const std::string& id,
                                            const std::string& user) {
    std::string body = R"({"streamId":")" + id + R"(","clientId":")" + user +
                       R"(","audio":true,"video":true,)"
                       R"("message":{"type":"answer","sdp":"v=0 a"},)"
                       R"("eventSessionId":"track-1"})";
    auto event = std::dynamic_pointer_cast<PushTrackEvent>(
        ParseSignalingEvent(kEventPushTrack, body.data(), body.size()));
    return event;
  }

  room_test::RoomTestEngine env_;
  std::unique_ptr<FakeRoom> room_;
  SubscribeStrategy* default_ = GetDefaultSubscribeStrategy();
  SubscribeStrategy* multi_ = GetMultiChatSubscribeStrategy();
};

}  // namespace subscribe_strategy_test

using subscribe_strategy_test::StrategyTest;

TEST(SubscribeStrategyInstanceTest, SharedAcrossRooms) {
  EXPECT_EQ(GetMultiChatSubscribeStrategy(), GetMultiChatSubscribeStrategy());
  EXPECT_EQ(GetDefaultSubscribeStrategy(), GetDefaultSubscribeStrategy());
  EXPECT_NE(GetDefaultSubscribeStrategy(), GetMultiChatSubscribeStrategy());
  EXPECT_NE(dynamic_cast<MultiChat*>(GetMultiChatSubscribeStrategy()), nullptr);
  // A null room is ignored.
  GetDefaultSubscribeStrategy()->UpdateStreamSubscription(nullptr, "s", true);
  GetMultiChatSubscribeStrategy()->OnMultiChatModeEntered(nullptr);
}

TEST_F(StrategyTest, DefaultSubscriptionFollowsDecisions) {
  const struct {
    bool audio;
    bool video;
    bool subscribed;
  } kCases[] = {
      {true, true, true},
      {true, false, true},
      {false, true, true},
      {false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.audio) + std::to_string(c.video));
    Run([&] {
      room_->AddStream("s1", "u", c.audio, c.video);
      default_->OnSubscribeConfigChanged(room_.get(), "u", false, 2);
      EXPECT_EQ(room_->FindSubscriber("s1") != nullptr, c.subscribed);
      if (StreamSubscriber* s = room_->FindSubscriber("s1")) {
        EXPECT_EQ(s->GetMediaMask(), 3);
        EXPECT_EQ(s->state(), 1);
      }
      if (StreamSubscriber* s = room_->FindSubscriber("s1"))
        room_->DestroySubscriber(s, false, true);
    });
  }
}

TEST_F(StrategyTest, DefaultUnsubscribeResubscribesWhileDecisionHolds) {
  Run([&] {
    room_->AddStream("s1", "u", false, true);
    default_->UpdateStreamSubscription(room_.get(), "s1", false);
  });
  EXPECT_EQ(room_->trace,
            (std::vector<std::string>{"create s1", "step s1 2 0 hooks"}));
  Negotiate(room_->FindSubscriber("s1"));
  room_->trace.clear();
  Run([&] {
    room_->FindRemoteStream("s1")->auto_subscribe_video = false;
    default_->UpdateStreamSubscription(room_.get(), "s1", false);
  });
  EXPECT_EQ(room_->trace,
            (std::vector<std::string>{"unsubscribed u", "destroy s1 stop"}));
  EXPECT_EQ(env_.RequestsNamed("unsubscribe").size(), 1u);
  // Unknown stream, not forced: nothing.
  room_->trace.clear();
  Run([&] { default_->UpdateStreamSubscription(room_.get(), "nope", false); });
  EXPECT_TRUE(room_->trace.empty());
}

TEST_F(StrategyTest, MultiChatPushCreatesAudioSubscriberWithClientSideWish) {
  auto event = PushTrack("s1", "u");
  ASSERT_NE(event, nullptr);
  Run([&] {
    room_->storage().SetUserAudioOff("u", true);
    multi_->OnSignalingTrackPushEvent(room_.get(), *event);
  });
  EXPECT_EQ(room_->trace,
            (std::vector<std::string>{"pushed s1", "mark s1", "create s1",
                                      "step s1 3 1 hooks"}));
  StreamSubscriber* s = room_->FindSubscriber("s1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMediaMask(), 1);
  EXPECT_FALSE(s->audio_track()->application_audio_wish());
  EXPECT_EQ(s->audio_track()->wish_subscriber(), s);
  EXPECT_TRUE(s->audio_track()->subscribe_config().sub_audio);
  EXPECT_EQ(s->info()->audio_session_id, "track-1");
  EXPECT_TRUE(env_.RequestsNamed("subscribe").empty());
  ASSERT_FALSE(env_.mux()->remote_sdp_calls().empty());

  // Video wanted later: subscribed with the offer made in advance.
  Run([&] {
    room_->AddStream("s1", "u", true, true);
    multi_->EvaluateStream(room_.get(), "s1", 7);
  });
  auto subscribes = env_.RequestsNamed("subscribe");
  ASSERT_EQ(subscribes.size(), 1u);
  Json::Value body = subscribes[0]->ToJson();
  EXPECT_EQ(body["sdpInfo"]["sdp"].asString(), "v=0 advance");
  EXPECT_TRUE(body["video"].asBool());
  EXPECT_TRUE(body["config"]["enableMediaType"]["audio"].asBool());
  EXPECT_EQ(s->GetMediaMask(), 3);
}

TEST_F(StrategyTest, MultiChatTrackRemovalDestroysAudioOnlySubscriberQuietly) {
  auto event = PushTrack("s1", "u");
  Run([&] { multi_->OnSignalingTrackPushEvent(room_.get(), *event); });
  room_->trace.clear();
  std::string body = R"({"streamId":"s1","clientId":"u",)"
                     R"("message":{"type":"answer","sdp":"v=0 r"}})";
  auto remove = std::dynamic_pointer_cast<RemoveTrackEvent>(
      ParseSignalingEvent(kEventRemoveTrack, body.data(), body.size()));
  ASSERT_NE(remove, nullptr);
  Run([&] { multi_->OnSignalingTrackRemoveEvent(room_.get(), *remove); });
  EXPECT_EQ(room_->trace,
            (std::vector<std::string>{"audio_track u 0", "track_removed s1",
                                      "detach u", "destroy s1 quiet"}));
  EXPECT_EQ(room_->FindSubscriber("s1"), nullptr);
  EXPECT_TRUE(env_.RequestsNamed("unsubscribe").empty());
}

TEST_F(StrategyTest, MultiChatUnsubscribeKeepsPushedAudio) {
  auto event = PushTrack("s1", "u");
  Run([&] {
    multi_->OnSignalingTrackPushEvent(room_.get(), *event);
    room_->AddStream("s1", "u", true, true);
    multi_->EvaluateStream(room_.get(), "s1", 7);
  });
  StreamSubscriber* s = room_->FindSubscriber("s1");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetMediaMask(), 3);
  room_->trace.clear();
  Run([&] {
    room_->FindRemoteStream("s1")->auto_subscribe_video = false;
    multi_->UpdateStreamSubscription(room_.get(), "s1", false);
  });
  EXPECT_EQ(room_->FindSubscriber("s1"), s);
  EXPECT_EQ(s->GetMediaMask(), 1);
  auto unsubscribes = env_.RequestsNamed("unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 1u);
  EXPECT_TRUE(unsubscribes[0]->ToJson()["video"].asBool());
  EXPECT_FALSE(unsubscribes[0]->ToJson()["audio"].asBool());
  EXPECT_EQ(room_->trace[0], "video_muted u");
}

TEST_F(StrategyTest, EnteringMultiChatDropsVideoOnlySubscriptionsNotWanted) {
  Run([&] {
    room_->AddStream("a", "ua", true, true);
    room_->AddStream("b", "ub", true, true);
    default_->EvaluateStream(room_.get(), "a", 0);
    default_->EvaluateStream(room_.get(), "b", 0);
    // Stream b's video is no longer wanted; its subscriber was made by the
    // default strategy with mask 3 and keeps its audio.
    room_->FindRemoteStream("b")->auto_subscribe_video = false;
    room_->FindSubscriber("b")->SetWantedMedia(false, true);
    room_->trace.clear();
    multi_->OnMultiChatModeEntered(room_.get());
  });
  EXPECT_NE(room_->FindSubscriber("a"), nullptr);
  EXPECT_EQ(room_->FindSubscriber("b"), nullptr);
  EXPECT_EQ(room_->trace,
            (std::vector<std::string>{"unsubscribed ub", "destroy b stop"}));
}

}  // namespace vexo
