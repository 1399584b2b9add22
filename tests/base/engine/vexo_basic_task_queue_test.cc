#include "base/engine/vexo_basic_task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/engine/sync_event.h"

namespace vexo {
namespace {

const SourceLocation kQueueTestHere("vexo_basic_task_queue_test", 1);
constexpr int64_t kMs = 1000000;
constexpr int64_t kLong = 3600 * 1000 * kMs;  // Never due during a test.

class TaskQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = std::make_shared<TaskQueue>(-1, "test_queue");
    queue_->Start();
  }
  void TearDown() override { queue_.reset(); }

  // Blocks the queue thread until the returned promise is fulfilled.
  std::shared_ptr<std::promise<void>> BlockQueue() {
    auto release = std::make_shared<std::promise<void>>();
    std::promise<void> entered;
    std::shared_future<void> gate = release->get_future().share();
    queue_->PostTask(kQueueTestHere, [&entered, gate] {
      entered.set_value();
      gate.wait();
    });
    entered.get_future().wait();
    return release;
  }

  void Record(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    order_.push_back(s);
  }
  std::vector<std::string> Order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }
  // Waits until every task posted so far has run.
  void Drain() {
    ASSERT_TRUE(queue_->PostTaskAndWait(kQueueTestHere, [] {}));
  }

  std::shared_ptr<TaskQueue> queue_;
  std::mutex mutex_;
  std::vector<std::string> order_;
};

TEST(TaskQueueNameTest, DefaultNames) {
  EXPECT_EQ("TaskQueue 18446744073709551615", TaskQueue(-1).name());
  TaskQueue seven(7);
  EXPECT_EQ("TaskQueue 7", seven.name());
  EXPECT_EQ(7, seven.id());
  TaskQueue own(-1, "named");
  EXPECT_EQ("named", own.name());
  EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<intptr_t>(&own)), own.id());
}

