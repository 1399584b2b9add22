#include "sdk/objc/vexo_dar_evuro.h"

#include <Block.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_build_revision.h"
#include "sdk/objc/vexo_dar_evuro_event_handler.h"
#include "sdk/objc/vexo_dar_evuro_face_detection.h"
#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_device_managers.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
#include "sdk/objc/vexo_rtc_handler_bridges.h"
#include "sdk/objc/vexo_rtc_internal_event_handler.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "sdk/objc/vexo_rtc_transcoder_responder_objc.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"
#include "vexortc/vexo_rtc_version.h"

namespace {

const char kDarEvuroLogTag[] = "ObjC";

// The video object holding the process's engine (not retained: its
// teardown clears the entry before it goes), or nil. Read and written only
// on the engine message queue.
VexoDAREvuro* g_dar_evuro_engine_holder = nil;

// The shared object (retained) and whether one exists. The flag and the
// changes of the pointer happen only on the engine message queue;
// +sharedInstance reads the pointer from any thread.
std::atomic<void*> g_dar_evuro_shared{nullptr};

VexoDAREvuro* DarEvuroShared() {
  return static_cast<VexoDAREvuro*>(g_dar_evuro_shared.load());
}
bool g_dar_evuro_shared_exists = false;

// The application's HTTP client (retained) and whether one was set.
std::mutex& DarEvuroHttpClientMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
id g_dar_evuro_http_client = nil;
bool g_dar_evuro_http_client_set = false;

// The engine parameters of an initialiser: "" for nil; "" with a warning
// for a dictionary JSON cannot write.
std::string DarEvuroParametersText(NSDictionary* parameters) {
  if (parameters && ![NSJSONSerialization isValidJSONObject:parameters]) {
    VEXO_ENGINE_LOG(vexo::kEngineLogWarning, kDarEvuroLogTag)
        << "engine parameters are not JSON; the engine starts without them";
    return "";
  }
  return vexo::FacadeParametersJson(parameters);
}

// The first characters of `part` that are decimal digits, as a number.
uint64_t LeadingDigits(const std::string& part) {
  uint64_t value = 0;
  for (char c : part) {
    if (!isdigit(static_cast<unsigned char>(c)))
      break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

namespace vexo {

uint64_t SdkVersionNumber(const char* version) {
  if (!version)
    return 0;
  static const double kWeights[] = {1e12, 1e9, 1e6};
  const std::string text(version);
  uint64_t sum = 0;
  size_t start = 0;
  for (int index = 0; index < 4; ++index) {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    const uint64_t value = LeadingDigits(part);
    if (index < 3) {
      sum = static_cast<uint64_t>(static_cast<double>(sum) +
                                  static_cast<double>(value) * kWeights[index]);
    } else {
      sum += value;
    }
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  return sum;
}

}  // namespace vexo

namespace vexo {
// One per file of the video object's method families (categories): the
// linker takes a file of a static library only for a symbol it needs, and
// a category alone gives none.
void DarEvuroAudioLinked();
void DarEvuroPublicStreamsLinked();
void DarEvuroVideoConfigLinked();
void DarEvuroVideoEffectsLinked();
void DarEvuroVideoFramesLinked();
void DarEvuroLiveTranscodingLinked();
void DarEvuroAudioFramesLinked();
void DarEvuroScreenCaptureLinked();
void DarEvuroEncodedVideoLinked();
void DarEvuroApplicationStateLinked();
void DarEvuroScreenPicturesLinked();
void DarEvuroManagersLinked();
void DarEvuroServicesLinked();
void DarEvuroVideoSinksLinked();
}  // namespace vexo

// Teardown detaches the mixing wrapper from the engine, so that a wrapper
// the application still holds gives its no-manager results instead of
// calling into a destroyed engine.
@interface VexoRTCAudioMixingManager (VexoDarEvuroDetach)
- (void)detachFromEngine;
@end

@implementation VexoRTCAudioMixingManager (VexoDarEvuroDetach)
- (void)detachFromEngine {
  _manager = nullptr;
}
@end

@implementation VexoDAREvuro
VEXO_FACADE_FRAME_DELEGATE_METHODS

// ---- Class methods ----

+ (void)initialize {
  if (self != [VexoDAREvuro class])
    return;
  vexo::DarEvuroAudioLinked();
  vexo::DarEvuroPublicStreamsLinked();
  vexo::DarEvuroVideoConfigLinked();
  vexo::DarEvuroVideoEffectsLinked();
  vexo::DarEvuroVideoFramesLinked();
  vexo::DarEvuroLiveTranscodingLinked();
  vexo::DarEvuroAudioFramesLinked();
  vexo::DarEvuroScreenCaptureLinked();
  vexo::DarEvuroEncodedVideoLinked();
  vexo::DarEvuroApplicationStateLinked();
  vexo::DarEvuroScreenPicturesLinked();
  vexo::DarEvuroManagersLinked();
  vexo::DarEvuroServicesLinked();
  vexo::DarEvuroVideoSinksLinked();
}

+ (VexoDAREvuro*)createDAREvuro:(NSString*)appId
                       delegate:(id<VexoDAREvuroDelegate>)delegate
                     parameters:(NSDictionary*)parameters {
  __block VexoDAREvuro* shared = nil;
  vexo::RunOnEngineMsgQueue(
      ^{
        if (!g_dar_evuro_shared_exists) {
          VexoDAREvuro* made = [[VexoDAREvuro alloc] initWithAppId:appId
                                                          delegate:delegate
                                                   monitorDelegate:nil
                                                        parameters:parameters];
          g_dar_evuro_shared.store(made);
          g_dar_evuro_shared_exists = made != nil;
        }
        shared = DarEvuroShared();
        // On the queue already: the delegate change is immediate and also
        // reaches the event bridge.
        [shared setDelegate:delegate];
        if ([shared respondsToSelector:@selector(setMonitorDelegate:)])
          [shared setMonitorDelegate:nil];
      },
      true);
  return shared;
}

+ (VexoDAREvuro*)sharedInstance {
  return DarEvuroShared();
}

+ (int)destroyDAREvuro {
  VexoDAREvuro* current = DarEvuroShared();
  if (current && vexo::FacadeRefusesDestroyOnEngineThread(
                     current->_rtcEngine, "+[VexoDAREvuro destroyDAREvuro]"))
    return -1;
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* shared = DarEvuroShared();
        if (shared) {
          [shared destroyResource];
          g_dar_evuro_shared.store(nullptr);
          [shared release];
        }
        g_dar_evuro_shared_exists = false;
      },
      true);
  return 0;
}

+ (int)destroy {
  return [self destroyDAREvuro];
}

+ (NSString*)getSdkVersion {
  const char* version = getSDKVersion();
  return [NSString stringWithUTF8String:version ? version : ""];
}

+ (uint64_t)getSdkVersionNum {
  return vexo::SdkVersionNumber([[self getSdkVersion] UTF8String]);
}

+ (NSString*)getGitCommit {
  return [NSString stringWithUTF8String:vexo::ObjcBuildRevision()];
}

+ (int)setEnv:(NSInteger)env {
  const int value = (env == 1 || env == 2) ? static_cast<int>(env) : 0;
  return ::setEnv(value);
}

+ (int)setParameters:(NSString*)parameters {
  if (!parameters) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroLogTag)
        << "setParameters: nil parameters refused";
    return -1;
  }
  return ::setParameters([parameters UTF8String]);
}

