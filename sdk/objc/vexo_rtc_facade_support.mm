#include "sdk/objc/vexo_rtc_facade_support.h"

#include <objc/runtime.h>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_internal_event_handler.h"
#include "sdk/objc/vexo_rtc_weak_delegates.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {

// The associated-object keys: the getters' selector names.
static const void* FacadeKey(const char* getter) {
  return sel_registerName(getter);
}

id FacadeDelegate(id facade, const char* getter) {
  VexoWeakDelegateHolder* holder =
      vexo::ObjcCopyAssociatedObject(facade, FacadeKey(getter));
  id delegate = holder.delegate;
  [holder release];
  return delegate;
}

void SetFacadeDelegate(id facade,
                       const char* getter,
                       Class holder_class,
                       id delegate) {
  VexoWeakDelegateHolder* holder =
      [[holder_class alloc] initWithDelegate:delegate];
  vexo::ObjcSetAssociatedObject(facade, FacadeKey(getter), holder,
                                vexo::ObjcAssociationPolicy::kRetainNonatomic);
  [holder release];
}

// The manager, made and attached on first use when `create`.
DelegateManager* FacadeMixManager(id facade, bool create) {
  static const void* const kKey = sel_registerName("mixDelegateManager");
  DelegateManager* manager = vexo::ObjcCopyAssociatedObject(facade, kKey);
  if (!manager && create) {
    manager = [[DelegateManager alloc] initWithDelegateMap];
    vexo::ObjcSetAssociatedObject(
        facade, kKey, manager, vexo::ObjcAssociationPolicy::kRetainNonatomic);
  }
  return [manager autorelease];
}

// The parameters as JSON text; empty for nil or what JSON cannot hold.
std::string FacadeParametersJson(NSDictionary* parameters) {
  if (!parameters)
    return "";
  if (![NSJSONSerialization isValidJSONObject:parameters]) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "engine parameters are not JSON; the engine starts without them";
    return "";
  }
  NSData* data = [NSJSONSerialization dataWithJSONObject:parameters
                                                 options:0
                                                   error:nullptr];
  return data ? std::string(static_cast<const char*>([data bytes]),
                            [data length])
              : "";
}

// Installs a new internal event bridge for `delegate` on `engine` in place
// of `*slot` (nil removes it); the old bridge is deleted only after the
// engine stopped using it. The engine's swap returns once the new handler
// is in place on its queue.
void ReplaceInternalEventHandler(void* engine,
                                 vexo::VexoRtcInternalEventHandler** slot,
                                 id delegate) {
  vexo::VexoRtcInternalEventHandler* previous = *slot;
  vexo::VexoRtcInternalEventHandler* next = nullptr;
  if (delegate) {
    next = new vexo::VexoRtcInternalEventHandler();
    next->setReceiver(delegate);
  }
  if (engine)
    setEngineInternalEventHandler(engine, next);
  *slot = next;
  delete previous;
}

bool FacadeRefusesDestroyOnEngineThread(const void* engine,
                                        const char* operation) {
  if (!engine)
    return false;
  const int64_t current = TaskQueue::CurrentEngineId();
  if (current <= 0)
    return false;
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, engine);
  if (!context || context->engine_id() != current)
    return false;
  VEXO_ENGINE_LOG(kEngineLogError, "ObjcFacade")
      << operation
      << " refused: called on a thread of the engine itself (a delegate "
         "call); call it after the delegate call returned";
  return true;
}

}  // namespace vexo
