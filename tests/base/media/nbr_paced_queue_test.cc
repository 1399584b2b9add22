#include "base/media/nbr_paced_queue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "gtest/gtest.h"

namespace nbr {
namespace {

class PacedQueueTestTask : public NBRQueuedTask {
 public:
  PacedQueueTestTask(std::atomic<int>* runs, bool* current, NBRTaskQueue* queue)
      : runs_(runs), current_(current), queue_(queue) {}
  bool Run() override {
    if (current_)
      *current_ = queue_->is_current();
    runs_->fetch_add(1);
    return true;
  }

 private:
  std::atomic<int>* runs_;
  bool* current_;
  NBRTaskQueue* queue_;
};

TEST(NBRPacedQueueTest, RunsTasksOnItsOwnThreadAndDropsWaitingOnes) {
  std::atomic<int> runs{0};
  bool current = false;
  auto queue = std::make_unique<NBRPacedQueue>("NBRPacedQueue", 0);
  EXPECT_EQ("NBRPacedQueue", queue->name());
  EXPECT_FALSE(queue->is_current());
  ASSERT_TRUE(queue->post_task(
      std::make_unique<PacedQueueTestTask>(&runs, &current, queue.get())));
  // A task far in the future is dropped when the queue goes.
  ASSERT_TRUE(queue->post_delayed_task(
      std::make_unique<PacedQueueTestTask>(&runs, nullptr, nullptr), 3600000));
  // Deleting waits for the running task, so the first one has run.
  while (runs.load() == 0) {
    std::this_thread::yield();
  }
  queue.reset();
  EXPECT_EQ(1, runs.load());
  EXPECT_TRUE(current);
}

}  // namespace
}  // namespace nbr
