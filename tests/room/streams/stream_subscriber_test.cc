#include "room/streams/stream_subscriber.h"
#include "media_engine/framework/nbr_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media_engine/framework/nbr_message.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/subscription/multi_chat.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/room/room_test_fixture.h"
#include "tests/room/streams/room_video_track_doubles.h"

namespace vexo {

namespace stream_subscriber_test {

class SubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    env_.OnWorker([this] {
      room_->room_core()->SetSdpOfferStatus(0, "v=0");
      room_->room_core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    env_.Ack(kAckJoinRoom, env_.RequestsNamed("joinRoom").back(),
             R"({"code":200})");
    env_.Push(kEventAddStream,
              "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
                  R"(","streamId":"s1","clientId":"u","audio":true,)"
                  R"("video":true})");
  }
  void TearDown() override { room_->destroy(); }

  // The subscriber the room made for a stream (automatic subscription is
  // the room's default: the added stream "s1" has one).
  StreamSubscriber* Subscriber(const std::string& stream_id) {
    StreamSubscriber* subscriber = nullptr;
    env_.OnWorker(
        [&] { subscriber = room_->room_core()->FindSubscriber(stream_id); });
    return subscriber;
  }

  RTCRoomImpl* room_ = nullptr;
  room_test::RoomTestEngine env_;
};

}  // namespace stream_subscriber_test

using stream_subscriber_test::SubscriberTest;

TEST_F(SubscriberTest, StaleAcknowledgementsAreIgnored) {
  StreamSubscriber* subscriber = Subscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  env_.OnWorker([&] {
    ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(subscriber, 0, ""));
    ASSERT_TRUE(env_.mux()->FireLocalSdp(
        subscriber, subscriber->info()->media_stream_id, "v=0 offer",
        subscriber->GetEventSessionId(), "mux-1"));
  });
  auto subscribes = env_.RequestsNamed("subscribe");
  ASSERT_FALSE(subscribes.empty());
  ASSERT_EQ(subscriber->state(), 3);
  for (const char* kind : {"subscribe", "updateSubscribe", "unsubscribe"}) {
    SCOPED_TRACE(kind);
    std::shared_ptr<SignalingRequest> stale;
    int32_t ack_kind = kAckSubscribe;
    if (std::string(kind) == "subscribe") {
      auto r = std::make_shared<SubscribeRequest>();
      r->streamId = "s1";
      stale = r;
    } else if (std::string(kind) == "updateSubscribe") {
      auto r = std::make_shared<UpdateSubscribeRequest>();
      r->streamList = {"s1"};
      stale = r;
      ack_kind = kAckUpdateSubscribe;
    } else {
      auto r = std::make_shared<UnsubscribeRequest>();
      r->streamId = "s1";
      stale = r;
      ack_kind = kAckUnsubscribe;
    }
    stale->roomId = "room-1";
    stale->sessionId = room_->session_id();
    stale->eventSessionId = "a-predecessors-event-session";
    env_.ClearRecords();
    env_.Ack(ack_kind, stale,
             R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
    EXPECT_EQ(subscriber->state(), 3);
    EXPECT_TRUE(env_.mux()->remote_sdp_calls().empty());
  }
  env_.Ack(kAckSubscribe, subscribes.back(),
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
  EXPECT_GE(subscriber->state(), 4);
}

TEST_F(SubscriberTest, SubscribeAttemptsAndFailuresReachTheReports) {
  StreamSubscriber* subscriber = Subscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  std::shared_ptr<FailReportManager> reports =
      env_.rooms()->GetFailReportManager().lock();
  ASSERT_NE(reports, nullptr);
  // The room made the receive trace; starting took the event session.
  RecvFrameTrace* trace =
      reports->FindRecvFrameTrace("room-1", room_->session_id(), "u", false);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->pc_session_id(), subscriber->GetEventSessionId());
  ASSERT_EQ(reports->subscribe_streams().size(), 1u);
  env_.OnWorker([&] {
    ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(subscriber, 0, ""));
    ASSERT_TRUE(env_.mux()->FireLocalSdp(
        subscriber, subscriber->info()->media_stream_id, "v=0 offer",
        subscriber->GetEventSessionId(), "mux-1"));
  });
  auto subscribes = env_.RequestsNamed("subscribe");
  ASSERT_FALSE(subscribes.empty());
  ASSERT_EQ(reports->subscribe_attempts().size(), 1u);
  EXPECT_EQ(reports->subscribe_attempts()[0].stream_user_id, "u");
  EXPECT_EQ(reports->subscribe_streams()[0].stream_state, 3);

  env_.Ack(kAckSubscribe, subscribes.back(), R"({"code":403})");
  EXPECT_TRUE(reports->subscribe_attempts().empty());
  std::vector<TelemetryCall> failures;
  for (const TelemetryCall& call :
       GetTelemetryRecorder(env_.engine())->Calls()) {
    if (call.operation == "WriteRtcSubscribeFail")
      failures.push_back(call);
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(std::any_cast<int32_t>(failures[0].args.at(4)), 1);  // ack failed
  EXPECT_EQ(std::any_cast<std::string>(failures[0].args.at(2)),
            subscriber->GetEventSessionId());
  EXPECT_EQ(failures[0].room_key, "room-1_" + room_->session_id());
}

}  // namespace vexo

