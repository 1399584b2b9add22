#include "base/engine/vexo_basic_timer.h"

#include <utility>

#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace {

const SourceLocation kTimerLocation("vexo_basic_timer", 0);

}  // namespace

RepeatingTimer::RepeatingTimer() : task_id_(TaskQueue::NextTaskId()) {}

RepeatingTimer::~RepeatingTimer() {
  Stop();
  Invalidate();
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.reset();
}

std::shared_ptr<TaskQueue> RepeatingTimer::LockQueue() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return queue_.lock();
}

bool RepeatingTimer::SetTaskQueue(const std::shared_ptr<TaskQueue>& queue) {
  if (running_.load())
    return false;
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_ = queue;
  return true;
}

void RepeatingTimer::SetInterval(int interval_ms) {
  interval_ms_.store(static_cast<uint32_t>(interval_ms));
}

void RepeatingTimer::Start(Task task, int interval_ms, bool run_now) {
  running_.exchange(false);
  std::shared_ptr<TaskQueue> queue = LockQueue();
  if (queue)
    queue->CancelTask(task_id_);
  running_.exchange(true);
  if (interval_ms != 0)
    interval_ms_.store(static_cast<uint32_t>(interval_ms));
  if (!queue)
    return;
  Arm(queue, task);
  if (run_now && task)
    queue->PostTask(kTimerLocation, Wrap(std::move(task)));
}

void RepeatingTimer::Arm(const std::shared_ptr<TaskQueue>& queue, Task task) {
  // Re-arms before calling the task, with the interval stored at that time.
  auto repeating = [this, task]() {
    if (running_.load()) {
      if (std::shared_ptr<TaskQueue> queue = LockQueue()) {
        Arm(queue, task);
        // A Stop() that came between the test and the post cancelled
        // nothing: take the new run back.
        if (!running_.load())
          queue->CancelTask(task_id_);
      }
    }
    if (task)
      task();
  };
  const int64_t delay_ns = static_cast<int64_t>(interval_ms_.load()) * 1000000;
  queue->PostDelayedTask(kTimerLocation, delay_ns, Wrap(std::move(repeating)),
                         task_id_);
}

void RepeatingTimer::Stop() {
  running_.exchange(false);
  if (std::shared_ptr<TaskQueue> queue = LockQueue())
    queue->CancelTask(task_id_);
}

}  // namespace vexo
