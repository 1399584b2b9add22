// The failure-report manager: its trace registry, the timeout checks on a
// test clock, the relayed bus messages, and the publish and subscribe result
// records with their events.
#include "stats/traces/fail_report_manager.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/traces/telemetry_recorder.h"

namespace vexo {
namespace fail_report_manager_test {

std::atomic<int64_t> g_now_ms{5000000};
int64_t TestNow() {
  return g_now_ms.load();
}

// Bus values as the publishers make them: a typed value and its text.
template <typename T>
std::shared_ptr<BusParam> Param(T value) {
  return std::make_shared<BusParam>(std::make_shared<T>(value),
                                    std::make_shared<std::string>());
}
std::shared_ptr<BusParam> MakeIntParam(int32_t value) {
  return Param<int32_t>(value);
}
std::shared_ptr<BusParam> MakeBoolParam(bool value) {
  return Param<bool>(value);
}
std::shared_ptr<BusParam> MakeTextParam(const std::string& value) {
  return Param<std::string>(value);
}

template <typename T>
T Arg(const TelemetryCall& call, size_t i) {
  return std::any_cast<T>(call.args.at(i));
}

class FailReportManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now_ms = 5000000;
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    recorder_ = GetTelemetryRecorder(engine_);
    ASSERT_NE(recorder_, nullptr);
    recorder_->ClearCalls();
    manager_ = std::make_unique<FailReportManager>(engine_);
    manager_->SetClock(&TestNow);
  }
  void TearDown() override {
    manager_.reset();
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  std::vector<TelemetryCall> Take(const std::string& operation) {
    std::vector<TelemetryCall> found;
    for (const TelemetryCall& call : recorder_->Calls()) {
      if (call.operation == operation)
        found.push_back(call);
    }
    return found;
  }
  std::vector<TelemetryCall> TakeAll() {
    std::vector<TelemetryCall> calls = recorder_->Calls();
    recorder_->ClearCalls();
    return calls;
  }

  static PublishResultRecord Publish(const std::string& session = "s1",
                                     bool screen = false) {
    PublishResultRecord r;
    r.room_id = "room";
    r.session_id = session;
    r.user_id = "me";
    r.is_screen = screen;
    r.event_session_id = "es-" + session + (screen ? "-screen" : "");
    return r;
  }
  static SubscribeResultRecord Subscribe(const std::string& stream = "st") {
    SubscribeResultRecord r;
    r.room_id = "room";
    r.session_id = "s1";
    r.stream_id = stream;
    r.stream_user_id = "peer";
    r.event_session_id = "ses-" + stream;
    return r;
  }

  SendFrameTrace LiveSend(const std::string& session,
                          const std::string& user,
                          bool screen) {
    SendFrameTrace trace(engine_, "room", session, user, screen);
    trace.SetLogin(true).SetAudioEnabled(true).SetVideoEnabled(true);
    if (screen)
      trace.SetAutoPublish(false).SetPublished(true).SetVideoPushed(true, 0);
    return trace;
  }
  RecvFrameTrace LiveRecv(const std::string& user, bool screen) {
    RecvFrameTrace trace(engine_, "room", "s1", user, screen);
    trace.SetLogin(true).SetAudioEnabled(true).SetVideoEnabled(true);
    if (screen)
      trace.SetVideoSourceExternal(true).SetVideoPushed(true);
    return trace;
  }

  EngineContextRef engine_;
  std::shared_ptr<RecordingTelemetryEventWriter> recorder_;
  std::unique_ptr<FailReportManager> manager_;
};

TEST(FailReportReasonTest, PublishAndSubscribeTables) {
  const char* const kNames[] = {
      "leave room", "ack failed",    "set answer sdp failed",
      "ice failed", "stream failed", "network reconnected"};
  for (int32_t code = 0; code < 6; ++code) {
    EXPECT_EQ(PublishFailReasonName(code), kNames[code]);
    EXPECT_EQ(SubscribeFailReasonName(code), kNames[code]);
    EXPECT_EQ(PublishFailReasonCode(kNames[code]), code);
    EXPECT_EQ(SubscribeFailReasonCode(kNames[code]), code);
  }
  EXPECT_EQ(PublishFailReasonName(6), "join room ack failed");
  EXPECT_EQ(PublishFailReasonName(7), "unknown");
  EXPECT_EQ(PublishFailReasonName(-1), "unknown");
  EXPECT_EQ(SubscribeFailReasonName(6), "on stream remove");
  EXPECT_EQ(SubscribeFailReasonName(7), "publish mute");
  EXPECT_EQ(SubscribeFailReasonName(8), "unknown");
  EXPECT_EQ(PublishFailReasonCode("join room ack failed"), 6);
  for (const char* text : {"", "unknown", "Leave room", "publish mute"})
    EXPECT_EQ(PublishFailReasonCode(text), 7) << text;
  struct Case {
    const char* text;
    int32_t code;
  };
  for (const Case& c :
       {Case{"on stream remove", 6}, Case{"publish mute", 7},
        Case{"on stream remove:client unpublished", 9},
        Case{"on stream remove:publish failed", 10},
        Case{"on stream remove:stream removed", 11},
        Case{"on stream remove:client disconnected", 12},
        Case{"on stream remove:client republish", 13},
        Case{"on stream remove:something else", 8},
        Case{"join room ack failed", 8}, Case{"unknown", 8}, Case{"", 8}}) {
    EXPECT_EQ(SubscribeFailReasonCode(c.text), c.code) << c.text;
  }
}

TEST_F(FailReportManagerTest, AnsweredPublishReportsOnlyItsStatAtLeave) {
  PublishResultRecord r = Publish();
  manager_->OnPublishInit(r);
  r.start_time = 1234;
  manager_->OnPublishRequest(r);
  manager_->OnPublishSuccess(r);
  manager_->SetIceConnectionState(5);
  manager_->ReportRoomStreamResults("room", "s1");
  EXPECT_TRUE(Take("WriteRtcPublishFail").empty());
  std::vector<TelemetryCall> stats = Take("WriteRtcPublishStat");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].room_key, "room_s1");
  EXPECT_EQ(Arg<int32_t>(stats[0], 0), 0);  // not failed
  EXPECT_EQ(Arg<int32_t>(stats[0], 1), 0);  // main stream
  EXPECT_EQ(Arg<int32_t>(stats[0], 3), 5);  // ICE state
  EXPECT_EQ(Arg<int64_t>(stats[0], 4), 1234);
  EXPECT_EQ(Arg<int32_t>(stats[0], 5), 7);
  EXPECT_TRUE(manager_->publish_streams().empty());
}

