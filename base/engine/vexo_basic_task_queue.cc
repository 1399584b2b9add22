#include "base/engine/vexo_basic_task_queue.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <algorithm>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/exit_safe_singleton.h"
#include "base/engine/sync_event.h"
#include "base/rtc/platform_thread.h"

namespace vexo {
namespace {

constexpr int64_t kIdleWaitNs = 1000000000;  // Re-check once a second.
constexpr int64_t kMaxWaitNs = 3600 * kIdleWaitNs;

// Maps each queue thread to its queue id. Lookups during process exit find
// nothing instead of a destroyed map.
class ThreadQueueIdMap : public LifetimeGuard {
 public:
  ~ThreadQueueIdMap() override { Invalidate(); }
  std::mutex mutex;
  std::map<std::thread::id, int64_t> ids;
};

std::atomic<int64_t> g_next_task_id{0};

void SetCurrentThreadName(const std::string& name) {
  // The kernel keeps at most 15 characters.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// now + delay, held at the largest time instead of wrapping into the past.
int64_t AddDelay(int64_t now_ns, int64_t delay_ns) {
  if (delay_ns > 0 && now_ns > std::numeric_limits<int64_t>::max() - delay_ns)
    return std::numeric_limits<int64_t>::max();
  return now_ns + delay_ns;
}

// Locks the ready-list mutex, trying a little while before sleeping on it:
// the posting threads and the queue thread hold it only to move one task,
// so a short spin saves the two system calls of a contended lock.
std::unique_lock<std::mutex> LockTaskDequeMutex(std::mutex& mutex) {
  // Backing off between attempts (up to 16 pause instructions) keeps the
  // spinning thread from taking the mutex's cache line away from its
  // holder; the ten attempts span about a hundred pauses, a few
  // microseconds at most.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (mutex.try_lock())
      return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < (1 << (attempt < 4 ? attempt : 4)); ++i)
      __builtin_ia32_pause();
#endif
  }
  return std::unique_lock<std::mutex>(mutex);
}

std::string DefaultQueueName(int64_t id) {
  return "TaskQueue " + std::to_string(static_cast<uint64_t>(id));
}

}  // namespace

TaskQueue::TaskQueue(int64_t id, const char* name)
    : TaskQueue(id, name ? std::string(name) : DefaultQueueName(id)) {}

TaskQueue::TaskQueue(int64_t id, const std::string& name)
    : run_mutex_(std::make_shared<std::mutex>()),
      id_(id == -1 ? static_cast<int64_t>(reinterpret_cast<intptr_t>(this))
                   : id),
      name_(name) {
  stats_ = std::make_shared<TaskQueueStats>(id_, name_);
  // Queues created by an engine's code inherit the engine's tag.
  if (std::shared_ptr<TaskQueueStats> current = CurrentStats().lock())
    stats_->set_engine_id(current->engine_id());
}

TaskQueue::~TaskQueue() {
  // Destroyed by a task of its own: the run loop leaves after that task.
  if (IsCurrent() && loop_destroyed_)
    *loop_destroyed_ = true;
  Stop(false);
  {
    // Destroyed by a task of its own: the thread ends by itself.
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (thread_.joinable())
      thread_.detach();
  }
  Invalidate();
  stats_.reset();
  std::deque<DelayedTask> delayed = TakeDelayedTasks();
  std::deque<ReadyTask> ready = TakeReadyTasks();
  {
    std::lock_guard<std::mutex> lock(deque_.mutex);
    deque_.active = false;
    deque_.cond.notify_all();
  }
  // A poster that woke the thread may still be inside its notification; no
  // new one starts on an inactive queue. The wait is a few instructions
  // long.
  while (deque_.notifying.load(std::memory_order_acquire) != 0)
    std::this_thread::yield();
}

