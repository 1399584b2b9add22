#include "room/stream_manager/rtc_base_stream.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_request.h"
#include "room/stream_manager/rtc_publisher.h"
#include "stats/traces/room_telemetry.h"
#include "tests/room/rtc_stream_test_fixture.h"

namespace vexo {
namespace rtc_base_stream_test {

using rtc_stream_test::FakeLocalStream;
using rtc_stream_test::MakeStreamDescription;
using rtc_stream_test::StreamTestEngine;

// A publisher started on a live connection, waiting for its offer.
class RtcBaseStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_ = std::make_shared<FakeLocalStream>();
    env_.OnWorker([this] {
      publisher_ = std::make_shared<RtcPublisher>(
          env_.engine(), MakeStreamDescription("stream-1"), env_.mux());
      publisher_->SetMediaStream(media_);
      publisher_->SetConnection("conn-1", 0);
    });
  }
  void TearDown() override {
    env_.OnWorker([this] { publisher_.reset(); });
  }
  void StartAndOffer(const std::string& sdp) {
    env_.OnWorker([&] {
      if (!publisher_->has_publish_info())
        publisher_->SetPublishInfo("stream-1", "tok");
      else
        publisher_->Start();
      publisher_->OnLocalOfferReady("stream-1", sdp, 0, "success",
                                    publisher_->description()->pc_session_id);
    });
  }
  std::string PcSession() {
    std::string id;
    env_.OnWorker([&] { id = publisher_->description()->pc_session_id; });
    return id;
  }
  int32_t State() {
    int32_t state = -1;
    env_.OnWorker([&] { state = publisher_->state(); });
    return state;
  }

  StreamTestEngine env_;
  std::shared_ptr<FakeLocalStream> media_;
  std::shared_ptr<RtcPublisher> publisher_;
};

TEST_F(RtcBaseStreamTest, AuthorizationUsesBearerOrBasicOfAppAndStreamKey) {
  const struct {
    const char* token;
    const char* key;
    const char* expected;
  } kCases[] = {
      {"tok", "stream-1", "Bearer tok"},
      {"", "stream-1", "Basic YXBwOjpzdHJlYW0tMQ=="},
      {"", "s", "Basic YXBwOjpz"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key + std::string("/") + c.token);
    EXPECT_EQ(publisher_->BuildAuthorization(c.token, c.key), c.expected);
  }
}

TEST_F(RtcBaseStreamTest, ClientParamsCarryTheSdkAndCodecs) {
  ClientDeviceInfo p = publisher_->BuildClientParams();
  EXPECT_EQ(p.sdkVersion, "3.45.114");
  EXPECT_EQ(p.appId, "app");
  EXPECT_EQ(p.supportedCodecs,
            (std::vector<std::string>{"VexoVC1", "VexoVC1Scc", "H264"}));
  EXPECT_EQ(p.supportedAudioCodecs, (std::vector<std::string>{"opus"}));
  EXPECT_TRUE(p.userId.empty());
  EXPECT_TRUE(p.roomId.empty());
  Json::Value json = ClientDeviceInfo::ToJson(p);
  EXPECT_EQ(json["audioPerfProfile"].asString(), "0");
  EXPECT_FALSE(json.isMember("rtsVersion"));
}

