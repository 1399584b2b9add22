#include "base/media/nbr_pooled_task_queue.h"

#include "base/media/nbr_thread_pool.h"
#include "base/rtc/logging.h"

namespace nbr {

NBRPooledTaskQueue::NBRPooledTaskQueue(NbrThreadPool* pool,
                                       const std::string& name,
                                       int priority,
                                       std::shared_ptr<NbrClock> clock)
    : priority_(priority),
      name_(name),
      pool_(pool),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()) {}

NBRPooledTaskQueue::~NBRPooledTaskQueue() = default;

bool NBRPooledTaskQueue::post_task_and_wait(
    std::unique_ptr<NBRQueuedTask> task) {
  bool posted = post_task(std::move(task));
  wait_idle();
  return posted;
}

bool NBRPooledTaskQueue::set_priority(int priority) {
  priority_ = priority;
  return true;
}

bool NBRPooledTaskQueue::set_thread_level(int level) {
  priority_ = (level >= 1 && level <= 5) ? level - 1 : 1;
  return true;
}

// ---------------------------------------------------------------------------
// Ordered queue

NBROrderedPooledTaskQueue::~NBROrderedPooledTaskQueue() {
  quitting_ = true;
  wait_idle();
  Dropped dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  DropAllLocked(&dropped);
}

bool NBROrderedPooledTaskQueue::post_task(std::unique_ptr<NBRQueuedTask> task) {
  if (quitting_) {
    RTC_LOG(LS_ERROR) << "task queue" << name_ << " is quiting ";
    return false;
  }
  if (!task)
    return false;
  if (!pool_ || !pool_->accepting()) {
    // The pool is stopping: the task could be queued but never run.
    int64_t order = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      order = order_counter_++;
    }
    RTC_LOG(LS_ERROR) << "task queue " << name_
                      << " submitTask fail!, order id is: "
                      << static_cast<long long>(order);
    return false;
  }
  const int64_t now = NowMs();
  Dropped dropped;
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry entry;
    entry.task = std::move(task);
    entry.time_ms = now;
    entry.order = order_counter_++;
    pending_.push_back(std::move(entry));
    SubmitNext(&dropped);
    refused = !dropped.empty();
  }
  return !refused;
}

bool NBROrderedPooledTaskQueue::post_delayed_task(
    std::unique_ptr<NBRQueuedTask> task,
    int delay_ms) {
  if (quitting_) {
    RTC_LOG(LS_ERROR) << "task queue" << name_ << " is quiting ";
    return false;
  }
  if (!task || !pool_)
    return false;
  if (delay_ms < 0)
    delay_ms = 0;
  Dropped dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t order = order_counter_++;
    const int64_t due =
        (clock_->NowNs() + static_cast<int64_t>(delay_ms) * 1000000) / 1000000;
    Entry entry;
    entry.task = std::move(task);
    entry.time_ms = due;
    entry.order = order;
    const auto key = std::make_pair(due, order);
    delayed_.emplace(key, std::move(entry));
    // An empty wake-up entry tells the queue when the task is due.
    if (pool_->SubmitDelayedTask(this, nullptr, delay_ms) !=
        NbrThreadPool::kOk) {
      RTC_LOG(LS_ERROR) << "task queue " << name_
                        << " submitDelayedTask fail, order index is : "
                        << static_cast<long long>(order);
      // Without its wake-up the entry could never come due, and wait_idle and
      // the destructor would wait for it forever: the task is dropped.
      auto it = delayed_.find(key);
      dropped.push_back(std::move(it->second.task));
      delayed_.erase(it);
      NotifyIfIdleLocked();
      return false;
    }
    ++in_flight_;
  }
  return true;
}

bool NBROrderedPooledTaskQueue::PopNextLocked(Entry* entry) {
  const int64_t now = NowMs();
  if (!(quitting_ && delayed_.empty()) && !delayed_.empty()) {
    auto first = delayed_.begin();
    if (now >= first->first.first) {
      if (!pending_.empty() && pending_.front().order < first->second.order) {
        *entry = std::move(pending_.front());
        pending_.pop_front();
      } else {
        *entry = std::move(first->second);
        delayed_.erase(first);
      }
      return true;
    }
  }
  if (pending_.empty())
    return false;
  *entry = std::move(pending_.front());
  pending_.pop_front();
  return true;
}

void NBROrderedPooledTaskQueue::SubmitNext(Dropped* dropped) {
  if (!idle_)
    return;
  Entry entry;
  if (!PopNextLocked(&entry) || !entry.task)
    return;
  idle_ = false;
  if (pool_->SubmitTask(this, &entry.task) != NbrThreadPool::kOk) {
    RTC_LOG(LS_ERROR) << "task queue " << name_
                      << " submitTask fail!, order id is: "
                      << static_cast<long long>(entry.order);
    dropped->push_back(std::move(entry.task));
    idle_ = true;
    // The pool is stopping for good: nothing left here can run.
    DropAllLocked(dropped);
    NotifyIfIdleLocked();
    return;
  }
  ++in_flight_;
}

