#include "room/streams/stream_publisher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/tracks/nbr_track_event_relay.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/room/room_test_fixture.h"
#include "tests/room/scripted_peer_connection.h"
#include "tests/room/streams/room_video_track_doubles.h"

namespace vexo {
namespace stream_publisher_test {

using room_test::ParamValue;

TEST(PublishSourceSsrcsTest, ChoosesTheAnnouncedSsrcs) {
  const std::string kAudio =
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=ssrc:11 msid:ms track-a\r\n";
  const struct {
    const char* name;
    std::string sdp;
    uint32_t audio, audio_rtx, video, video_rtx;
  } kCases[] = {
      {"empty", "", 0, 0, 0, 0},
      {"audio only", kAudio, 11, 0, 0, 0},
      {"simulcast wins",
       kAudio + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                "a=ssrc-group:FID 21 22\r\n"
                "a=ssrc-group:FID 31 32\r\n"
                "a=ssrc-group:SIM 31 41\r\n"
                "a=ssrc:21 msid:ms track-v\r\n"
                "a=ssrc:31 msid:ms track-v\r\n",
       11, 0, 31, 32},
      {"first with retransmission",
       kAudio + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                "a=ssrc:20 msid:ms track-v\r\n"
                "a=ssrc:21 msid:ms track-v\r\n"
                "a=ssrc-group:FID 21 22\r\n",
       11, 0, 21, 22},
      {"first video",
       "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
       "a=ssrc:20 msid:ms track-v\n"
       "a=ssrc:21 msid:ms track-v\n",
       0, 0, 20, 0},
      {"another stream's lines and short lines are skipped",
       "m=audio 9 RTP 111\r\n"
       "a=ssrc:12 msid:other track-a\r\n"
       "a=ssrc:13 cname:x\r\n"
       "a=ssrc-group:FID 13\r\n"
       "a=ssrc:99999999999 msid:ms t\r\n"
       "a=ssrc:14 msid:ms track-a\r\n"
       "a=ssrc-group:FID 14 15\r\n",
       14, 15, 0, 0},
      {"lines before any section are audio",
       "a=ssrc:5 msid:ms t\r\na=ssrc-group:FID 5 6\r\n", 5, 6, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SourceSsrcs s = ParsePublishSourceSsrcs(c.sdp, "ms");
    EXPECT_EQ(s.audio, c.audio);
    EXPECT_EQ(s.audioRtx, c.audio_rtx);
    EXPECT_EQ(s.video, c.video);
    EXPECT_EQ(s.videoRtx, c.video_rtx);
    EXPECT_EQ(s.sourceKind, "ssrc");
  }
}

class StreamPublisherTest : public ::testing::Test {
 protected:
  // The typed publish failures the engine's telemetry writer recorded.
  std::vector<TelemetryCall> PublishFailures() {
    std::vector<TelemetryCall> found;
    if (std::shared_ptr<RecordingTelemetryEventWriter> recorder =
            GetTelemetryRecorder(env_.engine())) {
      for (const TelemetryCall& call : recorder->Calls()) {
        if (call.operation == "WriteRtcPublishFail")
          found.push_back(call);
      }
    }
    return found;
  }
  void SetUp() override {
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    env_.OnWorker([this] {
      core()->SetSdpOfferStatus(0, "");
      core()->OnConnected("c");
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
    publisher_ = core()->main_publisher();
    ASSERT_NE(publisher_, nullptr);
    MessageBus::Subscribe(
        roomparam::kEngineApiType,
        [this](const BusMessage& m) {
          std::lock_guard<std::mutex> lock(mutex_);
          api_calls_.push_back(m);
        },
        "StreamPublisherTest", env_.engine());
  }
  void TearDown() override {
    MessageBus::Unsubscribe(roomparam::kEngineApiType, "StreamPublisherTest",
                            env_.engine());
    room_->destroy();
  }
  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }

  std::shared_ptr<SignalingRequest> Negotiate(const std::string& sdp) {
    env_.OnWorker([&] {
      ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(publisher_, 0, ""));
      ASSERT_TRUE(env_.mux()->FireLocalSdp(
          publisher_, publisher_->info()->media_stream_id, sdp,
          publisher_->GetEventSessionId(), "mux-1"));
    });
    auto publishes = env_.RequestsNamed("publish");
    return publishes.empty() ? nullptr : publishes.back();
  }
  // Negotiated and acknowledged with the stream id "srv-1".
  void Publish() {
    auto request = Negotiate("v=0 offer");
    ASSERT_NE(request, nullptr);
    env_.Ack(kAckPublish, request, R"({"code":200,"streamId":"srv-1"})");
    ASSERT_EQ(publisher_->state(), 4);
    env_.ClearRecords();
  }
  // The publication's audio send observer, as the media engine's audio
  // send track hands it its events.
  nbr::NBRTrackEventObserver* AudioSendEvents() {
    return publisher_->audio_send_relay();
  }
  // One send-track event of `kind`, as the media engine's event thread
  // hands it over; the worker then runs what it posted.
  void SendEvent(nbr::NBRTrackEventObserver* relay, int32_t kind) {
    auto event = std::make_unique<nbr::NBRTrackEvent>(kind, 1000);
    event->short_value = 1;
    relay->OnEvent(1, std::move(event));
    env_.Drain();
  }
  // The publish first-frame records: the video flag of each.
  std::vector<int32_t> FirstFrameKinds() {
    std::vector<int32_t> video;
    if (std::shared_ptr<RecordingTelemetryEventWriter> recorder =
            GetTelemetryRecorder(env_.engine())) {
      for (const TelemetryCall& call : recorder->CallsOf("WriteRtcPublish")) {
        if (publisher_)
          EXPECT_EQ(std::any_cast<std::string>(call.args.at(5)),
                    publisher_->GetEventSessionId());
        video.push_back(std::any_cast<int32_t>(call.args.at(7)));
      }
    }
    return video;
  }
  // The result state of the room's main publish stream stat.
  int32_t PublishResult() {
    std::shared_ptr<FailReportManager> reports =
        env_.rooms()->GetFailReportManager().lock();
    if (!reports)
      return -1;
    for (const PublishResultRecord& r : reports->publish_streams()) {
      if (!r.is_screen && r.room_id == "room-1")
        return r.result_state;
    }
    return -1;
  }
  std::vector<int32_t> IntsOf(int32_t callback, size_t position) {
    std::vector<int32_t> values;
    for (const BusMessage& m : env_.RecordsOf(callback))
      values.push_back(*ParamValue<int32_t>(m, position));
    return values;
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  StreamPublisher* publisher_ = nullptr;
  std::mutex mutex_;
  std::vector<BusMessage> api_calls_;
};

TEST_F(StreamPublisherTest, PublishRequestBody) {
  std::string ms = publisher_->info()->media_stream_id;
  auto request = Negotiate("m=video 9 RTP 96\r\na=ssrc:77 msid:" + ms +
                           " v\r\na=ssrc-group:FID 77 78\r\n");
  ASSERT_NE(request, nullptr);
  Json::Value body = request->ToJson();
  EXPECT_TRUE(body["data"].asBool());
  EXPECT_TRUE(body["audio"].asBool());
  EXPECT_EQ(body["state"].asString(), "relay");
  EXPECT_FALSE(body.isMember("streamId"));
  EXPECT_EQ(body["sdpInfo"]["msid"].asString(), ms);
  EXPECT_EQ(body["sdpInfo"]["mode"].asInt(), 1);
  EXPECT_EQ(body["initStreamId"].asString(), ms);
  const Json::Value& ssrcs = body["attributes"]["sourceSSRCs"];
  EXPECT_EQ(ssrcs["video"][0].asUInt(), 77u);
  EXPECT_EQ(ssrcs["videoRtx"][0].asUInt(), 78u);
  EXPECT_EQ(ssrcs["audio"].asUInt(), 0u);
  EXPECT_FALSE(body["attributes"].isMember("streamFlag"));
}

TEST_F(StreamPublisherTest, AcknowledgementOfAnotherEventSessionIsIgnored) {
  auto request = Negotiate("v=0 offer");
  ASSERT_NE(request, nullptr);
  std::string real = request->eventSessionId;
  request->eventSessionId = "someone-else";
  env_.OnWorker([&] {
    PublishAck ack;
    ack.code = 200;
    ack.streamId = "srv-9";
    publisher_->OnSignalingPublishAck(ack, *request);
  });
  EXPECT_EQ(publisher_->state(), 3);
  EXPECT_EQ(publisher_->GetStreamId(), "");
  request->eventSessionId = real;
}

TEST_F(StreamPublisherTest, AcknowledgementCodesBecomeRoomCallbacks) {
  const struct {
    int32_t code;
    int32_t warning;
    int32_t error;
  } kCases[] = {{403, 0, -1002}, {414, -2007, 0}, {503, -2002, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    env_.ClearRecords();
    auto request = Negotiate("v=0 offer");
    ASSERT_NE(request, nullptr);
    env_.Ack(kAckPublish, request, "{\"code\":" + std::to_string(c.code) + "}");
    EXPECT_EQ(IntsOf(kOnWarning, 4), c.warning ? std::vector<int32_t>{c.warning}
                                               : std::vector<int32_t>{});
    EXPECT_EQ(IntsOf(kOnError, 4),
              c.error ? std::vector<int32_t>{c.error} : std::vector<int32_t>{});
    EXPECT_EQ(IntsOf(kOnStreamStateChanged, 6),
              std::vector<int32_t>{c.warning ? c.warning : c.error});
    // A fresh publisher for the next code.
    room_->unpublish();
    env_.Drain();
    room_->publish();
    env_.Drain();
    publisher_ = core()->main_publisher();
    ASSERT_NE(publisher_, nullptr);
  }
}

TEST_F(StreamPublisherTest, RefusedPublicationIsDroppedWithoutUnpublish) {
  auto request = Negotiate("v=0 offer");
  ASSERT_NE(request, nullptr);
  env_.ClearRecords();
  env_.signaling()->ClearRequests();
  env_.Ack(kAckPublish, request, R"({"code":427,"streamId":"srv-1"})");
  env_.Drain();
  EXPECT_EQ(IntsOf(kOnError, 4), std::vector<int32_t>{-1080});
  EXPECT_EQ(core()->main_publisher(), nullptr);
  EXPECT_TRUE(env_.RequestsNamed("unpublish").empty());
}

TEST_F(StreamPublisherTest, AttributesChangedWhilePublishingGoOutAfterTheAck) {
  auto request = Negotiate("v=0 offer");
  ASSERT_NE(request, nullptr);
  env_.OnWorker([this] { publisher_->SetStreamFlags(true, false); });
  EXPECT_TRUE(publisher_->attributes_pending());
  EXPECT_TRUE(env_.RequestsNamed("updateStreamAttributes").empty());
  env_.Ack(kAckPublish, request, R"({"code":200,"streamId":"srv-1"})");
  auto updates = env_.RequestsNamed("updateStreamAttributes");
  ASSERT_EQ(updates.size(), 1u);
  Json::Value body = updates[0]->ToJson();
  EXPECT_EQ(body["streamId"].asString(), "srv-1");
  EXPECT_FALSE(body["attributes"]["videostream"].asBool());
  EXPECT_FALSE(publisher_->attributes_pending());

  // Once acknowledged a change goes out at once; the same value does not.
  env_.OnWorker([this] { publisher_->SetAudioSyncClientId("sync-user"); });
  env_.OnWorker([this] { publisher_->SetAudioSyncClientId("sync-user"); });
  updates = env_.RequestsNamed("updateStreamAttributes");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1]->ToJson()["attributes"]["audioSyncClientId"].asString(),
            "sync-user");
}

TEST_F(StreamPublisherTest, ChannelChangeAfterThePublication) {
  Publish();
  env_.OnWorker([this] { publisher_->SetChannelName("main"); });
  env_.OnWorker([this] { publisher_->SetChannelName("main"); });
  auto updates = env_.RequestsNamed("updatePublishStreamChannel");
  ASSERT_EQ(updates.size(), 1u);
  Json::Value body = updates[0]->ToJson();
  EXPECT_EQ(body["pubChannel"].asString(), "main");
  EXPECT_EQ(body["streamId"].asString(), "srv-1");
}

TEST_F(StreamPublisherTest, RefusedVideoAttributesMuteTheLocalVideo) {
  Publish();
  env_.OnWorker([this] { publisher_->SetStreamFlags(true, true); });
  auto updates = env_.RequestsNamed("updateStreamAttributes");
  ASSERT_FALSE(updates.empty());
  env_.Ack(kAckUpdateStreamAttributes, updates.back(), R"({"code":428})");
  env_.Drain();
  EXPECT_EQ(IntsOf(kOnError, 4), std::vector<int32_t>{-1082});
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(api_calls_.size(), 1u);
  auto api = std::static_pointer_cast<int32_t>(
      BusMessage::GetParam(api_calls_[0], "api_name"));
  auto mute = std::static_pointer_cast<bool>(
      BusMessage::GetParam(api_calls_[0], "mute"));
  ASSERT_TRUE(api && mute);
  EXPECT_EQ(*api, 52);
  EXPECT_TRUE(*mute);
}

TEST_F(StreamPublisherTest, StopSendsUnpublishOnlyWhileActive) {
  Publish();
  env_.signaling()->ClearRequests();
  int32_t first = -2;
  int32_t second = -2;
  env_.OnWorker([&] {
    first = publisher_->StopPublish(true);
    second = publisher_->StopPublish(true);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(publisher_->state(), 0);
  auto unpublishes = env_.RequestsNamed("unpublish");
  ASSERT_EQ(unpublishes.size(), 1u);
  Json::Value body = unpublishes[0]->ToJson();
  EXPECT_EQ(body["streamId"].asString(), "srv-1");
  EXPECT_EQ(body["initStreamId"].asString(),
            publisher_->info()->media_stream_id);
}

TEST_F(StreamPublisherTest, FailuresAreRecordedWithTheirReasons) {
  const struct {
    const char* name;
    std::function<void()> step;
    const char* reason;
    int32_t code;
  } kCases[] = {
      {"refused acknowledgement",
       [this] {
         auto request = Negotiate("v=0 offer");
         ASSERT_NE(request, nullptr);
         env_.Ack(kAckPublish, request, R"({"code":403})");
       },
       "ack failed", 1},
      {"ice failure",
       [this] {
         // Only a sent request is an attempt that can fail.
         Negotiate("v=0 offer");
         env_.OnWorker([this] { publisher_->OnIceFailed(); });
       },
       "ice failed", 3},
      {"stop without unpublish",
       [this] {
         Negotiate("v=0 offer");
         env_.OnWorker([this] { publisher_->StopPublish(false); });
       },
       "network reconnected", 5},
      {"restart while publishing",
       [this] {
         Negotiate("v=0 offer");
         env_.OnWorker([this] { publisher_->Restart(); });
       },
       "join room ack failed", 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    size_t before = PublishFailures().size();
    c.step();
    std::vector<TelemetryCall> failures = PublishFailures();
    ASSERT_EQ(failures.size(), before + 1);
    EXPECT_EQ(PublishFailReasonName(c.code), c.reason);
    EXPECT_EQ(std::any_cast<int32_t>(failures.back().args.at(3)), c.code);
    EXPECT_EQ(std::any_cast<std::string>(failures.back().args.at(1)),
              publisher_->GetEventSessionId());
    // A fresh publisher for the next case.
    room_->unpublish();
    room_->publish();
    env_.Drain();
    publisher_ = core()->main_publisher();
    ASSERT_NE(publisher_, nullptr);
  }
}

TEST_F(StreamPublisherTest, IdleStopWithoutUnpublishReportsNothing) {
  env_.OnWorker([this] {
    publisher_->StopPublish(true);
    EXPECT_EQ(publisher_->StopPublish(false), -1);
  });
  EXPECT_TRUE(PublishFailures().empty());
}

TEST_F(StreamPublisherTest, TrackHooksAndFlagsReachTheTracksOfTheirKind) {
  std::shared_ptr<LocalPublishStream> stream = publisher_->GetLocalStream();
  ASSERT_NE(stream, nullptr);
  const struct {
    int32_t kind;
    int32_t audio_value, video_value;
  } kCases[] = {{1, 7, 0}, {2, 0, 7}, {3, 0, 0}, {0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    env_.OnWorker([&] {
      publisher_->ForwardTrackHook2(1, 0);
      publisher_->ForwardTrackHook2(2, 0);
      publisher_->ForwardTrackHook1(c.kind, 7);
    });
    EXPECT_EQ(stream->audio_track()->trace_value(), c.audio_value);
    EXPECT_EQ(room_test_doubles::Recording(stream->video_track().get())
                  ->trace_value(),
              c.video_value);
  }
  env_.OnWorker([this] { core()->SetMainStreamFlags({false, true}); });
  EXPECT_FALSE(stream->audio_track()->stream_flag());
  EXPECT_TRUE(stream->video_track()->stream_flag());
  // The tracks fill their parts of the publish attributes.
  auto request = Negotiate("v=0 offer");
  ASSERT_NE(request, nullptr);
  Json::Value attributes = request->ToJson()["attributes"];
  EXPECT_FALSE(attributes.get("localaudio", false).asBool());
  EXPECT_TRUE(attributes["localvideo"].asBool());
  // A first frame reported by a track reaches the publisher.
  env_.OnWorker([&] {
    room_test_doubles::Recording(stream->video_track().get())
        ->NotifyFirstFrameSent(2);
  });
  EXPECT_TRUE(publisher_->media_started());
}

TEST_F(StreamPublisherTest, LocalStreamRunsWhilePublishing) {
  std::shared_ptr<LocalPublishStream> stream = publisher_->GetLocalStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->id(), publisher_->info()->media_stream_id);
  EXPECT_TRUE(stream->started());
  Publish();
  EXPECT_EQ(stream->server_stream_id(), "srv-1");
  env_.OnWorker([this] { publisher_->StopPublish(true); });
  EXPECT_FALSE(stream->started());
}

// With a peer connection behind the session mux, a publication is handed to
// the mux under its media stream id; while the mux's initial offer is being
// made it waits there as a pending publish. Stopping the publication takes
// it out of the mux, so the mux keeps no pointer to a publisher that is
// gone.
TEST_F(StreamPublisherTest, PublicationIsNegotiatedOnTheSessionMux) {
  room_->unpublish();
  env_.Drain();
  rtc::scoped_refptr<scripted_pc::ScriptedPeerConnection> pc(
      new rtc::RefCountedObject<scripted_pc::ScriptedPeerConnection>());
  env_.OnWorker([&] {
    env_.mux()->SetPeerConnectionMaker([pc](const RTCConfiguration&,
                                            const MuxFactoryOptions&,
                                            PeerConnectionObserver*) {
      return rtc::scoped_refptr<PeerConnectionInterface>(pc.get());
    });
    env_.mux()->Start();
  });
  room_->publish();
  env_.Drain();
  publisher_ = core()->main_publisher();
  ASSERT_NE(publisher_, nullptr);
  const std::string id = publisher_->info()->media_stream_id;
  env_.OnWorker([&] {
    EXPECT_EQ(kOfferCreating, env_.mux()->offer_status());
    EXPECT_TRUE(env_.mux()->HasPendingOp(id));
    EXPECT_EQ(1u, pc->offers.size());
  });
  room_->unpublish();
  env_.Drain();
  env_.OnWorker([&] {
    EXPECT_FALSE(env_.mux()->HasMediaStream(id));
    EXPECT_FALSE(env_.mux()->HasPendingOp(id));
    env_.mux()->Stop();
  });
}

// An audio-only publication succeeds when its first audio goes out: the
// media engine's first packet sent (kind 2) or a frame cycle sent (8), not
// its capture (0) or encoding (1) milestones. The audio track records one
// publish first-frame event with the audio kind, and at leave the stream
// stat reports the publication as succeeded.
TEST_F(StreamPublisherTest, AudioOnlyPublicationSucceedsAtItsFirstSentAudio) {
  ASSERT_NO_FATAL_FAILURE(Publish());
  nbr::NBRTrackEventObserver* relay = AudioSendEvents();
  for (int32_t sent_kind : {2, 8}) {
    SCOPED_TRACE(sent_kind);
    GetTelemetryRecorder(env_.engine())->ClearCalls();
    SendEvent(relay, 0);
    SendEvent(relay, 1);
    EXPECT_TRUE(FirstFrameKinds().empty());
    EXPECT_NE(PublishResult(), 1);
    SendEvent(relay, sent_kind);
    EXPECT_EQ(FirstFrameKinds(), std::vector<int32_t>{0});
    EXPECT_EQ(PublishResult(), 1);
    EXPECT_TRUE(publisher_->media_started());
    // Later audio adds nothing.
    SendEvent(relay, 2);
    SendEvent(relay, 8);
    EXPECT_EQ(FirstFrameKinds(), std::vector<int32_t>{0});
    // The next case publishes anew (the restart records the earlier
    // attempt as failed; the new one starts unsucceeded).
    env_.OnWorker([&] { publisher_->Restart(); });
    EXPECT_NE(PublishResult(), 1);
  }

  // At leave: one publish stat, not failed.
  SendEvent(relay, 2);
  GetTelemetryRecorder(env_.engine())->ClearCalls();
  env_.OnWorker([&] {
    env_.rooms()->GetFailReportManager().lock()->OnRoomLeave(
        "room-1", room_->session_id());
  });
  std::vector<TelemetryCall> stats =
      GetTelemetryRecorder(env_.engine())->CallsOf("WriteRtcPublishStat");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(std::any_cast<int32_t>(stats[0].args.at(0)), 0);
}

// With audio and video, each kind's first frame records one first-frame
// event of its kind; the publication has succeeded from the first of them
// on, and repeated frames of either kind record nothing more. A new
// publication (a restart) counts its first frames anew.
TEST_F(StreamPublisherTest, BothKindsRecordTheirFirstFramesOnce) {
  ASSERT_NO_FATAL_FAILURE(Publish());
  nbr::NBRTrackEventObserver* relay = AudioSendEvents();
  auto* video = room_test_doubles::Recording(
      publisher_->GetLocalStream()->video_track().get());
  env_.OnWorker([&] { video->NotifyFirstFrameSent(2); });
  EXPECT_EQ(FirstFrameKinds(), std::vector<int32_t>{1});
  EXPECT_EQ(PublishResult(), 1);
  SendEvent(relay, 2);
  env_.OnWorker([&] { video->NotifyFirstFrameSent(2); });
  SendEvent(relay, 2);
  EXPECT_EQ(FirstFrameKinds(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(PublishResult(), 1);
  // Kinds other than audio and video are no first frames.
  env_.OnWorker([&] { publisher_->OnFirstFrameSent(3); });
  EXPECT_EQ(FirstFrameKinds().size(), 2u);

  GetTelemetryRecorder(env_.engine())->ClearCalls();
  env_.OnWorker([&] { publisher_->Restart(); });
  env_.OnWorker([&] { video->NotifyFirstFrameSent(2); });
  EXPECT_EQ(FirstFrameKinds(), std::vector<int32_t>{1});
}

// The relay's work queued for a publisher that is then destroyed runs
// against nobody: no first-frame record, no success, no crash (the address
// sanitizer build checks that nothing freed is touched). An idle publisher
// takes no first frame either.
TEST_F(StreamPublisherTest, DestroyedOrIdlePublisherTakesNoFirstFrame) {
  ASSERT_NO_FATAL_FAILURE(Publish());
  nbr::NBRTrackEventObserver* relay = AudioSendEvents();
  env_.OnWorker([&] {
    auto event = std::make_unique<nbr::NBRTrackEvent>(2, 1000);
    relay->OnEvent(1, std::move(event));  // posted behind this task
    core()->Unpublish();
    EXPECT_EQ(core()->main_publisher(), nullptr);
  });
  publisher_ = nullptr;
  env_.Drain();
  EXPECT_TRUE(FirstFrameKinds().empty());
  EXPECT_NE(PublishResult(), 1);

  room_->publish();
  env_.Drain();
  publisher_ = core()->main_publisher();
  ASSERT_NE(publisher_, nullptr);
  env_.OnWorker([&] {
    publisher_->StopPublish(true);
    ASSERT_EQ(publisher_->state(), 0);
    publisher_->OnFirstFrameSent(1);
  });
  EXPECT_TRUE(FirstFrameKinds().empty());
  EXPECT_FALSE(publisher_->media_started());
}

}  // namespace stream_publisher_test
}  // namespace vexo
