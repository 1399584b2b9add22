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
  std::deque<ReadyTask> ready;
  {
    std::lock_guard<std::mutex> lock(deque_.mutex);
    ready.swap(deque_.ready);
    deque_.active = false;
    deque_.cond.notify_all();
  }
}

void TaskQueue::Start() {
  GateWriteScope scope(state_gate_);
  if (accepting_)
    return;
  accepting_ = true;
  std::shared_ptr<SyncEvent> start_event = std::make_shared<SyncEvent>();
  start_event->Open();
  std::thread thread;
  try {
    thread = std::thread(&TaskQueue::ThreadMain, this, start_event, run_mutex_);
  } catch (const std::system_error& error) {
    accepting_ = false;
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
  GuardedRef self = GetGuardedRef();
  for (;;) {
    int64_t wait_ns = kIdleWaitNs;
    // The loop waits until the delayed list changes. A count of its entries
    // would miss a cancel followed by a post (same count, earlier due time),
    // so every change bumps a version number instead.
    uint64_t seen = 0;
    {
      std::unique_lock<std::recursive_mutex> delayed_lock(delayed_mutex_);
      if (delayed_.empty()) {
        seen = delayed_version_;
        delayed_lock.unlock();
      } else if (delayed_.front().due_ns <= SteadyNowNs()) {
        DelayedTask due = std::move(delayed_.front());
        delayed_.pop_front();
        seen = ++delayed_version_;
        delayed_lock.unlock();
        ReadyTask ready{std::move(due.task),
                        TaskTimeRecord{WallClockNowMs(), 0, 0, due.location}};
        stats_->OnTaskPosted();
        deque_.Push(ready, /*front=*/true);
      } else {
        // Far-off due times wait in bounded steps, so that the deadline
        // below cannot overflow the clock.
        wait_ns = std::min(delayed_.front().due_ns - SteadyNowNs(), kMaxWaitNs);
        seen = delayed_version_;
      }
    }

    ReadyTask task;
    const int result = WaitAndPop(wait_ns, &task, [this, seen] {
      std::lock_guard<std::recursive_mutex> lock(delayed_mutex_);
      return delayed_version_ != seen;
    });
    if (result == kTimedOut || result == kChanged)
      continue;
    if (result == kInactive) {
      std::deque<DelayedTask> dropped = TakeDelayedTasks();
      // Thread ids are reused once this thread ends.
      thread_id_.store(std::thread::id());
      return;
    }

    stats_->OnTaskStarted(&task.record);
    if (!task.task)
      continue;
    task.task();
    // Dropping the function may release the last owner of the queue.
    task.task = nullptr;
    GuardedRef::Access access = self.Lock();
    if (!access)
      return;  // The queue was destroyed by the task it ran.
    stats_->OnTaskFinished(&task.record);
  }
}

int TaskQueue::WaitAndPop(int64_t wait_ns,
                          ReadyTask* out,
                          const std::function<bool()>& delayed_changed) {
  std::unique_lock<std::mutex> lock(deque_.mutex);
  if (deque_.active) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(wait_ns);
    bool changed = false;
    for (;;) {
      if (delayed_changed && delayed_changed()) {
        changed = true;
        break;
      }
      if (!deque_.active || !deque_.ready.empty())
        break;
      if (deque_.cond.wait_until(lock, deadline) == std::cv_status::timeout) {
        if (delayed_changed && delayed_changed())
          changed = true;
        break;
      }
    }
    if (changed)
      return kChanged;
    if (!deque_.ready.empty()) {
      *out = std::move(deque_.ready.front());
      deque_.ready.pop_front();
      return kTaken;
    }
    return deque_.active ? kTimedOut : kInactive;
  }
  if (!deque_.ready.empty()) {
    *out = std::move(deque_.ready.front());
    deque_.ready.pop_front();
    return kTaken;
  }
  return kInactive;
}

void TaskQueue::Quit() {
  std::deque<DelayedTask> dropped;
  {
    GateWriteScope scope(state_gate_);
    if (!accepting_)
      return;
    accepting_ = false;
    dropped = TakeDelayedTasks();
    std::lock_guard<std::mutex> lock(deque_.mutex);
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
    ++delayed_version_;
  }
  return taken;
}

std::deque<TaskQueue::ReadyTask> TaskQueue::TakeReadyTasks() {
  std::deque<ReadyTask> taken;
  std::lock_guard<std::mutex> lock(deque_.mutex);
  taken.swap(deque_.ready);
  return taken;
}

bool TaskQueue::Post(const SourceLocation& location, Task task, bool front) {
  if (!task)
    return false;
  // Declared before the locks: a task that is not queued is destroyed after
  // they are released, since its destructor may post again.
  ReadyTask ready{std::move(task), TaskTimeRecord{0, 0, 0, location}};
  GateReadScope scope(state_gate_);
  if (!accepting_)
    return false;
  ready.record.posted = WallClockNowMs();
  stats_->OnTaskPosted();
  return deque_.Push(ready, front);
}

bool TaskQueue::TaskDeque::Push(ReadyTask& task, bool front) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!active)
    return false;
  if (front)
    ready.push_front(std::move(task));
  else
    ready.push_back(std::move(task));
  cond.notify_one();
  return true;
}

void TaskQueue::PostTask(const SourceLocation& location, Task task) {
  Post(location, std::move(task), false);
}

void TaskQueue::PostUrgentTask(const SourceLocation& location, Task task) {
  Post(location, std::move(task), true);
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
    ++delayed_version_;
  }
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
      ++delayed_version_;
    } else {
      auto it = std::find_if(
          delayed_.begin(), delayed_.end(),
          [task_id](const DelayedTask& t) { return t.task_id == task_id; });
      if (it != delayed_.end()) {
        removed.push_back(std::move(*it));
        delayed_.erase(it);
        ++delayed_version_;
      }
    }
  }
  deque_.cond.notify_all();
  // `removed` is declared before the lock, so the cancelled tasks are
  // destroyed after it is released.
}

bool TaskQueue::PostTaskAndWait(const SourceLocation& location, Task task) {
  if (!task)
    return false;
  if (IsCurrent()) {
    task();
    return true;
  }
  std::shared_ptr<SyncEvent> event = std::make_shared<SyncEvent>();
  event->Open();
  auto ran = std::make_shared<std::atomic<bool>>(false);
  // The guard signals when the wrapper is destroyed: after it ran, or when
  // the queue refuses or drops it. Post() checks the accepting flag under
  // the state gate itself; holding the read side here as well would take it
  // twice and deadlock against a writer arriving in between.
  auto guard = std::make_shared<SyncEventGuard>(event);
  Post(
      location,
      [task = std::move(task), guard = std::move(guard), ran]() mutable {
        task();
        ran->store(true);
      },
      false);
  uint8_t result = 0;
  SyncEvent::Wait(event, &result);
  return ran->load();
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
  return static_cast<int32_t>(deque_.ready.size());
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
