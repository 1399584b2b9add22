#include "base/engine/task_queue_stats.h"

#include <cstdlib>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/rtc/message_queue.h"

namespace vexo {
namespace {

struct TaskQueueStatsRegistry {
  std::mutex mutex;
  TaskQueueStats::Registry map;
};

TaskQueueStatsRegistry& GetStatsRegistry() {
  // Never destroyed: queue threads may unregister during exit.
  static TaskQueueStatsRegistry* registry = new TaskQueueStatsRegistry();
  return *registry;
}

// Adds one wait or run to its total; a longer one than all before becomes
// the maximum with its task (ties keep the earlier task).
void AddDuration(int64_t duration,
                 const TaskTimeRecord& record,
                 int64_t* total,
                 int64_t* maximum,
                 TaskTimeRecord* maximum_task) {
  *total += duration;
  if (duration > *maximum) {
    *maximum = duration;
    *maximum_task = record;
  }
}

}  // namespace

TaskQueueStats::TaskQueueStats(int64_t queue_id, std::string name)
    : queue_id_(queue_id), name_(std::move(name)) {}

void TaskQueueStats::OnTaskPosted() {
  posted_unfolded_.fetch_add(1, std::memory_order_relaxed);
}

void TaskQueueStats::OnTaskStarted(TaskTimeRecord* record) {
  OnTaskStartedAt(record, WallClockNowMs());
}

void TaskQueueStats::OnTaskFinished(TaskTimeRecord* record) {
  OnTaskFinishedAt(record, WallClockNowMs());
}

void TaskQueueStats::OnTaskStartedAt(TaskTimeRecord* record, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  StartLocked(record, now_ms);
}

void TaskQueueStats::OnTaskFinishedAt(TaskTimeRecord* record, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  FinishLocked(record, now_ms);
}

void TaskQueueStats::OnTaskFinishedThenStartedAt(TaskTimeRecord* finished,
                                                 int64_t finished_ms,
                                                 TaskTimeRecord* next,
                                                 int64_t started_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  FinishLocked(finished, finished_ms);
  StartLocked(next, started_ms);
}

void TaskQueueStats::StartLocked(TaskTimeRecord* record, int64_t now_ms) {
  ++period_.started_count;
  record->started = now_ms;
  AddDuration(record->started - record->posted, *record, &period_.wait_total_ms,
              &period_.wait_max_ms, &period_.max_wait_task);
  period_.last_started_task = *record;
  current_task_ = *record;
}

void TaskQueueStats::FinishLocked(TaskTimeRecord* record, int64_t now_ms) {
  ++period_.finished_count;
  record->finished = now_ms;
  AddDuration(record->finished - record->started, *record,
              &period_.run_total_ms, &period_.run_max_ms,
              &period_.max_run_task);
  period_.last_finished_task = *record;
}

TaskQueueStatsSnapshot TaskQueueStats::TakeSnapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  period_.posted_count +=
      posted_unfolded_.exchange(0, std::memory_order_relaxed);
  TaskQueueStatsSnapshot snapshot{period_, cumulative_};
  cumulative_.posted_count += period_.posted_count;
  cumulative_.started_count += period_.started_count;
  cumulative_.finished_count += period_.finished_count;
  cumulative_.wait_total_ms += period_.wait_total_ms;
  cumulative_.run_total_ms += period_.run_total_ms;
  period_ = TaskQueueStatsPart();
  return snapshot;
}

TaskTimeRecord TaskQueueStats::CurrentTask() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_task_;
}