void TaskQueue::Start() {
  GateWriteScope scope(state_gate_);
  if (accepting_)
    return;
  {
    std::lock_guard<std::mutex> lock(deque_.mutex);
    accepting_ = true;
  }
  std::shared_ptr<SyncEvent> start_event = std::make_shared<SyncEvent>();
  start_event->Open();
  std::thread thread;
  try {
    thread = std::thread(&TaskQueue::ThreadMain, this, start_event, run_mutex_);
  } catch (const std::system_error& error) {
    {
      std::lock_guard<std::mutex> lock(deque_.mutex);
      accepting_ = false;
    }
    throw std::system_error(error.code(), "thread constructor failed");
  }
  uint8_t result = 0;
  SyncEvent::Wait(start_event, &result);
  std::thread previous;
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    previous = std::move(thread_);
    thread_ = std::move(thread);
  }
  // The thread of an earlier run, stopped from inside: its loop has ended
  // (the new thread started only after it released the run mutex).
  if (previous.joinable()) {
    if (previous.get_id() == std::this_thread::get_id())
      previous.detach();
    else
      previous.join();
  }
}

void TaskQueue::ThreadMain(TaskQueue* queue,
                           std::shared_ptr<SyncEvent> start_event,
                           std::shared_ptr<std::mutex> run_mutex) {
  SetCurrentThreadName(queue->name());
  const int64_t id = queue->id_;
  SetCurrentQueueId(id);
  run_mutex->lock();
  {
    TaskQueueStatsRegistration registration(queue->stats_);
    queue->thread_id_.store(std::this_thread::get_id());
    {
      std::lock_guard<std::mutex> lock(queue->deque_.mutex);
      queue->deque_.active = true;
    }
    SyncEvent::Signal(std::move(start_event));
    // Stop() may return once the run mutex is released and the queue be
    // destroyed: after the loop touch nothing of it.
    queue->RunLoop();
    SetCurrentQueueId(-1);
  }
  // The thread-local state OpenSSL made for this thread (its random
  // generators, error queue) is freed now, before Stop() returns, instead of
  // at thread exit, which a process ending right after Stop() may not reach.
  OPENSSL_thread_stop();
  run_mutex->unlock();
}

void TaskQueue::RunLoop() {
  // Raised by the destructor when a task lets go of the last owner.
  bool destroyed = false;
  loop_destroyed_ = &destroyed;
  // Wall-clock ms of the last finish, -1 until a task has finished; any
  // pass that does not go straight from a finish to the next task resets it.
  int64_t last_finished_ms = -1;
  // The task run last, whose finish is recorded together with the start of
  // the next one (one statistics lock a task) or before the thread sleeps.
  // A blocking caller is released only after that, so that it finds its
  // task counted as finished.
  ReadyTask finished;
  bool finish_pending = false;
  for (;;) {
    int64_t wait_ns = kIdleWaitNs;
    // The loop waits until the delayed list changes. A count of its entries
    // would miss a cancel followed by a post (same count, earlier due time),
    // so every change bumps a version number instead.
    // The version is read before the size: a post that lands in between
    // makes the wait below return at once as changed.
    uint64_t seen = delayed_version_.load(std::memory_order_acquire);
    if (delayed_size_.load(std::memory_order_acquire) != 0) {
      std::unique_lock<std::recursive_mutex> delayed_lock(delayed_mutex_);
      if (delayed_.empty()) {
        seen = delayed_version_.load(std::memory_order_relaxed);
        delayed_lock.unlock();
      } else if (delayed_.front().due_ns <= SteadyNowNs()) {
        DelayedTask due = std::move(delayed_.front());
        delayed_.pop_front();
        DelayedChangedLocked();
        seen = delayed_version_.load(std::memory_order_relaxed);
        delayed_lock.unlock();
        ReadyTask ready(std::move(due.task),
                        TaskTimeRecord{WallClockNowMs(), 0, 0, due.location},
                        nullptr);
        Push(ready, /*front=*/true, PushCheck::kActive);
      } else {
        // Far-off due times wait in bounded steps, so that the deadline
        // below cannot overflow the clock.
        wait_ns = std::min(delayed_.front().due_ns - SteadyNowNs(), kMaxWaitNs);
        seen = delayed_version_.load(std::memory_order_relaxed);
      }
      // A due task the queue no longer takes has been dropped, and its
      // function may have let go of the last owner.
      if (destroyed)
        return;
    }

    ReadyTask task;
    bool slept = false;
    int result;
    bool started = false;
    if (finish_pending) {
      finish_pending = false;
      result = WaitAndPop(wait_ns, &task, seen, /*may_sleep=*/false, &slept);
      if (result == kTaken) {
        stats_->OnTaskFinishedThenStartedAt(
            &finished.record, last_finished_ms, &task.record,
            std::max(last_finished_ms, task.record.posted));
        started = true;
      } else {
        stats_->OnTaskFinishedAt(&finished.record, last_finished_ms);
      }
      // Releases a blocked caller; its function may let go of the queue.
      finished.Finish();
      if (destroyed)
        return;
      if (result == kTimedOut)
        result = WaitAndPop(wait_ns, &task, seen, /*may_sleep=*/true, &slept);
    } else {
      result = WaitAndPop(wait_ns, &task, seen, /*may_sleep=*/true, &slept);
    }
    if (result == kTimedOut || result == kChanged) {
      last_finished_ms = -1;
      continue;
    }
    if (result == kInactive) {
      // Dropped while the thread still counts as the queue's own, so that a
      // task whose destructor lets go of the last owner destroys the queue
      // as a task of its own would.
      TakeDelayedTasks();
      if (destroyed)
        return;
      // Thread ids are reused once this thread ends.
      thread_id_.store(std::thread::id());
      return;
    }

    if (!started) {
      // A task taken right after the one before finished, without a sleep
      // in between, starts at that finish time (the clock has
      // milliseconds), or at its posting time when it was posted later.
      if (slept || last_finished_ms < 0)
        last_finished_ms = WallClockNowMs();
      stats_->OnTaskStartedAt(&task.record,
                              std::max(last_finished_ms, task.record.posted));
    }
    if (!task.task) {
      last_finished_ms = -1;
      continue;
    }
    task.task();
    if (destroyed)
      return;  // The queue was destroyed by the task it ran.
    // Dropping the function may release the last owner of the queue.
    task.task = nullptr;
    if (destroyed)
      return;
    last_finished_ms = WallClockNowMs();
    finished = std::move(task);
    finish_pending = true;
  }
}

