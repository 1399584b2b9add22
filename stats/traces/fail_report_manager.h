// The engine's registry of frame traces and of publish results that never
// completed. The room manager owns it; the rooms, their publishers and
// subscribers hold it weakly and call it on the worker queue. Engine teardown
// may call ReportPendingStreamResults from another thread, so the lists are
// guarded by a mutex.
#ifndef STATS_TRACES_FAIL_REPORT_MANAGER_H_
#define STATS_TRACES_FAIL_REPORT_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "stats/traces/frame_traces.h"

namespace vexo {

// The text of a failure reason number: 0 "leave room", 1 "ack failed",
// 2 "set answer sdp failed", 3 "ice failed", 4 "stream failed",
// 5 "network reconnected", 6 "join room ack failed", any other "unknown".
const char* FailReportReasonText(int32_t reason);
// The reason number of a reason text, -1 for an unknown text.
int32_t FailReportReasonCode(const std::string& text);

// One publish attempt or published stream as the publisher reports it. The
// state notifications fill `state`, the sent notification `event_session_id`
// and `sent_ms`, the failure `event_session_id` and `reason`.
struct PublishResultRecord {
  bool is_screen = false;
  std::string event_session_id;
  std::string reason;
  int64_t sent_ms = 0;
  std::string room_id;
  std::string session_id;
  std::string user_id;
  int32_t state = 0;
};

// One subscribe attempt or subscribed remote stream as the subscriber
// reports it; `user_id` is the remote user's.
struct SubscribeResultRecord {
  std::string media_stream_id;
  std::string user_id;
  std::string event_session_id;
  std::string reason;
  int64_t sent_ms = 0;
  std::string room_id;
  std::string session_id;
  int32_t state = 0;
};

class FailReportManager {
 public:
  FailReportManager() = default;
  explicit FailReportManager(const EngineContextRef& engine)
      : engine_(engine) {}
  FailReportManager(const FailReportManager&) = delete;
  FailReportManager& operator=(const FailReportManager&) = delete;

  // Starts the periodic reports of the engine; called once at start-up.
  void Start(const EngineContextRef& engine);
  // Reports every pending publish result as failed with reason 0 and
  // forgets the published streams.
  void ReportPendingStreamResults();

  // Frame traces. The manager keeps a copy; the finders return the first
  // trace of the identity or null, valid until the trace is removed.
  void AddSendFrameTrace(const SendFrameTrace& trace);
  void AddRecvFrameTrace(const RecvFrameTrace& trace);
  SendFrameTrace* FindSendFrameTrace(const std::string& room_id,
                                     const std::string& session_id,
                                     const std::string& user_id,
                                     bool is_screen);
  RecvFrameTrace* FindRecvFrameTrace(const std::string& room_id,
                                     const std::string& session_id,
                                     const std::string& user_id,
                                     bool is_screen);
  // A remote user left: every receive trace of the user in that room goes.
  void RemoveUserRecvTraces(const std::string& room_id,
                            const std::string& session_id,
                            const std::string& user_id);
  // A remote stream ended: the receive traces that follow it are detached.
  void FinishRecvFrameTrace(const std::string& stream_id);
  // The last ICE connection state; 6 is ignored.
  void SetIceConnectionState(int32_t state);
  int32_t ice_connection_state() const { return ice_state_.load(); }

  // Publish bookkeeping of the stream publishers.
  void OnPublishInit(const PublishResultRecord& record);
  void OnPublishRequest(const PublishResultRecord& record);
  void OnPublishSuccess(const PublishResultRecord& record);
  void OnPublishStateChange(const PublishResultRecord& record);
  // Drops the stream's pending attempts and records a "RtcPublishFail"
  // telemetry event whose result is the reason's code.
  void OnPublishFailed(const PublishResultRecord& record);
  // Subscribe bookkeeping of the stream subscribers, the same way; a
  // failure is recorded as "RtcSubscribeFail".
  void OnSubscribeInit(const SubscribeResultRecord& record);
  void OnSubscribeRequest(const SubscribeResultRecord& record);
  void OnSubscribeSuccess(const SubscribeResultRecord& record);
  void OnSubscribeStateChange(const SubscribeResultRecord& record);
  void OnSubscribeFailed(const SubscribeResultRecord& record);
  void OnSubscribeAttributesUpdate(const SubscribeResultRecord& record);
  // A room was left: its pending attempts fail with reason 0, its streams
  // and frame traces are forgotten.
  void OnRoomLeave(const std::string& room_id, const std::string& session_id);

  bool started() const { return started_.load(); }
  int32_t pending_reports_flushed() const { return flushed_.load(); }
  // Copies for inspection.
  std::vector<PublishResultRecord> publish_attempts();
  std::vector<PublishResultRecord> publish_streams();
  std::vector<SubscribeResultRecord> subscribe_attempts();
  std::vector<SubscribeResultRecord> subscribe_streams();
  size_t send_trace_count();
  size_t recv_trace_count();

 private:
  void FailAttemptLocked(const PublishResultRecord& attempt,
                         const std::string& reason);
  PublishResultRecord* FindStreamLocked(const PublishResultRecord& record);
  void FailSubscribeLocked(const SubscribeResultRecord& attempt,
                           const std::string& reason);
  // The subscribed stream of the record's remote user, or null.
  SubscribeResultRecord* FindSubscribedLocked(
      const SubscribeResultRecord& record);
  void WriteFailureLocked(const char* event_name,
                          const std::string& room_id,
                          const std::string& session_id,
                          const std::string& event_session_id,
                          const std::string& reason);

  // Where the telemetry events go; none until given.
  std::optional<EngineContextRef> engine_;
  std::atomic<bool> started_{false};
  std::atomic<int32_t> flushed_{0};
  std::atomic<int32_t> ice_state_{6};
  std::mutex mutex_;
  std::list<PublishResultRecord> publish_attempts_;
  std::list<PublishResultRecord> publish_streams_;
  std::list<SubscribeResultRecord> subscribe_attempts_;
  std::list<SubscribeResultRecord> subscribe_streams_;
  std::list<std::unique_ptr<SendFrameTrace>> send_traces_;
  std::list<std::unique_ptr<RecvFrameTrace>> recv_traces_;
};

}  // namespace vexo

#endif  // STATS_TRACES_FAIL_REPORT_MANAGER_H_
