// Bridges of encoded video, external-encoder events, per-frame metadata and
// face detection, and the conversions between the engine's encoded frames
// and VexoRTCEncodedVideoFrame. Each bridge holds its Objective-C target by
// a zeroing weak reference, asks respondsToSelector: before every call and
// calls the target synchronously on the engine thread that raised the
// event.
#ifndef SDK_OBJC_VEXO_RTC_ENCODED_FRAME_BRIDGES_H_
#define SDK_OBJC_VEXO_RTC_ENCODED_FRAME_BRIDGES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <memory>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_face_detection_observer_occ.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_frame_observer.h"

@class VexoRTCEncodedVideoFrame;
@class VexoRTCExpressionDetectResult;
@class VexoRTCFaceDetectionResult;
@class VexoRTCRemoteStreamKey;

@protocol VexoRTCLocalEncodedVideoFrameObserver <NSObject>
- (void)onLocalEncodedVideoFrame:(NSUInteger)streamIndex
                           Frame:(VexoRTCEncodedVideoFrame*)frame;
@end

@protocol VexoRTCRemoteEncodedVideoFrameObserver <NSObject>
- (void)onRemoteEncodedVideoFrame:(VexoRTCRemoteStreamKey*)streamKey
            withEncodedVideoFrame:(VexoRTCEncodedVideoFrame*)frame;
@end

@protocol VexoRTCExternalVideoEncoderEventHandler <NSObject>
@optional
- (void)onStart:(NSUInteger)streamIndex;
- (void)onStop:(NSUInteger)streamIndex;
- (void)onRateUpdate:(NSUInteger)streamIndex
      withVideoIndex:(NSInteger)videoIndex
             withFps:(NSInteger)fps
         withBitRate:(NSInteger)bitRate;
- (void)onRequestKeyFrame:(NSUInteger)streamIndex
           withVideoIndex:(NSInteger)videoIndex;
@end

// What a facade answers for its metadata and face detection delegates.
@protocol VexoRTCFacadeMetadataAndFaces <NSObject>
@optional
- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp;
- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp;
- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result;
- (void)onExpressionDetectResult:(VexoRTCExpressionDetectResult*)result;
@end

namespace vexo {

// The engine frame as an autoreleased VexoRTCEncodedVideoFrame whose data
// object wraps the engine's payload (neither copied nor freed; valid during
// the call only); nil for an empty payload.
VexoRTCEncodedVideoFrame* EncodedVideoFrameToObjC(
    const vexortc::IEncodedVideoFrame& frame);
// A new engine frame (owned by the caller) with its own copy of the data,
// freed by the engine through the frame's release callback; null for nil,
// no data or a frame the engine refuses.
vexortc::IEncodedVideoFrame* EncodedVideoFrameFromObjC(
    VexoRTCEncodedVideoFrame* frame);

class LocalEncodedVideoFrameObserverObjC final
    : public vexortc::ILocalEncodedVideoFrameObserver {
 public:
  explicit LocalEncodedVideoFrameObserverObjC(id observer);
  ~LocalEncodedVideoFrameObserverObjC() override;
  LocalEncodedVideoFrameObserverObjC(
      const LocalEncodedVideoFrameObserverObjC&) = delete;
  LocalEncodedVideoFrameObserverObjC& operator=(
      const LocalEncodedVideoFrameObserverObjC&) = delete;
  void onLocalEncodedVideoFrame(
      vexortc::StreamIndex index,
      const vexortc::IEncodedVideoFrame& frame) override;

 private:
  ObjcWeakSlot<id> observer_;
};

class RemoteEncodedVideoFrameObserverObjC final
    : public vexortc::IRemoteEncodedVideoFrameObserver {
 public:
  explicit RemoteEncodedVideoFrameObserverObjC(id observer);
  ~RemoteEncodedVideoFrameObserverObjC() override;
  RemoteEncodedVideoFrameObserverObjC(
      const RemoteEncodedVideoFrameObserverObjC&) = delete;
  RemoteEncodedVideoFrameObserverObjC& operator=(
      const RemoteEncodedVideoFrameObserverObjC&) = delete;
  void onRemoteEncodedVideoFrame(
      const vexortc::RemoteStreamKey& key,
      const vexortc::IEncodedVideoFrame& frame) override;

 private:
  ObjcWeakSlot<id> observer_;
};

class ExternalVideoEncoderEventHandlerObjC final
    : public vexortc::IExternalVideoEncoderEventHandler {
 public:
  explicit ExternalVideoEncoderEventHandlerObjC(id handler);
  ~ExternalVideoEncoderEventHandlerObjC() override;
  ExternalVideoEncoderEventHandlerObjC(
      const ExternalVideoEncoderEventHandlerObjC&) = delete;
  ExternalVideoEncoderEventHandlerObjC& operator=(
      const ExternalVideoEncoderEventHandlerObjC&) = delete;
  void onStart(vexortc::StreamIndex index) override;
  void onStop(vexortc::StreamIndex index) override;
  // Frame rate, then bitrate, as two signed integers.
  void onRateUpdate(vexortc::StreamIndex index,
                    int32_t video_index,
                    vexortc::VideoRateInfo info) override;
  void onRequestKeyFrame(vexortc::StreamIndex index,
                         int32_t video_index) override;

 private:
  ObjcWeakSlot<id> handler_;
};

// Metadata of the facade's delegate on outgoing frames, and metadata of
// incoming frames to it.
class VexoRtcMediaMetaDataObserverOCC final
    : public vexortc::IMetadataObserver {
 public:
  explicit VexoRtcMediaMetaDataObserverOCC(id facade);
  ~VexoRtcMediaMetaDataObserverOCC() override;
  VexoRtcMediaMetaDataObserverOCC(const VexoRtcMediaMetaDataObserverOCC&) =
      delete;
  VexoRtcMediaMetaDataObserverOCC& operator=(
      const VexoRtcMediaMetaDataObserverOCC&) = delete;
  // Copies at most the record's capacity (its size on entry) of what the
  // facade answers and sets the size to the count copied; false when the
  // facade went or does not answer, or the record has no buffer.
  bool onProvideMetadata(vexortc::MetadataRecord& metadata) override;
  // A copy of the record's valid bytes, with the user id, to the facade.
  void onReceiveMetadata(const char* room_id,
                         const char* user_id,
                         const vexortc::MetadataRecord& metadata) override;

 private:
  ObjcWeakSlot<id> facade_;
};

// The facade as VexoRTCFaceDetectionObserverOCC reaches it: result objects
// built from the records and sent when the facade answers the selector.
class FaceDetectionResponderObjC final : public FaceDetectionResponder {
 public:
  explicit FaceDetectionResponderObjC(id facade);
  ~FaceDetectionResponderObjC() override;
  FaceDetectionResponderObjC(const FaceDetectionResponderObjC&) = delete;
  FaceDetectionResponderObjC& operator=(const FaceDetectionResponderObjC&) =
      delete;
  bool RespondsToFaceDetectionResult() override;
  void OnFaceDetectionResult(const FaceDetectionResult& result) override;
  bool RespondsToExpressionDetectResult() override;
  void OnExpressionDetectResult(const ExpressionDetectResult& result) override;

 private:
  ObjcWeakSlot<id> facade_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ENCODED_FRAME_BRIDGES_H_
