#include "sdk/objc/objc_bridge_scope.h"

#import <Foundation/Foundation.h>

namespace vexo {
namespace {

// Unregisters at thread exit what RegisterObjcThread registered.
struct ObjcThreadRegistration {
  bool checked = false;
  bool registered = false;
  ~ObjcThreadRegistration() {
    if (registered)
      GSUnregisterCurrentThread();
  }
};

thread_local ObjcThreadRegistration objc_thread_registration;

}  // namespace

void RegisterObjcThread() {
  if (objc_thread_registration.checked)
    return;
  objc_thread_registration.checked = true;
  // NO for threads GNUstep made or knows already (the main thread).
  objc_thread_registration.registered = GSRegisterCurrentThread();
}

ObjcBridgeScope::ObjcBridgeScope() {
  RegisterObjcThread();
  pool_ = [[NSAutoreleasePool alloc] init];
}

ObjcBridgeScope::~ObjcBridgeScope() {
  [pool_ drain];
}

}  // namespace vexo
