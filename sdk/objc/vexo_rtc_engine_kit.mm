#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <objc/runtime.h>

#include <Block.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_application_notifications.h"
#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_dar_evuro_face_detection.h"
#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
#include "sdk/objc/vexo_rtc_handler_bridges.h"
#include "sdk/objc/vexo_rtc_internal_event_handler.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_transcoder_observer_occ.h"
#include "sdk/objc/vexo_rtc_transcoder_responder_objc.h"
#include "sdk/objc/vexo_rtc_weak_delegates.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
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

namespace vexo {
// One per file of the kit's categories: a static link takes a file only
// for a symbol it needs, and a category alone gives none.
void EngineKitRoomsLinked();
void EngineKitAudioMixingLinked();
void EngineKitAudioLinked();
void EngineKitAudioFramesLinked();
void EngineKitScreenPicturesLinked();
void EngineKitVideoSinksLinked();
void EngineKitVideoConfigLinked();
void EngineKitVideoFramesLinked();
void EngineKitVideoEffectsLinked();
void EngineKitLiveTranscodingLinked();
void EngineKitScreenCaptureLinked();
void EngineKitManagersLinked();
void EngineKitServicesLinked();
}  // namespace vexo

namespace {

// The shared engine kit (retained) and whether one exists. The flag and the
// changes of the pointer happen only on the engine message queue, where
// creation and destruction both run; +sharedInstance reads the pointer from
// any thread. A flag instead of a once-token: destroy, then a request,
// makes a new kit.
std::atomic<void*> g_engine_kit_shared{nullptr};
bool g_engine_kit_shared_exists = false;

VexoRTCEngineKit* EngineKitShared() {
  return static_cast<VexoRTCEngineKit*>(g_engine_kit_shared.load());
}

// The engine kit's HTTP client (retained) and whether one was set.
std::mutex& EngineKitHttpClientMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
id g_engine_kit_http_client = nil;
bool g_engine_kit_http_client_set = false;

// Detaches a manager wrapper from the engine when it can be detached, so a
// wrapper the application still holds gives its no-manager results.
void DetachEngineKitWrapper(id wrapper) {
  if ([wrapper respondsToSelector:@selector(detachFromEngine)])
    [wrapper performSelector:@selector(detachFromEngine)];
}

}  // namespace

@implementation VexoRTCEngineKit
VEXO_FACADE_FRAME_DELEGATE_METHODS

@synthesize isFirstConnect = _isFirstConnect;
@synthesize enableDarEvuro = _enableDarEvuro;
@synthesize enableRtcAudio = _enableRtcAudio;
@synthesize userAgentIP = _userAgentIP;
@synthesize signalServerAddr = _signalServerAddr;
@synthesize trunkServerAddr = _trunkServerAddr;
@synthesize signalHost = _signalHost;
@synthesize configHostsArray = _configHostsArray;
@synthesize appid = _appid;
@synthesize localUid = _localUid;
@synthesize channelName = _channelName;
@synthesize nowClientRole = _nowClientRole;
@synthesize publicStreaming = _publicStreaming;
@synthesize rtcRoomManager = _rtcRoomManager;
@synthesize audioMixingManager = _audioMixingManager;
@synthesize audioDeviceManager = _audioDeviceManager;
@synthesize videoDeviceManager = _videoDeviceManager;

// ---- Class methods ----

+ (void)initialize {
  if (self != [VexoRTCEngineKit class])
    return;
  vexo::EngineKitRoomsLinked();
  vexo::EngineKitAudioMixingLinked();
  vexo::EngineKitAudioLinked();
  vexo::EngineKitAudioFramesLinked();
  vexo::EngineKitScreenPicturesLinked();
  vexo::EngineKitVideoSinksLinked();
  vexo::EngineKitVideoConfigLinked();
  vexo::EngineKitVideoFramesLinked();
  vexo::EngineKitVideoEffectsLinked();
  vexo::EngineKitLiveTranscodingLinked();
  vexo::EngineKitScreenCaptureLinked();
  vexo::EngineKitManagersLinked();
  vexo::EngineKitServicesLinked();
}

+ (VexoRTCEngineKit*)sharedEngineWithAppId:(NSString*)appId
                                  delegate:(id<VexoRTCEngineDelegate>)delegate
                           monitorDelegate:
                               (id<VexoRTCMonitorDelegate>)monitorDelegate {
  __block VexoRTCEngineKit* shared = nil;
  vexo::RunOnEngineMsgQueue(
      ^{
        if (!g_engine_kit_shared_exists) {
          VexoRTCEngineKit* made =
              [[VexoRTCEngineKit alloc] initWithAppId:appId
                                             delegate:delegate
                                      monitorDelegate:monitorDelegate
                                           parameters:nil];
          VexoRTCEngineKit* previous = EngineKitShared();
          g_engine_kit_shared.store(made);
          [previous release];
          g_engine_kit_shared_exists = made != nil;
        }
        shared = EngineKitShared();
        // On the queue already: the change reaches the bridge at once.
        [shared setClientProperty:delegate];
        if ([shared respondsToSelector:@selector(setMonitorDelegate:)])
          [shared setMonitorDelegate:monitorDelegate];
      },
      true);
  return shared;
}

