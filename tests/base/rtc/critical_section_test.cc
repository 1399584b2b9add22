#include "base/rtc/critical_section.h"

#include <thread>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/rw_lock_wrapper.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

// Runs `fn` on another thread and waits for it.
template <typename Fn>
void RunOnOtherThread(Fn fn) {
  std::thread thread(fn);
  thread.join();
}

TEST(CriticalSectionTest, IsRecursive) {
  CriticalSection cs;
  CritScope outer(&cs);
  CritScope inner(&cs);
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
}

TEST(CriticalSectionTest, TryEnterFailsWhileAnotherThreadHolds) {
  CriticalSection cs;
  cs.Enter();
  bool acquired = true;
  RunOnOtherThread([&] {
    acquired = cs.TryEnter();
    if (acquired)
      cs.Leave();
  });
  EXPECT_FALSE(acquired);
  cs.Leave();

  RunOnOtherThread([&] {
    acquired = cs.TryEnter();
    if (acquired)
      cs.Leave();
  });
  EXPECT_TRUE(acquired);
}

TEST(CriticalSectionTest, TryLockScopeLeavesOnlyWhenLocked) {
  CriticalSection cs;
  cs.Enter();
  RunOnOtherThread([&] {
    TryLockScope scope(&cs);
    EXPECT_FALSE(scope.locked());
  });  // Must not unlock the section held by this thread.
  bool acquired = true;
  RunOnOtherThread([&] { acquired = cs.TryEnter(); });
  EXPECT_FALSE(acquired);
  cs.Leave();

  {
    TryLockScope scope(&cs);
    EXPECT_TRUE(scope.locked());
  }
  RunOnOtherThread([&] {
    acquired = cs.TryEnter();
    if (acquired)
      cs.Leave();
  });
  EXPECT_TRUE(acquired);
}

TEST(CriticalSectionTest, GuardsCounterAcrossThreads) {
  CriticalSection cs;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CritScope lock(&cs);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(StaticSpinLockTest, ZeroFilledStaticLockGuardsCounter) {
  static StaticSpinLock lock;  // Valid without a constructor run.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        StaticSpinLockScope scope(&lock);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(RWLockWrapperTest, SharedHoldersCoexistExclusiveWaits) {
  std::unique_ptr<RWLockWrapper> lock = RWLockWrapper::Create();
  ASSERT_TRUE(lock);
  lock->LockShared();
  Event shared_taken;
  RunOnOtherThread([&] {
    ReadLockScoped read(*lock);  // A second reader does not block.
    shared_taken.Set();
  });
  EXPECT_TRUE(shared_taken.Wait(0));

  Event writer_done;
  int value = 0;
  std::thread writer([&] {
    WriteLockScoped write(*lock);
    value = 1;
    writer_done.Set();
  });
  EXPECT_FALSE(writer_done.Wait(50));  // Held off by the reader.
  lock->UnlockShared();
  EXPECT_TRUE(writer_done.Wait(Event::kWaitForever));
  writer.join();
  EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace rtc
