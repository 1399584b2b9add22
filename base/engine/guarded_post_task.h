// Posting work for an object that may be destroyed before the work runs.
#ifndef BASE_ENGINE_GUARDED_POST_TASK_H_
#define BASE_ENGINE_GUARDED_POST_TASK_H_

#include <functional>
#include <memory>
#include <utility>

#include "base/engine/lifetime_guard.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"

namespace vexo {

// Posts `task` to `queue` wrapped so that, when the queue runs it, it holds
// the read side of `guard`'s gate and runs only while the guarded object is
// alive (LifetimeGuard::Close waits for a running task to finish). Returns
// whether the task was handed to a running queue: false when the queue is
// gone or not started, so the caller can report the operation as not done
// instead of leaving state behind that no task will ever clear.
inline bool GuardedPostTask(const std::weak_ptr<TaskQueue>& queue,
                            const LifetimeGuard& guard,
                            const SourceLocation& location,
                            std::function<void()> task) {
  std::shared_ptr<TaskQueue> locked = queue.lock();
  if (!locked || !locked->IsStarted())
    return false;
  locked->PostTask(location, guard.Wrap(std::move(task)));
  return true;
}

// The same through a WeakQueueRef, with the location given by the caller.
inline bool GuardedPostTask(const WeakQueueRef& queue,
                            const LifetimeGuard& guard,
                            const SourceLocation& location,
                            std::function<void()> task) {
  return GuardedPostTask(queue.queue(), guard, location, std::move(task));
}

}  // namespace vexo

#endif  // BASE_ENGINE_GUARDED_POST_TASK_H_
