#include "base/media/nbr_task_queue.h"

#include <atomic>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/event.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_tasks.h"

namespace nbr {
namespace {

constexpr int kTaskQueueWaitMs = 10000;

using testing_tasks::OrderLog;
using testing_tasks::Task;

// Both implementations behave alike for ordering.
class NbrTaskQueueKindsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      thread_ = rtc::Thread::Create();
      ASSERT_TRUE(thread_->Start());
      queue_.Reset(CreateNbrTaskQueueOnRtcThread(thread_.get()));
    } else {
      queue_.Reset(CreateNbrTaskQueue("NBRTestQueue", 0));
    }
  }
  void TearDown() override {
    queue_.Reset();
    if (thread_)
      thread_->Stop();
  }

  std::unique_ptr<rtc::Thread> thread_;
  NbrTaskQueuePtr queue_;
};

TEST_P(NbrTaskQueueKindsTest, DelayedTasksRunByDueTime) {
  OrderLog log;
  rtc::Event done;
  std::atomic<bool> on_queue{true};
  auto add = [&](int value) {
    return Task([&, value] {
      if (!queue_.IsCurrent())
        on_queue = false;
      log.Add(value);
    });
  };
  EXPECT_FALSE(queue_.IsCurrent());
  ASSERT_TRUE(NbrPostDelayedTask(&queue_, add(3), 80));
  ASSERT_TRUE(NbrPostDelayedTask(&queue_, add(2), 40));
  ASSERT_TRUE(NbrPostTask(&queue_, add(1)));
  ASSERT_TRUE(NbrPostDelayedTask(&queue_, Task([&] { done.Set(); }), 120));
  ASSERT_TRUE(done.Wait(kTaskQueueWaitMs));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), log.values());
  EXPECT_TRUE(on_queue);
}

TEST_P(NbrTaskQueueKindsTest, DestroyingTheQueueDropsPendingTasks) {
  std::atomic<int> destroyed{0};
  std::atomic<int> ran{0};
  rtc::Event started;
  ASSERT_TRUE(NbrPostTask(&queue_, Task([&] { started.Set(); })));
  ASSERT_TRUE(started.Wait(kTaskQueueWaitMs));
  for (int i = 0; i < 3; ++i)
    NbrPostDelayedTask(&queue_, Task([&] { ++ran; }, &destroyed), 60000);
  queue_.Reset();
  EXPECT_EQ(3, destroyed);
  EXPECT_EQ(0, ran);
  // Posting to an empty slot is refused and destroys the task.
  EXPECT_FALSE(NbrPostTask(&queue_, Task([] {}, &destroyed)));
  EXPECT_FALSE(NbrPostDelayedTask(&queue_, Task([] {}, &destroyed), 1));
  EXPECT_EQ(5, destroyed);
}

INSTANTIATE_TEST_SUITE_P(OwnThreadAndRtcThread,
                         NbrTaskQueueKindsTest,
                         ::testing::Values(false, true));

TEST(NbrTaskQueueTest, PostingToAStoppedRtcThreadIsRefused) {
  auto thread = rtc::Thread::Create();
  ASSERT_TRUE(thread->Start());
  NbrTaskQueuePtr queue(CreateNbrTaskQueueOnRtcThread(thread.get()));
  thread->Stop();
  std::atomic<int> destroyed{0};
  EXPECT_FALSE(NbrPostTask(&queue, Task([] {}, &destroyed)));
  EXPECT_EQ(1, destroyed);
  queue.Reset();  // Does not wait for a thread that has stopped.
}

TEST(NbrTaskQueueTest, EmptyPointer) {
  NbrTaskQueuePtr empty;
  EXPECT_FALSE(empty.SetPriority(2));
  EXPECT_FALSE(empty.IsCurrent());
  NbrTaskQueuePtr owner(CreateNbrTaskQueue("NBRNetRtcpSend", 0));
  EXPECT_TRUE(owner.SetPriority(2));
  empty.MoveFrom(&owner);
  EXPECT_FALSE(owner);
  EXPECT_TRUE(empty);
}

