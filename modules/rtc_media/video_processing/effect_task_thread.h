// EffectTaskThread: the one thread on which an effect engine uses the effect
// library and its OpenGL context. It owns a worker thread that runs tasks
// from a FIFO strictly one at a time in push order.
//
// - RunSync runs the work on the worker and returns when it has run; called
//   on the worker itself it runs the work inline, so a task may call RunSync
//   again. There is no time-out. Results travel through variables the work
//   captures by reference.
// - PostAsync queues the work and returns at once (never inline).
// - Stop queues a stop task and joins: tasks queued before it still run,
//   tasks queued after it never run (a RunSync queued after Stop would wait
//   for ever; owners stop only in their destructor, after their last task).
// - An optional periodic callback runs on the worker after a task or an idle
//   wait once `period` milliseconds have passed since the last tick.
//
// Locks: the control lock serialises Start and Stop; a push takes the queue
// lock, then the post semaphore's mutex. The worker waits on the semaphore
// without the queue lock. The clock is a seam for tests.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_TASK_THREAD_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_TASK_THREAD_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vexo {

// A counting semaphore; the count starts at 0.
class EffectSemaphore {
 public:
  void Wait();
  // False when `timeout_ms` passed with the count still <= 0 (nothing is
  // taken); a count already above 0 is taken at once.
  bool WaitFor(int64_t timeout_ms);
  void Post();
  void Reset();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int32_t count_ = 0;
};

struct EffectTask {
  bool quit = false;
  std::function<void()> work;
  std::shared_ptr<EffectSemaphore> completion;  // RunSync only
};

class EffectTaskQueue {
 public:
  void Push(std::shared_ptr<EffectTask> task);
  // The front task, or null when none arrived within `timeout_ms`.
  std::shared_ptr<EffectTask> PopFor(int64_t timeout_ms);

 private:
  EffectSemaphore posted_;
  std::recursive_mutex mutex_;
  std::deque<std::shared_ptr<EffectTask>> tasks_;
};

class EffectTaskThread {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds

  // `period_ms` of the periodic tick; `now_ms` defaults to the steady clock.
  explicit EffectTaskThread(int64_t period_ms, Clock now_ms = nullptr);
  // Stops the worker when it still runs.
  ~EffectTaskThread();

  EffectTaskThread(const EffectTaskThread&) = delete;
  EffectTaskThread& operator=(const EffectTaskThread&) = delete;

  // Starts the worker and returns once it runs; nothing on a started thread.
  // A thread that cannot be created throws std::system_error.
  void Start();
  // Runs the tasks queued so far, ends the worker and joins it.
  void Stop();
  bool IsStarted();

  void RunSync(const std::function<void()>& work);
  void PostAsync(const std::function<void()>& work);

  // Set before Start; runs on the worker.
  void SetPeriodicCallback(std::function<void()> callback);

  // True on the worker thread.
  bool IsCurrent() const;

 private:
  void WorkerLoop();
  int64_t NowMs() const;

  const int64_t period_ms_;
  const Clock clock_;
  std::recursive_mutex control_mutex_;
  bool started_ = false;
  std::thread worker_;
  std::thread::id worker_id_;
  EffectTaskQueue queue_;
  EffectSemaphore started_semaphore_;
  int64_t last_tick_ms_ = 0;
  std::function<void()> periodic_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_TASK_THREAD_H_
