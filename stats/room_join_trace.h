// Join traces of the room statistics: one per (room id, session id) of a
// join, reporting the join's outcome once.
#ifndef STATS_ROOM_JOIN_TRACE_H_
#define STATS_ROOM_JOIN_TRACE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vexo {

class EngineContextRef;

class RoomJoinTrace {
 public:
  RoomJoinTrace(const EngineContextRef& engine, const std::string& key);

  // Records the outcome and logs it; nothing once an outcome was reported.
  void ReportSuccess(int32_t unused);
  // Reasons 1 to 5 are kept, other values become 0.
  void ReportFail(int32_t unused, int32_t reason);

  // -1 while pending, 0 success, 1 failure.
  int32_t outcome();
  int32_t fail_reason();
  static const char* FailReasonText(int32_t reason);

 private:
  int64_t engine_id_;
  std::string key_;
  int64_t start_ms_;
  std::mutex mutex_;
  int32_t outcome_ = -1;
  int32_t fail_reason_ = 0;
};

// The join traces of an engine, keyed by JoinWithUnderscore(room, session).
bool HasRoomJoinTrace(const EngineContextRef& engine,
                      const std::string& room_id,
                      const std::string& session_id);
// Creates the entry (when absent) and starts its join trace.
void StartRoomJoinTrace(const EngineContextRef& engine,
                        const std::string& room_id,
                        const std::string& session_id);
std::weak_ptr<RoomJoinTrace> FindRoomJoinTrace(const EngineContextRef& engine,
                                               const std::string& room_id,
                                               const std::string& session_id);
void RemoveRoomJoinTrace(const EngineContextRef& engine,
                         const std::string& room_id,
                         const std::string& session_id);

}  // namespace vexo

#endif  // STATS_ROOM_JOIN_TRACE_H_
