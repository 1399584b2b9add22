// The engine kit's forms of the video object's frame observers, local
// processor, encoded-frame observer, SEI messages and pushed video frames. A
// bridge is registered before the bridge it replaces is deleted, so the engine
// never holds a deleted bridge.
#include <chrono>
#include <cstdint>
#include <cstring>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_video_frames.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

const char kKitFramesLogTag[] = "ObjC";

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitVideoFramesLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (VideoFrames)

- (BOOL)setVideoFrameObserver:(id)observer {
  if (!_rtcEngine)
    return NO;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(observer);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* kit = facade.get();
        if (!kit->_rtcEngine)
          return;
        if (kit->_vexoiOSVideoFrameObserver)
          kit->_rtcEngine->registerVideoFrameObserver(nullptr);
        if (!held.get()) {
          kit->_rtcEngine->registerVideoFrameObserver(nullptr);
          return;
        }
        vexo::VideoFrameObserverObjC* previous =
            kit->_vexoiOSVideoFrameObserver;
        kit->_vexoiOSVideoFrameObserver =
            new vexo::VideoFrameObserverObjC(held.get());
        kit->_rtcEngine->registerVideoFrameObserver(
            kit->_vexoiOSVideoFrameObserver);
        delete previous;
      },
      false);
  return YES;
}

- (int)registerLocalVideoProcessor:(id)processor
                        withConfig:(VexoDAREvuroPreprocessorConfig*)config {
  if (!_rtcEngine)
    return -1;
  if (!vexo::EngineContextRegistry::FindByComponent(vexo::kSlotEngine,
                                                    _rtcEngine)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitFramesLogTag)
        << "registerLocalVideoProcessor: the engine has no context";
    return -1;
  }
  if (processor && !config) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitFramesLogTag)
        << "registerLocalVideoProcessor: a processor without config";
    return -1;
  }
  vexortc::VideoPreprocessorConfig record;
  record.required_pixel_format =
      config ? static_cast<int>(config.required_pixel_format) : 0;
  if (!processor) {
    // The engine answers false when it took the change.
    return _rtcEngine->registerLocalVideoProcessor(nullptr, record) ? -1 : 0;
  }
  vexo::VideoProcessorObjC* bridge =
      new vexo::VideoProcessorObjC(processor, record.required_pixel_format);
  const bool refused = _rtcEngine->registerLocalVideoProcessor(bridge, record);
  vexo::VideoProcessorObjC* previous = _vexoCustomVideoPreprocessor;
  _vexoCustomVideoPreprocessor = bridge;
  delete previous;
  return refused ? -1 : 0;
}

- (void)registerLocalEncodedVideoFrameObserver:(id)observer {
  if (!_rtcEngine)
    return;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(observer);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* kit = facade.get();
        if (!kit->_rtcEngine)
          return;
        if (!held.get()) {
          kit->_rtcEngine->registerLocalEncodedVideoFrameObserver(nullptr);
          return;
        }
        vexo::LocalEncodedVideoFrameObserverObjC* bridge =
            new vexo::LocalEncodedVideoFrameObserverObjC(held.get());
        kit->_rtcEngine->registerLocalEncodedVideoFrameObserver(bridge);
        vexo::LocalEncodedVideoFrameObserverObjC* previous =
            kit->_vexoiOSLocalEncodedVideoFrameObserver;
        kit->_vexoiOSLocalEncodedVideoFrameObserver = bridge;
        delete previous;
      },
      false);
}

- (int)sendSEIMessage:(NSInteger)streamIndex
           andMessage:(NSData*)message
       andRepeatCount:(int)repeatCount {
  return vexo::FacadeSendSEIMessage(_rtcEngine, streamIndex, message,
                                    repeatCount);
}

- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time {
  return [self pushExternalVideoFrame:pixelBuffer time:time rotation:0];
}

- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation {
  return [self pushExternalVideoFrame:pixelBuffer
                                 time:time
                             rotation:rotation
                         extendedData:nil
                    supplementaryInfo:nil];
}

- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation
                  extendedData:(NSData*)extendedData
             supplementaryInfo:(NSData*)supplementaryInfo {
  return [self pushExternalVideoFrame:pixelBuffer
                                 time:time
                             rotation:rotation
                         extendedData:extendedData
                    supplementaryInfo:supplementaryInfo
                             cropLeft:0
                              cropTop:0
                            cropRight:0
                           cropBottom:0
                            timestame:vexo::FacadeWallClockMs()];
}

- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation
                  extendedData:(NSData*)extendedData
             supplementaryInfo:(NSData*)supplementaryInfo
                      cropLeft:(int)cropLeft
                       cropTop:(int)cropTop
                     cropRight:(int)cropRight
                    cropBottom:(int)cropBottom
                     timestame:(int64_t)timestamp {
  return vexo::FacadePushExternalVideoFrame(
      _rtcEngine, pixelBuffer, time, rotation, extendedData, supplementaryInfo);
}

- (BOOL)pushExternalVexoVideoFrame:(VexoDAREvuroFrame*)frame {
  if (!_rtcEngine)
    return NO;
  nbr::CVPixelBufferRef buffer = nullptr;
  bool made = false;
  if (frame.format == 8) {
    buffer = vexo::FacadePixelBufferOfRawFrame(frame);
    if (!buffer)
      return NO;
    made = true;
  } else {
    buffer = frame.textureBuf;
  }
  vexo::CMTime time;
  if (frame)
    time = frame.time;
  const BOOL pushed =
      [self pushExternalVideoFrame:buffer
                              time:time
                          rotation:frame.rotation
                      extendedData:frame.extendedData.extendedData
                 supplementaryInfo:nil
                          cropLeft:frame.cropLeft
                           cropTop:frame.cropTop
                         cropRight:frame.cropRight
                        cropBottom:frame.cropBottom
                         timestame:vexo::FacadeWallClockMs()];
  if (made)
    nbr::CVPixelBufferRelease(buffer);
  return pushed;
}

// The bridge is made once, over the kit, and answers through the kit's
// metadata delegate; it is kept when the observer goes, so the engine
// never holds a freed bridge.
- (BOOL)setMediaMetadataObserver:(id)observer {
  if (!_rtcEngine)
    return NO;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(observer);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* kit = facade.get();
        [kit setMediaMetadataDataDelegate:held.get()];
        if (!kit->_rtcEngine)
          return;
        if (!held.get()) {
          kit->_rtcEngine->registerMetadataObserver(nullptr);
          return;
        }
        if (!kit->_vexoRtcMediaMetaDataObserverOCC)
          kit->_vexoRtcMediaMetaDataObserverOCC =
              new vexo::VexoRtcMediaMetaDataObserverOCC(kit);
        kit->_rtcEngine->registerMetadataObserver(
            kit->_vexoRtcMediaMetaDataObserverOCC);
      },
      false);
  return YES;
}

- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp {
  id delegate = self.mediaMetadataDataDelegate;
  if (![delegate respondsToSelector:@selector(videoFrameMediaMetaDataAtTime:)])
    return nil;
  return [delegate videoFrameMediaMetaDataAtTime:timestamp / 1000];
}

- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp {
  id delegate = self.mediaMetadataDataDelegate;
  if ([delegate respondsToSelector:@selector
                (receiveVideoFrameFromUID:withExtendedData:atTimestamp:)])
    [delegate receiveVideoFrameFromUID:uid
                      withExtendedData:extendedData
                           atTimestamp:timestamp / 1000];
}

@end
