#include "base/rtc/task_queue_stdlib.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
  FunctionTask(std::function<void()> body,
               std::atomic<int>* destroyed = nullptr)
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
  auto reply_queue =
      RtcTaskQueue::Create("rtc_tq_reply", RtcTaskQueue::kNormal);
  Event done;
  std::atomic<bool> task_on_worker{false}, reply_on_reply{false};
  worker->PostTaskAndReply(Task([&] { task_on_worker = worker->IsCurrent(); }),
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

// The nice value the queue's thread runs at, read on that thread.
int NiceOfQueueThread(RtcTaskQueue* queue) {
  std::atomic<int> nice_value{100};
  Event done;
  queue->PostTask(Task([&] {
    nice_value =
        getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    done.Set();
  }));
  EXPECT_TRUE(done.Wait(kWaitMs));
  return nice_value;
}

TEST(RtcTaskQueueTest, CreationPriorityMapsToThreadLevels) {
  auto normal = RtcTaskQueue::Create("rtc_tq_normal", RtcTaskQueue::kNormal);
  const int normal_nice = NiceOfQueueThread(normal.get());
  // Low runs at level 1 (nice 10); lowering needs no privilege.
  auto low = RtcTaskQueue::Create("rtc_tq_low", RtcTaskQueue::kLow);
  EXPECT_EQ(10, NiceOfQueueThread(low.get()));
  // Any other value is normal.
  for (int priority : {7, -1, 3}) {
    auto other = RtcTaskQueue::Create("rtc_tq_other", priority);
    EXPECT_EQ(normal_nice, NiceOfQueueThread(other.get())) << priority;
  }
}

TEST(RtcTaskQueueTest, CurrentIsNullOffQueueThreads) {
  EXPECT_EQ(nullptr, RtcTaskQueue::Current());
  std::atomic<RtcTaskQueue*> seen{nullptr};
  Event done;
  PlatformThread thread(
      [&] {
        seen = RtcTaskQueue::Current();
        done.Set();
      },
      "rtc_tq_plain");
  thread.Start();
  ASSERT_TRUE(done.Wait(kWaitMs));
  thread.Stop();
  EXPECT_EQ(nullptr, seen.load());
}

// Exit codes of the child below.
constexpr int kChildOk = 0;
constexpr int kChildCannotLimit = 3;

// Takes away the right to start threads: with no more threads allowed for its
// user, pthread_create fails with EAGAIN. Root is exempt from that limit, so
// the process gives up root first. Only system calls: safe after fork().
bool LimitThreadsToNone() {
  const rlimit none{0, 0};
  return !(getuid() == 0 && setuid(65534) != 0) &&
         setrlimit(RLIMIT_NPROC, &none) == 0;
}

// Whether a child process can take the limit above on this machine.
bool CanLimitThreads() {
  const pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0)
    _exit(LimitThreadsToNone() ? kChildOk : kChildCannotLimit);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == kChildOk;
}

// Runs in a child process with no thread to spare.
[[noreturn]] void RunQueueWithoutThread() {
  if (!LimitThreadsToNone())
    _exit(kChildCannotLimit);
  auto queue = RtcTaskQueue::Create("rtc_tq_nothread", 0);
  std::atomic<int> destroyed{0};
  const bool posted = queue->PostTask(Task([] {}, &destroyed));
  const bool delayed = queue->PostDelayedTask(Task([] {}, &destroyed), 5);
  const bool current = queue->IsCurrent();
  queue.reset();
  _exit(!posted && !delayed && !current && destroyed == 2 ? kChildOk : 1);
}

bool ChildSucceeded(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == kChildOk;
}

// A queue whose thread the system refuses to create must hang neither its
// creator nor its destruction, and refuses posts.
TEST(RtcTaskQueueDeathTest, QueueWithoutThreadRefusesPosts) {
  // A fresh process, not a fork of this one: a lock another test's thread
  // held at the fork (the log's) would stay held in the child.
  if (!CanLimitThreads())
    GTEST_SKIP() << "this machine does not let a process limit its threads";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunQueueWithoutThread(), ChildSucceeded, "");
}

}  // namespace
}  // namespace rtc
