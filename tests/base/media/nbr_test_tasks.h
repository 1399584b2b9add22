#ifndef TESTS_BASE_MEDIA_NBR_TEST_TASKS_H_
#define TESTS_BASE_MEDIA_NBR_TEST_TASKS_H_

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"
#include "base/rtc/event.h"

namespace nbr {
namespace testing_tasks {

// Runs a function; counts its own destruction when asked to.
class FunctionTask : public NBRQueuedTask {
 public:
  FunctionTask(std::function<void()> body, std::atomic<int>* destroyed)
      : body_(std::move(body)), destroyed_(destroyed) {}
  ~FunctionTask() override {
    if (destroyed_)
      ++*destroyed_;
  }
  bool Run() override {
    if (body_)
      body_();
    return true;
  }

 private:
  std::function<void()> body_;
  std::atomic<int>* destroyed_;
};

inline std::unique_ptr<NBRQueuedTask> Task(
    std::function<void()> body,
    std::atomic<int>* destroyed = nullptr) {
  return std::make_unique<FunctionTask>(std::move(body), destroyed);
}

class OrderLog {
 public:
  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
  }
  std::vector<int> values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> values_;
};

// A task that occupies its worker until released; it notes the name of the
// thread it runs on (readable once `running` is set).
struct Blocker {
  static constexpr int kWaitMs = 10000;
  ::rtc::Event running, release;
  std::string thread_name;
  std::unique_ptr<NBRQueuedTask> MakeTask() {
    return Task([this] {
      char name[16] = {0};
      pthread_getname_np(pthread_self(), name, sizeof(name));
      thread_name = name;
      running.Set();
      release.Wait(kWaitMs);
    });
  }
};

// A clock that only moves when told to.
class ManualClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms_.load() * 1000000; }
  void AdvanceMs(int64_t ms) { now_ms_ += ms; }

 private:
  std::atomic<int64_t> now_ms_{1000000};
};

}  // namespace testing_tasks
}  // namespace nbr

#endif  // TESTS_BASE_MEDIA_NBR_TEST_TASKS_H_
