// The engine's task thread "rtc_worker_thread" (context slot 24).
#ifndef STATS_TRACES_TASK_THREAD_COMPONENT_H_
#define STATS_TRACES_TASK_THREAD_COMPONENT_H_

namespace vexo {

class EngineContextRef;

// Makes and starts the thread when slot 24 is empty and the worker queue
// exists.
void CreateTaskThreadComponent(const EngineContextRef& engine);
// Drops every pending message of the thread, stops it and removes slot 24.
void TeardownTaskThreadComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_TRACES_TASK_THREAD_COMPONENT_H_
