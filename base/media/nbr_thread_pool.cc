#include "base/media/nbr_thread_pool.h"

#include <chrono>
#include <string>

#include "base/media/nbr_pooled_task_queue.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace {
constexpr int kWorkerStackSize = 0x80000;
}  // namespace

bool NbrThreadPool::ReadyOrder::operator()(const Key& a, const Key& b) const {
  if (std::get<0>(a) != std::get<0>(b))
    return std::get<0>(a) > std::get<0>(b);  // Higher priority first.
  if (std::get<1>(a) != std::get<1>(b))
    return std::get<1>(a) < std::get<1>(b);
  return std::get<2>(a) < std::get<2>(b);
}

// Delayed keys are (priority, due, sequence) too, ordered by due time first.
bool NbrThreadPool::DelayedOrder::operator()(const Key& a, const Key& b) const {
  if (std::get<1>(a) != std::get<1>(b))
    return std::get<1>(a) < std::get<1>(b);
  if (std::get<0>(a) != std::get<0>(b))
    return std::get<0>(a) > std::get<0>(b);
  return std::get<2>(a) < std::get<2>(b);
}

NbrThreadPool::NbrThreadPool(int max_threads, std::shared_ptr<NbrClock> clock)
    : max_threads_(max_threads),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()) {
  AddThreadInternal();
  next_sequence_ = 0;
  started_ = true;
}

NbrThreadPool::~NbrThreadPool() {
  Stop();
  std::vector<std::unique_ptr<NBRQueuedTask>> leftovers;
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    for (auto& item : ready_)
      leftovers.push_back(std::move(item.second.task));
    for (auto& item : delayed_)
      leftovers.push_back(std::move(item.second.task));
    ready_.clear();
    delayed_.clear();
  }
  std::lock_guard<std::mutex> lock(thread_mutex_);
  workers_.clear();
}

int NbrThreadPool::AddThread() {
  if (quitting_)
    return kFull;
  return AddThreadInternal();
}

int NbrThreadPool::AddThreadInternal() {
  if (worker_count_ >= static_cast<size_t>(max_threads_ > 0 ? max_threads_ : 1))
    return kFull;
  std::lock_guard<std::mutex> lock(thread_mutex_);
  const size_t maximum =
      static_cast<size_t>(max_threads_ > 0 ? max_threads_ : 1);
  if (workers_.size() >= maximum)
    return kFull;
  const std::string name = "RTC_POOl_TH_" + std::to_string(workers_.size());
  workers_.push_back(
      std::make_unique<NbrBaseThread>([this] { WorkerLoop(); }, name.c_str(),
                                      kNbrLevelNormal, kWorkerStackSize));
  worker_count_ = workers_.size();
  RTC_LOG(LS_INFO) << " thread pool add 1, current size is "
                   << static_cast<unsigned long>(workers_.size());
  return kOk;
}

int NbrThreadPool::SubmitTask(NBRPooledTaskQueue* queue,
                              std::unique_ptr<NBRQueuedTask>* task) {
  if (!accepting()) {
    RTC_LOG(LS_ERROR) << "threadpool is quitting ";
    return kRefused;
  }
  return Enqueue(queue, task, NowMs(), /*delayed=*/false);
}

int NbrThreadPool::SubmitDelayedTask(NBRPooledTaskQueue* queue,
                                     std::unique_ptr<NBRQueuedTask>* task,
                                     int delay_ms) {
  if (!accepting()) {
    RTC_LOG(LS_ERROR) << "threadpool is quitting ";
    return kRefused;
  }
  const int64_t due =
      (clock_->NowNs() + static_cast<int64_t>(delay_ms) * 1000000) / 1000000;
  return Enqueue(queue, task, due, /*delayed=*/true);
}

int NbrThreadPool::Enqueue(NBRPooledTaskQueue* queue,
                           std::unique_ptr<NBRQueuedTask>* task,
                           int64_t time_ms,
                           bool delayed) {
  const int priority = queue ? queue->priority() : 0;
  std::lock_guard<std::mutex> lock(task_mutex_);
  // Checked again under the lock: once quitting is set, the workers may end
  // as soon as both maps are empty, and a late entry would never run.
  if (quitting_) {
    RTC_LOG(LS_ERROR) << "threadpool is quitting ";
    return kRefused;
  }
  const Key key(priority, time_ms, next_sequence_++);
  Entry entry;
  entry.task = task ? std::move(*task) : nullptr;
  entry.queue = queue;
  entry.time_ms = time_ms;
  if (delayed) {
    // A worker is woken only when this entry is now the first one due; a
    // delayed submission never adds a worker.
    const auto inserted = delayed_.emplace(key, std::move(entry)).first;
    if (inserted == delayed_.begin()) {
      ++wake_generation_;
      wake_.notify_one();
    }
    return kOk;
  }
  ready_.emplace(key, std::move(entry));
  ++wake_generation_;
  wake_.notify_one();
  if (ready_.size() >= 3)
    AddThreadInternal();
  return kOk;
}

