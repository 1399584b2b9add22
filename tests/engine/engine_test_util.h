// Helpers shared by the engine tests.
#ifndef TESTS_ENGINE_ENGINE_TEST_UTIL_H_
#define TESTS_ENGINE_ENGINE_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {
namespace test {

constexpr std::chrono::seconds kWaitTimeout(10);

// A list of events recorded from any thread, with waiting for a count.
class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    cond_.notify_all();
  }
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWaitTimeout,
                          [&] { return events_.size() >= count; });
  }
  bool WaitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWaitTimeout, [&] {
      for (const std::string& e : events_)
        if (e == event)
          return true;
      return false;
    });
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> events_;
};

// A one-shot gate a test thread opens for another.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cond_.notify_all();
  }
  bool Wait() { return WaitFor(kWaitTimeout); }
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_ENGINE_TEST_UTIL_H_
