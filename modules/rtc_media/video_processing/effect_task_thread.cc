#include "modules/rtc_media/video_processing/effect_task_thread.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vexo {

void EffectSemaphore::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return count_ > 0; });
  --count_;
}

bool EffectSemaphore::WaitFor(int64_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(std::max<int64_t>(timeout_ms, 0));
  if (!condition_.wait_until(lock, deadline, [this] { return count_ > 0; }))
    return false;
  --count_;
  return true;
}

void EffectSemaphore::Post() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_++ == 0)
    condition_.notify_one();
}

void EffectSemaphore::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = 0;
}

void EffectTaskQueue::Push(std::shared_ptr<EffectTask> task) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  posted_.Post();
}

std::shared_ptr<EffectTask> EffectTaskQueue::PopFor(int64_t timeout_ms) {
  if (!posted_.WaitFor(timeout_ms))
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (tasks_.empty())
    return nullptr;
  std::shared_ptr<EffectTask> task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

EffectTaskThread::EffectTaskThread(int64_t period_ms, Clock now_ms)
    : period_ms_(period_ms), clock_(std::move(now_ms)) {}

EffectTaskThread::~EffectTaskThread() {
  Stop();
}

int64_t EffectTaskThread::NowMs() const {
  if (clock_)
    return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void EffectTaskThread::Start() {
  std::lock_guard<std::recursive_mutex> lock(control_mutex_);
  if (started_)
    return;
  started_semaphore_.Reset();
  worker_ = std::thread([this] { WorkerLoop(); });
  worker_id_ = worker_.get_id();
  started_semaphore_.Wait();
  started_ = true;
}

void EffectTaskThread::Stop() {
  std::lock_guard<std::recursive_mutex> lock(control_mutex_);
  if (!started_)
    return;
  auto stop = std::make_shared<EffectTask>();
  stop->quit = true;
  queue_.Push(std::move(stop));
  worker_.join();
  worker_id_ = std::thread::id();
  started_ = false;
}

bool EffectTaskThread::IsStarted() {
  std::lock_guard<std::recursive_mutex> lock(control_mutex_);
  return started_;
}

bool EffectTaskThread::IsCurrent() const {
  return std::this_thread::get_id() == worker_id_;
}

void EffectTaskThread::RunSync(const std::function<void()>& work) {
  if (IsCurrent()) {
    work();
    return;
  }
  auto task = std::make_shared<EffectTask>();
  task->work = work;
  task->completion = std::make_shared<EffectSemaphore>();
  std::shared_ptr<EffectSemaphore> completion = task->completion;
  queue_.Push(std::move(task));
  completion->Wait();
}

void EffectTaskThread::PostAsync(const std::function<void()>& work) {
  auto task = std::make_shared<EffectTask>();
  task->work = work;
  queue_.Push(std::move(task));
}

void EffectTaskThread::SetPeriodicCallback(std::function<void()> callback) {
  periodic_ = std::move(callback);
}

void EffectTaskThread::WorkerLoop() {
  started_semaphore_.Post();
  for (;;) {
    int64_t now_ms = NowMs();
    int64_t remaining = last_tick_ms_ + period_ms_ - now_ms;
    int64_t timeout = std::min(period_ms_, std::max<int64_t>(remaining, 0));
    std::shared_ptr<EffectTask> task = queue_.PopFor(timeout);
    if (task) {
      if (task->quit)
        break;
      task->work();
      if (task->completion)
        task->completion->Post();
      if (periodic_) {
        now_ms = NowMs();
        if (now_ms - last_tick_ms_ > period_ms_) {
          last_tick_ms_ = now_ms;
          periodic_();
        }
      }
    } else {
      last_tick_ms_ = now_ms;
      if (periodic_)
        periodic_();
    }
  }
}

}  // namespace vexo