namespace vexo {

// A room whose join acknowledgement reports multi-chat mode uses the
// multi-chat strategy: a pushed audio track makes a subscriber without a
// "subscribe" request, and its removal ends it without an "unsubscribe".
TEST(RoomSubscriptionTest, MultiChatRoomFollowsPushedTracks) {
  room_test::RoomTestEngine env;
  RTCRoomImpl* room =
      env.rooms()->CreateRoom(env.engine(), "room-1", true, true);
  ASSERT_NE(room, nullptr);
  env.OnWorker([&] {
    room->room_core()->SetSdpOfferStatus(0, "v=0");
    room->room_core()->OnConnected("conn-1");
  });
  vexortc::UserInfo info{"me", ""};
  vexortc::RoomConfig config;
  config.is_auto_publish = false;
  ASSERT_EQ(room->joinRoom("tok", info, config), 0);
  env.Drain();
  env.Ack(kAckJoinRoom, env.RequestsNamed("joinRoom").back(),
          R"({"code":200,"roomAttributes":{"multiChatMode":true}})");
  env.OnWorker([&] {
    EXPECT_EQ(room->room_core()->subscribe_strategy(),
              GetMultiChatSubscribeStrategy());
  });
  const std::string ids =
      "\"roomId\":\"room-1\",\"sessionId\":\"" + room->session_id() + "\"";
  env.Push(kEventPushTrack,
           "{" + ids +
               R"(,"streamId":"s9","clientId":"u9","audio":true,)"
               R"("message":{"type":"answer","sdp":"v=0 a"},)"
               R"("eventSessionId":"t1"})");
  StreamSubscriber* subscriber = nullptr;
  env.OnWorker([&] { subscriber = room->room_core()->FindSubscriber("s9"); });
  ASSERT_NE(subscriber, nullptr);
  EXPECT_EQ(subscriber->GetMediaMask(), 1);
  EXPECT_TRUE(env.RequestsNamed("subscribe").empty());
  env.Push(kEventRemoveTrack,
           "{" + ids +
               R"(,"streamId":"s9","clientId":"u9",)"
               R"("message":{"type":"answer","sdp":"v=0 r"}})");
  env.OnWorker(
      [&] { EXPECT_EQ(room->room_core()->FindSubscriber("s9"), nullptr); });
  EXPECT_TRUE(env.RequestsNamed("unsubscribe").empty());
  room->destroy();
}

}  // namespace vexo

