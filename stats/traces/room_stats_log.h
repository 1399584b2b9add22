// Join traces of the rooms of an engine. For every join of a room the
// RoomStatsLogComponent (engine context slot 14) keeps one RoomStatsLog that
// measures how long the join takes and how it ends, and reports each step as
// one join-room telemetry event and one line of the engine log.
#ifndef STATS_TRACES_ROOM_STATS_LOG_H_
#define STATS_TRACES_ROOM_STATS_LOG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_timer.h"

namespace vexo {

// The clocks a join trace reads; tests inject their own.
struct RoomStatsLogClock {
  std::function<int64_t()> wall_ms;    // milliseconds since the epoch
  std::function<int64_t()> steady_ms;  // steady-clock milliseconds
  std::function<int32_t()> uptime_s;   // seconds since boot, -1 unknown
  static RoomStatsLogClock System();
};

// The join trace of one join of a room. Every operation holds the log's
// mutex for its whole run; the timer's tick runs on the engine's worker
// queue and excludes the end steps through the same mutex.
class RoomStatsLog {
 public:
  RoomStatsLog(const EngineContextRef& context,
               const std::string& room_id,
               const std::string& session_id,
               const RoomStatsLogClock& clock = RoomStatsLogClock::System());
  ~RoomStatsLog();
  RoomStatsLog(const RoomStatsLog&) = delete;
  RoomStatsLog& operator=(const RoomStatsLog&) = delete;

  // Starts the clock, reports the begin and starts the 1 s tick that
  // reports a join still pending after 10 s and after 60 s.
  void BeginTrace();
  // The join succeeded; nothing once the join has ended.
  void Success();
  // The join failed with `reason` (1 ack failed, 2 token error, 3 signaling
  // error); nothing once the join has ended or a timeout was reported.
  void Fail(uint32_t reason);
  // The room leaves before the join ended; the same guard as Fail.
  void StopTrace();
  // The text of a failure reason; "invalid" above 5.
  static const char* JoinFailReasonText(uint32_t code);

  const std::string& room_id() const { return room_id_; }
  const std::string& session_id() const { return session_id_; }
  // 0 pending, 1 succeeded, 2 failed or stopped.
  int32_t result();
  uint64_t join_start_ms();
  bool timeout_10s_reported();
  bool timeout_60s_reported();
  bool no_cached_config() const { return no_cached_config_; }
  int32_t uptime_s() const { return uptime_s_; }
  bool timer_running() const { return timer_.IsRunning(); }
  // The guarded task the timer runs, so that a test can run ticks on its
  // own clock in place of the worker queue's delays. Empty before
  // BeginTrace.
  std::function<void()> timer_task_for_testing();

 private:
  // What the timer's task shares with the log: a tick runs under the read
  // side of `gate` and only while `alive`; the log's destructor clears both
  // under the write side before the timer goes.
  struct Liveness {
    ReaderWriterGate gate;
    bool alive = true;
    RoomStatsLog* log = nullptr;
  };
  class GuardedTick {
   public:
    explicit GuardedTick(std::shared_ptr<Liveness> liveness)
        : liveness_(std::move(liveness)) {}
    void operator()() const;

   private:
    std::shared_ptr<Liveness> liveness_;
  };

  void Tick();
  int64_t ElapsedMs() const;
  void Report(int32_t phase, bool success, int32_t reason, int64_t elapsed);

  EngineContextRef context_;
  const std::string room_id_;
  const std::string session_id_;
  const RoomStatsLogClock clock_;
  RepeatingTimer timer_;
  std::mutex mutex_;
  uint64_t join_start_ms_ = 0;
  int64_t join_start_steady_ = 0;
  int32_t result_ = 0;
  bool timeout_10s_reported_ = false;
  bool timeout_60s_reported_ = false;
  bool no_cached_config_ = true;
  int32_t uptime_s_ = -1;
  const int32_t tick_interval_ms_ = 1000;
  const int64_t first_timeout_ms_ = 10000;
  const int64_t second_timeout_ms_ = 60000;
  std::function<void()> timer_task_;
  std::shared_ptr<Liveness> liveness_;
};

// The logs of an engine, one per room key (room id and join session id
// joined by "_"). Callers hold only weak references to the logs.
class RoomStatsLogComponent {
 public:
  explicit RoomStatsLogComponent(const EngineContextRef& context);
  RoomStatsLogComponent(const RoomStatsLogComponent&) = delete;
  RoomStatsLogComponent& operator=(const RoomStatsLogComponent&) = delete;

  bool Has(const std::string& room_id, const std::string& session_id);
  std::weak_ptr<RoomStatsLog> Find(const std::string& room_id,
                                   const std::string& session_id);
  // A new log under the room key, replacing one stored there (whose trace
  // is not stopped).
  std::weak_ptr<RoomStatsLog> Create(const std::string& room_id,
                                     const std::string& session_id);
  // Stops the trace of the log under the room key and drops the log.
  void Remove(const std::string& room_id, const std::string& session_id);
  // Stops every trace and drops every log.
  void Clear();
  size_t size();

  // The clocks of the logs created from now on.
  void SetClockForTesting(const RoomStatsLogClock& clock);

 private:
  EngineContextRef context_;
  ReaderWriterGate gate_;
  RoomStatsLogClock clock_;
  std::unordered_map<std::string, std::shared_ptr<RoomStatsLog>> logs_;
};

// Slot 14 of the engine context. Create does nothing when the slot is set.
void CreateRoomStatsLogComponent(const EngineContextRef& engine);
void DestroyRoomStatsLogComponent(const EngineContextRef& engine);
std::shared_ptr<RoomStatsLogComponent> GetRoomStatsLogComponent(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_TRACES_ROOM_STATS_LOG_H_
