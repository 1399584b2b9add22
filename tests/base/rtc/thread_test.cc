#include "base/rtc/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/time_utils.h"

namespace rtc {
namespace {

constexpr int kThreadTestTimeoutMs = 10000;

class CountedData : public MessageData {
 public:
  explicit CountedData(std::atomic<int>* deleted) : deleted_(deleted) {}
  ~CountedData() override { ++*deleted_; }

 private:
  std::atomic<int>* deleted_;
};

// Records the ids it receives (on the target thread) and deletes the data.
class RecordingHandler : public MessageHandler {
 public:
  void OnMessage(Message* msg) override {
    ids.push_back(msg->message_id);
    delete msg->pdata;
    if (msg->message_id == kLast)
      done.Set();
  }
  static constexpr uint32_t kLast = 999;
  std::vector<uint32_t> ids;
  Event done;
};

TEST(ThreadTest, InvokeFromAnotherThreadRunsOnTarget) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Thread* target = thread.get();
  int result = thread->Invoke<int>(RTC_FROM_HERE, [target] {
    EXPECT_TRUE(target->IsCurrent());
    EXPECT_EQ(target, Thread::Current());
    return 42;
  });
  EXPECT_EQ(42, result);
  // The return type can be deduced.
  auto text = thread->Invoke(RTC_FROM_HERE, [] { return std::string("x"); });
  EXPECT_EQ("x", text);
  // Move-only results come back.
  auto owned = thread->Invoke<std::unique_ptr<int>>(
      RTC_FROM_HERE, [] { return std::unique_ptr<int>(new int(7)); });
  ASSERT_TRUE(owned);
  EXPECT_EQ(7, *owned);
  thread->Stop();
}

TEST(ThreadTest, InvokeOnSameThreadRunsInline) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Thread* target = thread.get();
  int depth = thread->Invoke<int>(RTC_FROM_HERE, [target] {
    // Nested invoke on the current thread must not queue (it would deadlock).
    return target->Invoke<int>(RTC_FROM_HERE, [] { return 5; }) + 1;
  });
  EXPECT_EQ(6, depth);
}

TEST(ThreadTest, InvokeServesCallsSentBack) {
  auto a = Thread::Create();
  auto b = Thread::Create();
  ASSERT_TRUE(a->Start());
  ASSERT_TRUE(b->Start());
  Thread* pa = a.get();
  Thread* pb = b.get();
  // a blocks on b, which calls back into a while a waits.
  int value = a->Invoke<int>(RTC_FROM_HERE, [pa, pb] {
    return pb->Invoke<int>(RTC_FROM_HERE, [pa] {
      return pa->Invoke<int>(RTC_FROM_HERE, [pa] {
        EXPECT_TRUE(pa->IsCurrent());
        return 3;
      });
    });
  });
  EXPECT_EQ(3, value);
}

// Two threads calling each other at the same moment, over and over: each
// blocked caller is woken to serve the other's call, and every call returns.
TEST(ThreadTest, CrossedInvokesServeEachOther) {
  auto a = Thread::Create();
  auto b = Thread::Create();
  ASSERT_TRUE(a->Start());
  ASSERT_TRUE(b->Start());
  Thread* pa = a.get();
  Thread* pb = b.get();
  constexpr int kRounds = 300;
  std::atomic<int> served_on_a{0};
  std::atomic<int> served_on_b{0};
  auto calls = [&](Thread* from, Thread* to, std::atomic<int>* served) {
    from->Invoke<void>(RTC_FROM_HERE, [&, to, served] {
      for (int i = 0; i < kRounds; ++i) {
        to->Invoke<void>(RTC_FROM_HERE, [to, served] {
          EXPECT_TRUE(to->IsCurrent());
          ++*served;
        });
      }
    });
  };
  std::thread first([&] { calls(pa, pb, &served_on_b); });
  std::thread second([&] { calls(pb, pa, &served_on_a); });
  first.join();
  second.join();
  EXPECT_EQ(kRounds, served_on_a.load());
  EXPECT_EQ(kRounds, served_on_b.load());
}