namespace vexo {

TEST_F(SubscriberTest, RepublishReplacesTheOldStreamAndSubscriber) {
  StreamSubscriber* old = nullptr;
  env_.OnWorker([&] { old = room_->room_core()->FindSubscriber("s1"); });
  ASSERT_NE(old, nullptr);
  env_.ClearRecords();
  env_.Push(kEventAddStream,
            "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
                R"(","streamId":"s1b","clientId":"u","audio":true,)"
                R"("video":true})");
  auto removed = env_.RecordsOf(24);
  ASSERT_EQ(removed.size(), 1u);
  auto reason = std::static_pointer_cast<int32_t>(
      BusMessage::GetParam(removed[0], "reason"));
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(*reason, 4);
  EXPECT_EQ(env_.RecordsOf(25).size(), 1u);
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    EXPECT_EQ(core->FindSubscriber("s1"), nullptr);
    EXPECT_NE(core->FindSubscriber("s1b"), nullptr);
    EXPECT_EQ(core->remote_streams().count("s1"), 0u);
    EXPECT_EQ(core->remote_streams().count("s1b"), 1u);
  });
  // The local user's own screen stream is never added.
  env_.Push(kEventAddStream,
            "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
                R"(","streamId":"mine","clientId":"me","screen":true,)"
                R"("video":true})");
  env_.OnWorker([&] {
    EXPECT_EQ(room_->room_core()->remote_streams().count("mine"), 0u);
  });
}

}  // namespace vexo

namespace vexo {

TEST_F(SubscriberTest, TrackHooksConfigAndFirstFrame) {
  StreamSubscriber* subscriber = Subscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  env_.OnWorker([&] {
    subscriber->ForwardTrackHook1(1, 7);
    EXPECT_TRUE(subscriber->audio_track()->frame_trace_set());
    EXPECT_EQ(subscriber->audio_track()->frame_trace_value(), 7);
    // The receive trace's listener replay may already have handed the video
    // track its current id; kind 3 names no track and changes nothing.
    const uint16_t before =
        room_test_doubles::Recording(subscriber->video_track())
            ->frame_trace_value();
    subscriber->ForwardTrackHook1(3, 9);  // no such track
    EXPECT_EQ(room_test_doubles::Recording(subscriber->video_track())
                  ->frame_trace_value(),
              before);
    EXPECT_NE(before, 9);
    subscriber->ForwardTrackHook1(2, 9);
    subscriber->ForwardTrackHook2(1);
    EXPECT_FALSE(subscriber->audio_track()->frame_trace_set());
    EXPECT_TRUE(room_test_doubles::Recording(subscriber->video_track())
                    ->frame_trace_set());
    subscriber->ForwardTrackHook3();
    subscriber->ForwardTrackHook4();
    subscriber->ForwardTrackHook4();
    EXPECT_EQ(room_test_doubles::Recording(subscriber->video_track())
                  ->trace_hook3_calls(),
              1);
    EXPECT_EQ(room_test_doubles::Recording(subscriber->video_track())
                  ->trace_hook4_calls(),
              2);

    // Entry 19 of the engine configuration is the mute status flag.
    nbr::NBRMessageFieldMap config;
    config.set(19, nbr::NbrMessageValue::FromBool(true));
    subscriber->OnConfigUpdated(config);
    EXPECT_TRUE(subscriber->mute_status_flag());
    subscriber->OnConfigUpdated(nbr::NBRMessageFieldMap());
    EXPECT_TRUE(subscriber->mute_status_flag());

    EXPECT_FALSE(subscriber->media_started());
    subscriber->OnFirstFrameReceived(2);
    EXPECT_TRUE(subscriber->media_started());
  });
}

// The remote video track's state steps reach the application through the
// room's media-state reporter as "OnRemoteVideoStateChanged": starting (1)
// and decoding (2), both with reason 4, each once.
TEST_F(SubscriberTest, RemoteVideoStepsRaiseTheStateEvent) {
  StreamSubscriber* subscriber = Subscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  env_.ClearRecords();
  env_.OnWorker([&] {
    subscriber->OnRemoteVideoStarting();
    subscriber->OnRemoteVideoStarting();
    subscriber->OnRemoteVideoDecoding();
  });
  env_.Drain();
  std::vector<std::pair<int32_t, int32_t>> reports;
  for (const BusMessage& m : env_.RecordsOf(65)) {
    auto state =
        std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, "state"));
    auto reason =
        std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, "reason"));
    reports.emplace_back(state ? *state : -99, reason ? *reason : -99);
  }
  EXPECT_EQ(reports,
            (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}}));
}

}  // namespace vexo

