#include "room/stream_manager/rtc_publisher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_request.h"
#include "tests/room/rtc_stream_test_fixture.h"

namespace vexo {
namespace rtc_publisher_test {

using rtc_stream_test::FakeLocalStream;
using rtc_stream_test::MakeStreamDescription;
using rtc_stream_test::StreamTestEngine;

class CountingSink : public RtcStreamEventSink {
 public:
  void OnStreamPushedByOther() override { ++calls; }
  int calls = 0;
};

constexpr char kOffer[] =
    "v=0\r\na=ice-pwd:secretpwd\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
    "inline:KEYKEYKEY\r\n";

class RtcPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_ = std::make_shared<FakeLocalStream>();
    env_.OnWorker([this] {
      publisher_ = std::make_shared<RtcPublisher>(
          env_.engine(), MakeStreamDescription("stream-1"), env_.mux());
      publisher_->SetMediaStream(media_);
      publisher_->SetEventSink(&sink_);
      publisher_->SetConnection("conn-1", 0);
    });
  }
  void TearDown() override {
    env_.OnWorker([this] { publisher_.reset(); });
  }
  // Starts with the pair and hands the offer; returns the start request.
  std::shared_ptr<StartPushStreamRequest> StartWithOffer(
      const std::string& token = "tok") {
    env_.OnWorker([&] {
      publisher_->SetPublishInfo("stream-1", token);
      publisher_->OnLocalOfferReady("stream-1", kOffer, 0, "success",
                                    publisher_->description()->pc_session_id);
    });
    auto requests = env_.Requests("startPushStream");
    return requests.empty() ? nullptr
                            : std::static_pointer_cast<StartPushStreamRequest>(
                                  requests.back());
  }
  void Answer(const std::shared_ptr<SignalingRequest>& request) {
    env_.Ack(kAckStartPushStream, request,
             R"({"code":200,"eventSessionId":"x","relayMessage":)"
             R"({"type":"incranswer","sdp":"v=0 answer","sequenceId":4,)"
             R"("peerConnectionId":"pc-1"}})");
  }
  int32_t State() {
    int32_t state = -1;
    env_.OnWorker([&] { state = publisher_->state(); });
    return state;
  }

  StreamTestEngine env_;
  std::shared_ptr<FakeLocalStream> media_;
  std::shared_ptr<RtcPublisher> publisher_;
  CountingSink sink_;
};

TEST_F(RtcPublisherTest, StartPublishesAndSendsTheOfferInStartPushStream) {
  auto request = StartWithOffer();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(media_->starts, 1);
  std::string pc_session;
  env_.OnWorker([&] { pc_session = publisher_->description()->pc_session_id; });
  EXPECT_EQ(pc_session.size(), 32u);
  EXPECT_EQ(env_.mux()->calls(),
            (std::vector<std::string>{"Publish:stream-1"}));
  EXPECT_EQ(env_.mux()->session_keys(), (std::vector<std::string>{pc_session}));

  EXPECT_EQ(request->connectionId, "conn-1");
  EXPECT_EQ(request->eventSessionId, pc_session);
  Json::Value body = request->ToJson();
  EXPECT_EQ(body["appId"].asString(), "app");
  EXPECT_EQ(body["streamId"].asString(), "stream-1");
  EXPECT_EQ(body["Authorization"].asString(), "Bearer tok");
  EXPECT_EQ(body["sdpInfo"]["sdp"].asString(), kOffer);
  EXPECT_EQ(body["sdpInfo"]["type"].asString(), "offer");
  EXPECT_EQ(body["sdpInfo"]["mode"].asInt(), 1);
  EXPECT_FALSE(body["sdpInfo"].isMember("msid"));
  EXPECT_TRUE(body["audio"].asBool());
  EXPECT_TRUE(body["video"].asBool());
  EXPECT_TRUE(body["screen"].asBool());
  EXPECT_GT(body["timestamp"].asInt64(), 0);
  EXPECT_EQ(body["params"]["sdkVersion"].asString(), "3.45.114");
  EXPECT_EQ(body["roomId"].asString(), "");
  EXPECT_EQ(body["sessionId"].asString(), "");
  EXPECT_TRUE(request->attributes.audiostream);
  EXPECT_TRUE(request->attributes.videostream);

  // The telemetry copy is masked; the sent request is not.
  auto events = env_.Telemetry("RtcSignalingMessage");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::to_string(ArgInt(events[0], 2)), "60");
  EXPECT_EQ(ArgInt(events[0], 0), 0);
  EXPECT_NE(ArgText(events[0], 1).find("Bearer ******"), std::string::npos);
  EXPECT_EQ(ArgText(events[0], 1).find("tok\""), std::string::npos);
  EXPECT_EQ(ArgText(events[0], 1).find("secretpwd"), std::string::npos);
  EXPECT_EQ(ArgText(events[0], 1).find("KEYKEYKEY"), std::string::npos);
  EXPECT_EQ(ArgText(events[0], 1).find("Authorization\":\"Bearer tok"),
            std::string::npos);
}

