// The speech recognition and custom encryption bridges each facade embeds:
// the engine calls them on its threads and they ask the application's
// handler, which they hold strongly until it is replaced.
#ifndef SDK_OBJC_VEXO_RTC_HANDLER_BRIDGES_H_
#define SDK_OBJC_VEXO_RTC_HANDLER_BRIDGES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <mutex>

#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"

// What a speech recognition handler implements.
@protocol VexoRTCASREngineEventHandler <NSObject>
- (void)onSuccess;
- (void)onMessage:(NSString*)message;
- (void)onError:(NSInteger)errorCode withErrorMessage:(NSString*)errorMessage;
@end

// What a media encryption handler implements: the transformed bytes.
@protocol VexoRTCEncryptHandler <NSObject>
@optional
- (NSData*)VexoRTCEncryptRawData:(NSData*)rawData;
- (NSData*)VexoRTCDecryptRawData:(NSData*)rawData;
@end

namespace vexo {

// Speech recognition results to the handler `startASR:handler:` stored.
// The handler is swapped and read under a lock and called, outside it,
// through a reference of the caller's own, so a swap on another thread
// never frees a handler that is being called.
class VexoRtcASREventHandler final : public vexortc::IRTCASREngineEventHandler {
 public:
  VexoRtcASREventHandler() = default;
  ~VexoRtcASREventHandler() override;
  VexoRtcASREventHandler(const VexoRtcASREventHandler&) = delete;
  VexoRtcASREventHandler& operator=(const VexoRtcASREventHandler&) = delete;

  // Retains `handler` (nil clears) and releases the previous one.
  void SetHandler(id handler);

  // Dropped while no handler is set or when it lacks the selector.
  void onSuccess() override;
  void onMessage(const char* message) override;
  void onError(int error_code, const char* error_message) override;

 private:
  // The handler, retained (the caller releases it), or nil.
  id CopyHandler();

  std::mutex mutex_;
  id handler_ = nil;
};

// Encryption of outgoing and decryption of incoming media payloads by the
// application's handler. All calls and handler changes are mutually
// exclusive (the lock is held while the application transforms).
class VexoRtcEngineEncryptHandler final : public vexortc::IEncryptHandler {
 public:
  VexoRtcEngineEncryptHandler() = default;
  ~VexoRtcEngineEncryptHandler() override;
  VexoRtcEngineEncryptHandler(const VexoRtcEngineEncryptHandler&) = delete;
  VexoRtcEngineEncryptHandler& operator=(const VexoRtcEngineEncryptHandler&) =
      delete;

  // Retains `handler` (nil clears) and releases the previous one.
  void SetHandler(id handler);

  // The number of bytes written to `out`: the handler's result when it has
  // 1 to `out_capacity` bytes, else 0 (no handler, selector missing, empty
  // or too long a result, bad arguments); `out` is untouched then.
  int onEncryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int out_capacity) override;
  int onDecryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int out_capacity) override;

 private:
  int Transform(bool encrypt,
                const uint8_t* data,
                int size,
                uint8_t* out,
                int out_capacity);

  std::mutex hlock_;
  id handler_ = nil;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_HANDLER_BRIDGES_H_
