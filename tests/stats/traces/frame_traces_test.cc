// The send and receive frame traces against a recording telemetry writer,
// a recording listener and a recording observer, on a test clock.
#include "stats/traces/frame_traces.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/traces/telemetry_recorder.h"

namespace vexo {
namespace frame_traces_test {

int64_t g_now_ms = 1000000;
int64_t TestNow() {
  return g_now_ms;
}

struct ListenerCall {
  std::string what;
  int32_t media;
  uint16_t id;
};

class RecordingListener : public FrameTraceListener {
 public:
  void OnFrameEventBegin(int32_t media, uint16_t id) override {
    calls.push_back({"begin", media, id});
  }
  void OnFrameEventEnd(int32_t media) override {
    calls.push_back({"end", media, 0});
  }
  void OnVideoPaused() override { calls.push_back({"paused", 2, 0}); }
  void OnVideoResumed() override { calls.push_back({"resumed", 2, 0}); }
  std::vector<ListenerCall> calls;
};

struct StateCall {
  std::string callback;
  std::string user_id;
  std::string meta_data;
  int state;
};

class RecordingObserver : public FrameStateObserver {
 public:
  void OnAudioFrameSendStateChanged(const vexortc::RtcUser& u, int s) override {
    Add("audio_send", u, s);
  }
  void OnVideoFrameSendStateChanged(const vexortc::RtcUser& u, int s) override {
    Add("video_send", u, s);
  }
  void OnScreenVideoFrameSendStateChanged(const vexortc::RtcUser& u,
                                          int s) override {
    Add("screen_send", u, s);
  }
  void OnAudioFramePlayStateChanged(const vexortc::RtcUser& u, int s) override {
    Add("audio_play", u, s);
  }
  void OnVideoFramePlayStateChanged(const vexortc::RtcUser& u, int s) override {
    Add("video_play", u, s);
  }
  void OnScreenVideoFramePlayStateChanged(const vexortc::RtcUser& u,
                                          int s) override {
    Add("screen_play", u, s);
  }
  std::vector<StateCall> calls;

 private:
  void Add(const char* name, const vexortc::RtcUser& u, int s) {
    calls.push_back({name, u.user_id, u.meta_data, s});
  }
};

// The present slots of one first-frame event, flattened for comparison.
struct Event {
  std::string operation;
  std::string room_key;
  FirstFrameEventArgs args;

  int32_t Int(const EventSlot<int32_t>& slot) const {
    return slot ? *slot : -99;
  }
};

class FrameTracesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now_ms = 1000000;
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    recorder_ = GetTelemetryRecorder(engine_);
    ASSERT_NE(recorder_, nullptr);
    recorder_->ClearCalls();
    observer_ = std::make_shared<RecordingObserver>();
  }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  // Every first-frame event written since the last call.
  std::vector<Event> TakeEvents() {
    std::vector<Event> events;
    for (const TelemetryCall& call : recorder_->Calls()) {
      if (call.args.empty())
        continue;
      const FirstFrameEventArgs* args =
          std::any_cast<FirstFrameEventArgs>(&call.args[0]);
      if (args)
        events.push_back({call.operation, call.room_key, *args});
    }
    recorder_->ClearCalls();
    return events;
  }

  SendFrameTrace LiveSend(bool screen = false) {
    SendFrameTrace trace(engine_, "room", "sess", "me", screen);
    trace.SetClock(&TestNow)
        .SetListener(&listener_)
        .SetObserver(observer_)
        .SetPcSessionId("pc")
        .SetLogin(true)
        .SetAudioEnabled(true)
        .SetVideoEnabled(true);
    if (screen)
      trace.SetAutoPublish(false).SetPublished(true).SetVideoPushed(true, 0);
    return trace;
  }

  RecvFrameTrace LiveRecv(bool screen = false) {
    RecvFrameTrace trace(engine_, "room", "sess", "peer", screen);
    trace.SetClock(&TestNow)
        .SetListener(&listener_)
        .SetObserver(observer_)
        .SetPcSessionId("pc")
        .SetRemoteRtcSessionId("remote-rtc")
        .SetLogin(true)
        .SetAudioEnabled(true)
        .SetVideoEnabled(true);
    return trace;
  }

  EngineContextRef engine_;
  std::shared_ptr<RecordingTelemetryEventWriter> recorder_;
  RecordingListener listener_;
  std::shared_ptr<RecordingObserver> observer_;
};

TEST(FrameTraceSessionIdTest, CycleOfTheIds) {
  struct Case {
    uint64_t counter;
    uint16_t id;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1, 1}, Case{65534, 65534}, Case{65535, 65535},
        Case{65536, 1}, Case{131070, 65535}, Case{131071, 1}}) {
    EXPECT_EQ(FrameTraceSessionId(c.counter, 65535), c.id) << c.counter;
  }
}