void TaskQueue::DelayedChangedLocked() {
  delayed_size_.store(delayed_.size(), std::memory_order_relaxed);
  delayed_version_.fetch_add(1, std::memory_order_release);
}

int TaskQueue::WaitAndPop(int64_t wait_ns,
                          ReadyTask* out,
                          uint64_t seen_version,
                          bool may_sleep,
                          bool* slept) {
  // Changes that must wake the thread bump the version under the deque
  // mutex, so reading it here without the delayed lock misses none.
  auto delayed_changed = [this, seen_version] {
    return delayed_version_.load(std::memory_order_acquire) != seen_version;
  };
  // A front post that lands after this check is ordered after the task
  // taken here, as if it had come a moment later.
  if (front_version_.load(std::memory_order_acquire) == seen_front_version_) {
    std::lock_guard<std::mutex> batch_lock(batch_mutex_);
    if (!batch_.empty()) {
      if (delayed_changed())
        return kChanged;
      *out = std::move(batch_.front());
      batch_.pop_front();
      return kTaken;
    }
  }
  std::unique_lock<std::mutex> lock = LockTaskDequeMutex(deque_.mutex);
  if (!deque_.active)
    return TakeFromReadyLocked(out) ? kTaken : kInactive;
  if (delayed_changed())
    return kChanged;
  if (TakeFromReadyLocked(out))
    return kTaken;
  if (!may_sleep)
    return kTimedOut;
  // The clock is read only when the thread is about to sleep.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::nanoseconds(wait_ns);
  for (;;) {
    deque_.waiting = true;
    *slept = true;
    const std::cv_status status = deque_.cond.wait_until(lock, deadline);
    deque_.waiting = false;
    if (delayed_changed())
      return kChanged;
    if (!deque_.ready.empty()) {
      TakeFromReadyLocked(out);
      return kTaken;
    }
    if (!deque_.active)
      return kInactive;
    if (status == std::cv_status::timeout)
      return kTimedOut;
  }
}

