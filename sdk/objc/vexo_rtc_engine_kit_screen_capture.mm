// The engine kit's forms of the video object's screen capture methods. The
// records live on the stack (the excluded window ids in a vector) for the one
// engine call.
#include <cstdint>
#include <vector>

#include "base/engine/engine_clock.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

vexortc::Rectangle KitRectangleOf(CGRect rect) {
  vexortc::Rectangle record;
  record.x = static_cast<int>(rect.origin.x);
  record.y = static_cast<int>(rect.origin.y);
  record.width = static_cast<int>(rect.size.width);
  record.height = static_cast<int>(rect.size.height);
  return record;
}

// The border of `config`; off, 0 and 0 for nil.
vexortc::HighlightConfig KitHighlightOf(VexoRTCHighlightConfig* config) {
  vexortc::HighlightConfig record;
  record.enable_highlight = config.enableHighlight ? true : false;
  record.border_color = config.borderColor;
  record.border_width = config.borderWidth;
  return record;
}

// The window ids of `windows` (numbers; other elements are left out) as the
// engine's handles.
std::vector<void*> KitWindowIdsOf(NSArray* windows) {
  std::vector<void*> ids;
  for (id window in windows) {
    if ([window isKindOfClass:[NSNumber class]])
      ids.push_back(reinterpret_cast<void*>(
          static_cast<intptr_t>([static_cast<NSNumber*>(window) longValue])));
  }
  return ids;
}

vexortc::ScreenFilterConfig KitFilterOf(std::vector<void*>* ids) {
  vexortc::ScreenFilterConfig record;
  if (!ids->empty()) {
    record.excluded_window_list = ids->data();
    record.excluded_window_num = static_cast<int>(ids->size());
  }
  return record;
}

int32_t KitScreenFramePixelFormat(nbr::CVPixelBufferRef buffer) {
  switch (nbr::CVPixelBufferGetPixelFormatType(buffer)) {
    case nbr::kCVPixelFormatType_32ARGB:
      return vexortc::kVideoPixelFormatARGB;
    case nbr::kCVPixelFormatType_32BGRA:
      return vexortc::kVideoPixelFormatBGRA;
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
      return vexortc::kVideoPixelFormatNV12;
    default:
      return vexortc::kVideoPixelFormatUnknown;
  }
}

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitScreenCaptureLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (ScreenCapture)

- (NSMutableArray*)getScreenCaptureSourceList {
  if (!_rtcEngine)
    return nil;
  NSMutableArray* sources = [[NSMutableArray alloc] init];
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  if (vexortc::IScreenCaptureSourceList* list =
          _rtcEngine->getScreenCaptureSourceList()) {
    for (int index = 0; index < list->getSourceCount(); ++index) {
      const vexortc::ScreenCaptureSourceInfo info = list->getSourceInfo(index);
      VexoRTCScreenCaptureSourceInfo* source =
          [[VexoRTCScreenCaptureSourceInfo alloc] init];
      source.sourceType = static_cast<NSUInteger>(info.type);
      source.sourceId =
          static_cast<NSInteger>(reinterpret_cast<intptr_t>(info.source_id));
      source.sourceName = info.source_name
                              ? [NSString stringWithUTF8String:info.source_name]
                              : nil;
      [sources addObject:source];
      [source release];
    }
    list->release();
  }
  [pool drain];
  return [sources autorelease];
}

- (int)startScreenCaptureSourceInfo:(VexoRTCScreenCaptureSourceInfo*)source
                  captureParameters:(VexoRTCScreenCaptureParam*)param {
  if (!_rtcEngine)
    return 0;
  vexortc::ScreenCaptureSourceInfo info;
  const NSUInteger type = source.sourceType;
  info.type = (type == 1 || type == 2)
                  ? static_cast<vexortc::ScreenCaptureSourceType>(type)
                  : vexortc::kScreenCaptureSourceTypeUnknown;
  info.source_id =
      reinterpret_cast<void*>(static_cast<intptr_t>(source.sourceId));
  info.source_name = [source.sourceName UTF8String];
  // The engine takes the captured region from the source record.
  info.region_rect =
      param ? KitRectangleOf(param.regionRect) : vexortc::Rectangle();
  vexortc::ScreenCaptureParameters parameters;
  parameters.content_hint = 0;
  parameters.capture_mouse_cursor =
      static_cast<vexortc::MouseCursorCaptureState>(
          static_cast<int>(param.mouseCursorCaptureState));
  std::vector<void*> windows = KitWindowIdsOf(param.excludedWindowList);
  parameters.filter_config = KitFilterOf(&windows);
  parameters.highlight_config = KitHighlightOf(param.highlightConfig);
  return _rtcEngine->startScreenVideoCapture(info, parameters);
}

- (void)updateScreenCaptureRegion:(CGRect)region {
  if (_rtcEngine)
    _rtcEngine->updateScreenCaptureRegion(KitRectangleOf(region));
}

- (void)updateScreenCaptureHighlightConfig:(VexoRTCHighlightConfig*)config {
  if (_rtcEngine)
    _rtcEngine->updateScreenCaptureHighlightConfig(KitHighlightOf(config));
}

- (void)UpdateScreenCaptureMouseCursor:(NSUInteger)captureState {
  if (_rtcEngine)
    _rtcEngine->updateScreenCaptureMouseCursor(
        static_cast<vexortc::MouseCursorCaptureState>(
            static_cast<int>(captureState)));
}

- (void)UpdateScreenCaptureFilterConfig:(NSArray*)excludedWindows {
  if (!_rtcEngine)
    return;
  std::vector<void*> windows = KitWindowIdsOf(excludedWindows);
  _rtcEngine->updateScreenCaptureFilterConfig(KitFilterOf(&windows));
}

- (void)pushScreenCaptureFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(int)rotation {
  if (!pixelBuffer || !_rtcEngine)
    return;
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
  description.pixel_format = KitScreenFramePixelFormat(pixelBuffer);
  description.rotation = rotation * 90;
  description.pixel_buffer = pixelBuffer;
  description.width =
      static_cast<int32_t>(nbr::CVPixelBufferGetWidth(pixelBuffer));
  description.height =
      static_cast<int32_t>(nbr::CVPixelBufferGetHeight(pixelBuffer));
  description.timestamp_ms = vexo::MonotonicNowUs() / 1000;
  if (vexortc::IVideoFrame* frame = buildVideoFrame(description)) {
    // The engine copies what it keeps; the frame stays ours.
    _rtcEngine->pushScreenCaptureFrame(frame);
    frame->release();
  }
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
  return _rtcEngine->setScreenCapture("0", KitRectangleOf(rect), record);
}

- (void)stopScreenCapture {
  if (_rtcEngine)
    _rtcEngine->stopScreenCapture();
}

@end
