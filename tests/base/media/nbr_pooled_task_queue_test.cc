#include "base/media/nbr_pooled_task_queue.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/media/nbr_thread_pool.h"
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

constexpr int kPooledQueueWaitMs = 10000;

TEST(NbrPooledTaskQueueTest, OrderedTasksRunInOrderOneAtATime) {
  NbrThreadPool pool(3);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "RTC_VID_DEC", 1, kNBRTaskQueueOrdered);
  ASSERT_NE(nullptr, queue);
  EXPECT_EQ(kNBRTaskQueueOrdered, queue->type());
  EXPECT_EQ(1, queue->priority());
  // Another queue keeps the pool busy enough to grow.
  auto other =
      CreateNbrPooledTaskQueue(&pool, "other", 0, kNBRTaskQueueConcurrent);
  for (int i = 0; i < 6; ++i)
    other->post_task(Task([] {}));
  OrderLog log;
  std::atomic<int> active{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(queue->post_task(Task([&, i] {
      if (++active != 1)
        overlapped = true;
      log.Add(i);
      --active;
    })));
  }
  queue->wait_idle();
  other->wait_idle();
  EXPECT_FALSE(overlapped);
  std::vector<int> values = log.values();
  ASSERT_EQ(30u, values.size());
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(i, values[i]);
}

TEST(NbrPooledTaskQueueTest, DelayedTaskComesDueBeforeLaterPosts) {
  NbrThreadPool pool(2);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  OrderLog log;
  rtc::Event delayed_ran;
  ASSERT_TRUE(queue->post_delayed_task(Task([&] {
                                         log.Add(1);
                                         delayed_ran.Set();
                                       }),
                                       50));
  ASSERT_TRUE(queue->post_task(Task([&] { log.Add(0); })));
  ASSERT_TRUE(delayed_ran.Wait(kPooledQueueWaitMs));
  queue->post_task(Task([&] { log.Add(2); }));
  queue->wait_idle();
  EXPECT_EQ((std::vector<int>{0, 1, 2}), log.values());
}

TEST(NbrPooledTaskQueueTest, DueDelayedEntryGoesBeforeYoungerPendingOnes) {
  auto clock = std::make_shared<ManualClock>();
  NbrThreadPool pool(1, clock);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  OrderLog log;
  Blocker blocker;
  queue->post_task(blocker.MakeTask());
  ASSERT_TRUE(blocker.running.Wait(kPooledQueueWaitMs));
  queue->post_delayed_task(Task([&] { log.Add(1); }), 0);  // Due at once.
  queue->post_task(Task([&] { log.Add(2); }));
  blocker.release.Set();
  queue->wait_idle();
  EXPECT_EQ((std::vector<int>{1, 2}), log.values());
}

TEST(NbrPooledTaskQueueTest, PostAndWaitWaitsForTheWholeQueue) {
  NbrThreadPool pool(2);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i)
    queue->post_task(Task([&] { ++ran; }));
  queue->post_delayed_task(Task([&] { ++ran; }), 20);
  ASSERT_TRUE(queue->post_task_and_wait(Task([&] { ++ran; })));
  EXPECT_EQ(12, ran);
  EXPECT_EQ(0, queue->in_flight());
}

TEST(NbrPooledTaskQueueTest, CancelAllDropsWhatIsNotRunning) {
  NbrThreadPool pool(2);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  Blocker blocker;
  std::atomic<int> ran{0}, destroyed{0};
  queue->post_task(blocker.MakeTask());
  ASSERT_TRUE(blocker.running.Wait(kPooledQueueWaitMs));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  queue->post_delayed_task(Task([&] { ++ran; }, &destroyed), 60000);
  queue->cancel_all();
  EXPECT_EQ(3, destroyed);
  blocker.release.Set();
  queue->wait_idle();  // Idle once the running task has ended.
  EXPECT_EQ(0, ran);
  // The queue goes on working afterwards.
  ASSERT_TRUE(queue->post_task_and_wait(Task([&] { ++ran; })));
  EXPECT_EQ(1, ran);
}

// An ordered queue whose wake-up reports wait at a gate, so that a test can
// act while a worker holds a wake-up entry that has left the pool.
class GatedOrderedQueue : public NBROrderedPooledTaskQueue {
 public:
  using NBROrderedPooledTaskQueue::NBROrderedPooledTaskQueue;
  void on_task_done(int64_t time_ms,
                    int64_t start_ms,
                    int64_t end_ms,
                    bool no_task) override {
    if (no_task) {
      wakeup_taken.Set();
      gate.Wait(kPooledQueueWaitMs);
    }
    NBROrderedPooledTaskQueue::on_task_done(time_ms, start_ms, end_ms, no_task);
  }
  rtc::Event wakeup_taken, gate;
};

