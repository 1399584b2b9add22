// The video object's frame observers, local processor, encoded-frame
// observer, SEI messages and pushed video frames. A bridge is registered
// before the bridge it replaces is deleted, so the engine never holds a
// deleted bridge.
#include <chrono>
#include <cstdint>
#include <cstring>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "sdk/objc/vexo_rtc_facade_video_frames.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

const char kDarEvuroFramesLogTag[] = "ObjC";

}  // namespace

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroVideoFramesLinked() {}

bool PushedPixelBufferCodes(nbr::CVPixelBufferRef buffer,
                            int32_t* pixel_format,
                            int32_t* color_space) {
  if (!buffer)
    return false;
  const nbr::OSType type = nbr::CVPixelBufferGetPixelFormatType(buffer);
  const bool bt709 =
      nbr::CVBufferGetAttachment(buffer, nbr::kCVImageBufferYCbCrMatrixKey) ==
      static_cast<nbr::CVAttachmentValue>(
          nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2);
  if (type == nbr::kCVPixelFormatType_32ARGB) {
    *pixel_format = vexortc::kVideoPixelFormatARGB;
    *color_space = 0;
  } else if (type == nbr::kCVPixelFormatType_32BGRA) {
    *pixel_format = vexortc::kVideoPixelFormatBGRA;
    *color_space = 0;
  } else if (type == nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange) {
    *pixel_format = vexortc::kVideoPixelFormatNV12;
    *color_space = bt709 ? 3 : 1;
  } else if (type == nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) {
    *pixel_format = vexortc::kVideoPixelFormatNV12;
    *color_space = bt709 ? 4 : 2;
  } else {
    return false;
  }
  return true;
}

int64_t PushedFrameTimeUs(const CMTime& time) {
  if (time.timescale <= 0)
    return 0;
  return time.value * 1000000 / time.timescale;
}

}  // namespace vexo

@implementation VexoDAREvuro (VideoFrames)

- (BOOL)setVideoFrameObserver:(id)observer {
  if (!_rtcEngine)
    return NO;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(observer);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* video = facade.get();
        if (!video->_rtcEngine)
          return;
        if (video->_vexoiOSVideoFrameObserver)
          video->_rtcEngine->registerVideoFrameObserver(nullptr);
        if (!held.get()) {
          video->_rtcEngine->registerVideoFrameObserver(nullptr);
          return;
        }
        vexo::VideoFrameObserverObjC* previous =
            video->_vexoiOSVideoFrameObserver;
        video->_vexoiOSVideoFrameObserver =
            new vexo::VideoFrameObserverObjC(held.get());
        video->_rtcEngine->registerVideoFrameObserver(
            video->_vexoiOSVideoFrameObserver);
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
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroFramesLogTag)
        << "registerLocalVideoProcessor: the engine has no context";
    return -1;
  }
  if (processor && !config) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroFramesLogTag)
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
        VexoDAREvuro* video = facade.get();
        if (!video->_rtcEngine)
          return;
        vexo::ReplaceDarEvuroBridge(
            &video->_vexoiOSLocalEncodedVideoFrameObserver, held.get(),
            [video](vexo::LocalEncodedVideoFrameObserverObjC* bridge) {
              video->_rtcEngine->registerLocalEncodedVideoFrameObserver(bridge);
            });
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

@end