TEST(TaskQueueNameTest, NotStartedQueueDropsTasks) {
  auto queue = std::make_shared<TaskQueue>(-1, "never_started");
  EXPECT_FALSE(queue->IsStarted());
  bool ran = false;
  queue->PostTask(kQueueTestHere, [&] { ran = true; });
  EXPECT_FALSE(queue->PostTaskAndWait(kQueueTestHere, [&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(0, queue->PendingCount());
  queue->Stop(false);  // Returns at once: the thread never started.
}

TEST_F(TaskQueueTest, UrgentRunsBeforeWaitingTasks) {
  auto release = BlockQueue();
  queue_->PostTask(kQueueTestHere, [this] { Record("a"); });
  queue_->PostTask(kQueueTestHere, [this] { Record("b"); });
  queue_->PostUrgentTask(kQueueTestHere, [this] { Record("urgent"); });
  EXPECT_EQ(3, queue_->PendingCount());
  release->set_value();
  Drain();
  EXPECT_EQ((std::vector<std::string>{"urgent", "a", "b"}), Order());
}

TEST_F(TaskQueueTest, DueDelayedTasksRunBeforeReadyOnesNewestFirst) {
  auto release = BlockQueue();
  queue_->PostTask(kQueueTestHere, [this] { Record("ready"); });
  // All are due; with equal due times the later post runs first, and
  // otherwise the earlier due time goes first.
  const int64_t due = SteadyNowNs() - 1000 * kMs;
  queue_->PostDelayedTaskAtForTesting(
      kQueueTestHere, due, [this] { Record("d1"); }, 1);
  queue_->PostDelayedTaskAtForTesting(
      kQueueTestHere, due, [this] { Record("d2"); }, 2);
  queue_->PostDelayedTaskAtForTesting(
      kQueueTestHere, due - 1, [this] { Record("early"); }, 3);
  release->set_value();
  Drain();
  EXPECT_EQ((std::vector<std::string>{"early", "d2", "d1", "ready"}), Order());
}

TEST_F(TaskQueueTest, DelayedTaskRunsAfterItsDelay) {
  std::promise<void> done;
  queue_->PostDelayedTask(
      kQueueTestHere, 20 * kMs, [&] { done.set_value(); },
      TaskQueue::NextTaskId());
  EXPECT_EQ(std::future_status::ready,
            done.get_future().wait_for(std::chrono::seconds(30)));
}

TEST_F(TaskQueueTest, CancelRemovesPendingDelayedTasks) {
  std::atomic<int> runs{0};
  const int64_t id = TaskQueue::NextTaskId();
  queue_->PostDelayedTask(
      kQueueTestHere, 30 * kMs, [&] { runs += 1; }, id);
  queue_->PostDelayedTask(
      kQueueTestHere, kLong, [&] { runs += 10; }, id + 1000);
  queue_->CancelTask(id);
  queue_->CancelTask(id + 5000);  // Not pending: changes nothing.
  // A later delayed task proves the cancelled one's due time has passed.
  std::promise<void> later;
  queue_->PostDelayedTask(
      kQueueTestHere, 60 * kMs, [&] { later.set_value(); }, -7);
  later.get_future().wait();
  EXPECT_EQ(0, runs.load());
  queue_->CancelTask(-1);
  queue_->Stop(false);
  EXPECT_EQ(0, runs.load());
}

TEST_F(TaskQueueTest, CancelThenPostWithEarlierDueTimeIsServed) {
  // The loop waits for the earliest due time it saw; replacing that task by
  // an earlier one (same number of delayed tasks) must wake it.
  queue_->PostDelayedTask(
      kQueueTestHere, kLong, [] {}, 41);
  Drain();  // The loop now waits for the long task.
  queue_->CancelTask(41);
  std::promise<void> done;
  queue_->PostDelayedTask(
      kQueueTestHere, 5 * kMs, [&] { done.set_value(); }, 42);
  EXPECT_EQ(std::future_status::ready,
            done.get_future().wait_for(std::chrono::seconds(30)));
}

TEST_F(TaskQueueTest, CancelOnlyFirstTaskWithId) {
  std::atomic<int> runs{0};
  const int64_t id = TaskQueue::NextTaskId();
  queue_->PostDelayedTask(
      kQueueTestHere, 10 * kMs, [&] { runs += 1; }, id);
  queue_->PostDelayedTask(
      kQueueTestHere, 20 * kMs, [&] { runs += 2; }, id);
  queue_->CancelTask(id);
  std::promise<void> later;
  queue_->PostDelayedTask(
      kQueueTestHere, 50 * kMs, [&] { later.set_value(); }, -7);
  later.get_future().wait();
  EXPECT_EQ(2, runs.load());
}

TEST_F(TaskQueueTest, PostTaskAndWaitFromOwnThreadRunsInline) {
  bool inner_ran = false;
  bool ok = queue_->PostTaskAndWait(kQueueTestHere, [&] {
    EXPECT_TRUE(queue_->IsCurrent());
    // Would deadlock if it were posted and waited for.
    EXPECT_TRUE(
        queue_->PostTaskAndWait(kQueueTestHere, [&] { inner_ran = true; }));
    EXPECT_TRUE(inner_ran);
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(inner_ran);
  EXPECT_FALSE(queue_->IsCurrent());
}

TEST_F(TaskQueueTest, PostTaskAndWaitOnStoppedQueueReportsNotRun) {
  queue_->Stop(false);
  bool ran = false;
  EXPECT_FALSE(queue_->PostTaskAndWait(kQueueTestHere, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST_F(TaskQueueTest, PostTaskAndWaitReleasedWhenTaskIsDropped) {
  auto release = BlockQueue();
  std::atomic<bool> ran{false};
  std::promise<bool> waited;
  std::thread waiter([&] {
    waited.set_value(
        queue_->PostTaskAndWait(kQueueTestHere, [&] { ran = true; }));
  });
  // Wait until the wrapper is queued behind the blocking task, then drop it.
  while (queue_->PendingCount() == 0)
    std::this_thread::yield();
  queue_->ClearTasks();
  EXPECT_FALSE(waited.get_future().get());
  waiter.join();
  release->set_value();
  Drain();
  EXPECT_FALSE(ran);
}

TEST_F(TaskQueueTest, QuitRunsReadyTasksDropsDelayedAndNewPosts) {
  auto release = BlockQueue();
  std::atomic<int> ready_runs{0};
  std::atomic<bool> delayed_ran{false};
  queue_->PostTask(kQueueTestHere, [&] { ++ready_runs; });
  queue_->PostTask(kQueueTestHere, [&] { ++ready_runs; });
  queue_->PostDelayedTask(
      kQueueTestHere, 0, [&] { delayed_ran = true; }, 3);
  queue_->Quit();
  EXPECT_FALSE(queue_->IsStarted());
  queue_->PostTask(kQueueTestHere, [&] { ready_runs += 100; });
  release->set_value();
  queue_->Stop(false);  // Waits for the thread to leave its loop.
  EXPECT_FALSE(queue_->IsThreadRunning());
  EXPECT_EQ(2, ready_runs.load());
  EXPECT_FALSE(delayed_ran);
}

TEST_F(TaskQueueTest, StopWithDropWaitsForRunningTaskOnly) {
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> running_done{false};
  std::atomic<int> later_runs{0};
  queue_->PostTask(kQueueTestHere, [&] {
    entered.set_value();
    release.get_future().wait();
    running_done = true;
  });
  queue_->PostTask(kQueueTestHere, [&] { ++later_runs; });
  queue_->PostTask(kQueueTestHere, [&] { ++later_runs; });
  entered.get_future().wait();
  std::thread stopper([&] { queue_->Stop(true); });
  // The stopper drops the queued tasks before it waits for the running one.
  while (queue_->PendingCount() != 0)
    std::this_thread::yield();
  release.set_value();
  stopper.join();
  EXPECT_TRUE(running_done);
  EXPECT_EQ(0, later_runs.load());
  EXPECT_FALSE(queue_->IsThreadRunning());
}

TEST_F(TaskQueueTest, StopFromOwnThreadDoesNotWait) {
  std::atomic<int> later_runs{0};
  queue_->PostTask(kQueueTestHere, [this] { queue_->Stop(false); });
  queue_->PostTask(kQueueTestHere, [&] { ++later_runs; });
  // The thread leaves its loop after the stopping task.
  while (queue_->IsThreadRunning())
    std::this_thread::yield();
  EXPECT_EQ(0, later_runs.load());
}

// A thread-local object whose destructor takes a while, as a graphics
// driver's per-thread state does.
struct SlowThreadExit {
  std::atomic<bool>* done = nullptr;
  ~SlowThreadExit() {
    for (int i = 0; i < 20000; ++i)
      std::this_thread::yield();
    if (done)
      done->store(true);
  }
};
thread_local SlowThreadExit g_slow_thread_exit;

// Stop() returns only once the thread has ended, its thread-local
// destructors included: a process may exit right after it.
TEST_F(TaskQueueTest, StopWaitsForTheThreadsLocalCleanUp) {
  std::atomic<bool> done{false};
  ASSERT_TRUE(queue_->PostTaskAndWait(
      kQueueTestHere, [&done] { g_slow_thread_exit.done = &done; }));
  queue_->Stop(false);
  EXPECT_TRUE(done.load());
}

// A queue stopped by its own task starts again; the next Stop() from
// outside waits for the new thread.
TEST_F(TaskQueueTest, RestartsAfterStoppingItself) {
  queue_->PostTask(kQueueTestHere, [this] { queue_->Stop(false); });
  while (queue_->IsThreadRunning())
    std::this_thread::yield();
  queue_->Start();
  std::atomic<bool> done{false};
  ASSERT_TRUE(queue_->PostTaskAndWait(
      kQueueTestHere, [&done] { g_slow_thread_exit.done = &done; }));
  queue_->Stop(false);
  EXPECT_TRUE(done.load());
}

TEST_F(TaskQueueTest, DestroyedByItsOwnTask) {
  std::promise<void> destroyed;
  TaskQueue* raw = queue_.get();
  std::shared_ptr<TaskQueue> owner = std::move(queue_);
  struct Notifier {
    std::promise<void>* p;
    ~Notifier() { p->set_value(); }
  };
  auto notifier = std::make_shared<Notifier>();
  notifier->p = &destroyed;
  raw->PostTask(kQueueTestHere,
                [owner_holder = std::make_shared<std::shared_ptr<TaskQueue>>(
                     std::move(owner)),
                 notifier]() mutable {
                  // The last owner goes inside the queue's own task.
                  owner_holder->reset();
                });
  notifier.reset();
  EXPECT_EQ(std::future_status::ready,
            destroyed.get_future().wait_for(std::chrono::seconds(30)));
}

TEST_F(TaskQueueTest, CurrentQueueIdOnAndOffQueueThread) {
  EXPECT_EQ(-1, TaskQueue::CurrentQueueId());
  EXPECT_FALSE(TaskQueue::IsCurrentQueue(-1));
  int64_t seen = 0;
  bool any = false;
  bool mine = false;
  std::shared_ptr<TaskQueueStats> stats;
  queue_->SetEngineId(77);
  queue_->PostTaskAndWait(kQueueTestHere, [&] {
    seen = TaskQueue::CurrentQueueId();
    any = TaskQueue::IsCurrentQueue(-1);
    mine = TaskQueue::IsCurrentQueue(queue_->id());
    stats = TaskQueue::CurrentStats().lock();
  });
  EXPECT_EQ(queue_->id(), seen);
  EXPECT_TRUE(any);
  EXPECT_TRUE(mine);
  ASSERT_TRUE(stats);
  EXPECT_EQ(77, stats->engine_id());
  EXPECT_FALSE(FindTaskQueueStats(queue_->id()).expired());

  const int64_t id = queue_->id();
  queue_->Stop(false);
  EXPECT_TRUE(FindTaskQueueStats(id).expired());
}

TEST_F(TaskQueueTest, QueueCreatedOnEngineQueueInheritsEngineTag) {
  queue_->SetEngineId(5);
  std::shared_ptr<TaskQueue> child;
  queue_->PostTaskAndWait(kQueueTestHere, [&] {
    child = std::make_shared<TaskQueue>(-1, "child");
    EXPECT_EQ(5, TaskQueue::CurrentEngineId());
  });
  EXPECT_EQ(5, child->engine_id());
  EXPECT_EQ(0, TaskQueue::CurrentEngineId());
}

TEST_F(TaskQueueTest, StatisticsCountPostsAndRuns) {
  auto stats = queue_->stats();
  stats->TakeSnapshot();
  for (int i = 0; i < 3; ++i)
    queue_->PostTask(kQueueTestHere, [] {});
  Drain();
  TaskQueueStatsSnapshot snapshot = stats->TakeSnapshot();
  EXPECT_EQ(4, snapshot.period.posted_count);
  EXPECT_EQ(4, snapshot.period.started_count);
  // A blocking post returns only after its task's finish is recorded.
  EXPECT_EQ(4, snapshot.period.finished_count);
}

TEST_F(TaskQueueTest, SetPriorityAndNameRecordValues) {
  EXPECT_EQ(2, queue_->priority());
  EXPECT_TRUE(queue_->SetPriority(4));
  EXPECT_EQ(4, queue_->priority());
  queue_->SetName("renamed");
  EXPECT_EQ("renamed", queue_->name());
  std::string thread_name;
  queue_->PostTaskAndWait(kQueueTestHere, [&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
    thread_name = buffer;
  });
  EXPECT_EQ("renamed", thread_name);
}

TEST_F(TaskQueueTest, EmptyTasksAreIgnored) {
  queue_->PostTask(kQueueTestHere, nullptr);
  queue_->PostUrgentTask(kQueueTestHere, nullptr);
  queue_->PostDelayedTask(kQueueTestHere, 0, nullptr, 1);
  EXPECT_FALSE(queue_->PostTaskAndWait(kQueueTestHere, nullptr));
  Drain();
}

TEST_F(TaskQueueTest, TaskDestructorMayPostToTheQueue) {
  // A dropped task whose destructor posts must not deadlock the queue, and
  // what it posted still runs.
  struct PostOnDestroy {
    std::weak_ptr<TaskQueue> queue;
    std::atomic<int>* posted_ran;
    ~PostOnDestroy() {
      if (auto q = queue.lock()) {
        std::atomic<int>* ran = posted_ran;
        q->PostTask(kQueueTestHere, [ran] { ++*ran; });
      }
    }
  };
  std::atomic<int> posted_ran{0};
  auto release = BlockQueue();
  auto holder = std::make_shared<PostOnDestroy>();
  holder->queue = queue_;
  holder->posted_ran = &posted_ran;
  std::weak_ptr<PostOnDestroy> watch = holder;
  queue_->PostTask(kQueueTestHere, [holder] {});
  queue_->PostDelayedTask(
      kQueueTestHere, kLong, [holder] {}, 9);
  holder.reset();
  queue_->CancelTask(9);
  queue_->ClearTasks();
  EXPECT_TRUE(watch.expired());  // Both copies were dropped.
  release->set_value();
  Drain();
  EXPECT_EQ(1, posted_ran.load());
}

TEST_F(TaskQueueTest, HugeDelayNeverComesDue) {
  // A delay near the largest value must not wrap around into the past.
  std::atomic<int> runs{0};
  queue_->PostDelayedTask(
      kQueueTestHere, std::numeric_limits<int64_t>::max(), [&] { ++runs; }, 61);
  queue_->PostDelayedTask(
      kQueueTestHere, std::numeric_limits<int64_t>::max() - 1, [&] { ++runs; },
      62);
  std::promise<void> later;
  queue_->PostDelayedTask(
      kQueueTestHere, 20 * kMs, [&] { later.set_value(); }, 63);
  later.get_future().wait();
  Drain();
  EXPECT_EQ(0, runs.load());
  queue_->CancelTask(-1);
}

TEST_F(TaskQueueTest, IsThreadRunningFromItsOwnTask) {
  // The queue thread holds the run mutex itself: asking from a task must
  // not try to take it again.
  bool running = false;
  ASSERT_TRUE(queue_->PostTaskAndWait(
      kQueueTestHere, [&] { running = queue_->IsThreadRunning(); }));
  EXPECT_TRUE(running);
  EXPECT_TRUE(queue_->IsThreadRunning());
}

// Several posting threads at once: every post is counted, started and
// finished once, and no task starts before it was posted.
TEST_F(TaskQueueTest, StatisticsCountEveryTaskOfConcurrentPosters) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i)
        queue_->PostTask(kQueueTestHere, [&ran] { ran.fetch_add(1); });
    });
  }
  for (std::thread& poster : posters)
    poster.join();
  ASSERT_TRUE(queue_->PostTaskAndWait(kQueueTestHere, [] {}));
  EXPECT_EQ(kThreads * kPerThread, ran.load());
  TaskQueueStatsSnapshot snapshot = queue_->stats()->TakeSnapshot();
  EXPECT_EQ(kThreads * kPerThread + 1, snapshot.period.posted_count);
  EXPECT_EQ(kThreads * kPerThread + 1, snapshot.period.started_count);
  EXPECT_EQ(kThreads * kPerThread + 1, snapshot.period.finished_count);
  EXPECT_GE(snapshot.period.wait_total_ms, 0);
  EXPECT_GE(snapshot.period.wait_max_ms, 0);
  EXPECT_GE(snapshot.period.last_started_task.started,
            snapshot.period.last_started_task.posted);
}

// The task of a blocking post is destroyed on the queue thread after it ran,
// before the caller returns.
TEST_F(TaskQueueTest, PostTaskAndWaitDestroysTheTaskOnTheQueueBeforeReturning) {
  struct Marker {
    explicit Marker(std::thread::id* where) : destroyed_on(where) {}
    ~Marker() { *destroyed_on = std::this_thread::get_id(); }
    std::thread::id* destroyed_on;
  };
  std::thread::id destroyed_on;
  std::thread::id queue_thread;
  auto marker = std::make_shared<Marker>(&destroyed_on);
  ASSERT_TRUE(queue_->PostTaskAndWait(
      kQueueTestHere, [marker = std::move(marker), &queue_thread] {
        queue_thread = std::this_thread::get_id();
      }));
  EXPECT_EQ(queue_thread, destroyed_on);
  EXPECT_NE(std::this_thread::get_id(), destroyed_on);
}

// Tasks the queue thread has already taken over from the ready list (all
// that were waiting when it last looked) still give way: a front post made
// meanwhile runs next (newest first), a delayed task that has come due runs
// before the rest, and ordinary posts run after them.
TEST_F(TaskQueueTest, FrontPostsAndDueTasksOvertakeTasksAlreadyTakenOver) {
  auto release = BlockQueue();
  for (int i = 1; i <= 4; ++i) {
    queue_->PostTask(kQueueTestHere, [this, i] {
      Record("t" + std::to_string(i));
      if (i == 1) {
        queue_->PostTask(kQueueTestHere, [this] { Record("late"); });
        queue_->PostUrgentTask(kQueueTestHere, [this] { Record("u1"); });
        queue_->PostUrgentTask(kQueueTestHere, [this] { Record("u2"); });
      } else if (i == 2) {
        queue_->PostDelayedTask(
            kQueueTestHere, 0, [this] { Record("due"); }, 70);
      }
    });
  }
  EXPECT_EQ(4, queue_->PendingCount());
  release->set_value();
  // The first wait may be queued before t1 posts "late" (then it runs ahead
  // of it); the second is posted once t1 has run, so it comes after "late".
  Drain();
  Drain();
  EXPECT_EQ((std::vector<std::string>{"t1", "u2", "u1", "t2", "due", "t3", "t4",
                                      "late"}),
            Order());
}

// Each poster's tasks run in its own posting order, whatever the others do
// at the same time; front posts are counted like the others.
TEST_F(TaskQueueTest, ConcurrentPostersKeepTheirOwnOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 3000;
  std::vector<int> next(kThreads, 0);
  std::atomic<int> out_of_order{0};
  std::atomic<int> urgent_runs{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Only the queue thread touches `next`.
        queue_->PostTask(kQueueTestHere, [&, t, i] {
          if (next[t] != i)
            ++out_of_order;
          next[t] = i + 1;
        });
        if (i % 100 == 0)
          queue_->PostUrgentTask(kQueueTestHere, [&] { ++urgent_runs; });
      }
    });
  }
  for (std::thread& poster : posters)
    poster.join();
  Drain();
  EXPECT_EQ(0, out_of_order.load());
  EXPECT_EQ(kThreads * kPerThread / 100, urgent_runs.load());
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(kPerThread, next[t]);
}

