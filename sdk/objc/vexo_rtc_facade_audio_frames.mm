#include "sdk/objc/vexo_rtc_facade_audio_frames.h"

#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace facade_audio_frames {

// The engine's format record: -1 and -1 (the engine's own) for nil.
vexortc::AudioFormat AudioFormatOf(VexoRTCAudioFormat* format) {
  vexortc::AudioFormat record;
  if (format) {
    record.sample_rate = static_cast<vexortc::AudioSampleRate>(
        static_cast<int>(format.sampleRate));
    record.channel =
        static_cast<vexortc::AudioChannel>(static_cast<int>(format.channel));
  }
  return record;
}

}  // namespace facade_audio_frames

template <typename Engine>
void FacadeEnableAudioFrameCallback(Engine* engine,
                                    NSInteger method,
                                    VexoRTCAudioFormat* format) {
  if (engine)
    engine->enableAudioFrameCallback(
        static_cast<vexortc::AudioFrameCallbackMethod>(
            static_cast<int>(method)),
        facade_audio_frames::AudioFormatOf(format));
}

template <typename Engine>
void FacadeDisableAudioFrameCallback(Engine* engine, NSInteger method) {
  if (engine && static_cast<NSUInteger>(method) <= 3)
    engine->disableAudioFrameCallback(
        static_cast<vexortc::AudioFrameCallbackMethod>(method));
}

template <typename Engine>
BOOL FacadeSetAudioFrameObserver(Engine* engine,
                                 id<VexoRTCFacadeFrameDelegates> facade,
                                 VexoRtcAudioFrameObserverOCC** bridge,
                                 id observer) {
  if (!engine)
    return NO;
  facade.audioFrameObserverDelegate = observer;
  if (!facade.audioFrameObserverDelegate) {
    engine->registerAudioFrameObserver(nullptr);
    return YES;
  }
  if (!*bridge)
    *bridge = new VexoRtcAudioFrameObserverOCC(facade);
  engine->registerAudioFrameObserver(*bridge);
  return YES;
}

template <typename Engine>
BOOL FacadeRegisterLocalAudioProcessor(Engine* engine,
                                       id<VexoRTCFacadeFrameDelegates> facade,
                                       VexoRtcAudioProcessorOCC** bridge,
                                       id processor,
                                       VexoRTCAudioFormat* format) {
  if (!engine)
    return NO;
  facade.audioProcessorDelegate = processor;
  const vexortc::AudioFormat record =
      facade_audio_frames::AudioFormatOf(format);
  if (!facade.audioProcessorDelegate) {
    engine->registerLocalAudioProcessor(nullptr, record);
    return YES;
  }
  if (!*bridge)
    *bridge = new VexoRtcAudioProcessorOCC(facade);
  engine->registerLocalAudioProcessor(*bridge, record);
  return YES;
}

template <typename Engine>
BOOL FacadeRegisterAudioProcessor(Engine* engine,
                                  id<VexoRTCFacadeFrameDelegates> facade,
                                  VexoRtcAudioFrameProcessorOCC** bridge,
                                  id processor) {
  if (!engine)
    return NO;
  facade.audioFrameProcessorDelegate = processor;
  if (!facade.audioFrameProcessorDelegate) {
    engine->registerAudioProcessor(nullptr);
    return YES;
  }
  if (!*bridge)
    *bridge = new VexoRtcAudioFrameProcessorOCC(facade);
  engine->registerAudioProcessor(*bridge);
  return YES;
}

template <typename Engine>
void FacadeEnableAudioProcessor(Engine* engine,
                                NSInteger method,
                                VexoRTCAudioFormat* format) {
  if (engine)
    engine->enableAudioProcessor(
        static_cast<vexortc::AudioProcessorMethod>(static_cast<int>(method)),
        facade_audio_frames::AudioFormatOf(format));
}

template <typename Engine>
void FacadeDisableAudioProcessor(Engine* engine, NSInteger method) {
  if (engine)
    engine->disableAudioProcessor(
        static_cast<vexortc::AudioProcessorMethod>(static_cast<int>(method)));
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_AUDIO_FRAMES_FOR(Engine)                                 \
  template void FacadeEnableAudioFrameCallback<Engine>(Engine*, NSInteger,   \
                                                       VexoRTCAudioFormat*); \
  template void FacadeDisableAudioFrameCallback<Engine>(Engine*, NSInteger); \
  template BOOL FacadeSetAudioFrameObserver<Engine>(                         \
      Engine*, id<VexoRTCFacadeFrameDelegates>,                              \
      VexoRtcAudioFrameObserverOCC**, id);                                   \
  template BOOL FacadeRegisterLocalAudioProcessor<Engine>(                   \
      Engine*, id<VexoRTCFacadeFrameDelegates>, VexoRtcAudioProcessorOCC**,  \
      id, VexoRTCAudioFormat*);                                              \
  template BOOL FacadeRegisterAudioProcessor<Engine>(                        \
      Engine*, id<VexoRTCFacadeFrameDelegates>,                              \
      VexoRtcAudioFrameProcessorOCC**, id);                                  \
  template void FacadeEnableAudioProcessor<Engine>(Engine*, NSInteger,       \
                                                   VexoRTCAudioFormat*);     \
  template void FacadeDisableAudioProcessor<Engine>(Engine*, NSInteger);
VEXO_FACADE_AUDIO_FRAMES_FOR(vexortc::IRtcEngine)
VEXO_FACADE_AUDIO_FRAMES_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_AUDIO_FRAMES_FOR

}  // namespace vexo
