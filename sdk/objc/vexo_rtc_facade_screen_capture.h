// The screen capture forwarders the engine kit and the video object share:
// the same records built from the Objective-C values and the same engine
// calls over either engine interface. `Engine` is vexortc::IRtcEngine or
// vexortc::IDAREvuro (the two forms made in the source file); a null
// `engine` makes no call and gives the value named with each function. The
// records live on the stack (the excluded window ids in a vector) for the
// one engine call. Any thread (the facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_SCREEN_CAPTURE_H_
#define SDK_OBJC_VEXO_RTC_FACADE_SCREEN_CAPTURE_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/core_graphics.h"
#include "vexortc/vexo_rtc_media_defines.h"

@class VexoRTCHighlightConfig;
@class VexoRTCScreenCaptureParam;
@class VexoRTCScreenCaptureSourceInfo;

namespace vexo {

// `rect` as the engine's rectangle, each field cut to an int.
vexortc::Rectangle FacadeScreenRectangle(CGRect rect);

// The engine's screen and window sources as new
// VexoRTCScreenCaptureSourceInfo objects (autoreleased array, empty when the
// engine has no list); nil without an engine.
template <typename Engine>
NSMutableArray* FacadeScreenCaptureSourceList(Engine* engine);
// Starts capturing `source` with `param` (nil: the engine's defaults, no
// region); source types other than 1 and 2 pass as unknown. The engine's
// answer, or 0 without an engine.
template <typename Engine>
int FacadeStartScreenCaptureSourceInfo(Engine* engine,
                                       VexoRTCScreenCaptureSourceInfo* source,
                                       VexoRTCScreenCaptureParam* param);
template <typename Engine>
void FacadeUpdateScreenCaptureRegion(Engine* engine, CGRect region);
// The border of `config`; off, 0 and 0 for nil.
template <typename Engine>
void FacadeUpdateScreenCaptureHighlightConfig(Engine* engine,
                                              VexoRTCHighlightConfig* config);
template <typename Engine>
void FacadeUpdateScreenCaptureMouseCursor(Engine* engine,
                                          NSUInteger capture_state);
// The window ids of `excluded_windows` (numbers; other elements are left
// out) as the engine's handles.
template <typename Engine>
void FacadeUpdateScreenCaptureFilterConfig(Engine* engine,
                                           NSArray* excluded_windows);
// One captured screen picture (ARGB, BGRA or NV12; other formats pass as
// unknown) turned `rotation` quarter turns, stamped with the monotonic
// clock; nothing for a null buffer. The engine copies what it keeps.
template <typename Engine>
void FacadePushScreenCaptureFrame(Engine* engine,
                                  nbr::CVPixelBufferRef pixel_buffer,
                                  int rotation);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_SCREEN_CAPTURE_H_
