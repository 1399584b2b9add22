// The room's frame traces in the failure-report manager, the trace
// forwarders, the publishers' failure records and the statistics provider.
#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/streams/stream_publisher.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace rtc_room_traces_test {

class RtcRoomTracesTest : public ::testing::Test {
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
    session_ = room_->session_id();
    reports_ = env_.rooms()->GetFailReportManager().lock();
    ASSERT_NE(reports_, nullptr);
  }
  void TearDown() override { room_->destroy(); }

  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }
  void AddStreams(const std::string& list) {
    env_.Push(kEventAddStreamList, "{\"roomId\":\"room-1\",\"sessionId\":\"" +
                                       session_ + "\",\"streams\":[" + list +
                                       "]}");
  }
  RecvFrameTrace* Recv(const std::string& user, bool screen) {
    return reports_->FindRecvFrameTrace("room-1", session_, user, screen);
  }
  SendFrameTrace* Send(bool screen) {
    return reports_->FindSendFrameTrace("room-1", session_, "me", screen);
  }
  // Publishes the main stream up to the sent publish request.
  StreamPublisher* PublishUntilSent() {
    room_->publish();
    env_.Drain();
    StreamPublisher* publisher = core()->main_publisher();
    if (!publisher)
      return nullptr;
    env_.OnWorker([&] {
      env_.mux()->FireCreateSessionDescription(publisher, 0, "");
      env_.mux()->FireLocalSdp(publisher, publisher->info()->media_stream_id,
                               "v=0 offer", publisher->GetEventSessionId(),
                               "mux-1");
    });
    return publisher;
  }
  std::vector<TelemetryCall> PublishFailures() {
    return RecordedCalls(env_.engine(), "WriteRtcPublishFail");
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  std::string session_;
  std::shared_ptr<FailReportManager> reports_;
};

TEST_F(RtcRoomTracesTest, SubscriptionsGetReceiveTracesThatForwardersChange) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true},)"
             R"({"streamId":"s2","clientId":"u2","screen":true,"video":true})");
  env_.Drain();
  ASSERT_NE(Recv("u1", false), nullptr);
  ASSERT_NE(Recv("u2", true), nullptr);
  EXPECT_EQ(Recv("u1", false)->stream_id(), "s1");
  EXPECT_TRUE(Recv("u1", false)->subscribed());
  EXPECT_EQ(Recv("u2", false), nullptr);

  SubscribeConfig config;
  config.sub_video = false;
  config.sub_audio = true;
  env_.OnWorker([&] {
    core()->TraceRecvMuteState("u1", false, config);
    core()->TraceRecvAudioTrack("u1", false, true);
    // Nothing to change for a user without a trace.
    core()->TraceRecvVideoMuted("nobody", false);
  });
  EXPECT_FALSE(Recv("u1", false)->remote_video_unmuted());
  EXPECT_TRUE(Recv("u1", false)->remote_audio_unmuted());
  EXPECT_TRUE(Recv("u1", false)->push_track());

  env_.OnWorker([&] {
    core()->TraceRecvVideoMuted("u2", true);
    core()->TraceRecvDetach("u2", true);
    core()->TraceRecvUnsubscribed("u1", false);
  });
  EXPECT_FALSE(Recv("u2", true)->video_unmuted());
  EXPECT_TRUE(Recv("u2", true)->stream_id().empty());
  EXPECT_TRUE(Recv("u2", true)->subscribed());
  EXPECT_FALSE(Recv("u1", false)->subscribed());
  EXPECT_TRUE(Recv("u1", false)->stream_id().empty());
}

