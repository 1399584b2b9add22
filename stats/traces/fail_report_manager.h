// The engine's failure-report manager: the registry of its frame traces
// (one send trace per locally published stream, one receive trace per
// subscribed remote stream), the two 1000 ms timers that stop overdue first
// frames, the relay of capture-session and P2P bus messages into the traces,
// and the publish and subscribe result records from which it reports
// RtcPublishFail, RtcSubscribeFail, RtcPublishStat and RtcSubscribeStat.
//
// The room manager owns it and hands out weak references. Threads: every
// operation runs on the engine's worker queue ("rtc_worker_queue"); the lists
// and traces carry no lock. The bus handlers run on the publishing thread and
// only post a copy of the message to the worker queue. Engine teardown may
// call ReportPendingStreamResults from another thread: it then runs on the
// worker queue while the caller waits (inline when the queue is gone). The
// only lock is the self holder's gate, whose reader side every guarded task
// holds and whose writer side the destructor takes, so destruction and
// guarded work never overlap.
#ifndef STATS_TRACES_FAIL_REPORT_MANAGER_H_
#define STATS_TRACES_FAIL_REPORT_MANAGER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/shared_observer.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_timer.h"
#include "stats/traces/frame_traces.h"

namespace vexo {

class TaskQueue;

// Publish reasons: 0 "leave room", 1 "ack failed", 2 "set answer sdp failed",
// 3 "ice failed", 4 "stream failed", 5 "network reconnected", 6 "join room
// ack failed"; any other code is "unknown", any other text code 7.
std::string PublishFailReasonName(int32_t code);
int32_t PublishFailReasonCode(const std::string& text);
// Subscribe reasons: codes 0 to 5 as for publish, 6 "on stream remove", 7
// "publish mute", else "unknown". Texts map to 0..7 and the removal details
// "on stream remove:client unpublished" 9, ":publish failed" 10, ":stream
// removed" 11, ":client disconnected" 12, ":client republish" 13; any other
// text is 8.
std::string SubscribeFailReasonName(int32_t code);
int32_t SubscribeFailReasonCode(const std::string& text);
// The publish table under the older names of the stream publishers.
inline std::string FailReportReasonText(int32_t reason) {
  return PublishFailReasonName(reason);
}

// One publish attempt or published stream as the publisher reports it.
struct PublishResultRecord {
  std::string room_id;
  std::string session_id;
  std::string user_id;
  // 0 until a success and after a failure; 1 after a success.
  int32_t result_state = 0;
  int32_t stream_state = 0;
  bool is_screen = false;
  std::string event_session_id;
  // Milliseconds since the epoch when the publish request was sent.
  uint64_t start_time = 0;
  std::string reason;
  bool answered = false;
  bool started = false;
};

// The signaling attribute flags of a remote stream read here.
struct RemoteStreamAttributes {
  bool audiostream = false;
  bool videostream = false;
  bool localaudio = false;
  bool localvideo = false;
};

// One subscribe attempt or subscribed remote user; `stream_user_id` is the
// remote user's.
struct SubscribeResultRecord {
  std::string room_id;
  std::string session_id;
  // 2 pending, 1 after a success, 0 after a failure.
  int32_t result_state = 2;
  int32_t stream_state = 0;
  std::string stream_id;
  std::string stream_user_id;
  std::string event_session_id;
  uint64_t start_time = 0;
  std::string reason;
  bool answered = false;
  // Appended to the reason after ":"; set when a remote stream is removed.
  std::string reason_detail;
  bool started = false;
  RemoteStreamAttributes attributes;

  // The reason, with ":" and the detail when there is one; empty without a
  // reason.
  std::string FullReason() const;
  // Audio or video was announced and is sent.
  bool MediaExpected() const;
  // 0 when still pending with media expected, else the result state.
  int32_t Outcome() const;
  bool SameAttempt(const SubscribeResultRecord& other) const;
};

class FailReportManager : public SharedObserverHost {
 public:
  explicit FailReportManager(const EngineContextRef& engine);
  virtual ~FailReportManager();

  // Starts both timers on the worker queue (an expired reference leaves them
  // without one) and subscribes the capture-session (0x10023) and P2P
  // (0x10017) bus messages. Called once per engine.
  void Start(std::weak_ptr<TaskQueue> worker_queue);
  void Start(EngineContextRef& engine) { Start(engine.GetWorkerQueue()); }
  // The clock of the timeout checks and of the traces added from now on.
  void SetClock(FrameTraceClock clock) { clock_ = clock; }
  // What arms the two repeating timeout checks: it is handed each check and
  // its interval (1000 ms) and runs the check on the worker queue every
  // interval (a check does nothing once the manager is gone). By default
  // the manager's own repeating timers on the worker queue; tests install
  // one that runs the checks when they advance their clock. Set before
  // Start.
  using CheckScheduler =
      std::function<void(std::function<void()> check, int32_t interval_ms)>;
  void SetCheckSchedulerForTesting(CheckScheduler scheduler) {
    check_scheduler_ = std::move(scheduler);
  }

