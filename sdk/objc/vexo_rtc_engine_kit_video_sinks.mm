// The engine kit's forms of the video object's sinks, renderers and canvases:
// views reach the engine as handles in its canvas record; sink and renderer
// objects through a new VideoSinkObjC bridge per call, owned by the engine from
// then on.
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"

namespace {

std::string KitSinkText(NSString* text) {
  const char* utf8 = [text UTF8String];
  return utf8 ? std::string(utf8) : std::string();
}

// The handle of the canvas's view for the engine's canvas record; null
// without a canvas or view.
void* KitCanvasViewHandle(VexoDAREvuroCanvas* canvas) {
  NSView* view = canvas.view;
  return view ? [view viewHandle] : nullptr;
}

// Tells a renderer that it is about to receive frames, when it listens.
void KitStartVideoRenderer(id renderer) {
  if ([renderer respondsToSelector:@selector(shouldInitialize)])
    [renderer performSelector:@selector(shouldInitialize)];
  if ([renderer respondsToSelector:@selector(shouldStart)])
    [renderer performSelector:@selector(shouldStart)];
}

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitVideoSinksLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (VideoSinks)

- (void)setLocalVideoSink:(NSInteger)streamIndex
                 withSink:(id)sink
          withPixelFormat:(NSInteger)pixelFormat {
  if (!_rtcEngine)
    return;
  vexo::VideoSinkObjC* bridge =
      sink ? vexo::VideoSinkObjC::ForSink("", "", nullptr, sink,
                                          static_cast<int32_t>(pixelFormat))
           : nullptr;
  _rtcEngine->setLocalVideoSink(static_cast<vexortc::StreamIndex>(streamIndex),
                                bridge, vexortc::IVideoSink::kOriginal);
}

- (void)setRemoteVideoSink:(VexoRTCRemoteStreamKey*)streamKey
                  withSink:(id)sink
           withPixelFormat:(NSInteger)pixelFormat {
  if (!_rtcEngine)
    return;
  NSString* room = streamKey.roomId;
  if ([room length] == 0)
    room = self.channelName;
  const std::string room_id = KitSinkText(room);
  const std::string user_id = KitSinkText(streamKey.userId);
  vexortc::RemoteStreamKey key;
  key.room_id = room_id.c_str();
  key.user_id = user_id.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(streamKey.streamIndex);
  vexo::VideoSinkObjC* bridge =
      sink ? vexo::VideoSinkObjC::ForSink(room_id, user_id, nullptr, sink,
                                          static_cast<int32_t>(pixelFormat))
           : nullptr;
  _rtcEngine->setRemoteVideoSink(key, bridge, vexortc::IVideoSink::kOriginal);
}

- (int)setLocalVideoRenderer:(id)renderer {
  if (!_rtcEngine)
    return -1;
  vexo::VideoSinkObjC* bridge = nullptr;
  if (renderer) {
    bridge = vexo::VideoSinkObjC::ForRenderer("", "", nullptr, renderer);
    KitStartVideoRenderer(renderer);
  }
  _rtcEngine->setLocalVideoSink(vexortc::kStreamIndexMain, bridge,
                                vexortc::IVideoSink::kOriginal);
  return 0;
}

- (int)setLocalVideoRenderer:(id)renderer
                   forRoomId:(NSString*)roomId
                   forUserId:(NSString*)userId {
  return [self setLocalVideoRenderer:renderer];
}

- (int)setRemoteVideoRenderer:(id)renderer
                    forRoomId:(NSString*)roomId
                    forUserId:(NSString*)userId {
  if (!_rtcEngine)
    return -1;
  const std::string room_id = KitSinkText(roomId);
  const std::string user_id = KitSinkText(userId);
  vexo::VideoSinkObjC* bridge = nullptr;
  if (renderer) {
    bridge =
        vexo::VideoSinkObjC::ForRenderer(room_id, user_id, nullptr, renderer);
    KitStartVideoRenderer(renderer);
  }
  vexortc::RemoteStreamKey key;
  key.room_id = room_id.c_str();
  key.user_id = user_id.c_str();
  key.stream_index = vexortc::kStreamIndexMain;
  _rtcEngine->setRemoteVideoSink(key, bridge, vexortc::IVideoSink::kOriginal);
  return 0;
}

- (int)setRemoteVideoRenderer:(id)renderer forUserId:(NSString*)userId {
  return [self setRemoteVideoRenderer:renderer
                            forRoomId:self.channelName
                            forUserId:userId];
}

- (int)setLocalVideoCanvas:(NSInteger)streamIndex
                withCanvas:(VexoDAREvuroCanvas*)canvas {
  if (!_rtcEngine)
    return -1;
  vexortc::VideoCanvas record;
  record.background_color = static_cast<uint32_t>(canvas.backgroundColor);
  record.render_mode = static_cast<int>(canvas.renderMode);
  record.view = KitCanvasViewHandle(canvas);
  return _rtcEngine->setLocalVideoCanvas(
      static_cast<vexortc::StreamIndex>(streamIndex), record);
}

- (int)updateLocalVideoCanvas:(NSInteger)streamIndex
               withRenderMode:(NSUInteger)renderMode
          withBackgroundColor:(NSUInteger)backgroundColor {
  if (!_rtcEngine)
    return -1;
  _rtcEngine->updateLocalVideoCanvas(
      static_cast<vexortc::StreamIndex>(streamIndex),
      static_cast<vexortc::RenderMode>(renderMode),
      static_cast<uint32_t>(backgroundColor));
  return 0;
}

- (int)updateRemoteStreamVideoCanvas:(NSString*)roomId
                          withUserId:(NSString*)userId
                           withIndex:(NSInteger)streamIndex
                      withRenderMode:(NSUInteger)renderMode
                 withBackgroundColor:(NSUInteger)backgroundColor {
  if (!_rtcEngine)
    return -1;
  const std::string room_id = KitSinkText(roomId);
  const std::string user_id = KitSinkText(userId);
  vexortc::RemoteStreamKey key;
  key.room_id = room_id.c_str();
  key.user_id = user_id.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(streamIndex);
  _rtcEngine->updateRemoteStreamVideoCanvas(
      key, static_cast<vexortc::RenderMode>(renderMode),
      static_cast<uint32_t>(backgroundColor));
  return 0;
}

@end
