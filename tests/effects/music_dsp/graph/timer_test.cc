#include "effects/music_dsp/graph/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A clock that only moves when told to: a wait jumps to its deadline (or
// stays put when the deadline has passed) and records where it was asked to
// wake.
class ManualTimerClock : public Timer::Clock {
 public:
  TimePoint now() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void waitUntil(TimePoint deadline,
                 const std::function<bool()>& stopRequested) override {
    std::lock_guard<std::mutex> lock(mutex_);
    deadlines_.push_back(deadline);
    if (!stopRequested() && deadline > now_) {
      now_ = deadline;
    }
  }
  void wake() override {}

  void advance(milliseconds step) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += step;
  }
  std::vector<TimePoint> deadlines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deadlines_;
  }
  TimePoint origin() const { return origin_; }

 private:
  std::mutex mutex_;
  const TimePoint origin_{};
  TimePoint now_{};
  std::vector<TimePoint> deadlines_;
};

struct StartTimesCase {
  const char* name;
  int runMs;
  std::vector<int> expectedStartsMs;
};

// Runs four times with a callable taking `runMs`, the fifth call throws.
std::vector<int> startTimesOf(int runMs) {
  auto clock = std::make_shared<ManualTimerClock>();
  std::vector<int> starts;
  std::promise<void> ended;
  Timer timer(
      [&] {
        starts.push_back(
            static_cast<int>(std::chrono::duration_cast<milliseconds>(
                                 clock->now() - clock->origin())
                                 .count()));
        if (starts.size() == 5) {
          ended.set_value();
          throw std::runtime_error("enough");
        }
        clock->advance(milliseconds(runMs));
      },
      clock);
  timer.start(10.0);
  ended.get_future().wait();
  timer.stop();
  return starts;
}

TEST(TimerTest, RunsStartOnePeriodApartUnlessARunTakesLonger) {
  const StartTimesCase cases[] = {
      {"short runs keep the period", 1, {0, 10, 20, 30, 40}},
      {"long runs follow at once", 25, {0, 25, 50, 75, 100}},
      {"a run of exactly the period", 10, {0, 10, 20, 30, 40}},
  };
  for (const StartTimesCase& c : cases) {
    EXPECT_EQ(startTimesOf(c.runMs), c.expectedStartsMs) << c.name;
  }
}

TEST(TimerTest, ACallableThatThrowsOnItsThirdCallMakesExactlyThreeCalls) {
  auto clock = std::make_shared<ManualTimerClock>();
  int calls = 0;
  std::promise<void> third;
  Timer timer(
      [&] {
        if (++calls == 3) {
          third.set_value();
          throw std::runtime_error("third");
        }
      },
      clock);
  timer.start(5.0);
  third.get_future().wait();
  timer.stop();
  EXPECT_EQ(calls, 3);
  // The loop ended at the throw: it never waited after the third call.
  EXPECT_EQ(clock->deadlines().size(), 2u);
  // stop again, and the destructor, return at once on the idle timer.
  timer.stop();
}

TEST(TimerTest, AnEmptyCallableEndsTheLoopWithoutCalls) {
  auto clock = std::make_shared<ManualTimerClock>();
  Timer timer(std::function<void()>(), clock);
  timer.start(1.0);
  timer.stop();
  EXPECT_TRUE(clock->deadlines().empty());
}

TEST(TimerTest, DestroyingARunningTimerEndsItsLoopFirst) {
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::condition_variable called;
  int afterDestruction = 0;
  {
    // The steady clock with a long period: the destructor must wake the
    // waiting loop rather than wait for the period.
    Timer timer([&] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        calls.fetch_add(1);
      }
      called.notify_all();
    });
    timer.start(60000.0);
    std::unique_lock<std::mutex> lock(mutex);
    called.wait(lock, [&] { return calls.load() >= 1; });
  }
  afterDestruction = calls.load();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::yield();
  }
  EXPECT_EQ(calls.load(), afterDestruction);
  EXPECT_EQ(afterDestruction, 1);
}

TEST(TimerTest, AStoppedTimerCanBeStartedAgain) {
  auto clock = std::make_shared<ManualTimerClock>();
  std::atomic<int> calls{0};
  std::promise<void> first;
  std::promise<void> second;
  Timer timer(
      [&] {
        const int n = calls.fetch_add(1) + 1;
        if (n == 1) {
          first.set_value();
          throw std::runtime_error("pause");
        }
        if (n == 2) {
          second.set_value();
          throw std::runtime_error("pause");
        }
      },
      clock);
  timer.start(1.0);
  first.get_future().wait();
  timer.stop();
  timer.start(1.0);
  second.get_future().wait();
  timer.stop();
  EXPECT_EQ(calls.load(), 2);
}

TEST(TimerTest, NeverStartedTimerStopsAndDestroysAtOnce) {
  int calls = 0;
  Timer timer([&] { ++calls; });
  timer.stop();
  Timer moved(std::move(timer));
  moved.stop();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
