#include "stats/task_liveness_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vexo {
namespace task_liveness_guard_test {

class GuardedOwner : public TaskLivenessGuard {
 public:
  GuardedOwner() : TaskLivenessGuard(this) {}
  ~GuardedOwner() override { Invalidate(); }
  int runs = 0;
};

TEST(TaskLivenessGuardTest, WrappedTaskRunsOnlyWhileTheOwnerLives) {
  auto owner = std::make_unique<GuardedOwner>();
  GuardedOwner* raw = owner.get();
  std::function<void()> task = owner->Wrap([raw] { ++raw->runs; });
  task();
  task();
  EXPECT_EQ(2, owner->runs);
  EXPECT_EQ(owner.get(), owner->owner());
  int after = 0;
  std::function<void()> later = owner->Wrap([&after] { ++after; });
  owner.reset();
  later();  // Would touch nothing even if it did run; it must not run.
  EXPECT_EQ(0, after);
}

// Invalidate waits for a wrapped task that is running on another thread.
TEST(TaskLivenessGuardTest, InvalidateWaitsForARunningTask) {
  auto owner = std::make_unique<GuardedOwner>();
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::function<void()> task = owner->Wrap([&] {
    entered = true;
    while (!release)
      std::this_thread::yield();
    finished = true;
  });
  std::thread runner(task);
  while (!entered)
    std::this_thread::yield();
  std::thread destroyer([&] {
    owner.reset();
    // The task had finished before the owner was gone.
    EXPECT_TRUE(finished.load());
  });
  release = true;
  destroyer.join();
  runner.join();
}

// An owner destroyed by the very task it posted (an observer dropping the
// session inside its result) neither deadlocks nor runs later tasks.
TEST(TaskLivenessGuardTest, OwnerDestroyedInsideItsOwnTask) {
  auto owner = std::make_unique<GuardedOwner>();
  int later_runs = 0;
  std::function<void()> later = owner->Wrap([&] { ++later_runs; });
  std::function<void()> task = owner->Wrap([&] { owner.reset(); });
  task();
  EXPECT_EQ(nullptr, owner);
  later();
  EXPECT_EQ(0, later_runs);
}

// A wrapped task run from inside another task of the same owner runs.
TEST(TaskLivenessGuardTest, NestedTaskOfTheSameOwnerRuns) {
  GuardedOwner owner;
  int inner_runs = 0;
  std::function<void()> inner = owner.Wrap([&] { ++inner_runs; });
  std::function<void()> outer = owner.Wrap([&] { inner(); });
  outer();
  EXPECT_EQ(1, inner_runs);
}

}  // namespace task_liveness_guard_test
}  // namespace vexo