// Stop with dropping, called while a task runs, destroys every task behind
// it, those the queue thread had taken over included, before it returns;
// their blocked callers are released with false.
TEST_F(TaskQueueTest, StopWithDropDestroysTasksTakenOverBeforeReturning) {
  auto first = BlockQueue();
  std::promise<void> entered;
  std::promise<void> release;
  queue_->PostTask(kQueueTestHere, [&] {
    entered.set_value();
    release.get_future().wait();
  });
  std::atomic<int> later_runs{0};
  auto watched = std::make_shared<int>(0);
  std::weak_ptr<int> watch = watched;
  for (int i = 0; i < 5; ++i)
    queue_->PostTask(kQueueTestHere, [&, watched] { ++later_runs; });
  watched.reset();
  std::promise<bool> waited;
  std::thread waiter([&] {
    waited.set_value(
        queue_->PostTaskAndWait(kQueueTestHere, [&] { ++later_runs; }));
  });
  while (queue_->PendingCount() != 7)
    std::this_thread::yield();
  // The queue thread takes all seven over at once and blocks in the first.
  first->set_value();
  entered.get_future().wait();
  EXPECT_EQ(6, queue_->PendingCount());
  std::thread stopper([&] { queue_->Stop(true); });
  EXPECT_FALSE(waited.get_future().get());
  EXPECT_TRUE(watch.expired());
  release.set_value();
  stopper.join();
  waiter.join();
  EXPECT_EQ(0, later_runs.load());
  EXPECT_EQ(0, queue_->PendingCount());
}