namespace vexo {

// The first received audio reaches the subscriber through its audio track:
// the subscription succeeds with one subscribe first-frame event of the
// audio kind, later audio adds nothing, the first video adds one of its
// own, and at leave the stream stat reports the subscription as succeeded.
// A subscriber that is idle again takes no first frame.
TEST_F(SubscriberTest, FirstReceivedAudioMakesTheSubscriptionSucceed) {
  StreamSubscriber* subscriber = Subscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  std::shared_ptr<FailReportManager> reports =
      env_.rooms()->GetFailReportManager().lock();
  ASSERT_NE(reports, nullptr);
  env_.OnWorker([&] {
    ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(subscriber, 0, ""));
    ASSERT_TRUE(env_.mux()->FireLocalSdp(
        subscriber, subscriber->info()->media_stream_id, "v=0 offer",
        subscriber->GetEventSessionId(), "mux-1"));
  });
  auto subscribes = env_.RequestsNamed("subscribe");
  ASSERT_FALSE(subscribes.empty());
  env_.Ack(kAckSubscribe, subscribes.back(),
           R"({"code":200,"relayMessage":{"type":"answer","sdp":"v=0"}})");
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(env_.engine());
  recorder->ClearCalls();
  auto video_flags = [&] {
    std::vector<int32_t> flags;
    for (const TelemetryCall& call : recorder->CallsOf("WriteRtcSubscribe")) {
      EXPECT_EQ(std::any_cast<std::string>(call.args.at(5)),
                subscriber->GetEventSessionId());
      flags.push_back(std::any_cast<int32_t>(call.args.at(7)));
    }
    return flags;
  };
  ASSERT_EQ(reports->subscribe_streams().size(), 1u);
  EXPECT_EQ(reports->subscribe_streams()[0].result_state, 2);

  env_.OnWorker([&] {
    EXPECT_EQ(subscriber->audio_track()->events(), subscriber);
    subscriber->audio_track()->NotifyFirstFrameReceived();
    EXPECT_TRUE(subscriber->media_started());
    subscriber->audio_track()->NotifyFirstFrameReceived();
  });
  EXPECT_EQ(video_flags(), std::vector<int32_t>{0});
  EXPECT_EQ(reports->subscribe_streams()[0].result_state, 1);
  env_.OnWorker([&] {
    subscriber->OnFirstFrameReceived(2);
    subscriber->OnFirstFrameReceived(2);
    subscriber->OnFirstFrameReceived(0);  // no media kind
  });
  EXPECT_EQ(video_flags(), (std::vector<int32_t>{0, 1}));

  recorder->ClearCalls();
  env_.OnWorker([&] { reports->OnRoomLeave("room-1", room_->session_id()); });
  std::vector<TelemetryCall> stats = recorder->CallsOf("WriteRtcSubscribeStat");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(std::any_cast<int32_t>(stats[0].args.at(0)), 0);  // succeeded
  EXPECT_TRUE(recorder->CallsOf("WriteRtcSubscribeFail").empty());

  env_.OnWorker([&] {
    subscriber->StopSubscribe(true);
    ASSERT_EQ(subscriber->state(), 0);
    subscriber->audio_track()->NotifyFirstFrameReceived();
  });
  EXPECT_TRUE(recorder->CallsOf("WriteRtcSubscribe").empty());
}

}  // namespace vexo
