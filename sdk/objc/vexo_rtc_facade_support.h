// What the two engine facades (VexoRTCEngineKit, VexoDAREvuro) share: the
// audio-frame and live-transcoding delegate methods both carry (one macro
// that expands to their implementations), the engine parameters as JSON
// text and the swap of the internal event bridge.
#ifndef SDK_OBJC_VEXO_RTC_FACADE_SUPPORT_H_
#define SDK_OBJC_VEXO_RTC_FACADE_SUPPORT_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <string>

#include "sdk/objc/vexo_rtc_weak_delegates.h"

@class DelegateManager;

namespace vexo {

class VexoRtcInternalEventHandler;

// The delegate held for the property `getter` of `facade` (an associated
// weak holder), or nil.
id FacadeDelegate(id facade, const char* getter);
// Attaches a new holder of class `holder_class` holding `delegate` weakly
// for the property `getter` (also for nil).
void SetFacadeDelegate(id facade,
                       const char* getter,
                       Class holder_class,
                       id delegate);
// The facade's live-transcoding delegate manager (autoreleased); made and
// attached on first use when `create`, else nil when none exists.
DelegateManager* FacadeMixManager(id facade, bool create);
// The parameters as compact JSON text; empty for nil, and empty with one
// error line for a dictionary JSON cannot hold.
std::string FacadeParametersJson(NSDictionary* parameters);
// Installs a new internal event bridge for `delegate` on `engine` (may be
// null) in place of `*slot` (nil removes it); the old bridge is deleted
// only after the engine's swap returned, so the engine no longer uses it.
void ReplaceInternalEventHandler(void* engine,
                                 VexoRtcInternalEventHandler** slot,
                                 id delegate);
// True, after one error line naming `operation`, when the calling thread
// is one of `engine`'s own threads (its callback queue, which runs the
// delegate calls, or another engine thread): destroying the engine there
// would wait for that very thread. False otherwise and for a null engine;
// any thread.
bool FacadeRefusesDestroyOnEngineThread(const void* engine,
                                        const char* operation);

}  // namespace vexo

// The same methods in both facades (VexoRTCFacadeFrameDelegates).

