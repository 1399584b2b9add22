// The video object's sinks, renderers and canvases: views reach the engine
// as handles in its canvas record; sink and renderer objects through a new
// VideoSinkObjC bridge per call, owned by the engine from then on. What the
// engine kit has too is in vexo_rtc_facade_video_sinks.h.
#include <string>

#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_video_sinks.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroVideoSinksLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (VideoSinks)

- (void)setLocalVideoSink:(NSInteger)streamIndex
                 withSink:(id)sink
          withPixelFormat:(NSInteger)pixelFormat {
  vexo::FacadeSetLocalVideoSink(_rtcEngine, streamIndex, sink, pixelFormat);
}

- (void)setRemoteVideoSink:(VexoRTCRemoteStreamKey*)streamKey
                  withSink:(id)sink
           withPixelFormat:(NSInteger)pixelFormat {
  if (!_rtcEngine)
    return;
  NSString* room = streamKey.roomId;
  if ([room length] == 0)
    room = self.channelName;
  vexo::FacadeSetRemoteVideoSink(_rtcEngine, room, streamKey.userId,
                                 streamKey.streamIndex, sink, pixelFormat);
}

- (int)setLocalVideoRenderer:(id)renderer {
  return vexo::FacadeSetLocalVideoRenderer(_rtcEngine, renderer);
}

- (int)setLocalVideoRenderer:(id)renderer
                   forRoomId:(NSString*)roomId
                   forUserId:(NSString*)userId {
  return [self setLocalVideoRenderer:renderer];
}

- (int)setRemoteVideoRenderer:(id)renderer
                    forRoomId:(NSString*)roomId
                    forUserId:(NSString*)userId {
  return vexo::FacadeSetRemoteVideoRenderer(_rtcEngine, renderer, roomId,
                                            userId);
}

- (int)setRemoteVideoRenderer:(id)renderer forUserId:(NSString*)userId {
  return [self setRemoteVideoRenderer:renderer
                            forRoomId:self.channelName
                            forUserId:userId];
}

- (int)setLocalVideoCanvas:(NSInteger)streamIndex
                withCanvas:(VexoDAREvuroCanvas*)canvas {
  return vexo::FacadeSetLocalVideoCanvas(_rtcEngine, streamIndex, canvas);
}

- (int)updateLocalVideoCanvas:(NSInteger)streamIndex
               withRenderMode:(NSUInteger)renderMode
          withBackgroundColor:(NSUInteger)backgroundColor {
  return vexo::FacadeUpdateLocalVideoCanvas(_rtcEngine, streamIndex, renderMode,
                                            backgroundColor);
}

- (int)setRemoteVideoCanvas:(NSString*)userId
                  withIndex:(NSInteger)streamIndex
                 withCanvas:(VexoDAREvuroCanvas*)canvas {
  if (!_rtcEngine)
    return -1;
  vexortc::VideoCanvas record;
  record.render_mode = static_cast<int>(canvas.renderMode);
  record.view = vexo::FacadeCanvasViewHandle(canvas);
  record.background_color = static_cast<uint32_t>(canvas.backgroundColor);
  const std::string room_id = vexo::FacadeSinkText(canvas.roomId);
  const std::string user_id = vexo::FacadeSinkText(userId);
  vexortc::RemoteStreamKey key;
  key.room_id = room_id.c_str();
  key.user_id = user_id.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(streamIndex);
  _rtcEngine->setRemoteStreamVideoCanvas(key, record);
  return 0;
}

- (int)updateRemoteStreamVideoCanvas:(NSString*)roomId
                          withUserId:(NSString*)userId
                           withIndex:(NSInteger)streamIndex
                      withRenderMode:(NSUInteger)renderMode
                 withBackgroundColor:(NSUInteger)backgroundColor {
  return vexo::FacadeUpdateRemoteStreamVideoCanvas(
      _rtcEngine, roomId, userId, streamIndex, renderMode, backgroundColor);
}

@end