TEST(ThreadTest, SendFromPlainThreadUsesTemporaryWrapper) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  int result = 0;
  Thread* before = reinterpret_cast<Thread*>(1);
  Thread* after = reinterpret_cast<Thread*>(1);
  std::thread plain([&] {
    before = ThreadManager::Instance()->CurrentThread();
    result = thread->Invoke<int>(RTC_FROM_HERE, [] { return 9; });
    after = ThreadManager::Instance()->CurrentThread();
  });
  plain.join();
  EXPECT_EQ(9, result);
  EXPECT_EQ(nullptr, before);
  EXPECT_EQ(nullptr, after);
}

TEST(ThreadTest, ManyThreadsInvokeConcurrently) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  int counter = 0;  // Touched only on `thread`.
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      for (int j = 0; j < 50; ++j)
        thread->Invoke<void>(RTC_FROM_HERE, [&counter] { ++counter; });
    });
  }
  for (auto& t : callers)
    t.join();
  EXPECT_EQ(200, thread->Invoke<int>(RTC_FROM_HERE, [&] { return counter; }));
}

TEST(ThreadTest, DelayedMessagesRunInTimeOrder) {
  auto thread = Thread::Create();
  RecordingHandler handler;
  // Queued before the thread runs, with fixed run times in the past, so the
  // order depends only on run time and posting order.
  const int64_t base = TimeMillis() - 1000;
  thread->PostAt(RTC_FROM_HERE, base + 30, &handler, 30);
  thread->PostAt(RTC_FROM_HERE, base + 10, &handler, 10);
  thread->PostAt(RTC_FROM_HERE, base + 20, &handler, 20);
  thread->PostAt(RTC_FROM_HERE, base + 10, &handler, 11);
  thread->PostDelayed(RTC_FROM_HERE, 1, &handler, RecordingHandler::kLast);
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(handler.done.Wait(kThreadTestTimeoutMs));
  thread->Stop();
  EXPECT_EQ((std::vector<uint32_t>{10, 11, 20, 30, RecordingHandler::kLast}),
            handler.ids);
}

TEST(ThreadTest, PostTaskRunsOnThread) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Event ran;
  bool on_thread = false;
  Thread* target = thread.get();
  thread->PostTask(RTC_FROM_HERE, [&] {
    on_thread = target->IsCurrent();
    ran.Set();
  });
  ASSERT_TRUE(ran.Wait(kThreadTestTimeoutMs));
  thread->Stop();
  EXPECT_TRUE(on_thread);
}

// Small trivially copyable tasks travel inside the message, larger or
// owning ones behind it: a mix of both still runs in posting order, each
// with its own captures, and an owning task's captures are released once it
// has run. A task posted while quitting is dropped.
TEST(ThreadTest, PostTaskKeepsOrderAcrossTaskKinds) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  std::vector<int> order;
  auto owned = std::make_shared<int>(0);
  for (int i = 0; i < 300; ++i) {
    switch (i % 3) {
      case 0:  // Two pointers and a number: kept in the message.
        thread->PostTask(RTC_FROM_HERE, [&order, i] { order.push_back(i); });
        break;
      case 1: {  // Larger than a message holds.
        const int64_t pad[5] = {i, i, i, i, i};
        thread->PostTask(RTC_FROM_HERE, [&order, pad] {
          order.push_back(static_cast<int>(pad[4]));
        });
        break;
      }
      default:  // Owns a reference: not trivially copyable.
        thread->PostTask(RTC_FROM_HERE,
                         [&order, owned, i] { order.push_back(i + *owned); });
        break;
    }
  }
  Event done;
  thread->PostTask(RTC_FROM_HERE, [&done] { done.Set(); });
  ASSERT_TRUE(done.Wait(kThreadTestTimeoutMs));
  ASSERT_EQ(300u, order.size());
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(i, order[i]);
  EXPECT_EQ(1, owned.use_count());

  thread->Quit();
  bool ran = false;
  thread->PostTask(RTC_FROM_HERE, [&ran] { ran = true; });
  thread->Join();
  EXPECT_FALSE(ran);
}

