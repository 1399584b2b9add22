// The baseline of the task queue benchmarks: the smallest worker thread a
// program would write by hand, a deque of std::function behind one mutex and
// one condition variable, notified after unlocking on every post.
#ifndef BENCH_COMMON_BARE_WORKER_H_
#define BENCH_COMMON_BARE_WORKER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace vexo_bench {

class BareWorker {
 public:
  BareWorker() : thread_([this] { Loop(); }) {}
  ~BareWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    cond_.notify_one();
    thread_.join();
  }
  BareWorker(const BareWorker&) = delete;
  BareWorker& operator=(const BareWorker&) = delete;

  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cond_.notify_one();
  }

  // Posts `task` and blocks until it has run, the waiter on the stack.
  void PostAndWait(std::function<void()> task) {
    std::mutex done_mutex;
    std::condition_variable done_cond;
    bool done = false;
    Post([&] {
      task();
      std::lock_guard<std::mutex> lock(done_mutex);
      done = true;
      done_cond.notify_one();
    });
    std::unique_lock<std::mutex> lock(done_mutex);
    done_cond.wait(lock, [&] { return done; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cond_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      if (tasks_.empty())
        return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vexo_bench

#endif  // BENCH_COMMON_BARE_WORKER_H_
