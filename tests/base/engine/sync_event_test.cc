#include "base/engine/sync_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vexo {
namespace {

TEST(SyncEventTest, SignalBeforeWaitIsKept) {
  auto event = SyncEvent::Create();
  SyncEvent::Signal(event);
  uint8_t result = 0;
  EXPECT_EQ(SyncEvent::kSignaled, SyncEvent::Wait(event, &result));
  EXPECT_EQ(1, result);
}

TEST(SyncEventTest, TwoSignalsServeTwoWaits) {
  auto event = SyncEvent::Create();
  SyncEvent::Signal(event);
  SyncEvent::Signal(event);
  uint8_t result = 0;
  EXPECT_EQ(SyncEvent::kSignaled, SyncEvent::Wait(event, &result));
  EXPECT_EQ(1u, event->PendingResults());
  EXPECT_EQ(SyncEvent::kSignaled, SyncEvent::Wait(event, &result));
  EXPECT_EQ(0u, event->PendingResults());
}

TEST(SyncEventTest, ClosedEventReturnsAtOnce) {
  auto event = std::make_shared<SyncEvent>();  // Never opened.
  SyncEvent::Signal(event);                    // Ignored while closed.
  uint8_t result = 0;
  EXPECT_EQ(SyncEvent::kClosed, SyncEvent::Wait(event, &result));
  EXPECT_EQ(SyncEvent::kClosed, SyncEvent::Wait(nullptr, &result));
}

TEST(SyncEventTest, GuardSignalsWhenDroppedWithoutRunning) {
  auto event = SyncEvent::Create();
  std::function<void()> task;
  {
    auto guard = std::make_shared<SyncEventGuard>(event);
    task = [guard] {};
  }
  std::function<void()> copy = task;  // Copies share one guard.
  std::thread dropper([&] {
    task = nullptr;
    copy = nullptr;
  });
  uint8_t result = 0;
  EXPECT_EQ(SyncEvent::kSignaled, SyncEvent::Wait(event, &result));
  dropper.join();
  EXPECT_EQ(0u, event->PendingResults());
}

TEST(SyncEventTest, PredicateEndsTheWait) {
  auto event = SyncEvent::Create();
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    flag = true;
    event->Notify();
  });
  uint8_t result = 0;
  EXPECT_EQ(SyncEvent::kPredicateHeld,
            SyncEvent::Wait(event, &result, [&] { return flag.load(); }));
  setter.join();
}

}  // namespace
}  // namespace vexo
