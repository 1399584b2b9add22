#include "stats/traces/task_thread_component.h"

#include <memory>

#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {

void CreateWorkerThreadComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotRtcWorkerThread))
    return;
  EngineContextRef ref(engine);
  std::shared_ptr<TaskQueue> queue = ref.GetWorkerQueue().lock();
  if (!queue)
    return;
  auto thread = std::make_shared<TaskThread>(queue);
  thread->Start("rtc_worker_thread");
  engine.SetComponent(kSlotRtcWorkerThread, thread);
}

void DestroyWorkerThreadComponent(const EngineContextRef& engine) {
  auto thread = engine.GetComponentAs<TaskThread>(kSlotRtcWorkerThread);
  if (!thread)
    return;
  thread->ClearTasks(rtc::MQID_ANY);
  thread->Stop();
  engine.RemoveComponent(kSlotRtcWorkerThread);
}

std::weak_ptr<TaskThread> GetWorkerThreadComponent(
    const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotRtcWorkerThread))
    return std::weak_ptr<TaskThread>();
  return engine.GetComponentAs<TaskThread>(kSlotRtcWorkerThread);
}

}  // namespace vexo