// The publisher and each subscriber are their trace's listener (so the
// session ids reach the tracks) until they go; a receive trace takes the
// media the publisher announced and its begin ids ("firstFrameSessionId":
// audio id times 100000 plus video id).
TEST_F(RtcRoomTracesTest, StreamsListenToTheirTracesAndTakeAnnouncedIds) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true,)"
             R"("attributes":{"firstFrameSessionId":300002}})");
  env_.Drain();
  RecvFrameTrace* recv = Recv("u1", false);
  ASSERT_NE(recv, nullptr);
  env_.OnWorker([&] {
    StreamSubscriber* subscriber = core()->FindSubscriber("s1");
    ASSERT_NE(subscriber, nullptr);
    EXPECT_EQ(recv->listener(), static_cast<FrameTraceListener*>(subscriber));
    EXPECT_TRUE(recv->audio_enabled());
    EXPECT_TRUE(recv->video_enabled());
    EXPECT_EQ(recv->RemoteId(1), 3);
    EXPECT_EQ(recv->RemoteId(2), 2);
  });

  StreamPublisher* publisher = PublishUntilSent();
  ASSERT_NE(publisher, nullptr);
  ASSERT_NE(Send(false), nullptr);
  EXPECT_EQ(Send(false)->listener(),
            static_cast<FrameTraceListener*>(publisher));
  room_->unpublish();
  env_.Drain();
  if (!core()->main_publisher() && Send(false)) {
    EXPECT_EQ(Send(false)->listener(), nullptr);
  }
}

// A stream the server pushes: its subscriber takes the push (state 4 on) and
// the receive trace records the step with reason 7.
TEST_F(RtcRoomTracesTest, PushedStreamReachesItsSubscriberAndTrace) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true})");
  env_.Drain();
  ASSERT_NE(Recv("u1", false), nullptr);
  ASSERT_NE(core()->FindSubscriber("s1"), nullptr);
  EXPECT_LT(core()->FindSubscriber("s1")->state(), 4);
  env_.Push(kEventPushStream,
            "{\"roomId\":\"room-1\",\"sessionId\":\"" + session_ +
                R"(","streamId":"s1","clientId":"u1","audio":true,)"
                R"("video":true,"eventSessionId":"ev-push",)"
                R"("message":{"type":"answer","sdp":"v=0 pushed"}})");
  env_.Drain();
  RecvFrameTrace* trace = Recv("u1", false);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->stream_id(), "s1");
  EXPECT_EQ(trace->stream_user_id(), "u1");
  EXPECT_FALSE(trace->multi_chat_mode());
  const StreamSubscriber* subscriber = core()->FindSubscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  EXPECT_GE(subscriber->state(), 4);
  EXPECT_EQ(subscriber->GetMediaMask() & 3, 3);
}

// A subscription step for a stream without a trace makes one with the
// stream's media, the room's automatic subscription and multi-chat mode.
TEST_F(RtcRoomTracesTest, SubscriptionStepMakesAMissingTrace) {
  RemoteStreamInfo stream;
  stream.stream_id = "s9";
  stream.user_id = "u9";
  stream.has_audio = true;
  env_.OnWorker(
      [&] { core()->UpdateRecvFrameTrace(stream, nullptr, 2, true); });
  RecvFrameTrace* trace = Recv("u9", false);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->stream_id(), "s9");
  EXPECT_TRUE(trace->audio_enabled());
  EXPECT_FALSE(trace->video_enabled());
  EXPECT_TRUE(trace->auto_subscribe());
  EXPECT_TRUE(trace->multi_chat_mode());
  EXPECT_TRUE(trace->login());
  // Built: the audio session began.
  EXPECT_TRUE(trace->IsAudioInFlight());
  EXPECT_FALSE(trace->IsVideoInFlight());
}

TEST_F(RtcRoomTracesTest, RejoinReconciliationDropsAndFinishesTraces) {
  env_.Push(kEventUserConnectionList,
            "{\"roomId\":\"room-1\",\"sessionId\":\"" + session_ +
                R"(","userList":[{"clientId":"u1"},{"clientId":"u2"}]})");
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true},)"
             R"({"streamId":"s2","clientId":"u2","audio":true})");
  ASSERT_NE(Recv("u1", false), nullptr);
  ASSERT_NE(Recv("u2", false), nullptr);
  std::vector<SignalingUserRecord> still(1);
  still[0].user_id = "u2";
  std::vector<SignalingStreamRecord> streams(1);
  streams[0].stream_id = "s1";
  env_.OnWorker([&] {
    core()->DropRemoteUsersNotInList(still);
    core()->DropRemoteStreamsNotInList(streams);
  });
  // u1 left: its traces are gone. u2's stream ended: its trace is detached.
  EXPECT_EQ(Recv("u1", false), nullptr);
  ASSERT_NE(Recv("u2", false), nullptr);
  EXPECT_TRUE(Recv("u2", false)->stream_id().empty());
  EXPECT_FALSE(Recv("u2", false)->subscribed());
}

