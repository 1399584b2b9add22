// Serial dispatch queues, standing in for the platform's dispatch library
// (Grand Central Dispatch), which this platform lacks: label, queue-specific
// values, synchronous, asynchronous and delayed dispatch of blocks, and
// once-tokens. Each queue is served by one engine task queue
// (base/engine/vexo_basic_task_queue.h) on a thread of its own; its blocks
// run one at a time in submission order, each inside an ObjcBridgeScope
// (the thread registered with GNUstep, an autorelease pool drained after
// the block). Queues live until the process ends.
#ifndef SDK_OBJC_DISPATCH_QUEUE_H_
#define SDK_OBJC_DISPATCH_QUEUE_H_

#ifdef __OBJC__

#include <cstdint>
#include <mutex>

namespace vexo {

using ObjcDispatchBlock = void (^)(void);
class ObjcDispatchQueue;
using ObjcDispatchQueueRef = ObjcDispatchQueue*;
using ObjcDispatchOnceToken = std::once_flag;

// A new serial queue named `label`, started; never freed.
ObjcDispatchQueueRef ObjcDispatchQueueCreate(const char* label);
// The label given at creation.
const char* ObjcDispatchQueueGetLabel(ObjcDispatchQueueRef queue);

// Tags `queue` with `value` under `key` (null removes the tag).
void ObjcDispatchQueueSetSpecific(ObjcDispatchQueueRef queue,
                                  const void* key,
                                  void* value);
// The value under `key` of the queue whose block runs on the calling thread;
// null off every queue or when that queue has no such tag.
void* ObjcDispatchGetSpecific(const void* key);

// Copies the block (Block_copy) and runs it later on the queue; the copy is
// released after it ran, or when a stopped queue drops it.
void ObjcDispatchAsync(ObjcDispatchQueueRef queue, ObjcDispatchBlock block);
// Runs the block on the queue and returns when it has run. Called from a
// block of the same queue it runs the block inline (where the platform's
// library would deadlock).
void ObjcDispatchSync(ObjcDispatchQueueRef queue, ObjcDispatchBlock block);
// Runs the block on the queue `delay_ns` nanoseconds from now (a negative
// delay counts as 0), after the blocks already due.
void ObjcDispatchAfter(int64_t delay_ns,
                       ObjcDispatchQueueRef queue,
                       ObjcDispatchBlock block);
// Runs the block exactly once per token, other callers waiting until it ran.
void ObjcDispatchOnce(ObjcDispatchOnceToken* token, ObjcDispatchBlock block);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_DISPATCH_QUEUE_H_
