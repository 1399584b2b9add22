#include "base/rtc/event.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(EventTest, ZeroWaitDoesNotBlock) {
  Event event;
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));  // Auto-reset cleared it.
}

TEST(EventTest, ManualResetReleasesEveryWaitUntilReset) {
  Event event(true, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(Event::kWaitForever));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, TimedWaitExpiresWithCarryIntoSeconds) {
  Event event;
  // 1500 ms puts the deadline's nanoseconds past one second for about half of
  // all start times; the wait must still end and report the time-out.
  EXPECT_FALSE(event.Wait(1500));
}

TEST(EventTest, NegativeTimeoutOtherThanForeverReturns) {
  Event event;
  EXPECT_FALSE(event.Wait(-5));
}

TEST(EventTest, SetFromAnotherThreadWakesWaiter) {
  Event event;
  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.Wait(Event::kWaitForever));
  setter.join();
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  Event event;
  Event all_done(true, false);
  std::atomic<int> released{0};
  constexpr int kWaiters = 3;
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      event.Wait(Event::kWaitForever);
      if (++released == kWaiters)
        all_done.Set();
    });
  }
  for (int i = 0; i < kWaiters; ++i)
    event.Set();
  // Sets that came before any waiter collapse into one; keep setting until
  // every waiter got through.
  while (!all_done.Wait(10))
    event.Set();
  for (std::thread& t : waiters)
    t.join();
  EXPECT_EQ(released.load(), kWaiters);
}

TEST(EventTest, ManualResetReleasesAllWaiters) {
  Event event(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(Event::kWaitForever))
        ++released;
    });
  }
  event.Set();
  for (std::thread& t : waiters)
    t.join();
  EXPECT_EQ(released.load(), 3);
}

}  // namespace
}  // namespace rtc
