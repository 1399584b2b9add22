#include "audio/engine/vae_thread.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

std::unique_ptr<VaeThread> StartedThread(const char* name) {
  std::unique_ptr<VaeThread> thread = create_vae_thread();
  thread->SetName(name, nullptr);
  EXPECT_TRUE(thread->Start());
  return thread;
}

// Records the order in which tasks ran; appended to on the thread, read
// after a synchronous call has returned.
struct RunLog {
  std::mutex mutex;
  std::vector<int> order;
  VaeTask Add(int value) {
    return [this, value] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(value);
    };
  }
  std::vector<int> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return order;
  }
};

TEST(VaeThreadTest, InvokeSyncRunsOnTheThreadAndInlineFromItself) {
  auto thread = StartedThread("VaeTestThread");
  bool on_thread = false;
  bool nested_ran = false;
  bool nested_result = false;
  ASSERT_TRUE(invoke_sync(thread.get(), RTC_FROM_HERE, [&] {
    on_thread = thread->IsCurrent();
    // From the thread itself the call runs inline instead of waiting for a
    // task queued behind the running one.
    nested_result = invoke_sync(thread.get(), RTC_FROM_HERE,
                                [&] { nested_ran = thread->IsCurrent(); });
  }));
  EXPECT_TRUE(on_thread);
  EXPECT_TRUE(nested_ran);
  EXPECT_TRUE(nested_result);
}

TEST(VaeThreadTest, InvokeSyncNeverWaitsForATaskThatCannotRun) {
  bool ran = false;
  EXPECT_FALSE(invoke_sync(nullptr, RTC_FROM_HERE, [&] { ran = true; }));

  std::unique_ptr<VaeThread> never_started = create_vae_thread();
  EXPECT_FALSE(
      invoke_sync(never_started.get(), RTC_FROM_HERE, [&] { ran = true; }));

  auto stopped = StartedThread("VaeStopped");
  stopped->Stop();
  EXPECT_FALSE(invoke_sync(stopped.get(), RTC_FROM_HERE, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(VaeThreadTest, InvokeSyncReturnsFalseWhenItsTaskIsCleared) {
  auto thread = StartedThread("VaeClearing");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blocking;
  thread->post_task(RTC_FROM_HERE, [released, &blocking] {
    blocking.set_value();
    released.wait();
  });
  blocking.get_future().wait();

  bool ran = false;
  std::future<bool> result = std::async(std::launch::async, [&] {
    return invoke_sync(thread.get(), RTC_FROM_HERE, [&] { ran = true; });
  });
  // The blocker holds the thread, so the synchronous task stays queued
  // until it is cleared.
  while (thread->size() == 0)
    std::this_thread::yield();
  thread->clear_tasks(0);
  EXPECT_FALSE(result.get());
  release.set_value();
  EXPECT_TRUE(invoke_sync(thread.get(), RTC_FROM_HERE, [] {}));
  EXPECT_FALSE(ran);
}

TEST(VaeThreadTest, ConcurrentInvokeSyncCallsAreSerialised) {
  auto thread = StartedThread("VaeSerial");
  int counter = 0;  // Touched only on the thread.
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      for (int n = 0; n < 250; ++n)
        EXPECT_TRUE(
            invoke_sync(thread.get(), RTC_FROM_HERE, [&] { ++counter; }));
    });
  }
  for (auto& caller : callers)
    caller.join();
  EXPECT_EQ(1000, counter);
}

TEST(VaeThreadTest, BatchTasksRunInListOrderBeforeALaterPost) {
  auto thread = StartedThread("VaeBatch");
  RunLog log;
  ASSERT_TRUE(invoke_sync(thread.get(), RTC_FROM_HERE, [] {}));
  thread->add_some_message({log.Add(1), log.Add(2), log.Add(3)});
  thread->add_some_message_with_id({log.Add(4), log.Add(5)}, {7, 8});
  thread->post_task(RTC_FROM_HERE, log.Add(6));
  ASSERT_TRUE(invoke_sync(thread.get(), RTC_FROM_HERE, [] {}));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), log.Get());
}

