#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "room/streams/stream_subscriber.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "tests/room/room_test_fixture.h"
#include "tests/room/streams/room_video_track_doubles.h"

namespace vexo {

namespace stream_subscriber_updates_test {

class RecordingDelegate : public RoomSubscribeStrategyHost {
 public:
  void OnSubscriberUnsubscribe(const std::string& stream_id) override {
    unsubscribed.push_back(stream_id);
  }
  std::vector<std::string> unsubscribed;
};

// One subscriber of stream "s1" of user "u", driven directly against the
// session-mux double and the bus of the test engine.
class SubscriberCourseTest : public ::testing::Test {
 protected:
  SubscriberCourseTest() {
    sender_ =
        std::make_shared<RTCRoomEventSender>(env_.engine(), "room-1", "sess");
    MakeSubscriber();
  }
  ~SubscriberCourseTest() override {
    env_.OnWorker([this] { subscriber_.reset(); });
  }
  // A fresh subscriber (a stopped one has let go of the session mux).
  void MakeSubscriber() {
    auto info = std::make_shared<StreamIdentity>();
    info->media_stream_id = "s1";
    info->stream_id = "s1";
    info->user_id = "u";
    info->room_id = "room-1";
    info->local_user_id = "me";
    info->room_session_id = "sess";
    SignalingStreamRecord record;
    record.stream_id = "s1";
    record.user_id = "u";
    record.has_audio = true;
    record.has_video = true;
    env_.OnWorker([&] {
      subscriber_.reset();
      subscriber_ = std::make_unique<StreamSubscriber>(
          env_.engine(), info, GetPCSessionMux(env_.engine()), sender_, record);
      subscriber_->SetJoined(true);
      subscriber_->SetSubscriberDelegate(&delegate_);
    });
  }

  static SubscribeConfig Config(bool audio, bool video, int32_t index) {
    SubscribeConfig c;
    c.sub_audio = audio;
    c.sub_video = video;
    c.video_index = index;
    return c;
  }

  // Start, offer, local SDP: the "subscribe" request goes out.
  std::shared_ptr<SignalingRequest> Subscribe(int32_t mask = 3) {
    env_.OnWorker([&] {
      EXPECT_EQ(subscriber_->Start(Config(true, true, 0), mask), 0);
      StreamSubscriber* s = subscriber_.get();
      ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(s, 0, ""));
      ASSERT_TRUE(env_.mux()->FireLocalSdp(s, "s1",
                                           "v=0\r\na=ice-pwd:secret\r\n",
                                           s->GetEventSessionId(), "pc-1"));
    });
    auto requests = env_.RequestsNamed("subscribe");
    return requests.empty() ? nullptr : requests.back();
  }
  // Hands the subscriber the acknowledgement of `request`, as the room's
  // acknowledgement handlers do.
  void Ack(int32_t kind,
           const std::shared_ptr<SignalingRequest>& request,
           const std::string& body) {
    std::shared_ptr<SignalingAck> ack =
        ParseSignalingAck(kind, body.data(), body.size());
    ASSERT_NE(ack, nullptr);
    env_.OnWorker([&] {
      if (kind == kAckSubscribe)
        subscriber_->OnSignalingSubscribeAck(*ack, *request);
      else if (kind == kAckUpdateSubscribe)
        subscriber_->OnSignalingUpdateSubAck(*ack, *request);
      else
        subscriber_->OnSignalingUnSubscribeAck(*ack, *request);
    });
    env_.Drain();
  }
  std::vector<int32_t> CodesOf(int32_t callback_id, const char* param) {
    std::vector<int32_t> out;
    for (const BusMessage& m : env_.RecordsOf(callback_id)) {
      auto v =
          std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, param));
      out.push_back(v ? *v : -99);
    }
    return out;
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<RTCRoomEventSender> sender_;
  std::unique_ptr<StreamSubscriber> subscriber_;
  RecordingDelegate delegate_;
};

}  // namespace stream_subscriber_updates_test

using stream_subscriber_updates_test::SubscriberCourseTest;

