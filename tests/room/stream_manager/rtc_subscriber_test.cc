#include "room/stream_manager/rtc_subscriber.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_request.h"
#include "tests/room/rtc_stream_test_fixture.h"

namespace vexo {
namespace rtc_subscriber_test {

using rtc_stream_test::FakeRemoteStream;
using rtc_stream_test::MakeStreamDescription;
using rtc_stream_test::StreamTestEngine;

using Events = std::vector<std::pair<int32_t, int32_t>>;
using Results = std::vector<std::pair<std::string, int32_t>>;

class RtcSubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override { subscriber_ = Make("public-1", &media_); }
  void TearDown() override {
    env_.OnWorker([this] {
      subscriber_.reset();
      second_.reset();
    });
  }
  std::shared_ptr<RtcSubscriber> Make(const std::string& id,
                                      std::shared_ptr<FakeRemoteStream>* media,
                                      bool with_mux = true) {
    std::shared_ptr<RtcSubscriber> s;
    *media = std::make_shared<FakeRemoteStream>();
    env_.OnWorker([&] {
      s = std::make_shared<RtcSubscriber>(
          env_.engine(), MakeStreamDescription(id),
          with_mux ? std::weak_ptr<PCSessionMux>(env_.mux())
                   : std::weak_ptr<PCSessionMux>());
      s->SetMediaStream(*media);
      s->SetConnection("conn-1", 0);
      s->SetPlayOptions(PublicStreamPlayOptions());
    });
    return s;
  }
  // Plays and hands the offer; returns the last start request.
  std::shared_ptr<StartPullStreamRequest> Play(
      const std::shared_ptr<RtcSubscriber>& s,
      const std::string& id = "public-1") {
    env_.OnWorker([&] {
      s->StartPlay(id, "");
      s->OnLocalOfferReady(id, "v=0 offer", 0, "success",
                           s->description()->pc_session_id);
    });
    auto requests = env_.Requests("startPullStream");
    return requests.empty() ? nullptr
                            : std::static_pointer_cast<StartPullStreamRequest>(
                                  requests.back());
  }
  int32_t State(const std::shared_ptr<RtcSubscriber>& s) {
    int32_t state = -1;
    env_.OnWorker([&] { state = s->state(); });
    return state;
  }
  std::string PcSession(const std::shared_ptr<RtcSubscriber>& s) {
    std::string id;
    env_.OnWorker([&] { id = s->description()->pc_session_id; });
    return id;
  }

  StreamTestEngine env_;
  std::shared_ptr<FakeRemoteStream> media_;
  std::shared_ptr<FakeRemoteStream> second_media_;
  std::shared_ptr<RtcSubscriber> subscriber_;
  std::shared_ptr<RtcSubscriber> second_;
};

TEST_F(RtcSubscriberTest, AcceptedPlayReportsAndAppliesTheAnswer) {
  auto request = Play(subscriber_);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(env_.mux()->calls(),
            (std::vector<std::string>{"GetExistingRtpReceiver:public-1",
                                      "Subscribe:public-1"}));
  EXPECT_EQ(media_->starts, 1);
  env_.Ack(kAckStartPullStream, request,
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0 ans",)"
           R"("sequenceId":2,"peerConnectionId":"pc"}})");
  EXPECT_EQ(env_.SignalingEvents(), (Events{{64, 0}, {65, 0}}));
  EXPECT_EQ(env_.PlayResults(), (Results{{"public-1", 200}}));
  EXPECT_EQ(State(subscriber_), 3);
  auto sdps = env_.mux()->remote_sdps();
  ASSERT_EQ(sdps.size(), 1u);
  EXPECT_EQ(sdps[0].sdp, "v=0 ans");
  EXPECT_FALSE(sdps[0].incremental);
  // The record reaches the handler by position: name, id, code.
  auto records = env_.Posted(0x10002);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].params()[0].first, "callback_name");
  EXPECT_EQ(*records[0].params()[0].second->text, "OnPlayPublicStreamResult");
  EXPECT_EQ(records[0].params()[1].first, "public_stream_id");
  EXPECT_EQ(records[0].params()[2].first, "error_code");
}

