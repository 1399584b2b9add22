// The engine kit's older audio mixing surface: one mixed audio file, sound
// effects by the application's sound ids, the external audio device and a
// pushed PCM stream mixed into the playback. Each method runs on the
// caller's thread and gives its no-engine result without an engine.
#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace {

const char kKitMixingLogTag[] = "ObjC";

// The audio format record of a VexoRTCAudioFormat; the automatic rate and
// channels for nil or another object.
vexortc::AudioFormat KitAudioFormat(id format) {
  vexortc::AudioFormat record;
  if ([format isKindOfClass:[VexoRTCAudioFormat class]]) {
    VexoRTCAudioFormat* audio_format = format;
    record.sample_rate = static_cast<vexortc::AudioSampleRate>(
        static_cast<int32_t>(audio_format.sampleRate));
    record.channel = static_cast<vexortc::AudioChannel>(
        static_cast<int32_t>(audio_format.channel));
  }
  return record;
}

int32_t KitInt(NSInteger value) {
  return static_cast<int32_t>(value);
}

}  // namespace

namespace vexo {
// Referenced by the kit's +initialize, so that a static link takes this
// file's category along with the class.
void EngineKitAudioMixingLinked() {}
}  // namespace vexo

@implementation VexoRTCEngineKit (AudioMixing)

// ---- Audio file mixing ----

- (int)startAudioMixing:(NSString*)filePath
               loopback:(BOOL)loopback
                replace:(BOOL)replace
                  cycle:(NSInteger)cycle {
  if (_rtcEngine)
    _rtcEngine->startAudioMixing([filePath UTF8String], loopback ? true : false,
                                 replace ? true : false, KitInt(cycle));
  return 0;
}

- (int)stopAudioMixing {
  if (_rtcEngine)
    _rtcEngine->stopAudioMixing();
  return 0;
}

- (int)pauseAudioMixing {
  if (_rtcEngine)
    _rtcEngine->pauseAudioMixing();
  return 0;
}

- (int)resumeAudioMixing {
  if (_rtcEngine)
    _rtcEngine->resumeAudioMixing();
  return 0;
}

- (int)adjustAudioMixingVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->adjustAudioMixingVolume(KitInt(volume));
  return 0;
}

- (int)adjustAudioMixingPlayoutVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->adjustAudioMixingPlayoutVolume(KitInt(volume));
  return 0;
}

- (int)adjustAudioMixingPublishVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->adjustAudioMixingPublishVolume(KitInt(volume));
  return 0;
}

- (int)getAudioMixingDuration {
  return _rtcEngine ? _rtcEngine->getAudioMixingDuration() : 0;
}

- (int)getAudioMixingCurrentPosition {
  return _rtcEngine ? _rtcEngine->getAudioMixingCurrentPosition() : 0;
}

- (int)setAudioMixingPosition:(NSInteger)position {
  if (_rtcEngine)
    _rtcEngine->setAudioMixingPosition(KitInt(position));
  return 0;
}

// ---- Sound effects ----

- (int)playEffect:(NSInteger)soundId
         filePath:(NSString*)filePath
         loopback:(BOOL)loopback
            cycle:(NSInteger)cycle
       withVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->playEffect(KitInt(soundId), [filePath UTF8String],
                           loopback ? true : false, KitInt(cycle),
                           KitInt(volume));
  return 0;
}

- (int)preloadEffect:(NSInteger)soundId filePath:(NSString*)filePath {
  if (_rtcEngine)
    _rtcEngine->preloadEffect(KitInt(soundId), [filePath UTF8String]);
  return 0;
}

- (int)unloadEffect:(NSInteger)soundId {
  if (_rtcEngine)
    _rtcEngine->unloadEffect(KitInt(soundId));
  return 0;
}

- (int)pauseEffect:(NSInteger)soundId {
  if (_rtcEngine)
    _rtcEngine->pauseEffect(KitInt(soundId));
  return 0;
}

- (int)resumeEffect:(NSInteger)soundId {
  if (_rtcEngine)
    _rtcEngine->resumeEffect(KitInt(soundId));
  return 0;
}

- (int)stopEffect:(NSInteger)soundId {
  if (_rtcEngine)
    _rtcEngine->stopEffect(KitInt(soundId));
  return 0;
}

- (int)setVolumeOfEffect:(NSInteger)soundId withVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->setVolumeOfEffect(KitInt(soundId), KitInt(volume));
  return 0;
}

- (int)getEffectVolume:(NSInteger)soundId {
  return _rtcEngine ? _rtcEngine->getEffectVolume(KitInt(soundId)) : 0;
}

- (int)setEffectsVolume:(NSInteger)volume {
  if (_rtcEngine)
    _rtcEngine->setEffectsVolume(KitInt(volume));
  return 0;
}

- (int)stopAllEffects {
  if (_rtcEngine)
    _rtcEngine->stopAllEffects();
  return 0;
}

- (int)pauseAllEffects {
  if (_rtcEngine)
    _rtcEngine->pauseAllEffects();
  return 0;
}

- (int)resumeAllEffects {
  if (_rtcEngine)
    _rtcEngine->resumeAllEffects();
  return 0;
}

- (int)unloadAllEffects {
  if (_rtcEngine)
    _rtcEngine->unloadAllEffects();
  return 0;
}

// ---- External audio device and pushed playback mix ----

- (void)enableExternalAudioDevice:(id)recordingFormat
                   playbackFormat:(id)playbackFormat {
  if (!_rtcEngine)
    return;
  const vexortc::AudioFormat recording = KitAudioFormat(recordingFormat);
  const vexortc::AudioFormat playback = KitAudioFormat(playbackFormat);
  _rtcEngine->enableExternalAudioDevice(recording, playback);
}

- (void)disableExternalAudioDevice {
  if (_rtcEngine)
    _rtcEngine->disableExternalAudioDevice();
}

- (BOOL)setAudioPlayoutMixStream:(BOOL)enable
                      sampleRate:(int)sampleRate
                      channelNum:(int)channelNum {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->setAudioPlayoutMixStream(enable ? true : false, sampleRate,
                                       channelNum);
  return YES;
}

- (int)getAudioMixingStreamCachedFrameNum {
  return _rtcEngine ? _rtcEngine->getAudioMixingStreamCachedFrameNum() : 0;
}

- (BOOL)pushAudioMixingStreamData:(void*)data frameNum:(int)frameNum {
  if (!_rtcEngine)
    return NO;
  if (!data || frameNum < 0) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitMixingLogTag)
        << "pushAudioMixingStreamData: refused "
        << (data ? "a negative frame count" : "null data");
    return NO;
  }
  // The engine's push gives no result; a negative cached-frame count means
  // there is no mixing stream to take the data, and nothing is pushed.
  if (_rtcEngine->getAudioMixingStreamCachedFrameNum() < 0)
    return NO;
  _rtcEngine->pushAudioMixingStreamData(data, frameNum);
  return YES;
}

@end