TEST_F(RtcPublisherTest, SecondPublishInfoKeepsTheFirstAndStartsOnce) {
  env_.OnWorker([&] {
    publisher_->SetPublishInfo("stream-1", "first");
    publisher_->SetPublishInfo("stream-1", "second");
    publisher_->OnLocalOfferReady("stream-1", "v=0", 0, "success",
                                  publisher_->description()->pc_session_id);
  });
  EXPECT_EQ(env_.mux()->CountCalls("Publish:stream-1"), 1u);
  auto request = std::static_pointer_cast<StartPushStreamRequest>(
      env_.Requests("startPushStream").back());
  EXPECT_EQ(request->Authorization, "Bearer first");
}

TEST_F(RtcPublisherTest, WithoutConnectionNothingStartsUntilANewConnection) {
  env_.OnWorker([&] {
    publisher_->SetConnection("", 1);
    publisher_->SetPublishInfo("stream-1", "");
  });
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(env_.mux()->calls().empty());
  env_.Notice(2, "conn-7");
  EXPECT_EQ(State(), 1);
  env_.OnWorker([&] {
    publisher_->OnLocalOfferReady("stream-1", "v=0", 0, "success",
                                  publisher_->description()->pc_session_id);
  });
  auto requests = env_.Requests("startPushStream");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->connectionId, "conn-7");
  EXPECT_EQ(
      static_cast<StartPushStreamRequest*>(requests[0].get())->Authorization,
      "Basic YXBwOjpzdHJlYW0tMQ==");
}

TEST_F(RtcPublisherTest, RequestBuiltWithoutConnectionIsDroppedAfterTelemetry) {
  env_.OnWorker([&] {
    publisher_->SetPublishInfo("stream-1", "");
    publisher_->SetConnection("", 1);
    publisher_->OnLocalOfferReady("stream-1", "v=0", 0, "success",
                                  publisher_->description()->pc_session_id);
  });
  EXPECT_TRUE(env_.Requests().empty());
  EXPECT_EQ(env_.SignalingEvents(),
            (std::vector<std::pair<int32_t, int32_t>>{{60, 0}}));
}

