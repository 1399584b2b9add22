#include "stats/traces/fail_report_manager.h"

#include <utility>

#include "rtc/util/logsdk/log_report.h"

namespace vexo {

namespace fail_report_manager {

constexpr const char* kReasonTexts[] = {
    "leave room",           "ack failed",    "set answer sdp failed",
    "ice failed",           "stream failed", "network reconnected",
    "join room ack failed",
};
constexpr int32_t kReasonCount =
    static_cast<int32_t>(sizeof(kReasonTexts) / sizeof(kReasonTexts[0]));

bool SameStream(const PublishResultRecord& a, const PublishResultRecord& b) {
  return a.is_screen == b.is_screen && a.room_id == b.room_id &&
         a.session_id == b.session_id && a.user_id == b.user_id;
}

template <typename Record>
bool InRoom(const Record& record,
            const std::string& room_id,
            const std::string& session_id) {
  return record.room_id == room_id && record.session_id == session_id;
}

bool SameSubscription(const SubscribeResultRecord& a,
                      const SubscribeResultRecord& b) {
  return a.room_id == b.room_id && a.session_id == b.session_id &&
         a.media_stream_id == b.media_stream_id;
}

}  // namespace fail_report_manager

const char* FailReportReasonText(int32_t reason) {
  if (reason < 0 || reason >= fail_report_manager::kReasonCount)
    return "unknown";
  return fail_report_manager::kReasonTexts[reason];
}

int32_t FailReportReasonCode(const std::string& text) {
  for (int32_t i = 0; i < fail_report_manager::kReasonCount; ++i) {
    if (text == fail_report_manager::kReasonTexts[i])
      return i;
  }
  return -1;
}

void FailReportManager::Start(const EngineContextRef& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!engine_)
    engine_ = engine;
  started_.store(true);
}

void FailReportManager::ReportPendingStreamResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::list<PublishResultRecord> attempts;
  attempts.swap(publish_attempts_);
  for (const PublishResultRecord& attempt : attempts)
    FailAttemptLocked(attempt, FailReportReasonText(0));
  publish_streams_.clear();
  std::list<SubscribeResultRecord> subscribes;
  subscribes.swap(subscribe_attempts_);
  for (const SubscribeResultRecord& attempt : subscribes)
    FailSubscribeLocked(attempt, FailReportReasonText(0));
  subscribe_streams_.clear();
  flushed_.fetch_add(1);
}

void FailReportManager::AddSendFrameTrace(const SendFrameTrace& trace) {
  std::lock_guard<std::mutex> lock(mutex_);
  send_traces_.push_back(std::make_unique<SendFrameTrace>(trace));
  if (engine_)
    send_traces_.back()->SetEngine(*engine_);
}

void FailReportManager::AddRecvFrameTrace(const RecvFrameTrace& trace) {
  std::lock_guard<std::mutex> lock(mutex_);
  recv_traces_.push_back(std::make_unique<RecvFrameTrace>(trace));
  if (engine_)
    recv_traces_.back()->SetEngine(*engine_);
}

SendFrameTrace* FailReportManager::FindSendFrameTrace(
    const std::string& room_id,
    const std::string& session_id,
    const std::string& user_id,
    bool is_screen) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& trace : send_traces_) {
    if (trace->key().Matches(room_id, session_id, user_id, is_screen))
      return trace.get();
  }
  return nullptr;
}

RecvFrameTrace* FailReportManager::FindRecvFrameTrace(
    const std::string& room_id,
    const std::string& session_id,
    const std::string& user_id,
    bool is_screen) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& trace : recv_traces_) {
    if (trace->key().Matches(room_id, session_id, user_id, is_screen))
      return trace.get();
  }
  return nullptr;
}

void FailReportManager::RemoveUserRecvTraces(const std::string& room_id,
                                             const std::string& session_id,
                                             const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  recv_traces_.remove_if([&](const std::unique_ptr<RecvFrameTrace>& trace) {
    const FrameTraceKey& key = trace->key();
    return key.room_id == room_id && key.session_id == session_id &&
           key.user_id == user_id;
  });
}

void FailReportManager::FinishRecvFrameTrace(const std::string& stream_id) {
  if (stream_id.empty())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& trace : recv_traces_) {
    if (trace->stream_id() == stream_id) {
      trace->SetSubscribed(false);
      trace->Detach();
    }
  }
}

void FailReportManager::SetIceConnectionState(int32_t state) {
  if (state != 6)
    ice_state_.store(state);
}

PublishResultRecord* FailReportManager::FindStreamLocked(
    const PublishResultRecord& record) {
  for (PublishResultRecord& stream : publish_streams_) {
    if (fail_report_manager::SameStream(stream, record))
      return &stream;
  }
  return nullptr;
}

void FailReportManager::OnPublishInit(const PublishResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (PublishResultRecord* stream = FindStreamLocked(record))
    stream->state = record.state;
  else
    publish_streams_.push_back(record);
}

void FailReportManager::OnPublishRequest(const PublishResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  publish_attempts_.push_back(record);
}

void FailReportManager::OnPublishSuccess(const PublishResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  publish_attempts_.remove_if([&](const PublishResultRecord& attempt) {
    return fail_report_manager::SameStream(attempt, record);
  });
  if (PublishResultRecord* stream = FindStreamLocked(record))
    stream->state = record.state;
  else
    publish_streams_.push_back(record);
}

void FailReportManager::OnPublishStateChange(
    const PublishResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (PublishResultRecord* stream = FindStreamLocked(record))
    stream->state = record.state;
}

