// The engine kit's forms of the video object's manager wrappers and its
// messaging channel outside rooms.
#include <cstdint>

#include "base/engine/engine_log.h"

#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_device_managers.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_managers.h"
#include "sdk/objc/vexo_rtc_facade_messages.h"

namespace {

const char kKitManagersLogTag[] = "ObjC";

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitManagersLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (Managers)

// The facade's engine field (ivars are visible to functions defined in the
// class's implementation), for the shared manager getters.
static vexortc::IRtcEngine* EngineOfVexoRTCEngineKit(VexoRTCEngineKit* kit) {
  return kit->_rtcEngine;
}

- (VexoRTCAudioDeviceManager*)getAudioDeviceManager {
  return vexo::FacadeManager<vexo::FacadeAudioDeviceManagerKind>(
      self, EngineOfVexoRTCEngineKit,
      { @selector(audioDeviceManager), @selector(setAudioDeviceManager:) });
}

- (VexoDAREvuroDeviceManager*)getVideoDeviceManager {
  return vexo::FacadeManager<vexo::FacadeVideoDeviceManagerKind>(
      self, EngineOfVexoRTCEngineKit,
      { @selector(videoDeviceManager), @selector(setVideoDeviceManager:) });
}

- (VexoRTCAudioMixingManager*)getAudioMixingManager {
  return vexo::FacadeManager<vexo::FacadeAudioMixingManagerKind>(
      self, EngineOfVexoRTCEngineKit,
      { @selector(audioMixingManager), @selector(setAudioMixingManager:) });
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

- (NSInteger)login:(NSString*)token uid:(NSString*)uid {
  if (!_rtcEngine)
    return -1;
  if (!token || !uid) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitManagersLogTag)
        << "login: nil " << (token ? "user id" : "token") << " refused";
    return -1;
  }
  return static_cast<NSInteger>(
      _rtcEngine->login([token UTF8String], [uid UTF8String]));
}

@end
