#include "base/rtc/task_queue_stdlib.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/rtc/critical_section.h"
#include "base/rtc/event.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

int LevelOfPriority(int priority) {
  switch (priority) {
    case RtcTaskQueue::kHigh:
      return kRealtimePriority;
    case RtcTaskQueue::kLow:
      return kLowPriority;
    default:
      return kNormalPriority;
  }
}

thread_local TaskQueueStdlib* g_current_queue = nullptr;

}  // namespace

class TaskQueueStdlib : public RefCounted {
 public:
  TaskQueueStdlib(const char* name, int priority, RtcTaskQueue* owner)
      : thread_([this] { ThreadMain(); },
                name ? name : "",
                LevelOfPriority(priority)),
        owner_(owner) {}

  // False when the system could not create the thread: the queue then
  // refuses every post, and its destruction does not wait for a thread.
  bool Start() {
    thread_.Start();
    if (!thread_.IsRunning()) {
      CritScope lock(&pending_lock_);
      quit_ = true;
      return false;
    }
    started_.Wait(Event::kWaitForever);
    return true;
  }

  bool PostTask(std::unique_ptr<QueuedTask> task) {
    {
      CritScope lock(&pending_lock_);
      if (quit_)
        return false;
      pending_.emplace_back(order_counter_++, std::move(task));
    }
    wake_.Set();
    return true;
  }

  bool PostDelayedTask(std::unique_ptr<QueuedTask> task, uint32_t delay_ms) {
    const int64_t due = TimeMillis() + delay_ms;
    {
      CritScope lock(&pending_lock_);
      if (quit_)
        return false;
      const uint64_t order = ++order_counter_;
      delayed_.emplace(std::make_pair(due, order), std::move(task));
    }
    wake_.Set();
    return true;
  }

  bool IsCurrent() const { return g_current_queue == this; }
  bool SetPriority(int level) { return thread_.SetPriority(level); }
  RtcTaskQueue* owner() const { return owner_; }

 protected:
  // Runs on the last Release(), which must not be on the queue's thread.
  ~TaskQueueStdlib() override {
    {
      CritScope lock(&pending_lock_);
      quit_ = true;
    }
    wake_.Set();
    if (thread_.IsRunning()) {
      stopped_.Wait(Event::kWaitForever);
      thread_.Stop();
    }
    // The tasks that did not run are destroyed here, unrun.
    delayed_.clear();
    pending_.clear();
  }

 private:
  struct Next {
    bool final = false;
    std::unique_ptr<QueuedTask> task;
    int64_t sleep_ms = 0;
  };

  Next GetNextTask() {
    Next result;
    const int64_t now = TimeMillis();
    CritScope lock(&pending_lock_);
    if (quit_) {
      result.final = true;
      return result;
    }
    if (!delayed_.empty()) {
      auto first = delayed_.begin();
      const int64_t due = first->first.first;
      if (now >= due) {
        if (!pending_.empty() && pending_.front().first < first->first.second) {
          result.task = std::move(pending_.front().second);
          pending_.pop_front();
        } else {
          result.task = std::move(first->second);
          delayed_.erase(first);
        }
        return result;
      }
      result.sleep_ms = due - now;
    }
    if (!pending_.empty()) {
      result.task = std::move(pending_.front().second);
      pending_.pop_front();
    }
    return result;
  }

  void ThreadMain() {
    g_current_queue = this;
    started_.Set();
    for (;;) {
      Next next = GetNextTask();
      if (next.final)
        break;
      if (next.task) {
        QueuedTask* task = next.task.release();
        if (task->Run())
          delete task;
        continue;
      }
      const int64_t sleep = next.sleep_ms;
      wake_.Wait(sleep > 0
                     ? static_cast<int>(std::min<int64_t>(sleep, INT32_MAX))
                     : Event::kWaitForever);
    }
    g_current_queue = nullptr;
    stopped_.Set();
  }

  Event started_;
  Event stopped_;
  Event wake_;
  PlatformThread thread_;
  CriticalSection pending_lock_;
  bool quit_ = false;
  uint64_t order_counter_ = 0;
  std::deque<std::pair<uint64_t, std::unique_ptr<QueuedTask>>> pending_;
  std::map<std::pair<int64_t, uint64_t>, std::unique_ptr<QueuedTask>> delayed_;
  RtcTaskQueue* const owner_;
};

namespace {

// Runs a task, then posts the reply to another queue.
class TaskAndReply : public QueuedTask {
 public:
  TaskAndReply(std::unique_ptr<QueuedTask> task,
               std::unique_ptr<QueuedTask> reply,
               RtcTaskQueue* reply_queue)
      : task_(std::move(task)),
        reply_(std::move(reply)),
        reply_queue_(reply_queue) {}

  bool Run() override {
    if (task_) {
      QueuedTask* task = task_.release();
      if (task->Run())
        delete task;
    }
    if (reply_queue_ && reply_)
      reply_queue_->PostTask(std::move(reply_));
    return true;
  }

 private:
  std::unique_ptr<QueuedTask> task_;
  std::unique_ptr<QueuedTask> reply_;
  RtcTaskQueue* reply_queue_;
};

}  // namespace

std::unique_ptr<RtcTaskQueue> RtcTaskQueue::Create(const char* name,
                                                   int priority) {
  std::unique_ptr<RtcTaskQueue> queue(new RtcTaskQueue());
  queue->impl_ = scoped_refptr<TaskQueueStdlib>(
      new TaskQueueStdlib(name, priority, queue.get()));
  queue->impl_->Start();
  return queue;
}

void RtcTaskQueue::Create(std::unique_ptr<RtcTaskQueue>* queue,
                          const char* name,
                          int priority) {
  if (queue)
    *queue = Create(name, priority);
}

RtcTaskQueue::~RtcTaskQueue() = default;

bool RtcTaskQueue::PostTask(std::unique_ptr<QueuedTask> task) {
  return task && impl_->PostTask(std::move(task));
}

bool RtcTaskQueue::PostDelayedTask(std::unique_ptr<QueuedTask> task,
                                   uint32_t delay_ms) {
  return task && impl_->PostDelayedTask(std::move(task), delay_ms);
}

bool RtcTaskQueue::PostTaskAndReply(std::unique_ptr<QueuedTask> task,
                                    std::unique_ptr<QueuedTask> reply,
                                    RtcTaskQueue* reply_queue) {
  return PostTask(std::make_unique<TaskAndReply>(
      std::move(task), std::move(reply), reply_queue));
}

bool RtcTaskQueue::IsCurrent() const {
  return impl_->IsCurrent();
}

bool RtcTaskQueue::SetPriority(int level) {
  return impl_->SetPriority(level);
}

RtcTaskQueue* RtcTaskQueue::Current() {
  return g_current_queue ? g_current_queue->owner() : nullptr;
}

void InitCocoaMultiThreading() {
  static std::once_flag once;
  std::call_once(once, [] {});
}

}  // namespace rtc
