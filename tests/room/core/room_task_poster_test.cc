#include "room/core/room_task_poster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/room/room_test_fixture.h"

namespace vexo {

TEST(RoomTaskPosterTest, GuardedTasksRunOnlyWhileTheOwnerLives) {
  room_test::RoomTestEngine env;
  int owner = 0;
  auto guard = std::make_unique<SharedObserver>(&owner);
  int runs = 0;
  RoomTaskPoster(env.engine(), guard->Share(), VEXO_FROM_HERE).Post([&runs] {
    ++runs;
  });
  env.Drain();
  EXPECT_EQ(runs, 1);
  RoomTaskPoster delayed(env.engine(), guard->Share(), VEXO_FROM_HERE, 250, -1);
  EXPECT_EQ(delayed.delay_ns(), 250 * 1000000LL);
  delayed.PostDelayed([&runs] { ++runs; });
  delayed.PostDelayed([&runs] { ++runs; });
  EXPECT_EQ(env.DelayedDelays(), (std::vector<int64_t>{250, 250}));
  EXPECT_TRUE(env.RunNextDelayed());
  EXPECT_EQ(runs, 2);
  guard->Reset();
  EXPECT_TRUE(env.RunNextDelayed());
  EXPECT_EQ(runs, 2);  // The owner is gone: the task does nothing.
  RoomTaskPoster(env.engine(), guard->Share(), VEXO_FROM_HERE).Post([&runs] {
    ++runs;
  });
  env.Drain();
  EXPECT_EQ(runs, 2);
}

TEST(RoomTaskPosterTest, GoneQueueDropsTheTask) {
  int owner = 0;
  SharedObserver guard(&owner);
  bool ran = false;
  RoomTaskPoster(EngineContextRef(), guard.Share(), VEXO_FROM_HERE)
      .Post([&ran] { ran = true; });
  EXPECT_FALSE(ran);
}

TEST(SharedObserverTest, ResetWaitsForARunningReader) {
  int owner = 0;
  SharedObserver guard(&owner);
  SharedObserverRef ref = guard.Share();
  std::atomic<bool> reading{false};
  std::atomic<bool> release{false};
  std::atomic<bool> reset_done{false};
  std::thread reader([&] {
    auto lock = SharedObserver::ReadLock<int>(ref);
    EXPECT_EQ(lock.get(), &owner);
    reading = true;
    while (!release)
      std::this_thread::yield();
    // Reset has not finished while this reader holds the gate.
    EXPECT_FALSE(reset_done.load());
  });
  while (!reading)
    std::this_thread::yield();
  std::thread resetter([&] {
    guard.Reset();
    reset_done = true;
  });
  // Wait until the writer announced itself at the gate, then let the reader
  // finish; no timing assumption beyond that ordering.
  while (ref.gate->writers() == 0)
    std::this_thread::yield();
  release = true;
  reader.join();
  resetter.join();
  EXPECT_TRUE(reset_done);
  auto after = SharedObserver::ReadLock<int>(ref);
  EXPECT_EQ(after.get(), nullptr);
  EXPECT_EQ(ref.gate->active_readers(), 1);  // Still counted as a reader.
}

}  // namespace vexo
