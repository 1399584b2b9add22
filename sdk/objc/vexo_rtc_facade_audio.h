// The audio forwarders the engine kit and the video object share, over
// either engine interface. `Engine` is vexortc::IRtcEngine or
// vexortc::IDAREvuro (the two forms made in the source file); a null
// `engine` makes no call and gives the value named with each function. Any
// thread (the facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_AUDIO_H_
#define SDK_OBJC_VEXO_RTC_FACADE_AUDIO_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

@class VexoRTCAudioFrame;
@class VexoRTCAudioPropertiesConfig;

namespace vexo {

// Pushes (`push`) or pulls one external PCM frame over the application's
// buffer, which must hold samples x channel 16-bit samples: the push copies
// them, the pull writes the engine's audio into a mutable buffer. 0 when
// the engine took the frame, -1 (one log line) for no samples or channels,
// a short buffer, a frame the engine cannot build or a refusal; 0 without
// an engine.
template <typename Engine>
int FacadeExternalAudioFrame(Engine* engine,
                             VexoRTCAudioFrame* frame,
                             bool push);
// The interval, spectrum and voice-activity switches of `config` (nil: all
// zero).
template <typename Engine>
void FacadeEnableAudioPropertiesReport(Engine* engine,
                                       VexoRTCAudioPropertiesConfig* config);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_AUDIO_H_
