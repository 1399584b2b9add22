#include "rtc/util/logsdk/src/blocking_queue.h"

#include <chrono>

namespace vexo {

BlockingQueue::~BlockingQueue() {
  Disable();
}

void BlockingQueue::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = enabled;
  if (!enabled)
    wake_.notify_all();
}

bool BlockingQueue::enabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

void BlockingQueue::Push(int32_t item) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return;
  items_.push_back(item);
  ++count_;
  wake_.notify_one();
}

void BlockingQueue::Disable() {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.clear();
  count_ = 0;
  enabled_ = false;
  wake_.notify_all();
}

BlockingQueue::PopResult BlockingQueue::PopFor(int64_t timeout_ns,
                                               int32_t* item,
                                               std::function<bool()> stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool stopped = false;
  const bool woken = wake_.wait_for(
      lock, std::chrono::nanoseconds(timeout_ns < 0 ? 0 : timeout_ns), [&] {
        if (stop && stop()) {
          stopped = true;
          return true;
        }
        return count_ > 0 || !enabled_;
      });
  if (!woken)
    return kTimedOut;
  if (count_ > 0) {
    if (item)
      *item = items_.front();
    items_.pop_front();
    --count_;
    return kTaken;
  }
  return stopped ? kStopped : kNothing;
}

size_t BlockingQueue::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace vexo
