#include "stats/traces/fail_report_manager.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "stats/traces/event_reports.h"

namespace vexo {
namespace fail_report_manager {

constexpr int32_t kBusCaptureSession = 0x10023;
constexpr int32_t kBusP2pState = 0x10017;

const char* const kPublishReasons[] = {
    "leave room",          "ack failed",    "set answer sdp failed",
    "ice failed",          "stream failed", "network reconnected",
    "join room ack failed"};

std::string RoomKey(const std::string& room_id, const std::string& session_id) {
  return JoinWithUnderscore(room_id, session_id);
}

bool SamePublishStream(const PublishResultRecord& a,
                       const PublishResultRecord& b) {
  return a.room_id == b.room_id && a.session_id == b.session_id &&
         a.user_id == b.user_id && a.is_screen == b.is_screen;
}

// A remote user's main and screen subscriptions share one stream stat.
bool SameSubscribeStream(const SubscribeResultRecord& a,
                         const SubscribeResultRecord& b) {
  return a.room_id == b.room_id && a.session_id == b.session_id &&
         a.stream_user_id == b.stream_user_id;
}

template <typename R>
bool OfRoom(const R& record,
            const std::string& room_id,
            const std::string& session_id) {
  return record.room_id == room_id && record.session_id == session_id;
}

// Stream states of 6 or more (or negative) report as 6, ICE states as 7.
int32_t Limited(int32_t value, uint32_t limit) {
  return static_cast<uint32_t>(value) >= limit ? static_cast<int32_t>(limit)
                                               : value;
}

std::shared_ptr<BusParam> ParamAt(const BusMessage& message, size_t position) {
  if (position >= message.params().size())
    return nullptr;
  return message.params()[position].second;
}

}  // namespace fail_report_manager

namespace frm = fail_report_manager;

std::string PublishFailReasonName(int32_t code) {
  if (code < 0 || code > 6)
    return "unknown";
  return frm::kPublishReasons[code];
}

int32_t PublishFailReasonCode(const std::string& text) {
  for (int32_t code = 0; code <= 6; ++code) {
    if (text == frm::kPublishReasons[code])
      return code;
  }
  return 7;
}

std::string SubscribeFailReasonName(int32_t code) {
  if (code >= 0 && code <= 5)
    return frm::kPublishReasons[code];
  if (code == 6)
    return "on stream remove";
  if (code == 7)
    return "publish mute";
  return "unknown";
}

int32_t SubscribeFailReasonCode(const std::string& text) {
  static const std::pair<const char*, int32_t> kTable[] = {
      {"leave room", 0},
      {"ack failed", 1},
      {"set answer sdp failed", 2},
      {"ice failed", 3},
      {"stream failed", 4},
      {"network reconnected", 5},
      {"on stream remove", 6},
      {"publish mute", 7},
      {"on stream remove:client unpublished", 9},
      {"on stream remove:publish failed", 10},
      {"on stream remove:stream removed", 11},
      {"on stream remove:client disconnected", 12},
      {"on stream remove:client republish", 13},
  };
  for (const auto& entry : kTable) {
    if (text == entry.first)
      return entry.second;
  }
  return 8;
}

std::string SubscribeResultRecord::FullReason() const {
  if (reason.empty())
    return std::string();
  return reason_detail.empty() ? reason : reason + ":" + reason_detail;
}

bool SubscribeResultRecord::MediaExpected() const {
  return (attributes.audiostream && attributes.localaudio) ||
         (attributes.videostream && attributes.localvideo);
}

int32_t SubscribeResultRecord::Outcome() const {
  if (result_state == 2 && MediaExpected())
    return 0;
  return result_state;
}

bool SubscribeResultRecord::SameAttempt(
    const SubscribeResultRecord& other) const {
  return stream_id == other.stream_id &&
         stream_user_id == other.stream_user_id &&
         event_session_id == other.event_session_id;
}

FailReportManager::FailReportManager(const EngineContextRef& engine)
    : SharedObserverHost(this),
      engine_(std::make_shared<EngineContextRef>(engine)) {}

FailReportManager::~FailReportManager() {
  // Waits for guarded work in progress before any member goes.
  ResetSelf();
}

std::function<void()> FailReportManager::GuardTask(
    std::function<void()> task) const {
  if (!task)
    return nullptr;
  return self().Guard(std::move(task));
}

BusHandler FailReportManager::GuardHandler(
    void (FailReportManager::*member)(const BusMessage&)) const {
  SharedObserverRef ref = self().Share();
  return [ref, member](const BusMessage& message) {
    SharedObserver::ReadGuard<FailReportManager> guard =
        SharedObserver::ReadLock<FailReportManager>(ref);
    if (FailReportManager* manager = guard.get())
      (manager->*member)(message);
  };
}

void FailReportManager::Start(std::weak_ptr<TaskQueue> worker_queue) {
  worker_queue_ = worker_queue;
  std::shared_ptr<TaskQueue> queue = worker_queue.lock();
  if (check_scheduler_) {
    check_scheduler_(GuardTask([this] { CheckSendFrameTimeouts(); }),
                     timer_interval_ms_);
    check_scheduler_(GuardTask([this] { CheckRecvFrameTimeouts(); }),
                     timer_interval_ms_);
  } else {
    send_trace_timer_.SetTaskQueue(queue);
    recv_trace_timer_.SetTaskQueue(queue);
    send_trace_timer_.Start(GuardTask([this] { CheckSendFrameTimeouts(); }),
                            timer_interval_ms_, false);
    recv_trace_timer_.Start(GuardTask([this] { CheckRecvFrameTimeouts(); }),
                            timer_interval_ms_, false);
  }
  MessageBus::SubscribeAnonymous(
      frm::kBusCaptureSession,
      GuardHandler(&FailReportManager::OnCaptureSessionMessage), *engine_,
      true);
  MessageBus::SubscribeAnonymous(
      frm::kBusP2pState, GuardHandler(&FailReportManager::OnP2pStateMessage),
      *engine_, true);
  started_ = true;
}

void FailReportManager::CheckSendFrameTimeouts() {
  const int64_t now = clock_ ? clock_() : WallClockNowMs();
  for (std::unique_ptr<SendFrameTrace>& trace : send_traces_) {
    if (trace->IsAudioInFlight() && trace->AudioTimedOut(now))
      trace->StopOnTimeout(1);
    if (trace->IsVideoInFlight() && trace->VideoTimedOut(now))
      trace->StopOnTimeout(2);
  }
}

void FailReportManager::CheckRecvFrameTimeouts() {
  const int64_t now = clock_ ? clock_() : WallClockNowMs();
  for (std::unique_ptr<RecvFrameTrace>& trace : recv_traces_) {
    if (trace->IsAudioInFlight() && trace->AudioTimedOut(now))
      trace->Stop(1, RecvFrameTrace::kStopTimeout);
    if (trace->IsVideoInFlight() && trace->VideoTimedOut(now))
      trace->Stop(2, RecvFrameTrace::kStopTimeout);
  }
}

void FailReportManager::PostCopy(
    const BusMessage& message,
    int line,
    void (FailReportManager::*apply)(const BusMessage&)) {
  std::shared_ptr<TaskQueue> queue = engine_->GetWorkerQueue().lock();
  if (!queue)
    return;
  BusMessage copy = message;
  SharedObserverRef ref = self().Share();
  queue->PostTask(SourceLocation("fail_report_manager.cc", line),
                  [ref, copy, apply] {
                    SharedObserver::ReadGuard<FailReportManager> guard =
                        SharedObserver::ReadLock<FailReportManager>(ref);
                    if (FailReportManager* manager = guard.get())
                      (manager->*apply)(copy);
                  });
}

void FailReportManager::OnCaptureSessionMessage(const BusMessage& message) {
  PostCopy(message, 83, &FailReportManager::ApplyCaptureSession);
}

void FailReportManager::OnP2pStateMessage(const BusMessage& message) {
  PostCopy(message, 108, &FailReportManager::ApplyP2pState);
}

void FailReportManager::ApplyCaptureSession(const BusMessage& message) {
  std::shared_ptr<int32_t> media_type = std::static_pointer_cast<int32_t>(
      BusMessage::GetParam(message, "media_type"));
  std::shared_ptr<BusParam> second = frm::ParamAt(message, 1);
  std::shared_ptr<std::string> id =
      second ? second->ValueAs<std::string>() : nullptr;
  if (!media_type || !id)
    return;
  if (*media_type == 0) {
    for (std::unique_ptr<SendFrameTrace>& trace : send_traces_) {
      if (!trace->is_screen())
        trace->SetAudioCaptureSessionId(*id);
    }
    audio_capture_session_id_ = *id;
  } else if (*media_type == 1) {
    for (std::unique_ptr<SendFrameTrace>& trace : send_traces_) {
      if (!trace->is_screen())
        trace->SetVideoCaptureSessionId(*id);
    }
    video_capture_session_id_ = *id;
  }
}

void FailReportManager::ApplyP2pState(const BusMessage& message) {
  std::shared_ptr<BusParam> first = frm::ParamAt(message, 0);
  std::shared_ptr<BusParam> second = frm::ParamAt(message, 1);
  std::shared_ptr<int32_t> notify = first ? first->ValueAs<int32_t>() : nullptr;
  std::shared_ptr<bool> value = second ? second->ValueAs<bool>() : nullptr;
  if (!notify || !value || *notify != 1)
    return;
  for (std::unique_ptr<RecvFrameTrace>& trace : recv_traces_)
    trace->SetP2p(*value);
  for (std::unique_ptr<SendFrameTrace>& trace : send_traces_)
    trace->SetP2p(*value);
}

void FailReportManager::AddSendFrameTrace(const SendFrameTrace& trace) {
  auto copy = std::make_unique<SendFrameTrace>(trace);
  if (!copy->is_screen()) {
    copy->SetAudioCaptureSessionId(audio_capture_session_id_);
    copy->SetVideoCaptureSessionId(video_capture_session_id_);
  }
  if (clock_)
    copy->SetClock(clock_);
  send_traces_.push_back(std::move(copy));
}

void FailReportManager::AddRecvFrameTrace(const RecvFrameTrace& trace) {
  auto copy = std::make_unique<RecvFrameTrace>(trace);
  if (clock_)
    copy->SetClock(clock_);
  recv_traces_.push_back(std::move(copy));
}

SendFrameTrace* FailReportManager::FindSendFrameTrace(
    const std::string& room_id,
    const std::string& session_id,
    const std::string& user_id,
    bool is_screen) {
  for (std::unique_ptr<SendFrameTrace>& trace : send_traces_) {
    if (trace->Matches(room_id, session_id, user_id, is_screen))
      return trace.get();
  }
  return nullptr;
}

RecvFrameTrace* FailReportManager::FindRecvFrameTrace(
    const std::string& room_id,
    const std::string& session_id,
    const std::string& user_id,
    bool is_screen) {
  for (std::unique_ptr<RecvFrameTrace>& trace : recv_traces_) {
    if (trace->Matches(room_id, session_id, user_id, is_screen))
      return trace.get();
  }
  return nullptr;
}

void FailReportManager::RemoveUserRecvFrameTraces(const std::string& room_id,
                                                  const std::string& session_id,
                                                  const std::string& user_id) {
  for (auto it = recv_traces_.begin(); it != recv_traces_.end();) {
    RecvFrameTrace& trace = **it;
    if (trace.room_id() != room_id || trace.session_id() != session_id ||
        trace.stream_user_id() != user_id) {
      ++it;
      continue;
    }
    if (trace.IsAudioInFlight())
      trace.Stop(1, RecvFrameTrace::kStopUserLeave);
    if (trace.IsVideoInFlight())
      trace.Stop(2, RecvFrameTrace::kStopUserLeave);
    it = recv_traces_.erase(it);
  }
}

void FailReportManager::SetIceConnectionState(int32_t state) {
  if (state != 6)
    ice_state_ = state;
}

void FailReportManager::OnPublishInit(const PublishResultRecord& record) {
  for (const PublishResultRecord& stat : publish_stream_stats_) {
    if (frm::SamePublishStream(stat, record))
      return;
  }
  publish_stream_stats_.push_back(record);
}

void FailReportManager::OnPublishRequest(const PublishResultRecord& record) {
  publish_attempts_.push_back(record);
  for (PublishResultRecord& stat : publish_stream_stats_) {
    if (frm::SamePublishStream(stat, record) && !stat.started) {
      stat.started = true;
      stat.start_time = record.start_time;
    }
  }
}

void FailReportManager::OnPublishSuccess(const PublishResultRecord& record) {
  for (PublishResultRecord& attempt : publish_attempts_) {
    if (attempt.event_session_id == record.event_session_id)
      attempt.answered = true;
  }
  for (PublishResultRecord& stat : publish_stream_stats_) {
    if (frm::SamePublishStream(stat, record)) {
      stat.result_state = 1;
      stat.reason.clear();
    }
  }
}

void FailReportManager::OnPublishStateChange(
    const PublishResultRecord& record) {
  for (PublishResultRecord& stat : publish_stream_stats_) {
    if (frm::SamePublishStream(stat, record))
      stat.stream_state = record.stream_state;
  }
}

void FailReportManager::OnPublishFailed(const PublishResultRecord& record) {
  const std::string key = frm::RoomKey(record.room_id, record.session_id);
  for (auto it = publish_attempts_.begin(); it != publish_attempts_.end();) {
    if (it->event_session_id != record.event_session_id) {
      ++it;
      continue;
    }
    ReportRtcPublishFail(
        *engine_, key, it->is_screen ? 1 : 0, record.event_session_id,
        static_cast<int64_t>(it->start_time),
        PublishFailReasonCode(record.reason), it->answered ? 1 : 0);
    it = publish_attempts_.erase(it);
  }
  for (PublishResultRecord& stat : publish_stream_stats_) {
    if (frm::SamePublishStream(stat, record)) {
      stat.result_state = 0;
      stat.reason = record.reason;
    }
  }
}

void FailReportManager::OnSubscribeInit(const SubscribeResultRecord& record) {
  for (const SubscribeResultRecord& stat : subscribe_stream_stats_) {
    if (frm::SameSubscribeStream(stat, record))
      return;
  }
  subscribe_stream_stats_.push_back(record);
}

void FailReportManager::OnSubscribeRequest(
    const SubscribeResultRecord& record) {
  subscribe_attempts_.push_back(record);
  for (SubscribeResultRecord& stat : subscribe_stream_stats_) {
    if (frm::SameSubscribeStream(stat, record) && !stat.started) {
      stat.started = true;
      stat.start_time = record.start_time;
      stat.attributes = record.attributes;
    }
  }
}

void FailReportManager::OnSubscribeSuccess(
    const SubscribeResultRecord& record) {
  for (SubscribeResultRecord& attempt : subscribe_attempts_) {
    if (attempt.SameAttempt(record))
      attempt.answered = true;
  }
  for (SubscribeResultRecord& stat : subscribe_stream_stats_) {
    if (frm::SameSubscribeStream(stat, record)) {
      stat.result_state = 1;
      stat.reason.clear();
    }
  }
}

void FailReportManager::OnSubscribeStateChange(
    const SubscribeResultRecord& record) {
  for (SubscribeResultRecord& stat : subscribe_stream_stats_) {
    if (frm::SameSubscribeStream(stat, record))
      stat.stream_state = record.stream_state;
  }
}

void FailReportManager::OnSubscribeAttributesUpdate(
    const SubscribeResultRecord& record) {
  for (SubscribeResultRecord& attempt : subscribe_attempts_) {
    if (attempt.SameAttempt(record))
      attempt.attributes = record.attributes;
  }
  for (SubscribeResultRecord& stat : subscribe_stream_stats_) {
    if (frm::SameSubscribeStream(stat, record))
      stat.attributes = record.attributes;
  }
}

void FailReportManager::OnSubscribeFailed(const SubscribeResultRecord& record) {
  const std::string key = frm::RoomKey(record.room_id, record.session_id);
  const std::string full_reason = record.FullReason();
  for (auto it = subscribe_attempts_.begin();
       it != subscribe_attempts_.end();) {
    if (!it->SameAttempt(record)) {
      ++it;
      continue;
    }
    ReportRtcSubscribeFail(
        *engine_, key, record.stream_id, record.stream_user_id,
        record.event_session_id, static_cast<int64_t>(it->start_time),
        SubscribeFailReasonCode(full_reason), it->answered ? 1 : 0);
    it = subscribe_attempts_.erase(it);
  }
  for (SubscribeResultRecord& stat : subscribe_stream_stats_) {
    if (frm::SameSubscribeStream(stat, record)) {
      stat.result_state = 0;
      stat.reason = full_reason;
    }
  }
}

void FailReportManager::ReportUnansweredPublish(
    const PublishResultRecord& attempt) {
  if (attempt.answered)
    return;
  ReportRtcPublishFail(*engine_,
                       frm::RoomKey(attempt.room_id, attempt.session_id),
                       attempt.is_screen ? 1 : 0, attempt.event_session_id,
                       static_cast<int64_t>(attempt.start_time), 0, 0);
}

void FailReportManager::ReportUnansweredSubscribe(
    const SubscribeResultRecord& attempt) {
  if (attempt.answered)
    return;
  ReportRtcSubscribeFail(
      *engine_, frm::RoomKey(attempt.room_id, attempt.session_id),
      attempt.stream_id, attempt.stream_user_id, attempt.event_session_id,
      static_cast<int64_t>(attempt.start_time), attempt.MediaExpected() ? 0 : 7,
      0);
}

void FailReportManager::ReportPublishStat(const PublishResultRecord& stat) {
  const std::string reason = stat.reason.empty() ? "leave room" : stat.reason;
  ReportRtcPublishStat(
      *engine_, frm::RoomKey(stat.room_id, stat.session_id),
      stat.result_state == 1 ? 0 : 1, stat.is_screen ? 1 : 0,
      frm::Limited(stat.stream_state, 6), frm::Limited(ice_state_, 7),
      static_cast<int64_t>(stat.start_time),
      stat.result_state != 0 ? 7 : PublishFailReasonCode(reason));
}

void FailReportManager::ReportSubscribeStat(const SubscribeResultRecord& stat) {
  const int32_t outcome = stat.Outcome();
  std::string reason = stat.FullReason();
  if (reason.empty())
    reason = "leave room";
  const int32_t result = outcome == 0 ? 1 : outcome == 1 ? 0 : 2;
  ReportRtcSubscribeStat(
      *engine_, frm::RoomKey(stat.room_id, stat.session_id), result,
      frm::Limited(stat.stream_state, 6), frm::Limited(ice_state_, 7),
      static_cast<int64_t>(stat.start_time),
      outcome != 0 ? 8 : SubscribeFailReasonCode(reason), stat.stream_user_id);
}

void FailReportManager::RunOnWorker(const char* operation,
                                    std::function<void()> work) {
  std::shared_ptr<TaskQueue> queue = worker_queue_.lock();
  if (queue && !queue->IsCurrent() && queue->IsThreadRunning()) {
    if (queue->PostTaskAndWait(
            SourceLocation("fail_report_manager.cc", __LINE__), work))
      return;
  }
  // No worker runs any more: nothing can race with the caller.
  (void)operation;
  work();
}

void FailReportManager::ReportRoomStreamResults(const std::string& room_id,
                                                const std::string& session_id) {
  for (auto it = publish_attempts_.begin(); it != publish_attempts_.end();) {
    if (!frm::OfRoom(*it, room_id, session_id)) {
      ++it;
      continue;
    }
    ReportUnansweredPublish(*it);
    it = publish_attempts_.erase(it);
  }
  for (auto it = subscribe_attempts_.begin();
       it != subscribe_attempts_.end();) {
    if (!frm::OfRoom(*it, room_id, session_id)) {
      ++it;
      continue;
    }
    ReportUnansweredSubscribe(*it);
    it = subscribe_attempts_.erase(it);
  }
  for (auto it = publish_stream_stats_.begin();
       it != publish_stream_stats_.end();) {
    if (!frm::OfRoom(*it, room_id, session_id)) {
      ++it;
      continue;
    }
    ReportPublishStat(*it);
    it = publish_stream_stats_.erase(it);
  }
  for (auto it = subscribe_stream_stats_.begin();
       it != subscribe_stream_stats_.end();) {
    if (!frm::OfRoom(*it, room_id, session_id)) {
      ++it;
      continue;
    }
    ReportSubscribeStat(*it);
    it = subscribe_stream_stats_.erase(it);
  }
  send_traces_.remove_if([&](const std::unique_ptr<SendFrameTrace>& trace) {
    return trace->room_id() == room_id && trace->session_id() == session_id;
  });
  recv_traces_.remove_if([&](const std::unique_ptr<RecvFrameTrace>& trace) {
    return trace->room_id() == room_id && trace->session_id() == session_id;
  });
}

void FailReportManager::ReportPendingStreamResults() {
  RunOnWorker("ReportPendingStreamResults", [this] {
    for (const PublishResultRecord& attempt : publish_attempts_)
      ReportUnansweredPublish(attempt);
    for (const SubscribeResultRecord& attempt : subscribe_attempts_)
      ReportUnansweredSubscribe(attempt);
    publish_attempts_.clear();
    subscribe_attempts_.clear();
    for (const PublishResultRecord& stat : publish_stream_stats_)
      ReportPublishStat(stat);
    for (const SubscribeResultRecord& stat : subscribe_stream_stats_)
      ReportSubscribeStat(stat);
    publish_stream_stats_.clear();
    subscribe_stream_stats_.clear();
    send_trace_timer_.Stop();
    recv_trace_timer_.Stop();
    send_traces_.clear();
    recv_traces_.clear();
  });
}

std::vector<PublishResultRecord> FailReportManager::publish_attempts() const {
  return {publish_attempts_.begin(), publish_attempts_.end()};
}

std::vector<PublishResultRecord> FailReportManager::publish_streams() const {
  return {publish_stream_stats_.begin(), publish_stream_stats_.end()};
}

std::vector<SubscribeResultRecord> FailReportManager::subscribe_attempts()
    const {
  return {subscribe_attempts_.begin(), subscribe_attempts_.end()};
}

std::vector<SubscribeResultRecord> FailReportManager::subscribe_streams()
    const {
  return {subscribe_stream_stats_.begin(), subscribe_stream_stats_.end()};
}

}  // namespace vexo
