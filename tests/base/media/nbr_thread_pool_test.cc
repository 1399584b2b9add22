#include "base/media/nbr_thread_pool.h"

#include <atomic>

#include "base/media/nbr_pooled_task_queue.h"
#include "base/rtc/event.h"
#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_log.h"
#include "tests/base/media/nbr_test_tasks.h"

namespace nbr {
namespace {

using testing_tasks::Blocker;
using testing_tasks::ManualClock;
using testing_tasks::OrderLog;
using testing_tasks::Task;

constexpr int kThreadPoolWaitMs = 10000;

// A queue that only carries a priority and counts what the pool reports.
class FakeQueue : public NBRPooledTaskQueue {
 public:
  FakeQueue(NbrThreadPool* pool, int priority)
      : NBRPooledTaskQueue(pool, "fake", priority, pool->clock()) {}
  bool post_task(std::unique_ptr<NBRQueuedTask>) override { return false; }
  bool post_task_and_wait(std::unique_ptr<NBRQueuedTask>) override {
    return false;
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask>, int) override {
    return false;
  }
  void wait_idle() override {}
  void cancel_all() override {}
  void quit() override {}
  NBRTaskQueueType type() const override { return kNBRTaskQueueConcurrent; }
  void on_task_done(int64_t, int64_t, int64_t, bool no_task) override {
    ++done;
    if (no_task)
      ++wakeups;
    finished.Set();
  }

