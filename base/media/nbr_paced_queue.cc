#include "base/media/nbr_paced_queue.h"

#include <utility>

namespace nbr {

NBRPacedQueue::NBRPacedQueue(const char* name, int priority)
    : name_(name ? name : ""),
      queue_(CreateNbrOwnThreadTaskQueue(name_.c_str(), priority)) {}

// The inner queue's destruction stops the thread (waiting for a running
// task, which may still post through this object) and drops the tasks still
// waiting; the pointer itself is cleared only after that.
NBRPacedQueue::~NBRPacedQueue() = default;

bool NBRPacedQueue::post_task(std::unique_ptr<NBRQueuedTask> task) {
  return queue_ && queue_->post_task(std::move(task));
}

bool NBRPacedQueue::post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                                      uint32_t delay_ms) {
  return queue_ && queue_->post_delayed_task(std::move(task), delay_ms);
}

bool NBRPacedQueue::set_priority(int level) {
  return queue_ && queue_->set_priority(level);
}

bool NBRPacedQueue::is_current() {
  return queue_ && queue_->is_current();
}

}  // namespace nbr
