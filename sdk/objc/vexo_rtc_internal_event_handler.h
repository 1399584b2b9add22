// The bridge of the engine's internal events (ICE mux state, system
// information samples, signaling, configuration and media server address
// changes) to an Objective-C object, and the main-queue runner.
//
// The facade that created the bridge owns it and installs it with
// setEngineInternalEventHandler; the engine calls the operations on its
// queue "rtc_internal_callback_thread", one at a time. The receiver is held
// by a zeroing weak reference; each event runs in an ObjcBridgeScope, asks
// respondsToSelector: and sends synchronously on that thread. The messages
// carry no sender argument.
#ifndef SDK_OBJC_VEXO_RTC_INTERNAL_EVENT_HANDLER_H_
#define SDK_OBJC_VEXO_RTC_INTERNAL_EVENT_HANDLER_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/dispatch_queue.h"
#include "sdk/objc/objc_weak_slot.h"
#include "vexortc/vexo_rtc_engine_exports.h"

// What the receiver of internal events may implement (all optional).
@protocol VexoRtcInternalEventDelegate <NSObject>
@optional
- (void)onPeerConnectionICEMux:(BOOL)enabled;
- (void)onSystemInfoLog:(double)appCpuUsage
          totalCpuUsage:(double)totalCpuUsage
         appMemeryUsage:(double)appMemoryUsage;
- (void)onSignalingAddrChanged:(NSString*)address;
- (void)onConfigAddrChanged:(NSString*)address;
- (void)onMediaServerAddrChanged:(NSString*)address;
@end

namespace vexo {

class VexoRtcInternalEventHandler
    : public vexortc::IEngineInternalEventHandler {
 public:
  // The bridge starts with no receiver: events are dropped until
  // setReceiver is called.
  VexoRtcInternalEventHandler() = default;
  ~VexoRtcInternalEventHandler() override;
  VexoRtcInternalEventHandler(const VexoRtcInternalEventHandler&) = delete;
  VexoRtcInternalEventHandler& operator=(const VexoRtcInternalEventHandler&) =
      delete;

  // Stores the receiving object weakly (nil clears); any thread.
  void setReceiver(id receiver);

  void onPeerConnectionICEMux(bool enabled) override;
  void onSystemInfoLog(double app_cpu_usage,
                       double total_cpu_usage,
                       double app_memory_usage) override;
  // Null addresses arrive as empty strings; non-UTF-8 ones as nil.
  void onSignalingAddrChanged(const char* address) override;
  void onConfigAddrChanged(const char* address) override;
  void onMediaServerAddrChanged(const char* address) override;

 private:
  template <typename Send>
  void Forward(SEL selector, Send&& send);

  ObjcWeakSlot<id> receiver_;
};

// True when the caller runs on the main dispatch queue (the main thread).
bool IsOnMainQueue();
// Runs `block` on the main dispatch queue: at once when the caller already
// is on it (whatever `sync`); else, when `sync`, waits until the main
// thread's run loop ran it, otherwise returns at once and the block runs
// when the main run loop next runs. A nil block does nothing.
void RunOnMainQueue(ObjcDispatchBlock block, bool sync);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_INTERNAL_EVENT_HANDLER_H_
