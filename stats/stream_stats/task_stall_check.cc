#include "stats/stream_stats/task_stall_check.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <json/json.h>

#include "base/engine/engine_utils.h"
#include "base/engine/task_queue_stats.h"

namespace vexo {
namespace task_stall_check {

constexpr char kStatisticsQueueName[] = "rtc_task_statistics_queue";

struct TrackerEntry {
  int32_t last_finished_total = 0;
  int32_t lasting_times = 0;
  // The current stall has already passed the abort point once.
  bool past_abort_point = false;
};

std::mutex& TrackerMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::map<int64_t, TrackerEntry>& Tracker() {
  static auto* tracker = new std::map<int64_t, TrackerEntry>();
  return *tracker;
}

std::string LocationText(const SourceLocation& location) {
  return location.ToString();
}

EventSlot<WorstTaskRecord> WorstTask(const std::string& queue_name,
                                     const TaskTimeRecord& task) {
  WorstTaskRecord record;
  record.queue_name = MakeEventSlot(queue_name);
  record.pickup_ms = MakeEventSlot<int64_t>(
      task.started != 0 ? task.started - task.posted : 0);
  record.execute_ms = MakeEventSlot<int64_t>(
      task.finished != 0 ? task.finished - task.started : 0);
  record.location = MakeEventSlot(LocationText(task.location));
  record.post_ms = MakeEventSlot<int64_t>(task.posted);
  record.start_ms = MakeEventSlot<int64_t>(task.started);
  record.finish_ms = MakeEventSlot<int64_t>(task.finished);
  return std::make_shared<const WorstTaskRecord>(std::move(record));
}

QueueTaskStatsRecord QueueRecord(const std::string& name,
                                 const TaskQueueStatsSnapshot& snapshot) {
  const TaskQueueStatsPart& period = snapshot.period;
  const TaskQueueStatsPart& before = snapshot.cumulative;
  QueueTaskStatsRecord record;
  record.queue_name = MakeEventSlot(name);
  record.total_pickup_ms =
      MakeEventSlot(static_cast<int32_t>(period.wait_total_ms));
  record.total_execute_ms =
      MakeEventSlot(static_cast<int32_t>(period.run_total_ms));
  record.average_pickup_ms = MakeEventSlot(
      period.started_count > 0
          ? static_cast<double>(period.wait_total_ms) / period.started_count
          : 0.0);
  record.average_execute_ms = MakeEventSlot(
      period.finished_count > 0
          ? static_cast<double>(period.run_total_ms) / period.finished_count
          : 0.0);
  record.posted_before = MakeEventSlot(before.posted_count);
  record.posted_total =
      MakeEventSlot(before.posted_count + period.posted_count);
  record.started_before = MakeEventSlot(before.started_count);
  record.started_total =
      MakeEventSlot(before.started_count + period.started_count);
  record.finished_before = MakeEventSlot(before.finished_count);
  record.finished_total =
      MakeEventSlot(before.finished_count + period.finished_count);
  record.worst_execute = WorstTask(name, period.max_run_task);
  record.worst_pickup = WorstTask(name, period.max_wait_task);
  return record;
}

// `text` as a JSON string literal.
std::string JsonString(const std::string& text) {
  std::string literal = JsonToText(Json::Value(text));
  while (!literal.empty() && literal.back() == '\n')
    literal.pop_back();
  return literal;
}

// Written by hand: the keys keep their fixed order, which the JSON library
// would sort.
std::string StallDocument(int64_t id,
                          const std::string& name,
                          const std::string& location,
                          int32_t lasting_times) {
  return "{\"error_type\":\"deadlock warning\",\"taskqueue_id\":" +
         std::to_string(id) + ",\"taskqueue_name\":" + JsonString(name) +
         ",\"task_info\":" + JsonString(location) +
         ",\"lasting_times\":" + std::to_string(lasting_times) + "}";
}

}  // namespace task_stall_check

TaskCheckResult CheckTaskQueueStalls(
    const TaskStallSettings& settings,
    const std::function<void(const TaskStallWarning&)>& on_warning) {
  using task_stall_check::TrackerEntry;
  std::lock_guard<std::mutex> lock(task_stall_check::TrackerMutex());
  std::map<int64_t, TrackerEntry>& tracker = task_stall_check::Tracker();
  TaskCheckResult result;
  int64_t worst_pickup = -1;
  int64_t worst_execute = -1;
  std::string worst_pickup_name;
  std::string worst_execute_name;
  TaskTimeRecord worst_pickup_task;
  TaskTimeRecord worst_execute_task;
  std::set<int64_t> listed;
  for (const auto& [id, weak] : TaskQueueStats::SnapshotAll()) {
    listed.insert(id);
    std::shared_ptr<TaskQueueStats> stats = weak.lock();
    if (!stats)
      continue;
    const std::string name = stats->name();
    if (name == task_stall_check::kStatisticsQueueName)
      continue;
    const TaskQueueStatsSnapshot snapshot = stats->TakeSnapshot();
    const int32_t started_total =
        snapshot.cumulative.started_count + snapshot.period.started_count;
    const int32_t finished_total =
        snapshot.cumulative.finished_count + snapshot.period.finished_count;
    auto found = tracker.find(id);
    if (found != tracker.end()) {
      TrackerEntry& entry = found->second;
      if (started_total > finished_total &&
          finished_total == entry.last_finished_total) {
        const int32_t before = entry.lasting_times++;
        if (before > 0) {
          TaskStallWarning warning;
          warning.queue_id = id;
          warning.queue_name = name;
          warning.location =
              task_stall_check::LocationText(stats->CurrentTask().location);
          warning.lasting_times = entry.lasting_times;
          warning.document = task_stall_check::StallDocument(
              id, name, warning.location, warning.lasting_times);
          warning.past_abort_point =
              settings.abort_enabled &&
              entry.lasting_times > settings.abort_threshold;
          warning.first_past_abort_point =
              warning.past_abort_point && !entry.past_abort_point;
          if (warning.past_abort_point)
            entry.past_abort_point = true;
          if (on_warning)
            on_warning(warning);
        }
      } else {
        entry.lasting_times = 0;
        entry.past_abort_point = false;
      }
    }
    tracker[id].last_finished_total = finished_total;
    result.records.push_back(task_stall_check::QueueRecord(name, snapshot));
    if (snapshot.period.wait_max_ms > worst_pickup) {
      worst_pickup = snapshot.period.wait_max_ms;
      worst_pickup_name = name;
      worst_pickup_task = snapshot.period.max_wait_task;
    }
    if (snapshot.period.run_max_ms > worst_execute) {
      worst_execute = snapshot.period.run_max_ms;
      worst_execute_name = name;
      worst_execute_task = snapshot.period.max_run_task;
    }
  }
  for (auto it = tracker.begin(); it != tracker.end();) {
    if (listed.count(it->first) == 0)
      it = tracker.erase(it);
    else
      ++it;
  }
  result.worst.longest_execute =
      task_stall_check::WorstTask(worst_execute_name, worst_execute_task);
  result.worst.longest_pickup =
      task_stall_check::WorstTask(worst_pickup_name, worst_pickup_task);
  // With no queue examined the maxima stay at their start; the event then
  // carries -1 as no queue gave a figure.
  result.worst_pickup_ms = worst_pickup;
  result.worst_execute_ms = worst_execute;
  return result;
}

int32_t TaskStallLastingTimesForTesting(int64_t queue_id) {
  std::lock_guard<std::mutex> lock(task_stall_check::TrackerMutex());
  auto found = task_stall_check::Tracker().find(queue_id);
  return found == task_stall_check::Tracker().end()
             ? -1
             : found->second.lasting_times;
}

}  // namespace vexo
