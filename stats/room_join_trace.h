// The join trace of one (room id, session id) entry of the room statistics
// log: it reports the join's outcome once.
#ifndef STATS_ROOM_JOIN_TRACE_H_
#define STATS_ROOM_JOIN_TRACE_H_

#include <cstdint>
#include <mutex>
#include <string>

namespace vexo {

class RoomJoinTrace {
 public:
  RoomJoinTrace(int64_t engine_id, const std::string& key);

  // Starts the trace: the join begins now.
  void Start();
  // Records the outcome and logs it; nothing once an outcome was reported.
  void ReportSuccess(int32_t unused);
  // Reasons 1 to 5 are kept, other values become 0.
  void ReportFail(int32_t unused, int32_t reason);
  // The room goes away: a started join without an outcome is logged as not
  // successful and the trace is closed.
  void End();

  // -1 while pending, 0 success, 1 failure, 2 ended without an outcome.
  int32_t outcome();
  int32_t fail_reason();
  bool started();
  const std::string& key() const { return key_; }
  int64_t engine_id() const { return engine_id_; }
  static const char* FailReasonText(int32_t reason);

 private:
  int64_t engine_id_;
  std::string key_;
  std::mutex mutex_;
  bool started_ = false;
  int64_t start_ms_ = 0;
  int32_t outcome_ = -1;
  int32_t fail_reason_ = 0;
};

}  // namespace vexo

#endif  // STATS_ROOM_JOIN_TRACE_H_
