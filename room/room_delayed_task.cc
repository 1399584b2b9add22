#include "room/room_delayed_task.h"

#include <memory>
#include <mutex>
#include <utility>

#include "base/engine/engine_clock.h"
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

std::function<int64_t()>& Clock() {
  static auto* clock = new std::function<int64_t()>;
  return *clock;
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

int64_t RoomNowMs() {
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(room_delayed_task::HookMutex());
    clock = room_delayed_task::Clock();
  }
  return clock ? clock() : MonotonicNowMs();
}

void SetRoomClockForTesting(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> lock(room_delayed_task::HookMutex());
  room_delayed_task::Clock() = std::move(clock);
}

}  // namespace vexo
