#include "effects/music_dsp/graph/background_thread_garbage_collector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

// Records the thread that destroys it and how many times that happened.
struct DestructionLog {
  std::mutex mutex;
  std::condition_variable destroyed;
  std::vector<std::thread::id> threads;
  std::vector<int> order;
};

class Tracked {
 public:
  Tracked(DestructionLog* log, int id) : log_(log), id_(id) {}
  ~Tracked() {
    {
      std::lock_guard<std::mutex> lock(log_->mutex);
      log_->threads.push_back(std::this_thread::get_id());
      log_->order.push_back(id_);
    }
    log_->destroyed.notify_all();
  }

 private:
  DestructionLog* log_;
  int id_;
};

TEST(BackgroundThreadGarbageCollectorTest, DestroysOnItsOwnThreadInOrder) {
  DestructionLog log;
  BackgroundThreadGarbageCollector<std::unique_ptr<Tracked>> collector(16,
                                                                       1.0f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(collector.push(std::make_unique<Tracked>(&log, i)));
  }
  std::unique_lock<std::mutex> lock(log.mutex);
  log.destroyed.wait(lock, [&] { return log.order.size() == 5; });
  EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const std::thread::id& id : log.threads) {
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

// Holds the collection thread before its first collection until the test
// opens the gate, and between collections until the timer is stopped.
class GateTimerClock : public Timer::Clock {
 public:
  std::chrono::steady_clock::time_point now() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_ || woken_; });
    return std::chrono::steady_clock::time_point();
  }
  void waitUntil(std::chrono::steady_clock::time_point,
                 const std::function<bool()>& stopRequested) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return woken_ || stopRequested(); });
  }
  void wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void waitForFirstCollection() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waits_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool woken_ = false;
  int waits_ = 0;
};

TEST(BackgroundThreadGarbageCollectorTest,
     FullQueueLeavesTheObjectWithTheCaller) {
  DestructionLog log;
  auto clock = std::make_shared<GateTimerClock>();
  std::unique_ptr<Tracked> refused = std::make_unique<Tracked>(&log, 2);
  {
    BackgroundThreadGarbageCollector<std::unique_ptr<Tracked>> collector(
        2, 10.0f, clock);
    EXPECT_TRUE(collector.push(std::make_unique<Tracked>(&log, 0)));
    EXPECT_TRUE(collector.push(std::make_unique<Tracked>(&log, 1)));
    EXPECT_TRUE(collector.isFull());
    EXPECT_FALSE(collector.push(std::move(refused)));
    ASSERT_NE(refused, nullptr);
    clock->open();
    clock->waitForFirstCollection();
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.order, (std::vector<int>{0, 1}));
    EXPECT_NE(log.threads[0], std::this_thread::get_id());
  }
  // The refused object is the caller's, and nothing was destroyed twice.
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(log.order, (std::vector<int>{0, 1}));
}

TEST(BackgroundThreadGarbageCollectorTest,
     ObjectsLeftAtDestructionAreDestroyedOnce) {
  DestructionLog log;
  auto clock = std::make_shared<GateTimerClock>();
  {
    BackgroundThreadGarbageCollector<std::unique_ptr<Tracked>> collector(
        4, 10.0f, clock);
    EXPECT_TRUE(collector.push(std::make_unique<Tracked>(&log, 0)));
    EXPECT_TRUE(collector.push(std::make_unique<Tracked>(&log, 1)));
    // The collection thread is held at its gate; stopping releases it into
    // one last collection or the destructor's queue takes them.
  }
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(log.order, (std::vector<int>{0, 1}));
}

TEST(BackgroundThreadGarbageCollectorTest,
     DestroyingRightAfterAHandOverDestroysOnce) {
  for (int round = 0; round < 20; ++round) {
    DestructionLog log;
    {
      BackgroundThreadGarbageCollector<std::unique_ptr<Tracked>> collector(
          16, 1.0f);
      EXPECT_TRUE(collector.push(std::make_unique<Tracked>(&log, round)));
    }
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.order.size(), 1u) << round;
  }
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
