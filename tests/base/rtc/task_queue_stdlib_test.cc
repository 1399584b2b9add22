#include "base/rtc/task_queue_stdlib.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

constexpr int kWaitMs = 10000;

class FunctionTask : public QueuedTask {
 public:
  FunctionTask(std::function<void()> body, std::atomic<int>* destroyed = nullptr)
      : body_(std::move(body)), destroyed_(destroyed) {}
  ~FunctionTask() override {
    if (destroyed_)
      ++*destroyed_;
  }
  bool Run() override {
    body_();
    return true;
  }

 private:
  std::function<void()> body_;
  std::atomic<int>* destroyed_;
};

std::unique_ptr<QueuedTask> Task(std::function<void()> body,
                                 std::atomic<int>* destroyed = nullptr) {
  return std::make_unique<FunctionTask>(std::move(body), destroyed);
}

class OrderLog {
 public:
  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
  }
  std::vector<int> values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> values_;
};

TEST(RtcTaskQueueTest, RunsPostedTasksInOrderOnItsThread) {
  auto queue = RtcTaskQueue::Create("rtc_tq_order", RtcTaskQueue::kNormal);
  EXPECT_FALSE(queue->IsCurrent());
  EXPECT_EQ(nullptr, RtcTaskQueue::Current());
  OrderLog log;
  Event done;
  std::atomic<bool> on_queue{true};
  for (int i = 0; i < 50; ++i) {
    queue->PostTask(Task([&, i] {
      if (!queue->IsCurrent() || RtcTaskQueue::Current() != queue.get())
        on_queue = false;
      log.Add(i);
    }));
  }
  queue->PostTask(Task([&] { done.Set(); }));
  ASSERT_TRUE(done.Wait(kWaitMs));
  EXPECT_TRUE(on_queue);
  std::vector<int> values = log.values();
  ASSERT_EQ(50u, values.size());
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(i, values[i]);
}

TEST(RtcTaskQueueTest, DueDelayedTaskRunsBeforeALaterImmediateOne) {
  auto queue = RtcTaskQueue::Create("rtc_tq_delay0", RtcTaskQueue::kNormal);
  OrderLog log;
  Event block, done;
  // Hold the queue so that both posts are waiting when it looks.
  queue->PostTask(Task([&] { block.Wait(kWaitMs); }));
  queue->PostDelayedTask(Task([&] { log.Add(1); }), 0);
  queue->PostTask(Task([&] { log.Add(2); }));
  queue->PostTask(Task([&] { done.Set(); }));
  block.Set();
  ASSERT_TRUE(done.Wait(kWaitMs));
  EXPECT_EQ((std::vector<int>{1, 2}), log.values());
}

TEST(RtcTaskQueueTest, DelayedTasksByDueTimeThenPostingOrder) {
  auto queue = RtcTaskQueue::Create("rtc_tq_delayed", RtcTaskQueue::kLow);
  OrderLog log;
  Event done;
  std::atomic<int64_t> ran_at{0};
  const int64_t posted_at = TimeMillis();
  Event block;
  queue->PostTask(Task([&] { block.Wait(kWaitMs); }));
  queue->PostDelayedTask(Task([&] { log.Add(3); }), 60);
  queue->PostDelayedTask(Task([&] {
                           ran_at = TimeMillis();
                           log.Add(1);
                         }),
                         30);
  queue->PostDelayedTask(Task([&] { log.Add(2); }), 30);
  queue->PostDelayedTask(Task([&] { done.Set(); }), 61);
  block.Set();
  ASSERT_TRUE(done.Wait(kWaitMs));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), log.values());
  EXPECT_GE(ran_at - posted_at, 30);  // Never before its due time.
}

class SelfOwnedTask : public QueuedTask {
 public:
  SelfOwnedTask(Event* ran, std::atomic<int>* destroyed)
      : ran_(ran), destroyed_(destroyed) {}
  ~SelfOwnedTask() override { ++*destroyed_; }
  bool Run() override {
    ran_->Set();
    return false;  // The queue must not delete it.
  }

 private:
  Event* ran_;
  std::atomic<int>* destroyed_;
};

TEST(RtcTaskQueueTest, TaskReturningFalseIsNotDeleted) {
  auto queue = RtcTaskQueue::Create("rtc_tq_self", RtcTaskQueue::kNormal);
  std::atomic<int> destroyed{0};
  Event ran;
  auto* task = new SelfOwnedTask(&ran, &destroyed);
  queue->PostTask(std::unique_ptr<QueuedTask>(task));
  ASSERT_TRUE(ran.Wait(kWaitMs));
  queue.reset();
  EXPECT_EQ(0, destroyed);
  delete task;
  EXPECT_EQ(1, destroyed);
}

TEST(RtcTaskQueueTest, DestructionDestroysUnrunTasks) {
  std::atomic<int> destroyed{0};
  std::atomic<int> ran{0};
  auto queue = RtcTaskQueue::Create("rtc_tq_destroy", 7);  // 7: normal.
  Event started;
  queue->PostTask(Task([&] { started.Set(); }));
  ASSERT_TRUE(started.Wait(kWaitMs));
  for (int i = 0; i < 3; ++i)
    queue->PostDelayedTask(Task([&] { ++ran; }, &destroyed), 60000);
  queue.reset();  // Stops the thread; the undue tasks are dropped unrun.
  EXPECT_EQ(3, destroyed);
  EXPECT_EQ(0, ran);
}

TEST(RtcTaskQueueTest, PostTaskAndReply) {
  auto worker = RtcTaskQueue::Create("rtc_tq_worker", RtcTaskQueue::kNormal);
  auto reply_queue = RtcTaskQueue::Create("rtc_tq_reply", RtcTaskQueue::kNormal);
  Event done;
  std::atomic<bool> task_on_worker{false}, reply_on_reply{false};
  worker->PostTaskAndReply(
      Task([&] { task_on_worker = worker->IsCurrent(); }),
      Task([&] {
        reply_on_reply = reply_queue->IsCurrent();
        done.Set();
      }),
      reply_queue.get());
  ASSERT_TRUE(done.Wait(kWaitMs));
  EXPECT_TRUE(task_on_worker);
  EXPECT_TRUE(reply_on_reply);
}

TEST(RtcTaskQueueTest, PriorityChangesAreReported) {
  auto queue = RtcTaskQueue::Create("rtc_tq_prio", RtcTaskQueue::kNormal);
  EXPECT_TRUE(queue->SetPriority(kLowPriority));
  EXPECT_FALSE(queue->SetPriority(0));
  InitCocoaMultiThreading();
  InitCocoaMultiThreading();
}

}  // namespace
}  // namespace rtc