TEST_F(SubscriberCourseTest, SubscribeBodyAndMaskedTelemetry) {
  auto request = Subscribe();
  ASSERT_NE(request, nullptr);
  Json::Value body = request->ToJson();
  EXPECT_EQ(body["ipType"].asString(), "both");
  EXPECT_TRUE(body["audio"].asBool());
  EXPECT_TRUE(body["video"].asBool());
  EXPECT_EQ(body["config"]["fallbackOption"].asInt(), 0);
  EXPECT_EQ(body["config"]["qualityLayer"]["spatialSubLayer"].asInt(), -1);
  EXPECT_NE(body["sdpInfo"]["sdp"].asString().find("secret"),
            std::string::npos);
  EXPECT_EQ(subscriber_->state(), 3);
  bool seen = false;
  for (const auto& event : env_.Telemetry("RtcSignalingMessage")) {
    const std::string& text = ArgText(event, 1);
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    seen = seen || text.find("ice-pwd:******") != std::string::npos;
  }
  EXPECT_TRUE(seen);
}

TEST_F(SubscriberCourseTest, StartOutsideIdleSendsUpdateOnlyOnChange) {
  auto request = Subscribe();
  ASSERT_NE(request, nullptr);
  env_.OnWorker([&] {
    // Same configuration: nothing to send.
    EXPECT_EQ(subscriber_->Start(Config(true, true, 0), 3), -1);
  });
  EXPECT_TRUE(env_.RequestsNamed("updateSubscribe").empty());
  env_.OnWorker([&] {
    SubscribeConfig c = Config(true, true, 2);
    c.priority = 4;
    EXPECT_EQ(subscriber_->Start(c, 3), -1);
  });
  auto updates = env_.RequestsNamed("updateSubscribe");
  ASSERT_EQ(updates.size(), 1u);
  Json::Value body = updates[0]->ToJson();
  EXPECT_EQ(body["config"]["qualityLayer"]["spatialLayer"].asInt(), 2);
  EXPECT_EQ(body["config"]["priority"].asInt(), 4);
  EXPECT_EQ(body["streamList"][0].asString(), "s1");
  EXPECT_EQ(updates[0]->eventSessionId, subscriber_->GetEventSessionId());
}

TEST_F(SubscriberCourseTest, SubscribeAckCodes) {
  const struct {
    int32_t code;
    std::vector<int32_t> warnings;
    std::vector<int32_t> errors;
    std::vector<int32_t> stream_states;
    bool delegate_called;
  } kCases[] = {
      {200, {}, {}, {}, false},           {403, {}, {-1003}, {-1003}, false},
      {404, {-2003}, {}, {-2003}, false}, {414, {-2007}, {}, {-2007}, false},
      {425, {}, {-1070}, {-1070}, true},  {428, {}, {}, {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    MakeSubscriber();
    delegate_.unsubscribed.clear();
    auto request = Subscribe();
    ASSERT_NE(request, nullptr);
    env_.ClearRecords();
    Ack(kAckSubscribe, request, "{\"code\":" + std::to_string(c.code) + "}");
    EXPECT_EQ(CodesOf(2, "warn"), c.warnings);
    EXPECT_EQ(CodesOf(3, "err"), c.errors);
    EXPECT_EQ(CodesOf(1, "state"), c.stream_states);
    EXPECT_EQ(!delegate_.unsubscribed.empty(), c.delegate_called);
    EXPECT_EQ(subscriber_->state(), 4);
  }
}

TEST_F(SubscriberCourseTest, ServerErrorsRetryOnTheQueueDelays) {
  auto request = Subscribe();
  ASSERT_NE(request, nullptr);
  std::vector<int64_t> waits;
  for (int i = 0; i < 4; ++i) {
    env_.ClearRecords();
    Ack(kAckSubscribe, request, R"({"code":503})");
    EXPECT_EQ(subscriber_->state(), 2);
    auto delays = env_.DelayedDelays();
    ASSERT_FALSE(delays.empty());
    waits.push_back(delays.back());
    ASSERT_TRUE(env_.RunNextDelayed());
    auto again = env_.RequestsNamed("subscribe");
    ASSERT_FALSE(again.empty());
    request = again.back();
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{200, 400, 800, 1600}));
}

TEST_F(SubscriberCourseTest, UpdateAckResendsOnServerErrorAndReports) {
  auto request = Subscribe();
  Ack(kAckSubscribe, request, R"({"code":200})");
  env_.OnWorker([&] {
    SubscribeConfig c = Config(true, false, 1);
    subscriber_->UpdateSubscribeConfig(c);
  });
  auto updates = env_.RequestsNamed("updateSubscribe");
  ASSERT_EQ(updates.size(), 1u);
  Ack(kAckUpdateSubscribe, updates[0], R"({"code":503})");
  updates = env_.RequestsNamed("updateSubscribe");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1]->ToJson()["config"], updates[0]->ToJson()["config"]);
  EXPECT_TRUE(env_.DelayedDelays().empty());
  env_.ClearRecords();
  Ack(kAckUpdateSubscribe, updates[1], R"({"code":200})");
  EXPECT_EQ(CodesOf(30, "state_code"), std::vector<int32_t>{0});
  // An update answer of a predecessor's session changes nothing.
  auto stale = std::make_shared<UpdateSubscribeRequest>();
  stale->roomId = updates[1]->roomId;
  stale->sessionId = updates[1]->sessionId;
  stale->streamList = {"s1"};
  stale->eventSessionId = "older";
  Ack(kAckUpdateSubscribe, stale, R"({"code":503})");
  EXPECT_EQ(env_.RequestsNamed("updateSubscribe").size(), 2u);
}

