#include "effects/music_dsp/graph/spin_lock.h"

#include <atomic>
#include <thread>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

TEST(SpinLockTest, TryLockSucceedsOnceUntilUnlock) {
  SpinLock lock;
  EXPECT_TRUE(lock.tryLock());
  EXPECT_FALSE(lock.tryLock());
  EXPECT_FALSE(lock.tryLock());
  lock.unlock();
  EXPECT_TRUE(lock.tryLock());
  lock.unlock();
  lock.waitUntilFree();
  lock.lock();
  EXPECT_FALSE(lock.tryLock());
  lock.unlock();
}

TEST(SpinLockTest, LockReturnsAfterTheHolderUnlocksAndSeesItsWrites) {
  SpinLock lock;
  int guarded = 0;
  std::atomic<bool> released{false};
  bool sawRelease = false;
  int seen = -1;
  lock.lock();
  std::thread waiter([&] {
    lock.lock();
    sawRelease = released.load();
    seen = guarded;
    lock.unlock();
  });
  guarded = 42;
  released.store(true);
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(seen, 42);
}

TEST(SpinLockTest, CountsStayExactUnderContention) {
  SpinLock lock;
  long counter = 0;
  constexpr int kPerThread = 20000;
  std::thread control([&] {
    for (int i = 0; i < kPerThread; ++i) {
      lock.lock();
      ++counter;
      lock.unlock();
    }
  });
  // The audio-thread pattern: try, and skip the work when taken.
  int done = 0;
  while (done < kPerThread) {
    if (lock.tryLock()) {
      ++counter;
      ++done;
      lock.unlock();
    }
  }
  control.join();
  EXPECT_EQ(counter, 2L * kPerThread);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
