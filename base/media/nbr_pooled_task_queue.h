#ifndef BASE_MEDIA_NBR_POOLED_TASK_QUEUE_H_
#define BASE_MEDIA_NBR_POOLED_TASK_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"

namespace nbr {

class NbrThreadPool;

enum NBRTaskQueueType {
  kNBRTaskQueueOrdered = 0,
  kNBRTaskQueueConcurrent = 1,
};

// A named queue without a thread of its own: its tasks run on the workers of
// an NbrThreadPool, which report back through on_task_done. Posting returns
// false (and destroys the task) when the queue is quitting or the pool no
// longer accepts work. Destruction waits for every task of the queue,
// delayed ones included (cancel_all first avoids that wait).
class NBRPooledTaskQueue {
 public:
  NBRPooledTaskQueue(NbrThreadPool* pool,
                     const std::string& name,
                     int priority,
                     std::shared_ptr<NbrClock> clock);
  virtual ~NBRPooledTaskQueue();
  NBRPooledTaskQueue(const NBRPooledTaskQueue&) = delete;
  NBRPooledTaskQueue& operator=(const NBRPooledTaskQueue&) = delete;

  virtual bool post_task(std::unique_ptr<NBRQueuedTask> task) = 0;
  // Posts, then returns when the whole queue is idle.
  virtual bool post_task_and_wait(std::unique_ptr<NBRQueuedTask> task);
  virtual bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                                 int delay_ms) = 0;
  virtual void wait_idle() = 0;
  virtual void cancel_all() = 0;
  virtual void quit() = 0;
  virtual NBRTaskQueueType type() const = 0;
  // Called by a pool worker after one of this queue's entries ran.
  virtual void on_task_done(int64_t time_ms,
                            int64_t start_ms,
                            int64_t end_ms,
                            bool no_task) = 0;

  int priority() const { return priority_; }
  const std::string& name() const { return name_; }
  // Stores the priority as given.
  bool set_priority(int priority);
  // Takes a thread level 1-5 and stores level - 1 (other levels store 1).
  bool set_thread_level(int level);
  int32_t in_flight() const { return in_flight_; }

 protected:
  int64_t NowMs() const { return clock_->NowNs() / 1000000; }

  std::atomic<int> priority_;
  const std::string name_;
  NbrThreadPool* const pool_;
  std::shared_ptr<NbrClock> clock_;
  std::atomic<bool> quitting_{false};
  std::atomic<int32_t> in_flight_{0};
  std::mutex mutex_;
  std::condition_variable idle_cv_;
};

// Runs its tasks one after another in posting order (delayed ones when due),
// with at most one of them in the pool at a time.
class NBROrderedPooledTaskQueue : public NBRPooledTaskQueue {
 public:
  using NBRPooledTaskQueue::NBRPooledTaskQueue;
  ~NBROrderedPooledTaskQueue() override;

  bool post_task(std::unique_ptr<NBRQueuedTask> task) override;
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         int delay_ms) override;
  void wait_idle() override;
  void cancel_all() override;
  void quit() override;
  NBRTaskQueueType type() const override { return kNBRTaskQueueOrdered; }
  void on_task_done(int64_t time_ms,
                    int64_t start_ms,
                    int64_t end_ms,
                    bool no_task) override;

 private:
  struct Entry {
    std::unique_ptr<NBRQueuedTask> task;
    int64_t time_ms = 0;
    int64_t order = 0;
  };
  using Dropped = std::deque<std::unique_ptr<NBRQueuedTask>>;

  // Called with the mutex held: hands the next entry to the pool when idle.
  // When the pool refuses, every entry left is moved to `dropped`: nothing of
  // this queue can run any more.
  void SubmitNext(Dropped* dropped);
  bool PopNextLocked(Entry* entry);
  void DropAllLocked(Dropped* dropped);
  void NotifyIfIdleLocked();

  std::deque<Entry> pending_;
  std::map<std::pair<int64_t, int64_t>, Entry> delayed_;
  std::atomic<bool> idle_{true};
  int64_t order_counter_ = 0;
  const int delay_threshold_ms_ = 100;
};

// Sends every task straight to the pool; its tasks may run at the same time.
class NBRConcurrentPooledTaskQueue : public NBRPooledTaskQueue {
 public:
  using NBRPooledTaskQueue::NBRPooledTaskQueue;
  ~NBRConcurrentPooledTaskQueue() override;

  bool post_task(std::unique_ptr<NBRQueuedTask> task) override;
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         int delay_ms) override;
  void wait_idle() override;
  void cancel_all() override;
  void quit() override { quitting_ = true; }
  NBRTaskQueueType type() const override { return kNBRTaskQueueConcurrent; }
  void on_task_done(int64_t time_ms,
                    int64_t start_ms,
                    int64_t end_ms,
                    bool no_task) override;

 private:
  void ReleaseOne();

  std::atomic<int64_t> order_counter_{0};
};

// An ordered (type 0) or concurrent (type 1) queue on the pool, sharing the
// pool's clock; null (with an error line) for any other type.
std::unique_ptr<NBRPooledTaskQueue> CreateNbrPooledTaskQueue(
    NbrThreadPool* pool,
    const std::string& name,
    int priority,
    int type);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_POOLED_TASK_QUEUE_H_
