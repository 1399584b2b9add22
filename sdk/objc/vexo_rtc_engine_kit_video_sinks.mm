// The engine kit's forms of the video object's sinks, renderers and canvases,
// over the forwarders both share (vexo_rtc_facade_video_sinks.h).
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_video_sinks.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitVideoSinksLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (VideoSinks)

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

- (int)updateRemoteStreamVideoCanvas:(NSString*)roomId
                          withUserId:(NSString*)userId
                           withIndex:(NSInteger)streamIndex
                      withRenderMode:(NSUInteger)renderMode
                 withBackgroundColor:(NSUInteger)backgroundColor {
  return vexo::FacadeUpdateRemoteStreamVideoCanvas(
      _rtcEngine, roomId, userId, streamIndex, renderMode, backgroundColor);
}

@end