TEST_F(FrameTracesTest, BuildBeginsAudioThenVideoWithTheirRecords) {
  SendFrameTrace trace = LiveSend();
  listener_.calls.clear();
  trace.Build();
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const FirstFrameEventArgs& a = events[i].args;
    EXPECT_EQ(events[i].operation, "WriteRtcFirstFrame");
    EXPECT_EQ(events[i].room_key, "room_sess");
    EXPECT_EQ(*a.event_type, FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND);
    EXPECT_EQ(*a.event_session_id, 1u);
    EXPECT_EQ(*a.session_cycle, 0);
    EXPECT_EQ(*a.begin_type, FIRSTFRAMEINFO_TYPE_LOGIN);
    EXPECT_EQ(*a.source_type, FIRSTFRAMEINFO_SOURCETYPE_INTERNAL_CAPTURE);
    EXPECT_FALSE(a.begin_time_ms || a.success || a.stop_reason ||
                 a.pc_session_id || a.capture_session_id);
  }
  EXPECT_EQ(*events[0].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_AUDIO);
  EXPECT_EQ(*events[1].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_VIDEO);
  ASSERT_EQ(listener_.calls.size(), 2u);
  EXPECT_EQ(listener_.calls[0].media, 1);
  EXPECT_EQ(listener_.calls[1].media, 2);
  ASSERT_EQ(observer_->calls.size(), 2u);
  EXPECT_EQ(observer_->calls[0].callback, "audio_send");
  EXPECT_EQ(observer_->calls[0].user_id, "me");
  EXPECT_EQ(observer_->calls[0].meta_data, "1");
  EXPECT_EQ(observer_->calls[0].state, 0);
  EXPECT_TRUE(trace.IsAudioInFlight());
  EXPECT_TRUE(trace.IsVideoInFlight());
}

TEST_F(FrameTracesTest, SendIdsAroundTheModulus) {
  struct Case {
    uint64_t counter_before;
    uint32_t id;
    int32_t cycle;
  };
  for (const Case& c :
       {Case{65533, 65534, 0}, Case{65534, 65535, 1}, Case{65535, 1, 1}}) {
    SendFrameTrace trace = LiveSend();
    trace.Build();
    TakeEvents();
    trace.SetCounterForTesting(1, c.counter_before);
    trace.SendBeginSendFrameEvent(kFrameKindAudio,
                                  SendFrameTrace::kBeginUnmute);
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(*events[0].args.event_session_id, c.id);
    EXPECT_EQ(*events[0].args.session_cycle, c.cycle);
    EXPECT_EQ(trace.CurrentId(1), c.id);
  }
}

