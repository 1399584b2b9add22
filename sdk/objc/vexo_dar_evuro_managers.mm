// The video object's manager wrappers and its messaging channel outside
// rooms.
#include <cstdint>

#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_device_managers.h"
#include "sdk/objc/vexo_rtc_facade_managers.h"
#include "sdk/objc/vexo_rtc_facade_messages.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroManagersLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (Managers)

// The facade's engine field (ivars are visible to functions defined in the
// class's implementation), for the shared manager getters.
static vexortc::IDAREvuro* EngineOfVexoDAREvuro(VexoDAREvuro* video) {
  return video->_rtcEngine;
}

- (VexoRTCAudioDeviceManager*)getAudioDeviceManager {
  return vexo::FacadeManager<vexo::FacadeAudioDeviceManagerKind>(
      self, EngineOfVexoDAREvuro,
      { @selector(audioDeviceManager), @selector(setAudioDeviceManager:) });
}

- (VexoDAREvuroDeviceManager*)getVideoDeviceManager {
  return vexo::FacadeManager<vexo::FacadeVideoDeviceManagerKind>(
      self, EngineOfVexoDAREvuro,
      { @selector(videoDeviceManager), @selector(setVideoDeviceManager:) });
}

- (VexoRTCAudioMixingManager*)getAudioMixingManager {
  return vexo::FacadeManager<vexo::FacadeAudioMixingManagerKind>(
      self, EngineOfVexoDAREvuro,
      { @selector(audioMixingManager), @selector(setAudioMixingManager:) });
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
