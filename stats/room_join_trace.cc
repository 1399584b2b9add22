#include "stats/room_join_trace.h"

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"

namespace vexo {

RoomJoinTrace::RoomJoinTrace(int64_t engine_id, const std::string& key)
    : engine_id_(engine_id), key_(key) {}

void RoomJoinTrace::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = true;
  start_ms_ = SteadyNowMs();
}

void RoomJoinTrace::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_ || outcome_ != -1)
    return;
  outcome_ = 2;
  VEXO_ENGINE_LOG(kEngineLogError, "Stats")
      << "join room does not success before leave room"
      << ", start timestamp: " << start_ms_;
}

bool RoomJoinTrace::started() {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

void RoomJoinTrace::ReportSuccess(int32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outcome_ != -1)
    return;
  outcome_ = 0;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Room")
      << "join room success, start timestamp: " << start_ms_;
}

void RoomJoinTrace::ReportFail(int32_t, int32_t reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outcome_ != -1)
    return;
  outcome_ = 1;
  fail_reason_ = (reason >= 1 && reason <= 5) ? reason : 0;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Room")
      << "join room fail, reason: " << FailReasonText(reason)
      << ", start timestamp: " << start_ms_;
}

int32_t RoomJoinTrace::outcome() {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

int32_t RoomJoinTrace::fail_reason() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fail_reason_;
}

const char* RoomJoinTrace::FailReasonText(int32_t reason) {
  switch (reason) {
    case 0:
      return "leave room";
    case 1:
      return "ack fail";
    case 2:
      return "token error";
    case 3:
      return "signaling error";
    case 4:
      return "timeout 10s";
    case 5:
      return "timeout 60s";
    default:
      return "invalid";
  }
}

}  // namespace vexo
