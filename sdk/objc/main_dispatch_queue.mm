#include "sdk/objc/main_dispatch_queue.h"

#import <Foundation/Foundation.h>

#include <Block.h>

#include <map>
#include <mutex>

#include "sdk/objc/objc_bridge_scope.h"

// One submitted block, run by the main thread's run loop.
@interface VexoMainQueueBlock : NSObject {
  vexo::ObjcDispatchBlock _block;
}
- (instancetype)initWithBlock:(vexo::ObjcDispatchBlock)block;
- (void)run;
@end

@implementation VexoMainQueueBlock

- (instancetype)initWithBlock:(vexo::ObjcDispatchBlock)block {
  if ((self = [super init]))
    _block = Block_copy(block);
  return self;
}

- (void)run {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  _block();
  [pool drain];
}

- (void)dealloc {
  Block_release(_block);
  [super dealloc];
}

@end

namespace vexo {
namespace {

std::mutex& MainQueueSpecificMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<const void*, void*>& MainQueueSpecific() {
  static std::map<const void*, void*>* specific =
      new std::map<const void*, void*>();
  return *specific;
}

// GCC's runtime runs +initialize under its global lock, and GNUstep's
// classes take their own locks there: a thread initialising the run loop's
// classes while another submits to the main thread can deadlock. The
// classes a submission touches are initialised once, up front.
void InitializeMainQueueClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    [VexoMainQueueBlock class];
    [NSThread class];
    [NSRunLoop class];
    [NSDate class];
    [NSThread mainThread];
  });
}

void SubmitToMainThread(ObjcDispatchBlock block, bool wait) {
  ObjcBridgeScope scope;
  InitializeMainQueueClasses();
  VexoMainQueueBlock* holder = [[VexoMainQueueBlock alloc] initWithBlock:block];
  // The run loop retains the holder until it ran.
  [holder performSelectorOnMainThread:@selector(run)
                           withObject:nil
                        waitUntilDone:wait ? YES : NO];
  [holder release];
}

}  // namespace

void ObjcMainQueueSetSpecific(const void* key, void* value) {
  std::lock_guard<std::mutex> lock(MainQueueSpecificMutex());
  if (value)
    MainQueueSpecific()[key] = value;
  else
    MainQueueSpecific().erase(key);
}

void* ObjcMainQueueGetSpecific(const void* key) {
  RegisterObjcThread();
  if (![NSThread isMainThread])
    return nullptr;
  std::lock_guard<std::mutex> lock(MainQueueSpecificMutex());
  auto it = MainQueueSpecific().find(key);
  return it == MainQueueSpecific().end() ? nullptr : it->second;
}

void ObjcMainQueueAsync(ObjcDispatchBlock block) {
  if (block)
    SubmitToMainThread(block, false);
}

void ObjcMainQueueSync(ObjcDispatchBlock block) {
  if (!block)
    return;
  RegisterObjcThread();
  if ([NSThread isMainThread]) {
    block();
    return;
  }
  SubmitToMainThread(block, true);
}

}  // namespace vexo