TEST_F(FailReportManagerTest, PublishFailureIsReportedAtOnceAndAtLeave) {
  PublishResultRecord r = Publish();
  manager_->OnPublishInit(r);
  r.start_time = 99;
  manager_->OnPublishRequest(r);
  PublishResultRecord failed = Publish();
  failed.reason = PublishFailReasonName(3);
  manager_->OnPublishFailed(failed);
  std::vector<TelemetryCall> fails = Take("WriteRtcPublishFail");
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(Arg<std::string>(fails[0], 1), "es-s1");
  EXPECT_EQ(Arg<int64_t>(fails[0], 2), 99);
  EXPECT_EQ(Arg<int32_t>(fails[0], 3), 3);
  EXPECT_EQ(Arg<int32_t>(fails[0], 4), 0);
  recorder_->ClearCalls();
  // Stream state 9 reports as 6; the ICE state starts at 6.
  PublishResultRecord state = Publish();
  state.stream_state = 9;
  manager_->OnPublishStateChange(state);
  manager_->SetIceConnectionState(6);
  manager_->ReportRoomStreamResults("room", "s1");
  EXPECT_TRUE(Take("WriteRtcPublishFail").empty());
  std::vector<TelemetryCall> stats = Take("WriteRtcPublishStat");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(Arg<int32_t>(stats[0], 0), 1);
  EXPECT_EQ(Arg<int32_t>(stats[0], 2), 6);
  EXPECT_EQ(Arg<int32_t>(stats[0], 3), 6);
  EXPECT_EQ(Arg<int32_t>(stats[0], 5), 3);
}

