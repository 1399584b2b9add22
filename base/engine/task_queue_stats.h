#ifndef BASE_ENGINE_TASK_QUEUE_STATS_H_
#define BASE_ENGINE_TASK_QUEUE_STATS_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/source_location.h"

namespace vexo {

// Timing of one task, carried with it through a queue (wall-clock ms).
struct TaskTimeRecord {
  int64_t posted = 0;
  int64_t started = 0;
  int64_t finished = 0;
  SourceLocation location;
};

// One period (or the accumulation of the closed periods) of a queue.
struct TaskQueueStatsPart {
  int32_t posted_count = 0;
  int32_t started_count = 0;
  int32_t finished_count = 0;
  int64_t wait_total_ms = 0;
  int64_t wait_max_ms = 0;
  TaskTimeRecord max_wait_task;
  TaskTimeRecord last_started_task;
  int64_t run_total_ms = 0;
  int64_t run_max_ms = 0;
  TaskTimeRecord max_run_task;
  TaskTimeRecord last_finished_task;
};

struct TaskQueueStatsSnapshot {
  TaskQueueStatsPart period;
  TaskQueueStatsPart cumulative;
};

// Timing statistics of one queue; always under shared ownership. Posting
// threads, the queue thread and a monitor use it at once; one mutex
// serialises the queue thread and the monitor, while posting threads only
// count into an atomic that the snapshot folds into the period, so that a
// post never waits for the queue thread's bookkeeping.
class TaskQueueStats : public std::enable_shared_from_this<TaskQueueStats> {
 public:
  TaskQueueStats(int64_t queue_id, std::string name);

  void OnTaskPosted();
  // Sets record->started to the wall clock now.
  void OnTaskStarted(TaskTimeRecord* record);
  // Sets record->finished to the wall clock now.
  void OnTaskFinished(TaskTimeRecord* record);
  // The same with a wall-clock value the caller has read already (a queue
  // that starts a task right after finishing the one before reuses that
  // finish time instead of reading the clock again).
  void OnTaskStartedAt(TaskTimeRecord* record, int64_t now_ms);
  void OnTaskFinishedAt(TaskTimeRecord* record, int64_t now_ms);
  // OnTaskFinishedAt(finished, finished_ms) then OnTaskStartedAt(next,
  // started_ms) under one lock, for a queue thread that goes straight from
  // one task to the next.
  void OnTaskFinishedThenStartedAt(TaskTimeRecord* finished,
                                   int64_t finished_ms,
                                   TaskTimeRecord* next,
                                   int64_t started_ms);

  // Copies both parts, folds the period into the cumulative part and starts
  // a new period.
  TaskQueueStatsSnapshot TakeSnapshot();
  TaskTimeRecord CurrentTask();

  int64_t queue_id() const { return queue_id_; }
  std::string name();
  int64_t engine_id();
  void set_engine_id(int64_t engine_id);

  // Renames when `name` is not empty, then registers under the queue id.
  void Register(const std::string& name = std::string());

  using Registry = std::map<int64_t, std::weak_ptr<TaskQueueStats>>;
  static Registry SnapshotAll();

 private:
  friend class TaskQueueStatsTestPeer;

  // The bookkeeping of OnTaskStartedAt and OnTaskFinishedAt, under `mutex_`.
  void StartLocked(TaskTimeRecord* record, int64_t now_ms);
  void FinishLocked(TaskTimeRecord* record, int64_t now_ms);

  const int64_t queue_id_;
  std::string name_;
  int64_t engine_id_ = 0;
  std::mutex mutex_;
  TaskQueueStatsPart period_;
  TaskQueueStatsPart cumulative_;
  TaskTimeRecord current_task_;
  // Posts of the running period not yet folded into `period_`. On a cache
  // line of its own: posting threads count into it while the queue thread
  // takes `mutex_` for every task.
  alignas(64) std::atomic<int32_t> posted_unfolded_{0};
};

void RegisterTaskQueueStats(int64_t queue_id,
                            const std::shared_ptr<TaskQueueStats>& stats);
std::weak_ptr<TaskQueueStats> FindTaskQueueStats(int64_t queue_id);
void UnregisterTaskQueueStats(int64_t queue_id);

// Registers statistics for its lifetime.
class TaskQueueStatsRegistration {
 public:
  explicit TaskQueueStatsRegistration(std::shared_ptr<TaskQueueStats> stats,
                                      const std::string& name = std::string());
  ~TaskQueueStatsRegistration();
  TaskQueueStatsRegistration(const TaskQueueStatsRegistration&) = delete;
  TaskQueueStatsRegistration& operator=(const TaskQueueStatsRegistration&) =
      delete;

 private:
  std::shared_ptr<TaskQueueStats> stats_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_TASK_QUEUE_STATS_H_
