// The room core's guarded posting to the worker queue "rtc_worker_queue".
// A poster lives for one post: it holds the queue weakly and wraps the task
// in the room's lifetime guard, so a task that runs after the room is gone
// does nothing and the room's destruction waits for a task that is running.
// A queue that is gone drops the task silently. Delayed posts go through the
// room layer's delay seam (room_delayed_task.h), which tests replace.
#ifndef ROOM_CORE_ROOM_TASK_POSTER_H_
#define ROOM_CORE_ROOM_TASK_POSTER_H_

#include <cstdint>
#include <functional>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"

namespace vexo {

class RoomTaskPoster {
 public:
  RoomTaskPoster(const EngineContextRef& engine,
                 const SharedObserverRef& guard,
                 const SourceLocation& location,
                 int64_t delay_ms = 0,
                 int64_t task_id = -1);

  void Post(std::function<void()> task);
  void PostDelayed(std::function<void()> task);

  // The delay in nanoseconds, as the queue takes it.
  int64_t delay_ns() const { return delay_ns_; }

  // `task` wrapped so that it runs only while the guarded object lives,
  // under the reader side of its gate.
  static std::function<void()> Guard(const SharedObserverRef& guard,
                                     std::function<void()> task);

 private:
  EngineContextRef engine_;
  SharedObserverRef guard_;
  SourceLocation location_;
  int64_t delay_ns_;
  int64_t task_id_;
};

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_TASK_POSTER_H_