TEST_F(FailReportManagerTest, EngineDestroyReportsPendingOnceAndStops) {
  manager_->OnPublishInit(Publish());
  SubscribeResultRecord pending = Subscribe();
  manager_->OnSubscribeRequest(pending);
  manager_->AddSendFrameTrace(LiveSend("s1", "me", false));
  manager_->ReportPendingStreamResults();
  std::vector<TelemetryCall> stats = Take("WriteRtcPublishStat");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(Arg<int32_t>(stats[0], 0), 1);
  EXPECT_EQ(Arg<int64_t>(stats[0], 4), 0);
  EXPECT_EQ(Arg<int32_t>(stats[0], 5), 0);  // empty reason: "leave room"
  ASSERT_EQ(Take("WriteRtcSubscribeFail").size(), 1u);
  EXPECT_EQ(manager_->send_trace_count(), 0u);
  EXPECT_TRUE(Take("WriteRtcFirstFrame").empty());
  recorder_->ClearCalls();
  manager_->ReportPendingStreamResults();
  EXPECT_TRUE(recorder_->Calls().empty());
}

TEST_F(FailReportManagerTest, UnansweredSubscribeCodesFollowTheAttributes) {
  struct Case {
    RemoteStreamAttributes attributes;
    int32_t fail_code;
    int32_t stat_result;
    int32_t stat_code;
  };
  RemoteStreamAttributes none;
  RemoteStreamAttributes video;
  video.videostream = true;
  video.localvideo = true;
  RemoteStreamAttributes announced_only;
  announced_only.audiostream = true;
  for (const Case& c : {Case{none, 7, 2, 8}, Case{video, 0, 1, 0},
                        Case{announced_only, 7, 2, 8}}) {
    SubscribeResultRecord r = Subscribe();
    manager_->OnSubscribeInit(r);
    r.attributes = c.attributes;
    r.start_time = 10;
    manager_->OnSubscribeRequest(r);
    manager_->ReportRoomStreamResults("room", "s1");
    std::vector<TelemetryCall> fails = Take("WriteRtcSubscribeFail");
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(Arg<int32_t>(fails[0], 4), c.fail_code);
    EXPECT_EQ(Arg<int32_t>(fails[0], 5), 0);
    std::vector<TelemetryCall> stats = Take("WriteRtcSubscribeStat");
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(Arg<int32_t>(stats[0], 0), c.stat_result);
    EXPECT_EQ(Arg<int32_t>(stats[0], 4), c.stat_code);
    EXPECT_EQ(Arg<std::string>(stats[0], 5), "peer");
    recorder_->ClearCalls();
  }
}

TEST_F(FailReportManagerTest, StreamRemovalDetailJoinsTheReason) {
  SubscribeResultRecord main = Subscribe("main");
  SubscribeResultRecord screen = Subscribe("screen");
  manager_->OnSubscribeInit(main);
  manager_->OnSubscribeInit(screen);
  // The user's main and screen streams share one stream stat.
  ASSERT_EQ(manager_->subscribe_streams().size(), 1u);
  manager_->OnSubscribeRequest(main);
  manager_->OnSubscribeRequest(screen);
  SubscribeResultRecord removed = main;
  removed.reason = SubscribeFailReasonName(6);
  removed.reason_detail = "client disconnected";
  manager_->OnSubscribeFailed(removed);
  std::vector<TelemetryCall> fails = Take("WriteRtcSubscribeFail");
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(Arg<std::string>(fails[0], 0), "main");
  EXPECT_EQ(Arg<int32_t>(fails[0], 4), 12);
  ASSERT_EQ(manager_->subscribe_streams().size(), 1u);
  EXPECT_EQ(manager_->subscribe_streams()[0].reason,
            "on stream remove:client disconnected");
  EXPECT_EQ(manager_->subscribe_attempts().size(), 1u);
  recorder_->ClearCalls();
  manager_->ReportRoomStreamResults("room", "s1");
  std::vector<TelemetryCall> stats = Take("WriteRtcSubscribeStat");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(Arg<int32_t>(stats[0], 0), 1);
  EXPECT_EQ(Arg<int32_t>(stats[0], 4), 12);
}

