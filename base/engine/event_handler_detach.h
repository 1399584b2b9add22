// The destructors of the public handler interfaces (IRtcEngineEventHandler,
// IDAREvuroEventHandler, IRTCRoomEventHandler) live here, below every area
// that implements a handler; they run the hook the engine installs, which
// drops the destroyed handler from every engine that holds it.
#ifndef BASE_ENGINE_EVENT_HANDLER_DETACH_H_
#define BASE_ENGINE_EVENT_HANDLER_DETACH_H_

namespace vexo {

using EventHandlerDetachHook = void (*)(const void* handler);

// Installs the hook the handler destructors run (null: none). Any thread.
void SetEventHandlerDetachHook(EventHandlerDetachHook hook);

// Runs the installed hook for `handler`, if there is one.
void RunEventHandlerDetachHook(const void* handler);

}  // namespace vexo

#endif  // BASE_ENGINE_EVENT_HANDLER_DETACH_H_
