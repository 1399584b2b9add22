#include "sdk/objc/vexo_rtc_facade_video_sinks.h"

#include <string>

#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
std::string FacadeSinkText(NSString* text) {
  const char* utf8 = [text UTF8String];
  return utf8 ? std::string(utf8) : std::string();
}

void* FacadeCanvasViewHandle(VexoDAREvuroCanvas* canvas) {
  ::NSView* view = canvas.view;
  return view ? [view viewHandle] : nullptr;
}

namespace facade_video_sinks {

// Tells a renderer that it is about to receive frames, when it listens.
void StartVideoRenderer(id renderer) {
  if ([renderer respondsToSelector:@selector(shouldInitialize)])
    [renderer performSelector:@selector(shouldInitialize)];
  if ([renderer respondsToSelector:@selector(shouldStart)])
    [renderer performSelector:@selector(shouldStart)];
}

}  // namespace facade_video_sinks

template <typename Engine>
void FacadeSetLocalVideoSink(Engine* engine,
                             NSInteger stream_index,
                             id sink,
                             NSInteger pixel_format) {
  if (!engine)
    return;
  VideoSinkObjC* bridge =
      sink ? VideoSinkObjC::ForSink("", "", nullptr, sink,
                                    static_cast<int32_t>(pixel_format))
           : nullptr;
  engine->setLocalVideoSink(static_cast<vexortc::StreamIndex>(stream_index),
                            bridge, vexortc::IVideoSink::kOriginal);
}

template <typename Engine>
void FacadeSetRemoteVideoSink(Engine* engine,
                              NSString* room_id,
                              NSString* user_id,
                              NSInteger stream_index,
                              id sink,
                              NSInteger pixel_format) {
  if (!engine)
    return;
  const std::string room = FacadeSinkText(room_id);
  const std::string user = FacadeSinkText(user_id);
  vexortc::RemoteStreamKey key;
  key.room_id = room.c_str();
  key.user_id = user.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(stream_index);
  VideoSinkObjC* bridge =
      sink ? VideoSinkObjC::ForSink(room, user, nullptr, sink,
                                    static_cast<int32_t>(pixel_format))
           : nullptr;
  engine->setRemoteVideoSink(key, bridge, vexortc::IVideoSink::kOriginal);
}

template <typename Engine>
int FacadeSetLocalVideoRenderer(Engine* engine, id renderer) {
  if (!engine)
    return -1;
  VideoSinkObjC* bridge = nullptr;
  if (renderer) {
    bridge = VideoSinkObjC::ForRenderer("", "", nullptr, renderer);
    facade_video_sinks::StartVideoRenderer(renderer);
  }
  engine->setLocalVideoSink(vexortc::kStreamIndexMain, bridge,
                            vexortc::IVideoSink::kOriginal);
  return 0;
}

template <typename Engine>
int FacadeSetRemoteVideoRenderer(Engine* engine,
                                 id renderer,
                                 NSString* room_id,
                                 NSString* user_id) {
  if (!engine)
    return -1;
  const std::string room = FacadeSinkText(room_id);
  const std::string user = FacadeSinkText(user_id);
  VideoSinkObjC* bridge = nullptr;
  if (renderer) {
    bridge = VideoSinkObjC::ForRenderer(room, user, nullptr, renderer);
    facade_video_sinks::StartVideoRenderer(renderer);
  }
  vexortc::RemoteStreamKey key;
  key.room_id = room.c_str();
  key.user_id = user.c_str();
  key.stream_index = vexortc::kStreamIndexMain;
  engine->setRemoteVideoSink(key, bridge, vexortc::IVideoSink::kOriginal);
  return 0;
}

template <typename Engine>
int FacadeSetLocalVideoCanvas(Engine* engine,
                              NSInteger stream_index,
                              VexoDAREvuroCanvas* canvas) {
  if (!engine)
    return -1;
  vexortc::VideoCanvas record;
  record.background_color = static_cast<uint32_t>(canvas.backgroundColor);
  record.render_mode = static_cast<int>(canvas.renderMode);
  record.view = FacadeCanvasViewHandle(canvas);
  return engine->setLocalVideoCanvas(
      static_cast<vexortc::StreamIndex>(stream_index), record);
}

template <typename Engine>
int FacadeUpdateLocalVideoCanvas(Engine* engine,
                                 NSInteger stream_index,
                                 NSUInteger render_mode,
                                 NSUInteger background_color) {
  if (!engine)
    return -1;
  engine->updateLocalVideoCanvas(
      static_cast<vexortc::StreamIndex>(stream_index),
      static_cast<vexortc::RenderMode>(render_mode),
      static_cast<uint32_t>(background_color));
  return 0;
}

template <typename Engine>
int FacadeUpdateRemoteStreamVideoCanvas(Engine* engine,
                                        NSString* room_id,
                                        NSString* user_id,
                                        NSInteger stream_index,
                                        NSUInteger render_mode,
                                        NSUInteger background_color) {
  if (!engine)
    return -1;
  const std::string room = FacadeSinkText(room_id);
  const std::string user = FacadeSinkText(user_id);
  vexortc::RemoteStreamKey key;
  key.room_id = room.c_str();
  key.user_id = user.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(stream_index);
  engine->updateRemoteStreamVideoCanvas(
      key, static_cast<vexortc::RenderMode>(render_mode),
      static_cast<uint32_t>(background_color));
  return 0;
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_VIDEO_SINKS_FOR(Engine)                                  \
  template void FacadeSetLocalVideoSink<Engine>(Engine*, NSInteger, id,      \
                                                NSInteger);                  \
  template void FacadeSetRemoteVideoSink<Engine>(                            \
      Engine*, NSString*, NSString*, NSInteger, id, NSInteger);              \
  template int FacadeSetLocalVideoRenderer<Engine>(Engine*, id);             \
  template int FacadeSetRemoteVideoRenderer<Engine>(Engine*, id, NSString*,  \
                                                    NSString*);              \
  template int FacadeSetLocalVideoCanvas<Engine>(Engine*, NSInteger,         \
                                                 VexoDAREvuroCanvas*);       \
  template int FacadeUpdateLocalVideoCanvas<Engine>(Engine*, NSInteger,      \
                                                    NSUInteger, NSUInteger); \
  template int FacadeUpdateRemoteStreamVideoCanvas<Engine>(                  \
      Engine*, NSString*, NSString*, NSInteger, NSUInteger, NSUInteger);
VEXO_FACADE_VIDEO_SINKS_FOR(vexortc::IRtcEngine)
VEXO_FACADE_VIDEO_SINKS_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_VIDEO_SINKS_FOR

}  // namespace vexo
