#include "sdk/objc/vexo_rtc_dispatch_queues.h"

#import <Foundation/Foundation.h>

#include <atomic>

namespace vexo {
namespace {

// The names double as the queue-specific keys and values.
const char kVexoEngineMsgQueueName[] = "VexoRtcEngineMsgQueue";
const char kVexoWebsocketQueueName[] = "VexoRtcWebsocketQueue";
const char kVexoLogQueueName[] = "VexoRtcLogQueue";
const char kVexoCaptureQueueName[] = "VexoRtcCaptureQueue";
const char kVexoVideoRenderQueueName[] = "VexoDarEvuroRender";

// One process-wide queue: made under its once-token, tagged with its name.
struct VexoNamedQueue {
  explicit VexoNamedQueue(const char* queue_name) : name(queue_name) {}
  const char* name;
  ObjcDispatchOnceToken once;
  std::atomic<ObjcDispatchQueueRef> queue{nullptr};

  ObjcDispatchQueueRef Get() {
    ObjcDispatchOnce(&once, ^{
      ObjcDispatchQueueRef made = ObjcDispatchQueueCreate(name);
      ObjcDispatchQueueSetSpecific(made, name, const_cast<char*>(name));
      queue.store(made);
    });
    return queue.load();
  }
  bool IsCurrent() const { return ObjcDispatchGetSpecific(name) == name; }
};

VexoNamedQueue vexo_engine_msg_queue{kVexoEngineMsgQueueName};
VexoNamedQueue vexo_websocket_queue{kVexoWebsocketQueueName};
VexoNamedQueue vexo_log_queue{kVexoLogQueueName};
VexoNamedQueue vexo_capture_queue{kVexoCaptureQueueName};
VexoNamedQueue vexo_video_render_queue{kVexoVideoRenderQueueName};

// Inline when on the queue, else asynchronous or, with `sync`, waited for.
void RunOnNamedQueue(VexoNamedQueue& named,
                     ObjcDispatchBlock block,
                     bool sync) {
  if (!block)
    return;
  ObjcDispatchBlock held = Block_copy(block);
  ObjcDispatchQueueRef queue = named.Get();
  if (named.IsCurrent())
    held();
  else if (sync)
    ObjcDispatchSync(queue, held);
  else
    ObjcDispatchAsync(queue, held);
  Block_release(held);
}

}  // namespace

ObjcDispatchQueueRef GetEngineMsgQueue() {
  return vexo_engine_msg_queue.Get();
}

bool IsOnEngineMsgQueue() {
  return vexo_engine_msg_queue.IsCurrent();
}

void RunOnEngineMsgQueue(ObjcDispatchBlock block, bool sync) {
  RunOnNamedQueue(vexo_engine_msg_queue, block, sync);
}

void ReleaseOnEngineMsgQueue(id object) {
  if (!object)
    return;
  // The main thread is the application's: no engine teardown waits for it.
  if (vexo_engine_msg_queue.IsCurrent() || [NSThread isMainThread]) {
    [object release];
    return;
  }
  // The block carries the reference as a plain pointer: a captured object
  // would be retained by the block and released again with it.
  void* held = static_cast<void*>(object);
  ObjcDispatchAsync(vexo_engine_msg_queue.Get(), ^{
    [static_cast<id>(held) release];
  });
}

void RunOnEngineMsgQueueAfter(ObjcDispatchBlock block, int32_t seconds) {
  if (!block)
    return;
  const int64_t delay_ns = static_cast<int64_t>(seconds) * 1000000000LL;
  ObjcDispatchAfter(delay_ns, vexo_engine_msg_queue.Get(), block);
}

ObjcDispatchQueueRef GetWebsocketQueue() {
  return vexo_websocket_queue.Get();
}

bool IsOnWebsocketQueue() {
  return vexo_websocket_queue.IsCurrent();
}

void RunOnWebsocketQueue(ObjcDispatchBlock block) {
  RunOnNamedQueue(vexo_websocket_queue, block, false);
}

ObjcDispatchQueueRef GetLogQueue() {
  return vexo_log_queue.Get();
}

bool IsOnLogQueue() {
  return vexo_log_queue.IsCurrent();
}

void RunOnLogQueue(ObjcDispatchBlock block, bool /*sync*/) {
  RunOnNamedQueue(vexo_log_queue, block, false);
}

ObjcDispatchQueueRef GetCaptureQueue() {
  return vexo_capture_queue.Get();
}

bool IsOnCaptureQueue() {
  return vexo_capture_queue.IsCurrent();
}

void RunOnCaptureQueue(ObjcDispatchBlock block) {
  RunOnNamedQueue(vexo_capture_queue, block, false);
}

ObjcDispatchQueueRef GetVideoRenderQueue() {
  return vexo_video_render_queue.Get();
}

bool IsOnVideoRenderQueue() {
  return vexo_video_render_queue.IsCurrent();
}

void RunOnVideoRenderQueue(ObjcDispatchBlock block, bool /*sync*/) {
  RunOnNamedQueue(vexo_video_render_queue, block, false);
}

bool EngineMsgQueueExistsForTesting() {
  return vexo_engine_msg_queue.queue.load() != nullptr;
}

void PostLogNotification(NSDictionary* user_info) {
  [[NSNotificationCenter defaultCenter]
      postNotificationName:@"VexoRtcPostLogNotification"
                    object:nil
                  userInfo:user_info];
}

}  // namespace vexo
