#include "engine/engine_internal_event_handler.h"

#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {

EngineInternalEventHandler::EngineInternalEventHandler(
    const EngineContextRef& engine,
    vexortc::IEngineInternalEventHandler* handler)
    : engine_(engine),
      queue_(std::make_shared<TaskQueue>(-1, "rtc_internal_callback_thread")),
      handler_(handler) {
  queue_->Start();
}

EngineInternalEventHandler::~EngineInternalEventHandler() {
  queue_->Stop(true);
}

void EngineInternalEventHandler::SetHandler(
    vexortc::IEngineInternalEventHandler* handler) {
  queue_->PostTaskAndWait(VEXO_FROM_HERE,
                          [this, handler] { handler_ = handler; });
}

void EngineInternalEventHandler::SetSecondHandler(void* handler) {
  queue_->PostTaskAndWait(VEXO_FROM_HERE,
                          [this, handler] { second_handler_ = handler; });
}

}  // namespace vexo