// Several threads post while the target runs what it has taken over;
// every poster's messages still run in its own order, all of them once,
// and Clear from another thread while the target is busy removes exactly
// the cleared handler's messages, also those already taken over.
TEST(ThreadTest, ConcurrentPostsKeepEachPostersOrderAndClearReachesAll) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  constexpr int kPosters = 3;
  constexpr uint32_t kPerPoster = 2000;
  RecordingHandler handlers[kPosters];
  RecordingHandler cleared;
  Event blocked, release;
  thread->PostTask(RTC_FROM_HERE, [&] {
    blocked.Set();
    release.Wait(kThreadTestTimeoutMs);
  });
  std::atomic<int> deleted(0);
  // Queued behind the blocking task; they are taken over with it or after.
  for (int i = 0; i < 100; ++i)
    thread->Post(RTC_FROM_HERE, &cleared, 1, new CountedData(&deleted));
  ASSERT_TRUE(blocked.Wait(kThreadTestTimeoutMs));
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (uint32_t id = 1; id <= kPerPoster; ++id)
        thread->Post(RTC_FROM_HERE, &handlers[p], id);
    });
  }
  thread->Clear(&cleared);
  EXPECT_EQ(100, deleted.load());
  release.Set();
  for (std::thread& poster : posters)
    poster.join();
  Event done;
  thread->PostTask(RTC_FROM_HERE, [&done] { done.Set(); });
  ASSERT_TRUE(done.Wait(kThreadTestTimeoutMs));
  thread->Stop();
  EXPECT_TRUE(cleared.ids.empty());
  for (const RecordingHandler& handler : handlers) {
    ASSERT_EQ(kPerPoster, handler.ids.size());
    for (uint32_t i = 0; i < kPerPoster; ++i)
      ASSERT_EQ(i + 1, handler.ids[i]);
  }
}

// A thread that went to sleep with nothing to do wakes for a post, and for
// each of a series of posts made one after the other's run.
TEST(ThreadTest, SleepingThreadWakesForEachLonePost) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  for (int i = 0; i < 50; ++i) {
    Event ran;
    thread->PostTask(RTC_FROM_HERE, [&ran] { ran.Set(); });
    ASSERT_TRUE(ran.Wait(kThreadTestTimeoutMs)) << "post " << i;
  }
  thread->Stop();
}

TEST(ThreadTest, QuitDrainsPostedMessagesAndDropsLaterOnes) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Event blocked, release;
  thread->PostTask(RTC_FROM_HERE, [&] {
    blocked.Set();
    release.Wait(kThreadTestTimeoutMs);
  });
  ASSERT_TRUE(blocked.Wait(kThreadTestTimeoutMs));

  RecordingHandler handler;
  std::atomic<int> deleted(0);
  thread->Post(RTC_FROM_HERE, &handler, 1);
  thread->Post(RTC_FROM_HERE, &handler, 2);
  thread->PostDelayed(RTC_FROM_HERE, 100000, &handler, 3,
                      new CountedData(&deleted));
  thread->Quit();
  // Dropped at once: the thread is quitting.
  thread->Post(RTC_FROM_HERE, &handler, 4, new CountedData(&deleted));
  EXPECT_EQ(1, deleted.load());
  // Invoke on a quitting thread returns without running.
  bool ran = false;
  thread->Invoke<void>(RTC_FROM_HERE, [&ran] { ran = true; });
  EXPECT_FALSE(ran);

  release.Set();
  thread->Join();
  // Messages posted before Quit were still delivered; the far delayed one
  // was not.
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), handler.ids);
  thread.reset();
  EXPECT_EQ(2, deleted.load());
}

TEST(ThreadTest, ClearReleasesBlockedSenderWithoutRunning) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Event blocked, release;
  thread->PostTask(RTC_FROM_HERE, [&] {
    blocked.Set();
    release.Wait(kThreadTestTimeoutMs);
  });
  ASSERT_TRUE(blocked.Wait(kThreadTestTimeoutMs));

  RecordingHandler handler;
  std::atomic<bool> send_returned(false);
  std::thread sender([&] {
    thread->Send(RTC_FROM_HERE, &handler, 5);
    send_returned = true;
  });
  // Wait until the send is queued, then clear it.
  MessageList removed;
  const int64_t deadline = TimeMillis() + kThreadTestTimeoutMs;
  while (removed.empty() && TimeMillis() < deadline) {
    thread->Clear(&handler, 5, &removed);
    std::this_thread::yield();
  }
  ASSERT_EQ(1u, removed.size());
  sender.join();
  EXPECT_TRUE(send_returned.load());
  release.Set();
  thread->Stop();
  EXPECT_TRUE(handler.ids.empty());
}

