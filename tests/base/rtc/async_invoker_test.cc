#include "base/rtc/async_invoker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/time_utils.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

constexpr int kInvokerTimeoutMs = 10000;

TEST(AsyncInvokerTest, RunsOnTargetThread) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  AsyncInvoker invoker;
  Event ran;
  bool on_target = false;
  Thread* target = thread.get();
  invoker.AsyncInvoke<void>(RTC_FROM_HERE, target, [&] {
    on_target = target->IsCurrent();
    ran.Set();
  });
  ASSERT_TRUE(ran.Wait(kInvokerTimeoutMs));
  EXPECT_TRUE(on_target);
  thread->Stop();
}

TEST(AsyncInvokerTest, DestroyDropsQueuedClosures) {
  auto thread = Thread::Create();  // Not started: nothing runs.
  std::atomic<int> ran(0);
  {
    AsyncInvoker invoker;
    for (int i = 0; i < 3; ++i)
      invoker.AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&ran] { ++ran; });
    invoker.AsyncInvokeDelayed<void>(
        RTC_FROM_HERE, thread.get(), [&ran] { ++ran; }, 10);
  }
  EXPECT_TRUE(thread->empty());
  ASSERT_TRUE(thread->Start());
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  thread->Stop();
  EXPECT_EQ(0, ran.load());
}

TEST(AsyncInvokerTest, DestroyWaitsForRunningClosure) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Event started, release;
  std::atomic<bool> finished(false);
  std::atomic<bool> finished_when_destroyed(false);
  auto invoker = std::make_unique<AsyncInvoker>();
  invoker->AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&] {
    started.Set();
    release.Wait(kInvokerTimeoutMs);
    finished = true;
  });
  ASSERT_TRUE(started.Wait(kInvokerTimeoutMs));
  std::thread destroyer([&] {
    invoker.reset();
    finished_when_destroyed = finished.load();
  });
  release.Set();
  destroyer.join();
  EXPECT_TRUE(finished_when_destroyed.load());
  thread->Stop();
}

TEST(AsyncInvokerTest, InvokeDuringDestructionIsRefusedWithWarning) {
  static const char kWarning[] =
      "Tried to invoke while destroying the invoker.";
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  test::CapturingLogSink sink(LS_WARNING);
  auto invoker = std::make_unique<AsyncInvoker>();
  AsyncInvoker* raw = invoker.get();
  Event started;
  std::atomic<bool> late_ran(false);
  invoker->AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&] {
    started.Set();
    // Keeps the destructor waiting until it has started refusing.
    const int64_t deadline = TimeMillis() + kInvokerTimeoutMs;
    while (!sink.Contains(kWarning) && TimeMillis() < deadline) {
      raw->AsyncInvoke<void>(RTC_FROM_HERE, Thread::Current(), [] {});
      std::this_thread::yield();
    }
    raw->AsyncInvoke<void>(RTC_FROM_HERE, Thread::Current(),
                           [&late_ran] { late_ran = true; });
  });
  ASSERT_TRUE(started.Wait(kInvokerTimeoutMs));
  std::thread destroyer([&] { invoker.reset(); });
  destroyer.join();
  thread->Stop();
  EXPECT_TRUE(sink.Contains(kWarning));
  EXPECT_FALSE(late_ran.load());
}

TEST(AsyncInvokerTest, FlushRunsOnlyThisInvokersClosures) {
  PhysicalSocketServer ss;
  SocketServerThreadScope scope(&ss);
  Thread* current = Thread::Current();
  AsyncInvoker invoker, other;
  std::vector<int> order;
  invoker.AsyncInvoke<void>(RTC_FROM_HERE, current,
                            [&] { order.push_back(1); });
  other.AsyncInvoke<void>(RTC_FROM_HERE, current,
                          [&] { order.push_back(100); });
  invoker.AsyncInvoke<void>(
      RTC_FROM_HERE, current, [&] { order.push_back(2); }, 7);
  invoker.Flush(current);
  EXPECT_EQ((std::vector<int>{1, 2}), order);
  current->ProcessMessages(0);
  EXPECT_EQ((std::vector<int>{1, 2, 100}), order);
}

TEST(AsyncInvokerTest, FlushFromAnotherThreadReturnsAfterTheClosureRan) {
  auto thread = Thread::Create();
  AsyncInvoker invoker;
  std::atomic<int> ran7(0), ran8(0);
  invoker.AsyncInvoke<void>(
      RTC_FROM_HERE, thread.get(), [&] { ++ran7; }, 7);
  invoker.AsyncInvoke<void>(
      RTC_FROM_HERE, thread.get(), [&] { ++ran8; }, 8);
  ASSERT_TRUE(thread->Start());
  // Carried to `thread` by a synchronous call: when it returns, id 8 has run
  // (by the flush or already by the loop), exactly once.
  invoker.Flush(thread.get(), 8);
  EXPECT_EQ(1, ran8.load());
  thread->Stop();
  EXPECT_EQ(1, ran7.load());
  EXPECT_EQ(1, ran8.load());
}

TEST(AsyncInvokerTest, ClearDropsQueuedClosures) {
  auto thread = Thread::Create();
  AsyncInvoker invoker;
  std::atomic<int> ran(0);
  invoker.AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&ran] { ++ran; });
  invoker.Clear();
  ASSERT_TRUE(thread->Start());
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  thread->Stop();
  EXPECT_EQ(0, ran.load());
}

TEST(AsyncInvokerTest, OwnerThreadInvokerStopsFlushingWhenOwnerIsGone) {
  std::unique_ptr<OwnerThreadInvoker> invoker;
  {
    PhysicalSocketServer ss;
    SocketServerThreadScope scope(&ss);
    invoker.reset(new OwnerThreadInvoker());
    int ran = 0;
    invoker->AsyncInvoke<void>(RTC_FROM_HERE, Thread::Current(),
                               [&ran] { ++ran; });
    EXPECT_TRUE(invoker->Flush());
    EXPECT_EQ(1, ran);
  }
  EXPECT_FALSE(invoker->Flush());
}

}  // namespace
}  // namespace rtc