TEST_F(FailReportManagerTest, NotificationsWithoutRecordsChangeNothing) {
  manager_->OnPublishFailed(Publish());
  manager_->OnSubscribeFailed(Subscribe());
  manager_->OnSubscribeSuccess(Subscribe());
  manager_->ReportRoomStreamResults("room", "none");
  EXPECT_TRUE(recorder_->Calls().empty());
  EXPECT_EQ(manager_->FindSendFrameTrace("room", "s1", "me", false), nullptr);
  EXPECT_EQ(manager_->FindRecvFrameTrace("room", "s1", "me", false), nullptr);
}

TEST_F(FailReportManagerTest, TracesAreFoundByTheirWholeIdentity) {
  manager_->AddSendFrameTrace(LiveSend("s1", "me", false));
  manager_->AddSendFrameTrace(LiveSend("s1", "me", true));
  SendFrameTrace later = LiveSend("s1", "me", false);
  later.SetTimeout(1);
  manager_->AddSendFrameTrace(later);
  SendFrameTrace* main =
      manager_->FindSendFrameTrace("room", "s1", "me", false);
  SendFrameTrace* screen =
      manager_->FindSendFrameTrace("room", "s1", "me", true);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(main, screen);
  EXPECT_EQ(main->timeout_ms(), 10000);  // the earlier of two equal keys
  EXPECT_EQ(manager_->FindSendFrameTrace("room", "s2", "me", false), nullptr);
}

TEST_F(FailReportManagerTest, CaptureSessionIdsReachMainSendTraces) {
  manager_->AddSendFrameTrace(LiveSend("s1", "early", false));
  BusMessage audio(0x10023, VEXO_FROM_HERE);
  audio.AddParam("media_type", MakeIntParam(0));
  audio.AddParam("capture_session_id", MakeTextParam("cap-a"));
  manager_->ApplyCaptureSession(audio);
  BusMessage video(0x10023, VEXO_FROM_HERE);
  video.AddParam("media_type", MakeIntParam(1));
  video.AddParam("capture_session_id", MakeTextParam("cap-v"));
  manager_->ApplyCaptureSession(video);
  BusMessage other(0x10023, VEXO_FROM_HERE);
  other.AddParam("media_type", MakeIntParam(2));
  other.AddParam("capture_session_id", MakeTextParam("cap-x"));
  manager_->ApplyCaptureSession(other);
  BusMessage short_message(0x10023, VEXO_FROM_HERE);
  short_message.AddParam("media_type", MakeIntParam(0));
  manager_->ApplyCaptureSession(short_message);
  manager_->AddSendFrameTrace(LiveSend("s1", "late", false));
  manager_->AddSendFrameTrace(LiveSend("s1", "late", true));
  EXPECT_EQ(manager_->audio_capture_session_id(), "cap-a");
  EXPECT_EQ(manager_->video_capture_session_id(), "cap-v");
  for (const char* user : {"early", "late"}) {
    SendFrameTrace* trace =
        manager_->FindSendFrameTrace("room", "s1", user, false);
    EXPECT_EQ(trace->audio_capture_session_id(), "cap-a") << user;
    EXPECT_EQ(trace->video_capture_session_id(), "cap-v") << user;
  }
  SendFrameTrace* screen =
      manager_->FindSendFrameTrace("room", "s1", "late", true);
  EXPECT_EQ(screen->audio_capture_session_id(), "");
}

