#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <objc/runtime.h>

#include <Block.h>

#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_dar_evuro_event_handler.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_internal_event_handler.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_weak_delegates.h"
#include "vexortc/vexo_rtc_engine_exports.h"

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

namespace {

// The parameters as JSON text; empty for nil or what JSON cannot hold.
std::string FacadeParametersJson(NSDictionary* parameters) {
  if (!parameters)
    return "";
  if (![NSJSONSerialization isValidJSONObject:parameters]) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "engine parameters are not JSON; the engine starts without them";
    return "";
  }
  NSData* data = [NSJSONSerialization dataWithJSONObject:parameters
                                                 options:0
                                                   error:nullptr];
  return data ? std::string(static_cast<const char*>([data bytes]),
                            [data length])
              : "";
}

// Installs a new internal event bridge for `delegate` on `engine` in place
// of `*slot` (nil removes it); the old bridge is deleted only after the
// engine stopped using it. The engine's swap returns once the new handler
// is in place on its queue.
void ReplaceInternalEventHandler(void* engine,
                                 vexo::VexoRtcInternalEventHandler** slot,
                                 id delegate) {
  vexo::VexoRtcInternalEventHandler* previous = *slot;
  vexo::VexoRtcInternalEventHandler* next = nullptr;
  if (delegate) {
    next = new vexo::VexoRtcInternalEventHandler();
    next->setReceiver(delegate);
  }
  if (engine)
    setEngineInternalEventHandler(engine, next);
  *slot = next;
  delete previous;
}

}  // namespace

// The forwarding method of one delegate selector: the delegate gets the
// same selector and arguments when it implements it.
#define VEXO_RTC_KIT_FORWARD(declaration, selector_words, message)             \
  -(void)VEXO_RTC_DELEGATE_UNWRAP declaration {                                \
    id<VexoRTCEngineDelegate> delegate = [self delegate];                      \
    if (!delegate || ![delegate respondsToSelector:@selector(selector_words)]) \
      return;                                                                  \
    [[self delegate] VEXO_RTC_DELEGATE_UNWRAP message];                        \
  }

@implementation VexoRTCEngineKit
VEXO_FACADE_FRAME_DELEGATE_METHODS

- (instancetype)init {
  if ((self = [super init])) {
    _delegateSlot = new vexo::ObjcWeakSlot<id>();
    _monitorDelegateSlot = new vexo::ObjcWeakSlot<id>();
    _leaveBlockMutex = new std::mutex();
    _vexoRtcEngineEventHandler =
        new vexo::VexoRtcEngineEventHandler(self, self);
  }
  return self;
}

- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoRTCEngineDelegate>)delegate
              monitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate
                   parameters:(NSDictionary*)parameters {
  if (!(self = [self init]))
    return nil;
  VexoRTCEngineKit* kit = self;
  vexo::RunOnEngineMsgQueue(
      ^{
        kit.delegate = delegate;
        kit.monitorDelegate = monitorDelegate;
        const std::string json = FacadeParametersJson(parameters);
        kit->_engine = createGameRtcEngine([appId UTF8String],
                                           kit -> _vexoRtcEngineEventHandler,
                                           json.c_str());
      },
      true);
  return self;
}

- (id<VexoRTCEngineDelegate>)delegate {
  return [_delegateSlot->LoadRetained() autorelease];
}

- (void)setDelegate:(id<VexoRTCEngineDelegate>)delegate {
  _delegateSlot->Store(delegate);
}

- (id<VexoRTCMonitorDelegate>)monitorDelegate {
  return [_monitorDelegateSlot->LoadRetained() autorelease];
}

- (void)setMonitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate {
  _monitorDelegateSlot->Store(monitorDelegate);
}

- (VexoRTCLeaveChannelBlock)leaveChannelBlock {
  // Valid until the block is replaced or cleared.
  std::lock_guard<std::mutex> lock(*_leaveBlockMutex);
  return _leaveChannelBlock;
}

- (void)setLeaveChannelBlock:(VexoRTCLeaveChannelBlock)block {
  VexoRTCLeaveChannelBlock copied = nullptr;
  if (block)
    copied = Block_copy(block);
  VexoRTCLeaveChannelBlock previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(*_leaveBlockMutex);
    previous = _leaveChannelBlock;
    _leaveChannelBlock = copied;
  }
  if (previous)
    Block_release(previous);
}