TEST(NbrPooledTaskQueueTest, CancelAllWhileAWakeUpIsBeingDelivered) {
  NbrThreadPool pool(1);
  GatedOrderedQueue queue(&pool, "gated", 0, pool.clock());
  std::atomic<int> ran{0};
  // The wake-up of the due task is taken by the only worker and held.
  queue.post_delayed_task(Task([&] { ++ran; }), 0);
  ASSERT_TRUE(queue.wakeup_taken.Wait(kPooledQueueWaitMs));
  // This post submits the due task to the pool; the worker cannot run it.
  queue.post_task(Task([&] { ++ran; }));
  queue.cancel_all();
  queue.gate.Set();
  // The queue still works: a new task runs.
  rtc::Event later_ran;
  queue.post_task(Task([&] { later_ran.Set(); }));
  const bool later = later_ran.Wait(kPooledQueueWaitMs);
  if (!later)
    queue.cancel_all();  // So that the destructor does not wait for it.
  ASSERT_TRUE(later);
  queue.wait_idle();
  EXPECT_EQ(0, ran);
}

TEST(NbrPooledTaskQueueTest, LongWaitInThePoolIsReported) {
  auto clock = std::make_shared<ManualClock>();
  NbrThreadPool pool(1, clock);
  auto busy = CreateNbrPooledTaskQueue(&pool, "busy", 0, kNBRTaskQueueOrdered);
  auto late =
      CreateNbrPooledTaskQueue(&pool, "late_queue", 0, kNBRTaskQueueOrdered);
  ScopedLogCollector log;
  Blocker blocker;
  busy->post_task(blocker.MakeTask());
  ASSERT_TRUE(blocker.running.Wait(kPooledQueueWaitMs));
  late->post_task(Task([] {}));
  clock->AdvanceMs(150);
  blocker.release.Set();
  late->wait_idle();
  EXPECT_EQ(1, log.Count("late_queuecurrent task delay too big: 150"));
  EXPECT_FALSE(log.Contains("busycurrent task delay too big"));
}

TEST(NbrPooledTaskQueueTest, QuittingQueueRefusesPosts) {
  // The texts differ between the kinds; the name follows its literal.
  const struct {
    NBRTaskQueueType type;
    const char* post_error;
    const char* delayed_error;
  } cases[] = {
      {kNBRTaskQueueOrdered, "task queueq is quiting ",
       "task queueq is quiting "},
      {kNBRTaskQueueConcurrent, "task queue q is quiting ",
       "task queueq is quiting "},
  };
  NbrThreadPool pool(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto queue = CreateNbrPooledTaskQueue(&pool, "q", 0, c.type);
    queue->quit();
    std::atomic<int> destroyed{0};
    ScopedLogCollector log;
    EXPECT_FALSE(queue->post_task(Task(nullptr, &destroyed)));
    EXPECT_EQ(1, log.Count(c.post_error));
    EXPECT_FALSE(queue->post_delayed_task(Task(nullptr, &destroyed), 5));
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(c.post_error == std::string(c.delayed_error) ? 2 : 1,
              log.Count(c.delayed_error));
    queue->wait_idle();
  }
}

TEST(NbrPooledTaskQueueTest, StoppedPoolNeverLeavesTheQueueWaiting) {
  NbrThreadPool pool(1);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  Blocker blocker;
  std::atomic<int> ran{0}, destroyed{0};
  queue->post_task(blocker.MakeTask());
  ASSERT_TRUE(blocker.running.Wait(kPooledQueueWaitMs));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  std::thread stopper([&] { pool.Stop(); });
  while (pool.accepting())
    std::this_thread::yield();
  // Refused at once: its wake-up could never be delivered.
  EXPECT_FALSE(queue->post_delayed_task(Task([&] { ++ran; }, &destroyed), 10));
  EXPECT_FALSE(queue->post_task(Task([&] { ++ran; }, &destroyed)));
  blocker.release.Set();
  stopper.join();
  queue->wait_idle();  // The two pending entries were dropped.
  EXPECT_EQ(0, ran);
  EXPECT_EQ(4, destroyed);
  queue.reset();  // The destructor does not wait either.
}

TEST(NbrPooledTaskQueueTest, ConcurrentQueueCountsItsTasks) {
  NbrThreadPool pool(3);
  auto queue =
      CreateNbrPooledTaskQueue(&pool, "concurrent", 2, kNBRTaskQueueConcurrent);
  ASSERT_NE(nullptr, queue);
  EXPECT_EQ(kNBRTaskQueueConcurrent, queue->type());
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(queue->post_task(Task([&] { ++ran; })));
  ASSERT_TRUE(queue->post_delayed_task(Task([&] { ++ran; }), 10));
  queue->wait_idle();
  EXPECT_EQ(21, ran);
  std::atomic<int> destroyed{0};
  queue->post_delayed_task(Task([&] { ++ran; }, &destroyed), 60000);
  queue->cancel_all();
  EXPECT_EQ(1, destroyed);
  queue->wait_idle();
  EXPECT_EQ(0, queue->in_flight());
  EXPECT_TRUE(queue->set_thread_level(5));
  EXPECT_EQ(4, queue->priority());
  EXPECT_TRUE(queue->set_thread_level(9));
  EXPECT_EQ(1, queue->priority());
}

TEST(NbrPooledTaskQueueTest, InvalidTypeGivesNull) {
  NbrThreadPool pool(1);
  ScopedLogCollector log;
  EXPECT_EQ(nullptr, CreateNbrPooledTaskQueue(&pool, "bad", 0, 2));
  EXPECT_TRUE(log.Contains("invalid NBRTaskQueueType: 2"));
}

}  // namespace
}  // namespace nbr
