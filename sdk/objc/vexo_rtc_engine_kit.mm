#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <objc/runtime.h>

#include <Block.h>

#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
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
        const std::string json = vexo::FacadeParametersJson(parameters);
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
        vexo::ReplaceInternalEventHandler(engine_kit->_engine,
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