TEST_F(FrameTracesTest, SendStopsAndSuccessesAreReportedOnce) {
  SendFrameTrace trace = LiveSend();
  // A stop before any begin (id 0) reports nothing.
  trace.SendStopSendFrameEvent(kFrameKindAudio, SendFrameTrace::kStopMute, 0);
  EXPECT_TRUE(TakeEvents().empty());
  trace.Build();
  TakeEvents();
  observer_->calls.clear();
  g_now_ms += 250;
  trace.SendStopSendFrameEvent(kFrameKindAudio, SendFrameTrace::kStopStopPush,
                               0x100000007LL);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  const FirstFrameEventArgs& stop = events[0].args;
  EXPECT_EQ(*stop.event_type, FIRSTFRAMEINFO_EVENTTYPE_SENT_END);
  EXPECT_FALSE(*stop.success);
  EXPECT_EQ(*stop.stop_reason, FIRSTFRAMEINFO_REASON_STOP_PUSH);
  EXPECT_EQ(*stop.stop_detail, 7);  // the low 32 bits
  EXPECT_EQ(*stop.begin_time_ms, 1000000);
  EXPECT_EQ(*stop.pc_session_id, "pc");
  EXPECT_EQ(*stop.capture_session_id, "");
  ASSERT_EQ(observer_->calls.size(), 1u);
  EXPECT_EQ(observer_->calls[0].state, 2);
  // A second stop without a new begin, and the success of the ended id.
  trace.SendStopSendFrameEvent(kFrameKindAudio, SendFrameTrace::kStopMute, 0);
  trace.OnSendFrameSuccess(1, 1);
  EXPECT_TRUE(TakeEvents().empty());
  // Another nonzero id succeeds although nothing is in flight.
  trace.OnSendFrameSuccess(1, 9);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(*events[0].args.success);
  EXPECT_EQ(*events[0].args.event_session_id, 9u);
  EXPECT_FALSE(events[0].args.stop_reason);
  EXPECT_EQ(observer_->calls.back().meta_data, "9");
  EXPECT_EQ(observer_->calls.back().state, 1);
  trace.OnSendFrameSuccess(3, 10);  // no such media
  trace.OnSendFrameSuccess(2, 0);   // no id
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(FrameTracesTest, SendConditionRules) {
  SendFrameTrace trace = LiveSend();
  trace.Build();
  trace.SendStopSendFrameEvent(kFrameKindAudio, SendFrameTrace::kStopMute, 0);
  TakeEvents();
  listener_.calls.clear();
  // Nothing in flight: no event, but the listener hears of the audio end.
  trace.SetAudioUnmuted(false);
  EXPECT_TRUE(TakeEvents().empty());
  ASSERT_EQ(listener_.calls.size(), 1u);
  EXPECT_EQ(listener_.calls[0].what, "end");
  EXPECT_EQ(listener_.calls[0].media, 1);
  // Publishing explicitly changes nothing while auto publish holds.
  trace.SetPublished(true);
  trace.SetAutoPublish(false);
  trace.SetPublished(false);
  EXPECT_TRUE(TakeEvents().empty());
  // With auto publish off and nothing published, unmuting begins nothing.
  trace.SetAudioUnmuted(true);
  EXPECT_TRUE(TakeEvents().empty());
  trace.SetPublished(true);
  std::vector<Event> events = TakeEvents();
  // The published stream begins video, then audio.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_VIDEO);
  EXPECT_EQ(*events[0].args.begin_type, FIRSTFRAMEINFO_TYPE_PUBLISH);
  EXPECT_EQ(*events[1].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_AUDIO);
}

TEST_F(FrameTracesTest, SendTimeoutAndP2pDrop) {
  SendFrameTrace trace = LiveSend();
  trace.SetTimeout(3000).Build();
  TakeEvents();
  EXPECT_FALSE(trace.AudioTimedOut(g_now_ms + 2999));
  EXPECT_TRUE(trace.AudioTimedOut(g_now_ms + 3000));
  trace.StopOnTimeout(1);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].args.stop_reason, FIRSTFRAMEINFO_REASON_TIMEOUT);
  EXPECT_EQ(*events[0].args.stop_detail, 3000);
  // A begin caused only by the direct path is dropped silently with it.
  trace.SetP2p(true);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].args.begin_type, FIRSTFRAMEINFO_TYPE_P2P);
  trace.SetP2p(false);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FALSE(trace.IsAudioInFlight());
  EXPECT_FALSE(trace.IsVideoInFlight());
}

TEST_F(FrameTracesTest, ScreenTraceUsesItsOwnKindAndIgnoresVideoAcks) {
  SendFrameTrace trace = LiveSend(true);
  trace.Build();
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_SCREEN_VIDEO);
  EXPECT_EQ(observer_->calls.back().callback, "screen_send");
  trace.SetTrackSessionId(2, 1);
  listener_.calls.clear();
  trace.SetListener(&listener_);
  ASSERT_FALSE(listener_.calls.empty());
  EXPECT_EQ(listener_.calls[0].media, 2);
  EXPECT_EQ(listener_.calls[0].id, 1);
  // The screen trace's shared video state stops as kind 1 on a mute.
  trace.SetVideoUnmuted(false);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_VIDEO);
  trace.ReportEncodeFirstFrame(2, 4);
  trace.ReportSendFirstPacket(2, 0);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, "WriteRtcEncodeFirstFrame");
  EXPECT_EQ(*events[0].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_SCREEN_VIDEO);
  EXPECT_EQ(*events[0].args.event_session_id, 4u);
  EXPECT_EQ(*events[0].args.pc_session_id, "pc");
  EXPECT_FALSE(events[0].args.event_type);
}

TEST_F(FrameTracesTest, RecvRemoteIdsAndRenewal) {
  RecvFrameTrace trace = LiveRecv();
  trace.SetDelayHint(40).Build(RecvFrameTrace::kBeginSubscribe);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  // Audio first on the receive side; the remote id is 1 before it is known.
  EXPECT_EQ(*events[0].args.media_type, FIRSTFRAMEINFO_MEDIATYPE_AUDIO);
  EXPECT_EQ(*events[0].args.remote_event_session_id, 1u);
  EXPECT_EQ(*events[0].args.delay_hint, 0);
  EXPECT_EQ(*events[0].args.stream_user_id, "peer");
  EXPECT_EQ(*events[0].args.remote_rtc_session_id, "remote-rtc");
  trace.SetRemoteEventSessionIds(0);
  EXPECT_EQ(trace.RemoteId(1), 1);
  trace.SetRemoteEventSessionIds(300002);
  EXPECT_EQ(trace.RemoteId(1), 3);
  EXPECT_EQ(trace.RemoteId(2), 2);

  trace.SetCounterForTesting(1, 5);
  trace.Stop(1, RecvFrameTrace::kStopRemoteMute);
  trace.SetDelayHint(77);
  TakeEvents();
  trace.SendBeginRecvFrameEvent(kFrameKindAudio, RecvFrameTrace::kBeginEnable);
  trace.SendBeginRecvFrameEvent(kFrameKindAudio, RecvFrameTrace::kBeginUnmute);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].args.event_session_id, 5u);
  EXPECT_EQ(*events[0].args.delay_hint, 77);
  EXPECT_EQ(*events[1].args.event_session_id, 6u);
  EXPECT_EQ(*events[1].args.delay_hint, 0);
}