// The pending block, taken out (the caller releases it), or null.
- (VexoRTCLeaveChannelBlock)takeLeaveChannelBlock {
  std::lock_guard<std::mutex> lock(*_leaveBlockMutex);
  VexoRTCLeaveChannelBlock block = _leaveChannelBlock;
  _leaveChannelBlock = nullptr;
  return block;
}

- (vexo::VexoRtcEngineEventHandler*)engineEventHandler {
  return _vexoRtcEngineEventHandler;
}

- (vexortc::IRtcEngine*)rtcEngine {
  return _engine;
}

- (void)setClientProperty:(id)object {
  vexo::ObjcRetained kit(self);
  vexo::ObjcRetained held(object);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* engine_kit = kit.get();
        engine_kit.delegate = held.get();
        if (engine_kit->_vexoRtcEngineEventHandler)
          engine_kit->_vexoRtcEngineEventHandler->setDelegate(held.get());
      },
      false);
}

- (void)willLeaveRoom {
}

- (void)leaveRoomInternal {
  if (_engine)
    _engine->leaveRoom();
  [self willLeaveRoom];
}

- (void)leaveRoom:(VexoRTCLeaveChannelBlock)block {
  if (!_engine)
    return;
  vexo::ObjcRetained kit(self);
  VexoRTCLeaveChannelBlock held = nullptr;
  if (block)
    held = Block_copy(block);
  vexo::RunOnEngineMsgQueue(
      ^{
        [kit.get() setLeaveChannelBlock:held];
        [kit.get() leaveRoomInternal];
      },
      true);
  if (held)
    Block_release(held);
}

- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
  id<VexoRTCEngineDelegate> delegate = [self delegate];
  if (delegate && [delegate respondsToSelector:@selector(rtcEngine:
                                                   onLeaveRoomWithStats:)])
    [[self delegate] rtcEngine:engine onLeaveRoomWithStats:stats];
  // The completion holds the kit weakly: a kit gone before it runs is not
  // called back.
  auto weak_kit = std::make_shared<vexo::ObjcWeakSlot<id>>(self);
  vexo::ObjcRetained held_stats(stats);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* kit = weak_kit->LoadRetained();
        if (!kit)
          return;
        VexoRTCLeaveChannelBlock block = [kit takeLeaveChannelBlock];
        if (block) {
          block(held_stats.get());
          Block_release(block);
        }
        [kit release];
      },
      false);
}

VEXO_RTC_ENGINE_DELEGATE_METHODS(VEXO_RTC_KIT_FORWARD)

- (void)setInternalEventDelegate:(id)delegate {
  vexo::ObjcRetained kit(self);
  vexo::ObjcRetained held(delegate);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* engine_kit = kit.get();
        if (!held.get() && !engine_kit->_internalEventHandler)
          return;
        ReplaceInternalEventHandler(engine_kit->_engine,
                                    &engine_kit->_internalEventHandler,
                                    held.get());
      },
      true);
}

- (void)destroyResourceInternal {
  [self willLeaveRoom];
  if (_engine) {
    destroyGameRtcEngine(_engine);
    _engine = nullptr;
  }
  delete _vexoRtcEngineEventHandler;
  _vexoRtcEngineEventHandler = nullptr;
  delete _internalEventHandler;
  _internalEventHandler = nullptr;
  [self setLeaveChannelBlock:nil];
}

- (void)destroyResource {
  vexo::ObjcRetained kit(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        [kit.get() destroyResourceInternal];
      },
      true);
}

- (VexoRTCLiveTranscoding*)transCoding {
  return _transCoding;
}

- (void)setTransCoding:(VexoRTCLiveTranscoding*)transCoding {
  [transCoding retain];
  [_transCoding release];
  _transCoding = transCoding;
}

- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action {
  return vexo::LiveTranscodingDocument(transcoding, action);
}

- (NSData*)PublicStreamingToJson:(VexoRTCPublicStreaming*)streaming
                          Action:(NSString*)action {
  return vexo::PublicStreamDocument(streaming, action,
                                    vexo::PublicStreamBitrates::kKbps);
}

- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action {
  return vexo::CloudRenderDocument(info, action);
}

- (void)LiveTranscodingToITranscoderParam:(VexoRTCLiveTranscoding*)transcoding
                                    param:(vexortc::ITranscoderParam*)param {
  vexo::FillTranscoderParam(transcoding, param);
}

- (LiveTranscodingConfig)convertToTranscodingConfig:(id)object {
  return vexo::LiveTranscodingConfigOf(_transCoding);
}

- (void)dealloc {
  [self destroyResourceInternal];
  [_transCoding release];
  delete _leaveBlockMutex;
  delete _monitorDelegateSlot;
  delete _delegateSlot;
  [super dealloc];
}

