#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <objc/runtime.h>

#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_weak_delegates.h"

@implementation DelegateManager

@synthesize delegateMap = _delegateMap;

- (instancetype)initWithDelegateMap {
  if ((self = [super init])) {
    _delegateMap = [[NSMutableDictionary alloc] init];
    _lock = [[NSLock alloc] init];
  }
  return self;
}

- (instancetype)init {
  return [self initWithDelegateMap];
}

- (NSArray*)copyOfHolders {
  [_lock lock];
  NSArray* holders = [[_delegateMap allValues] retain];
  [_lock unlock];
  return [holders autorelease];
}

- (id)delegateForTaskId:(NSString*)taskId {
  if (!taskId)
    return nil;
  [_lock lock];
  WeakDelegateClientMix* holder = [[_delegateMap objectForKey:taskId] retain];
  [_lock unlock];
  id delegate = holder.delegate;
  [holder release];
  return delegate;
}

- (void)setDelegate:(id)delegate forTaskId:(NSString*)taskId {
  if (!taskId)
    return;
  WeakDelegateClientMix* holder =
      [[WeakDelegateClientMix alloc] initWithDelegate:delegate];
  [_lock lock];
  [_delegateMap setObject:holder forKey:taskId];
  [_lock unlock];
  [holder release];
}

- (void)dealloc {
  [_delegateMap release];
  [_lock release];
  [super dealloc];
}

@end

namespace {

// The associated-object keys: the getters' selector names.
const void* FacadeKey(const char* getter) {
  return sel_registerName(getter);
}

id FacadeDelegate(id facade, const char* getter) {
  VexoWeakDelegateHolder* holder =
      vexo::ObjcCopyAssociatedObject(facade, FacadeKey(getter));
  id delegate = holder.delegate;
  [holder release];
  return delegate;
}

void SetFacadeDelegate(id facade,
                       const char* getter,
                       Class holder_class,
                       id delegate) {
  VexoWeakDelegateHolder* holder =
      [[holder_class alloc] initWithDelegate:delegate];
  vexo::ObjcSetAssociatedObject(facade, FacadeKey(getter), holder,
                                vexo::ObjcAssociationPolicy::kRetainNonatomic);
  [holder release];
}

// The manager, made and attached on first use when `create`.
DelegateManager* FacadeMixManager(id facade, bool create) {
  static const void* const kKey = sel_registerName("mixDelegateManager");
  DelegateManager* manager = vexo::ObjcCopyAssociatedObject(facade, kKey);
  if (!manager && create) {
    manager = [[DelegateManager alloc] initWithDelegateMap];
    vexo::ObjcSetAssociatedObject(
        facade, kKey, manager, vexo::ObjcAssociationPolicy::kRetainNonatomic);
  }
  return [manager autorelease];
}

}  // namespace

// The same methods in both facades.
#define VEXO_FACADE_FRAME_DELEGATE_METHODS                                     \
  -(id)audioFrameObserverDelegate {                                            \
    return FacadeDelegate(self, "audioFrameObserverDelegate");                 \
  }                                                                            \
  -(void)setAudioFrameObserverDelegate : (id)delegate {                        \
    SetFacadeDelegate(self, "audioFrameObserverDelegate",                      \
                      [WeakDelegateAudioFrameObserver class], delegate);       \
  }                                                                            \
  -(id)audioProcessorDelegate {                                                \
    return FacadeDelegate(self, "audioProcessorDelegate");                     \
  }                                                                            \
  -(void)setAudioProcessorDelegate : (id)delegate {                            \
    SetFacadeDelegate(self, "audioProcessorDelegate",                          \
                      [WeakDelegateAudioProcessor class], delegate);           \
  }                                                                            \
  -(id)audioFrameProcessorDelegate {                                           \
    return FacadeDelegate(self, "audioFrameProcessorDelegate");                \
  }                                                                            \
  -(void)setAudioFrameProcessorDelegate : (id)delegate {                       \
    SetFacadeDelegate(self, "audioFrameProcessorDelegate",                     \
                      [WeakDelegateAudioProcessor class], delegate);           \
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
    return FacadeMixManager(self, false);                                      \
  }                                                                            \
  -(id)mixTranscodingDelegate : (NSString*)taskId {                            \
    return [FacadeMixManager(self, false) delegateForTaskId:taskId];           \
  }                                                                            \
  -(void)setTranscodeingMixDelegate : (id)delegate taskId                      \
      : (NSString*)taskId {                                                    \
    [FacadeMixManager(self, true) setDelegate:delegate forTaskId:taskId];      \
  }                                                                            \
  -(BOOL)isSupportClientPushStream {                                           \
    for (WeakDelegateClientMix * holder in                                     \
         [FacadeMixManager(self, false) copyOfHolders]) {                      \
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

@implementation VexoRTCEngineKit
VEXO_FACADE_FRAME_DELEGATE_METHODS
@end

@implementation VexoDAREvuro
VEXO_FACADE_FRAME_DELEGATE_METHODS
@end
