// Calls a callable again and again on a thread of its own, at a period given
// in milliseconds, until it is stopped.
//
// The owner constructs the timer, starts it once, and stops or destroys it on
// its own thread; the callable runs only on the timer's thread, so whatever it
// touches must be safe to use from there. Runs start one period apart on the
// steady clock (a wall-clock step does not stretch or shrink the wait); a run
// longer than the period is followed at once by the next. `stop` and the
// destructor wake a waiting loop and return once it has ended, so a timer
// never outlives its callable. A callable that throws ends the loop quietly:
// the exception is kept in the task's result and never raised again.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_TIMER_H_
#define EFFECTS_MUSIC_DSP_GRAPH_TIMER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace Melodan::VuzezAVO::Core {

class Timer {
 public:
  // The time source of the loop: the steady clock unless a test injects its
  // own (which then also decides how a wait for a deadline ends).
  class Clock {
   public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Waits until `deadline` or until `stopRequested` answers true.
    virtual void waitUntil(std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& stopRequested) = 0;
    // Wakes a waiting loop (called by `stop`).
    virtual void wake() = 0;
  };

  explicit Timer(std::function<void()> callable);
  // Uses `clock` (shared with the caller, who keeps it alive) for the loop.
  Timer(std::function<void()> callable, std::shared_ptr<Clock> clock);
  // Takes over the other's callable, clock and task handle; copies its stop
  // flag. Meant for a timer that is not running.
  Timer(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  Timer& operator=(Timer&&) = delete;
  // As `stop`; the program ends if waiting for the loop fails.
  ~Timer();

  // Starts the loop on a new thread. Thread creation failing raises
  // std::system_error and keeps the previous task. Releasing a previous task
  // waits for it, so start a timer that is not running.
  void start(double periodMs);
  // Asks the loop to end and, when a task exists, waits until it has.
  void stop();

 private:
  void run(double periodMs);

  std::atomic<bool> stop_{false};
  std::function<void()> callable_;
  std::shared_ptr<Clock> clock_;
  std::future<void> task_;
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_GRAPH_TIMER_H_