  // Store a copy of the trace at the end of its list; a send trace of the
  // main stream takes the remembered capture session ids.
  void AddSendFrameTrace(const SendFrameTrace& trace);
  void AddRecvFrameTrace(const RecvFrameTrace& trace);
  // The first trace of the identity, or null; valid until it is removed.
  SendFrameTrace* FindSendFrameTrace(const std::string& room_id,
                                     const std::string& session_id,
                                     const std::string& user_id,
                                     bool is_screen);
  RecvFrameTrace* FindRecvFrameTrace(const std::string& room_id,
                                     const std::string& session_id,
                                     const std::string& user_id,
                                     bool is_screen);
  // A remote user left: its receive traces stop what is in flight with
  // "user_leave" and go.
  void RemoveUserRecvFrameTraces(const std::string& room_id,
                                 const std::string& session_id,
                                 const std::string& user_id);
  void RemoveUserRecvTraces(const std::string& room_id,
                            const std::string& session_id,
                            const std::string& user_id) {
    RemoveUserRecvFrameTraces(room_id, session_id, user_id);
  }
  // The last ICE connection state; 6 is ignored.
  void SetIceConnectionState(int32_t state);
  int32_t ice_connection_state() const { return ice_state_; }

  void OnPublishInit(const PublishResultRecord& record);
  void OnPublishRequest(const PublishResultRecord& record);
  void OnPublishSuccess(const PublishResultRecord& record);
  void OnPublishStateChange(const PublishResultRecord& record);
  void OnPublishFailed(const PublishResultRecord& record);
  virtual void OnSubscribeSuccess(const SubscribeResultRecord& record);
  virtual void OnSubscribeFailed(const SubscribeResultRecord& record);
  virtual void OnSubscribeInit(const SubscribeResultRecord& record);
  virtual void OnSubscribeStateChange(const SubscribeResultRecord& record);
  void OnSubscribeRequest(const SubscribeResultRecord& record);
  void OnSubscribeAttributesUpdate(const SubscribeResultRecord& record);

  // The room left: reports its unanswered attempts and its stream stats and
  // forgets its records and traces.
  void ReportRoomStreamResults(const std::string& room_id,
                               const std::string& session_id);
  void OnRoomLeave(const std::string& room_id, const std::string& session_id) {
    ReportRoomStreamResults(room_id, session_id);
  }
  // Engine teardown: reports everything pending, stops the timers and drops
  // every record and trace.
  void ReportPendingStreamResults();

  // The timer tasks and the bus work, public for the tests' clock.
  void CheckSendFrameTimeouts();
  void CheckRecvFrameTimeouts();
  void OnCaptureSessionMessage(const BusMessage& message);
  void OnP2pStateMessage(const BusMessage& message);
  void ApplyCaptureSession(const BusMessage& message);
  void ApplyP2pState(const BusMessage& message);

  // Guarded forms: run only while the manager lives, under the reader side
  // of its gate. Empty for an empty function.
  std::function<void()> GuardTask(std::function<void()> task) const;
  BusHandler GuardHandler(
      void (FailReportManager::*member)(const BusMessage&)) const;

  bool started() const { return started_; }
  // Copies for inspection.
  std::vector<PublishResultRecord> publish_attempts() const;
  std::vector<PublishResultRecord> publish_streams() const;
  std::vector<SubscribeResultRecord> subscribe_attempts() const;
  std::vector<SubscribeResultRecord> subscribe_streams() const;
  size_t send_trace_count() const { return send_traces_.size(); }
  size_t recv_trace_count() const { return recv_traces_.size(); }
  const std::string& audio_capture_session_id() const {
    return audio_capture_session_id_;
  }
  const std::string& video_capture_session_id() const {
    return video_capture_session_id_;
  }

 private:
  void RunOnWorker(const char* operation, std::function<void()> work);
  void PostCopy(const BusMessage& message,
                int line,
                void (FailReportManager::*apply)(const BusMessage&));
  void ReportUnansweredPublish(const PublishResultRecord& attempt);
  void ReportUnansweredSubscribe(const SubscribeResultRecord& attempt);
  void ReportPublishStat(const PublishResultRecord& stat);
  void ReportSubscribeStat(const SubscribeResultRecord& stat);

  std::list<PublishResultRecord> publish_attempts_;
  std::list<SubscribeResultRecord> subscribe_attempts_;
  std::list<PublishResultRecord> publish_stream_stats_;
  std::list<SubscribeResultRecord> subscribe_stream_stats_;
  std::list<std::unique_ptr<SendFrameTrace>> send_traces_;
  std::list<std::unique_ptr<RecvFrameTrace>> recv_traces_;
  RepeatingTimer send_trace_timer_;
  RepeatingTimer recv_trace_timer_;
  int32_t timer_interval_ms_ = 1000;
  std::string audio_capture_session_id_;
  std::string video_capture_session_id_;
  int32_t ice_state_ = 6;
  std::shared_ptr<EngineContextRef> engine_;
  std::weak_ptr<TaskQueue> worker_queue_;
  bool started_ = false;
  FrameTraceClock clock_ = nullptr;
  CheckScheduler check_scheduler_;
};

}  // namespace vexo

#endif  // STATS_TRACES_FAIL_REPORT_MANAGER_H_