TEST_F(RtcRoomTracesTest, PublishingKeepsTheSendTraceAndItsMuteState) {
  StreamPublisher* publisher = PublishUntilSent();
  ASSERT_NE(publisher, nullptr);
  ASSERT_NE(Send(false), nullptr);
  EXPECT_EQ(Send(true), nullptr);
  EXPECT_EQ(Send(false)->pc_session_id(), publisher->GetEventSessionId());

  const struct {
    std::pair<bool, bool> flags;
    int32_t mask;
    bool audio, video;
  } kCases[] = {
      {{false, false}, 0, true, true},
      {{false, false}, 1, false, true},
      {{true, false}, 2, false, false},
      {{true, true}, 3, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mask);
    env_.OnWorker([&] {
      core()->SetMainStreamFlags(c.flags);
      core()->TraceSendMuteState(c.mask);
    });
    EXPECT_EQ(Send(false)->audio_unmuted(), c.audio);
    EXPECT_EQ(Send(false)->video_unmuted(), c.video);
  }
}

// The room's own conditions of the send trace: made with the room's role
// and publish modes, then changed by the role, auto-publish and publish
// calls. Auto publishing is off in this room, so an unpublish counts.
TEST_F(RtcRoomTracesTest, RoleAndPublishCallsReachTheSendTrace) {
  ASSERT_NE(PublishUntilSent(), nullptr);
  SendFrameTrace* trace = Send(false);
  ASSERT_NE(trace, nullptr);
  EXPECT_TRUE(trace->publisher());
  EXPECT_FALSE(trace->auto_publish());
  EXPECT_TRUE(trace->published());
  EXPECT_FALSE(trace->ondemand_publish());

  env_.OnWorker([&] { core()->EnableAutoPublish(true); });
  EXPECT_TRUE(trace->auto_publish());
  env_.OnWorker([&] { core()->EnableAutoPublish(false); });
  env_.OnWorker([&] { core()->Unpublish(); });
  ASSERT_EQ(Send(false), trace);  // the trace stays with the room
  EXPECT_FALSE(trace->published());
  env_.OnWorker([&] { core()->SetUserRole(2); });
  EXPECT_FALSE(trace->publisher());
  env_.OnWorker([&] { core()->SetUserRole(1); });
  EXPECT_TRUE(trace->publisher());
}

// A remote stream's attribute update: its mutes, source kinds and capture
// or push states reach the stream's receive trace; values left out change
// nothing.
TEST_F(RtcRoomTracesTest, StreamAttributeUpdatesReachTheReceiveTrace) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true})");
  env_.Drain();
  RecvFrameTrace* trace = Recv("u1", false);
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(trace->audio_enabled());
  auto update = [&](const std::string& attributes) {
    env_.Push(kEventUpdateStreamAttributes,
              R"({"roomId":"room-1","sessionId":")" + session_ +
                  R"(","streamId":"s1","attributes":)" + attributes + "}");
    env_.Drain();
  };
  update(R"({"audiostream":0,"localvideo":0})");
  EXPECT_FALSE(trace->audio_unmuted());
  EXPECT_FALSE(trace->video_enabled());
  EXPECT_TRUE(trace->video_unmuted());
  update(R"({"audiostream":1,"extaudio":1,"localaudio":1})");
  EXPECT_TRUE(trace->audio_unmuted());
  EXPECT_TRUE(trace->audio_source_external());
  EXPECT_TRUE(trace->audio_pushed());
  update(R"({"localaudio":0})");
  EXPECT_FALSE(trace->audio_pushed());
  EXPECT_TRUE(trace->audio_source_external());
}

TEST_F(RtcRoomTracesTest, LeavingFailsTheUnansweredPublicationAndDropsTraces) {
  ASSERT_NE(PublishUntilSent(), nullptr);
  ASSERT_EQ(reports_->publish_attempts().size(), 1u);
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true})");
  room_->leaveRoom();
  env_.Drain();
  std::vector<TelemetryCall> failures = PublishFailures();
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(std::any_cast<int32_t>(failures.back().args.at(3)), 0);  // leave
  EXPECT_EQ(failures.back().room_key, "room-1_" + session_);
  EXPECT_TRUE(reports_->publish_attempts().empty());
  EXPECT_EQ(reports_->send_trace_count(), 0u);
  EXPECT_EQ(reports_->recv_trace_count(), 0u);
}

