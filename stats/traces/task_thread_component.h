// The engine's real-time worker thread "rtc_worker_thread" (context slot
// 24): a TaskThread that keeps a weak reference to the engine's worker
// queue and registers itself as the real-time thread of that queue's
// thread. The engine context's gate guards the slot; these operations take
// no lock of their own.
#ifndef STATS_TRACES_TASK_THREAD_COMPONENT_H_
#define STATS_TRACES_TASK_THREAD_COMPONENT_H_

#include <memory>

namespace vexo {

class EngineContextRef;
class TaskThread;

// Makes and starts the thread when slot 24 is empty and the worker queue
// exists; otherwise does nothing.
void CreateWorkerThreadComponent(const EngineContextRef& engine);
// Drops every pending message of the thread, stops it (joining) and removes
// slot 24; nothing when the slot is empty.
void DestroyWorkerThreadComponent(const EngineContextRef& engine);
// The thread of slot 24; empty when the slot is not set.
std::weak_ptr<TaskThread> GetWorkerThreadComponent(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_TRACES_TASK_THREAD_COMPONENT_H_
