// The Objective-C facade as the live-transcoding and single-stream push
// bridges (TranscoderObserverBridge, PushStreamObserverBridge) reach it:
// each call becomes the facade's method of the same name with Objective-C
// values (task ids as strings, mixed video frames as VexoDAREvuroFrame from
// a pool cache of its own, audio as VexoRTCAudioFrame over the engine's
// samples, data frames as data objects over the engine's bytes; all valid
// during the call only). The facade is held by a zeroing weak reference.
#ifndef SDK_OBJC_VEXO_RTC_TRANSCODER_RESPONDER_OBJC_H_
#define SDK_OBJC_VEXO_RTC_TRANSCODER_RESPONDER_OBJC_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <mutex>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_transcoder_observer_occ.h"
#include "sdk/objc/vexo_video_frame_objc.h"

@protocol VexoRTCSingleStreamPushDelegate <NSObject>
@optional
- (void)onStreamPushEvent:(NSUInteger)event
                   taskId:(NSString*)taskId
                    error:(NSInteger)error;
@end

namespace vexo {

class TranscoderResponderObjC final : public TranscoderResponder {
 public:
  explicit TranscoderResponderObjC(id facade);
  ~TranscoderResponderObjC() override;
  TranscoderResponderObjC(const TranscoderResponderObjC&) = delete;
  TranscoderResponderObjC& operator=(const TranscoderResponderObjC&) = delete;

  // NO once the facade went.
  bool IsSupportClientPushStream() override;
  void OnStreamMixingEvent(int32_t event,
                           const char* task_id,
                           int32_t error,
                           int32_t mix_type) override;
  // Delivered as nil when the frame is null or does not convert.
  void OnMixingVideoFrame(vexortc::IVideoFrame* frame,
                          const char* task_id) override;
  void OnMixingAudioFrame(const MixingAudioFrameView* frame,
                          const char* task_id) override;
  void OnMixingDataFrame(const MixingDataFrameView& frame,
                         const char* task_id) override;
  void OnStreamPushEvent(int32_t event,
                         const char* task_id,
                         int32_t error) override;

 private:
  ObjcWeakSlot<id> facade_;
  std::mutex cache_use_;
  PixelBufferPoolCache cache_{1};
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_TRANSCODER_RESPONDER_OBJC_H_