// Clearing one of several blocked senders releases only that one; the others
// run once the target is free, and a send made afterwards still arrives.
TEST(ThreadTest, ClearingOneOfSeveralSendersKeepsTheOthers) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  Event blocked, release;
  thread->PostTask(RTC_FROM_HERE, [&] {
    blocked.Set();
    release.Wait(kThreadTestTimeoutMs);
  });
  ASSERT_TRUE(blocked.Wait(kThreadTestTimeoutMs));

  // Only the target thread touches the handler until it is stopped.
  RecordingHandler handler;
  std::vector<std::thread> senders;
  for (uint32_t id = 1; id <= 3; ++id)
    senders.emplace_back(
        [&, id] { thread->Send(RTC_FROM_HERE, &handler, id); });
  MessageList removed;
  const int64_t deadline = TimeMillis() + kThreadTestTimeoutMs;
  while (removed.empty() && TimeMillis() < deadline) {
    thread->Clear(&handler, 2, &removed);
    std::this_thread::yield();
  }
  ASSERT_EQ(1u, removed.size());
  EXPECT_EQ(2u, removed.front().message_id);
  release.Set();
  for (std::thread& sender : senders)
    sender.join();
  thread->Send(RTC_FROM_HERE, &handler, RecordingHandler::kLast);
  thread->Stop();
  std::vector<uint32_t> ids = handler.ids;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<uint32_t>{1, 3, RecordingHandler::kLast}), ids);
}

TEST(ThreadTest, StartStopRules) {
  auto thread = Thread::Create();
  thread->Stop();  // Never started: returns at once.
  EXPECT_FALSE(thread->IsRunning());
  ASSERT_TRUE(thread->Start());
  EXPECT_TRUE(thread->IsRunning());
  EXPECT_FALSE(thread->Start());
  thread->Stop();
  EXPECT_FALSE(thread->IsRunning());
  // A stopped thread can run again.
  ASSERT_TRUE(thread->Start());
  EXPECT_EQ(1, thread->Invoke<int>(RTC_FROM_HERE, [] { return 1; }));
}

TEST(ThreadTest, Names) {
  auto thread = Thread::Create();
  char expected[40];
  std::snprintf(expected, sizeof(expected), "Thread 0x%p", thread.get());
  EXPECT_EQ(expected, thread->name());
  EXPECT_TRUE(thread->SetName("pc_worker_thread", nullptr));
  EXPECT_EQ("pc_worker_thread", thread->name());
  int object = 0;
  thread->SetName("pc_worker_thread", &object);
  std::snprintf(expected, sizeof(expected), "pc_worker_thread 0x%p", &object);
  EXPECT_EQ(expected, thread->name());
}

TEST(ThreadTest, PriorityReportsRefusal) {
  auto thread = Thread::Create();
  EXPECT_FALSE(thread->SetPriority(-100));
  EXPECT_FALSE(thread->SetPriority(2));  // Not running.
  ASSERT_TRUE(thread->Start());
  EXPECT_FALSE(thread->SetPriority(-100));
  EXPECT_FALSE(thread->SetPriority(0));
  // The real-time policy needs privileges this process may lack; whatever
  // the answer, it is the system's.
  bool changed = thread->SetPriority(3);
  int policy = 0;
  sched_param param;
  ASSERT_EQ(0, pthread_getschedparam(
                   thread->Invoke<pthread_t>(RTC_FROM_HERE,
                                             [] { return pthread_self(); }),
                   &policy, &param));
  EXPECT_EQ(changed, policy == SCHED_FIFO);
}

TEST(ThreadTest, ProcessMessagesZeroDispatchesWhatIsDue) {
  PhysicalSocketServer ss;
  SocketServerThreadScope scope(&ss);
  Thread* current = Thread::Current();
  ASSERT_NE(nullptr, current);
  RecordingHandler handler;
  current->Post(RTC_FROM_HERE, &handler, 1);
  current->Post(RTC_FROM_HERE, &handler, 2);
  EXPECT_TRUE(current->ProcessMessages(0));
  // The loop ends once the millisecond clock passes the end, which can tick
  // between the two dispatches on a loaded machine: the second call then
  // dispatches what is left, in order.
  if (handler.ids.size() < 2) {
    EXPECT_TRUE(current->ProcessMessages(0));
  }
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), handler.ids);
}

