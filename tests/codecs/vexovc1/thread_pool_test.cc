#include "codecs/vexovc1/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {
namespace {

struct PoolTestFrame {
  PoolTestFrame() : context(new FrameContext()) {
    pthread_mutex_init(&context->state_mutex, nullptr);
    pthread_cond_init(&context->state_cond, nullptr);
    pthread_mutex_init(&context->progress_mutex, nullptr);
    pthread_cond_init(&context->progress_cond, nullptr);
  }
  ~PoolTestFrame() {
    pthread_mutex_destroy(&context->state_mutex);
    pthread_cond_destroy(&context->state_cond);
    pthread_mutex_destroy(&context->progress_mutex);
    pthread_cond_destroy(&context->progress_cond);
  }
  std::unique_ptr<FrameContext> context;
};

struct PoolTestItem {
  std::atomic<int>* runs;
  std::mutex* order_mutex;
  std::vector<int>* order;
  int index;
  int32_t result;
};

int32_t PoolTestRecord(void* argument) {
  PoolTestItem* item = static_cast<PoolTestItem*>(argument);
  item->runs[item->index].fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(*item->order_mutex);
    item->order->push_back(item->index);
  }
  return item->result;
}

struct PoolRunCase {
  int32_t capacity;
  int32_t workers;
  int tasks;
};

class ThreadPoolRunTest : public ::testing::TestWithParam<PoolRunCase> {};