bool TaskQueue::TakeFromReadyLocked(ReadyTask* out) {
  std::lock_guard<std::mutex> batch_lock(batch_mutex_);
  if (!deque_.ready.empty()) {
    if (batch_.empty()) {
      // The usual case: the lists trade places, blocks and all.
      batch_.swap(deque_.ready);
    } else {
      // Front posts arrived while a batch was left: they go ahead of it
      // (newest first, as they stand), the other posts behind it.
      const size_t front = std::min(deque_.front_count, deque_.ready.size());
      for (size_t i = front; i > 0; --i)
        batch_.push_front(std::move(deque_.ready[i - 1]));
      for (size_t i = front; i < deque_.ready.size(); ++i)
        batch_.push_back(std::move(deque_.ready[i]));
      deque_.ready.clear();
    }
  }
  deque_.front_count = 0;
  // Exact: front posts bump the version under the deque mutex, held here.
  seen_front_version_ = front_version_.load(std::memory_order_relaxed);
  if (batch_.empty())
    return false;
  *out = std::move(batch_.front());
  batch_.pop_front();
  return true;
}

void TaskQueue::Quit() {
  std::deque<DelayedTask> dropped;
  {
    GateWriteScope scope(state_gate_);
    if (!accepting_)
      return;
    dropped = TakeDelayedTasks();
    std::lock_guard<std::mutex> lock(deque_.mutex);
    accepting_ = false;
    deque_.active = false;
    deque_.cond.notify_all();
  }
}

void TaskQueue::Stop(bool drop_pending) {
  Quit();
  const bool on_queue_thread = IsCurrent();
  if (drop_pending || on_queue_thread) {
    std::deque<ReadyTask> dropped = TakeReadyTasks();
  }
  if (!on_queue_thread) {
    run_mutex_->lock();
    run_mutex_->unlock();
    JoinThread();
  }
}

void TaskQueue::JoinThread() {
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
    thread_.join();
}

void TaskQueue::ClearTasks() {
  std::deque<DelayedTask> delayed = TakeDelayedTasks();
  std::deque<ReadyTask> ready = TakeReadyTasks();
}

std::deque<TaskQueue::DelayedTask> TaskQueue::TakeDelayedTasks() {
  std::deque<DelayedTask> taken;
  {
    std::lock_guard<std::recursive_mutex> lock(delayed_mutex_);
    taken.swap(delayed_);
    DelayedChangedLocked();
  }
  return taken;
}

std::deque<TaskQueue::ReadyTask> TaskQueue::TakeReadyTasks() {
  std::deque<ReadyTask> taken;
  std::lock_guard<std::mutex> lock(deque_.mutex);
  std::lock_guard<std::mutex> batch_lock(batch_mutex_);
  const size_t front = std::min(deque_.front_count, deque_.ready.size());
  taken.swap(batch_);
  for (size_t i = front; i > 0; --i)
    taken.push_front(std::move(deque_.ready[i - 1]));
  for (size_t i = front; i < deque_.ready.size(); ++i)
    taken.push_back(std::move(deque_.ready[i]));
  deque_.ready.clear();
  deque_.front_count = 0;
  return taken;
}

bool TaskQueue::Post(const SourceLocation& location,
                     Task task,
                     bool front,
                     PostAndWaitWaiter* waiter) {
  // Declared before the lock: a task that is not queued is destroyed after
  // it is released, since its destructor may post again. The clock is read
  // before the lock too, to keep the section the queue thread waits for
  // short.
  ReadyTask ready(std::move(task),
                  TaskTimeRecord{WallClockNowMs(), 0, 0, location}, waiter);
  return Push(ready, front, PushCheck::kAccepting);
}

bool TaskQueue::Push(ReadyTask& task, bool front, PushCheck check) {
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock = LockTaskDequeMutex(deque_.mutex);
    // The accepting flag changes under this mutex as well, so a post needs
    // no other lock.
    if (!deque_.active || (check == PushCheck::kAccepting && !accepting_))
      return false;
    if (front) {
      deque_.ready.push_front(std::move(task));
      ++deque_.front_count;
      front_version_.fetch_add(1, std::memory_order_release);
    } else {
      deque_.ready.push_back(std::move(task));
    }
    // Counted here, where the task is known to be queued.
    stats_->OnTaskPosted();
    // One wake-up per sleep is enough: later posts find the flag cleared.
    wake = deque_.waiting;
    deque_.waiting = false;
    // The task may let go of the last owner as soon as it runs (a poster
    // may hand the queue its last reference), and the destructor waits for
    // this count before the condition goes.
    if (wake)
      deque_.notifying.fetch_add(1, std::memory_order_relaxed);
  }
  if (wake) {
    deque_.cond.notify_one();
    deque_.notifying.fetch_sub(1, std::memory_order_release);
  }
  return true;
}

