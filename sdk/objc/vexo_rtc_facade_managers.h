// The manager getters the two engine facades (VexoRTCEngineKit,
// VexoDAREvuro) share: each facade keeps one wrapper per engine manager in a
// retained property, made once, on the engine message queue, over the
// manager the engine hands out.
#ifndef SDK_OBJC_VEXO_RTC_FACADE_MANAGERS_H_
#define SDK_OBJC_VEXO_RTC_FACADE_MANAGERS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_device_managers.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"

namespace vexo {

// The three manager kinds: the engine's getter of the C++ manager (over
// either engine interface, vexortc::IRtcEngine or vexortc::IDAREvuro) and
// the wrapper made over it (+1, the caller releases it).
struct FacadeAudioDeviceManagerKind {
  using Wrapper = VexoRTCAudioDeviceManager*;
  template <typename Engine>
  static vexortc::IAudioDeviceManager* Of(Engine* engine) {
    return engine->getAudioDeviceManager();
  }
  static Wrapper Make(vexortc::IAudioDeviceManager* manager) {
    return
        [[VexoRTCAudioDeviceManager alloc] initWithAudioDeviceManager:manager];
  }
};

struct FacadeVideoDeviceManagerKind {
  using Wrapper = VexoDAREvuroDeviceManager*;
  template <typename Engine>
  static vexortc::IVideoDeviceManager* Of(Engine* engine) {
    return engine->getVideoDeviceManager();
  }
  static Wrapper Make(vexortc::IVideoDeviceManager* manager) {
    return
        [[VexoDAREvuroDeviceManager alloc] initWithVideoDeviceManager:manager];
  }
};

struct FacadeAudioMixingManagerKind {
  using Wrapper = VexoRTCAudioMixingManager*;
  template <typename Engine>
  static vexortc::IAudioMixingManager* Of(Engine* engine) {
    return engine->getAudioMixingManager();
  }
  static Wrapper Make(vexortc::IAudioMixingManager* manager) {
    return
        [[VexoRTCAudioMixingManager alloc] initWithAudioMixingManager:manager];
  }
};

// A retained property of the facade typed Kind::Wrapper, by its accessors
// (a key-value lookup would find the facade's get<Name> method first).
struct FacadeManagerProperty {
  SEL getter;
  SEL setter;
};

// The wrapper of `Kind` held in `property` of `facade`, autoreleased. On
// the first call the wrapper is made on the engine message queue (the
// caller waits for it) over the manager of the engine `engine_of(facade)`
// gives (the facade's engine field; a callable, since the field is the
// facade's own). nil when the facade has no engine (also when it lost it
// before the queue ran the task) or the engine has no such manager; a later
// call tries again. Any thread; on the engine message queue itself the task
// runs inline.
template <typename Kind, typename Facade, typename EngineOf>
typename Kind::Wrapper FacadeManager(Facade facade,
                                     EngineOf engine_of,
                                     FacadeManagerProperty property) {
  if (!engine_of(facade))
    return nil;
  ObjcRetained held(facade);
  RunOnEngineMsgQueue(
      ^{
        Facade owner = held.get();
        if ([owner performSelector:property.getter] || !engine_of(owner))
          return;
        auto* manager = Kind::Of(engine_of(owner));
        if (!manager)
          return;
        typename Kind::Wrapper wrapper = Kind::Make(manager);
        [owner performSelector:property.setter withObject:wrapper];
        [wrapper release];
      },
      true);
  return [[[facade performSelector:property.getter] retain] autorelease];
}

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_MANAGERS_H_
