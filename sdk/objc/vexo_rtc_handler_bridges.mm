#include "sdk/objc/vexo_rtc_handler_bridges.h"

#include <cstring>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_bridge_scope.h"

namespace vexo {
namespace {

NSString* HandlerBridgeString(const char* text) {
  NSString* string = text ? [NSString stringWithUTF8String:text] : nil;
  return string ? string : @"";
}

}  // namespace

VexoRtcASREventHandler::~VexoRtcASREventHandler() {
  [handler_ release];
}

void VexoRtcASREventHandler::SetHandler(id handler) {
  id previous = nil;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = handler_;
    handler_ = [handler retain];
  }
  [previous release];
}

id VexoRtcASREventHandler::CopyHandler() {
  std::lock_guard<std::mutex> lock(mutex_);
  return [handler_ retain];
}

void VexoRtcASREventHandler::onSuccess() {
  ObjcBridgeScope scope;
  id handler = [CopyHandler() autorelease];
  if ([handler respondsToSelector:@selector(onSuccess)])
    [handler onSuccess];
}

void VexoRtcASREventHandler::onMessage(const char* message) {
  ObjcBridgeScope scope;
  id handler = [CopyHandler() autorelease];
  if ([handler respondsToSelector:@selector(onMessage:)])
    [handler onMessage:HandlerBridgeString(message)];
}

void VexoRtcASREventHandler::onError(int error_code,
                                     const char* error_message) {
  ObjcBridgeScope scope;
  id handler = [CopyHandler() autorelease];
  if ([handler respondsToSelector:@selector(onError:withErrorMessage:)])
    [handler onError:error_code
        withErrorMessage:HandlerBridgeString(error_message)];
}

VexoRtcEngineEncryptHandler::~VexoRtcEngineEncryptHandler() {
  [handler_ release];
}

void VexoRtcEngineEncryptHandler::SetHandler(id handler) {
  id previous = nil;
  {
    std::lock_guard<std::mutex> lock(hlock_);
    previous = handler_;
    handler_ = [handler retain];
  }
  [previous release];
}

int VexoRtcEngineEncryptHandler::Transform(bool encrypt,
                                           const uint8_t* data,
                                           int size,
                                           uint8_t* out,
                                           int out_capacity) {
  if (size < 0 || out_capacity < 0 || (!data && size > 0)) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "encryption handler: bad payload (size " << size << ", capacity "
        << out_capacity << ")";
    return 0;
  }
  ObjcBridgeScope scope;
  std::lock_guard<std::mutex> lock(hlock_);
  if (!handler_)
    return 0;
  SEL selector = encrypt ? @selector(VexoRTCEncryptRawData:)
                         : @selector(VexoRTCDecryptRawData:);
  if (![handler_ respondsToSelector:selector])
    return 0;
  NSData* input = [NSData dataWithBytesNoCopy:const_cast<uint8_t*>(data)
                                       length:static_cast<NSUInteger>(size)
                                 freeWhenDone:NO];
  NSData* result = encrypt ? [handler_ VexoRTCEncryptRawData:input]
                           : [handler_ VexoRTCDecryptRawData:input];
  const NSUInteger length = [result length];
  if (length == 0 || !out || length > static_cast<NSUInteger>(out_capacity))
    return 0;
  memcpy(out, [result bytes], length);
  return static_cast<int>(length);
}

int VexoRtcEngineEncryptHandler::onEncryptRawData(const uint8_t* data,
                                                  int size,
                                                  uint8_t* out,
                                                  int out_capacity) {
  return Transform(true, data, size, out, out_capacity);
}

int VexoRtcEngineEncryptHandler::onDecryptRawData(const uint8_t* data,
                                                  int size,
                                                  uint8_t* out,
                                                  int out_capacity) {
  return Transform(false, data, size, out, out_capacity);
}

}  // namespace vexo