TEST_F(RtcSubscriberTest, StartRequestMembers) {
  auto request = Play(subscriber_);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->connectionId, "conn-1");
  EXPECT_EQ(request->eventSessionId, PcSession(subscriber_));
  Json::Value body = request->ToJson();
  EXPECT_EQ(body["appId"].asString(), "app");
  EXPECT_EQ(body["streamId"].asString(), "public-1");
  EXPECT_EQ(body["Authorization"].asString(), "Basic YXBwOjpwdWJsaWMtMQ==");
  EXPECT_TRUE(body["audio"].asBool());
  EXPECT_TRUE(body["video"].asBool());
  EXPECT_TRUE(body["screen"].asBool());
  EXPECT_EQ(body["sdpInfo"]["type"].asString(), "offer");
  EXPECT_EQ(body["sdpInfo"]["mode"].asInt(), 1);
  EXPECT_FALSE(body["sdpInfo"].isMember("msid"));
  // The configuration the parts reported at the play options.
  EXPECT_TRUE(body["config"]["enableMediaType"]["audio"].asBool());
  EXPECT_TRUE(body["config"]["enableMediaType"]["video"].asBool());
  EXPECT_EQ(body["config"]["qualityLayer"]["spatialSubLayer"].asInt(), -1);
  EXPECT_FALSE(body["config"].isMember("fallbackOption"));
  // The parts got the options record: false, then both play flags.
  ASSERT_EQ(media_->audio_part->options.size(), 1u);
  EXPECT_FALSE(media_->audio_part->options[0].flag0);
  EXPECT_TRUE(media_->audio_part->options[0].play_audio);
  EXPECT_TRUE(media_->audio_part->options[0].play_video);
  EXPECT_EQ(media_->audio_part->options[0].last, -1);
}