TEST_F(RtcBaseStreamTest, AnswersAreAppliedOnlyForAnswerTypes) {
  const struct {
    const char* type;
    const char* sdp;
    bool applied;
    bool incremental;
  } kCases[] = {
      {"answer", "v=0 a", true, false}, {"incranswer", "v=0 b", true, true},
      {"offer", "v=0 c", false, false}, {"", "v=0 d", false, false},
      {"answer", "", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    size_t before = env_.mux()->remote_sdps().size();
    SignalingSdp relay;
    relay.type = c.type;
    relay.sdp = c.sdp;
    relay.peerConnectionId = "pc-9";
    relay.sequenceId = 7;
    bool applied = false;
    env_.OnWorker([&] { applied = publisher_->ApplyAnswer(relay); });
    EXPECT_EQ(applied, c.applied);
    auto sdps = env_.mux()->remote_sdps();
    ASSERT_EQ(sdps.size(), before + (c.applied ? 1 : 0));
    if (!c.applied)
      continue;
    EXPECT_EQ(sdps.back().sdp, c.sdp);
    EXPECT_EQ(sdps.back().stream_key, "stream-1");
    EXPECT_EQ(sdps.back().sequence_id, 7u);
    EXPECT_EQ(sdps.back().peer_connection_id, "pc-9");
    EXPECT_EQ(sdps.back().incremental, c.incremental);
    EXPECT_EQ(sdps.back().value_a, 0);
    EXPECT_EQ(sdps.back().value_b, 3);
  }
}

TEST_F(RtcBaseStreamTest, AnswerIsNotAppliedWithoutSessionMux) {
  std::shared_ptr<RtcPublisher> orphan;
  env_.OnWorker([&] {
    orphan = std::make_shared<RtcPublisher>(env_.engine(),
                                            MakeStreamDescription("s"),
                                            std::weak_ptr<PCSessionMux>());
    SignalingSdp relay;
    relay.type = "answer";
    relay.sdp = "v=0";
    EXPECT_FALSE(orphan->ApplyAnswer(relay));
    orphan.reset();
  });
  EXPECT_TRUE(env_.mux()->remote_sdps().empty());
}

TEST_F(RtcBaseStreamTest, ServerErrorsAreRetriedOnADoublingScheduleUntilSpent) {
  StartAndOffer("v=0 offer");
  auto request = env_.Requests("startPushStream").back();
  std::vector<int64_t> delays;
  for (int i = 0; i < 30; ++i) {
    size_t before = env_.DelayedDelays().size();
    env_.Ack(kAckStartPushStream, request, R"({"code":503})");
    if (env_.DelayedDelays().size() == before)
      break;
    delays.push_back(env_.DelayedDelays().back());
    ASSERT_TRUE(env_.RunNextDelayed());
    auto again = env_.Requests("startPushStream").back();
    ASSERT_NE(again, request);
    // The same offer under the same pc session, built anew.
    auto* start = static_cast<StartPushStreamRequest*>(again.get());
    EXPECT_EQ(start->sdpInfo.sdp, "v=0 offer");
    EXPECT_EQ(start->eventSessionId, request->eventSessionId);
    request = again;
  }
  std::vector<int64_t> expected = {100, 200, 400, 800, 1600, 3200};
  expected.resize(17, 5000);
  EXPECT_EQ(delays, expected);
  EXPECT_EQ(State(), 1);
  uint32_t total = 0;
  env_.OnWorker([&] { total = publisher_->retry_total_ms(); });
  EXPECT_EQ(total, 61300u);

  // A 200 resets the schedule: the next 5xx waits 100 ms again.
  env_.Ack(kAckStartPushStream, request, R"({"code":200})");
  EXPECT_EQ(State(), 3);
  env_.OnWorker([&] {
    EXPECT_EQ(publisher_->retry_total_ms(), 0u);
    EXPECT_EQ(publisher_->retry_delay_ms(), 100u);
  });
}

TEST_F(RtcBaseStreamTest, RetryScheduledBeforeDestructionDoesNothing) {
  StartAndOffer("v=0");
  auto request = env_.Requests("startPushStream").back();
  env_.Ack(kAckStartPushStream, request, R"({"code":500})");
  ASSERT_EQ(env_.DelayedDelays(), (std::vector<int64_t>{100}));
  size_t sent = env_.Requests().size();
  env_.OnWorker([this] { publisher_.reset(); });
  ASSERT_TRUE(env_.RunNextDelayed());
  EXPECT_EQ(env_.Requests().size(), sent);
}

TEST_F(RtcBaseStreamTest, OfferOfAnEarlierStartIsDropped) {
  env_.OnWorker([&] { publisher_->SetPublishInfo("stream-1", ""); });
  env_.OnWorker([&] {
    publisher_->OnLocalOfferReady("stream-1", "v=0", 0, "success",
                                  "earlier-session");
  });
  EXPECT_TRUE(env_.Requests().empty());
  EXPECT_EQ(env_.mux()->session_keys(),
            (std::vector<std::string>{PcSession()}));
}

TEST_F(RtcBaseStreamTest, ConnectionNoticesStopAndRestartTheStream) {
  StartAndOffer("v=0");
  env_.Ack(kAckStartPushStream, env_.Requests("startPushStream").back(),
           R"({"code":200})");
  ASSERT_EQ(State(), 3);
  std::string first_session = PcSession();

  // The same connection id changes nothing.
  env_.Notice(2, "conn-1");
  EXPECT_EQ(State(), 3);
  // A new connection id while answered: stored, but Start does nothing.
  env_.Notice(3, "conn-2");
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(PcSession(), first_session);

  // Interrupted: idle first, so the stop sends nothing.
  env_.Notice(4);
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(env_.Requests("stopPushStream").empty());
  EXPECT_EQ(env_.mux()->CountCalls("Unpublish:stream-1"), 1u);
  env_.OnWorker([&] { EXPECT_EQ(publisher_->no_connection(), 1u); });

  // A notice without conn_id, and an unknown notice, are ignored.
  env_.Notice(2);
  env_.Notice(7, "conn-9");
  EXPECT_EQ(State(), 0);

  // The next connection restarts under a new pc session id.
  env_.Notice(2, "conn-3");
  EXPECT_EQ(State(), 1);
  EXPECT_NE(PcSession(), first_session);
  EXPECT_EQ(env_.mux()->CountCalls("Publish:stream-1"), 2u);
  env_.OnWorker([&] {
    EXPECT_EQ(publisher_->connection_id(), "conn-3");
    EXPECT_EQ(publisher_->no_connection(), 0u);
  });
}

TEST_F(RtcBaseStreamTest, TelemetryEntryLivesWithTheStream) {
  std::string key;
  env_.OnWorker([&] { key = publisher_->telemetry_key(); });
  std::string session;
  env_.OnWorker([&] { session = publisher_->session_id(); });
  EXPECT_EQ(session.size(), 32u);
  EXPECT_EQ(key, "stream-1_" + session);
  TelemetryRoomIdentity identity;
  ASSERT_TRUE(GetTelemetryRoom(env_.engine(), key, &identity));
  EXPECT_EQ(identity.room_id, "stream-1");
  EXPECT_EQ(identity.session_id, session);
  env_.OnWorker([&] { publisher_.reset(); });
  EXPECT_FALSE(HasTelemetryRoom(env_.engine(), key));
}

TEST_F(RtcBaseStreamTest, OfferAndDescriptionResultsAreReported) {
  StartAndOffer("v=0");
  env_.OnWorker([&] {
    publisher_->OnCreateOfferResult("stream-1", 0, "success");
    publisher_->OnCreateOfferResult("stream-1", 1, "failed");
    publisher_->OnSetDescriptionResult(1, "stream-1", 0, "success");
    publisher_->OnSetDescriptionResult(0, "stream-1", 1, "failed");
  });
  auto offers = env_.Telemetry("RtcCreateOfferMessage");
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(ArgInt(offers[0], 0), 0);
  EXPECT_EQ(ArgInt(offers[1], 0), 9999);
  EXPECT_EQ(ArgText(offers[0], 4), PcSession());
  auto descriptions = env_.Telemetry("RtcSetDescriptionMessage");
  ASSERT_EQ(descriptions.size(), 2u);
  // The local flag, then the code.
  EXPECT_EQ(ArgInt(descriptions[0], 2), 1);
  EXPECT_EQ(ArgInt(descriptions[0], 0), 0);
  EXPECT_EQ(ArgInt(descriptions[1], 2), 0);
  EXPECT_EQ(ArgInt(descriptions[1], 0), 9999);
  // Failures change no state.
  EXPECT_EQ(State(), 1);
}

// A handler running on another thread finishes before destruction goes on,
// and deliveries after it do nothing; other objects keep their handlers.
TEST_F(RtcBaseStreamTest, DestructionRemovesOnlyTheStreamsOwnHandlers) {
  std::shared_ptr<RtcPublisher> other;
  env_.OnWorker([&] {
    other = std::make_shared<RtcPublisher>(
        env_.engine(), MakeStreamDescription("stream-2"), env_.mux());
    other->SetConnection("conn-1", 0);
    other->SetPublishInfo("stream-2", "");
    other->OnLocalOfferReady("stream-2", "v=0", 0, "success",
                             other->description()->pc_session_id);
  });
  auto request = env_.Requests("startPushStream").back();
  env_.OnWorker([this] { publisher_.reset(); });
  env_.Ack(kAckStartPushStream, request, R"({"code":200})");
  env_.OnWorker([&] {
    EXPECT_EQ(other->state(), 3);
    other.reset();
  });
}

TEST_F(RtcBaseStreamTest, TaskQueuedBeforeDestructionRunsNothingAfter) {
  StartAndOffer("v=0");
  auto request = env_.Requests("startPushStream").back();
  // Hold the worker queue while the acknowledgement is posted, destroy the
  // publisher behind it, then let the queue go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::shared_ptr<TaskQueue> worker = env_.engine().GetWorkerQueue().lock();
  ASSERT_NE(worker, nullptr);
  worker->PostTask(VEXO_FROM_HERE, [released] { released.wait(); });
  std::shared_ptr<SignalingAck> ack =
      ParseSignalingAck(kAckStartPushStream, "{\"code\":200}", 12);
  BusMessage m(0x1000d, VEXO_FROM_HERE);
  m.AddParam("ack_name", std::make_shared<BusParam>(
                             ack, std::make_shared<std::string>("Obj")));
  m.AddParam("request_obj", std::make_shared<BusParam>(
                                request, std::make_shared<std::string>("Obj")));
  m.Post(env_.engine());
  std::weak_ptr<RtcPublisher> weak = publisher_;
  worker->PostTask(VEXO_FROM_HERE, [this] { publisher_.reset(); });
  release.set_value();
  env_.Drain();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(env_.mux()->remote_sdps().empty());
}

}  // namespace rtc_base_stream_test
}  // namespace vexo