+ (VexoRTCEngineKit*)sharedEngineWithAppId:(NSString*)appId
                                  delegate:(id<VexoRTCEngineDelegate>)delegate {
  return [self sharedEngineWithAppId:appId
                            delegate:delegate
                     monitorDelegate:nil];
}

+ (VexoRTCEngineKit*)sharedInstance {
  return EngineKitShared();
}

+ (int)destroy {
  VexoRTCEngineKit* current = EngineKitShared();
  if (current && vexo::FacadeRefusesDestroyOnEngineThread(
                     current->_rtcEngine, "+[VexoRTCEngineKit destroy]"))
    return -1;
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoRTCEngineKit* shared = EngineKitShared();
        if (shared) {
          [shared destroyResource];
          g_engine_kit_shared.store(nullptr);
          [shared release];
        }
        g_engine_kit_shared_exists = false;
      },
      true);
  return 0;
}

+ (NSString*)getSdkVersion {
  return [VexoDAREvuro getSdkVersion];
}

+ (uint64_t)getSdkVersionNum {
  return vexo::SdkVersionNumber([[self getSdkVersion] UTF8String]);
}

+ (NSString*)getGitCommit {
  return [VexoDAREvuro getGitCommit];
}

+ (int)setEnv:(NSInteger)env {
  return [VexoDAREvuro setEnv:env];
}

+ (int)setParameters:(NSString*)parameters {
  return [VexoDAREvuro setParameters:parameters];
}

+ (NSString*)getErrorDescription:(NSInteger)code {
  return [VexoDAREvuro getErrorDescription:code];
}

+ (void)setDeviceId:(NSString*)deviceId {
  [VexoDAREvuro setDeviceId:deviceId];
}

+ (void)setHttpClient:(id)client {
  id previous = nil;
  {
    std::lock_guard<std::mutex> lock(EngineKitHttpClientMutex());
    previous = g_engine_kit_http_client;
    g_engine_kit_http_client = [client retain];
    g_engine_kit_http_client_set = true;
  }
  [previous release];
}

+ (id)getHttpClient {
  std::lock_guard<std::mutex> lock(EngineKitHttpClientMutex());
  return [[g_engine_kit_http_client retain] autorelease];
}

+ (BOOL)isHttpClientSet {
  std::lock_guard<std::mutex> lock(EngineKitHttpClientMutex());
  return g_engine_kit_http_client_set ? YES : NO;
}

+ (VexoRTCAudioDeviceManager*)createAudioDeviceManager:(id)delegate {
  return [VexoDAREvuro createAudioDeviceManager:delegate];
}

// ---- Lifecycle ----

- (instancetype)init {
  if ((self = [super init])) {
    _delegateSlot = new vexo::ObjcWeakSlot<id>();
    _monitorDelegateSlot = new vexo::ObjcWeakSlot<id>();
    _mediaMetadataDataDelegateSlot = new vexo::ObjcWeakSlot<id>();
    _faceDetectionDataDelegateSlot = new vexo::ObjcWeakSlot<id>();
    _leaveBlockMutex = new std::mutex();
    _rtcRoomManager = [[NSMutableDictionary alloc] init];
    encrypt_handler_ = new vexo::VexoRtcEngineEncryptHandler();
    asr_handler = new vexo::VexoRtcASREventHandler();
    _vexoRtcEngineEventHandler =
        new vexo::VexoRtcEngineEventHandler(self, self);
  }
  return self;
}

- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoRTCEngineDelegate>)delegate
              monitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate
                   parameters:(NSDictionary*)parameters {
  if (!(self = [super init]))
    return nil;
  _delegateSlot = new vexo::ObjcWeakSlot<id>();
  _monitorDelegateSlot = new vexo::ObjcWeakSlot<id>();
  _mediaMetadataDataDelegateSlot = new vexo::ObjcWeakSlot<id>();
  _faceDetectionDataDelegateSlot = new vexo::ObjcWeakSlot<id>();
  _leaveBlockMutex = new std::mutex();
  _rtcRoomManager = [[NSMutableDictionary alloc] init];
  encrypt_handler_ = new vexo::VexoRtcEngineEncryptHandler();
  asr_handler = new vexo::VexoRtcASREventHandler();
  VexoRTCEngineKit* kit = self;
  vexo::RunOnEngineMsgQueue(
      ^{
        const std::string json = vexo::FacadeParametersJson(parameters);
        kit.delegate = delegate;
        kit.monitorDelegate = monitorDelegate;
        kit.appid = appId;
        [kit initBackgroundObserver];
        kit->_vexoRtcEngineEventHandler =
            new vexo::VexoRtcEngineEventHandler(kit, kit);
        kit->_rtcEngine = createGameRtcEngine([appId UTF8String],
                                              kit -> _vexoRtcEngineEventHandler,
                                              json.c_str());
      },
      true);
  return self;
}

- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoRTCEngineDelegate>)delegate
                   parameters:(NSDictionary*)parameters {
  return [self initWithAppId:appId
                    delegate:delegate
             monitorDelegate:nil
                  parameters:parameters];
}

// Application-state notifications reach the engine's telemetry.
- (void)initBackgroundObserver {
  NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
  [center addObserver:self
             selector:@selector(applicationDidEnterBackground:)
                 name:NSApplicationDidHideNotification
               object:nil];
  [center addObserver:self
             selector:@selector(applicationWillEnterForeground:)
                 name:NSApplicationWillUnhideNotification
               object:nil];
  [center addObserver:self
             selector:@selector(applicationWillResignActive:)
                 name:NSApplicationWillResignActiveNotification
               object:nil];
  [center addObserver:self
             selector:@selector(applicationDidBecomeActive:)
                 name:NSApplicationDidBecomeActiveNotification
               object:nil];
}

- (void)removeBackgroundObserver {
  [[NSNotificationCenter defaultCenter] removeObserver:self];
}

- (void)applicationDidEnterBackground:(NSNotification*)notification {
  setAppState(_rtcEngine, "background");
}

- (void)applicationWillEnterForeground:(NSNotification*)notification {
  setAppState(_rtcEngine, "enter_foreground");
}

- (void)applicationWillResignActive:(NSNotification*)notification {
  setAppState(_rtcEngine, "resign_active");
}

- (void)applicationDidBecomeActive:(NSNotification*)notification {
  setAppState(_rtcEngine, "active");
}

- (id<VexoRTCEngineDelegate>)delegate {
  return [_delegateSlot->LoadRetained() autorelease];
}

- (void)setDelegate:(id<VexoRTCEngineDelegate>)delegate {
  _delegateSlot->Store(delegate);
}

- (id)mediaMetadataDataDelegate {
  return [_mediaMetadataDataDelegateSlot->LoadRetained() autorelease];
}

- (void)setMediaMetadataDataDelegate:(id)delegate {
  _mediaMetadataDataDelegateSlot->Store(delegate);
}

- (id)faceDetectionDataDelegate {
  return [_faceDetectionDataDelegateSlot->LoadRetained() autorelease];
}

- (void)setFaceDetectionDataDelegate:(id)delegate {
  _faceDetectionDataDelegateSlot->Store(delegate);
}

- (VexoRTCReportCallBack)reportCallBack {
  return _reportCallBack;
}

- (void)setReportCallBack:(VexoRTCReportCallBack)block {
  VexoRTCReportCallBack copied = nullptr;
  if (block)
    copied = Block_copy(block);
  if (_reportCallBack)
    Block_release(_reportCallBack);
  _reportCallBack = copied;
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
  return _rtcEngine;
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
  if (_rtcEngine)
    _rtcEngine->leaveRoom();
  [self resetValue];
  [self willLeaveRoom];
}

- (int)leaveRoom:(VexoRTCLeaveChannelBlock)block {
  if (!_rtcEngine)
    return 0;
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
  return 0;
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
        vexo::ReplaceInternalEventHandler(engine_kit->_rtcEngine,
                                          &engine_kit->_internalEventHandler,
                                          held.get());
      },
      true);
}

// The teardown steps, in their order; on the engine message queue.
// The bridges the forwarders made; after the engine is gone.
- (void)deleteForwarderBridges {
  delete _vexoRtcMediaMetaDataObserverOCC;
  _vexoRtcMediaMetaDataObserverOCC = nullptr;
  delete _vexoRTCFaceDetectionObserverOCC;
  _vexoRTCFaceDetectionObserverOCC = nullptr;
  delete _vexoiOSVideoFrameObserver;
  _vexoiOSVideoFrameObserver = nullptr;
  delete _vexoCustomVideoPreprocessor;
  _vexoCustomVideoPreprocessor = nullptr;
  delete _vexoiOSLocalEncodedVideoFrameObserver;
  _vexoiOSLocalEncodedVideoFrameObserver = nullptr;
  delete _transcoderObserver;
  _transcoderObserver = nullptr;
  delete _vexoRtcAudioFrameObserverOCC;
  _vexoRtcAudioFrameObserverOCC = nullptr;
  delete _vexoRtcAudioProcessorOCC;
  _vexoRtcAudioProcessorOCC = nullptr;
  delete _vexoRtcAudioFrameProcessorOCC;
  _vexoRtcAudioFrameProcessorOCC = nullptr;
}