// ClearTasks drops the tasks the queue thread has taken over at once, on the
// calling thread; the queue keeps running.
TEST_F(TaskQueueTest, ClearTasksDropsTasksTakenOverAtOnce) {
  auto first = BlockQueue();
  std::promise<void> entered;
  std::promise<void> release;
  queue_->PostTask(kQueueTestHere, [&] {
    entered.set_value();
    release.get_future().wait();
  });
  std::atomic<int> later_runs{0};
  auto watched = std::make_shared<int>(0);
  std::weak_ptr<int> watch = watched;
  for (int i = 0; i < 3; ++i)
    queue_->PostTask(kQueueTestHere, [&, watched] { ++later_runs; });
  watched.reset();
  first->set_value();
  entered.get_future().wait();
  EXPECT_EQ(3, queue_->PendingCount());
  queue_->ClearTasks();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(0, queue_->PendingCount());
  release.set_value();
  Drain();
  EXPECT_EQ(0, later_runs.load());
}

// Many threads wait on the queue at once; each returns after its own task
// ran, and the statistics count every one of them.
TEST_F(TaskQueueTest, BlockingPostsFromManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  auto stats = queue_->stats();
  stats->TakeSnapshot();
  std::atomic<int> ran{0};
  std::atomic<int> false_results{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < kThreads; ++t) {
    waiters.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        int mine = 0;
        if (!queue_->PostTaskAndWait(kQueueTestHere,
                                     [&] {
                                       ++mine;
                                       ++ran;
                                     }) ||
            mine != 1) {
          ++false_results;
        }
      }
    });
  }
  for (std::thread& waiter : waiters)
    waiter.join();
  EXPECT_EQ(0, false_results.load());
  EXPECT_EQ(kThreads * kPerThread, ran.load());
  TaskQueueStatsSnapshot snapshot = stats->TakeSnapshot();
  EXPECT_EQ(kThreads * kPerThread, snapshot.period.posted_count);
  EXPECT_EQ(kThreads * kPerThread, snapshot.period.started_count);
  EXPECT_EQ(kThreads * kPerThread, snapshot.period.finished_count);
}

