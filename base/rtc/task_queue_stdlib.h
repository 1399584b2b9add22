#ifndef BASE_RTC_TASK_QUEUE_STDLIB_H_
#define BASE_RTC_TASK_QUEUE_STDLIB_H_

#include <cstdint>
#include <memory>

#include "base/rtc/scoped_refptr.h"

namespace rtc {

// A task a queue owns until it runs. Run() returns true when the queue is to
// delete the task, false when the task took care of its own lifetime (it
// deleted or re-posted itself). A task may be destroyed without running when
// its queue shuts down.
class QueuedTask {
 public:
  virtual ~QueuedTask() = default;
  virtual bool Run() = 0;
};

class TaskQueueStdlib;

// Runs posted tasks one at a time, in order, on a platform thread of its own,
// for now or after a delay in milliseconds. Any thread may post. Destruction
// stops the thread, waiting for a running task, and destroys the tasks that
// did not run; it must not happen on the queue's own thread.
class RtcTaskQueue {
 public:
  enum Priority { kNormal = 0, kHigh = 1, kLow = 2 };

  // Returns after the queue's thread has started. Priorities other than
  // 0 (normal), 1 (high) and 2 (low) are normal. When the system cannot
  // create the thread (logged), the queue refuses every post.
  static std::unique_ptr<RtcTaskQueue> Create(const char* name, int priority);
  static void Create(std::unique_ptr<RtcTaskQueue>* queue,
                     const char* name,
                     int priority);
  ~RtcTaskQueue();
  RtcTaskQueue(const RtcTaskQueue&) = delete;
  RtcTaskQueue& operator=(const RtcTaskQueue&) = delete;

  // False (the task is destroyed) when the queue is shutting down.
  bool PostTask(std::unique_ptr<QueuedTask> task);
  bool PostDelayedTask(std::unique_ptr<QueuedTask> task, uint32_t delay_ms);
  // Runs `task` here, then posts `reply` to `reply_queue`.
  bool PostTaskAndReply(std::unique_ptr<QueuedTask> task,
                        std::unique_ptr<QueuedTask> reply,
                        RtcTaskQueue* reply_queue);

  bool IsCurrent() const;
  // A scheduling level 1-5 of the queue's thread (see PlatformThread).
  bool SetPriority(int level);

  // The queue whose thread is calling, or null.
  static RtcTaskQueue* Current();

 private:
  RtcTaskQueue() = default;

  scoped_refptr<TaskQueueStdlib> impl_;
};

// Puts the platform's UI layer into multi-threaded mode once per process;
// nothing is needed for that on this platform, so it only records the call.
void InitCocoaMultiThreading();

}  // namespace rtc

#endif  // BASE_RTC_TASK_QUEUE_STDLIB_H_