+ (NSString*)getErrorDescription:(NSInteger)code {
  const char* text = ::getErrorDescription(static_cast<int>(code));
  return [NSString stringWithUTF8String:text ? text : ""];
}

+ (void)setDeviceId:(NSString*)deviceId {
  ::setDeviceId(deviceId ? [deviceId UTF8String] : "");
}

+ (void)setHttpClient:(id)client {
  id previous = nil;
  {
    std::lock_guard<std::mutex> lock(DarEvuroHttpClientMutex());
    previous = g_dar_evuro_http_client;
    g_dar_evuro_http_client = [client retain];
    g_dar_evuro_http_client_set = true;
  }
  [previous release];
}

+ (id)getHttpClient {
  std::lock_guard<std::mutex> lock(DarEvuroHttpClientMutex());
  return [[g_dar_evuro_http_client retain] autorelease];
}

+ (BOOL)isHttpClientSet {
  std::lock_guard<std::mutex> lock(DarEvuroHttpClientMutex());
  return g_dar_evuro_http_client_set ? YES : NO;
}

// ---- Lifecycle ----

// The state every object starts with.
- (void)makeFields {
  _delegateSlot = new vexo::ObjcWeakSlot<id>();
  _monitorDelegateSlot = new vexo::ObjcWeakSlot<id>();
  _mediaMetadataDataDelegateSlot = new vexo::ObjcWeakSlot<id>();
  _faceDetectionDataDelegateSlot = new vexo::ObjcWeakSlot<id>();
  _rtcRoomManager = [[NSMutableDictionary alloc] init];
  _nowClientRole = 0;
  encrypt_handler_ = new vexo::VexoRtcEngineEncryptHandler();
  asr_handler = new vexo::VexoRtcASREventHandler();
}

