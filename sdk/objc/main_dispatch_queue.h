// The main dispatch queue, standing in for the platform dispatch library's
// main queue, which this platform lacks: blocks submitted to it run on the
// process's main thread (GNUstep's main thread) from its run loop, in
// submission order. Code running on the main thread counts as running on
// the main queue, so its queue-specific values are those of the main
// thread. Any thread may submit.
#ifndef SDK_OBJC_MAIN_DISPATCH_QUEUE_H_
#define SDK_OBJC_MAIN_DISPATCH_QUEUE_H_

#ifdef __OBJC__

#include "sdk/objc/dispatch_queue.h"

namespace vexo {

// Tags the main queue with `value` under `key` (null removes the tag).
void ObjcMainQueueSetSpecific(const void* key, void* value);
// The main queue's value under `key` when the caller runs on the main
// thread; null on every other thread.
void* ObjcMainQueueGetSpecific(const void* key);
// Copies the block and runs it on the main thread when its run loop next
// runs (in the default mode); also when called on the main thread.
void ObjcMainQueueAsync(ObjcDispatchBlock block);
// Runs the block on the main thread and returns when it has run: inline on
// the main thread, else waiting until the main thread's run loop ran it.
void ObjcMainQueueSync(ObjcDispatchBlock block);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_MAIN_DISPATCH_QUEUE_H_
