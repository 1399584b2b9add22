#ifndef BASE_ENGINE_VEXO_BASIC_TASK_QUEUE_H_
#define BASE_ENGINE_VEXO_BASIC_TASK_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/source_location.h"
#include "base/engine/task_queue_stats.h"

namespace vexo {

class SyncEvent;

// A named queue of tasks served by one detached thread of its own. Always
// owned under shared ownership. Tasks run in posting order; urgent tasks go
// to the front; delayed tasks are ordered by steady due time (equal due times
// run newest first) and a due delayed task runs before waiting ready tasks.
//
// Lock order: state gate, then the ready-list mutex, then the delayed lock.
// Any thread may post, cancel, quit or stop.
class TaskQueue : public LifetimeGuard,
                  public std::enable_shared_from_this<TaskQueue> {
 public:
  using Task = std::function<void()>;

  // `id` -1 makes the queue use its own address as id. Without a name the
  // queue is called "TaskQueue <id as unsigned 64-bit>". Does not start.
  explicit TaskQueue(int64_t id = -1, const char* name = nullptr);
  TaskQueue(int64_t id, const std::string& name);
  ~TaskQueue() override;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Starts the thread; returns when it serves its loop. Throws
  // std::system_error "thread constructor failed" when no thread can be made.
  void Start();
  // Stops accepting tasks and drops the delayed ones; the thread finishes
  // the ready tasks and leaves its loop.
  void Quit();
  // Quit(); drops the ready tasks when `drop_pending` or when called on the
  // queue's thread; otherwise waits until the thread has left its loop.
  void Stop(bool drop_pending = false);
  // Drops all delayed and ready tasks; the queue keeps running.
  void ClearTasks();

  // Tasks posted to a queue that is not running are dropped (destroyed
  // without running). Empty functions are ignored.
  void PostTask(const SourceLocation& location, Task task);
  void PostUrgentTask(const SourceLocation& location, Task task);
  void PostDelayedTask(const SourceLocation& location,
                       int64_t delay_ns,
                       Task task,
                       int64_t task_id);
  // PostDelayedTask with an absolute steady due time in nanoseconds.
  void PostDelayedTaskAtForTesting(const SourceLocation& location,
                                   int64_t due_ns,
                                   Task task,
                                   int64_t task_id);
  // Removes the first delayed task with `task_id`; -1 removes all of them.
  void CancelTask(int64_t task_id);
  // Runs `task` on the queue and returns when it has run: inline on the
  // queue's own thread, otherwise posted and waited for. Returns false when
  // the task did not run (the queue is not running, or it dropped the task).
  bool PostTaskAndWait(const SourceLocation& location, Task task);
  // Process-wide unique ids (0, 1, 2 ...) for PostDelayedTask.
  static int64_t NextTaskId();

  void SetName(const std::string& name);
  // Level 1 low .. 5 real-time, applied on the queue thread through the base
  // layer's scheduling levels (rtc::ApplyThreadSchedulingLevel); other levels
  // change nothing. Returns true.
  bool SetPriority(int32_t level);
  void SetEngineId(int64_t engine_id);

  int64_t id() const { return id_; }
  std::string name() const;
  int32_t priority() const { return priority_.load(); }
  int64_t engine_id() const;
  int32_t PendingCount();
  bool IsStarted();
  bool IsThreadRunning() const;
  bool IsCurrent() const;
  std::shared_ptr<TaskQueueStats> stats() const { return stats_; }

  static int64_t CurrentQueueId();
  static void SetCurrentQueueId(int64_t id);
  static bool IsCurrentQueue(int64_t id);
  static std::weak_ptr<TaskQueueStats> CurrentStats();
  static int64_t CurrentEngineId();

 private:
  struct ReadyTask {
    Task task;
    TaskTimeRecord record;
  };
  struct DelayedTask {
    int64_t task_id;
    int64_t due_ns;
    Task task;
    SourceLocation location;
  };
  struct TaskDeque {
    // Queue `task` (moved from) at the back or the front and wake the queue
    // thread when it sleeps (after unlocking, so that it does not wake into
    // a held mutex) when the deque is active; otherwise leave it with the
    // caller, who destroys it outside the lock.
    bool Push(ReadyTask& task, bool front);

    std::mutex mutex;
    std::condition_variable cond;
    std::deque<ReadyTask> ready;
    bool active = false;
    // The queue thread waits on `cond`; a post that finds it awake does not
    // notify. Guarded by `mutex`.
    bool waiting = false;
  };
  enum WaitResult { kTimedOut = 0, kTaken = 1, kInactive = 2, kChanged = 3 };

  static void ThreadMain(TaskQueue* queue,
                         std::shared_ptr<SyncEvent> start_event,
                         std::shared_ptr<std::mutex> run_mutex);
  void RunLoop();
  // Waits up to `wait_ns` for a ready task; kChanged as soon as the delayed
  // list's version differs from `seen_version`. `slept` is set when the
  // thread waited on the condition.
  int WaitAndPop(int64_t wait_ns,
                 ReadyTask* out,
                 uint64_t seen_version,
                 bool* slept);
  // After a change of `delayed_` (with the delayed lock held).
  void DelayedChangedLocked();
  void PostDelayedAt(const SourceLocation& location,
                     int64_t due_ns,
                     bool relative,
                     Task task,
                     int64_t task_id);
  // Returns false when the task was not queued (and has been dropped).
  bool Post(const SourceLocation& location, Task task, bool front);
  // Move the tasks out under the locks; the caller destroys them later,
  // outside every lock, since a task's destructor may post again.
  std::deque<DelayedTask> TakeDelayedTasks();
  std::deque<ReadyTask> TakeReadyTasks();

  // Waits until the queue's thread has ended, thread-local clean-up
  // included; does nothing on the queue's own thread.
  void JoinThread();

  std::shared_ptr<std::mutex> run_mutex_;
  // The running thread, joined by Stop() and the destructor: a thread left
  // to end on its own would still run its thread-local destructors (those of
  // OpenGL drivers among them) while the process exits.
  std::mutex thread_mutex_;
  std::thread thread_;
  ReaderWriterGate state_gate_;
  bool accepting_ = false;
  const int64_t id_;
  mutable std::mutex name_mutex_;
  std::string name_;
  TaskDeque deque_;
  std::recursive_mutex delayed_mutex_;
  std::deque<DelayedTask> delayed_;
  // Bumped on every change of `delayed_` (under the delayed lock, and under
  // the deque mutex too where a change must wake the thread); the thread
  // reads it and the size without the lock to see whether to look again.
  std::atomic<uint64_t> delayed_version_{0};
  std::atomic<size_t> delayed_size_{0};
  std::atomic<int32_t> priority_{2};
  std::shared_ptr<TaskQueueStats> stats_;
  std::atomic<std::thread::id> thread_id_{};
};

}  // namespace vexo

#endif  // BASE_ENGINE_VEXO_BASIC_TASK_QUEUE_H_
