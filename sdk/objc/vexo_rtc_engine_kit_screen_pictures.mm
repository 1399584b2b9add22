// The engine kit's forms of the video object's screen pictures and screen
// audio. A picture the engine hands out is copied into an NSImage row by row at
// the frame's own stride and then released.
#include <cstdint>
#include <cstring>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_image.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_screen_pictures.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitScreenPicturesLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (ScreenPictures)

- (NSImage*)getScreenCaptureSourceThumbnail:(NSUInteger)sourceType
                                   sourceId:(NSInteger)sourceId
                                   maxWidth:(int)maxWidth
                                  maxHeight:(int)maxHeight {
  return vexo::FacadeScreenCaptureSourceThumbnail(
      _rtcEngine, sourceType, sourceId, maxWidth, maxHeight);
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