// Blocking posts racing with a stop all return: true exactly for the tasks
// that ran, false for those refused or dropped.
TEST_F(TaskQueueTest, BlockingPostsRacingWithStopAllReturn) {
  constexpr int kThreads = 6;
  std::atomic<int> ran{0};
  std::atomic<int> true_results{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> waiters;
  for (int t = 0; t < kThreads; ++t) {
    waiters.emplace_back([&] {
      while (!stop.load()) {
        if (queue_->PostTaskAndWait(kQueueTestHere, [&] { ++ran; }))
          ++true_results;
      }
      // Once stopped, every further call returns at once.
      EXPECT_FALSE(queue_->PostTaskAndWait(kQueueTestHere, [&] { ++ran; }));
    });
  }
  while (ran.load() < 200)
    std::this_thread::yield();
  queue_->Stop(true);
  stop = true;
  for (std::thread& waiter : waiters)
    waiter.join();
  EXPECT_EQ(ran.load(), true_results.load());
}

// Posts that are refused are not counted as posted.
TEST_F(TaskQueueTest, StatisticsCountOnlyQueuedPosts) {
  auto stats = queue_->stats();
  queue_->Stop(false);
  stats->TakeSnapshot();
  queue_->PostTask(kQueueTestHere, [] {});
  queue_->PostUrgentTask(kQueueTestHere, [] {});
  EXPECT_FALSE(queue_->PostTaskAndWait(kQueueTestHere, [] {}));
  EXPECT_EQ(0, stats->TakeSnapshot().period.posted_count);
}

// The last owner of the queue may sit in the function of a blocking post:
// the call returns true and the queue goes on its own thread.
TEST_F(TaskQueueTest, BlockingPostWhoseTaskHoldsTheLastOwner) {
  std::weak_ptr<TaskQueue> watch = queue_;
  TaskQueue* raw = queue_.get();
  std::shared_ptr<TaskQueue> owner = std::move(queue_);
  EXPECT_TRUE(
      raw->PostTaskAndWait(kQueueTestHere, [owner = std::move(owner)] {}));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vexo
