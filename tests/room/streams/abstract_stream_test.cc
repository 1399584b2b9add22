#include "room/streams/abstract_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/streams/stream_publisher.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace {

class StreamNegotiationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    env_.OnWorker([this] {
      room_->room_core()->SetSdpOfferStatus(0, "");
      room_->room_core()->OnConnected("c");
    });
    vexortc::UserInfo user{"me", nullptr};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("t", user, config), 0);
    env_.Drain();
    env_.Ack(kAckJoinRoom, env_.RequestsNamed("joinRoom").back(),
             R"({"code":200})");
    room_->publish();
    env_.Drain();
    publisher_ = room_->room_core()->main_publisher();
    ASSERT_NE(publisher_, nullptr);
  }
  void TearDown() override { room_->destroy(); }

  // Offer made and local SDP ready: the publish request goes out.
  std::shared_ptr<SignalingRequest> Negotiate() {
    env_.OnWorker([this] {
      ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(publisher_, 0, ""));
      ASSERT_TRUE(env_.mux()->FireLocalSdp(
          publisher_, publisher_->info()->media_stream_id, "v=0 offer",
          publisher_->GetEventSessionId(), "mux-1"));
    });
    auto publishes = env_.RequestsNamed("publish");
    return publishes.empty() ? nullptr : publishes.back();
  }
  std::string StreamEvent(const std::string& fields) {
    return "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
           "\"," + fields + "}";
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  StreamPublisher* publisher_ = nullptr;
};

