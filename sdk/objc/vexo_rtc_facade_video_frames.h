// The pushed-frame and SEI forwarders the engine kit and the video object
// share, over either engine interface. `Engine` is vexortc::IRtcEngine or
// vexortc::IDAREvuro (the two forms made in the source file); a null
// `engine` makes no call and gives the value named with each function. Any
// thread (the facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_VIDEO_FRAMES_H_
#define SDK_OBJC_VEXO_RTC_FACADE_VIDEO_FRAMES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {

// Milliseconds since the epoch of the wall clock: the time stamp a pushed
// frame without one of its own is given.
int64_t FacadeWallClockMs();
// A new 420v pixel buffer (the caller releases it) with the frame's raw
// bi-planar data (rows of strideInPixels octets: height luma rows, then
// height / 2 chroma rows), or null (one log line) when the data is missing
// or short.
nbr::CVPixelBufferRef FacadePixelBufferOfRawFrame(VexoDAREvuroFrame* frame);

// Pushes `pixel_buffer` (32ARGB, 32BGRA, 420v or 420f; others are refused
// with one log line) as the external main video frame at `time` (a time
// without timescale passes as 0, with one warning line), turned `rotation`
// degrees, with the optional extended and supplementary data; the engine
// owns the frame from then on. YES once handed over (also when no frame
// could be built); NO without an engine or for a refused format.
template <typename Engine>
BOOL FacadePushExternalVideoFrame(Engine* engine,
                                  nbr::CVPixelBufferRef pixel_buffer,
                                  const CMTime& time,
                                  NSInteger rotation,
                                  NSData* extended_data,
                                  NSData* supplementary_info);
// `message` as SEI on the screen stream (a non-zero `stream_index`) or the
// main stream, repeated `repeat_count` times; the engine's answer, or 0
// without an engine.
template <typename Engine>
int FacadeSendSEIMessage(Engine* engine,
                         NSInteger stream_index,
                         NSData* message,
                         int repeat_count);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_VIDEO_FRAMES_H_
