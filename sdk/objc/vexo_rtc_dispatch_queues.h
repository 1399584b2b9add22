// The process-wide serial queues of the Objective-C layer. The engine
// message queue "VexoRtcEngineMsgQueue" serialises the Objective-C classes'
// own work: creation and destruction of engines and rooms, leave calls,
// manager getters, registrations, the leave-room completion and the
// network-change handling. "VexoRtcWebsocketQueue", "VexoRtcLogQueue",
// "VexoRtcCaptureQueue" and "VexoDarEvuroRender" follow the same pattern.
// Delegate calls of the bridges do not pass through these queues.
//
// Each queue is made once per process on the first use of its getter or run
// operation and never freed; it is tagged with the address of its name as
// queue-specific key and value, which is what the on-queue tests compare.
// Everything here may be called from any thread.
#ifndef SDK_OBJC_VEXO_RTC_DISPATCH_QUEUES_H_
#define SDK_OBJC_VEXO_RTC_DISPATCH_QUEUES_H_

#ifdef __OBJC__

#include <cstdint>

#include "sdk/objc/dispatch_queue.h"

@class NSDictionary;

namespace vexo {

// The engine message queue, made on first use; always the same queue.
ObjcDispatchQueueRef GetEngineMsgQueue();
// True when the calling code runs on the engine message queue; false
// before the queue exists (the test does not make it).
bool IsOnEngineMsgQueue();
// Runs the non-nil `block` on the engine message queue: inline when already
// on it (whatever `sync`), else waiting for it when `sync`, else queued
// behind everything submitted before.
void RunOnEngineMsgQueue(ObjcDispatchBlock block, bool sync);
// Gives up one reference to `object` (nil: nothing): inline on the engine
// message queue and on the main thread, else queued to the engine message
// queue; any thread. A bridge that loaded a facade for an event on an engine
// thread hands it back this way, so that the facade's last release, and with
// it the facade's teardown (which stops the engine threads and waits for
// them), never runs on the engine thread that delivered the event.
void ReleaseOnEngineMsgQueue(id object);

// One reference loaded on an engine thread, given back with
// ReleaseOnEngineMsgQueue when the holder goes out of scope.
class EngineMsgQueueRelease {
 public:
  explicit EngineMsgQueueRelease(id object) : object_(object) {}
  ~EngineMsgQueueRelease() { ReleaseOnEngineMsgQueue(object_); }
  EngineMsgQueueRelease(const EngineMsgQueueRelease&) = delete;
  EngineMsgQueueRelease& operator=(const EngineMsgQueueRelease&) = delete;
  id get() const { return object_; }

 private:
  id object_;
};

// Runs `block` on the engine message queue `seconds` from now (a negative
// count is a time in the past); never inline, also when called on it.
void RunOnEngineMsgQueueAfter(ObjcDispatchBlock block, int32_t seconds);

// "VexoRtcWebsocketQueue": inline when on it, else asynchronous.
ObjcDispatchQueueRef GetWebsocketQueue();
bool IsOnWebsocketQueue();
void RunOnWebsocketQueue(ObjcDispatchBlock block);

// "VexoRtcLogQueue": inline when on it, else asynchronous for both values
// of `sync` (nothing waits on the log queue).
ObjcDispatchQueueRef GetLogQueue();
bool IsOnLogQueue();
void RunOnLogQueue(ObjcDispatchBlock block, bool sync);

// "VexoRtcCaptureQueue": inline when on it, else asynchronous.
ObjcDispatchQueueRef GetCaptureQueue();
bool IsOnCaptureQueue();
void RunOnCaptureQueue(ObjcDispatchBlock block);

// "VexoDarEvuroRender": inline when on it, else asynchronous for both
// values of `sync`.
ObjcDispatchQueueRef GetVideoRenderQueue();
bool IsOnVideoRenderQueue();
void RunOnVideoRenderQueue(ObjcDispatchBlock block, bool sync);

// Whether GetEngineMsgQueue (or a run operation) made the queue; for tests.
bool EngineMsgQueueExistsForTesting();

// Posts "VexoRtcPostLogNotification" with no sender and `user_info` on the
// default notification center; observers run on the calling thread.
void PostLogNotification(NSDictionary* user_info);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_DISPATCH_QUEUES_H_