// Every queued task runs once, also when far more tasks are queued at once
// than the ring holds; one worker keeps the queue order.
TEST_P(ThreadPoolRunTest, EveryTaskRunsOnce) {
  const PoolRunCase& c = GetParam();
  PoolTestFrame frame;
  TaskRing ring;
  ThreadSet threads;
  ASSERT_EQ(vexovc1_init_task_ring(&ring, c.capacity), 0);
  ASSERT_EQ(
      vexovc1_init_thread_pool(&ring, &threads, c.workers, vexovc1_wpp_worker),
      0);
  std::vector<std::atomic<int>> runs(c.tasks);
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<PoolTestItem> items(c.tasks);
  std::vector<THREAD_POOL_TASKS> tasks(c.tasks);
  for (int i = 0; i < c.tasks; ++i) {
    items[i] = {runs.data(), &order_mutex, &order, i, 0};
    tasks[i] = {frame.context.get(), &items[i], PoolTestRecord,
                i == c.tasks - 1};
  }
  vexovc1_queue_tasks(&ring, tasks.data(), c.tasks);
  // Wait until every task recorded its run.
  for (;;) {
    std::lock_guard<std::mutex> lock(order_mutex);
    if (static_cast<int>(order.size()) == c.tasks)
      break;
  }
  vexovc1_stop_thread_pool(&threads, &ring);
  for (int i = 0; i < c.tasks; ++i)
    EXPECT_EQ(runs[i].load(), 1) << "task " << i;
  if (c.workers == 1) {
    for (int i = 0; i < c.tasks; ++i)
      EXPECT_EQ(order[i], i);
  }
  EXPECT_EQ(frame.context->error_seen, 0);
  EXPECT_EQ(threads.workers, nullptr);
  EXPECT_EQ(ring.tasks, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rings,
                         ThreadPoolRunTest,
                         ::testing::Values(PoolRunCase{64, 1, 10},
                                           PoolRunCase{4, 1, 200},
                                           PoolRunCase{4, 3, 200},
                                           PoolRunCase{2, 4, 50},
                                           PoolRunCase{64, 4, 300}));

// Failed tasks OR their results into their owner's error bits; a failure
// does not stop the worker.
TEST(ThreadPoolTest, FailedTasksReachTheirOwner) {
  PoolTestFrame failing, clean;
  TaskRing ring;
  ThreadSet threads;
  ASSERT_EQ(vexovc1_init_task_ring(&ring, 8), 0);
  ASSERT_EQ(vexovc1_init_thread_pool(&ring, &threads, 2, vexovc1_wpp_worker),
            0);
  std::vector<std::atomic<int>> runs(4);
  std::mutex order_mutex;
  std::vector<int> order;
  PoolTestItem items[4] = {{runs.data(), &order_mutex, &order, 0, 2},
                           {runs.data(), &order_mutex, &order, 1, 0},
                           {runs.data(), &order_mutex, &order, 2, 4},
                           {runs.data(), &order_mutex, &order, 3, 0}};
  THREAD_POOL_TASKS tasks[4] = {
      {failing.context.get(), &items[0], PoolTestRecord, 0},
      {clean.context.get(), &items[1], PoolTestRecord, 0},
      {failing.context.get(), &items[2], PoolTestRecord, 0},
      {clean.context.get(), &items[3], PoolTestRecord, 1}};
  vexovc1_queue_tasks(&ring, tasks, 4);
  for (;;) {
    std::lock_guard<std::mutex> lock(order_mutex);
    if (order.size() == 4u)
      break;
  }
  vexovc1_stop_thread_pool(&threads, &ring);
  EXPECT_EQ(failing.context->error_bits, 6);
  EXPECT_EQ(failing.context->error_seen, 1);
  EXPECT_EQ(clean.context->error_bits, 0);
  EXPECT_EQ(clean.context->error_seen, 0);
}

// After the last task of a picture the frame worker completes the owner's
// picture (also after a failure) and marks the owner done.
TEST(ThreadPoolTest, FrameWorkerFinishesThePictureAfterTheLastTask) {
  PoolTestFrame frame;
  DPB_PICTURE picture = DPB_PICTURE();
  int32_t progress[6] = {0, 0, 0, 0, 0, 0};
  picture.progress = progress;
  picture.progress_columns = 3;
  picture.owner = frame.context.get();
  frame.context->current = &picture;
  frame.context->ctb_columns = 3;
  frame.context->state = kFrameBusy;
  TaskRing ring;
  ThreadSet threads;
  ASSERT_EQ(vexovc1_init_task_ring(&ring, 3), 0);
  ASSERT_EQ(vexovc1_init_thread_pool(&ring, &threads, 1, vexovc1_frame_worker),
            0);
  std::vector<std::atomic<int>> runs(1);
  std::mutex order_mutex;
  std::vector<int> order;
  PoolTestItem item = {runs.data(), &order_mutex, &order, 0, 1};
  THREAD_POOL_TASKS task = {frame.context.get(), &item, PoolTestRecord, 1};
  vexovc1_queue_tasks(&ring, &task, 1);
  // A reader of the last row returns once the worker finished the picture.
  EXPECT_EQ(vexovc1_frame_wait_line(&picture, 2, 1000, 0), 0);
  pthread_mutex_lock(&frame.context->state_mutex);
  while (frame.context->state != kFrameDone)
    pthread_cond_wait(&frame.context->state_cond, &frame.context->state_mutex);
  pthread_mutex_unlock(&frame.context->state_mutex);
  vexovc1_stop_thread_pool(&threads, &ring);
  EXPECT_EQ(frame.context->error_bits, 1);
  for (int32_t value : progress)
    EXPECT_EQ(value, 2147483647);
}

// Stopping ends workers that wait on an empty ring, and lets a task being
// run finish first.
TEST(ThreadPoolTest, StopEndsIdleWorkersAndFinishesTheRunningTask) {
  TaskRing ring;
  ThreadSet threads;
  ASSERT_EQ(vexovc1_init_task_ring(&ring, 64), 0);
  ASSERT_EQ(vexovc1_init_thread_pool(&ring, &threads, 4, vexovc1_wpp_worker),
            0);
  struct Latch {
    std::mutex mutex;
    std::condition_variable cond;
    bool started = false;
    bool release = false;
    bool finished = false;
  } latch;
  THREAD_POOL_TASKS task = {nullptr, &latch,
                            [](void* argument) -> int32_t {
                              Latch* l = static_cast<Latch*>(argument);
                              std::unique_lock<std::mutex> lock(l->mutex);
                              l->started = true;
                              l->cond.notify_all();
                              l->cond.wait(lock, [l] { return l->release; });
                              l->finished = true;
                              return 0;
                            },
                            0};
  vexovc1_queue_tasks(&ring, &task, 1);
  {
    std::unique_lock<std::mutex> lock(latch.mutex);
    latch.cond.wait(lock, [&] { return latch.started; });
  }
  std::thread stopper([&] { vexovc1_stop_thread_pool(&threads, &ring); });
  {
    std::lock_guard<std::mutex> lock(latch.mutex);
    latch.release = true;
    latch.cond.notify_all();
  }
  stopper.join();
  std::lock_guard<std::mutex> lock(latch.mutex);
  EXPECT_TRUE(latch.finished);
  EXPECT_EQ(threads.count, 0);
}

}  // namespace
}  // namespace vexovc1