TEST_F(RtcPublisherTest, AnswersByCode) {
  const struct {
    int code;
    int32_t state;
    size_t remote_sdps;
    size_t retries;
    int32_t telemetry_code;
  } kCases[] = {
      {200, 3, 1, 0, 0},
      {404, 1, 0, 0, 404},
      {599, 1, 0, 1, 599},
      {600, 1, 0, 0, 600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    env_.OnWorker([&] {
      publisher_->ClearPublishInfo();
      publisher_.reset();
      publisher_ = std::make_shared<RtcPublisher>(
          env_.engine(), MakeStreamDescription("stream-1"), env_.mux());
      publisher_->SetConnection("conn-1", 0);
    });
    size_t sdps = env_.mux()->remote_sdps().size();
    size_t delayed = env_.DelayedDelays().size();
    auto request = StartWithOffer();
    env_.Ack(kAckStartPushStream, request,
             "{\"code\":" + std::to_string(c.code) +
                 ",\"relayMessage\":{\"type\":\"answer\",\"sdp\":\"v=0\"}}");
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(env_.mux()->remote_sdps().size(), sdps + c.remote_sdps);
    EXPECT_EQ(env_.DelayedDelays().size(), delayed + c.retries);
    EXPECT_EQ(env_.SignalingEvents().back(),
              (std::pair<int32_t, int32_t>{61, c.telemetry_code}));
  }
}

TEST_F(RtcPublisherTest, IncrementalAnswerIsAppliedIncrementally) {
  Answer(StartWithOffer());
  EXPECT_EQ(State(), 3);
  auto sdps = env_.mux()->remote_sdps();
  ASSERT_EQ(sdps.size(), 1u);
  EXPECT_TRUE(sdps[0].incremental);
  EXPECT_EQ(sdps[0].sequence_id, 4u);
  EXPECT_EQ(sdps[0].peer_connection_id, "pc-1");
}

TEST_F(RtcPublisherTest, AnswerOfAnotherPcSessionChangesNothing) {
  auto request = StartWithOffer();
  auto stale = std::make_shared<StartPushStreamRequest>();
  stale->eventSessionId = "another-session";
  stale->streamId = "stream-1";
  Answer(stale);
  EXPECT_EQ(State(), 1);
  EXPECT_TRUE(env_.mux()->remote_sdps().empty());
  // Only the request's own event is there.
  EXPECT_EQ(env_.SignalingEvents().size(), 1u);
}

TEST_F(RtcPublisherTest, ClearPublishInfoSendsStopOnlyWhenAnswered) {
  StartWithOffer();
  env_.OnWorker([&] { publisher_->ClearPublishInfo(); });
  EXPECT_TRUE(env_.Requests("stopPushStream").empty());
  EXPECT_EQ(media_->stops, 1);
  EXPECT_EQ(env_.mux()->CountCalls("Unpublish:stream-1"), 1u);
  // Without the pair a new connection does not restart it.
  env_.Notice(2, "conn-2");
  EXPECT_EQ(State(), 0);

  env_.OnWorker([&] { publisher_->SetConnection("conn-1", 0); });
  Answer(StartWithOffer());
  ASSERT_EQ(State(), 3);
  env_.OnWorker([&] { publisher_->ClearPublishInfo(); });
  auto stops = env_.Requests("stopPushStream");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_TRUE(stops[0]->connectionId.empty());
  Json::Value body = stops[0]->ToJson();
  EXPECT_EQ(body["appId"].asString(), "app");
  EXPECT_EQ(body["streamId"].asString(), "stream-1");
  EXPECT_EQ(State(), 0);
  // Its acknowledgement is recorded whatever the session.
  env_.Ack(kAckStopPushStream, stops[0], R"({"code":500})");
  EXPECT_EQ(env_.SignalingEvents().back(),
            (std::pair<int32_t, int32_t>{63, 500}));
}

TEST_F(RtcPublisherTest, PushedByOtherStopsOnlyItsOwnStreamWithoutStopRequest) {
  Answer(StartWithOffer());
  ASSERT_EQ(State(), 3);
  env_.Push(kEventStreamPushedByOther, R"({"streamId":"stream-2"})");
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(sink_.calls, 0);

  env_.Push(kEventStreamPushedByOther,
            R"({"streamId":"stream-1","token":"secret-token"})");
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(sink_.calls, 1);
  EXPECT_TRUE(env_.Requests("stopPushStream").empty());
  auto events = env_.Telemetry("RtcSignalingMessage");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(std::to_string(ArgInt(events.back(), 2)), "70");
  EXPECT_EQ(ArgText(events.back(), 1).find("secret-token"), std::string::npos);
}

TEST_F(RtcPublisherTest, FirstFrameCyclesCarryThePreviousStartTime) {
  StartWithOffer();
  env_.OnWorker([&] { publisher_->OnFirstFrame(1); });
  env_.OnWorker([&] { publisher_->OnFirstFrame(1); });  // Already closed.
  env_.OnWorker([&] { publisher_->OnFirstFrame(3); });  // Not a kind.
  env_.Notice(4);
  env_.Notice(2, "conn-2");
  std::vector<Json::Value> events = env_.FirstFrameEvents();
  // Cycle 1: two begins, audio sent, video closed at the stop.
  // Cycle 2: two begins.
  ASSERT_EQ(events.size(), 6u);
  const struct {
    int event_type;
    int media_type;
    int cycle;
    bool has_flag8;
    bool flag8;
    bool has_pc_session;
  } kExpected[] = {
      {0, 0, 1, false, false, false}, {0, 1, 1, false, false, false},
      {1, 0, 1, true, true, true},    {1, 1, 1, true, false, false},
      {0, 0, 2, false, false, false}, {0, 1, 2, false, false, false},
  };
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const Json::Value& e = events[i];
    EXPECT_EQ(e["1"].asInt(), kExpected[i].event_type);
    EXPECT_EQ(e["2"].asInt(), kExpected[i].media_type);
    EXPECT_EQ(e["3"].asInt(), kExpected[i].cycle);
    EXPECT_EQ(e["5"].asInt(), 5);
    EXPECT_EQ(e.isMember("8"), kExpected[i].has_flag8);
    if (kExpected[i].has_flag8) {
      EXPECT_EQ(e["8"].asBool(), kExpected[i].flag8);
    }
    EXPECT_EQ(e.isMember("15"), kExpected[i].has_pc_session);
    EXPECT_EQ(e["17"].asInt(), 2);
    EXPECT_TRUE(e["18"].asBool());
    EXPECT_EQ(e["19"].asString(), "stream-1");
  }
  // The first begins carry 0; cycle 2's begins carry cycle 1's start time,
  // which its closing records carried too.
  EXPECT_EQ(events[0]["7"].asInt64(), 0);
  int64_t first_start = events[2]["7"].asInt64();
  EXPECT_GT(first_start, 0);
  EXPECT_EQ(events[3]["7"].asInt64(), first_start);
  EXPECT_EQ(events[4]["7"].asInt64(), first_start);
  EXPECT_EQ(events[5]["7"].asInt64(), first_start);
  // The parts heard of both cycles.
  ASSERT_EQ(media_->audio_part->begins.size(), 2u);
  EXPECT_EQ(media_->audio_part->begins[1].first, 2);
  EXPECT_EQ(media_->audio_part->begins[0].second, first_start);
  EXPECT_EQ(media_->video_part->begins[0].second, 0);
  EXPECT_EQ(media_->audio_part->ends, 1);
}

