#include "base/engine/event_handler_detach.h"

#include <atomic>

#include "vexortc/vexo_rtc_engine_event_handler.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {
namespace {

std::atomic<EventHandlerDetachHook> g_detach_hook{nullptr};

}  // namespace

void SetEventHandlerDetachHook(EventHandlerDetachHook hook) {
  g_detach_hook.store(hook);
}

void RunEventHandlerDetachHook(const void* handler) {
  if (EventHandlerDetachHook hook = g_detach_hook.load())
    hook(handler);
}

}  // namespace vexo

namespace vexortc {

IRtcEngineEventHandler::~IRtcEngineEventHandler() {
  vexo::RunEventHandlerDetachHook(this);
}

IDAREvuroEventHandler::~IDAREvuroEventHandler() {
  vexo::RunEventHandlerDetachHook(this);
}

IRTCRoomEventHandler::~IRTCRoomEventHandler() {
  vexo::RunEventHandlerDetachHook(this);
}

}  // namespace vexortc