TEST(ThreadTest, CurrentOnMainThreadWrapsIt) {
  Thread* main = Thread::Current();
  ASSERT_NE(nullptr, main);
  EXPECT_TRUE(main->IsCurrent());
  EXPECT_FALSE(main->IsOwned());
  EXPECT_TRUE(ThreadManager::Instance()->IsMainThread());
  std::thread other([] {
    EXPECT_FALSE(ThreadManager::Instance()->IsMainThread());
    EXPECT_EQ(nullptr, Thread::Current());
  });
  other.join();
}

TEST(ThreadTest, BlockingCallsForbiddenScopeRestoresFlag) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  bool inside = thread->Invoke<bool>(RTC_FROM_HERE, [&] {
    Thread* current = Thread::Current();
    {
      BlockingCallsForbiddenScope scope;
      EXPECT_FALSE(current->SetAllowBlockingCalls(false));
    }
    return current->SetAllowBlockingCalls(true);
  });
  EXPECT_TRUE(inside);
}

TEST(ThreadTest, ProcessAllMessageQueuesRunsWhatIsQueued) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  std::atomic<int> ran(0);
  for (int i = 0; i < 10; ++i)
    thread->PostTask(RTC_FROM_HERE, [&ran] { ++ran; });
  MessageQueueManager::ProcessAllMessageQueues();
  EXPECT_EQ(10, ran.load());
}

TEST(ThreadTest, ShorterDelayPostedWhileWaitingRunsFirst) {
  auto thread = Thread::Create();
  ASSERT_TRUE(thread->Start());
  RecordingHandler handler;
  // Make sure the loop is already asleep on the far message.
  thread->PostDelayed(RTC_FROM_HERE, 100000, &handler, 1);
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  thread->PostDelayed(RTC_FROM_HERE, 10, &handler, RecordingHandler::kLast);
  ASSERT_TRUE(handler.done.Wait(kThreadTestTimeoutMs));
  thread->Stop();
  EXPECT_EQ((std::vector<uint32_t>{RecordingHandler::kLast}), handler.ids);
}

// Runs no message loop: waits for `release`, then returns.
class WaitingRunnable : public Runnable {
 public:
  void Run(Thread*) override {
    started.Set();
    release.Wait(kThreadTestTimeoutMs);
  }
  Event started;
  Event release;
};

TEST(ThreadTest, SenderIsReleasedWhenTheTargetLoopEnds) {
  Thread thread(std::unique_ptr<SocketServer>(new EventSocketServer()));
  WaitingRunnable runnable;
  ASSERT_TRUE(thread.Start(&runnable));
  ASSERT_TRUE(runnable.started.Wait(kThreadTestTimeoutMs));
  std::atomic<bool> ran(false);
  std::atomic<bool> returned(false);
  std::thread sender([&] {
    // Queued: the target never serves it, and must not keep us waiting
    // after its body has returned.
    thread.Invoke<void>(RTC_FROM_HERE, [&ran] { ran = true; });
    returned = true;
  });
  runnable.release.Set();
  sender.join();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(ran.load());
  thread.Stop();
}

TEST(ThreadTest, WrappedThreadDestroyedOnItsThreadIsNoLongerCurrent) {
  std::thread plain([] {
    {
      Thread wrapper(std::unique_ptr<SocketServer>(new EventSocketServer()));
      ASSERT_TRUE(wrapper.WrapCurrent());
      EXPECT_EQ(&wrapper, Thread::Current());
      EXPECT_FALSE(wrapper.IsOwned());
    }
    EXPECT_EQ(nullptr, ThreadManager::Instance()->CurrentThread());
  });
  plain.join();
}

TEST(ThreadTest, WrapAndUnwrapThroughTheManager) {
  std::thread plain([] {
    ThreadManager* manager = ThreadManager::Instance();
    Thread* wrapped = manager->WrapCurrentThread();
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(wrapped, manager->WrapCurrentThread());
    EXPECT_TRUE(wrapped->IsCurrent());
    EXPECT_FALSE(wrapped->IsOwned());
    EXPECT_TRUE(wrapped->IsProcessingMessages());
    EXPECT_EQ(5, wrapped->Invoke<int>(RTC_FROM_HERE, [] { return 5; }));
    manager->UnwrapCurrentThread();
    EXPECT_EQ(nullptr, manager->CurrentThread());
  });
  plain.join();
}

}  // namespace
}  // namespace rtc
