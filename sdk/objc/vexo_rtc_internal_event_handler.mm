#include "sdk/objc/vexo_rtc_internal_event_handler.h"

#include <Block.h>

#include "sdk/objc/main_dispatch_queue.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_event_conversions.h"

namespace vexo {
namespace {

// The main queue's tag: key and value are both its address.
const char kMainQueueToken = 0;
ObjcDispatchOnceToken main_queue_tag_once;

void TagMainQueue() {
  ObjcDispatchOnce(&main_queue_tag_once, ^{
    ObjcMainQueueSetSpecific(&kMainQueueToken,
                             const_cast<char*>(&kMainQueueToken));
  });
}

}  // namespace

VexoRtcInternalEventHandler::~VexoRtcInternalEventHandler() {
  receiver_.Destroy();
}

void VexoRtcInternalEventHandler::setReceiver(id receiver) {
  receiver_.Store(receiver);
}

template <typename Send>
void VexoRtcInternalEventHandler::Forward(SEL selector, Send&& send) {
  ObjcBridgeScope scope;
  id probe = receiver_.LoadRetained();
  const bool responds = [probe respondsToSelector:selector];
  [probe release];
  if (!responds)
    return;
  id receiver = receiver_.LoadRetained();
  send(receiver);
  [receiver release];
}

void VexoRtcInternalEventHandler::onPeerConnectionICEMux(bool enabled) {
  Forward(@selector(onPeerConnectionICEMux:),
          [&](id<VexoRtcInternalEventDelegate> receiver) {
            [receiver onPeerConnectionICEMux:enabled ? YES : NO];
          });
}

void VexoRtcInternalEventHandler::onSystemInfoLog(double app_cpu_usage,
                                                  double total_cpu_usage,
                                                  double app_memory_usage) {
  Forward(@selector(onSystemInfoLog:totalCpuUsage:appMemeryUsage:),
          [&](id<VexoRtcInternalEventDelegate> receiver) {
            [receiver onSystemInfoLog:app_cpu_usage
                        totalCpuUsage:total_cpu_usage
                       appMemeryUsage:app_memory_usage];
          });
}

void VexoRtcInternalEventHandler::onSignalingAddrChanged(const char* address) {
  Forward(@selector(onSignalingAddrChanged:),
          [&](id<VexoRtcInternalEventDelegate> receiver) {
            [receiver onSignalingAddrChanged:EventString(address)];
          });
}

void VexoRtcInternalEventHandler::onConfigAddrChanged(const char* address) {
  Forward(@selector(onConfigAddrChanged:),
          [&](id<VexoRtcInternalEventDelegate> receiver) {
            [receiver onConfigAddrChanged:EventString(address)];
          });
}

void VexoRtcInternalEventHandler::onMediaServerAddrChanged(
    const char* address) {
  Forward(@selector(onMediaServerAddrChanged:),
          [&](id<VexoRtcInternalEventDelegate> receiver) {
            [receiver onMediaServerAddrChanged:EventString(address)];
          });
}

bool IsOnMainQueue() {
  TagMainQueue();
  return ObjcMainQueueGetSpecific(&kMainQueueToken) == &kMainQueueToken;
}

void RunOnMainQueue(ObjcDispatchBlock block, bool sync) {
  if (!block)
    return;
  ObjcDispatchBlock held = Block_copy(block);
  TagMainQueue();
  if (IsOnMainQueue()) {
    held();
  } else if (sync) {
    ObjcMainQueueSync(held);
  } else {
    ObjcMainQueueAsync(held);
  }
  Block_release(held);
}

}  // namespace vexo
