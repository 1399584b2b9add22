// A queue of integers that threads wait on: the upload jobs' completion
// signals. Push appends an item and wakes one waiter; PopFor waits for an
// item, a cleared enabled flag, a stop predicate or a time-out.
//
// Thread-safety: every operation takes the queue's mutex; shared between
// threads through a shared pointer. Destruction (or Disable) empties the
// queue, clears the enabled flag and wakes every waiter; a disabled queue
// drops what is pushed.
#ifndef RTC_UTIL_LOGSDK_SRC_BLOCKING_QUEUE_H_
#define RTC_UTIL_LOGSDK_SRC_BLOCKING_QUEUE_H_

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

namespace vexo {

class BlockingQueue {
 public:
  enum PopResult : int32_t {
    kTimedOut = 0,  // nothing came within the time-out
    kTaken = 1,     // the oldest item was taken
    kNothing = 2,   // woken with nothing to take (disabled)
    kStopped = 3,   // the stop predicate held
  };

  BlockingQueue() = default;
  ~BlockingQueue();
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  void SetEnabled(bool enabled);
  bool enabled();
  // Appends `item` and wakes one waiter; dropped while disabled.
  void Push(int32_t item);
  // Empties the queue, clears the flag and wakes every waiter.
  void Disable();
  // Waits at most `timeout_ns` for an item (taken into `*item`), a cleared
  // flag or `stop` (checked when woken; may be empty).
  PopResult PopFor(int64_t timeout_ns,
                   int32_t* item,
                   std::function<bool()> stop = nullptr);
  size_t size();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<int32_t> items_;
  size_t count_ = 0;
  bool enabled_ = false;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_BLOCKING_QUEUE_H_