TEST_F(SubscriberCourseTest, RequestsStartTheVideoTrackAndApplyItsLayer) {
  room_test_doubles::RecordingRemoteVideoTrack* track = nullptr;
  env_.OnWorker([&] {
    track = room_test_doubles::Recording(subscriber_->video_track());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->events(), subscriber_.get());
    EXPECT_EQ(track->subscribe_start_ms(), 0);
  });
  auto request = Subscribe();
  ASSERT_NE(request, nullptr);
  env_.OnWorker([&] {
    // The subscribe request times the track's first frames and applies
    // the picture of the layer it selected.
    EXPECT_GT(track->subscribe_start_ms(), 0);
    EXPECT_EQ(track->resolution_applications(), 1);
    EXPECT_EQ(track->post_updates(), 0);
    EXPECT_EQ(track->subscribe_config().video_index, 0);
  });
  Ack(kAckSubscribe, request, R"({"code":200})");
  env_.OnWorker([&] {
    subscriber_->UpdateSubscribeConfig(Config(true, true, 1));
    // An update applies the layer and hands the track's subscription on.
    EXPECT_EQ(track->subscribe_config().video_index, 1);
    EXPECT_EQ(track->resolution_applications(), 2);
    EXPECT_EQ(track->post_updates(), 1);
  });
  ASSERT_EQ(env_.RequestsNamed("updateSubscribe").size(), 1u);
}

TEST_F(SubscriberCourseTest, SubscribeAckWithChangedConfigFollowsWithUpdate) {
  auto request = Subscribe();
  env_.OnWorker([&] {
    // Below state 4 the change is kept for later.
    subscriber_->UpdateSubscribeConfig(Config(true, true, 2));
  });
  size_t before = env_.RequestsNamed("updateSubscribe").size();
  Ack(kAckSubscribe, request, R"({"code":200})");
  // The update already went out from state 3 with the new layer; the
  // acknowledgement of the older request then asks for one more.
  EXPECT_GT(env_.RequestsNamed("updateSubscribe").size(), before);
  EXPECT_EQ(env_.RequestsNamed("updateSubscribe")
                .back()
                ->ToJson()["config"]["qualityLayer"]["spatialLayer"]
                .asInt(),
            2);
}

