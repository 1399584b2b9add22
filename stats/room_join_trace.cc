#include "stats/room_join_trace.h"

#include <map>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace room_join_trace {

std::mutex& Mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

using TraceMap =
    std::map<std::pair<int64_t, std::string>, std::shared_ptr<RoomJoinTrace>>;

TraceMap& Traces() {
  static auto* traces = new TraceMap;
  return *traces;
}

}  // namespace room_join_trace

RoomJoinTrace::RoomJoinTrace(const EngineContextRef& engine,
                             const std::string& key)
    : engine_id_(engine.engine_id()), key_(key), start_ms_(SteadyNowMs()) {}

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

bool HasRoomJoinTrace(const EngineContextRef& engine,
                      const std::string& room_id,
                      const std::string& session_id) {
  std::lock_guard<std::mutex> lock(room_join_trace::Mutex());
  return room_join_trace::Traces().count(
             {engine.engine_id(), JoinWithUnderscore(room_id, session_id)}) !=
         0;
}

void StartRoomJoinTrace(const EngineContextRef& engine,
                        const std::string& room_id,
                        const std::string& session_id) {
  std::string key = JoinWithUnderscore(room_id, session_id);
  std::lock_guard<std::mutex> lock(room_join_trace::Mutex());
  auto& slot = room_join_trace::Traces()[{engine.engine_id(), key}];
  if (!slot)
    slot = std::make_shared<RoomJoinTrace>(engine, key);
}

std::weak_ptr<RoomJoinTrace> FindRoomJoinTrace(const EngineContextRef& engine,
                                               const std::string& room_id,
                                               const std::string& session_id) {
  std::lock_guard<std::mutex> lock(room_join_trace::Mutex());
  auto it = room_join_trace::Traces().find(
      {engine.engine_id(), JoinWithUnderscore(room_id, session_id)});
  if (it == room_join_trace::Traces().end())
    return std::weak_ptr<RoomJoinTrace>();
  return it->second;
}

void RemoveRoomJoinTrace(const EngineContextRef& engine,
                         const std::string& room_id,
                         const std::string& session_id) {
  std::shared_ptr<RoomJoinTrace> dropped;
  std::lock_guard<std::mutex> lock(room_join_trace::Mutex());
  auto it = room_join_trace::Traces().find(
      {engine.engine_id(), JoinWithUnderscore(room_id, session_id)});
  if (it != room_join_trace::Traces().end())
    room_join_trace::Traces().erase(it);
}

}  // namespace vexo
