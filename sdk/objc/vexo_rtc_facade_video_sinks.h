// The sink, renderer and canvas forwarders the engine kit and the video
// object share: the same record building and the same engine calls over
// either engine interface. `Engine` is vexortc::IRtcEngine or
// vexortc::IDAREvuro (the two forms made in the source file); a null
// `engine` makes no call and gives the value named with each function.
// Sink and renderer objects reach the engine through a new VideoSinkObjC
// bridge per call, which the engine owns from then on. Any thread (the
// facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_VIDEO_SINKS_H_
#define SDK_OBJC_VEXO_RTC_FACADE_VIDEO_SINKS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <string>

@class VexoDAREvuroCanvas;

namespace vexo {

// The UTF-8 text of `text`; empty for nil.
std::string FacadeSinkText(NSString* text);
// The handle of the canvas's view for the engine's canvas record; null
// without a canvas or view.
void* FacadeCanvasViewHandle(VexoDAREvuroCanvas* canvas);

// The sink (nil removes it) of local stream `stream_index`, with frames in
// `pixel_format`; nothing without an engine.
template <typename Engine>
void FacadeSetLocalVideoSink(Engine* engine,
                             NSInteger stream_index,
                             id sink,
                             NSInteger pixel_format);
// The sink (nil removes it) of the remote stream of `user_id` in `room_id`
// (the caller resolves an empty room), stream `stream_index`.
template <typename Engine>
void FacadeSetRemoteVideoSink(Engine* engine,
                              NSString* room_id,
                              NSString* user_id,
                              NSInteger stream_index,
                              id sink,
                              NSInteger pixel_format);
// The renderer (nil removes it) of the local main stream, told to start
// first; 0, or -1 without an engine.
template <typename Engine>
int FacadeSetLocalVideoRenderer(Engine* engine, id renderer);
// The renderer (nil removes it) of the main stream of `user_id` in
// `room_id`, told to start first; 0, or -1 without an engine.
template <typename Engine>
int FacadeSetRemoteVideoRenderer(Engine* engine,
                                 id renderer,
                                 NSString* room_id,
                                 NSString* user_id);
// The engine's answer for the canvas (view handle, render mode and
// background colour; a nil canvas gives an empty record) of local stream
// `stream_index`; -1 without an engine.
template <typename Engine>
int FacadeSetLocalVideoCanvas(Engine* engine,
                              NSInteger stream_index,
                              VexoDAREvuroCanvas* canvas);
// Render mode and background colour of the local canvas of `stream_index`;
// 0, or -1 without an engine.
template <typename Engine>
int FacadeUpdateLocalVideoCanvas(Engine* engine,
                                 NSInteger stream_index,
                                 NSUInteger render_mode,
                                 NSUInteger background_color);
// Render mode and background colour of the canvas of the remote stream of
// `user_id` in `room_id`, stream `stream_index`; 0, or -1 without an
// engine.
template <typename Engine>
int FacadeUpdateRemoteStreamVideoCanvas(Engine* engine,
                                        NSString* room_id,
                                        NSString* user_id,
                                        NSInteger stream_index,
                                        NSUInteger render_mode,
                                        NSUInteger background_color);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_VIDEO_SINKS_H_