void FailReportManager::OnPublishFailed(const PublishResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  publish_attempts_.remove_if([&](const PublishResultRecord& attempt) {
    return fail_report_manager::SameStream(attempt, record);
  });
  FailAttemptLocked(record, record.reason);
}

void FailReportManager::FailAttemptLocked(const PublishResultRecord& attempt,
                                          const std::string& reason) {
  WriteFailureLocked("RtcPublishFail", attempt.room_id, attempt.session_id,
                     attempt.event_session_id, reason);
}

void FailReportManager::FailSubscribeLocked(
    const SubscribeResultRecord& attempt,
    const std::string& reason) {
  WriteFailureLocked("RtcSubscribeFail", attempt.room_id, attempt.session_id,
                     attempt.event_session_id, reason);
}

void FailReportManager::WriteFailureLocked(const char* event_name,
                                           const std::string& room_id,
                                           const std::string& session_id,
                                           const std::string& event_session_id,
                                           const std::string& reason) {
  if (!engine_)
    return;
  std::shared_ptr<LogReport> report = GetLogReportComponent(*engine_);
  if (!report)
    return;
  TelemetryEvent event;
  event.event_name = event_name;
  event.room_key = session_id.empty() ? room_id : room_id + "_" + session_id;
  event.sdk_api_name = event_session_id;
  event.result = FailReportReasonCode(reason);
  event.message = reason;
  report->WriteEvent(std::move(event));
}

SubscribeResultRecord* FailReportManager::FindSubscribedLocked(
    const SubscribeResultRecord& record) {
  for (SubscribeResultRecord& stream : subscribe_streams_) {
    if (stream.room_id == record.room_id &&
        stream.session_id == record.session_id &&
        stream.user_id == record.user_id)
      return &stream;
  }
  return nullptr;
}

void FailReportManager::OnSubscribeInit(const SubscribeResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SubscribeResultRecord* stream = FindSubscribedLocked(record))
    stream->state = record.state;
  else
    subscribe_streams_.push_back(record);
}

void FailReportManager::OnSubscribeRequest(
    const SubscribeResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribe_attempts_.push_back(record);
}

void FailReportManager::OnSubscribeSuccess(
    const SubscribeResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribe_attempts_.remove_if([&](const SubscribeResultRecord& attempt) {
    return fail_report_manager::SameSubscription(attempt, record);
  });
  if (SubscribeResultRecord* stream = FindSubscribedLocked(record)) {
    stream->media_stream_id = record.media_stream_id;
    stream->event_session_id = record.event_session_id;
  } else {
    subscribe_streams_.push_back(record);
  }
}

void FailReportManager::OnSubscribeStateChange(
    const SubscribeResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SubscribeResultRecord* stream = FindSubscribedLocked(record))
    stream->state = record.state;
}

void FailReportManager::OnSubscribeFailed(const SubscribeResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribe_attempts_.remove_if([&](const SubscribeResultRecord& attempt) {
    return fail_report_manager::SameSubscription(attempt, record);
  });
  FailSubscribeLocked(record, record.reason);
}

void FailReportManager::OnSubscribeAttributesUpdate(
    const SubscribeResultRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SubscribeResultRecord* stream = FindSubscribedLocked(record))
    stream->media_stream_id = record.media_stream_id;
}

void FailReportManager::OnRoomLeave(const std::string& room_id,
                                    const std::string& session_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = publish_attempts_.begin(); it != publish_attempts_.end();) {
    if (fail_report_manager::InRoom(*it, room_id, session_id)) {
      FailAttemptLocked(*it, FailReportReasonText(0));
      it = publish_attempts_.erase(it);
    } else {
      ++it;
    }
  }
  publish_streams_.remove_if([&](const PublishResultRecord& stream) {
    return fail_report_manager::InRoom(stream, room_id, session_id);
  });
  for (auto it = subscribe_attempts_.begin();
       it != subscribe_attempts_.end();) {
    if (fail_report_manager::InRoom(*it, room_id, session_id)) {
      FailSubscribeLocked(*it, FailReportReasonText(0));
      it = subscribe_attempts_.erase(it);
    } else {
      ++it;
    }
  }
  subscribe_streams_.remove_if([&](const SubscribeResultRecord& stream) {
    return fail_report_manager::InRoom(stream, room_id, session_id);
  });
  send_traces_.remove_if([&](const std::unique_ptr<SendFrameTrace>& trace) {
    return trace->key().room_id == room_id &&
           trace->key().session_id == session_id;
  });
  recv_traces_.remove_if([&](const std::unique_ptr<RecvFrameTrace>& trace) {
    return trace->key().room_id == room_id &&
           trace->key().session_id == session_id;
  });
}

std::vector<PublishResultRecord> FailReportManager::publish_attempts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return {publish_attempts_.begin(), publish_attempts_.end()};
}

std::vector<PublishResultRecord> FailReportManager::publish_streams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return {publish_streams_.begin(), publish_streams_.end()};
}

std::vector<SubscribeResultRecord> FailReportManager::subscribe_attempts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return {subscribe_attempts_.begin(), subscribe_attempts_.end()};
}

std::vector<SubscribeResultRecord> FailReportManager::subscribe_streams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return {subscribe_streams_.begin(), subscribe_streams_.end()};
}

size_t FailReportManager::send_trace_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return send_traces_.size();
}

size_t FailReportManager::recv_trace_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return recv_traces_.size();
}

}  // namespace vexo