TEST_F(FrameTracesTest, RecvSuccessOncePerPairAndNotAfterItsStop) {
  RecvFrameTrace trace = LiveRecv();
  // A success before any begin is reported with the current id 0 ...
  trace.OnRecvFrameSuccess(1, 4, 7);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].args.event_session_id, 0u);
  EXPECT_TRUE(*events[0].args.success);
  EXPECT_EQ(*events[0].args.remote_event_session_id, 7u);
  // ... and leaves the next begin out of flight.
  trace.Build(RecvFrameTrace::kBeginLogin);
  EXPECT_FALSE(trace.IsAudioInFlight());
  EXPECT_TRUE(trace.IsVideoInFlight());
  TakeEvents();

  trace.SetCounterForTesting(1, 5);
  trace.OnRecvFrameSuccess(1, 5, 7);
  trace.OnRecvFrameSuccess(1, 5, 7);
  EXPECT_EQ(TakeEvents().size(), 1u);
  // A stop of the pair (5, 7) keeps a later success of it out.
  RecvFrameTrace other = LiveRecv();
  other.Build(RecvFrameTrace::kBeginLogin);
  other.SetCounterForTesting(1, 5);
  other.SetRemoteEventSessionIds(700000);
  other.Stop(1, RecvFrameTrace::kStopMute);
  TakeEvents();
  other.OnRecvFrameSuccess(1, 5, 7);
  EXPECT_TRUE(TakeEvents().empty());
  // Stops are always reported.
  other.Stop(1, RecvFrameTrace::kStopMute);
  EXPECT_EQ(TakeEvents().size(), 1u);
}

TEST_F(FrameTracesTest, RecvStreamIdPushTrackAndStall) {
  RecvFrameTrace trace = LiveRecv();
  trace.SetStreamId("a").SetAccurateVideoStall(true).SetNetworkType(1);
  trace.Build(RecvFrameTrace::kBeginSubscribe);
  TakeEvents();
  trace.SetStreamId("b");
  EXPECT_EQ(trace.stream_id(), "a");
  EXPECT_TRUE(TakeEvents().empty());
  trace.SetStreamId("");
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].args.stop_reason, FIRSTFRAMEINFO_REASON_UNPUBLISH);
  trace.SetStreamId("b");
  events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].args.begin_type, FIRSTFRAMEINFO_TYPE_PUBLISH);

  listener_.calls.clear();
  trace.SetNetworkType(0);
  trace.SetNetworkType(0);
  ASSERT_EQ(listener_.calls.size(), 1u);
  EXPECT_EQ(listener_.calls[0].what, "paused");

  RecvFrameTrace screen = LiveRecv(true);
  screen.SetPushTrack(false).Build(RecvFrameTrace::kBeginSubscribe);
  TakeEvents();
  screen.SetPushTrack(true);
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(FrameTracesTest, RecvMilestonesNeedBothIds) {
  RecvFrameTrace trace = LiveRecv();
  trace.Build(RecvFrameTrace::kBeginLogin);
  TakeEvents();
  trace.ReportRecvFirstPacket(2, 0, 3);
  trace.ReportRecvFirstFrame(2, 1, 0);
  EXPECT_TRUE(TakeEvents().empty());
  trace.ReportDecodeFirstFrame(2, 9, 3);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, "WriteRtcDecodeFirstFrame");
  EXPECT_EQ(*events[0].args.event_session_id, 1u);  // the trace's own id
  EXPECT_EQ(*events[0].args.remote_event_session_id, 3u);
}

TEST_F(FrameTracesTest, InvalidReasonsFallBack) {
  EXPECT_EQ(SendFrameTrace::BeginReasonText(8), "invalid");
  EXPECT_EQ(SendFrameTrace::StopReasonText(-1), "invalid");
  EXPECT_EQ(RecvFrameTrace::StopReasonText(9), "user_leave");
  SendFrameTrace trace = LiveSend();
  trace.Build();
  TakeEvents();
  trace.SendStopSendFrameEvent(kFrameKindAudio, 42, 0);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].args.stop_reason, FIRSTFRAMEINFO_REASON_LEAVE_ROOM);
  trace.SendBeginSendFrameEvent(7, 0);  // no such kind
  EXPECT_TRUE(TakeEvents().empty());
}

}  // namespace frame_traces_test
}  // namespace vexo
