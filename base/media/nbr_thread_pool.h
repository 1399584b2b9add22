#ifndef BASE_MEDIA_NBR_THREAD_POOL_H_
#define BASE_MEDIA_NBR_THREAD_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "base/media/nbr_base_thread.h"
#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"

namespace nbr {

class NBRPooledTaskQueue;

// The process-wide pool of worker threads on which pooled task queues run
// their tasks. Ready tasks run by their queue's priority (higher first), then
// by time and submission order; delayed tasks when due. Starts with one
// worker and adds one, up to the maximum, whenever three or more ready tasks
// wait. Any thread may submit; the pool's workers call the submitting queue's
// on_task_done after each entry.
class NbrThreadPool {
 public:
  enum Result { kOk = 0, kRefused = 1, kFull = 2 };

  // `clock` (optional) replaces the pool's steady clock.
  explicit NbrThreadPool(int max_threads,
                         std::shared_ptr<NbrClock> clock = nullptr);
  ~NbrThreadPool();
  NbrThreadPool(const NbrThreadPool&) = delete;
  NbrThreadPool& operator=(const NbrThreadPool&) = delete;

  // 0 when a worker was added, 2 when the maximum is reached (or stopping).
  int AddThread();
  // 0 when accepted (the pool takes *task), 1 when refused because the pool
  // is stopping (*task stays with the caller). A null task is a wake-up
  // entry: it only reports back to the queue.
  int SubmitTask(NBRPooledTaskQueue* queue,
                 std::unique_ptr<NBRQueuedTask>* task);
  int SubmitDelayedTask(NBRPooledTaskQueue* queue,
                        std::unique_ptr<NBRQueuedTask>* task,
                        int delay_ms);
  // Removes (and destroys) every entry of the queue; returns how many.
  // `removed_tasks` (optional) gets how many of them held a task (the others
  // were wake-up entries).
  int RemoveTasksOf(NBRPooledTaskQueue* queue, int* removed_tasks = nullptr);
  size_t ThreadCount();
  // Refuses new work, lets the workers finish the ready and the delayed
  // entries, and joins them.
  void Stop();

  const std::shared_ptr<NbrClock>& clock() const { return clock_; }
  bool accepting() const { return started_ && !quitting_; }

 private:
  struct Entry {
    std::unique_ptr<NBRQueuedTask> task;
    NBRPooledTaskQueue* queue = nullptr;
    int64_t time_ms = 0;
  };
  // (priority, time, sequence)
  using Key = std::tuple<int, int64_t, int64_t>;
  struct ReadyOrder {
    bool operator()(const Key& a, const Key& b) const;
  };
  struct DelayedOrder {
    bool operator()(const Key& a, const Key& b) const;
  };
  struct Pick {
    bool has_entry = false;
    Entry entry;
    int64_t wait_ms = 0;
    bool quit = false;
    // The wake generation seen under the lock: a submission made after the
    // pick ends the worker's wait even when it came before the wait began.
    uint64_t generation = 0;
  };

  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  int AddThreadInternal();
  // Inserts an entry into the ready or the delayed map; kRefused when the
  // pool started quitting meanwhile.
  int Enqueue(NBRPooledTaskQueue* queue,
              std::unique_ptr<NBRQueuedTask>* task,
              int64_t time_ms,
              bool delayed);
  Pick NextTask();
  void WorkerLoop();

  std::map<Key, Entry, ReadyOrder> ready_;
  std::map<Key, Entry, DelayedOrder> delayed_;
  std::mutex task_mutex_;
  std::condition_variable wake_;
  uint64_t wake_generation_ = 0;  // Guarded by task_mutex_.

  std::mutex thread_mutex_;
  std::vector<std::unique_ptr<NbrBaseThread>> workers_;
  std::atomic<size_t> worker_count_{0};
  const int max_threads_;

  std::atomic<bool> started_{false};
  std::atomic<bool> quitting_{false};
  int64_t next_sequence_ = 0;
  std::shared_ptr<NbrClock> clock_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_THREAD_POOL_H_
