// The engine kit's forms of the video object's screen capture methods. The
// records live on the stack (the excluded window ids in a vector) for the one
// engine call.

#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_screen_capture.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitScreenCaptureLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (ScreenCapture)

- (NSMutableArray*)getScreenCaptureSourceList {
  return vexo::FacadeScreenCaptureSourceList(_rtcEngine);
}

- (int)startScreenCaptureSourceInfo:(VexoRTCScreenCaptureSourceInfo*)source
                  captureParameters:(VexoRTCScreenCaptureParam*)param {
  return vexo::FacadeStartScreenCaptureSourceInfo(_rtcEngine, source, param);
}

- (void)updateScreenCaptureRegion:(CGRect)region {
  vexo::FacadeUpdateScreenCaptureRegion(_rtcEngine, region);
}

- (void)updateScreenCaptureHighlightConfig:(VexoRTCHighlightConfig*)config {
  vexo::FacadeUpdateScreenCaptureHighlightConfig(_rtcEngine, config);
}

- (void)UpdateScreenCaptureMouseCursor:(NSUInteger)captureState {
  vexo::FacadeUpdateScreenCaptureMouseCursor(_rtcEngine, captureState);
}

- (void)UpdateScreenCaptureFilterConfig:(NSArray*)excludedWindows {
  vexo::FacadeUpdateScreenCaptureFilterConfig(_rtcEngine, excludedWindows);
}

- (void)pushScreenCaptureFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(int)rotation {
  vexo::FacadePushScreenCaptureFrame(_rtcEngine, pixelBuffer, rotation);
}

- (void)setExtensionConfig:(NSString*)config {
  if (_rtcEngine)
    _rtcEngine->setExtensionConfig([config UTF8String]);
}

- (void)startScreenCapture:(NSInteger)type bundleId:(NSString*)bundleId {
  if (_rtcEngine)
    _rtcEngine->startScreenCapture(
        static_cast<vexortc::ScreenMediaType>(static_cast<int>(type)),
        [bundleId UTF8String]);
}

- (void)updateScreenCapture:(NSInteger)type {
  if (_rtcEngine)
    _rtcEngine->updateScreenCapture(
        static_cast<vexortc::ScreenMediaType>(static_cast<int>(type)));
}

- (void)sendScreenCaptureExtensionMessage:(NSData*)message {
  if (_rtcEngine)
    _rtcEngine->sendScreenCaptureExtensionMessage(
        static_cast<const char*>([message bytes]),
        static_cast<size_t>(static_cast<int32_t>([message length])));
}

- (int)setScreenCapture:(BOOL)enable
                   Rect:(CGRect)rect
     screenCaptureParam:(VexoRTCScreenCaptureParam*)param {
  if (!_rtcEngine)
    return 0;
  if (!enable) {
    _rtcEngine->stopScreenCapture();
    return 0;
  }
  // The engine's record carries the cursor, the (empty) excluded windows and
  // the default highlight; size, rate and bitrate belong to the screen
  // encoder settings (SetScreenVideoEncoderConfig:).
  vexortc::ScreenCaptureParameters record;
  record.capture_mouse_cursor = (!param || param.mouseCursorCaptureState == 0)
                                    ? vexortc::kMouseCursorCaptureStateOn
                                    : vexortc::kMouseCursorCaptureStateOff;
  // Screen source 0: the engine takes the display id as decimal text.
  return _rtcEngine->setScreenCapture("0", vexo::FacadeScreenRectangle(rect),
                                      record);
}

- (void)stopScreenCapture {
  if (_rtcEngine)
    _rtcEngine->stopScreenCapture();
}

@end
