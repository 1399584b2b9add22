// The video object's manager wrappers and its messaging channel outside
// rooms.
#include <cstdint>

#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_device_managers.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_facade_messages.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroManagersLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (Managers)

- (VexoRTCAudioDeviceManager*)getAudioDeviceManager {
  if (!_rtcEngine)
    return nil;
  vexo::ObjcRetained facade(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* video = facade.get();
        if (video.audioDeviceManager || !video->_rtcEngine)
          return;
        vexortc::IAudioDeviceManager* manager =
            video->_rtcEngine->getAudioDeviceManager();
        if (!manager)
          return;
        VexoRTCAudioDeviceManager* wrapper = [[VexoRTCAudioDeviceManager alloc]
            initWithAudioDeviceManager:manager];
        video.audioDeviceManager = wrapper;
        [wrapper release];
      },
      true);
  return [[self.audioDeviceManager retain] autorelease];
}

- (VexoDAREvuroDeviceManager*)getVideoDeviceManager {
  if (!_rtcEngine)
    return nil;
  vexo::ObjcRetained facade(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* video = facade.get();
        if (video.videoDeviceManager || !video->_rtcEngine)
          return;
        vexortc::IVideoDeviceManager* manager =
            video->_rtcEngine->getVideoDeviceManager();
        if (!manager)
          return;
        VexoDAREvuroDeviceManager* wrapper = [[VexoDAREvuroDeviceManager alloc]
            initWithVideoDeviceManager:manager];
        video.videoDeviceManager = wrapper;
        [wrapper release];
      },
      true);
  return [[self.videoDeviceManager retain] autorelease];
}

- (VexoRTCAudioMixingManager*)getAudioMixingManager {
  if (!_rtcEngine)
    return nil;
  vexo::ObjcRetained facade(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* video = facade.get();
        if (video.audioMixingManager || !video->_rtcEngine)
          return;
        vexortc::IAudioMixingManager* manager =
            video->_rtcEngine->getAudioMixingManager();
        if (!manager)
          return;
        VexoRTCAudioMixingManager* wrapper = [[VexoRTCAudioMixingManager alloc]
            initWithAudioMixingManager:manager];
        video.audioMixingManager = wrapper;
        [wrapper release];
      },
      true);
  return [[self.audioMixingManager retain] autorelease];
}

+ (VexoRTCAudioDeviceManager*)createAudioDeviceManager:(id)delegate {
  return [[[VexoRTCAudioDeviceManager alloc] initDeviceManager:delegate]
      autorelease];
}

- (void)login:(NSString*)token uid:(NSString*)uid {
  if (_rtcEngine)
    _rtcEngine->login([token UTF8String], [uid UTF8String]);
}

- (void)logout {
  if (_rtcEngine)
    _rtcEngine->logout();
}

- (void)updateLoginToken:(NSString*)token {
  if (_rtcEngine)
    _rtcEngine->updateLoginToken([token UTF8String]);
}

- (void)setServerParams:(NSString*)signature url:(NSString*)url {
  if (_rtcEngine)
    _rtcEngine->setServerParams([signature UTF8String], [url UTF8String]);
}

- (void)getPeerOnlineStatus:(NSString*)peerUserId {
  if (_rtcEngine)
    _rtcEngine->getPeerOnlineStatus([peerUserId UTF8String]);
}

- (int64_t)sendUserMessageOutsideRoom:(NSString*)uid
                              message:(NSString*)message
                               config:(NSInteger)config {
  return vexo::FacadeSendUserMessageOutsideRoom(_rtcEngine, uid, message,
                                                config);
}

- (int64_t)sendUserBinaryMessageOutsideRoom:(NSString*)uid
                                    message:(NSData*)message
                                     config:(NSInteger)config {
  return vexo::FacadeSendUserBinaryMessageOutsideRoom(_rtcEngine, uid, message,
                                                      config);
}

- (int64_t)sendServerMessage:(NSString*)message {
  return vexo::FacadeSendServerMessage(_rtcEngine, message);
}

- (int64_t)sendServerBinaryMessage:(NSData*)message {
  return vexo::FacadeSendServerBinaryMessage(_rtcEngine, message);
}

@end
