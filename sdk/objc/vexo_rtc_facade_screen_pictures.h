// The screen picture and screen audio forwarders the engine kit and the
// video object share, over either engine interface. `Engine` is
// vexortc::IRtcEngine or vexortc::IDAREvuro (the two forms made in the
// source file); a null `engine` makes no call and gives the value named
// with each function. A picture the engine hands out is copied into an
// NSImage row by row at the frame's own stride and then released. Any
// thread (the facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_SCREEN_PICTURES_H_
#define SDK_OBJC_VEXO_RTC_FACADE_SCREEN_PICTURES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/ns_image.h"

@class VexoRTCAudioFrame;

namespace vexortc {
class IVideoFrame;
}  // namespace vexortc

namespace vexo {

// The picture of `frame` (which is released) in `order` (autoreleased); an
// empty image (one log line) for no frame or one that cannot be read as
// packed 32-bit rows.
NSImage* FacadeImageOfFrame(vexortc::IVideoFrame* frame,
                            VexoImageByteOrder order);

// The engine's thumbnail of source `source_id` of type `source_type`
// within `max_width` x `max_height`, as BGRA picture; nil without an
// engine.
template <typename Engine>
NSImage* FacadeScreenCaptureSourceThumbnail(Engine* engine,
                                            NSUInteger source_type,
                                            NSInteger source_id,
                                            int max_width,
                                            int max_height);
// Pushes one frame of screen audio (samples x channel 16-bit samples from
// the application's buffer, copied); the engine's answer, -1 (one log
// line) for no samples or channels, a short buffer or a frame the engine
// cannot build, or 0 without an engine.
template <typename Engine>
int FacadePushScreenAudioFrame(Engine* engine, VexoRTCAudioFrame* frame);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_SCREEN_PICTURES_H_