  std::atomic<int> done{0};
  std::atomic<int> wakeups{0};
  rtc::Event finished;
};

int Submit(NbrThreadPool* pool,
           NBRPooledTaskQueue* queue,
           std::unique_ptr<NBRQueuedTask> task) {
  return pool->SubmitTask(queue, &task);
}

TEST(NbrThreadPoolTest, PoolOfOneNeverGrows) {
  NbrThreadPool pool(1);
  FakeQueue queue(&pool, 0);
  Blocker blocker;
  ASSERT_EQ(0, Submit(&pool, &queue, blocker.MakeTask()));
  ASSERT_TRUE(blocker.running.Wait(kThreadPoolWaitMs));
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(0, Submit(&pool, &queue, Task(nullptr)));
  EXPECT_EQ(1u, pool.ThreadCount());
  blocker.release.Set();
  pool.Stop();
  EXPECT_EQ(6, queue.done);
}

TEST(NbrThreadPoolTest, GrowsWhenThreeReadyTasksWait) {
  ScopedLogCollector log;
  NbrThreadPool pool(3);
  FakeQueue queue(&pool, 0);
  EXPECT_EQ(1u, pool.ThreadCount());
  EXPECT_EQ(1, log.Count(" thread pool add 1, current size is 1"));
  Blocker first, second;
  ASSERT_EQ(0, Submit(&pool, &queue, first.MakeTask()));
  ASSERT_TRUE(first.running.Wait(kThreadPoolWaitMs));
  ASSERT_EQ(0, Submit(&pool, &queue, second.MakeTask()));
  ASSERT_EQ(0, Submit(&pool, &queue, Task(nullptr)));
  EXPECT_EQ(1u, pool.ThreadCount());
  ASSERT_EQ(0, Submit(&pool, &queue, Task(nullptr)));  // The third waiting.
  EXPECT_EQ(2u, pool.ThreadCount());
  ASSERT_TRUE(
      second.running.Wait(kThreadPoolWaitMs));  // The new worker took it.
  ASSERT_EQ(0, Submit(&pool, &queue, Task(nullptr)));
  EXPECT_EQ(3u, pool.ThreadCount());
  EXPECT_EQ(2, pool.AddThread());
  // Workers are numbered from 0 (the "l" of "POOl" is lower case).
  EXPECT_EQ("RTC_POOl_TH_0", first.thread_name);
  EXPECT_EQ("RTC_POOl_TH_1", second.thread_name);
  EXPECT_EQ(1, log.Count(" thread pool add 1, current size is 2"));
  EXPECT_EQ(1, log.Count(" thread pool add 1, current size is 3"));
  first.release.Set();
  second.release.Set();
  pool.Stop();
  EXPECT_EQ(5, queue.done);
}

TEST(NbrThreadPoolTest, HigherPriorityRunsFirst) {
  NbrThreadPool pool(1);
  FakeQueue low(&pool, 0), high(&pool, 1);
  Blocker blocker;
  OrderLog log;
  ASSERT_EQ(0, Submit(&pool, &low, blocker.MakeTask()));
  ASSERT_TRUE(blocker.running.Wait(kThreadPoolWaitMs));
  Submit(&pool, &low, Task([&] { log.Add(0); }));
  Submit(&pool, &high, Task([&] { log.Add(1); }));
  blocker.release.Set();
  pool.Stop();
  EXPECT_EQ((std::vector<int>{1, 0}), log.values());
}

TEST(NbrThreadPoolTest, DueDelayedTaskAfterAnEarlierReadyOne) {
  auto clock = std::make_shared<ManualClock>();
  NbrThreadPool pool(1, clock);
  FakeQueue queue(&pool, 0);
  Blocker blocker;
  OrderLog log;
  ASSERT_EQ(0, Submit(&pool, &queue, blocker.MakeTask()));
  ASSERT_TRUE(blocker.running.Wait(kThreadPoolWaitMs));
  Submit(&pool, &queue, Task([&] { log.Add(1); }));
  auto delayed = Task([&] { log.Add(2); });
  ASSERT_EQ(0, pool.SubmitDelayedTask(&queue, &delayed, 0));  // Same ms.
  EXPECT_EQ(nullptr, delayed);
  blocker.release.Set();
  pool.Stop();
  EXPECT_EQ((std::vector<int>{1, 2}), log.values());
}

TEST(NbrThreadPoolTest, RemoveTasksOfAQueue) {
  NbrThreadPool pool(1);
  FakeQueue queue(&pool, 0), other(&pool, 0);
  Blocker blocker;
  std::atomic<int> ran{0}, destroyed{0};
  ASSERT_EQ(0, Submit(&pool, &other, blocker.MakeTask()));
  ASSERT_TRUE(blocker.running.Wait(kThreadPoolWaitMs));
  Submit(&pool, &queue, Task([&] { ++ran; }, &destroyed));
  Submit(&pool, &queue, Task([&] { ++ran; }, &destroyed));
  auto delayed = Task([&] { ++ran; }, &destroyed);
  pool.SubmitDelayedTask(&queue, &delayed, 60000);
  EXPECT_EQ(3, pool.RemoveTasksOf(&queue));
  EXPECT_EQ(3, destroyed);
  blocker.release.Set();
  pool.Stop();
  EXPECT_EQ(0, ran);
  EXPECT_EQ(0, queue.done);
}

TEST(NbrThreadPoolTest, StopRunsWhatIsDelayedAndThenRefuses) {
  NbrThreadPool pool(2);
  FakeQueue queue(&pool, 0);
  std::atomic<bool> ran{false};
  auto delayed = Task([&] { ran = true; });
  ASSERT_EQ(0, pool.SubmitDelayedTask(&queue, &delayed, 100));
  pool.Stop();
  EXPECT_TRUE(ran);  // Stop waited for the delayed task.
  auto refused = Task(nullptr);
  ScopedLogCollector log;
  EXPECT_EQ(1, pool.SubmitTask(&queue, &refused));
  EXPECT_EQ(1, log.Count("threadpool is quitting "));
  EXPECT_NE(nullptr, refused);  // Still the caller's.
  EXPECT_EQ(1, pool.SubmitDelayedTask(&queue, &refused, 0));
  EXPECT_NE(nullptr, refused);
  EXPECT_FALSE(pool.accepting());
}

// The steady clock, counting how often the pool reads it.
class CountingClock : public NbrClock {
 public:
  int64_t NowNs() override {
    ++reads;
    return SteadyNowNs();
  }
  std::atomic<int64_t> reads{0};
};

// While Stop() waits for a delayed entry that is not yet due, the workers
// sleep until it is due instead of polling the pool in a loop.
TEST(NbrThreadPoolTest, StopWaitsForDelayedEntriesWithoutSpinning) {
  auto clock = std::make_shared<CountingClock>();
  NbrThreadPool pool(2, clock);
  FakeQueue queue(&pool, 0);
  std::atomic<bool> ran{false};
  auto delayed = Task([&] { ran = true; });
  ASSERT_EQ(0, pool.SubmitDelayedTask(&queue, &delayed, 300));
  const int64_t reads_before = clock->reads;
  pool.Stop();
  EXPECT_TRUE(ran);
  // A handful of reads per worker: each wakes once for Stop(), sleeps until
  // the entry is due and then runs or leaves. A polling worker reads the
  // clock many thousands of times in 300 ms.
  EXPECT_LT(clock->reads - reads_before, 100);
}

TEST(NbrThreadPoolTest, WakeUpEntriesReportWithoutATask) {
  NbrThreadPool pool(1);
  FakeQueue queue(&pool, 0);
  ASSERT_EQ(0, pool.SubmitDelayedTask(&queue, nullptr, 0));
  ASSERT_TRUE(queue.finished.Wait(kThreadPoolWaitMs));
  EXPECT_EQ(1, queue.wakeups);
}

}  // namespace
}  // namespace nbr