NbrThreadPool::Pick NbrThreadPool::NextTask() {
  Pick pick;
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> lock(task_mutex_);
  pick.generation = wake_generation_;
  bool consider_delayed = true;
  if (quitting_ && delayed_.empty()) {
    if (ready_.empty()) {
      pick.quit = true;
      return pick;
    }
    consider_delayed = false;
  }
  if (consider_delayed && !delayed_.empty()) {
    auto d = delayed_.begin();
    const int64_t due = std::get<1>(d->first);
    if (due > now) {
      pick.wait_ms = due - now;
    } else {
      bool take_delayed = true;
      if (!ready_.empty()) {
        auto r = ready_.begin();
        const int rp = std::get<0>(r->first), dp = std::get<0>(d->first);
        if (rp != dp) {
          take_delayed = dp > rp;
        } else {
          const int64_t rt = std::get<1>(r->first);
          if (rt != due)
            take_delayed = due < rt;
          else
            take_delayed = !(std::get<2>(r->first) < std::get<2>(d->first));
        }
      }
      if (take_delayed) {
        pick.has_entry = true;
        pick.entry = std::move(d->second);
        delayed_.erase(d);
        return pick;
      }
    }
  }
  if (ready_.empty())
    return pick;
  auto r = ready_.begin();
  pick.has_entry = true;
  pick.entry = std::move(r->second);
  ready_.erase(r);
  return pick;
}

void NbrThreadPool::WorkerLoop() {
  Pick pick = NextTask();
  while (!pick.quit) {
    if (pick.has_entry) {
      const bool no_task = pick.entry.task == nullptr;
      const int64_t start = NowMs();
      if (pick.entry.task) {
        NBRQueuedTask* task = pick.entry.task.release();
        if (task->Run())
          delete task;
      }
      const int64_t end = NowMs();
      if (pick.entry.queue)
        pick.entry.queue->on_task_done(pick.entry.time_ms, start, end, no_task);
    } else {
      std::unique_lock<std::mutex> lock(task_mutex_);
      if (pick.wait_ms > 0) {
        // Only a submission or Stop() since the pick ends the wait early;
        // one that came between the pick and this wait is not missed.
        // Quitting alone must not end it: while a delayed entry is not yet
        // due during Stop() the worker would otherwise spin until it is.
        const uint64_t generation = pick.generation;
        wake_.wait_for(lock, std::chrono::milliseconds(pick.wait_ms),
                       [&] { return wake_generation_ != generation; });
      } else {
        wake_.wait(lock, [&] {
          return !ready_.empty() || !delayed_.empty() || quitting_;
        });
      }
    }
    pick = NextTask();
  }
}

int NbrThreadPool::RemoveTasksOf(NBRPooledTaskQueue* queue,
                                 int* removed_tasks) {
  std::vector<std::unique_ptr<NBRQueuedTask>> removed;
  int count = 0;
  auto remove_from = [&](auto* entries) {
    for (auto it = entries->begin(); it != entries->end();) {
      if (it->second.queue == queue) {
        if (it->second.task)
          removed.push_back(std::move(it->second.task));
        it = entries->erase(it);
        ++count;
      } else {
        ++it;
      }
    }
  };
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    remove_from(&ready_);
    remove_from(&delayed_);
  }
  if (removed_tasks)
    *removed_tasks = static_cast<int>(removed.size());
  return count;  // The removed tasks are destroyed outside the lock.
}

size_t NbrThreadPool::ThreadCount() {
  std::lock_guard<std::mutex> lock(thread_mutex_);
  return workers_.size();
}

void NbrThreadPool::Stop() {
  if (!started_)
    return;
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    quitting_ = true;
    ++wake_generation_;
  }
  wake_.notify_all();
  std::vector<NbrBaseThread*> workers;
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    for (auto& worker : workers_)
      workers.push_back(worker.get());
  }
  // No worker is added once quitting is set, so the list stays as read.
  for (NbrBaseThread* worker : workers)
    worker->Join();
  started_ = false;
}

}  // namespace nbr