- (instancetype)init {
  if ((self = [super init])) {
    [self makeFields];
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
  [self makeFields];
  VexoDAREvuro* facade = self;
  vexo::RunOnEngineMsgQueue(
      ^{
        const std::string json = DarEvuroParametersText(parameters);
        // No event bridge exists yet: only the stored delegate changes.
        [facade setDelegate:delegate];
        [facade setMonitorDelegate:monitorDelegate];
        [facade setAppid:appId];
        [facade initBackgroundObserver];
        facade->_vexoDarEvuroEventHandler =
            new vexo::VexoDarEvuroEventHandler(facade, delegate);
        if (g_dar_evuro_engine_holder) {
          // The export would hand back the engine of the other object, whose
          // teardown would then destroy it under this one.
          VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroLogTag)
              << "another video object holds the engine; this one has none";
          return;
        }
        facade->_rtcEngine =
            createDAREvuro([appId UTF8String],
                           facade -> _vexoDarEvuroEventHandler, json.c_str());
        if (facade->_rtcEngine)
          g_dar_evuro_engine_holder = facade;
      },
      true);
  return self;
}

- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoDAREvuroDelegate>)delegate
                   parameters:(NSDictionary*)parameters {
  return [self initWithAppId:appId
                    delegate:delegate
             monitorDelegate:nil
                  parameters:parameters];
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

- (VexoRTCLeaveChannelBlock)leaveChannelBlock {
  return _leaveChannelBlock;
}

- (void)setLeaveChannelBlock:(VexoRTCLeaveChannelBlock)block {
  VexoRTCLeaveChannelBlock copied = nullptr;
  if (block)
    copied = Block_copy(block);
  if (_leaveChannelBlock)
    Block_release(_leaveChannelBlock);
  _leaveChannelBlock = copied;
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

#define VEXO_DAR_EVURO_RETAINED_PROPERTY(type, getter, setter, ivar) \
  -(type)getter {                                                    \
    return ivar;                                                     \
  }                                                                  \
  -(void)setter : (type)value {                                      \
    [value retain];                                                  \
    [ivar release];                                                  \
    ivar = value;                                                    \
  }

VEXO_DAR_EVURO_RETAINED_PROPERTY(NSString*, appid, setAppid, _appid)
VEXO_DAR_EVURO_RETAINED_PROPERTY(NSString*, localUid, setLocalUid, _localUid)
VEXO_DAR_EVURO_RETAINED_PROPERTY(NSString*,
                                 channelName,
                                 setChannelName,
                                 _channelName)
VEXO_DAR_EVURO_RETAINED_PROPERTY(VexoRTCLiveTranscoding*,
                                 transCoding,
                                 setTransCoding,
                                 _transCoding)
VEXO_DAR_EVURO_RETAINED_PROPERTY(VexoRTCPublicStreaming*,
                                 publicStreaming,
                                 setPublicStreaming,
                                 _publicStreaming)
VEXO_DAR_EVURO_RETAINED_PROPERTY(NSMutableDictionary*,
                                 rtcRoomManager,
                                 setRtcRoomManager,
                                 _rtcRoomManager)
VEXO_DAR_EVURO_RETAINED_PROPERTY(VexoRTCAudioMixingManager*,
                                 audioMixingManager,
                                 setAudioMixingManager,
                                 _audioMixingManager)
VEXO_DAR_EVURO_RETAINED_PROPERTY(VexoRTCAudioDeviceManager*,
                                 audioDeviceManager,
                                 setAudioDeviceManager,
                                 _audioDeviceManager)
VEXO_DAR_EVURO_RETAINED_PROPERTY(VexoDAREvuroDeviceManager*,
                                 videoDeviceManager,
                                 setVideoDeviceManager,
                                 _videoDeviceManager)

#undef VEXO_DAR_EVURO_RETAINED_PROPERTY

- (NSInteger)nowClientRole {
  return _nowClientRole;
}

- (void)setNowClientRole:(NSInteger)role {
  _nowClientRole = role;
}

- (vexo::VexoDarEvuroEventHandler*)darEvuroEventHandler {
  return _vexoDarEvuroEventHandler;
}

- (vexortc::IDAREvuro*)darEvuro {
  return _rtcEngine;
}

- (int)destroyEngine {
  if (!_rtcEngine)
    return 0;
  if (vexo::FacadeRefusesDestroyOnEngineThread(_rtcEngine,
                                               "-[VexoDAREvuro destroyEngine]"))
    return -1;
  if (self == DarEvuroShared())
    return [VexoDAREvuro destroy];
  [self destroyResource];
  return 0;
}

// Detaches the wrapper `wrapper` from the engine when it can be detached.
static void DetachDarEvuroWrapper(id wrapper) {
  if ([wrapper respondsToSelector:@selector(detachFromEngine)])
    [wrapper performSelector:@selector(detachFromEngine)];
}

// The teardown steps; on the engine message queue.
- (void)destroyResourceInternal {
  DetachDarEvuroWrapper(_audioMixingManager);
  DetachDarEvuroWrapper(_audioDeviceManager);
  DetachDarEvuroWrapper(_videoDeviceManager);
  [self setAudioMixingManager:nil];
  [self setAudioDeviceManager:nil];
  [self setVideoDeviceManager:nil];
  if ([_rtcRoomManager count] > 0) {
    for (VexoRTCRoom* room in [_rtcRoomManager allValues]) {
      if ([room respondsToSelector:@selector(destroyResourceInternal)])
        [room performSelector:@selector(destroyResourceInternal)];
      else
        [room destroyResource];
    }
    [_rtcRoomManager removeAllObjects];
  }
  if (_internalEventHandler)
    vexo::ReplaceInternalEventHandler(_rtcEngine, &_internalEventHandler, nil);
  if (_rtcEngine) {
    if (g_dar_evuro_engine_holder == self) {
      destroyDAREvuro();
      g_dar_evuro_engine_holder = nil;
    }
    _rtcEngine = nullptr;
  }
  // The engine is gone: nothing calls the bridges any more.
  delete _vexoDarEvuroEventHandler;
  _vexoDarEvuroEventHandler = nullptr;
  delete _singleStreamPushObserver;
  _singleStreamPushObserver = nullptr;
  delete _vexoiOSVideoFrameObserver;
  _vexoiOSVideoFrameObserver = nullptr;
  delete _vexoCustomVideoPreprocessor;
  _vexoCustomVideoPreprocessor = nullptr;
  delete _vexoRtcAudioFrameObserverOCC;
  _vexoRtcAudioFrameObserverOCC = nullptr;
  delete _vexoRtcAudioProcessorOCC;
  _vexoRtcAudioProcessorOCC = nullptr;
  delete _vexoRtcAudioFrameProcessorOCC;
  _vexoRtcAudioFrameProcessorOCC = nullptr;
  delete _transcoderObserver;
  _transcoderObserver = nullptr;
  delete _vexoiOSLocalEncodedVideoFrameObserver;
  _vexoiOSLocalEncodedVideoFrameObserver = nullptr;
  delete _vexoIOSRemoteEncodedVideoFrameObserver;
  _vexoIOSRemoteEncodedVideoFrameObserver = nullptr;
  delete _vexoIOSExternalVideoEncoderEventHandler;
  _vexoIOSExternalVideoEncoderEventHandler = nullptr;
  delete _vexoRTCFaceDetectionObserverOCC;
  _vexoRTCFaceDetectionObserverOCC = nullptr;
  [self setLeaveChannelBlock:nil];
}

- (void)destroyResource {
  if (vexo::FacadeRefusesDestroyOnEngineThread(
          _rtcEngine, "-[VexoDAREvuro destroyResource]"))
    return;
  vexo::ObjcRetained facade(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        [facade.get() destroyResourceInternal];
      },
      true);
}

- (VexoRTCRoom*)createRTCRoom:(NSString*)roomId {
  if (!_rtcEngine)
    return nil;
  if (!roomId) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroLogTag)
        << "createRTCRoom: nil room id refused";
    return nil;
  }
  vexo::ObjcRetained facade(self);
  __block VexoRTCRoom* made = nil;
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* dar_evuro = facade.get();
        if (!dar_evuro->_rtcEngine)
          return;
        vexortc::IRTCRoom* rtc_room =
            dar_evuro->_rtcEngine->createRTCRoom([roomId UTF8String]);
        if (!rtc_room)
          return;
        made = [[VexoRTCRoom alloc] initWithRtcRoom:rtc_room roomId:roomId];
        if ([made respondsToSelector:@selector(setEngine:)])
          [made performSelector:@selector(setEngine:) withObject:dar_evuro];
        [dar_evuro->_rtcRoomManager setValue:made forKey:roomId];
      },
      true);
  return [made autorelease];
}