TEST_F(FailReportManagerTest, P2pStateReachesEveryTraceOnlyForNotice1) {
  manager_->AddSendFrameTrace(LiveSend("s1", "me", false));
  manager_->AddRecvFrameTrace(LiveRecv("peer", false));
  BusMessage stopped(0x10017, VEXO_FROM_HERE);
  stopped.AddParam("p2p_state_notify", MakeIntParam(0));
  stopped.AddParam("is_p2p_stopped", MakeBoolParam(true));
  manager_->ApplyP2pState(stopped);
  EXPECT_FALSE(manager_->FindSendFrameTrace("room", "s1", "me", false)->p2p());
  BusMessage started(0x10017, VEXO_FROM_HERE);
  started.AddParam("p2p_state_notify", MakeIntParam(1));
  started.AddParam("is_p2p", MakeBoolParam(true));
  manager_->ApplyP2pState(started);
  EXPECT_TRUE(manager_->FindSendFrameTrace("room", "s1", "me", false)->p2p());
  EXPECT_TRUE(manager_->FindRecvFrameTrace("room", "s1", "peer", false)->p2p());
}

TEST_F(FailReportManagerTest, TimeoutChecksStopAtExactlyTheTimeout) {
  SendFrameTrace send = LiveSend("s1", "me", false);
  send.SetTimeout(3000);
  manager_->AddSendFrameTrace(send);
  RecvFrameTrace recv = LiveRecv("peer", false);
  recv.SetTimeout(3000);
  manager_->AddRecvFrameTrace(recv);
  manager_->FindSendFrameTrace("room", "s1", "me", false)->Build();
  manager_->FindRecvFrameTrace("room", "s1", "peer", false)
      ->Build(RecvFrameTrace::kBeginSubscribe);
  TakeAll();
  g_now_ms += 2999;
  manager_->CheckSendFrameTimeouts();
  manager_->CheckRecvFrameTimeouts();
  EXPECT_TRUE(TakeAll().empty());
  g_now_ms += 1;
  manager_->CheckSendFrameTimeouts();
  manager_->CheckRecvFrameTimeouts();
  std::vector<TelemetryCall> stops = Take("WriteRtcFirstFrame");
  ASSERT_EQ(stops.size(), 4u);
  for (const TelemetryCall& call : stops) {
    const auto& args = std::any_cast<const FirstFrameEventArgs&>(call.args[0]);
    EXPECT_EQ(*args.stop_reason, FIRSTFRAMEINFO_REASON_TIMEOUT);
    EXPECT_EQ(*args.stop_detail, 3000);
  }
  recorder_->ClearCalls();
  g_now_ms += 5000;
  manager_->CheckSendFrameTimeouts();
  manager_->CheckRecvFrameTimeouts();
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(FailReportManagerTest, UserLeaveStopsOnlyWhatIsInFlight) {
  manager_->AddRecvFrameTrace(LiveRecv("peer", false));
  manager_->AddRecvFrameTrace(LiveRecv("peer", true));
  manager_->AddRecvFrameTrace(LiveRecv("other", false));
  RecvFrameTrace* main =
      manager_->FindRecvFrameTrace("room", "s1", "peer", false);
  main->Build(RecvFrameTrace::kBeginSubscribe);
  main->Stop(2, RecvFrameTrace::kStopMute);
  TakeAll();
  manager_->RemoveUserRecvFrameTraces("room", "s1", "peer");
  std::vector<TelemetryCall> stops = Take("WriteRtcFirstFrame");
  ASSERT_EQ(stops.size(), 1u);
  const auto& args =
      std::any_cast<const FirstFrameEventArgs&>(stops[0].args[0]);
  EXPECT_EQ(*args.media_type, FIRSTFRAMEINFO_MEDIATYPE_AUDIO);
  EXPECT_EQ(*args.stop_reason, FIRSTFRAMEINFO_REASON_USER_LEAVE);
  EXPECT_EQ(manager_->recv_trace_count(), 1u);
  EXPECT_NE(manager_->FindRecvFrameTrace("room", "s1", "other", false),
            nullptr);
}

TEST_F(FailReportManagerTest, LeavingOneSessionKeepsAnotherSessionsRecords) {
  manager_->AddSendFrameTrace(LiveSend("s1", "me", false));
  manager_->AddSendFrameTrace(LiveSend("s2", "me", false));
  manager_->AddRecvFrameTrace(LiveRecv("peer", false));
  RecvFrameTrace other_session(engine_, "room", "s2", "peer", false);
  other_session.SetLogin(true).SetAudioEnabled(true);
  manager_->AddRecvFrameTrace(other_session);
  // Sessions in flight everywhere: leaving drops the room's traces without
  // a trace event and leaves the other session's running.
  manager_->FindSendFrameTrace("room", "s1", "me", false)->Build();
  manager_->FindSendFrameTrace("room", "s2", "me", false)->Build();
  manager_->FindRecvFrameTrace("room", "s1", "peer", false)->Build(0);
  manager_->FindRecvFrameTrace("room", "s2", "peer", false)->Build(0);
  ASSERT_FALSE(Take("WriteRtcFirstFrame").empty());
  TakeAll();
  manager_->OnPublishInit(Publish("s1"));
  manager_->OnPublishInit(Publish("s2"));
  manager_->OnPublishRequest(Publish("s2"));
  manager_->ReportRoomStreamResults("room", "s1");
  EXPECT_TRUE(Take("WriteRtcFirstFrame").empty());
  EXPECT_EQ(manager_->FindSendFrameTrace("room", "s1", "me", false), nullptr);
  EXPECT_EQ(manager_->FindRecvFrameTrace("room", "s1", "peer", false), nullptr);
  ASSERT_NE(manager_->FindSendFrameTrace("room", "s2", "me", false), nullptr);
  EXPECT_TRUE(manager_->FindSendFrameTrace("room", "s2", "me", false)
                  ->IsAudioInFlight());
  ASSERT_NE(manager_->FindRecvFrameTrace("room", "s2", "peer", false), nullptr);
  EXPECT_TRUE(manager_->FindRecvFrameTrace("room", "s2", "peer", false)
                  ->IsAudioInFlight());
  ASSERT_EQ(manager_->publish_streams().size(), 1u);
  EXPECT_EQ(manager_->publish_streams()[0].session_id, "s2");
  EXPECT_EQ(manager_->publish_attempts().size(), 1u);
  EXPECT_EQ(Take("WriteRtcPublishStat").size(), 1u);
  EXPECT_TRUE(Take("WriteRtcPublishFail").empty());
}

// Start arms the two checks at 1000 ms; driven by a test scheduler on the
// test clock (no sleeping), the overdue sessions stop at the first tick at
// or past their timeout, each once, and the ticks after the manager is gone
// do nothing.
TEST_F(FailReportManagerTest, StartArmsOneSecondChecksOnTheInjectedClock) {
  std::vector<std::pair<std::function<void()>, int32_t>> checks;
  manager_->SetCheckSchedulerForTesting(
      [&checks](std::function<void()> check, int32_t interval_ms) {
        checks.emplace_back(std::move(check), interval_ms);
      });
  manager_->Start(std::weak_ptr<TaskQueue>());
  ASSERT_EQ(checks.size(), 2u);
  for (const auto& check : checks)
    EXPECT_EQ(check.second, 1000);
  auto tick = [&] {
    g_now_ms += 1000;
    for (const auto& check : checks)
      check.first();
  };

  SendFrameTrace send = LiveSend("s1", "me", false);
  send.SetTimeout(2500);
  manager_->AddSendFrameTrace(send);
  RecvFrameTrace recv = LiveRecv("peer", false);
  recv.SetTimeout(4000);
  manager_->AddRecvFrameTrace(recv);
  manager_->FindSendFrameTrace("room", "s1", "me", false)->Build();
  manager_->FindRecvFrameTrace("room", "s1", "peer", false)
      ->Build(RecvFrameTrace::kBeginSubscribe);
  TakeAll();

  // Ticks at 1000, 2000: nothing due; 3000: the send sessions (2500 ms).
  struct Step {
    int tick;
    size_t send_stops;
    size_t recv_stops;
  };
  const Step kSteps[] = {{1, 0, 0}, {2, 0, 0}, {3, 2, 0},
                         {4, 0, 2}, {5, 0, 0}, {6, 0, 0}};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.tick);
    tick();
    size_t send_stops = 0;
    size_t recv_stops = 0;
    for (const TelemetryCall& call : TakeAll()) {
      if (call.operation != "WriteRtcFirstFrame")
        continue;
      const auto& args =
          std::any_cast<const FirstFrameEventArgs&>(call.args[0]);
      ASSERT_TRUE(args.stop_reason);
      EXPECT_EQ(*args.stop_reason, FIRSTFRAMEINFO_REASON_TIMEOUT);
      ASSERT_TRUE(args.event_type);
      if (*args.event_type == FIRSTFRAMEINFO_EVENTTYPE_SENT_END)
        ++send_stops;
      else if (*args.event_type == FIRSTFRAMEINFO_EVENTTYPE_RECV_END)
        ++recv_stops;
    }
    EXPECT_EQ(send_stops, step.send_stops);
    EXPECT_EQ(recv_stops, step.recv_stops);
  }
  manager_.reset();
  tick();
  EXPECT_TRUE(TakeAll().empty());
}

