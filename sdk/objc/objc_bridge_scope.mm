#include "sdk/objc/objc_bridge_scope.h"

#import <Foundation/Foundation.h>

namespace vexo {
namespace {

// Whether this thread went through RegisterObjcThread already.
thread_local bool objc_thread_checked = false;

}  // namespace

void RegisterObjcThread() {
  if (objc_thread_checked)
    return;
  objc_thread_checked = true;
  // Does nothing for threads GNUstep made or knows already (the main
  // thread). A thread registered here stays registered until it exits,
  // when GNUstep's own thread-key destructor ends the registration: an
  // explicit GSUnregisterCurrentThread from a thread_local destructor as
  // well crashed in GNUstep (a null method looked up) when several
  // registered threads ended at once.
  GSRegisterCurrentThread();
}

ObjcBridgeScope::ObjcBridgeScope() {
  RegisterObjcThread();
  pool_ = [[NSAutoreleasePool alloc] init];
}

ObjcBridgeScope::~ObjcBridgeScope() {
  [pool_ drain];
}

}  // namespace vexo