- (void)destroyRtcRoom:(NSString*)roomId {
  if (!_rtcEngine)
    return;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held_id(roomId);
  vexo::RunOnEngineMsgQueue(
      ^{
        NSString* key = held_id.get();
        VexoDAREvuro* dar_evuro = facade.get();
        NSMutableDictionary* rooms = dar_evuro->_rtcRoomManager;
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

- (void)setInternalEventDelegate:(id)delegate {
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(delegate);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* dar_evuro = facade.get();
        if (!held.get() && !dar_evuro->_internalEventHandler)
          return;
        vexo::ReplaceInternalEventHandler(dar_evuro->_rtcEngine,
                                          &dar_evuro->_internalEventHandler,
                                          held.get());
      },
      true);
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
  [self removeBackgroundObserver];
  // Not the shared object (the shared reference keeps that one alive): the
  // teardown runs here, on the engine message queue. The block holds the
  // object unretained, as it is being deallocated. A bridge that held the
  // last reference for an event gives it back on that queue, so this never
  // runs on an engine thread the teardown stops and waits for.
  VexoDAREvuro* facade = self;
  vexo::RunOnEngineMsgQueue(
      ^{
        [facade destroyResourceInternal];
      },
      true);
  [_appid release];
  [_localUid release];
  [_channelName release];
  [_transCoding release];
  [_publicStreaming release];
  [_rtcRoomManager release];
  [self setReportCallBack:nil];
  delete _transcoderResponder;
  // The engine is gone (teardown ran above): nothing calls them any more.
  delete encrypt_handler_;
  delete asr_handler;
  delete _faceDetectionDataDelegateSlot;
  delete _mediaMetadataDataDelegateSlot;
  delete _monitorDelegateSlot;
  delete _delegateSlot;
  [super dealloc];
}

@end
