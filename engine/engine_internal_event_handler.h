// Delivers engine-internal events to the handler the application set with
// setEngineInternalEventHandler, on its own queue
// "rtc_internal_callback_thread".
#ifndef ENGINE_ENGINE_INTERNAL_EVENT_HANDLER_H_
#define ENGINE_ENGINE_INTERNAL_EVENT_HANDLER_H_

#include <memory>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

class TaskQueue;

class EngineInternalEventHandler {
 public:
  EngineInternalEventHandler(const EngineContextRef& engine,
                             vexortc::IEngineInternalEventHandler* handler);
  ~EngineInternalEventHandler();

  // Each change runs synchronously on the handler's queue.
  void SetHandler(vexortc::IEngineInternalEventHandler* handler);
  void SetSecondHandler(void* handler);
  vexortc::IEngineInternalEventHandler* handler() const { return handler_; }

 private:
  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> queue_;
  vexortc::IEngineInternalEventHandler* handler_ = nullptr;
  void* second_handler_ = nullptr;
};

}  // namespace vexo

#endif  // ENGINE_ENGINE_INTERNAL_EVENT_HANDLER_H_