TEST_F(StreamNegotiationTest, StepsRunInOrder) {
  EXPECT_EQ(publisher_->state(), 1);
  auto request = Negotiate();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->ToJson()["sdpInfo"]["sdp"].asString(), "v=0 offer");
  EXPECT_EQ(request->eventSessionId, publisher_->GetEventSessionId());
  env_.Ack(
      kAckPublish, request,
      R"({"code":200,"streamId":"srv-1","relayMessage":{"type":"incranswer",)"
      R"("sdp":"v=0 answer\r\na=ice-pwd:pw"}})");
  ASSERT_EQ(env_.mux()->remote_sdp_calls().size(), 1u);
  EXPECT_TRUE(env_.mux()->remote_sdp_calls()[0].incremental);
  EXPECT_EQ(publisher_->GetStreamId(), "srv-1");
  env_.OnWorker([this] {
    ASSERT_TRUE(
        env_.mux()->FireSetSessionDescription(publisher_, false, 0, ""));
  });
  EXPECT_EQ(publisher_->states(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(env_.RecordsOf(31).size(), 1u);  // OnStreamPublishSucceed.
  // The answer's arrival: an "incranswer" of an "up" stream.
  auto answers = env_.Telemetry("RtcRecvAnswerMessage");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(ArgInt(answers[0], 0), 0);
  EXPECT_EQ(ArgText(answers[0], 6), publisher_->GetEventSessionId());
  EXPECT_EQ(ArgText(answers[0], 4), "srv-1");
  EXPECT_EQ(ArgText(answers[0], 5), "me");
  EXPECT_EQ(ArgInt(answers[0], 9), 0);
}

TEST_F(StreamNegotiationTest, FailedOfferReturnsThePublisherToIdle) {
  const struct {
    const char* name;
    bool offer_fails;
  } kCases[] = {{"offer", true}, {"local description", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(publisher_->state(), 1);
    env_.OnWorker([&] {
      if (c.offer_fails)
        ASSERT_TRUE(
            env_.mux()->FireCreateSessionDescription(publisher_, 1, "fail"));
      else
        ASSERT_TRUE(
            env_.mux()->FireSetSessionDescription(publisher_, true, 1, "fail"));
    });
    EXPECT_EQ(publisher_->state(), 0);
    EXPECT_EQ(publisher_->states().back(), 0);
    // Start works again.
    env_.OnWorker([this] { publisher_->Start(); });
    EXPECT_EQ(publisher_->state(), 1);
  }
}

TEST_F(StreamNegotiationTest, LocalSdpOfAnotherSessionIsIgnored) {
  env_.OnWorker([this] {
    env_.mux()->FireLocalSdp(publisher_, publisher_->info()->media_stream_id,
                             "v=0", "", "m");
    env_.mux()->FireLocalSdp(publisher_, "other-stream", "v=0",
                             publisher_->GetEventSessionId(), "m");
  });
  EXPECT_EQ(publisher_->state(), 1);
  EXPECT_TRUE(env_.RequestsNamed("publish").empty());
}

TEST_F(StreamNegotiationTest, FailedRequestsAreRetriedWithGrowingWaits) {
  auto request = Negotiate();
  std::vector<int64_t> waits;
  for (int i = 0; i < 20 && request; ++i) {
    size_t before = env_.DelayedCount();
    env_.Ack(kAckPublish, request, R"({"code":503})");
    EXPECT_EQ(publisher_->state(), 2);
    if (env_.DelayedCount() == before)
      break;
    waits.push_back(env_.DelayedDelays().back());
    ASSERT_TRUE(env_.RunNextDelayed());
    request = env_.RequestsNamed("publish").back();
  }
  ASSERT_GE(waits.size(), 7u);
  EXPECT_EQ(std::vector<int64_t>(waits.begin(), waits.begin() + 7),
            (std::vector<int64_t>{200, 400, 800, 1600, 3200, 5000, 5000}));
  EXPECT_EQ(waits.size(), 17u);
  EXPECT_GT(publisher_->retry_elapsed(), 60000u);
  // Every third failure hands the code to the session mux's listener rule,
  // which acts on 414 only.
  env_.Ack(kAckPublish, request, R"({"code":414})");
  ASSERT_EQ(env_.mux()->listener_events().size(), 1u);
  EXPECT_EQ(env_.mux()->listener_events()[0],
            (std::pair<int32_t, int32_t>{7, 1}));
}

TEST_F(StreamNegotiationTest, StreamFailedEventOfAnotherSessionIsIgnored) {
  auto request = Negotiate();
  env_.Ack(
      kAckPublish, request,
      R"({"code":200,"streamId":"srv-1","relayMessage":{"type":"answer","sdp":"a"}})");
  env_.Push(kEventStreamFailed,
            StreamEvent(R"("streamId":"srv-1","type":"publish",)"
                        R"("eventSessionId":"someone-else","code":0})"));
  EXPECT_EQ(publisher_->state(), 5);
  std::string session = publisher_->GetEventSessionId();
  env_.Push(kEventStreamFailed,
            StreamEvent(R"("streamId":"srv-1","type":"publish","code":0,)"
                        R"("eventSessionId":")" +
                        session + "\""));
  // Restarted from a new offer with the same event session id.
  EXPECT_EQ(publisher_->state(), 1);
  EXPECT_EQ(publisher_->GetEventSessionId(), session);
  bool reported = false;
  for (const TelemetryCall& e : env_.Telemetry("RtcSignalingMessage"))
    reported = reported ||
               (std::to_string(ArgInt(e, 2)) == "30" && ArgInt(e, 0) == 9993);
  EXPECT_TRUE(reported);
}

// Acknowledgement telemetry: the code as reported and the body masked with
// the code after it.
TEST_F(StreamNegotiationTest, AcknowledgementTelemetryCodesAndMaskedBody) {
  const struct {
    const char* name;
    int32_t code;
    const char* stream_id;
    const char* body;
    const char* operation;
    int32_t result;
    const char* sdk_api_name;
    const char* message;
  } kCases[] = {
      {"no code", 0, "srv-1", "", "publish", 9999, "5", ""},
      {"publish without stream id", 200, "", "", "publish", 9993, "5", ""},
      {"publish with stream id", 200, "srv-1", "", "publish", 0, "5", ""},
      {"subscribe needs no stream id", 200, "", "", "subscribe", 0, "11", ""},
      {"server error", 503, "", "busy", "unsubscribe", 503, "15",
       "busy, code: 503"},
      {"secrets masked", 200, "srv-1",
       R"({"code":200,"sdp":"a=ice-pwd:hush\r\n"})", "updateSubscribe", 0, "13",
       R"({"code":200,"sdp":"a=ice-pwd:******\r\n"}, code: 200)"},
      {"unknown operation", 403, "", "", "somethingElse", 403, "34", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    env_.OnWorker([&] {
      publisher_->ReportSignalingResponse(c.code, c.stream_id, c.body,
                                          c.operation, 0);
    });
    auto events = env_.Telemetry("RtcSignalingMessage");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(ArgInt(events.back(), 0), c.result);
    EXPECT_EQ(std::to_string(ArgInt(events.back(), 2)), c.sdk_api_name);
    EXPECT_EQ(ArgText(events.back(), 1), c.message);
  }
}

// The request and answer copies in telemetry carry no ICE password; the
// request sent and the answer applied keep theirs.
TEST_F(StreamNegotiationTest, PublishTelemetryIsMasked) {
  env_.OnWorker([this] {
    ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(publisher_, 0, ""));
    ASSERT_TRUE(env_.mux()->FireLocalSdp(
        publisher_, publisher_->info()->media_stream_id,
        "v=0\r\na=ice-pwd:offerpwd\r\n", publisher_->GetEventSessionId(),
        "mux-1"));
  });
  auto request = env_.RequestsNamed("publish").back();
  EXPECT_NE(request->ToJson()["sdpInfo"]["sdp"].asString().find("offerpwd"),
            std::string::npos);
  env_.Ack(kAckPublish, request,
           R"({"code":200,"streamId":"srv-1","relayMessage":{"type":"answer",)"
           R"("sdp":"v=0\r\na=ice-pwd:answerpwd\r\n"}})");
  ASSERT_EQ(env_.mux()->remote_sdp_calls().size(), 1u);
  bool request_seen = false;
  bool ack_seen = false;
  for (const TelemetryCall& e : env_.Telemetry("RtcSignalingMessage")) {
    EXPECT_EQ(ArgText(e, 1).find("offerpwd"), std::string::npos)
        << ArgText(e, 1);
    EXPECT_EQ(ArgText(e, 1).find("answerpwd"), std::string::npos)
        << ArgText(e, 1);
    if (std::to_string(ArgInt(e, 2)) == "4") {
      request_seen = true;
      EXPECT_NE(ArgText(e, 1).find("ice-pwd:******"), std::string::npos);
    }
    if (std::to_string(ArgInt(e, 2)) == "5") {
      ack_seen = true;
      EXPECT_EQ(ArgInt(e, 0), 0);
      EXPECT_NE(ArgText(e, 1).find("ice-pwd:******"), std::string::npos);
      EXPECT_NE(ArgText(e, 1).find(", code: 200"), std::string::npos);
    }
  }
  EXPECT_TRUE(request_seen);
  EXPECT_TRUE(ack_seen);
}

TEST_F(StreamNegotiationTest, AnswerOfUnknownTypeIsDropped) {
  auto request = Negotiate();
  env_.Ack(kAckPublish, request,
           R"({"code":200,"relayMessage":{"type":"offer","sdp":"x"}})");
  EXPECT_TRUE(env_.mux()->remote_sdp_calls().empty());
  EXPECT_EQ(publisher_->state(), 4);
}

TEST(TranscodingDataTest, LayoutPayloadByteForByte) {
  std::string payload = RTCRoom::BuildLayoutDataPayload("abc");
  EXPECT_EQ(payload, std::string("\x01\x00\x00\x00\x03\x00\x00\x00"
                                 "abc",
                                 11));
  EXPECT_EQ(RTCRoom::BuildLayoutDataPayload("").size(), 8u);
}

class TranscodingThrottleTest : public StreamNegotiationTest {};

TEST_F(TranscodingThrottleTest, LayoutDataIsSentAtMostOncePer5000Ms) {
  int64_t now = 1000000;
  SetRoomClockForTesting([&now] { return now; });
  std::vector<std::string> payloads;
  MessageBus::Subscribe(
      0x1001e,
      [&payloads](const BusMessage& m) {
        auto request = std::static_pointer_cast<SignalingRequest>(
            BusMessage::GetParam(m, "request_obj"));
        payloads.push_back(request->ToJson()["msg"].asString());
      },
      "TranscodingThrottleTest", env_.engine());
  const std::string data = room_test::ImageLayoutData(env_.engine(), "task");
  room_test::RegisterLayoutPicture(env_.engine(), "task");
  std::shared_ptr<RTCRoom> core = room_->room_core();
  env_.OnWorker([&] {
    core->StartLiveTranscoding("task", room_test::kImageLayoutBody, nullptr);
    core->ScheduleTranscodingDataSend("task", "mixer");
  });
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], RTCRoom::BuildLayoutDataPayload(data));
  now += 1000;
  size_t delayed = env_.DelayedCount();
  env_.OnWorker([&] { core->ScheduleTranscodingDataSend("task", "mixer"); });
  env_.OnWorker([&] { core->ScheduleTranscodingDataSend("task", "mixer"); });
  EXPECT_EQ(payloads.size(), 1u);
  ASSERT_EQ(env_.DelayedCount(), delayed + 1);
  EXPECT_EQ(env_.DelayedDelays().back(), 4000);
  ASSERT_TRUE(env_.RunNextDelayed());
  EXPECT_EQ(payloads.size(), 2u);
  now += 5000;
  env_.OnWorker([&] { core->ScheduleTranscodingDataSend("task", "mixer"); });
  EXPECT_EQ(payloads.size(), 3u);
  MessageBus::Unsubscribe(0x1001e, "TranscodingThrottleTest", env_.engine());
}

}  // namespace
}  // namespace vexo
