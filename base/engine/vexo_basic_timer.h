#ifndef BASE_ENGINE_VEXO_BASIC_TIMER_H_
#define BASE_ENGINE_VEXO_BASIC_TIMER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/engine/lifetime_guard.h"

namespace vexo {

class TaskQueue;

// Runs a task again and again on a TaskQueue at a fixed interval. Owns no
// thread; the queue is owned elsewhere and only weakly referenced. Every
// closure it posts is guarded, so a timer is never destroyed while one of its
// closures runs, and closures that run after its destruction do nothing.
// The destructor must not be called from inside the timer's own task.
class RepeatingTimer : public LifetimeGuard {
 public:
  using Task = std::function<void()>;

  RepeatingTimer();
  ~RepeatingTimer() override;

  // Refused (false) while running.
  bool SetTaskQueue(const std::shared_ptr<TaskQueue>& queue);
  // Used from the next (re-)arming on.
  void SetInterval(int interval_ms);
  // Cancels a pending run, stores `interval_ms` unless it is 0, schedules the
  // first run after the interval, and with `run_now` also runs `task` once
  // as soon as the queue reaches it.
  void Start(Task task, int interval_ms, bool run_now);
  void Stop();
  bool IsRunning() const { return running_.load(); }

  uint32_t interval_ms() const { return interval_ms_.load(); }
  int64_t task_id() const { return task_id_; }

 private:
  std::shared_ptr<TaskQueue> LockQueue();
  // Posts the next run under the timer's task id. Called with `arm_mutex_`.
  void Arm(const std::shared_ptr<TaskQueue>& queue,
           Task task,
           uint64_t generation);

  // Serialises arming with Start and Stop. Recursive: a task dropped by a
  // cancel may, in its destructor, stop or restart this timer.
  std::recursive_mutex arm_mutex_;
  uint64_t generation_ = 0;  // Counts the Start calls; under `arm_mutex_`.
  std::mutex queue_mutex_;
  std::weak_ptr<TaskQueue> queue_;
  const int64_t task_id_;
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> interval_ms_{2000};
};

}  // namespace vexo

#endif  // BASE_ENGINE_VEXO_BASIC_TIMER_H_
