#include "base/engine/vexo_basic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace {

const SourceLocation kTimerTestHere("vexo_basic_timer_test", 1);

class RepeatingTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = std::make_shared<TaskQueue>(-1, "timer_queue");
    queue_->Start();
  }
  void TearDown() override {
    timer_.reset();
    queue_.reset();
  }
  void Drain() {
    queue_->PostTaskAndWait(kTimerTestHere, [] {});
  }
  // Returns once a task delayed by `ms` has run on the queue: every run
  // that was due earlier has run by then.
  void WaitForDelayedMarker(int ms) {
    std::promise<void> marker;
    queue_->PostDelayedTask(
        kTimerTestHere, int64_t{ms} * 1000000, [&] { marker.set_value(); }, -5);
    marker.get_future().wait();
  }

  std::shared_ptr<TaskQueue> queue_;
  std::unique_ptr<RepeatingTimer> timer_ = std::make_unique<RepeatingTimer>();
};

TEST_F(RepeatingTimerTest, Defaults) {
  EXPECT_EQ(2000u, timer_->interval_ms());
  EXPECT_FALSE(timer_->IsRunning());
}

TEST_F(RepeatingTimerTest, WithoutQueueRunsNothing) {
  bool ran = false;
  timer_->Start([&] { ran = true; }, 1, true);
  EXPECT_TRUE(timer_->IsRunning());
  EXPECT_FALSE(ran);
  timer_->Stop();
}

TEST_F(RepeatingTimerTest, QueueCannotChangeWhileRunning) {
  auto other = std::make_shared<TaskQueue>(-1, "other");
  EXPECT_TRUE(timer_->SetTaskQueue(queue_));
  timer_->Start([] {}, 100000, false);
  EXPECT_FALSE(timer_->SetTaskQueue(other));
  timer_->Stop();
  EXPECT_TRUE(timer_->SetTaskQueue(other));
}

TEST_F(RepeatingTimerTest, RunNowThenRepeatsUntilStopped) {
  timer_->SetTaskQueue(queue_);
  std::atomic<int> runs{0};
  std::promise<void> three;
  timer_->Start(
      [&] {
        if (++runs == 3)
          three.set_value();
      },
      5, true);
  ASSERT_EQ(std::future_status::ready,
            three.get_future().wait_for(std::chrono::seconds(30)));
  // Stop from the queue thread, where no run is in progress: afterwards no
  // further run happens.
  queue_->PostTaskAndWait(kTimerTestHere, [&] { timer_->Stop(); });
  const int after_stop = runs.load();
  EXPECT_FALSE(timer_->IsRunning());
  // A delayed marker well past the interval proves nothing was re-armed.
  WaitForDelayedMarker(50);
  EXPECT_EQ(after_stop, runs.load());
}

TEST_F(RepeatingTimerTest, StartTwiceLeavesOneRun) {
  timer_->SetTaskQueue(queue_);
  std::atomic<int> runs{0};
  auto task = [&] {
    ++runs;
    timer_->Stop();  // Cancels the re-armed run; a second chain would go on.
  };
  timer_->Start(task, 5, false);
  timer_->Start(task, 5, false);
  WaitForDelayedMarker(60);
  EXPECT_EQ(1, runs.load());
}

TEST_F(RepeatingTimerTest, StopFromOtherThreadEndsRepetition) {
  timer_->SetTaskQueue(queue_);
  std::atomic<int> runs{0};
  std::promise<void> started;
  std::atomic<bool> signalled{false};
  timer_->Start(
      [&] {
        ++runs;
        if (!signalled.exchange(true))
          started.set_value();
      },
      1, false);
  started.get_future().wait();
  timer_->Stop();
  Drain();  // A run that was in progress has finished.
  const int after = runs.load();
  WaitForDelayedMarker(30);
  EXPECT_EQ(after, runs.load());
}

TEST_F(RepeatingTimerTest, ZeroIntervalRunsBackToBack) {
  timer_->SetTaskQueue(queue_);
  std::atomic<int> runs{0};
  std::promise<void> many;
  timer_->Start(
      [&] {
        if (++runs == 50)
          many.set_value();
      },
      100000, false);
  timer_->SetInterval(0);
  timer_->Start(
      [&] {
        if (++runs == 50)
          many.set_value();
      },
      0, false);
  ASSERT_EQ(std::future_status::ready,
            many.get_future().wait_for(std::chrono::seconds(30)));
  timer_->Stop();
  Drain();
}

TEST_F(RepeatingTimerTest, DestroyedTimerLeavesNoOpClosures) {
  timer_->SetTaskQueue(queue_);
  std::atomic<int> runs{0};
  std::promise<void> entered;
  std::promise<void> release;
  // Block the queue so that the run_now closure is still queued when the
  // timer goes.
  queue_->PostTask(kTimerTestHere, [&] {
    entered.set_value();
    release.get_future().wait();
  });
  entered.get_future().wait();
  timer_->Start([&] { ++runs; }, 100000, true);
  timer_.reset();
  release.set_value();
  Drain();
  EXPECT_EQ(0, runs.load());
}

TEST_F(RepeatingTimerTest, DestructionWaitsForRunningTask) {
  timer_->SetTaskQueue(queue_);
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> finished{false};
  std::atomic<bool> once{false};
  timer_->Start(
      [&] {
        if (once.exchange(true))
          return;
        entered.set_value();
        release.get_future().wait();
        finished = true;
      },
      100000, true);
  entered.get_future().wait();
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    timer_.reset();
    destroyed = true;
    EXPECT_TRUE(finished.load());
  });
  release.set_value();
  destroyer.join();
  EXPECT_TRUE(destroyed);
}

TEST_F(RepeatingTimerTest, RestartRacingARunLeavesOneChain) {
  // Restarting the timer from another thread while a run re-arms must not
  // leave two pending runs behind (the task would then run twice as often,
  // and a later Stop would cancel only one of them).
  timer_->SetTaskQueue(queue_);
  std::atomic<int> runs{0};
  auto task = [&] { ++runs; };
  std::promise<void> first;
  std::atomic<bool> signalled{false};
  timer_->Start(
      [&] {
        ++runs;
        if (!signalled.exchange(true))
          first.set_value();
      },
      1, false);
  first.get_future().wait();
  // With a zero interval the runs re-arm back to back, so restarts keep
  // meeting a run between its running test and its re-arm.
  timer_->SetInterval(0);
  for (int i = 0; i < 2000; ++i)
    timer_->Start(task, 0, false);
  timer_->Stop();
  Drain();  // A run that was in progress has finished.
  const int after_stop = runs.load();
  // Every run that a second chain could still have pending is due long
  // before this marker.
  WaitForDelayedMarker(100);
  EXPECT_EQ(after_stop, runs.load());
}

}  // namespace
}  // namespace vexo
