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
  // Under the arming lock, so that no Start arms on a queue being replaced.
  std::lock_guard<std::recursive_mutex> arm_lock(arm_mutex_);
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
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::recursive_mutex> lock(arm_mutex_);
    running_.exchange(false);
    queue = LockQueue();
    if (queue)
      queue->CancelTask(task_id_);
    running_.exchange(true);
    if (interval_ms != 0)
      interval_ms_.store(static_cast<uint32_t>(interval_ms));
    const uint64_t generation = ++generation_;
    if (queue)
      Arm(queue, task, generation);
  }
  if (queue && run_now && task)
    queue->PostTask(kTimerLocation, Wrap(std::move(task)));
}

void RepeatingTimer::Arm(const std::shared_ptr<TaskQueue>& queue,
                         Task task,
                         uint64_t generation) {
  // Re-arms before calling the task, with the interval stored at that time.
  // Re-arming and Start/Stop exclude each other, and a run re-arms only for
  // the Start that armed it: a Start or Stop from another thread while this
  // run is on its way can therefore never leave a second chain of runs.
  auto repeating = [this, task, generation]() {
    {
      std::lock_guard<std::recursive_mutex> lock(arm_mutex_);
      if (running_.load() && generation_ == generation) {
        if (std::shared_ptr<TaskQueue> queue = LockQueue())
          Arm(queue, task, generation);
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
  std::lock_guard<std::recursive_mutex> lock(arm_mutex_);
  running_.exchange(false);
  if (std::shared_ptr<TaskQueue> queue = LockQueue())
    queue->CancelTask(task_id_);
}

}  // namespace vexo