TEST_F(RtcRoomTracesTest, StatisticsOfPublishedAndSubscribedStreams) {
  StreamPublisher* publisher = PublishUntilSent();
  ASSERT_NE(publisher, nullptr);
  StreamStatsMap before;
  env_.OnWorker([&] { core()->CollectStreamStats(&before); });
  // Without a server stream id the publication has no entry yet.
  EXPECT_TRUE(before.empty());
  env_.Ack(kAckPublish, env_.RequestsNamed("publish").back(),
           R"({"code":200,"streamId":"srv-1"})");
  AddStreams(R"({"streamId":"s1","clientId":"u1","screen":true,"video":true})");

  StreamStatsMap stats;
  env_.OnWorker([&] { core()->CollectStreamStats(&stats); });
  const std::string media_id = publisher->info()->media_stream_id;
  ASSERT_EQ(stats.count(media_id), 1u);
  const StreamStatsEntry& up = stats[media_id];
  EXPECT_EQ(up.direction, 0);
  EXPECT_EQ(up.stream_id, "srv-1");
  EXPECT_EQ(up.user_id, "me");
  EXPECT_EQ(up.stream_user_id, "me");
  EXPECT_EQ(up.room_id, "room-1");
  EXPECT_EQ(up.pc_session_id, publisher->GetEventSessionId());
  EXPECT_EQ(up.extra_text, session_);
  EXPECT_FALSE(up.is_screen);
  ASSERT_EQ(stats.count("s1"), 1u);
  EXPECT_EQ(stats["s1"].direction, 1);
  EXPECT_EQ(stats["s1"].stream_user_id, "u1");
  EXPECT_TRUE(stats["s1"].is_screen);
  // The local stream took the server's stream id.
  EXPECT_EQ(publisher->GetLocalStream()->server_stream_id(), "srv-1");
  EXPECT_TRUE(publisher->GetLocalStream()->started());
}

// A stream the server removes while its subscription waits for an answer:
// the attempt fails with the removal reason joined to "on stream remove",
// and at leave the stream stat reports that reason's code.
TEST_F(RtcRoomTracesTest, RemovedSubscriptionFailsWithTheRemovalReason) {
  AddStreams(R"({"streamId":"s1","clientId":"u1","audio":true,"video":true})");
  env_.Drain();
  StreamSubscriber* subscriber = core()->FindSubscriber("s1");
  ASSERT_NE(subscriber, nullptr);
  const std::string event_session = subscriber->GetEventSessionId();
  env_.OnWorker([&] {
    env_.mux()->FireCreateSessionDescription(subscriber, 0, "");
    env_.mux()->FireLocalSdp(subscriber, subscriber->info()->media_stream_id,
                             "v=0 offer", event_session, "mux-1");
  });
  ASSERT_EQ(reports_->subscribe_attempts().size(), 1u);
  env_.Push(kEventRemoveStream, "{\"roomId\":\"room-1\",\"sessionId\":\"" +
                                    session_ +
                                    R"(","streamId":"s1","clientId":"u1",)"
                                    R"("reason":"client disconnected"})");
  env_.Drain();
  std::vector<TelemetryCall> fails =
      RecordedCalls(env_.engine(), "WriteRtcSubscribeFail");
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(fails[0].args.at(0)), "s1");
  EXPECT_EQ(std::any_cast<std::string>(fails[0].args.at(2)), event_session);
  EXPECT_EQ(std::any_cast<int32_t>(fails[0].args.at(4)), 12);
  room_->leaveRoom();
  env_.Drain();
  std::vector<TelemetryCall> stats =
      RecordedCalls(env_.engine(), "WriteRtcSubscribeStat");
  ASSERT_FALSE(stats.empty());
  EXPECT_EQ(std::any_cast<int32_t>(stats.back().args.at(4)), 12);
  EXPECT_EQ(std::any_cast<std::string>(stats.back().args.at(5)), "u1");
}

TEST_F(RtcRoomTracesTest, MediaStreamContextIsEmptyWithoutAMediaManager) {
  env_.OnWorker([&] {
    auto key = std::make_shared<StreamKey>();
    key->stream_id = "s1";
    EXPECT_EQ(core()->GetMediaStreamContext(key), nullptr);
  });
}

