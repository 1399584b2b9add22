#include "base/engine/task_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace {

const SourceLocation kTaskThreadTestHere("task_thread_test", 1);

std::string CurrentThreadName() {
  char buffer[32] = {};
  pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
  return buffer;
}

// Runs `fn` on the thread and waits for it.
template <typename Fn>
void RunAndWait(TaskThread& thread, Fn fn) {
  std::promise<void> done;
  thread.PostTask([&] {
    fn();
    done.set_value();
  });
  ASSERT_EQ(std::future_status::ready,
            done.get_future().wait_for(std::chrono::seconds(30)));
}

TEST(TaskThreadTest, StandaloneNamesItsThreadAndRunsTasks) {
  TaskThread thread;
  ASSERT_TRUE(thread.Start("pc_signal_thread"));
  EXPECT_EQ("pc_signal_thread", thread.thread_name());
  std::string name;
  bool current = false;
  RunAndWait(thread, [&] {
    name = CurrentThreadName();
    current = thread.IsCurrent();
  });
  EXPECT_EQ("pc_signal_thre", name.substr(0, 14));
  EXPECT_TRUE(current);
  EXPECT_FALSE(thread.IsCurrent());
  EXPECT_TRUE(thread.SetPriority(2));
  thread.Stop();
}

TEST(TaskThreadTest, AttachedRunsTasksOnQueueThread) {
  auto queue = std::make_shared<TaskQueue>(-1, "rtc_worker_queue");
  queue->Start();
  TaskThread thread(queue);
  ASSERT_TRUE(thread.Start("rtc_worker_thread"));

  bool on_queue = false;
  RunAndWait(thread, [&] { on_queue = queue->IsCurrent(); });
  EXPECT_TRUE(on_queue);

  // Code running on the queue directly sees itself on the TaskThread.
  bool is_current = false;
  rtc::Thread* current = nullptr;
  queue->PostTaskAndWait(kTaskThreadTestHere, [&] {
    is_current = thread.IsCurrent();
    current = rtc::Thread::Current();
  });
  EXPECT_TRUE(is_current);
  EXPECT_EQ(&thread, current);
  EXPECT_FALSE(thread.IsCurrent());

  // Once the queue is gone, tasks run on the task thread itself.
  queue.reset();
  bool on_task_thread = false;
  RunAndWait(thread, [&] { on_task_thread = thread.IsCurrent(); });
  EXPECT_TRUE(on_task_thread);
  thread.Stop();
}

TEST(TaskThreadTest, DestructionUnregistersFromQueueThread) {
  auto queue = std::make_shared<TaskQueue>(-1, "attached_queue");
  queue->Start();
  {
    TaskThread thread(queue);
    ASSERT_TRUE(thread.Start("attached"));
    RunAndWait(thread, [] {});
  }
  rtc::Thread* current = reinterpret_cast<rtc::Thread*>(1);
  queue->PostTaskAndWait(kTaskThreadTestHere, [&] {
    current = rtc::ThreadManager::Instance()->CurrentThread();
  });
  EXPECT_EQ(nullptr, current);
}

TEST(TaskThreadTest, ClearTasksDropsPendingTasks) {
  TaskThread thread;
  ASSERT_TRUE(thread.Start("clear_test"));
  std::promise<void> entered;
  std::promise<void> release;
  thread.PostTask([&] {
    entered.set_value();
    release.get_future().wait();
  });
  entered.get_future().wait();
  std::atomic<int> runs{0};
  thread.PostTask([&] { ++runs; }, 1);
  thread.PostTask([&] { ++runs; }, 2);
  thread.PostDelayedTask([&] { ++runs; }, 1, 3);
  thread.ClearTasks(rtc::MQID_ANY);
  release.set_value();
  RunAndWait(thread, [] {});
  EXPECT_EQ(0, runs.load());

  // Clearing one id keeps the others.
  std::promise<void> entered2;
  std::promise<void> release2;
  thread.PostTask([&] {
    entered2.set_value();
    release2.get_future().wait();
  });
  entered2.get_future().wait();
  thread.PostTask([&] { runs += 1; }, 5);
  thread.PostTask([&] { runs += 10; }, 6);
  thread.ClearTasks(5);
  release2.set_value();
  RunAndWait(thread, [] {});
  EXPECT_EQ(10, runs.load());
  thread.Stop();
}

TEST(TaskThreadTest, LongDelayIsNotTruncated) {
  // 2^32 + 1 ms: a delay cut to 32 bits would be due after 1 ms.
  TaskThread thread;
  ASSERT_TRUE(thread.Start("long_delay"));
  std::atomic<int> runs{0};
  thread.PostDelayedTask([&] { ++runs; }, (int64_t{1} << 32) + 1, 7);
  std::promise<void> marker;
  thread.PostDelayedTask([&] { marker.set_value(); }, 30, 8);
  ASSERT_EQ(std::future_status::ready,
            marker.get_future().wait_for(std::chrono::seconds(30)));
  RunAndWait(thread, [] {});
  EXPECT_EQ(0, runs.load());
  thread.ClearTasks(7);
  thread.Stop();
}

// Destroying a handler calls the virtual Clear of every registered queue,
// from whatever thread it is on. A TaskThread is in that registry only while
// it is whole: while it is being made or destroyed its vtable is being
// written (ThreadSanitizer reports the race otherwise).
class TaskThreadTestPurgingHandler : public rtc::MessageHandler {
 public:
  void OnMessage(rtc::Message*) override {}
};

TEST(TaskThreadTest, MadeAndDestroyedWhileAHandlerPurgesEveryQueue) {
  std::atomic<bool> done{false};
  std::thread purger([&done] {
    while (!done.load())
      TaskThreadTestPurgingHandler handler;
  });
  auto queue = std::make_shared<TaskQueue>(-1, "purge_race");
  queue->Start();
  for (int i = 0; i < 300; ++i) {
    TaskThread standalone;
    TaskThread attached(queue);
  }
  done.store(true);
  purger.join();
}

}  // namespace
}  // namespace vexo
