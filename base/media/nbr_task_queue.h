#ifndef BASE_MEDIA_NBR_TASK_QUEUE_H_
#define BASE_MEDIA_NBR_TASK_QUEUE_H_

#include <cstdint>
#include <memory>

#include "base/rtc/message_queue.h"
#include "base/rtc/task_queue_stdlib.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace nbr {

// A task of the media engine's queues. Run() returns true when the task is
// finished and its holder deletes it, false when it handed itself elsewhere
// (it re-posted itself).
class NBRQueuedTask : public ::rtc::QueuedTask {};

// Owns one inner task; its Run() always returns true, forgetting the inner
// task when that one re-posted itself.
class NBRTaskHolder : public NBRQueuedTask {
 public:
  explicit NBRTaskHolder(std::unique_ptr<NBRQueuedTask> task)
      : task_(std::move(task)) {}
  bool Run() override;

 private:
  std::unique_ptr<NBRQueuedTask> task_;
};

// The media engine's task queue. Tasks of one queue run one at a time on its
// thread. Posting may be done from any thread; it returns false (and the
// task is destroyed) when the queue no longer accepts tasks.
class NBRTaskQueue {
 public:
  virtual ~NBRTaskQueue() = default;
  virtual bool post_task(std::unique_ptr<NBRQueuedTask> task) = 0;
  virtual bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                                 uint32_t delay_ms) = 0;
  // A level as the underlying thread takes it (1-5).
  virtual bool set_priority(int level) = 0;
  virtual bool is_current() = 0;
};

// Runs the tasks on a real-time thread of the base layer, which must outlive
// the queue. Destruction drops the queue's pending tasks and waits until the
// thread is not running one of them.
std::unique_ptr<NBRTaskQueue> CreateNbrTaskQueueOnRtcThread(
    ::rtc::Thread* thread);
// Runs the tasks on a thread of its own; priority 0 normal, 1 high, 2 low.
std::unique_ptr<NBRTaskQueue> CreateNbrTaskQueue(const char* name,
                                                 int priority);
std::unique_ptr<NBRTaskQueue> CreateNbrOwnThreadTaskQueue(const char* name,
                                                          int priority);

// The queue on an existing real-time thread.
class NBRTaskQueueImplBaseOnRtcThread : public NBRTaskQueue,
                                        public ::rtc::MessageHandler {
 public:
  explicit NBRTaskQueueImplBaseOnRtcThread(::rtc::Thread* thread);
  ~NBRTaskQueueImplBaseOnRtcThread() override;

  // False (the task is destroyed) when the thread is quitting.
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override;
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override;
  bool set_priority(int level) override;
  bool is_current() override;
  void OnMessage(::rtc::Message* message) override;

 private:
  ::rtc::Thread* const thread_;
};

// The queue on an RtcTaskQueue.
class NBRTaskQueueImplOnOwnThread : public NBRTaskQueue {
 public:
  NBRTaskQueueImplOnOwnThread(const char* name, int priority);
  ~NBRTaskQueueImplOnOwnThread() override;

  bool post_task(std::unique_ptr<NBRQueuedTask> task) override;
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override;
  bool set_priority(int level) override;
  bool is_current() override;

 private:
  std::unique_ptr<::rtc::RtcTaskQueue> queue_;
};

// Single owner of a queue, the slot media nodes keep.
class NbrTaskQueuePtr {
 public:
  NbrTaskQueuePtr() = default;
  explicit NbrTaskQueuePtr(std::unique_ptr<NBRTaskQueue> queue)
      : queue_(std::move(queue)) {}
  NbrTaskQueuePtr(NbrTaskQueuePtr&& other) = default;
  NbrTaskQueuePtr& operator=(NbrTaskQueuePtr&& other) = default;

  bool SetPriority(int level);
  // False when empty.
  bool IsCurrent() const;
  void MoveFrom(NbrTaskQueuePtr* other);
  void Reset(std::unique_ptr<NBRTaskQueue> queue = nullptr);

  NBRTaskQueue* get() const { return queue_.get(); }
  explicit operator bool() const { return queue_ != nullptr; }

 private:
  std::unique_ptr<NBRTaskQueue> queue_;
};

// Wrap the task in a holder and post it. With an empty slot nothing is posted,
// the task is destroyed and false is returned.
bool NbrPostTask(NbrTaskQueuePtr* queue, std::unique_ptr<NBRQueuedTask> task);
bool NbrPostDelayedTask(NbrTaskQueuePtr* queue,
                        std::unique_ptr<NBRQueuedTask> task,
                        uint32_t delay_ms);

// A task that runs RunBody() again and again on the queue of its owner's slot,
// on a fixed grid: a late run shortens the following delay (never below 0).
// Started with NbrPostTask (it runs at once; the initial delay sets the grid's
// origin). Stopped through its handle, on the queue's thread.
class NbrRepeatingTask : public NBRQueuedTask {
 public:
  NbrRepeatingTask(NbrTaskQueuePtr* queue, int initial_delay_ms);
  ~NbrRepeatingTask() override = default;

  bool Run() final;
  void Stop();
  bool stopped() const;
  int64_t next_run_time_ns() const { return next_run_time_ns_; }

 protected:
  // The delay in ms until the next run.
  virtual int RunBody() = 0;
  // The steady clock; replaceable in tests.
  virtual int64_t NowNs();

 private:
  NbrTaskQueuePtr* const queue_;
  int64_t next_run_time_ns_;
};

class NbrRepeatingTaskHandle {
 public:
  NbrRepeatingTaskHandle() = default;
  explicit NbrRepeatingTaskHandle(NbrRepeatingTask* task) : task_(task) {}
  NbrRepeatingTaskHandle(NbrRepeatingTaskHandle&& other) noexcept
      : task_(other.task_) {
    other.task_ = nullptr;
  }
  NbrRepeatingTaskHandle& operator=(NbrRepeatingTaskHandle&& other) noexcept {
    task_ = other.task_;
    other.task_ = nullptr;
    return *this;
  }
  NbrRepeatingTaskHandle(const NbrRepeatingTaskHandle&) = delete;
  NbrRepeatingTaskHandle& operator=(const NbrRepeatingTaskHandle&) = delete;

  bool Running() const { return task_ != nullptr; }
  void Stop();

 private:
  NbrRepeatingTask* task_ = nullptr;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_TASK_QUEUE_H_
