#include "room/room_delayed_task.h"

#include <memory>
#include <mutex>
#include <utility>

#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace room_delayed_task {

std::mutex& HookMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

RoomDelayHook& Hook() {
  static auto* hook = new RoomDelayHook;
  return *hook;
}

}  // namespace room_delayed_task

void PostRoomDelayedTask(const EngineContextRef& engine,
                         const SourceLocation& location,
                         int64_t delay_ms,
                         std::function<void()> task,
                         int64_t task_id) {
  RoomDelayHook hook;
  {
    std::lock_guard<std::mutex> lock(room_delayed_task::HookMutex());
    hook = room_delayed_task::Hook();
  }
  if (hook) {
    hook(delay_ms, std::move(task));
    return;
  }
  EngineContextRef ref = engine;
  std::shared_ptr<TaskQueue> queue = ref.GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostDelayedTask(location, delay_ms * 1000000, std::move(task),
                         task_id);
}

void SetRoomDelayHookForTesting(RoomDelayHook hook) {
  std::lock_guard<std::mutex> lock(room_delayed_task::HookMutex());
  room_delayed_task::Hook() = std::move(hook);
}

}  // namespace vexo
