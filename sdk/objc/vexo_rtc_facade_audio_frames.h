// The audio frame callback and processor forwarders the engine kit and the
// video object share, over either engine interface. `Engine` is
// vexortc::IRtcEngine or vexortc::IDAREvuro (the two forms made in the
// source file); a null `engine` makes no call and gives the value named
// with each function. A registration stores the application object on the
// facade first (weakly), then registers the facade's kept bridge (made on
// first use in `*bridge`, deleted by the facade after its engine) or null,
// so a frame during the registration already finds it. Any thread (the
// facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_AUDIO_FRAMES_H_
#define SDK_OBJC_VEXO_RTC_FACADE_AUDIO_FRAMES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

@class VexoRTCAudioFormat;
@protocol VexoRTCFacadeFrameDelegates;

namespace vexo {

class VexoRtcAudioFrameObserverOCC;
class VexoRtcAudioFrameProcessorOCC;
class VexoRtcAudioProcessorOCC;

// Frame callback `method` in `format` (nil: the engine's own).
template <typename Engine>
void FacadeEnableAudioFrameCallback(Engine* engine,
                                    NSInteger method,
                                    VexoRTCAudioFormat* format);
// Methods 0 to 3; others make no call.
template <typename Engine>
void FacadeDisableAudioFrameCallback(Engine* engine, NSInteger method);
// YES once registered (also for a nil observer, which removes it); NO
// without an engine.
template <typename Engine>
BOOL FacadeSetAudioFrameObserver(Engine* engine,
                                 id<VexoRTCFacadeFrameDelegates> facade,
                                 VexoRtcAudioFrameObserverOCC** bridge,
                                 id observer);
// YES once registered in `format` (nil: the engine's own); NO without an
// engine.
template <typename Engine>
BOOL FacadeRegisterLocalAudioProcessor(Engine* engine,
                                       id<VexoRTCFacadeFrameDelegates> facade,
                                       VexoRtcAudioProcessorOCC** bridge,
                                       id processor,
                                       VexoRTCAudioFormat* format);
// YES once registered; NO without an engine.
template <typename Engine>
BOOL FacadeRegisterAudioProcessor(Engine* engine,
                                  id<VexoRTCFacadeFrameDelegates> facade,
                                  VexoRtcAudioFrameProcessorOCC** bridge,
                                  id processor);
// Processor `method` in `format` (nil: the engine's own).
template <typename Engine>
void FacadeEnableAudioProcessor(Engine* engine,
                                NSInteger method,
                                VexoRTCAudioFormat* format);
template <typename Engine>
void FacadeDisableAudioProcessor(Engine* engine, NSInteger method);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_AUDIO_FRAMES_H_
