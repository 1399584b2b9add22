#include "base/media/nbr_pooled_task_queue.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/media/nbr_thread_pool.h"
#include "base/rtc/event.h"
#include "base/rtc/logging.h"
#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_tasks.h"

namespace nbr {
namespace {

using testing_tasks::ManualClock;
using testing_tasks::OrderLog;
using testing_tasks::Task;

constexpr int kWaitMs = 10000;

class CollectingSink : public ::rtc::LogSink {
 public:
  using ::rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos)
        return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(NbrPooledTaskQueueTest, OrderedTasksRunInOrderOneAtATime) {
  NbrThreadPool pool(3);
  auto queue = CreateNbrPooledTaskQueue(&pool, "RTC_VID_DEC", 1, kNBRTaskQueueOrdered);
  ASSERT_NE(nullptr, queue);
  EXPECT_EQ(kNBRTaskQueueOrdered, queue->type());
  EXPECT_EQ(1, queue->priority());
  // Another queue keeps the pool busy enough to grow.
  auto other = CreateNbrPooledTaskQueue(&pool, "other", 0, kNBRTaskQueueConcurrent);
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
  auto queue = CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  OrderLog log;
  rtc::Event delayed_ran;
  ASSERT_TRUE(queue->post_delayed_task(Task([&] {
                                         log.Add(1);
                                         delayed_ran.Set();
                                       }),
                                       50));
  ASSERT_TRUE(queue->post_task(Task([&] { log.Add(0); })));
  ASSERT_TRUE(delayed_ran.Wait(kWaitMs));
  queue->post_task(Task([&] { log.Add(2); }));
  queue->wait_idle();
  EXPECT_EQ((std::vector<int>{0, 1, 2}), log.values());
}

TEST(NbrPooledTaskQueueTest, DueDelayedEntryGoesBeforeYoungerPendingOnes) {
  auto clock = std::make_shared<ManualClock>();
  NbrThreadPool pool(1, clock);
  auto queue = CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  OrderLog log;
  rtc::Event running, release;
  queue->post_task(Task([&] {
    running.Set();
    release.Wait(kWaitMs);
  }));
  ASSERT_TRUE(running.Wait(kWaitMs));
  queue->post_delayed_task(Task([&] { log.Add(1); }), 0);  // Due at once.
  queue->post_task(Task([&] { log.Add(2); }));
  release.Set();
  queue->wait_idle();
  EXPECT_EQ((std::vector<int>{1, 2}), log.values());
}

TEST(NbrPooledTaskQueueTest, PostAndWaitWaitsForTheWholeQueue) {
  NbrThreadPool pool(2);
  auto queue = CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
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
  auto queue = CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  rtc::Event running, release;
  std::atomic<int> ran{0}, destroyed{0};
  queue->post_task(Task([&] {
    running.Set();
    release.Wait(kWaitMs);
  }));
  ASSERT_TRUE(running.Wait(kWaitMs));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  queue->post_delayed_task(Task([&] { ++ran; }, &destroyed), 60000);
  queue->cancel_all();
  EXPECT_EQ(3, destroyed);
  release.Set();
  queue->wait_idle();  // Idle once the running task has ended.
  EXPECT_EQ(0, ran);
  // The queue goes on working afterwards.
  ASSERT_TRUE(queue->post_task_and_wait(Task([&] { ++ran; })));
  EXPECT_EQ(1, ran);
}

TEST(NbrPooledTaskQueueTest, LongWaitInThePoolIsReported) {
  auto clock = std::make_shared<ManualClock>();
  NbrThreadPool pool(1, clock);
  auto busy = CreateNbrPooledTaskQueue(&pool, "busy", 0, kNBRTaskQueueOrdered);
  auto late = CreateNbrPooledTaskQueue(&pool, "late_queue", 0, kNBRTaskQueueOrdered);
  CollectingSink sink;
  ::rtc::LogMessage::AddLogToStream(&sink, ::rtc::LS_INFO);
  rtc::Event running, release;
  busy->post_task(Task([&] {
    running.Set();
    release.Wait(kWaitMs);
  }));
  ASSERT_TRUE(running.Wait(kWaitMs));
  late->post_task(Task([] {}));
  clock->AdvanceMs(150);
  release.Set();
  late->wait_idle();
  ::rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_TRUE(sink.Contains("late_queuecurrent task delay too big: 150"));
}

TEST(NbrPooledTaskQueueTest, QuittingQueueRefusesPosts) {
  NbrThreadPool pool(1);
  auto queue = CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  queue->quit();
  std::atomic<int> destroyed{0};
  EXPECT_FALSE(queue->post_task(Task(nullptr, &destroyed)));
  EXPECT_FALSE(queue->post_delayed_task(Task(nullptr, &destroyed), 5));
  EXPECT_EQ(2, destroyed);
  queue->wait_idle();
}

TEST(NbrPooledTaskQueueTest, StoppedPoolNeverLeavesTheQueueWaiting) {
  NbrThreadPool pool(1);
  auto queue = CreateNbrPooledTaskQueue(&pool, "ordered", 0, kNBRTaskQueueOrdered);
  rtc::Event running, release;
  std::atomic<int> ran{0}, destroyed{0};
  queue->post_task(Task([&] {
    running.Set();
    release.Wait(kWaitMs);
  }));
  ASSERT_TRUE(running.Wait(kWaitMs));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  queue->post_task(Task([&] { ++ran; }, &destroyed));
  std::thread stopper([&] { pool.Stop(); });
  while (pool.accepting())
    std::this_thread::yield();
  // Refused at once: its wake-up could never be delivered.
  EXPECT_FALSE(queue->post_delayed_task(Task([&] { ++ran; }, &destroyed), 10));
  EXPECT_FALSE(queue->post_task(Task([&] { ++ran; }, &destroyed)));
  release.Set();
  stopper.join();
  queue->wait_idle();  // The two pending entries were dropped.
  EXPECT_EQ(0, ran);
  EXPECT_EQ(4, destroyed);
  queue.reset();  // The destructor does not wait either.
}

TEST(NbrPooledTaskQueueTest, ConcurrentQueueCountsItsTasks) {
  NbrThreadPool pool(3);
  auto queue = CreateNbrPooledTaskQueue(&pool, "concurrent", 2, kNBRTaskQueueConcurrent);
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
  CollectingSink sink;
  ::rtc::LogMessage::AddLogToStream(&sink, ::rtc::LS_INFO);
  EXPECT_EQ(nullptr, CreateNbrPooledTaskQueue(&pool, "bad", 0, 2));
  ::rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_TRUE(sink.Contains("invalid NBRTaskQueueType: 2"));
}

}  // namespace
}  // namespace nbr