std::string TaskQueueStats::name() {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

int64_t TaskQueueStats::engine_id() {
  std::lock_guard<std::mutex> lock(mutex_);
  return engine_id_;
}

void TaskQueueStats::set_engine_id(int64_t engine_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_id_ = engine_id;
}

void TaskQueueStats::Register(const std::string& name) {
  if (!name.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
  }
  std::shared_ptr<TaskQueueStats> self = weak_from_this().lock();
  if (self)
    RegisterTaskQueueStats(queue_id_, self);
}

TaskQueueStats::Registry TaskQueueStats::SnapshotAll() {
  TaskQueueStatsRegistry& registry = GetStatsRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.map;
}

void RegisterTaskQueueStats(int64_t queue_id,
                            const std::shared_ptr<TaskQueueStats>& stats) {
  TaskQueueStatsRegistry& registry = GetStatsRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.map[queue_id] = stats;
}

std::weak_ptr<TaskQueueStats> FindTaskQueueStats(int64_t queue_id) {
  TaskQueueStatsRegistry& registry = GetStatsRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.map.find(queue_id);
  if (it == registry.map.end())
    return std::weak_ptr<TaskQueueStats>();
  return it->second;
}

void UnregisterTaskQueueStats(int64_t queue_id) {
  TaskQueueStatsRegistry& registry = GetStatsRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.map.erase(queue_id);
}

TaskQueueStatsRegistration::TaskQueueStatsRegistration(
    std::shared_ptr<TaskQueueStats> stats,
    const std::string& name)
    : stats_(std::move(stats)) {
  if (stats_)
    stats_->Register(name);
}

TaskQueueStatsRegistration::~TaskQueueStatsRegistration() {
  if (stats_) {
    // Ids of unnamed queues are addresses, which a newer queue may already
    // have taken and registered: only this registration's entry (or one
    // whose statistics are gone) is erased.
    TaskQueueStatsRegistry& registry = GetStatsRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.map.find(stats_->queue_id());
    if (it != registry.map.end()) {
      std::shared_ptr<TaskQueueStats> registered = it->second.lock();
      if (!registered || registered == stats_)
        registry.map.erase(it);
    }
  }
  stats_.reset();
}

}  // namespace vexo

namespace vexo {
namespace {

// Gives every real-time message queue of the base layer these statistics.
// The base layer cannot depend on the engine layer, so it asks for them
// through a factory, installed here when the engine layer is loaded.

class MessageQueueStatsAdapter : public rtc::MessageQueueStats {
 public:
  explicit MessageQueueStatsAdapter(const std::string& queue_name)
      : stats_(std::make_shared<TaskQueueStats>(QueueIdOf(queue_name),
                                                queue_name)) {}

  void OnTaskPosted() override { stats_->OnTaskPosted(); }

  void OnTaskStarted(rtc::MessageTiming* timing) override {
    TaskTimeRecord record = ToRecord(*timing);
    stats_->OnTaskStarted(&record);
    timing->started_ms = record.started;
  }

  void OnTaskFinished(rtc::MessageTiming* timing) override {
    TaskTimeRecord record = ToRecord(*timing);
    stats_->OnTaskFinished(&record);
    timing->finished_ms = record.finished;
  }

  // The statistics are listed in the process-wide registry while the
  // queue's thread runs, under the thread's name.
  void OnThreadStarted(const std::string& thread_name) override {
    registration_ =
        std::make_unique<TaskQueueStatsRegistration>(stats_, thread_name);
  }

  void OnThreadStopped() override { registration_.reset(); }

 private:
  // The queue's name ends with its address in decimal, which is its id, as
  // for the engine layer's own queues.
  static int64_t QueueIdOf(const std::string& queue_name) {
    const size_t space = queue_name.rfind(' ');
    const char* digits =
        queue_name.c_str() + (space == std::string::npos ? 0 : space + 1);
    return static_cast<int64_t>(std::strtoull(digits, nullptr, 10));
  }

  static TaskTimeRecord ToRecord(const rtc::MessageTiming& timing) {
    TaskTimeRecord record;
    record.posted = timing.posted_ms;
    record.started = timing.started_ms;
    record.finished = timing.finished_ms;
    record.location = SourceLocation(timing.file, timing.line);
    return record;
  }

  std::shared_ptr<TaskQueueStats> stats_;
  std::unique_ptr<TaskQueueStatsRegistration> registration_;
};

std::unique_ptr<rtc::MessageQueueStats> MakeMessageQueueStats(
    const std::string& queue_name) {
  return std::make_unique<MessageQueueStatsAdapter>(queue_name);
}

// Installed before main() runs; the factory slot is constant-initialised, so
// the order of static initialisation does not matter.
const bool g_installed = [] {
  rtc::SetMessageQueueStatsFactory(&MakeMessageQueueStats);
  return true;
}();

}  // namespace
}  // namespace vexo