// The timers and bus handlers run on a real worker queue while the teardown
// comes from another thread; run under ThreadSanitizer.
TEST_F(FailReportManagerTest, WorkerQueueAndTeardownFromAnotherThread) {
  auto worker = std::make_shared<TaskQueue>(-1, "rtc_worker_queue");
  worker->Start();
  engine_.SetComponent(kSlotWorkerQueue, worker);
  auto bus = std::make_shared<MessageBus>();
  bus->SetEnabled(true);
  engine_.SetComponent(kSlotMessageBus, bus);
  worker->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    manager_->AddSendFrameTrace(LiveSend("s1", "me", false));
    manager_->FindSendFrameTrace("room", "s1", "me", false)->Build();
    manager_->OnPublishInit(Publish());
  });
  manager_->Start(engine_.GetWorkerQueue());
  for (int i = 0; i < 50; ++i) {
    BusMessage capture(0x10023, VEXO_FROM_HERE);
    capture.AddParam("media_type", MakeIntParam(i % 2));
    capture.AddParam("capture_session_id", MakeTextParam("cap"));
    capture.Post(engine_);
    BusMessage p2p(0x10017, VEXO_FROM_HERE);
    p2p.AddParam("p2p_state_notify", MakeIntParam(1));
    p2p.AddParam("is_p2p", MakeBoolParam(i % 2 == 0));
    p2p.Post(engine_);
    worker->PostTask(VEXO_FROM_HERE,
                     [this] { manager_->CheckSendFrameTimeouts(); });
  }
  std::thread teardown([this] { manager_->ReportPendingStreamResults(); });
  teardown.join();
  worker->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    EXPECT_EQ(manager_->send_trace_count(), 0u);
    EXPECT_EQ(manager_->audio_capture_session_id(), "cap");
  });
  // Work still queued after the manager is gone does nothing.
  BusMessage late(0x10023, VEXO_FROM_HERE);
  late.AddParam("media_type", MakeIntParam(0));
  late.AddParam("capture_session_id", MakeTextParam("late"));
  std::function<void()> guarded = manager_->GuardTask([] { FAIL(); });
  manager_.reset();
  late.Post(engine_);
  guarded();
  worker->Stop();
  EXPECT_EQ(Take("WriteRtcPublishStat").size(), 1u);
}

}  // namespace fail_report_manager_test
}  // namespace vexo