void TaskQueue::PostTask(const SourceLocation& location, Task task) {
  if (task)
    Post(location, std::move(task), false, nullptr);
}

void TaskQueue::PostUrgentTask(const SourceLocation& location, Task task) {
  if (task)
    Post(location, std::move(task), true, nullptr);
}

void TaskQueue::PostDelayedTask(const SourceLocation& location,
                                int64_t delay_ns,
                                Task task,
                                int64_t task_id) {
  PostDelayedAt(location, delay_ns, true, std::move(task), task_id);
}

void TaskQueue::PostDelayedTaskAtForTesting(const SourceLocation& location,
                                            int64_t due_ns,
                                            Task task,
                                            int64_t task_id) {
  PostDelayedAt(location, due_ns, false, std::move(task), task_id);
}

void TaskQueue::PostDelayedAt(const SourceLocation& location,
                              int64_t due_ns,
                              bool relative,
                              Task task,
                              int64_t task_id) {
  if (!task)
    return;
  DelayedTask delayed{task_id, 0, std::move(task), location};
  GateReadScope scope(state_gate_);
  if (!accepting_)
    return;
  delayed.due_ns = relative ? AddDelay(SteadyNowNs(), due_ns) : due_ns;
  std::lock_guard<std::mutex> lock(deque_.mutex);
  if (!deque_.active)
    return;
  {
    std::lock_guard<std::recursive_mutex> delayed_lock(delayed_mutex_);
    // Before the first task due at the same time or later: equal due times
    // run newest first.
    auto it = std::lower_bound(
        delayed_.begin(), delayed_.end(), delayed.due_ns,
        [](const DelayedTask& t, int64_t due) { return t.due_ns < due; });
    delayed_.insert(it, std::move(delayed));
    DelayedChangedLocked();
  }
  if (deque_.waiting)
    deque_.cond.notify_all();
}

void TaskQueue::CancelTask(int64_t task_id) {
  std::deque<DelayedTask> removed;
  std::lock_guard<std::mutex> lock(deque_.mutex);
  if (!deque_.active)
    return;
  {
    std::lock_guard<std::recursive_mutex> delayed_lock(delayed_mutex_);
    if (task_id == -1) {
      removed.swap(delayed_);
      DelayedChangedLocked();
    } else {
      auto it = std::find_if(
          delayed_.begin(), delayed_.end(),
          [task_id](const DelayedTask& t) { return t.task_id == task_id; });
      if (it != delayed_.end()) {
        removed.push_back(std::move(*it));
        delayed_.erase(it);
        DelayedChangedLocked();
      }
    }
  }
  if (deque_.waiting)
    deque_.cond.notify_all();
  // `removed` is declared before the lock, so the cancelled tasks are
  // destroyed after it is released.
}

// The caller waits on its own mutex and condition; the queue side marks it
// done under that mutex and the caller returns only after that, so the
// waiter outlives every use.
struct TaskQueue::PostAndWaitWaiter {
  // On the thread that finishes or drops the task.
  void Release() {
    // The task is destroyed where it ran or was dropped, as a posted task
    // would be, and before the caller may return.
    task = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cond.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return done; });
  }

  Task task;
  // Written by the queue thread before Release(), read after Wait().
  bool ran = false;
  std::mutex mutex;
  std::condition_variable cond;
  bool done = false;
};

TaskQueue::ReadyTask::ReadyTask(ReadyTask&& other) noexcept
    : task(std::move(other.task)), record(other.record), waiter(other.waiter) {
  other.waiter = nullptr;
}

TaskQueue::ReadyTask& TaskQueue::ReadyTask::operator=(
    ReadyTask&& other) noexcept {
  if (this != &other) {
    Finish();
    task = std::move(other.task);
    record = other.record;
    waiter = other.waiter;
    other.waiter = nullptr;
  }
  return *this;
}

void TaskQueue::ReadyTask::Finish() {
  task = nullptr;
  if (PostAndWaitWaiter* released = waiter) {
    waiter = nullptr;
    released->Release();
  }
}

