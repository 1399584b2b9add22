#include "base/media/nbr_task_queue.h"

#include <algorithm>

#include "base/media/nbr_clock.h"

namespace nbr {

bool NBRTaskHolder::Run() {
  if (task_) {
    NBRQueuedTask* task = task_.release();
    if (task->Run())
      delete task;
  }
  return true;
}

NBRTaskQueueImplOnOwnThread::NBRTaskQueueImplOnOwnThread(const char* name,
                                                         int priority)
    : queue_(::rtc::RtcTaskQueue::Create(name, priority)) {}

NBRTaskQueueImplOnOwnThread::~NBRTaskQueueImplOnOwnThread() = default;

bool NBRTaskQueueImplOnOwnThread::post_task(
    std::unique_ptr<NBRQueuedTask> task) {
  return queue_->PostTask(std::move(task));
}

bool NBRTaskQueueImplOnOwnThread::post_delayed_task(
    std::unique_ptr<NBRQueuedTask> task,
    uint32_t delay_ms) {
  return queue_->PostDelayedTask(std::move(task), delay_ms);
}

bool NBRTaskQueueImplOnOwnThread::set_priority(int level) {
  return queue_->SetPriority(level);
}

bool NBRTaskQueueImplOnOwnThread::is_current() {
  return queue_->IsCurrent();
}

std::unique_ptr<NBRTaskQueue> CreateNbrTaskQueue(const char* name,
                                                 int priority) {
  return std::make_unique<NBRTaskQueueImplOnOwnThread>(name, priority);
}

std::unique_ptr<NBRTaskQueue> CreateNbrOwnThreadTaskQueue(const char* name,
                                                          int priority) {
  return CreateNbrTaskQueue(name, priority);
}

bool NbrTaskQueuePtr::SetPriority(int level) {
  return queue_ ? queue_->set_priority(level) : false;
}

bool NbrTaskQueuePtr::IsCurrent() const {
  return queue_ ? queue_->is_current() : false;
}

void NbrTaskQueuePtr::MoveFrom(NbrTaskQueuePtr* other) {
  if (other != this)
    queue_ = std::move(other->queue_);
}

void NbrTaskQueuePtr::Reset(std::unique_ptr<NBRTaskQueue> queue) {
  queue_ = std::move(queue);
}

bool NbrPostTask(NbrTaskQueuePtr* queue, std::unique_ptr<NBRQueuedTask> task) {
  if (!queue || !*queue || !task)
    return false;
  return queue->get()->post_task(
      std::make_unique<NBRTaskHolder>(std::move(task)));
}

bool NbrPostDelayedTask(NbrTaskQueuePtr* queue,
                        std::unique_ptr<NBRQueuedTask> task,
                        uint32_t delay_ms) {
  if (!queue || !*queue || !task)
    return false;
  return queue->get()->post_delayed_task(
      std::make_unique<NBRTaskHolder>(std::move(task)), delay_ms);
}

NbrRepeatingTask::NbrRepeatingTask(NbrTaskQueuePtr* queue, int initial_delay_ms)
    : queue_(queue),
      next_run_time_ns_(SteadyNowNs() +
                        static_cast<int64_t>(initial_delay_ms) * 1000000) {}

int64_t NbrRepeatingTask::NowNs() {
  return SteadyNowNs();
}

void NbrRepeatingTask::Stop() {
  next_run_time_ns_ = InfiniteTimeNs();
}

bool NbrRepeatingTask::stopped() const {
  return !IsFiniteTimeNs(next_run_time_ns_);
}

bool NbrRepeatingTask::Run() {
  if (stopped())
    return true;
  const int delay_ms = RunBody();
  if (stopped())
    return true;
  const int64_t lateness_ns = NowNs() - next_run_time_ns_;
  next_run_time_ns_ += static_cast<int64_t>(delay_ms) * 1000000;
  const int64_t post_delay_ms =
      std::max<int64_t>(0, delay_ms - lateness_ns / 1000000);
  // On an empty slot or a refused post the task is destroyed here; either way
  // its ownership is no longer the caller's.
  NbrPostDelayedTask(
      queue_, std::unique_ptr<NBRQueuedTask>(this),
      static_cast<uint32_t>(std::min<int64_t>(post_delay_ms, UINT32_MAX)));
  return false;
}

void NbrRepeatingTaskHandle::Stop() {
  if (task_) {
    task_->Stop();
    task_ = nullptr;
  }
}

}  // namespace nbr