// A 200 whose answer cannot be applied is no success for the application;
// the stream stays answered so that the stop still releases the pull.
TEST_F(RtcSubscriberTest, AcceptedButUnappliableAnswerIsReportedAsFailure) {
  const struct {
    const char* name;
    const char* relay;
    bool with_mux;
  } kCases[] = {
      {"offer type", R"({"type":"offer","sdp":"v=0"})", true},
      {"no type", R"({"sdp":"v=0"})", true},
      {"empty sdp", R"({"type":"answer","sdp":""})", true},
      {"no relay", "null", true},
      {"no session mux", R"({"type":"answer","sdp":"v=0"})", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<FakeRemoteStream> media;
    auto s = Make("public-9", &media, c.with_mux);
    env_.OnWorker([&] {
      s->StartPlay("public-9", "");
      // Without a mux no offer comes; hand it as the mux would.
      s->OnLocalOfferReady("public-9", "v=0 offer", 0, "success",
                           s->description()->pc_session_id);
    });
    auto request = env_.Requests("startPullStream").back();
    size_t results = env_.PlayResults().size();
    env_.Ack(kAckStartPullStream, request,
             std::string("{\"code\":200,\"relayMessage\":") + c.relay + "}");
    auto play_results = env_.PlayResults();
    ASSERT_EQ(play_results.size(), results + 1);
    EXPECT_EQ(play_results.back(),
              (std::pair<std::string, int32_t>{
                  "public-9", kPlayPublicStreamAnswerNotApplied}));
    EXPECT_EQ(State(s), 3);
    size_t stops = env_.Requests("stopPullStream").size();
    env_.OnWorker([&] {
      s->StopPlay();
      s.reset();
    });
    EXPECT_EQ(env_.Requests("stopPullStream").size(), stops + 1);
  }
}

TEST_F(RtcSubscriberTest, ServerErrorIsReportedAndTheOfferSentAgain) {
  auto request = Play(subscriber_);
  env_.Ack(kAckStartPullStream, request, R"({"code":503})");
  EXPECT_EQ(env_.PlayResults(), (Results{{"public-1", 503}}));
  EXPECT_EQ(State(subscriber_), 1);
  ASSERT_EQ(env_.DelayedDelays(), (std::vector<int64_t>{100}));
  ASSERT_TRUE(env_.RunNextDelayed());
  auto again = std::static_pointer_cast<StartPullStreamRequest>(
      env_.Requests("startPullStream").back());
  ASSERT_NE(again, request);
  EXPECT_EQ(again->sdpInfo.sdp, request->sdpInfo.sdp);
  EXPECT_EQ(again->eventSessionId, request->eventSessionId);
  EXPECT_GE(again->timestamp, request->timestamp);
}

TEST_F(RtcSubscriberTest, OtherErrorIsReportedAndNothingElseHappens) {
  auto request = Play(subscriber_);
  env_.Ack(kAckStartPullStream, request, R"({"code":404})");
  EXPECT_EQ(env_.PlayResults(), (Results{{"public-1", 404}}));
  EXPECT_EQ(State(subscriber_), 1);
  EXPECT_TRUE(env_.DelayedDelays().empty());
  EXPECT_EQ(env_.Requests().size(), 1u);
  // A second play of the same subscriber does nothing.
  env_.OnWorker([&] { subscriber_->StartPlay("public-1", ""); });
  EXPECT_EQ(env_.mux()->CountCalls("Subscribe:public-1"), 1u);
}

TEST_F(RtcSubscriberTest, StopSendsStopPullStreamOnlyWhenAnswered) {
  Play(subscriber_);
  env_.OnWorker([&] { subscriber_->StopPlay(); });
  EXPECT_TRUE(env_.Requests("stopPullStream").empty());
  EXPECT_EQ(env_.mux()->calls().back(), "Unsubscribe:public-1");
  EXPECT_EQ(media_->stops, 1);

  auto request = Play(subscriber_);
  env_.Ack(kAckStartPullStream, request,
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
  env_.OnWorker([&] { subscriber_->StopPlay(); });
  auto stops = env_.Requests("stopPullStream");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_TRUE(stops[0]->connectionId.empty());
  EXPECT_EQ(stops[0]->ToJson()["streamId"].asString(), "public-1");
  EXPECT_EQ(env_.mux()->calls().back(), "Unsubscribe:public-1");
  EXPECT_EQ(State(subscriber_), 0);
}

TEST_F(RtcSubscriberTest, LostConnectionKeepsThePlayAndRestartsOnTheNext) {
  auto request = Play(subscriber_);
  std::string first = PcSession(subscriber_);
  env_.Ack(kAckStartPullStream, request,
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
  env_.Notice(4);
  EXPECT_EQ(State(subscriber_), 0);
  EXPECT_TRUE(env_.Requests("stopPullStream").empty());
  env_.OnWorker([&] { EXPECT_TRUE(subscriber_->has_play_info()); });
  env_.Notice(3, "conn-2");
  EXPECT_EQ(State(subscriber_), 1);
  EXPECT_NE(PcSession(subscriber_), first);
  env_.OnWorker([&] { EXPECT_EQ(subscriber_->cycle(), 2); });
  // The answer of the earlier pull no longer matches.
  env_.Ack(kAckStartPullStream, request, R"({"code":200})");
  EXPECT_EQ(State(subscriber_), 1);
  EXPECT_EQ(env_.PlayResults().size(), 1u);
}

TEST_F(RtcSubscriberTest, TwoPlaysPickTheirOwnAnswers) {
  second_ = Make("public-2", &second_media_);
  auto first_request = Play(subscriber_, "public-1");
  auto second_request = Play(second_, "public-2");
  env_.Ack(kAckStartPullStream, second_request, R"({"code":404})");
  EXPECT_EQ(State(subscriber_), 1);
  EXPECT_EQ(env_.PlayResults(), (Results{{"public-2", 404}}));
  env_.Ack(kAckStartPullStream, first_request,
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
  EXPECT_EQ(State(subscriber_), 3);
  EXPECT_EQ(State(second_), 1);

  // Every living subscriber records every stop acknowledgement.
  env_.OnWorker([&] { subscriber_->StopPlay(); });
  auto stop = env_.Requests("stopPullStream").back();
  size_t before = env_.SignalingEvents().size();
  env_.Ack(kAckStopPullStream, stop, R"({"code":200})");
  Events events = env_.SignalingEvents();
  ASSERT_EQ(events.size(), before + 2);
  EXPECT_EQ(events.back(), (std::pair<int32_t, int32_t>{67, 0}));

  // Once one is destroyed, the other still hears its acknowledgements.
  env_.OnWorker([&] { subscriber_.reset(); });
  env_.Ack(kAckStopPullStream, stop, R"({"code":200})");
  EXPECT_EQ(env_.SignalingEvents().size(), before + 3);
}

TEST_F(RtcSubscriberTest, UpdateIsSentOnlyWhenFlagsOrLayerChange) {
  auto request = Play(subscriber_);
  env_.Ack(kAckStartPullStream, request,
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
  // Frame rate and priority alone change nothing.
  media_->video_part->framerate = 15;
  media_->video_part->priority = 2;
  env_.OnWorker(
      [&] { subscriber_->SetPlayOptions(PublicStreamPlayOptions()); });
  EXPECT_TRUE(env_.Requests("updatePullStream").empty());

  media_->video_part->spatial_layer = 2;
  env_.OnWorker(
      [&] { subscriber_->SetPlayOptions(PublicStreamPlayOptions()); });
  auto updates = env_.Requests("updatePullStream");
  ASSERT_EQ(updates.size(), 1u);
  Json::Value body = updates[0]->ToJson();
  EXPECT_EQ(body["config"]["qualityLayer"]["spatialLayer"].asInt(), 2);
  EXPECT_EQ(updates[0]->connectionId, "conn-1");
  env_.Ack(kAckUpdatePullStream, updates[0], R"({"code":200})");
  EXPECT_EQ(env_.SignalingEvents().back(),
            (std::pair<int32_t, int32_t>{69, 0}));

  // While still starting the change is kept but not sent.
  env_.OnWorker([&] { subscriber_->StopPlay(); });
  Play(subscriber_);
  media_->audio_part->enabled = false;
  env_.OnWorker(
      [&] { subscriber_->SetPlayOptions(PublicStreamPlayOptions()); });
  EXPECT_EQ(env_.Requests("updatePullStream").size(), 1u);
  env_.OnWorker([&] { EXPECT_FALSE(subscriber_->subscribe_config().audio); });
}

TEST_F(RtcSubscriberTest, FirstFrameRecordsCloseOncePerCycle) {
  Play(subscriber_);
  env_.OnWorker([&] {
    subscriber_->OnFirstFrame(0);
    subscriber_->OnFirstFrame(3);
    subscriber_->OnFirstFrame(2);
    subscriber_->OnFirstFrame(2);
    subscriber_->StopPlay();
  });
  std::vector<Json::Value> e = env_.FirstFrameEvents();
  // Two begins, the video frame, the audio closed at the stop.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0]["1"].asInt(), 2);
  EXPECT_EQ(e[0]["2"].asInt(), 0);
  EXPECT_EQ(e[1]["2"].asInt(), 1);
  EXPECT_EQ(e[0]["7"].asInt64(), 0);
  EXPECT_EQ(e[1]["7"].asInt64(), 0);
  EXPECT_EQ(e[2]["1"].asInt(), 3);
  EXPECT_EQ(e[2]["2"].asInt(), 1);
  EXPECT_TRUE(e[2]["8"].asBool());
  EXPECT_EQ(e[2]["15"].asString().size(), 32u);
  EXPECT_EQ(e[3]["1"].asInt(), 3);
  EXPECT_EQ(e[3]["2"].asInt(), 0);
  EXPECT_FALSE(e[3].isMember("8"));
  EXPECT_FALSE(e[3].isMember("15"));
  for (const Json::Value& v : e) {
    EXPECT_EQ(v["5"].asInt(), 7);
    EXPECT_EQ(v["3"].asInt(), 1);
    EXPECT_FALSE(v.isMember("17"));
    EXPECT_TRUE(v["18"].asBool());
    EXPECT_EQ(v["19"].asString(), "public-1");
  }
  EXPECT_GT(e[2]["7"].asInt64(), 0);
  EXPECT_EQ(media_->video_part->ends, 1);
}

TEST_F(RtcSubscriberTest, WithoutSessionMuxNoOfferButCycleBegins) {
  std::shared_ptr<FakeRemoteStream> media;
  second_ = Make("public-3", &media, false);
  env_.OnWorker([&] { second_->StartPlay("public-3", ""); });
  EXPECT_EQ(State(second_), 1);
  EXPECT_EQ(media->starts, 1);
  EXPECT_TRUE(env_.mux()->calls().empty());
  EXPECT_EQ(env_.FirstFrameEvents().size(), 2u);
  EXPECT_TRUE(env_.Requests().empty());
}

TEST_F(RtcSubscriberTest, StatsEntryIsFilledInPlace) {
  Play(subscriber_);
  StreamStatsMap stats;
  stats["public-1"].bytes = 99;
  env_.OnWorker([&] { subscriber_->FillStreamStats(&stats); });
  const StreamStatsEntry& e = stats["public-1"];
  EXPECT_EQ(e.bytes, 99);
  EXPECT_EQ(e.stream_id, "public-1");
  EXPECT_EQ(e.media_stream_id, "public-1");
  EXPECT_EQ(e.pc_session_id, PcSession(subscriber_));
  EXPECT_EQ(e.direction, 1);
  EXPECT_FALSE(e.is_screen);
  EXPECT_TRUE(e.is_active && e.audio_ready && e.video_ready);
  EXPECT_EQ(e.audio.bytes, 11);
  EXPECT_EQ(e.video.bytes, 22);
}

}  // namespace rtc_subscriber_test
}  // namespace vexo
