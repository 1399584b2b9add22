#include "room/core/room_task_poster.h"

#include <memory>
#include <utility>

#include "base/engine/vexo_basic_task_queue.h"
#include "room/room_delayed_task.h"

namespace vexo {

RoomTaskPoster::RoomTaskPoster(const EngineContextRef& engine,
                               const SharedObserverRef& guard,
                               const SourceLocation& location,
                               int64_t delay_ms,
                               int64_t task_id)
    : engine_(engine),
      guard_(guard),
      location_(location),
      delay_ns_(delay_ms * 1000000),
      task_id_(task_id) {}

std::function<void()> RoomTaskPoster::Guard(const SharedObserverRef& guard,
                                            std::function<void()> task) {
  return [guard, task = std::move(task)] {
    SharedObserverReadLock<void> lock(guard);
    if (lock.get() && task)
      task();
  };
}

void RoomTaskPoster::Post(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue || !task)
    return;
  queue->PostTask(location_, Guard(guard_, std::move(task)));
}

void RoomTaskPoster::PostDelayed(std::function<void()> task) {
  if (!task)
    return;
  PostRoomDelayedTask(engine_, location_, delay_ns_ / 1000000,
                      Guard(guard_, std::move(task)), task_id_);
}

}  // namespace vexo