@end

@implementation VexoDAREvuro
VEXO_FACADE_FRAME_DELEGATE_METHODS

- (instancetype)init {
  if ((self = [super init])) {
    _delegateSlot = new vexo::ObjcWeakSlot<id>();
    _monitorDelegateSlot = new vexo::ObjcWeakSlot<id>();
    _vexoDarEvuroEventHandler = new vexo::VexoDarEvuroEventHandler(self, nil);
  }
  return self;
}

- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoDAREvuroDelegate>)delegate
              monitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate
                   parameters:(NSDictionary*)parameters {
  if (!(self = [super init]))
    return nil;
  VexoDAREvuro* facade = self;
  vexo::RunOnEngineMsgQueue(
      ^{
        facade->_delegateSlot = new vexo::ObjcWeakSlot<id>(delegate);
        facade->_monitorDelegateSlot =
            new vexo::ObjcWeakSlot<id>(monitorDelegate);
        facade->_appId = [appId copy];
        facade->_vexoDarEvuroEventHandler =
            new vexo::VexoDarEvuroEventHandler(facade, delegate);
        const std::string json = FacadeParametersJson(parameters);
        facade->_engine =
            createDAREvuro([appId UTF8String],
                           facade -> _vexoDarEvuroEventHandler, json.c_str());
      },
      true);
  return self;
}

- (id<VexoDAREvuroDelegate>)delegate {
  return [_delegateSlot->LoadRetained() autorelease];
}

- (void)setDelegate:(id<VexoDAREvuroDelegate>)delegate {
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(delegate);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* dar_evuro = facade.get();
        dar_evuro->_delegateSlot->Store(held.get());
        if (dar_evuro->_vexoDarEvuroEventHandler)
          dar_evuro->_vexoDarEvuroEventHandler->setDelegate(held.get());
      },
      false);
}

- (id<VexoRTCMonitorDelegate>)monitorDelegate {
  return [_monitorDelegateSlot->LoadRetained() autorelease];
}

- (void)setMonitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate {
  _monitorDelegateSlot->Store(monitorDelegate);
}

- (vexo::VexoDarEvuroEventHandler*)darEvuroEventHandler {
  return _vexoDarEvuroEventHandler;
}

- (vexortc::IDAREvuro*)darEvuro {
  return _engine;
}

- (void)setInternalEventDelegate:(id)delegate {
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(delegate);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* dar_evuro = facade.get();
        if (!held.get() && !dar_evuro->_internalEventHandler)
          return;
        ReplaceInternalEventHandler(
            dar_evuro->_engine, &dar_evuro->_internalEventHandler, held.get());
      },
      true);
}

- (void)destroyResourceInternal {
  if (_internalEventHandler) {
    ReplaceInternalEventHandler(_engine, &_internalEventHandler, nil);
  }
  if (_engine) {
    destroyDAREvuro();
    _engine = nullptr;
  }
  delete _vexoDarEvuroEventHandler;
  _vexoDarEvuroEventHandler = nullptr;
}

- (void)destroyResource {
  vexo::ObjcRetained facade(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        [facade.get() destroyResourceInternal];
      },
      true);
}

- (VexoRTCLiveTranscoding*)transCoding {
  return _transCoding;
}

- (void)setTransCoding:(VexoRTCLiveTranscoding*)transCoding {
  [transCoding retain];
  [_transCoding release];
  _transCoding = transCoding;
}

- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action {
  return vexo::LiveTranscodingDocument(transcoding, action);
}

- (NSData*)PublicStreamingToJson:(VexoRTCPublicStreaming*)streaming
                          Action:(NSString*)action {
  return vexo::PublicStreamDocument(streaming, action,
                                    vexo::PublicStreamBitrates::kBitsPerSecond);
}

- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action {
  return vexo::CloudRenderDocument(info, action);
}

- (void)darEvuroLiveTranscodingToITranscoderParam:
            (VexoRTCLiveTranscoding*)transcoding
                                            param:(vexortc::ITranscoderParam*)
                                                      param {
  vexo::FillTranscoderParam(transcoding, param);
}

- (LiveTranscodingConfig)convertToTranscodingConfig:(id)object {
  return vexo::LiveTranscodingConfigOf(_transCoding);
}

- (void)dealloc {
  [self destroyResourceInternal];
  [_appId release];
  [_transCoding release];
  delete _monitorDelegateSlot;
  delete _delegateSlot;
  [super dealloc];
}

@end
