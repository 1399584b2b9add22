#include "base/engine/reader_writer_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/engine/exit_safe_singleton.h"
#include "base/engine/lifetime_guard.h"

namespace vexo {
namespace {

constexpr auto kLongWait = std::chrono::seconds(30);

// Spins (yielding) until `pred` holds or a generous time-out passes.
template <typename Pred>
bool WaitUntil(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + kLongWait;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ReaderWriterGateTest, WaitingWriterHoldsBackNewReaders) {
  ReaderWriterGate gate;
  gate.LockRead();
  gate.LockRead();

  std::atomic<bool> writer_in{false};
  std::thread writer([&] {
    gate.LockWrite();
    writer_in = true;
    gate.UnlockWrite();
  });
  ASSERT_TRUE(WaitUntil([&] { return gate.writers() == 1; }));

  std::atomic<bool> reader_in{false};
  std::atomic<bool> reader_saw_writer_done{false};
  std::thread reader([&] {
    gate.LockRead();
    reader_saw_writer_done = writer_in.load();
    reader_in = true;
    gate.UnlockRead();
  });
  // The third reader must not get in while the writer waits; release the two
  // inside readers and check that the writer went first.
  gate.UnlockRead();
  gate.UnlockRead();
  writer.join();
  reader.join();
  EXPECT_TRUE(writer_in);
  EXPECT_TRUE(reader_in);
  EXPECT_TRUE(reader_saw_writer_done);
  EXPECT_EQ(0, gate.writers());
  EXPECT_EQ(0, gate.active_readers());
}

TEST(ReaderWriterGateTest, QueuedWritersGoBeforeWaitingReaders) {
  ReaderWriterGate gate;
  gate.LockWrite();

  std::mutex order_mutex;
  std::vector<char> order;
  auto record = [&](char c) {
    std::lock_guard<std::mutex> lock(order_mutex);
    order.push_back(c);
  };
  std::thread writer2([&] {
    gate.LockWrite();
    record('W');
    gate.UnlockWrite();
  });
  ASSERT_TRUE(WaitUntil([&] { return gate.writers() == 2; }));
  std::thread reader([&] {
    gate.LockRead();
    record('R');
    gate.UnlockRead();
  });
  // Give the reader a chance to block; correctness does not depend on it.
  std::this_thread::yield();
  gate.UnlockWrite();
  writer2.join();
  reader.join();
  ASSERT_EQ(2u, order.size());
  EXPECT_EQ('W', order[0]);
  EXPECT_EQ('R', order[1]);
}

TEST(ReaderWriterGateTest, FailedTryLockWriteLeavesNoWaitingWriter) {
  ReaderWriterGate gate;
  gate.LockRead();
  EXPECT_FALSE(gate.TryLockWrite());
  EXPECT_EQ(0, gate.writers());
  // A second reader still gets in.
  gate.LockRead();
  gate.UnlockRead();
  gate.UnlockRead();
  EXPECT_TRUE(gate.TryLockWrite());
  EXPECT_FALSE(gate.TryLockWrite());
  gate.UnlockWrite();
  EXPECT_EQ(0, gate.writers());
}

class Guarded : public LifetimeGuard {
 public:
  ~Guarded() override {
    if (destructor_entered)
      *destructor_entered = true;
    Invalidate();
  }
  int value = 42;
  std::atomic<bool>* destructor_entered = nullptr;
};

TEST(LifetimeGuardTest, InvalidateWaitsForAccessInProgress) {
  auto object = std::make_unique<Guarded>();
  std::atomic<bool> destructor_entered{false};
  object->destructor_entered = &destructor_entered;
  GuardedRef ref = object->GetGuardedRef();

  std::promise<void> inside;
  std::promise<void> leave;
  std::atomic<bool> access_ended{false};
  std::thread user([&] {
    GuardedRef::Access access = ref.Lock();
    ASSERT_NE(nullptr, access.As<Guarded>());
    inside.set_value();
    leave.get_future().wait();
    EXPECT_EQ(42, access.As<Guarded>()->value);
    access_ended = true;
  });
  inside.get_future().wait();

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    object.reset();
    destroyed = true;
  });
  // The destroyer cannot finish while the access is held.
  ASSERT_TRUE(WaitUntil([&] { return destructor_entered.load(); }));
  for (int i = 0; i < 1000; ++i)
    std::this_thread::yield();
  EXPECT_FALSE(destroyed.load());
  leave.set_value();
  user.join();
  destroyer.join();
  EXPECT_TRUE(access_ended);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(nullptr, ref.Lock().get());
}

