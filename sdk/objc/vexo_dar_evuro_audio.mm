// The video object's audio methods: forwarders with their range mappings,
// and the push and pull of external PCM frames.
#include <cstdint>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_audio.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace {

// `value` when it lies in [low, high], else 0.
int AudioInRange(NSInteger value, NSInteger low, NSInteger high) {
  return (value >= low && value <= high) ? static_cast<int>(value) : 0;
}

bool IsAudioRoute(NSInteger route) {
  return route >= 1 && route <= 5;
}

enum class ExternalAudio { kPush, kPull };

}  // namespace

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroAudioLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (Audio)

- (void)startAudioCapture {
  if (_rtcEngine)
    _rtcEngine->startAudioCapture();
}

- (void)stopAudioCapture {
  if (_rtcEngine)
    _rtcEngine->stopAudioCapture();
}

- (void)setAudioScenario:(NSInteger)scenario {
  if (_rtcEngine)
    _rtcEngine->setAudioScenario(
        static_cast<vexortc::AudioScenarioType>(AudioInRange(scenario, 1, 4)));
}

- (void)setAudioProfile:(NSInteger)profile {
  if (_rtcEngine)
    _rtcEngine->setAudioProfile(
        static_cast<vexortc::AudioProfileType>(AudioInRange(profile, 1, 3)));
}

- (void)setVoiceChangerType:(NSInteger)type {
  if (_rtcEngine)
    _rtcEngine->setVoiceChangerType(
        static_cast<vexortc::VoiceChangerType>(AudioInRange(type, 1, 5)));
}

- (void)setVoiceReverbType:(NSInteger)type {
  if (_rtcEngine)
    _rtcEngine->setVoiceReverbType(
        static_cast<vexortc::VoiceReverbType>(AudioInRange(type, 1, 5)));
}

- (void)setPlaybackVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->setPlaybackVolume(static_cast<int>(volume));
}

- (void)setEarMonitorMode:(NSInteger)mode {
  if (_rtcEngine)
    _rtcEngine->setEarMonitorMode(mode == 1 ? vexortc::kEarMonitorModeOn
                                            : vexortc::kEarMonitorModeOff);
}

- (void)setEarMonitorVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->setEarMonitorVolume(static_cast<int>(volume));
}

- (void)enableAudioPropertiesReport:(VexoRTCAudioPropertiesConfig*)config {
  vexo::FacadeEnableAudioPropertiesReport(_rtcEngine, config);
}

- (void)setRemoteAudioPlaybackVolume:(NSString*)roomId
                           remoteUid:(NSString*)uid
                          playVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->setRemoteAudioPlaybackVolume(
        [roomId UTF8String], [uid UTF8String], static_cast<int>(volume));
}

- (void)enableVocalInstrumentBalance:(BOOL)enable {
  if (_rtcEngine)
    _rtcEngine->enableVocalInstrumentBalance(enable ? true : false);
}

- (void)enablePlaybackDucking:(BOOL)enable {
  if (_rtcEngine)
    _rtcEngine->enablePlaybackDucking(enable ? true : false);
}

- (void)setLocalVoicePitch:(NSInteger)pitch {
  if (_rtcEngine)
    _rtcEngine->setLocalVoicePitch(static_cast<int>(pitch));
}

- (void)muteAudioPlayback:(NSInteger)muteState {
  if (_rtcEngine)
    _rtcEngine->muteAudioPlayback(muteState == 1 ? vexortc::kMuteStateOn
                                                 : vexortc::kMuteStateOff);
}

- (int)setAudioPlaybackDevice:(NSInteger)device {
  if (device != 2 && device != 3)
    return -1;
  if (_rtcEngine)
    _rtcEngine->setAudioPlaybackDevice(
        static_cast<vexortc::AudioPlaybackDevice>(device));
  return 0;
}

- (int)setAudioRoute:(NSInteger)route {
  if (!_rtcEngine || !IsAudioRoute(route))
    return -1;
  return _rtcEngine->setAudioRoute(static_cast<vexortc::AudioRoute>(route));
}

- (int)setDefaultAudioRoute:(NSInteger)route {
  if (!_rtcEngine || !IsAudioRoute(route))
    return -1;
  return _rtcEngine->setDefaultAudioRoute(
      static_cast<vexortc::AudioRoute>(route));
}

- (NSInteger)getAudioRoute {
  if (!_rtcEngine)
    return -1;
  switch (static_cast<int>(_rtcEngine->getAudioRoute())) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 5;
    case 5:
      return 4;
    default:
      return 3;
  }
}

- (void)enableExternalSoundCard:(BOOL)enable {
  if (_rtcEngine)
    _rtcEngine->enableExternalSoundCard(enable ? true : false);
}

- (int)setAudioSourceType:(NSInteger)type {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->setAudioSourceType(
      static_cast<vexortc::AudioSourceType>(static_cast<int>(type)));
}

- (int)setAudioRenderType:(NSInteger)type {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->setAudioRenderType(
      static_cast<vexortc::AudioRenderType>(static_cast<int>(type)));
}

// The push and the pull: the frame over the application's buffer, which
// must hold samples x channel x 16-bit samples.
- (int)externalAudioFrame:(VexoRTCAudioFrame*)frame kind:(ExternalAudio)kind {
  return vexo::FacadeExternalAudioFrame(_rtcEngine, frame,
                                        kind == ExternalAudio::kPush);
}

- (int)pushExternalAudioFrame:(VexoRTCAudioFrame*)frame {
  return [self externalAudioFrame:frame kind:ExternalAudio::kPush];
}

- (int)pullExternalAudioFrame:(VexoRTCAudioFrame*)frame {
  return [self externalAudioFrame:frame kind:ExternalAudio::kPull];
}

@end
