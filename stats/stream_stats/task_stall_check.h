// The task-queue check of the statistics cache: every 5 s it takes a
// statistics snapshot of every live task queue of the process, warns about
// queues that keep a task running while no task finishes across checks
// ("deadlock warning"), and builds one task statistics record per queue with
// the worst pickup and execute times of the period.
//
// The stall tracker is one process-wide map (queue id -> last finished
// total, lasting times) under one process-wide mutex, held for the whole
// check, so that the checks of several engines never interleave. The cache's
// own queue, "rtc_task_statistics_queue", is never examined.
#ifndef STATS_STREAM_STATS_TASK_STALL_CHECK_H_
#define STATS_STREAM_STATS_TASK_STALL_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stats/traces/event_report_args.h"

namespace vexo {

// One stall warning of one queue at one check.
struct TaskStallWarning {
  int64_t queue_id = 0;
  std::string queue_name;
  // "file:line" of the task the queue started last.
  std::string location;
  // Consecutive checks without a finished task while one runs; 2 or more.
  int32_t lasting_times = 0;
  // The stall document as compact JSON text: "error_type", "taskqueue_id",
  // "taskqueue_name", "task_info", "lasting_times".
  std::string document;
  // The stall abort is enabled and the lasting times passed its threshold.
  bool past_abort_point = false;
  // The first check of this stall that is past the abort point.
  bool first_past_abort_point = false;
};

// What one check gathered: the records in queue-id order and the overall
// worst pickup and execute of the period.
struct TaskCheckResult {
  std::vector<QueueTaskStatsRecord> records;
  WorstTaskPair worst;
  int64_t worst_pickup_ms = 0;
  int64_t worst_execute_ms = 0;
};

struct TaskStallSettings {
  bool abort_enabled = false;
  int32_t abort_threshold = 2147483647;
};

// Runs one check over every live queue; `on_warning` runs, with the tracker
// mutex held, once per queue that is warned about at this check.
TaskCheckResult CheckTaskQueueStalls(
    const TaskStallSettings& settings,
    const std::function<void(const TaskStallWarning&)>& on_warning);

// The tracked lasting times of a queue; -1 when it has no entry.
int32_t TaskStallLastingTimesForTesting(int64_t queue_id);

}  // namespace vexo

#endif  // STATS_STREAM_STATS_TASK_STALL_CHECK_H_