// The same methods in both facades.
#define VEXO_FACADE_FRAME_DELEGATE_METHODS                                     \
  -(id)audioFrameObserverDelegate {                                            \
    return vexo::FacadeDelegate(self, "audioFrameObserverDelegate");           \
  }                                                                            \
  -(void)setAudioFrameObserverDelegate : (id)delegate {                        \
    vexo::SetFacadeDelegate(self, "audioFrameObserverDelegate",                \
                            [WeakDelegateAudioFrameObserver class], delegate); \
  }                                                                            \
  -(id)audioProcessorDelegate {                                                \
    return vexo::FacadeDelegate(self, "audioProcessorDelegate");               \
  }                                                                            \
  -(void)setAudioProcessorDelegate : (id)delegate {                            \
    vexo::SetFacadeDelegate(self, "audioProcessorDelegate",                    \
                            [WeakDelegateAudioProcessor class], delegate);     \
  }                                                                            \
  -(id)audioFrameProcessorDelegate {                                           \
    return vexo::FacadeDelegate(self, "audioFrameProcessorDelegate");          \
  }                                                                            \
  -(void)setAudioFrameProcessorDelegate : (id)delegate {                       \
    vexo::SetFacadeDelegate(self, "audioFrameProcessorDelegate",               \
                            [WeakDelegateAudioProcessor class], delegate);     \
  }                                                                            \
  -(void)onRecordAudioFrame : (VexoRTCAudioFrame*)audioFrame {                 \
    id delegate = self.audioFrameObserverDelegate;                             \
    if ([delegate respondsToSelector:@selector(onRecordAudioFrame:)])          \
      [delegate onRecordAudioFrame:audioFrame];                                \
  }                                                                            \
  -(void)onPlaybackAudioFrame : (VexoRTCAudioFrame*)audioFrame {               \
    id delegate = self.audioFrameObserverDelegate;                             \
    if ([delegate respondsToSelector:@selector(onPlaybackAudioFrame:)])        \
      [delegate onPlaybackAudioFrame:audioFrame];                              \
  }                                                                            \
  -(void)onRemoteUserAudioFrame                                                \
      : (VexoRTCRemoteStreamKey*)streamKey audioFrame                          \
      : (VexoRTCAudioFrame*)audioFrame {                                       \
    id delegate = self.audioFrameObserverDelegate;                             \
    if ([delegate respondsToSelector:@selector(onRemoteUserAudioFrame:         \
                                                           audioFrame:)])      \
      [delegate onRemoteUserAudioFrame:streamKey audioFrame:audioFrame];       \
  }                                                                            \
  -(void)onMixedAudioFrame : (VexoRTCAudioFrame*)audioFrame {                  \
    id delegate = self.audioFrameObserverDelegate;                             \
    if ([delegate respondsToSelector:@selector(onMixedAudioFrame:)])           \
      [delegate onMixedAudioFrame:audioFrame];                                 \
  }                                                                            \
  -(int)processAudioFrame : (VexoRTCAudioFrame*)audioFrame {                   \
    id delegate = self.audioProcessorDelegate;                                 \
    if ([delegate respondsToSelector:@selector(processAudioFrame:)])           \
      [delegate processAudioFrame:audioFrame];                                 \
    return 0;                                                                  \
  }                                                                            \
  -(int)onProcessRecordAudioFrame : (VexoRTCAudioFrame*)audioFrame {           \
    id delegate = self.audioFrameProcessorDelegate;                            \
    if ([delegate respondsToSelector:@selector(onProcessRecordAudioFrame:)])   \
      [delegate onProcessRecordAudioFrame:audioFrame];                         \
    return 0;                                                                  \
  }                                                                            \
  -(int)onProcessPlayBackAudioFrame : (VexoRTCAudioFrame*)audioFrame {         \
    id delegate = self.audioFrameProcessorDelegate;                            \
    if ([delegate respondsToSelector:@selector(onProcessPlayBackAudioFrame:)]) \
      [delegate onProcessPlayBackAudioFrame:audioFrame];                       \
    return 0;                                                                  \
  }                                                                            \
  -(int)onProcessRemoteUserAudioFrame                                          \
      : (VexoRTCRemoteStreamKey*)streamKey audioFrame                          \
      : (VexoRTCAudioFrame*)audioFrame {                                       \
    id delegate = self.audioFrameProcessorDelegate;                            \
    if ([delegate respondsToSelector:@selector                                 \
                  (onProcessRemoteUserAudioFrame:audioFrame:)])                \
      [delegate onProcessRemoteUserAudioFrame:streamKey                        \
                                   audioFrame:audioFrame];                     \
    return 0;                                                                  \
  }                                                                            \
  -(DelegateManager*)clientMixDelegateManager {                                \
    return vexo::FacadeMixManager(self, false);                                \
  }                                                                            \
  -(id)mixTranscodingDelegate : (NSString*)taskId {                            \
    return [vexo::FacadeMixManager(self, false) delegateForTaskId:taskId];     \
  }                                                                            \
  -(void)setTranscodeingMixDelegate : (id)delegate taskId                      \
      : (NSString*)taskId {                                                    \
    [vexo::FacadeMixManager(self, true) setDelegate:delegate                   \
                                          forTaskId:taskId];                   \
  }                                                                            \
  -(BOOL)isSupportClientPushStream {                                           \
    for (WeakDelegateClientMix * holder in                                     \
         [vexo::FacadeMixManager(self, false) copyOfHolders]) {                \
      id delegate = holder.delegate;                                           \
      if ([delegate                                                            \
              respondsToSelector:@selector(isSupportClientPushStream)] &&      \
          [delegate isSupportClientPushStream])                                \
        return YES;                                                            \
    }                                                                          \
    return NO;                                                                 \
  }                                                                            \
  -(void)onStreamMixingEvent : (NSUInteger)event taskId                        \
      : (NSString*)taskId error : (NSInteger)error mixType                     \
      : (NSUInteger)mixType {                                                  \
    id delegate = [self mixTranscodingDelegate:taskId];                        \
    if ([delegate respondsToSelector:@selector                                 \
                  (onStreamMixingEvent:taskId:error:mixType:)])                \
      [delegate onStreamMixingEvent:event                                      \
                             taskId:taskId                                     \
                              error:error                                      \
                            mixType:mixType];                                  \
  }                                                                            \
  -(void)onMixingVideoFrame : (VexoDAREvuroFrame*)frame taskId                 \
      : (NSString*)taskId {                                                    \
    id delegate = [self mixTranscodingDelegate:taskId];                        \
    if ([delegate respondsToSelector:@selector(onMixingVideoFrame:taskId:)])   \
      [delegate onMixingVideoFrame:frame taskId:taskId];                       \
  }                                                                            \
  -(void)onMixingAudioFrame : (VexoRTCAudioFrame*)frame taskId                 \
      : (NSString*)taskId {                                                    \
    id delegate = [self mixTranscodingDelegate:taskId];                        \
    if ([delegate respondsToSelector:@selector(onMixingAudioFrame:taskId:)])   \
      [delegate onMixingAudioFrame:frame taskId:taskId];                       \
  }                                                                            \
  -(void)onMixingDataFrame : (id)frame taskId : (NSString*)taskId {            \
    id delegate = [self mixTranscodingDelegate:taskId];                        \
    if ([delegate respondsToSelector:@selector(onMixingDataFrame:taskId:)])    \
      [delegate onMixingDataFrame:frame taskId:taskId];                        \
  }                                                                            \
  -(void)rtcEngine : (id)engine onStreamMixingEvent : (NSUInteger)event taskId \
      : (NSString*)taskId error : (NSInteger)error mixType                     \
      : (NSUInteger)mixType {                                                  \
    id delegate = [self mixTranscodingDelegate:taskId];                        \
    if ([delegate respondsToSelector:@selector                                 \
                  (rtcEngine:onStreamMixingEvent:taskId:error:mixType:)])      \
      [delegate rtcEngine:self                                                 \
          onStreamMixingEvent:event                                            \
                       taskId:taskId                                           \
                        error:error                                            \
                      mixType:mixType];                                        \
  }

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_SUPPORT_H_