- (void)destroyResourceInternal {
  DetachEngineKitWrapper(_audioMixingManager);
  DetachEngineKitWrapper(_audioDeviceManager);
  DetachEngineKitWrapper(_videoDeviceManager);
  [self setAudioMixingManager:nil];
  [self setAudioDeviceManager:nil];
  [self setVideoDeviceManager:nil];
  [self willLeaveRoom];
  if ([_rtcRoomManager count] > 0) {
    for (id room in [_rtcRoomManager allValues]) {
      if ([room respondsToSelector:@selector(destroyResourceInternal)])
        [room performSelector:@selector(destroyResourceInternal)];
    }
    [_rtcRoomManager removeAllObjects];
  }
  if (_internalEventHandler)
    vexo::ReplaceInternalEventHandler(_rtcEngine, &_internalEventHandler, nil);
  if (_rtcEngine) {
    destroyGameRtcEngine(_rtcEngine);
    _rtcEngine = nullptr;
  }
  // The engine is gone before the bridges it calls.
  delete _vexoRtcEngineEventHandler;
  _vexoRtcEngineEventHandler = nullptr;
  [self deleteForwarderBridges];
  [self setLeaveChannelBlock:nil];
}

- (void)destroyResource {
  if (vexo::FacadeRefusesDestroyOnEngineThread(
          _rtcEngine, "-[VexoRTCEngineKit destroyResource]"))
    return;
  vexo::ObjcRetained kit(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        [kit.get() destroyResourceInternal];
      },
      true);
}

- (int)destroyEngine {
  if (!_rtcEngine)
    return 0;
  if (vexo::FacadeRefusesDestroyOnEngineThread(
          _rtcEngine, "-[VexoRTCEngineKit destroyEngine]"))
    return -1;
  if (self == EngineKitShared())
    return [VexoRTCEngineKit destroy];
  [self destroyResource];
  return 0;
}

- (void)destroyRtcRoom:(NSString*)roomId {
  if (!_rtcEngine)
    return;
  vexo::ObjcRetained kit(self);
  vexo::ObjcRetained held_id(roomId);
  vexo::RunOnEngineMsgQueue(
      ^{
        NSString* key = held_id.get();
        VexoRTCEngineKit* engine_kit = kit.get();
        NSMutableDictionary* rooms = engine_kit->_rtcRoomManager;
        if (key && [rooms objectForKey:key])
          [rooms removeObjectForKey:key];
      },
      false);
}

- (NSInteger)clientRole {
  return _nowClientRole;
}

- (void)resetValue {
  [self setLocalUid:nil];
  [self setChannelName:nil];
  [self setNowClientRole:1];
  [self setTransCoding:nil];
}

- (NSString*)getDefaultTokenWithAppid:(NSString*)appid
                          ChannelName:(NSString*)channelName
                               UserID:(NSString*)userId {
  NSString* joined = [NSString
      stringWithFormat:@"%@:%@:%@", appid ? appid : @"",
                       channelName ? channelName : @"", userId ? userId : @""];
  NSData* data = [joined dataUsingEncoding:NSUTF8StringEncoding];
  return [@"Basic "
      stringByAppendingString:[data base64EncodedStringWithOptions:0]];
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
  // Not the shared kit (the shared reference keeps that one alive). With an
  // engine the teardown runs on the engine message queue (the block holds
  // the kit unretained, as it is being deallocated); without one nothing
  // calls the bridges any more and they are freed here.
  if (_rtcEngine) {
    VexoRTCEngineKit* kit = self;
    vexo::RunOnEngineMsgQueue(
        ^{
          [kit destroyResourceInternal];
        },
        true);
  } else {
    [self destroyResourceInternal];
  }
  [self removeBackgroundObserver];
  [_transCoding release];
  [_appid release];
  [_localUid release];
  [_channelName release];
  [_publicStreaming release];
  [_rtcRoomManager release];
  [_userAgentIP release];
  [_signalServerAddr release];
  [_trunkServerAddr release];
  [_signalHost release];
  [_configHostsArray release];
  [self setReportCallBack:nil];
  delete _transcoderResponder;
  // The engine is gone (teardown ran above): nothing calls them any more.
  delete encrypt_handler_;
  delete asr_handler;
  delete _leaveBlockMutex;
  delete _faceDetectionDataDelegateSlot;
  delete _mediaMetadataDataDelegateSlot;
  delete _monitorDelegateSlot;
  delete _delegateSlot;
  [super dealloc];
}

@end
