#ifndef BASE_ENGINE_WEAK_QUEUE_REF_H_
#define BASE_ENGINE_WEAK_QUEUE_REF_H_

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {

// A weak reference to a TaskQueue together with the location of the calls
// made through it.
class WeakQueueRef {
 public:
  WeakQueueRef(std::weak_ptr<TaskQueue> queue, const SourceLocation& location)
      : queue_(std::move(queue)), location_(location) {}

  // While the queue exists, runs `task` through TaskQueue::PostTaskAndWait
  // (inline on the queue's thread). Returns whether the task ran: false when
  // the queue is gone or no longer accepts tasks.
  bool InvokeSync(std::function<void()> task) const {
    std::shared_ptr<TaskQueue> queue = queue_.lock();
    if (!queue)
      return false;
    return queue->PostTaskAndWait(location_, std::move(task));
  }

  // Runs `closure` like InvokeSync and hands back what it returned. Empty
  // when the closure never ran (queue gone, stopped, or the task dropped),
  // so the caller can answer with its own "component gone" value instead of
  // a result that looks like success.
  template <typename F>
  auto InvokeSyncWithResult(F closure) const
      -> std::optional<decltype(closure())> {
    using Result = decltype(closure());
    std::optional<Result> result;
    bool ran = InvokeSync([&result, &closure] { result.emplace(closure()); });
    if (!ran)
      return std::nullopt;
    return result;
  }

  const std::weak_ptr<TaskQueue>& queue() const { return queue_; }
  const SourceLocation& location() const { return location_; }

 private:
  std::weak_ptr<TaskQueue> queue_;
  SourceLocation location_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_WEAK_QUEUE_REF_H_
