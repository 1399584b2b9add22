// What every entry point from engine code into Objective-C code needs on
// GNUstep: engine threads are foreign to GNUstep, so the scope registers
// the calling thread once (GSRegisterCurrentThread; unregistered when the
// thread ends) and runs the call in an NSAutoreleasePool it drains when it
// ends. Objects the call autoreleased are freed before the entry returns.
#ifndef SDK_OBJC_OBJC_BRIDGE_SCOPE_H_
#define SDK_OBJC_OBJC_BRIDGE_SCOPE_H_

#ifdef __OBJC__

@class NSAutoreleasePool;

namespace vexo {

class ObjcBridgeScope {
 public:
  ObjcBridgeScope();
  ~ObjcBridgeScope();
  ObjcBridgeScope(const ObjcBridgeScope&) = delete;
  ObjcBridgeScope& operator=(const ObjcBridgeScope&) = delete;

 private:
  NSAutoreleasePool* pool_;
};

// Registers the calling thread with GNUstep when it is not yet known; the
// scope calls it itself.
void RegisterObjcThread();

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_OBJC_BRIDGE_SCOPE_H_
