#include "sdk/objc/vexo_rtc_facade_screen_capture.h"

#include <cstdint>
#include <vector>

#include "base/engine/engine_clock.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace facade_screen_capture {

// The border of `config`; off, 0 and 0 for nil.
vexortc::HighlightConfig HighlightOf(VexoRTCHighlightConfig* config) {
  vexortc::HighlightConfig record;
  record.enable_highlight = config.enableHighlight ? true : false;
  record.border_color = config.borderColor;
  record.border_width = config.borderWidth;
  return record;
}

// The window ids of `windows` (numbers; other elements are left out) as the
// engine's handles.
std::vector<void*> WindowIdsOf(NSArray* windows) {
  std::vector<void*> ids;
  for (id window in windows) {
    if ([window isKindOfClass:[NSNumber class]])
      ids.push_back(reinterpret_cast<void*>(
          static_cast<intptr_t>([static_cast<NSNumber*>(window) longValue])));
  }
  return ids;
}

vexortc::ScreenFilterConfig FilterOf(std::vector<void*>* ids) {
  vexortc::ScreenFilterConfig record;
  if (!ids->empty()) {
    record.excluded_window_list = ids->data();
    record.excluded_window_num = static_cast<int>(ids->size());
  }
  return record;
}

int32_t ScreenFramePixelFormat(nbr::CVPixelBufferRef buffer) {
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

}  // namespace facade_screen_capture

vexortc::Rectangle FacadeScreenRectangle(CGRect rect) {
  vexortc::Rectangle record;
  record.x = static_cast<int>(rect.origin.x);
  record.y = static_cast<int>(rect.origin.y);
  record.width = static_cast<int>(rect.size.width);
  record.height = static_cast<int>(rect.size.height);
  return record;
}

template <typename Engine>
NSMutableArray* FacadeScreenCaptureSourceList(Engine* engine) {
  if (!engine)
    return nil;
  NSMutableArray* sources = [[NSMutableArray alloc] init];
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  if (vexortc::IScreenCaptureSourceList* list =
          engine->getScreenCaptureSourceList()) {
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

template <typename Engine>
int FacadeStartScreenCaptureSourceInfo(Engine* engine,
                                       VexoRTCScreenCaptureSourceInfo* source,
                                       VexoRTCScreenCaptureParam* param) {
  if (!engine)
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
      param ? FacadeScreenRectangle(param.regionRect) : vexortc::Rectangle();
  vexortc::ScreenCaptureParameters parameters;
  parameters.content_hint = 0;
  parameters.capture_mouse_cursor =
      static_cast<vexortc::MouseCursorCaptureState>(
          static_cast<int>(param.mouseCursorCaptureState));
  std::vector<void*> windows =
      facade_screen_capture::WindowIdsOf(param.excludedWindowList);
  parameters.filter_config = facade_screen_capture::FilterOf(&windows);
  parameters.highlight_config =
      facade_screen_capture::HighlightOf(param.highlightConfig);
  return engine->startScreenVideoCapture(info, parameters);
}

template <typename Engine>
void FacadeUpdateScreenCaptureRegion(Engine* engine, CGRect region) {
  if (engine)
    engine->updateScreenCaptureRegion(FacadeScreenRectangle(region));
}

template <typename Engine>
void FacadeUpdateScreenCaptureHighlightConfig(Engine* engine,
                                              VexoRTCHighlightConfig* config) {
  if (engine)
    engine->updateScreenCaptureHighlightConfig(
        facade_screen_capture::HighlightOf(config));
}

template <typename Engine>
void FacadeUpdateScreenCaptureMouseCursor(Engine* engine,
                                          NSUInteger capture_state) {
  if (engine)
    engine->updateScreenCaptureMouseCursor(
        static_cast<vexortc::MouseCursorCaptureState>(
            static_cast<int>(capture_state)));
}

template <typename Engine>
void FacadeUpdateScreenCaptureFilterConfig(Engine* engine,
                                           NSArray* excluded_windows) {
  if (!engine)
    return;
  std::vector<void*> windows =
      facade_screen_capture::WindowIdsOf(excluded_windows);
  engine->updateScreenCaptureFilterConfig(
      facade_screen_capture::FilterOf(&windows));
}

template <typename Engine>
void FacadePushScreenCaptureFrame(Engine* engine,
                                  nbr::CVPixelBufferRef pixel_buffer,
                                  int rotation) {
  if (!pixel_buffer || !engine)
    return;
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
  description.pixel_format =
      facade_screen_capture::ScreenFramePixelFormat(pixel_buffer);
  description.rotation = rotation * 90;
  description.pixel_buffer = pixel_buffer;
  description.width =
      static_cast<int32_t>(nbr::CVPixelBufferGetWidth(pixel_buffer));
  description.height =
      static_cast<int32_t>(nbr::CVPixelBufferGetHeight(pixel_buffer));
  description.timestamp_ms = MonotonicNowUs() / 1000;
  // The engine owns the frame from the push on and releases it on every
  // path, so it is not released here.
  if (vexortc::IVideoFrame* frame = buildVideoFrame(description))
    engine->pushScreenCaptureFrame(frame);
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_SCREEN_CAPTURE_FOR(Engine)                               \
  template NSMutableArray* FacadeScreenCaptureSourceList<Engine>(Engine*);   \
  template int FacadeStartScreenCaptureSourceInfo<Engine>(                   \
      Engine*, VexoRTCScreenCaptureSourceInfo*, VexoRTCScreenCaptureParam*); \
  template void FacadeUpdateScreenCaptureRegion<Engine>(Engine*, CGRect);    \
  template void FacadeUpdateScreenCaptureHighlightConfig<Engine>(            \
      Engine*, VexoRTCHighlightConfig*);                                     \
  template void FacadeUpdateScreenCaptureMouseCursor<Engine>(Engine*,        \
                                                             NSUInteger);    \
  template void FacadeUpdateScreenCaptureFilterConfig<Engine>(Engine*,       \
                                                              NSArray*);     \
  template void FacadePushScreenCaptureFrame<Engine>(                        \
      Engine*, nbr::CVPixelBufferRef, int);
VEXO_FACADE_SCREEN_CAPTURE_FOR(vexortc::IRtcEngine)
VEXO_FACADE_SCREEN_CAPTURE_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_SCREEN_CAPTURE_FOR

}  // namespace vexo
