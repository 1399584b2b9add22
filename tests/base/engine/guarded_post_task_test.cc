#include "base/engine/guarded_post_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "base/engine/weak_queue_ref.h"

namespace vexo {
namespace {

const SourceLocation kGuardHere("guarded_post_task_test", 1);

class PostTarget : public LifetimeGuard {
 public:
  ~PostTarget() override { Close(); }
};

std::shared_ptr<TaskQueue> StartedGuardQueue() {
  auto queue = std::make_shared<TaskQueue>(-1, "guarded_test_queue");
  queue->Start();
  return queue;
}

TEST(GuardedPostTaskTest, RunsWhileAliveAndReportsPosting) {
  auto queue = StartedGuardQueue();
  PostTarget object;
  WeakQueueRef ref(queue, kGuardHere);
  std::atomic<int> runs{0};
  EXPECT_TRUE(GuardedPostTask(ref, object, kGuardHere, [&runs] { ++runs; }));
  ASSERT_TRUE(ref.InvokeSync([] {}));
  EXPECT_EQ(runs.load(), 1);

  queue->Stop();
  EXPECT_FALSE(GuardedPostTask(ref, object, kGuardHere, [&runs] { ++runs; }));
  queue.reset();
  EXPECT_FALSE(GuardedPostTask(ref, object, kGuardHere, [&runs] { ++runs; }));
  EXPECT_EQ(runs.load(), 1);
}

TEST(GuardedPostTaskTest, TaskQueuedBeforeCloseDoesNotRun) {
  auto queue = StartedGuardQueue();
  WeakQueueRef ref(queue, kGuardHere);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::promise<void> entered;
  queue->PostTask(kGuardHere, [&entered, gate] {
    entered.set_value();
    gate.wait();
  });
  entered.get_future().wait();
  std::atomic<int> runs{0};
  {
    PostTarget object;
    EXPECT_TRUE(GuardedPostTask(ref, object, kGuardHere, [&runs] { ++runs; }));
  }
  release.set_value();
  ASSERT_TRUE(ref.InvokeSync([] {}));
  EXPECT_EQ(runs.load(), 0);
}

// Close waits for a guarded task that is running, so the task never sees its
// object torn down.
TEST(GuardedPostTaskTest, CloseWaitsForRunningTask) {
  auto queue = StartedGuardQueue();
  WeakQueueRef ref(queue, kGuardHere);
  auto object = std::make_unique<PostTarget>();
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> finished{false};
  ASSERT_TRUE(
      GuardedPostTask(ref, *object, kGuardHere, [&entered, gate, &finished] {
        entered.set_value();
        gate.wait();
        finished = true;
      }));
  entered.get_future().wait();
  std::atomic<bool> closed{false};
  std::thread closer([&object, &closed] {
    object.reset();
    closed = true;
  });
  release.set_value();
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_TRUE(finished.load());
}

TEST(WeakQueueRefTest, InvokeSyncRunsInlineOnTheQueueThread) {
  auto queue = StartedGuardQueue();
  WeakQueueRef ref(queue, kGuardHere);
  bool inner_ran = false;
  bool ran_before_return = false;
  ASSERT_TRUE(ref.InvokeSync([&] {
    // A nested call on the queue's own thread must not wait on itself.
    ref.InvokeSync([&inner_ran] { inner_ran = true; });
    ran_before_return = inner_ran;
  }));
  EXPECT_TRUE(ran_before_return);
}

TEST(WeakQueueRefTest, InvokeSyncWithResultWhenQueueGone) {
  auto queue = StartedGuardQueue();
  WeakQueueRef ref(queue, kGuardHere);
  EXPECT_EQ(ref.InvokeSyncWithResult([] { return 7; }).value_or(-1), 7);
  queue->Stop();
  bool ran = false;
  EXPECT_FALSE(ref.InvokeSyncWithResult([&ran] {
                    ran = true;
                    return 7;
                  })
                   .has_value());
  queue.reset();
  EXPECT_FALSE(ref.InvokeSyncWithResult([&ran] {
                    ran = true;
                    return 7;
                  })
                   .has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vexo
