// Delayed work of the room layer (join retries, request retries, throttled
// sends) goes through one seam: by default a delayed task on the engine's
// worker queue; tests install a hook that receives the delay and the task and
// runs it when they choose, so no test waits for time to pass.
#ifndef ROOM_ROOM_DELAYED_TASK_H_
#define ROOM_ROOM_DELAYED_TASK_H_

#include <cstdint>
#include <functional>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

using RoomDelayHook =
    std::function<void(int64_t delay_ms, std::function<void()> task)>;

// Posts `task` after `delay_ms` with `task_id` (-1 for none); nothing when the
// worker queue is gone. With a hook installed the hook takes the task.
void PostRoomDelayedTask(const EngineContextRef& engine,
                         const SourceLocation& location,
                         int64_t delay_ms,
                         std::function<void()> task,
                         int64_t task_id = -1);
// Installs (or, with an empty function, removes) the process-wide hook.
void SetRoomDelayHookForTesting(RoomDelayHook hook);

// Monotonic milliseconds of the room layer's throttles; tests may replace the
// clock (an empty function restores it).
int64_t RoomNowMs();
void SetRoomClockForTesting(std::function<int64_t()> clock);

}  // namespace vexo

#endif  // ROOM_ROOM_DELAYED_TASK_H_