TEST_F(RtcPublisherTest, StatsEntryIsAddedOnceUnderTheStreamKey) {
  media_->audio_part->ready = true;
  env_.OnWorker([&] {
    publisher_->description()->user_id = "user-4";
    publisher_->description()->room_id = "room-5";
    publisher_->description()->stream_uuid = "random-7";
    publisher_->description()->stream_index = 1;
  });
  StartWithOffer();
  StreamStatsMap stats;
  env_.OnWorker([&] { publisher_->FillStats(&stats); });
  ASSERT_EQ(stats.count("stream-1"), 1u);
  const StreamStatsEntry& e = stats["stream-1"];
  EXPECT_EQ(e.room_id, "room-5");
  EXPECT_EQ(e.user_id, "user-4");
  EXPECT_EQ(e.stream_id, "stream-1");
  EXPECT_EQ(e.media_stream_id, "stream-1");
  EXPECT_EQ(e.stream_user_id, "user-4");
  EXPECT_EQ(e.pc_session_id.size(), 32u);
  EXPECT_EQ(e.stream_uuid, "random-7");
  EXPECT_EQ(e.direction, 0);
  EXPECT_TRUE(e.is_screen);
  EXPECT_TRUE(e.is_active);
  EXPECT_TRUE(e.audio_ready);
  EXPECT_FALSE(e.video_ready);
  EXPECT_EQ(e.stream_kind, 3);

  StreamStatsMap held;
  held["stream-1"].room_id = "kept";
  env_.OnWorker([&] { publisher_->FillStats(&held); });
  EXPECT_EQ(held["stream-1"].room_id, "kept");
}

TEST_F(RtcPublisherTest, MediaStateReportsResultFlag) {
  StartWithOffer();
  env_.OnWorker([&] {
    publisher_->OnMediaStateReport(1);
    publisher_->OnMediaStateReport(2);
  });
  auto events = env_.Telemetry("RtcPublishMessage");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::to_string(ArgInt(events[0], 7)), "0");
  EXPECT_EQ(std::to_string(ArgInt(events[1], 7)), "1");
  EXPECT_EQ(ArgText(events[0], 2), "stream-1");
}

}  // namespace rtc_publisher_test
}  // namespace vexo
