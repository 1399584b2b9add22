// The engine kit's forms of the video object's audio frame callbacks and
// processors: the application object is stored first (weakly), then the kept
// bridge or null is registered, so a frame during the registration already
// finds it.
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace {

// The engine's format record: -1 and -1 (the engine's own) for nil.
vexortc::AudioFormat KitAudioFormatOf(VexoRTCAudioFormat* format) {
  vexortc::AudioFormat record;
  if (format) {
    record.sample_rate = static_cast<vexortc::AudioSampleRate>(
        static_cast<int>(format.sampleRate));
    record.channel =
        static_cast<vexortc::AudioChannel>(static_cast<int>(format.channel));
  }
  return record;
}

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitAudioFramesLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (AudioFrames)

- (void)enableAudioFrameCallback:(NSInteger)method
                          format:(VexoRTCAudioFormat*)format {
  if (_rtcEngine)
    _rtcEngine->enableAudioFrameCallback(
        static_cast<vexortc::AudioFrameCallbackMethod>(
            static_cast<int>(method)),
        KitAudioFormatOf(format));
}

- (void)disableAudioFrameCallback:(NSInteger)method {
  if (_rtcEngine && static_cast<NSUInteger>(method) <= 3)
    _rtcEngine->disableAudioFrameCallback(
        static_cast<vexortc::AudioFrameCallbackMethod>(method));
}

- (BOOL)setAudioFrameObserver:(id<VexoRTCAudioFrameObserver>)observer {
  if (!_rtcEngine)
    return NO;
  self.audioFrameObserverDelegate = observer;
  if (!self.audioFrameObserverDelegate) {
    _rtcEngine->registerAudioFrameObserver(nullptr);
    return YES;
  }
  if (!_vexoRtcAudioFrameObserverOCC)
    _vexoRtcAudioFrameObserverOCC =
        new vexo::VexoRtcAudioFrameObserverOCC(self);
  _rtcEngine->registerAudioFrameObserver(_vexoRtcAudioFrameObserverOCC);
  return YES;
}

- (BOOL)registerLocalAudioProcessor:(id<VexoRTCAudioProcessor>)processor
                             format:(VexoRTCAudioFormat*)format {
  if (!_rtcEngine)
    return NO;
  self.audioProcessorDelegate = processor;
  const vexortc::AudioFormat record = KitAudioFormatOf(format);
  if (!self.audioProcessorDelegate) {
    _rtcEngine->registerLocalAudioProcessor(nullptr, record);
    return YES;
  }
  if (!_vexoRtcAudioProcessorOCC)
    _vexoRtcAudioProcessorOCC = new vexo::VexoRtcAudioProcessorOCC(self);
  _rtcEngine->registerLocalAudioProcessor(_vexoRtcAudioProcessorOCC, record);
  return YES;
}

- (BOOL)registerAudioProcessor:(id<VexoRTCAudioFrameProcessor>)processor {
  if (!_rtcEngine)
    return NO;
  self.audioFrameProcessorDelegate = processor;
  if (!self.audioFrameProcessorDelegate) {
    _rtcEngine->registerAudioProcessor(nullptr);
    return YES;
  }
  if (!_vexoRtcAudioFrameProcessorOCC)
    _vexoRtcAudioFrameProcessorOCC =
        new vexo::VexoRtcAudioFrameProcessorOCC(self);
  _rtcEngine->registerAudioProcessor(_vexoRtcAudioFrameProcessorOCC);
  return YES;
}

- (void)enableAudioProcessor:(NSInteger)method
                 audioFormat:(VexoRTCAudioFormat*)format {
  if (_rtcEngine)
    _rtcEngine->enableAudioProcessor(
        static_cast<vexortc::AudioProcessorMethod>(static_cast<int>(method)),
        KitAudioFormatOf(format));
}

- (void)disableAudioProcessor:(NSInteger)method {
  if (_rtcEngine)
    _rtcEngine->disableAudioProcessor(
        static_cast<vexortc::AudioProcessorMethod>(static_cast<int>(method)));
}

@end