TEST(LifetimeGuardTest, StaleAndEmptyHandlesYieldNull) {
  GuardedRef empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(empty.Lock());

  GuardedRef copy;
  {
    Guarded object;
    GuardedRef ref = object.GetGuardedRef();
    copy = ref;
    EXPECT_EQ(&object, copy.Lock().get());
  }
  EXPECT_FALSE(copy.Lock());
  GuardedRef second = copy;  // Copying a stale handle is safe.
  EXPECT_FALSE(second.Lock());
}

TEST(LifetimeGuardTest, WrappedFunctionDoesNothingAfterDestruction) {
  int calls = 0;
  std::function<void()> wrapped;
  {
    Guarded object;
    wrapped = object.Wrap([&calls] { ++calls; });
    wrapped();
    EXPECT_EQ(1, calls);
  }
  wrapped();
  EXPECT_EQ(1, calls);
}

class SingletonPayload : public LifetimeGuard {
 public:
  ~SingletonPayload() override { Invalidate(); }
  int value = 7;
};

TEST(ExitSafeSingletonTest, EmptyAfterExitHandler) {
  using Singleton = ExitSafeSingleton<SingletonPayload>;
  if (Singleton::Instance().empty())
    GTEST_SKIP() << "the exit handler already ran in an earlier repetition";
  GuardedRef before = Singleton::Instance();
  {
    GuardedRef::Access access = before.Lock();
    ASSERT_NE(nullptr, access.As<SingletonPayload>());
    EXPECT_EQ(7, access.As<SingletonPayload>()->value);
  }
  EXPECT_EQ(before.Lock().get(), Singleton::Instance().Lock().get());

  Singleton::DestroyForTesting();
  EXPECT_TRUE(Singleton::Instance().empty());
  EXPECT_FALSE(Singleton::Instance().Lock());
  EXPECT_FALSE(before.Lock());
  Singleton::DestroyForTesting();  // The exit handler running twice is
                                   // harmless.
}

// Readers coming in without the mutex and writers (blocking and trying)
// never overlap: each side checks a shared count of who is inside.
TEST(ReaderWriterGateTest, ReadersAndWritersExcludeEachOtherUnderLoad) {
  ReaderWriterGate gate;
  std::atomic<int> readers_inside{0};
  std::atomic<int> writers_inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<int> writes{0};
  auto read_loop = [&] {
    for (int i = 0; i < 20000; ++i) {
      gate.LockRead();
      readers_inside.fetch_add(1);
      if (writers_inside.load() != 0)
        overlap = true;
      readers_inside.fetch_sub(1);
      gate.UnlockRead();
    }
  };
  auto write_inside = [&] {
    if (writers_inside.fetch_add(1) != 0 || readers_inside.load() != 0)
      overlap = true;
    writers_inside.fetch_sub(1);
    writes.fetch_add(1);
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back(read_loop);
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) {
      gate.LockWrite();
      write_inside();
      gate.UnlockWrite();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) {
      if (gate.TryLockWrite()) {
        write_inside();
        gate.UnlockWrite();
      }
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_GE(writes.load(), 2000);
  // Nothing is left counted in: a writer gets in at once afterwards.
  EXPECT_EQ(0, gate.active_readers());
  EXPECT_EQ(0, gate.writers());
  EXPECT_TRUE(gate.TryLockWrite());
  gate.UnlockWrite();
}

}  // namespace
}  // namespace vexo