class ReposterTask : public NBRQueuedTask {
 public:
  explicit ReposterTask(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~ReposterTask() override { ++*destroyed_; }
  bool Run() override { return false; }

 private:
  std::atomic<int>* destroyed_;
};

TEST(NbrTaskHolderTest, OwnershipFollowsRunResult) {
  std::atomic<int> destroyed{0};
  auto* keeps_itself = new ReposterTask(&destroyed);
  {
    NBRTaskHolder holder{std::unique_ptr<NBRQueuedTask>(keeps_itself)};
    EXPECT_TRUE(holder.Run());
  }
  EXPECT_EQ(0, destroyed);  // Handed elsewhere: not deleted by its holder.
  delete keeps_itself;
  {
    NBRTaskHolder holder{Task([] {}, &destroyed)};
    EXPECT_TRUE(holder.Run());
  }
  EXPECT_EQ(2, destroyed);
  {
    NBRTaskHolder never_run{Task([] {}, &destroyed)};
  }
  EXPECT_EQ(3, destroyed);
}

// Records what a repeating task posts instead of running anything.
class RecordingQueue : public NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override {
    tasks.push_back(std::move(task));
    delays.push_back(0);
    return true;
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override {
    tasks.push_back(std::move(task));
    delays.push_back(delay_ms);
    return true;
  }
  bool set_priority(int) override { return false; }
  bool is_current() override { return true; }

  std::vector<std::unique_ptr<NBRQueuedTask>> tasks;
  std::vector<uint32_t> delays;
};

class PeriodicTask : public NbrRepeatingTask {
 public:
  PeriodicTask(NbrTaskQueuePtr* queue,
               int period_ms,
               std::atomic<int>* destroyed)
      : NbrRepeatingTask(queue, 0),
        period_ms_(period_ms),
        destroyed_(destroyed) {}
  ~PeriodicTask() override { ++*destroyed_; }

  int64_t lateness_ns = 0;
  int runs = 0;

 protected:
  int RunBody() override {
    ++runs;
    return period_ms_;
  }
  // "Now" is the scheduled time plus the chosen lateness.
  int64_t NowNs() override { return next_run_time_ns() + lateness_ns; }

 private:
  int period_ms_;
  std::atomic<int>* destroyed_;
};

TEST(NbrRepeatingTaskTest, LateRunsShortenTheNextDelay) {
  auto* recording = new RecordingQueue();
  NbrTaskQueuePtr queue{std::unique_ptr<NBRTaskQueue>(recording)};
  std::atomic<int> destroyed{0};
  auto* task = new PeriodicTask(&queue, 100, &destroyed);
  NbrRepeatingTaskHandle handle(task);
  task->lateness_ns = 30 * 1000000;
  EXPECT_FALSE(task->Run());
  ASSERT_EQ(1u, recording->delays.size());
  EXPECT_EQ(70u, recording->delays[0]);
  // The queue now owns it (inside a holder); run it as the queue would.
  task->lateness_ns = 150 * 1000000;
  auto first = std::move(recording->tasks[0]);
  EXPECT_TRUE(first->Run());
  EXPECT_EQ(0u, recording->delays[1]);
  first.reset();
  EXPECT_EQ(0, destroyed);  // Re-posted, so the holder let it go.
  // Stopped while a run is pending: the next run deletes it unrun.
  EXPECT_TRUE(handle.Running());
  handle.Stop();
  EXPECT_FALSE(handle.Running());
  auto second = std::move(recording->tasks[1]);
  const int runs = task->runs;
  EXPECT_TRUE(second->Run());
  second.reset();
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(2, runs);
}

TEST(NbrRepeatingTaskTest, RunsOnARealQueueUntilStopped) {
  NbrTaskQueuePtr queue(CreateNbrTaskQueue("NBRRepeat", 0));
  std::atomic<int> destroyed{0};
  rtc::Event third_run;
  class CountingTask : public NbrRepeatingTask {
   public:
    CountingTask(NbrTaskQueuePtr* queue,
                 rtc::Event* third,
                 std::atomic<int>* destroyed)
        : NbrRepeatingTask(queue, 0), third_(third), destroyed_(destroyed) {}
    ~CountingTask() override { ++*destroyed_; }
    int RunBody() override {
      if (++runs_ == 3) {
        Stop();
        third_->Set();
      }
      return 5;
    }

   private:
    int runs_ = 0;
    rtc::Event* third_;
    std::atomic<int>* destroyed_;
  };
  ASSERT_TRUE(NbrPostTask(
      &queue, std::make_unique<CountingTask>(&queue, &third_run, &destroyed)));
  ASSERT_TRUE(third_run.Wait(kTaskQueueWaitMs));
  rtc::Event flushed;
  NbrPostTask(&queue, Task([&] { flushed.Set(); }));
  ASSERT_TRUE(flushed.Wait(kTaskQueueWaitMs));
  EXPECT_EQ(1, destroyed);  // Deleted by the run that saw it stopped.
}

}  // namespace
}  // namespace nbr