TEST(VaeThreadTest, SyncNowRunsDelayedTasksAtOnceInDueOrder) {
  std::unique_ptr<VaeThread> empty;
  EXPECT_TRUE(sync_now(empty));

  auto thread = StartedThread("VaeSyncNow");
  RunLog log;
  const int64_t now = rtc::TimeMillis();
  thread->post_delayed_task(RTC_FROM_HERE, 10000, now + 10000, 1, log.Add(2));
  thread->post_delayed_task(RTC_FROM_HERE, 9000, now + 9000, 1, log.Add(1));
  thread->post_delayed_task(RTC_FROM_HERE, 10000, now + 10000, 1, log.Add(3));
  EXPECT_TRUE(sync_now(thread));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), log.Get());

  std::unique_ptr<VaeThread> idle = create_vae_thread();
  EXPECT_FALSE(sync_now(idle));
}

struct ClearCase {
  uint32_t id;
  std::vector<int> expected;
};

class VaeThreadClearTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(VaeThreadClearTest, ClearTasksRemovesOnlyTheGivenId) {
  std::unique_ptr<VaeThread> thread = create_vae_thread();
  RunLog log;
  const int64_t now = rtc::TimeMillis();
  thread->post_delayed_task(RTC_FROM_HERE, 5000, now + 5000, 5, log.Add(5));
  thread->post_delayed_task(RTC_FROM_HERE, 6000, now + 6000, 6, log.Add(6));
  thread->add_some_message_with_id({log.Add(7)}, {7});
  thread->post_task(RTC_FROM_HERE, log.Add(0));
  thread->clear_tasks(GetParam().id);
  thread->SetName("VaeClear", nullptr);
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(sync_now(thread));
  std::vector<int> ran = log.Get();
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(GetParam().expected, ran);
}

INSTANTIATE_TEST_SUITE_P(Ids,
                         VaeThreadClearTest,
                         ::testing::Values(ClearCase{5, {0, 6, 7}},
                                           ClearCase{0, {5, 6, 7}},
                                           ClearCase{7, {0, 5, 6}},
                                           ClearCase{VaeThread::kBatchMessageId,
                                                     {}}));

TEST(VaeThreadTest, DeletingTheThreadRunsNoQueuedTaskAndFreesThem) {
  auto token = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  {
    std::unique_ptr<VaeThread> thread = create_vae_thread();
    thread->post_task(RTC_FROM_HERE, [token, &ran] { ++ran; });
    thread->post_delayed_task(RTC_FROM_HERE, 100, rtc::TimeMillis() + 100, 3,
                              [token, &ran] { ++ran; });
    thread->add_some_message({[token, &ran] { ++ran; }});
    EXPECT_EQ(4, token.use_count());
  }
  EXPECT_EQ(0, ran.load());
  EXPECT_EQ(1, token.use_count());
}

// Destroying a handler calls the virtual Clear of every registered queue,
// from whatever thread it is on. A VaeThread is in that registry only while
// it is whole: while it is being made or destroyed its vtable is being
// written (ThreadSanitizer reports the race otherwise).
class VaeThreadTestPurgingHandler : public rtc::MessageHandler {
 public:
  void OnMessage(rtc::Message*) override {}
};

TEST(VaeThreadTest, MadeAndDestroyedWhileAHandlerPurgesEveryQueue) {
  std::atomic<bool> done{false};
  std::thread purger([&done] {
    while (!done.load())
      VaeThreadTestPurgingHandler handler;
  });
  for (int i = 0; i < 300; ++i) {
    VaeThread idle;
    std::unique_ptr<VaeThread> started = StartedThread("purge_race");
  }
  done.store(true);
  purger.join();
}

}  // namespace
}  // namespace vexo