bool TaskQueue::PostTaskAndWait(const SourceLocation& location, Task task) {
  if (!task)
    return false;
  if (IsCurrent()) {
    task();
    return true;
  }
  PostAndWaitWaiter waiter;
  waiter.task = std::move(task);
  // One pointer, stored inside the function object without a heap block;
  // the queued task releases the waiter when it is finished or dropped.
  PostAndWaitWaiter* const target = &waiter;
  Post(
      location,
      [target] {
        target->task();
        target->ran = true;
      },
      false, &waiter);
  waiter.Wait();
  return waiter.ran;
}

int64_t TaskQueue::NextTaskId() {
  return g_next_task_id.fetch_add(1);
}

void TaskQueue::SetName(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(name_mutex_);
    name_ = name;
  }
  PostTask(SourceLocation("vexo_basic_task_queue", __LINE__),
           [name] { SetCurrentThreadName(name); });
}

bool TaskQueue::SetPriority(int32_t level) {
  PostUrgentTask(SourceLocation("vexo_basic_task_queue", __LINE__), [level] {
    // The base layer's scheduling levels: on this platform ordinary levels
    // map to nice values (a literal FIFO mapping would run every queue at
    // real-time priority when the process is privileged); a refusal is
    // logged there and leaves the priority unchanged.
    if (level >= 1 && level <= 5)
      rtc::ApplyThreadSchedulingLevel(level);
  });
  priority_.store(level);
  return true;
}

void TaskQueue::SetEngineId(int64_t engine_id) {
  if (stats_)
    stats_->set_engine_id(engine_id);
}

std::string TaskQueue::name() const {
  std::lock_guard<std::mutex> lock(name_mutex_);
  return name_;
}

int64_t TaskQueue::engine_id() const {
  return stats_ ? stats_->engine_id() : 0;
}

int32_t TaskQueue::PendingCount() {
  std::lock_guard<std::mutex> lock(deque_.mutex);
  std::lock_guard<std::mutex> batch_lock(batch_mutex_);
  return static_cast<int32_t>(deque_.ready.size() + batch_.size());
}

bool TaskQueue::IsStarted() {
  GateReadScope scope(state_gate_);
  return accepting_;
}

bool TaskQueue::IsThreadRunning() const {
  // The queue thread owns the run mutex; trying it again there is undefined.
  if (IsCurrent())
    return true;
  if (run_mutex_->try_lock()) {
    run_mutex_->unlock();
    return false;
  }
  return true;
}

bool TaskQueue::IsCurrent() const {
  return thread_id_.load() == std::this_thread::get_id();
}

int64_t TaskQueue::CurrentQueueId() {
  GuardedRef ref = ExitSafeSingleton<ThreadQueueIdMap>::Instance();
  GuardedRef::Access access = ref.Lock();
  ThreadQueueIdMap* map = access.As<ThreadQueueIdMap>();
  if (!map)
    return -1;
  std::lock_guard<std::mutex> lock(map->mutex);
  auto it = map->ids.find(std::this_thread::get_id());
  return it == map->ids.end() ? -1 : it->second;
}

void TaskQueue::SetCurrentQueueId(int64_t id) {
  GuardedRef ref = ExitSafeSingleton<ThreadQueueIdMap>::Instance();
  GuardedRef::Access access = ref.Lock();
  ThreadQueueIdMap* map = access.As<ThreadQueueIdMap>();
  if (!map)
    return;
  std::lock_guard<std::mutex> lock(map->mutex);
  if (id == -1)
    map->ids.erase(std::this_thread::get_id());
  else
    map->ids[std::this_thread::get_id()] = id;
}

bool TaskQueue::IsCurrentQueue(int64_t id) {
  const int64_t current = CurrentQueueId();
  if (current == -1)
    return false;
  return id == -1 || current == id;
}

std::weak_ptr<TaskQueueStats> TaskQueue::CurrentStats() {
  const int64_t current = CurrentQueueId();
  if (current == -1)
    return std::weak_ptr<TaskQueueStats>();
  return FindTaskQueueStats(current);
}

int64_t TaskQueue::CurrentEngineId() {
  std::shared_ptr<TaskQueueStats> stats = CurrentStats().lock();
  return stats ? stats->engine_id() : 0;
}

}  // namespace vexo
