// The video object's screen pictures and screen audio. A picture the
// engine hands out is copied into an NSImage row by row at the frame's own
// stride and then released.
#include <cstdint>
#include <cstring>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_image.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_screen_pictures.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroScreenPicturesLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (ScreenPictures)

- (NSImage*)getScreenCaptureSourceThumbnail:(NSUInteger)sourceType
                                   sourceId:(NSInteger)sourceId
                                   maxWidth:(int)maxWidth
                                  maxHeight:(int)maxHeight {
  return vexo::FacadeScreenCaptureSourceThumbnail(
      _rtcEngine, sourceType, sourceId, maxWidth, maxHeight);
}

- (NSImage*)getWindowAppIcon:(NSInteger)sourceId
                       width:(int)width
                      height:(int)height {
  if (!_rtcEngine)
    return nil;
  vexortc::IVideoFrame* frame = _rtcEngine->getWindowAppIcon(
      reinterpret_cast<void*>(static_cast<intptr_t>(sourceId)), width, height);
  return vexo::FacadeImageOfFrame(frame, VexoImageByteOrderRGBA);
}

- (void)startScreenAudioCapture:(NSString*)deviceId {
  if (!_rtcEngine)
    return;
  // The engine reads a 512-octet field: the id is copied into one, cut at
  // 511 octets and always terminated.
  char device[512] = {};
  if (const char* text = [deviceId UTF8String])
    strncpy(device, text, sizeof(device) - 1);
  _rtcEngine->startScreenAudioCapture(device);
}

- (void)stopScreenAudioCapture {
  if (_rtcEngine)
    _rtcEngine->stopScreenAudioCapture();
}

- (void)setScreenAudioSourceType:(NSInteger)sourceType {
  if (_rtcEngine)
    _rtcEngine->setScreenAudioSourceType(
        static_cast<vexortc::AudioSourceType>(static_cast<int>(sourceType)));
}

- (void)setScreenAudioStreamIndex:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->setScreenAudioStreamIndex(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)));
}

- (int)pushScreenAudioFrame:(VexoRTCAudioFrame*)frame {
  return vexo::FacadePushScreenAudioFrame(_rtcEngine, frame);
}

- (void)setCaptureVolume:(NSInteger)streamIndex volume:(int)volume {
  if (_rtcEngine)
    _rtcEngine->setCaptureVolume(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)),
        volume);
}

@end