TEST_F(SubscriberCourseTest, VideoOnAndOffAndPushedTracks) {
  auto request = Subscribe(1);
  Ack(kAckSubscribe, request, R"({"code":200})");
  EXPECT_EQ(subscriber_->GetMediaMask(), 1);
  env_.OnWorker([&] {
    // An empty offer behaves as a configuration update.
    subscriber_->SubscribeVideoWithOffer(Config(true, true, 0), "");
    EXPECT_EQ(subscriber_->GetMediaMask(), 1);
    subscriber_->SubscribeVideoWithOffer(Config(true, true, 0), "v=0 offer");
  });
  EXPECT_EQ(subscriber_->GetMediaMask(), 3);
  auto subscribes = env_.RequestsNamed("subscribe");
  ASSERT_EQ(subscribes.size(), 2u);
  Json::Value body = subscribes[1]->ToJson();
  EXPECT_TRUE(body["video"].asBool());
  EXPECT_FALSE(body["audio"].asBool());
  EXPECT_EQ(body["sdpInfo"]["sdp"].asString(), "v=0 offer");

  size_t calls = env_.mux()->remote_sdp_calls().size();
  env_.OnWorker([&] { subscriber_->UnsubscribeVideo(); });
  EXPECT_EQ(subscriber_->GetMediaMask(), 1);
  auto unsubscribes = env_.RequestsNamed("unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 1u);
  EXPECT_TRUE(unsubscribes[0]->ToJson()["video"].asBool());
  EXPECT_FALSE(unsubscribes[0]->ToJson()["audio"].asBool());
  auto mux_calls = env_.mux()->remote_sdp_calls();
  ASSERT_EQ(mux_calls.size(), calls + 1);
  EXPECT_EQ(mux_calls.back().value_a, 2);
  EXPECT_EQ(mux_calls.back().value_b, 1);

  SignalingSdp relay;
  relay.type = "answer";
  relay.sdp = "v=0 answer";
  env_.OnWorker(
      [&] { subscriber_->OnSignalingAddSubTrack(2, relay, "track-session"); });
  EXPECT_EQ(subscriber_->GetMediaMask(), 3);
  EXPECT_EQ(subscriber_->info()->audio_session_id, "track-session");
  env_.OnWorker([&] { subscriber_->OnSignalingRemoveSubTrack(1, relay); });
  EXPECT_EQ(subscriber_->GetMediaMask(), 2);
  EXPECT_EQ(subscriber_->info()->audio_session_id, "");
  mux_calls = env_.mux()->remote_sdp_calls();
  EXPECT_EQ(mux_calls.back().value_a, 1);
  EXPECT_EQ(mux_calls.back().value_b, 1);
}

TEST_F(SubscriberCourseTest, PushedStreamNeedsNoRequest) {
  SignalingSdp relay;
  relay.type = "answer";
  relay.sdp = "v=0 pushed";
  env_.OnWorker([&] {
    subscriber_->OnSignalingPushStream(1, Config(false, false, 0), relay,
                                       "push-session");
  });
  EXPECT_TRUE(env_.RequestsNamed("subscribe").empty());
  EXPECT_EQ(subscriber_->GetMediaMask(), 1);
  EXPECT_EQ(subscriber_->info()->audio_session_id, "push-session");
  EXPECT_FALSE(subscriber_->GetEventSessionId().empty());
  EXPECT_EQ(subscriber_->state(), 5);
  // The push's state 4 is not reported; applying the answer is.
  EXPECT_EQ(subscriber_->states(), std::vector<int32_t>{5});
  ASSERT_FALSE(env_.mux()->remote_sdp_calls().empty());
  EXPECT_EQ(env_.mux()->remote_sdp_calls().back().sdp, "v=0 pushed");
}

TEST_F(SubscriberCourseTest, EngineConfigSetsOnlyWithEntry19) {
  env_.OnWorker([&] {
    subscriber_->OnEngineConfig({{3, true}});
    EXPECT_FALSE(subscriber_->mute_status_flag());
    subscriber_->OnEngineConfig({{19, true}});
    EXPECT_TRUE(subscriber_->mute_status_flag());
    subscriber_->OnEngineConfig({});
    EXPECT_TRUE(subscriber_->mute_status_flag());
  });
}

TEST_F(SubscriberCourseTest, StopSendsUnsubscribeForTheMaskOnce) {
  Subscribe(2);
  env_.OnWorker([&] {
    EXPECT_EQ(subscriber_->StopSubscribe(true), 0);
    EXPECT_EQ(subscriber_->StopSubscribe(true), -1);
  });
  auto unsubscribes = env_.RequestsNamed("unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 1u);
  EXPECT_TRUE(unsubscribes[0]->ToJson()["video"].asBool());
  EXPECT_FALSE(unsubscribes[0]->ToJson()["audio"].asBool());
  EXPECT_EQ(subscriber_->state(), 0);
}

}  // namespace vexo
