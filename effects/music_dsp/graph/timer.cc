#include "effects/music_dsp/graph/timer.h"

#include <utility>

namespace Melodan::VuzezAVO::Core {
namespace {

// Waits on a condition variable against the steady clock.
class SteadyTimerClock : public Timer::Clock {
 public:
  std::chrono::steady_clock::time_point now() override {
    return std::chrono::steady_clock::now();
  }

  void waitUntil(std::chrono::steady_clock::time_point deadline,
                 const std::function<bool()>& stopRequested) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Spurious wake-ups go back to waiting until the deadline has passed.
    condition_.wait_until(lock, deadline, stopRequested);
  }

  void wake() override {
    // Taking the mutex orders the wake after a loop that has just checked
    // the flag and is about to wait.
    { std::lock_guard<std::mutex> lock(mutex_); }
    condition_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace

Timer::Timer(std::function<void()> callable)
    : Timer(std::move(callable), std::make_shared<SteadyTimerClock>()) {}

Timer::Timer(std::function<void()> callable, std::shared_ptr<Clock> clock)
    : callable_(std::move(callable)), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = std::make_shared<SteadyTimerClock>();
  }
}

Timer::Timer(Timer&& other) noexcept
    : stop_(other.stop_.load()),
      callable_(std::move(other.callable_)),
      clock_(std::move(other.clock_)),
      task_(std::move(other.task_)) {}

Timer::~Timer() {
  // A failing wait inside stop() ends the program: nothing leaves here.
  [&]() noexcept { stop(); }();
}

void Timer::start(double periodMs) {
  stop_.exchange(false);
  // std::async raises std::system_error when the thread cannot be made;
  // task_ keeps the previous handle then.
  std::future<void> task =
      std::async(std::launch::async, [this, periodMs] { run(periodMs); });
  // Releasing the previous handle waits for its loop to finish.
  task_ = std::move(task);
}

void Timer::stop() {
  stop_.exchange(true);
  if (task_.valid()) {
    if (clock_) {
      clock_->wake();
    }
    task_.wait();
  }
}

void Timer::run(double periodMs) {
  const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double, std::milli>(periodMs));
  const std::function<bool()> stopRequested = [this] { return stop_.load(); };
  while (!stop_.load()) {
    const auto start = clock_->now();
    // An empty callable raises std::bad_function_call, which, like any
    // exception of the callable, ends the loop and stays in the task.
    callable_();
    clock_->waitUntil(start + period, stopRequested);
  }
}

}  // namespace Melodan::VuzezAVO::Core
