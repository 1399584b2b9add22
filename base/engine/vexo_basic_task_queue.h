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
#include <utility>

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
// Lock order: state gate, then the ready-list mutex, then the delayed lock
// or the queue thread's batch mutex. Ordinary and urgent posts take only the
// ready-list mutex.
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
  // The caller's side of a blocking post, on the caller's stack.
  struct PostAndWaitWaiter;
  // Move-only: a task of a blocking post releases its caller exactly once,
  // when it is finished or destroyed, wherever that happens.
  struct ReadyTask {
    ReadyTask() = default;
    ReadyTask(Task task_in,
              const TaskTimeRecord& record_in,
              PostAndWaitWaiter* waiter_in)
        : task(std::move(task_in)), record(record_in), waiter(waiter_in) {}
    ReadyTask(ReadyTask&& other) noexcept;
    ReadyTask& operator=(ReadyTask&& other) noexcept;
    ReadyTask(const ReadyTask&) = delete;
    ReadyTask& operator=(const ReadyTask&) = delete;
    ~ReadyTask() { Finish(); }
    // Destroys the function, then releases the blocked caller, if any.
    void Finish();

    Task task;
    TaskTimeRecord record;
    PostAndWaitWaiter* waiter = nullptr;
  };
  struct DelayedTask {
    int64_t task_id;
    int64_t due_ns;
    Task task;
    SourceLocation location;
  };
  struct TaskDeque {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<ReadyTask> ready;
    bool active = false;
    // The queue thread waits on `cond`; a post that finds it awake does not
    // notify. Guarded by `mutex`.
    bool waiting = false;
    // How many tasks at the front of `ready` were put there by front posts
    // since the queue thread last moved the list over (they go ahead of its
    // batch). Guarded by `mutex`.
    size_t front_count = 0;
    // Posters between waking the thread (decided under `mutex`) and the end
    // of their notification, which they make after unlocking.
    std::atomic<int> notifying{0};
  };
  enum WaitResult { kTimedOut = 0, kTaken = 1, kInactive = 2, kChanged = 3 };
  // Whether a post must find the queue accepting, or only active (a delayed
  // task that has come due).
  enum class PushCheck { kAccepting, kActive };

  static void ThreadMain(TaskQueue* queue,
                         std::shared_ptr<SyncEvent> start_event,
                         std::shared_ptr<std::mutex> run_mutex);
  void RunLoop();
  // Takes the next ready task: from the queue thread's batch without the
  // ready-list mutex while no front post has arrived, otherwise (or when the
  // batch is empty) from the ready list, which it moves into the batch.
  // Waits up to `wait_ns` for one; kChanged as soon as the delayed list's
  // version differs from `seen_version`. `slept` is set when the thread
  // waited on the condition. Without `may_sleep` it only looks, and gives
  // kTimedOut when nothing is ready.
  int WaitAndPop(int64_t wait_ns,
                 ReadyTask* out,
                 uint64_t seen_version,
                 bool may_sleep,
                 bool* slept);
  // With the ready-list mutex held: moves the ready list into the batch
  // (front posts ahead of it, the rest behind) and takes the batch's first
  // task. False when both are empty.
  bool TakeFromReadyLocked(ReadyTask* out);
  // After a change of `delayed_` (with the delayed lock held).
  void DelayedChangedLocked();
  void PostDelayedAt(const SourceLocation& location,
                     int64_t due_ns,
                     bool relative,
                     Task task,
                     int64_t task_id);
  // Returns false when the task was not queued (and has been dropped).
  bool Post(const SourceLocation& location,
            Task task,
            bool front,
            PostAndWaitWaiter* waiter);
  // Queues `task` (moved from) at the back or the front, counts it as
  // posted, and wakes the queue thread when it sleeps (after unlocking, so
  // that it does not wake into a held mutex). A task that is not queued is
  // left with the caller, who destroys it outside the lock.
  bool Push(ReadyTask& task, bool front, PushCheck check);
  // Move the tasks out under the locks; the caller destroys them later,
  // outside every lock, since a task's destructor may post again.
  std::deque<DelayedTask> TakeDelayedTasks();
  // The batch and the ready list, in running order.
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
  // Written under both the state gate's write side and the deque mutex, so
  // either of them is enough to read it.
  bool accepting_ = false;
  const int64_t id_;
  mutable std::mutex name_mutex_;
  std::string name_;
  TaskDeque deque_;
  // The front part of the ready tasks, taken over by the queue thread in
  // one go so that it takes the ready-list mutex once per batch instead of
  // once per task; it pops from here under `batch_mutex_`, which posting
  // threads never take. Lock order: ready-list mutex, then batch mutex.
  alignas(64) std::mutex batch_mutex_;
  std::deque<ReadyTask> batch_;
  // Bumped (under the ready-list mutex) by every front post; the queue
  // thread compares it with the value it saw at its last take-over to know
  // whether a task must run before its batch. On a line of its own, as the
  // queue thread reads it for every task.
  alignas(64) std::atomic<uint64_t> front_version_{0};
  // Queue thread only.
  uint64_t seen_front_version_ = 0;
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
  // Set by the run loop to a flag on its own stack; a destructor running on
  // the queue thread (the last owner let go inside a task) raises it, so
  // that the loop leaves without touching the queue again.
  bool* loop_destroyed_ = nullptr;
};

}  // namespace vexo

#endif  // BASE_ENGINE_VEXO_BASIC_TASK_QUEUE_H_