void NBROrderedPooledTaskQueue::DropAllLocked(Dropped* dropped) {
  for (Entry& entry : pending_)
    dropped->push_back(std::move(entry.task));
  pending_.clear();
  for (auto& item : delayed_)
    dropped->push_back(std::move(item.second.task));
  delayed_.clear();
}

void NBROrderedPooledTaskQueue::NotifyIfIdleLocked() {
  if (in_flight_ == 0 && pending_.empty() && delayed_.empty())
    idle_cv_.notify_all();
}

void NBROrderedPooledTaskQueue::on_task_done(int64_t time_ms,
                                             int64_t start_ms,
                                             int64_t /*end_ms*/,
                                             bool no_task) {
  const int64_t delay = start_ms - time_ms;
  if (delay > delay_threshold_ms_) {
    RTC_LOG(LS_WARNING) << name_ << "current task delay too big: "
                        << static_cast<long long>(delay);
  }
  Dropped dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!no_task)
    idle_ = true;
  --in_flight_;
  SubmitNext(&dropped);
  NotifyIfIdleLocked();
}

void NBROrderedPooledTaskQueue::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_cv_.wait(lock, [this] {
    return in_flight_ == 0 && pending_.empty() && delayed_.empty();
  });
}

void NBROrderedPooledTaskQueue::cancel_all() {
  Dropped dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  int removed_tasks = 0;
  const int removed = pool_ ? pool_->RemoveTasksOf(this, &removed_tasks) : 0;
  DropAllLocked(&dropped);
  in_flight_ -= removed;
  // The queue is idle again when its one submitted task was taken back from
  // the pool, even while a wake-up entry a worker already took is still to
  // report: that report (no task) never clears the busy state, and the queue
  // would stay busy for good.
  if (in_flight_ == 0 || removed_tasks > 0)
    idle_ = true;
  if (in_flight_ == 0)
    idle_cv_.notify_all();
}

void NBROrderedPooledTaskQueue::quit() {
  quitting_ = true;
}

// ---------------------------------------------------------------------------
// Concurrent queue

NBRConcurrentPooledTaskQueue::~NBRConcurrentPooledTaskQueue() {
  quitting_ = true;
  wait_idle();
}

void NBRConcurrentPooledTaskQueue::ReleaseOne() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--in_flight_ == 0)
    idle_cv_.notify_all();
}

bool NBRConcurrentPooledTaskQueue::post_task(
    std::unique_ptr<NBRQueuedTask> task) {
  if (quitting_) {
    RTC_LOG(LS_ERROR) << "task queue " << name_ << " is quiting ";
    return false;
  }
  if (!task || !pool_)
    return false;
  const int64_t order = order_counter_++;
  ++in_flight_;
  if (pool_->SubmitTask(this, &task) != NbrThreadPool::kOk) {
    RTC_LOG(LS_ERROR) << "task queue " << name_
                      << " submitTask fail!!, order id is: "
                      << static_cast<long long>(order);
    task.reset();
    ReleaseOne();
    return false;
  }
  return true;
}

bool NBRConcurrentPooledTaskQueue::post_delayed_task(
    std::unique_ptr<NBRQueuedTask> task,
    int delay_ms) {
  if (quitting_) {
    RTC_LOG(LS_ERROR) << "task queue" << name_ << " is quiting ";
    return false;
  }
  if (!task || !pool_)
    return false;
  const int64_t order = order_counter_++;
  ++in_flight_;
  if (pool_->SubmitDelayedTask(this, &task, delay_ms < 0 ? 0 : delay_ms) !=
      NbrThreadPool::kOk) {
    RTC_LOG(LS_ERROR) << "task queue" << name_
                      << "submitDelayedTask fail!!!, order id is: "
                      << static_cast<long long>(order);
    task.reset();
    ReleaseOne();
    return false;
  }
  return true;
}

void NBRConcurrentPooledTaskQueue::on_task_done(int64_t /*time_ms*/,
                                                int64_t /*start_ms*/,
                                                int64_t /*end_ms*/,
                                                bool /*no_task*/) {
  ReleaseOne();
}

void NBRConcurrentPooledTaskQueue::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_cv_.wait(lock, [this] { return in_flight_ == 0; });
}

void NBRConcurrentPooledTaskQueue::cancel_all() {
  const int removed = pool_ ? pool_->RemoveTasksOf(this) : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  in_flight_ -= removed;
  if (in_flight_ == 0)
    idle_cv_.notify_all();
}

// ---------------------------------------------------------------------------

std::unique_ptr<NBRPooledTaskQueue> CreateNbrPooledTaskQueue(
    NbrThreadPool* pool,
    const std::string& name,
    int priority,
    int type) {
  std::shared_ptr<NbrClock> clock = pool ? pool->clock() : nullptr;
  switch (type) {
    case kNBRTaskQueueOrdered:
      return std::make_unique<NBROrderedPooledTaskQueue>(pool, name, priority,
                                                         clock);
    case kNBRTaskQueueConcurrent:
      return std::make_unique<NBRConcurrentPooledTaskQueue>(pool, name,
                                                            priority, clock);
    default:
      RTC_LOG(LS_ERROR) << "invalid NBRTaskQueueType: " << type;
      return nullptr;
  }
}

}  // namespace nbr