// A room whose join request is sent but not yet acknowledged.
class RtcRoomTracesBeforeAckTest : public ::testing::Test {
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
    config.is_auto_publish = true;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    ASSERT_EQ(core()->room_state(), 2);
    session_ = room_->session_id();
    reports_ = env_.rooms()->GetFailReportManager().lock();
    ASSERT_NE(reports_, nullptr);
  }
  void TearDown() override { room_->destroy(); }

  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }
  SendFrameTrace* Send() {
    return reports_->FindSendFrameTrace("room-1", session_, "me", false);
  }
  void AckJoin() {
    env_.Ack(kAckJoinRoom, env_.RequestsNamed("joinRoom").back(),
             R"({"code":200,"config":{"engine_core_indicators":)"
             R"({"first_frame_timeout":4000}}})");
  }
  // The send first-frame records of the audio, as "begin <id>" and
  // "sent <id> <success>" lines.
  std::vector<std::string> AudioSendRecords() {
    std::vector<std::string> lines;
    for (const TelemetryCall& call :
         RecordedCalls(env_.engine(), "WriteRtcFirstFrame")) {
      const auto& r = std::any_cast<const FirstFrameEventArgs&>(call.args[0]);
      if (!r.media_type || *r.media_type != FIRSTFRAMEINFO_MEDIATYPE_AUDIO)
        continue;
      EXPECT_EQ(call.room_key, "room-1_" + session_);
      const std::string id =
          r.event_session_id ? std::to_string(*r.event_session_id) : "-";
      if (r.event_type && *r.event_type == FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND)
        lines.push_back("begin " + id);
      else
        lines.push_back("sent " + id + " " +
                        std::to_string(r.success && *r.success));
    }
    return lines;
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  std::string session_;
  std::shared_ptr<FailReportManager> reports_;
};

// A publish made while the join waits for its acknowledgement: its send
// trace exists but begins nothing until the acknowledgement, which begins
// it once with the acknowledged timeout; the session then succeeds with the
// begun id, and a later acknowledgement (a rejoin) begins nothing again.
TEST_F(RtcRoomTracesBeforeAckTest, PublishBeforeTheJoinAckBeginsAtTheAck) {
  room_->publish();
  env_.Drain();
  ASSERT_NE(core()->main_publisher(), nullptr);
  SendFrameTrace* trace = Send();
  ASSERT_NE(trace, nullptr);
  EXPECT_FALSE(trace->login());
  // The local audio is captured already; still nothing may begin.
  env_.OnWorker([&] { trace->SetAudioEnabled(true); });
  EXPECT_FALSE(trace->IsAudioInFlight());
  EXPECT_TRUE(AudioSendRecords().empty());

  AckJoin();
  ASSERT_EQ(core()->room_state(), 3);
  ASSERT_EQ(Send(), trace);
  EXPECT_TRUE(trace->login());
  EXPECT_EQ(trace->timeout_ms(), 4000);
  EXPECT_TRUE(trace->IsAudioInFlight());
  ASSERT_EQ((std::vector<std::string>{"begin 1"}), AudioSendRecords());

  env_.OnWorker([&] { trace->OnSendFrameSuccess(1, 1); });
  EXPECT_FALSE(trace->IsAudioInFlight());
  // Another acknowledgement of the same session begins nothing.
  env_.OnWorker([&] { core()->SendJoinRoomRequest(""); });
  AckJoin();
  env_.OnWorker([&] { trace->OnSendFrameSuccess(1, 1); });
  EXPECT_EQ((std::vector<std::string>{"begin 1", "sent 1 1"}),
            AudioSendRecords());
}

// A publish after the acknowledgement begins at once (the trace is in the
// room from the start) and the acknowledgement's path adds nothing.
TEST_F(RtcRoomTracesBeforeAckTest, PublishAfterTheJoinAckBeginsAtOnce) {
  AckJoin();
  ASSERT_EQ(core()->room_state(), 3);
  room_->publish();
  env_.Drain();
  SendFrameTrace* trace = Send();
  ASSERT_NE(trace, nullptr);
  EXPECT_TRUE(trace->login());
  EXPECT_EQ(trace->timeout_ms(), 4000);
  env_.OnWorker([&] { trace->SetAudioEnabled(true); });
  EXPECT_EQ((std::vector<std::string>{"begin 1"}), AudioSendRecords());
}

}  // namespace rtc_room_traces_test
}  // namespace vexo
