// The video object's screen capture methods. The records live on the
// stack (the excluded window ids in a vector) for the one engine call.

#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_screen_capture.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroScreenCaptureLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (ScreenCapture)

- (NSMutableArray*)getScreenCaptureSourceList {
  return vexo::FacadeScreenCaptureSourceList(_rtcEngine);
}

- (int)startScreenCaptureSourceInfo:(VexoRTCScreenCaptureSourceInfo*)source
                  captureParameters:(VexoRTCScreenCaptureParam*)param {
  return vexo::FacadeStartScreenCaptureSourceInfo(_rtcEngine, source, param);
}

- (void)stopScreenVideoCapture {
  if (_rtcEngine)
    _rtcEngine->stopScreenVideoCapture();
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

- (void)stopScreenCapture {
}

- (void)sendScreenCaptureExtensionMessage:(NSData*)message {
  if (_rtcEngine)
    _rtcEngine->sendScreenCaptureExtensionMessage(
        static_cast<const char*>([message bytes]),
        static_cast<size_t>(static_cast<int32_t>([message length])));
}

@end
