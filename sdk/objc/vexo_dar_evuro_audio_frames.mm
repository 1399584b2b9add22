// The video object's audio frame callbacks and processors, over the
// forwarders the engine kit shares (vexo_rtc_facade_audio_frames.h).
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_audio_frames.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroAudioFramesLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (AudioFrames)

- (void)enableAudioFrameCallback:(NSInteger)method
                          format:(VexoRTCAudioFormat*)format {
  vexo::FacadeEnableAudioFrameCallback(_rtcEngine, method, format);
}

- (void)disableAudioFrameCallback:(NSInteger)method {
  vexo::FacadeDisableAudioFrameCallback(_rtcEngine, method);
}

- (BOOL)setAudioFrameObserver:(id<VexoRTCAudioFrameObserver>)observer {
  return vexo::FacadeSetAudioFrameObserver(
      _rtcEngine, self, &_vexoRtcAudioFrameObserverOCC, observer);
}

- (BOOL)registerLocalAudioProcessor:(id<VexoRTCAudioProcessor>)processor
                             format:(VexoRTCAudioFormat*)format {
  return vexo::FacadeRegisterLocalAudioProcessor(
      _rtcEngine, self, &_vexoRtcAudioProcessorOCC, processor, format);
}

- (BOOL)registerAudioProcessor:(id<VexoRTCAudioFrameProcessor>)processor {
  return vexo::FacadeRegisterAudioProcessor(
      _rtcEngine, self, &_vexoRtcAudioFrameProcessorOCC, processor);
}

- (void)enableAudioProcessor:(NSInteger)method
                 audioFormat:(VexoRTCAudioFormat*)format {
  vexo::FacadeEnableAudioProcessor(_rtcEngine, method, format);
}

- (void)disableAudioProcessor:(NSInteger)method {
  vexo::FacadeDisableAudioProcessor(_rtcEngine, method);
}

@end
