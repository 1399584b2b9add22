// The Objective-C facades of the two engines, in the form the bridges
// need: VexoRTCEngineKit (over the engine of createGameRtcEngine) and
// VexoDAREvuro (over the DAREvuro engine, sdk/objc/vexo_dar_evuro.h). Both
// carry the audio frame delegate properties with their forwarding methods and
// the live- transcoding delegate routing; the bridges call these methods on
// engine threads. Each creates its engine with its event bridge, installs the
// internal event bridge and tears both down; the engine kit also forwards
// every engine event to its delegate and completes leave requests.
#ifndef SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_
#define SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <memory>
#include <mutex>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "sdk/objc/vexo_rtc_transcoder_param_filler.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
class DarEvuroFaceDetectionObserver;
class LocalEncodedVideoFrameObserverObjC;
class TranscoderObserverBridge;
class TranscoderResponderObjC;
class VexoDarEvuroEventHandler;
class VexoRtcASREventHandler;
class VexoRtcAudioFrameObserverOCC;
class VexoRtcAudioFrameProcessorOCC;
class VexoRtcAudioProcessorOCC;
class VexoRtcEngineEncryptHandler;
class VexoRtcEngineEventHandler;
class VexoRtcInternalEventHandler;
class VexoRtcMediaMetaDataObserverOCC;
class VideoFrameObserverObjC;
class VideoProcessorObjC;
}  // namespace vexo

@class DelegateManager;
@class VexoDAREvuroDeviceManager;
@class VexoRTCAudioDeviceManager;
@class VexoRTCAudioMixingManager;
@class VexoRTCPublicStreaming;
@class VexoDAREvuroFrame;
@class VexoRTCAudioFrame;
@class VexoRTCRemoteStreamKey;

// What an audio frame observer implements.
@protocol VexoRTCAudioFrameObserver <NSObject>
- (void)onRecordAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (void)onPlaybackAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (void)onRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)streamKey
                    audioFrame:(VexoRTCAudioFrame*)audioFrame;
- (void)onMixedAudioFrame:(VexoRTCAudioFrame*)audioFrame;
@end

// A local audio processor: changes the samples in place during the call.
@protocol VexoRTCAudioProcessor <NSObject>
- (int)processAudioFrame:(VexoRTCAudioFrame*)audioFrame;
@end

// Processing of recorded, played-back and remote audio in place.
@protocol VexoRTCAudioFrameProcessor <NSObject>
- (int)onProcessRecordAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (int)onProcessPlayBackAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (int)onProcessRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)streamKey
                          audioFrame:(VexoRTCAudioFrame*)audioFrame;
@end

// The delegate of one live-transcoding task.
@protocol LiveTranscodingDelegate <NSObject>
@optional
- (BOOL)isSupportClientPushStream;
- (void)onStreamMixingEvent:(NSUInteger)event
                     taskId:(NSString*)taskId
                      error:(NSInteger)error
                    mixType:(NSUInteger)mixType;
- (void)onMixingVideoFrame:(VexoDAREvuroFrame*)frame taskId:(NSString*)taskId;
- (void)onMixingAudioFrame:(VexoRTCAudioFrame*)frame taskId:(NSString*)taskId;
- (void)onMixingDataFrame:(id)frame taskId:(NSString*)taskId;
- (void)rtcEngine:(id)engine
    onStreamMixingEvent:(NSUInteger)event
                 taskId:(NSString*)taskId
                  error:(NSInteger)error
                mixType:(NSUInteger)mixType;
@end

// The registry of live-transcoding delegates: task id to holder. The map is
// guarded by the manager's lock; use the facade's methods.
@interface DelegateManager : NSObject {
  NSMutableDictionary* _delegateMap;
  NSLock* _lock;
}
- (instancetype)initWithDelegateMap;
@property(nonatomic, retain) NSMutableDictionary* delegateMap;
// The holders, copied under the lock (autoreleased).
- (NSArray*)copyOfHolders;
// The delegate stored under the task id, or nil.
- (id)delegateForTaskId:(NSString*)taskId;
// Stores a new holder of `delegate` under the task id.
- (void)setDelegate:(id)delegate forTaskId:(NSString*)taskId;
@end

// The facade methods both engine classes carry (the audio and live-
// transcoding parts).
@protocol VexoRTCFacadeFrameDelegates <NSObject>
// Delegates, held weakly (an associated holder per property); nil when unset
// or gone. Setting always makes a new holder, also for nil.
@property(nonatomic, assign) id audioFrameObserverDelegate;
@property(nonatomic, assign) id audioProcessorDelegate;
@property(nonatomic, assign) id audioFrameProcessorDelegate;

// Forwarding of the audio bridges: the delegate is called when it
// implements the selector; the processing methods always answer 0.
- (void)onRecordAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (void)onPlaybackAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (void)onRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)streamKey
                    audioFrame:(VexoRTCAudioFrame*)audioFrame;
- (void)onMixedAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (int)processAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (int)onProcessRecordAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (int)onProcessPlayBackAudioFrame:(VexoRTCAudioFrame*)audioFrame;
- (int)onProcessRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)streamKey
                          audioFrame:(VexoRTCAudioFrame*)audioFrame;

// Live-transcoding routing: each event goes to the delegate registered for
// its task id, when it implements the selector.
- (DelegateManager*)clientMixDelegateManager;
- (id)mixTranscodingDelegate:(NSString*)taskId;
- (void)setTranscodeingMixDelegate:(id)delegate taskId:(NSString*)taskId;
- (BOOL)isSupportClientPushStream;
- (void)onStreamMixingEvent:(NSUInteger)event
                     taskId:(NSString*)taskId
                      error:(NSInteger)error
                    mixType:(NSUInteger)mixType;
- (void)onMixingVideoFrame:(VexoDAREvuroFrame*)frame taskId:(NSString*)taskId;
- (void)onMixingAudioFrame:(VexoRTCAudioFrame*)frame taskId:(NSString*)taskId;
- (void)onMixingDataFrame:(id)frame taskId:(NSString*)taskId;
- (void)rtcEngine:(id)engine
    onStreamMixingEvent:(NSUInteger)event
                 taskId:(NSString*)taskId
                  error:(NSInteger)error
                mixType:(NSUInteger)mixType;
@end

// The block a leave request completes with: the leave's statistics.
typedef void (^VexoRTCLeaveChannelBlock)(VexoRTCRoomStats* stats);
// The block a stored report request completes with.
typedef void (^VexoRTCReportCallBack)(NSDictionary* report);

// The older engine class. Its event bridge sends every engine event to the
// kit's forwarding methods (or, after setClientProperty:, straight to the
// application's delegate), on the engine's callback thread. Creation,
// client property, leave, internal delegate and teardown run on the engine
// message queue ("VexoRtcEngineMsgQueue").
@interface VexoRTCEngineKit : NSObject <VexoRTCFacadeFrameDelegates,
                                        VexoRTCEngineDelegate,
                                        VexoRTCMonitorDelegateOwner> {
  vexo::VexoRtcEngineEventHandler* _vexoRtcEngineEventHandler;
  vexortc::IRtcEngine* _rtcEngine;
  vexo::VexoRtcInternalEventHandler* _internalEventHandler;
  vexo::ObjcWeakSlot<id>* _delegateSlot;
  vexo::ObjcWeakSlot<id>* _monitorDelegateSlot;
  vexo::ObjcWeakSlot<id>* _mediaMetadataDataDelegateSlot;
  vexo::ObjcWeakSlot<id>* _faceDetectionDataDelegateSlot;
  std::mutex* _leaveBlockMutex;
  VexoRTCLeaveChannelBlock _leaveChannelBlock;
  VexoRTCReportCallBack _reportCallBack;
  BOOL _isFirstConnect;
  BOOL _enableDarEvuro;
  BOOL _enableRtcAudio;
  NSString* _appid;
  NSString* _localUid;
  NSString* _channelName;
  NSInteger _nowClientRole;
  VexoRTCLiveTranscoding* _transCoding;
  NSMutableDictionary* _rtcRoomManager;
  VexoRTCAudioMixingManager* _audioMixingManager;
  VexoRTCAudioDeviceManager* _audioDeviceManager;
  VexoDAREvuroDeviceManager* _videoDeviceManager;
  VexoRTCPublicStreaming* _publicStreaming;
  NSString* _userAgentIP;
  NSString* _signalServerAddr;
  NSString* _trunkServerAddr;
  NSString* _signalHost;
  NSArray* _configHostsArray;
  // The bridges the forwarders hand the engine, made on first use and
  // deleted at teardown after the engine (the speech recognition and custom
  // encryption bridges are made with the kit).
  vexo::VexoRtcMediaMetaDataObserverOCC* _vexoRtcMediaMetaDataObserverOCC;
  vexo::DarEvuroFaceDetectionObserver* _vexoRTCFaceDetectionObserverOCC;
  vexo::VideoFrameObserverObjC* _vexoiOSVideoFrameObserver;
  vexo::VideoProcessorObjC* _vexoCustomVideoPreprocessor;
  vexo::LocalEncodedVideoFrameObserverObjC*
      _vexoiOSLocalEncodedVideoFrameObserver;
  std::shared_ptr<vexo::TranscoderResponderObjC>* _transcoderResponder;
  vexo::TranscoderObserverBridge* _transcoderObserver;
  vexo::VexoRtcAudioFrameObserverOCC* _vexoRtcAudioFrameObserverOCC;
  vexo::VexoRtcAudioProcessorOCC* _vexoRtcAudioProcessorOCC;
  vexo::VexoRtcAudioFrameProcessorOCC* _vexoRtcAudioFrameProcessorOCC;
  vexo::VexoRtcEngineEncryptHandler* encrypt_handler_;
  vexo::VexoRtcASREventHandler* asr_handler;
}

// ---- Class methods ----

// The shared engine kit, made on the engine message queue (synchronously)
// when none exists: -initWithAppId:delegate:monitorDelegate:parameters:
// with nil parameters. Every call then gives it `delegate` through
// -setClientProperty: (at once: the event bridge calls `delegate` directly
// from now on, all but the leave-room event) and `monitorDelegate`. Later
// calls ignore the app id. Returned also when the engine could not be made
// (nil app id): its methods then give their no-engine results. Not retained
// for the caller. May be called from a delegate callback on the queue.
+ (VexoRTCEngineKit*)sharedEngineWithAppId:(NSString*)appId
                                  delegate:(id<VexoRTCEngineDelegate>)delegate
                           monitorDelegate:
                               (id<VexoRTCMonitorDelegate>)monitorDelegate;
// The same with a nil monitor delegate (which clears a monitor delegate an
// earlier request gave).
+ (VexoRTCEngineKit*)sharedEngineWithAppId:(NSString*)appId
                                  delegate:(id<VexoRTCEngineDelegate>)delegate;
// The shared engine kit, or nil when none exists; any thread.
+ (VexoRTCEngineKit*)sharedInstance;
// Tears the shared engine kit down (-destroyResource) and drops it,
// synchronously on the engine message queue; nothing without one. The next
// request makes a new kit and a new engine. 0 when done (also without a
// kit); -1 with one error line, nothing torn down, when called on a thread
// of the kit's engine (inside a delegate call): the teardown waits for that
// thread, so destroy after the delegate call returned.
+ (int)destroy;
// As the video object's class methods of the same selectors.
+ (NSString*)getSdkVersion;
+ (uint64_t)getSdkVersionNum;
+ (NSString*)getGitCommit;
+ (int)setEnv:(NSInteger)env;
+ (int)setParameters:(NSString*)parameters;
+ (NSString*)getErrorDescription:(NSInteger)code;
+ (void)setDeviceId:(NSString*)deviceId;
// The engine kit's own HTTP client (separate from the video object's):
// stored retained, nil allowed; nothing in the engine uses it.
+ (void)setHttpClient:(id)client;
// The stored HTTP client, or nil.
+ (id)getHttpClient;
// YES once +setHttpClient: was called, also with nil.
+ (BOOL)isHttpClientSet;
// A standalone audio device manager reporting to `delegate` (autoreleased);
// as +[VexoDAREvuro createAudioDeviceManager:].
+ (VexoRTCAudioDeviceManager*)createAudioDeviceManager:(id)delegate;

// A kit without engine whose event bridge points at the kit (the bridge
// exists; no engine calls it).
- (instancetype)init;
// Sets the delegates, creates the event bridge and the engine with
// createGameRtcEngine (the parameters as JSON text, empty when nil);
// synchronously on the engine message queue. Parameters that cannot be
// written as JSON are replaced by an empty text (one error line). The kit
// has no engine when the engine refused (nil application id); its engine
// methods then do nothing.
- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoRTCEngineDelegate>)delegate
              monitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate
                   parameters:(NSDictionary*)parameters;
// The same with a nil monitor delegate.
- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoRTCEngineDelegate>)delegate
                   parameters:(NSDictionary*)parameters;

// The application's delegate and monitor delegate, held weakly (nil when
// unset or gone); the setters store at once, on the calling thread.
@property(nonatomic, assign) id<VexoRTCEngineDelegate> delegate;
@property(nonatomic, assign) id<VexoRTCMonitorDelegate> monitorDelegate;
// The pending leave block (copied), nil when no leave is pending.
@property(nonatomic, copy) VexoRTCLeaveChannelBlock leaveChannelBlock;
// The media metadata and face detection delegates, held weakly.
@property(nonatomic, assign) id mediaMetadataDataDelegate;
@property(nonatomic, assign) id faceDetectionDataDelegate;
// A stored report block (copied).
@property(nonatomic, copy) VexoRTCReportCallBack reportCallBack;
// Stored flags and texts; nothing in the engine kit reads them.
@property(nonatomic, assign) BOOL isFirstConnect;
@property(nonatomic, assign) BOOL enableDarEvuro;
@property(nonatomic, assign) BOOL enableRtcAudio;
@property(nonatomic, retain) NSString* userAgentIP;
@property(nonatomic, retain) NSString* signalServerAddr;
@property(nonatomic, retain) NSString* trunkServerAddr;
@property(nonatomic, retain) NSString* signalHost;
@property(nonatomic, retain) NSArray* configHostsArray;
// The application id given at creation.
@property(nonatomic, retain) NSString* appid;
// The local user id and room id of the last join; nil after a leave.
@property(nonatomic, retain) NSString* localUid;
@property(nonatomic, retain) NSString* channelName;
// The stored client role: 0 after creation, 1 after -resetValue.
@property(nonatomic, assign) NSInteger nowClientRole;
// The stored public-stream settings.
@property(nonatomic, retain) VexoRTCPublicStreaming* publicStreaming;
// Room objects the application stored (the kit makes none); never nil.
// Teardown ends every entry and empties it.
@property(nonatomic, retain) NSMutableDictionary* rtcRoomManager;
// The manager wrappers handed out; teardown detaches them from the engine
// and drops them.
@property(nonatomic, retain) VexoRTCAudioMixingManager* audioMixingManager;
@property(nonatomic, retain) VexoRTCAudioDeviceManager* audioDeviceManager;
@property(nonatomic, retain) VexoDAREvuroDeviceManager* videoDeviceManager;
// The event bridge; for tests.
@property(nonatomic, readonly)
    vexo::VexoRtcEngineEventHandler* engineEventHandler;
// The engine of createGameRtcEngine, or null.
@property(nonatomic, readonly) vexortc::IRtcEngine* rtcEngine;

// Stores `object` as the delegate and points the event bridge at it, so
// the events bypass the kit's forwarding (all but leave-room);
// asynchronously on the engine message queue.
- (void)setClientProperty:(id)object;
// With an engine: stores `block` as the pending leave block and asks the
// engine to leave, synchronously on the engine message queue. The block
// runs once, on the engine message queue, after the delegate got
// rtcEngine:onLeaveRoomWithStats:, and never once the kit is gone. Without
// an engine nothing happens. Always 0. A second call before the leave
// event replaces the stored block: only the last one runs.
- (int)leaveRoom:(VexoRTCLeaveChannelBlock)block;
// The engine leaves, then -resetValue, then -willLeaveRoom; on the engine
// message queue. Used by the leaves.
- (void)leaveRoomInternal;
// Called before a leave and at teardown; does nothing.
- (void)willLeaveRoom;
// Internal events to `delegate` (held weakly) through a new bridge
// installed on the engine; the previous bridge is deleted once the
// engine's swap returned. nil removes the bridge from the engine first and
// then deletes it. Synchronously on the engine message queue.
- (void)setInternalEventDelegate:(id)delegate;
// Nothing without an engine (0). The shared engine kit runs +destroy; any
// other kit runs -destroyResource synchronously on the engine message
// queue; 0 when done. Refused (-1, one error line, the engine stays) when
// called on a thread of the kit's own engine, that is from inside one of
// its delegate calls: unlike the C++ destroyGameRtcEngine, the kit's
// teardown runs on the engine message queue and waits for the delegate
// thread, so call it once the delegate call returned (for example from a
// block the delegate queues to another thread). Any other thread.
- (int)destroyEngine;
// Removes the room object stored under `roomId` from the room dictionary,
// asynchronously on the engine message queue (inline when on it); nothing
// without an engine, for nil or for an unknown id.
- (void)destroyRtcRoom:(NSString*)roomId;
// The stored client role (nowClientRole).
- (NSInteger)clientRole;
// localUid and channelName nil, nowClientRole 1, transCoding nil.
- (void)resetValue;
// "Basic " and the Base64 text of "appid:channelName:userId" (nil parts as
// ""); the unauthenticated form a test service may accept, no credential.
- (NSString*)getDefaultTokenWithAppid:(NSString*)appid
                          ChannelName:(NSString*)channelName
                               UserID:(NSString*)userId;
// The last live transcoding given to start or update live transcoding;
// retained.
@property(nonatomic, retain) VexoRTCLiveTranscoding* transCoding;
// The transcoding document of `transcoding` with `action` as compact UTF-8
// JSON; nil for a nil transcoding or one with non-JSON advancedConfig or
// authInfo.
- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action;
// The public-stream document of `streaming` with `action`; nil for a nil
// streaming. The bitrates are written in kbps, as held..
- (NSData*)PublicStreamingToJson:(VexoRTCPublicStreaming*)streaming
                          Action:(NSString*)action;
// The cloud-render document of the rendering information `info` with
// `action` ("started", "changed", "stopped"); nil for a nil info.
- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action;
// The stored transCoding as a C record (all zero without one); `object` is
// not read. The caller frees the record's region array with array delete.
// Copies `transcoding` into the engine's parameter object `param` through
// its setters (see vexo::FillTranscoderParam); nil parts read as zeros and
// nil. `transcoding` must stay alive while `param` is used.
- (void)LiveTranscodingToITranscoderParam:(VexoRTCLiveTranscoding*)transcoding
                                    param:(vexortc::ITranscoderParam*)param;
- (LiveTranscodingConfig)convertToTranscodingConfig:(id)object;
// Teardown, synchronously on the engine message queue, in this order: drops
// the manager wrappers (detached from the engine), -willLeaveRoom, ends the
// room objects of the room dictionary and empties it, removes the internal
// event bridge, destroys the engine, then deletes the bridges the engine
// called and releases the leave block. Later calls do nothing more.
// Refused (one error line, nothing torn down) on a thread of the engine
// itself, as -destroyEngine is.
- (void)destroyResource;
@end

@class VexoDAREvuroCanvas;
@class VexoRTCRemoteVideoConfig;
@class VexoRTCRoomConfig;
@class VexoRTCSubscribeConfig;
@class VexoRTCSubscribeVideoConfig;
@class VexoRTCUserInfo;

// The room operations of the engine kit over the engine's one current room
// (made at the first successful join, dropped at leave). Every method runs
// on the caller's thread (the leaves on the engine message queue) and,
// without an engine, gives the result named in its comment and calls
// nothing. Texts pass as UTF-8 (nil as a null text).
@interface VexoRTCEngineKit (Rooms)
// Stores `role` in nowClientRole; the engine gets 1 or 2, other roles are
// only stored (one warning line). YES; NO without engine (nothing stored).
- (BOOL)setUserRole:(NSInteger)role;
// Visibility of the local user to the room. YES; NO without engine.
- (BOOL)setUserVisibility:(BOOL)enable;
// Synchronises with the audio of `audioUserId`. YES; NO without engine.
- (BOOL)setMultiDeviceAVSync:(NSString*)audioUserId;
// Joins room `roomId` with the room profile `profile`. localUid and
// channelName take the user id and room id first, whatever follows. -1 for
// a nil token or room id (no engine call); 0 without engine. Otherwise 0
// whatever the engine decided: the kit's engine answers this form with 0
// (-3 for a null user id), also when it refuses the join, and a room id or
// user id that is not 1 to 128 of A-Z a-z 0-9 - . @ _ gives no join, no
// delegate call and one engine log line ("joinRoom refused: invalid room
// id or user id"). The form with a room configuration below returns the
// engine's own result (-1 for such ids). The token is never logged or
// recorded.
- (int)joinRoomByKey:(NSString*)token
              roomId:(NSString*)roomId
         roomProfile:(NSInteger)profile
            userInfo:(VexoRTCUserInfo*)userInfo;
// The same with a room configuration (the remote video settings only when
// their width and height are both above 0); -3 without engine.
- (int)joinRoomByKey:(NSString*)token
              roomId:(NSString*)roomId
            userInfo:(VexoRTCUserInfo*)userInfo
       rtcRoomConfig:(VexoRTCRoomConfig*)config;
// -leaveRoom: without a block; 0.
- (int)leaveRoom;
// A new token for the room; always 0 (the engine's answer is not given).
- (int)updateToken:(NSString*)token;
// Publishing of the main stream (types: 1 audio, 2 video, 3 both). YES;
// NO without engine.
- (BOOL)publish;
- (BOOL)publishStream:(NSUInteger)type;
- (BOOL)unpublish;
- (BOOL)unpublishStream:(NSUInteger)type;
// Publishing of the screen stream; nothing without engine.
- (void)publishScreen;
- (void)publishScreen:(NSUInteger)type;
- (void)unpublishScreen;
- (void)unpublishScreen:(NSUInteger)type;
// Auto-subscription: each mode 1 when non-zero, else 0. YES; NO without
// engine.
- (BOOL)enableAutoSubscribe:(NSInteger)audioMode videoMode:(NSInteger)videoMode;
// Subscribes `userId` with the settings of `config` (defaults where it has
// none); nothing without engine.
- (void)subscribeStream:(NSString*)userId
        subscribeConfig:(VexoRTCSubscribeConfig*)config;
// Subscribes a user's main (0) or screen (other) stream; media types 1 to
// 3, others none.
- (void)subscribeUserStream:(NSString*)userId
                 streamType:(NSInteger)streamType
                  mediaType:(NSInteger)mediaType
                videoConfig:(VexoRTCSubscribeVideoConfig*)videoConfig;
// Subscription of a user's main or screen stream by media type; nothing
// without engine.
- (void)subscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type;
- (void)unSubscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type;
- (void)subscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type;
- (void)unSubscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type;
// Ends a subscription; `isScreen` passes as 1 or 0.
- (void)unSubscribeStream:(NSString*)userId isScreen:(BOOL)isScreen;
// The video settings wanted of `userId`; 0, -1 without engine.
- (int)setRemoteVideoConfig:(NSString*)userId
          remoteVideoConfig:(VexoRTCRemoteVideoConfig*)config;
// Pauses or resumes every subscription: 0 audio, 1 video, 2 both, other
// values both.
- (void)pauseAllSubscribedStream:(NSInteger)mediaType;
- (void)resumeAllSubscribedStream:(NSInteger)mediaType;
// Mutes one or every remote audio: muted only for state 1.
- (void)muteRemoteAudio:(NSString*)userId muteState:(NSInteger)muteState;
- (void)muteAllRemoteAudio:(NSInteger)muteState;
// Mutes one or every remote video with the state as given; always 0.
- (int)muteRemoteVideo:(NSString*)userId withMuteState:(NSInteger)muteState;
- (int)muteAllRemoteVideo:(NSInteger)muteState;
// Playback volume of `userId` (0 to 400); nothing without engine.
- (void)setRemoteAudioPlaybackVolume:(NSString*)userId volume:(int)volume;
// The engine's result; 0 without engine.
- (int)setRemoteUserPriority:(NSUInteger)priority uid:(NSString*)userId;
// The interval of audio volume reports in ms.
- (void)setAudioVolumeIndicationInterval:(NSInteger)interval;
// The canvas of `userId`'s main (0) or screen (1) stream; 0, -1 without
// engine.
- (int)setRemoteVideoCanvas:(NSString*)userId
                  withIndex:(NSInteger)streamIndex
                 withCanvas:(VexoDAREvuroCanvas*)canvas;
// Messages to one user: the engine's message id; 0 without engine, -1 for
// binary data longer than 2^31-1 bytes.
- (int64_t)sendUserMessage:(NSString*)userId
                   message:(NSString*)message
                    config:(NSInteger)config;
- (int64_t)sendUserBinaryMessage:(NSString*)userId
                         message:(NSData*)message
                          config:(NSInteger)config;
// Messages to the room: the message id cut to 32 bits; -1 without engine
// or for binary data longer than 2^31-1 bytes.
- (int)sendRoomMessage:(NSString*)message;
- (int)sendRoomBinaryMessage:(NSData*)message;
// Cloud rendering with the actions "started", "changed" and "stopped": 0,
// -1 when no document is made (nil info); 0 without engine.
- (int)enableCloudRending:(NSString*)info;
- (int)updateCloudRending:(NSString*)info;
- (int)disableCloudRending;
// Public streams as the video object's methods of the same selectors, with
// the kit's document (bitrates as held): the engine's result, -1 without
// engine or layout.
- (int)startPushPublicStream:(NSString*)streamId
                  withLayout:(VexoRTCPublicStreaming*)layout;
- (int)updatePublicStreamParam:(NSString*)streamId
                    withLayout:(VexoRTCPublicStreaming*)layout;
- (int)stopPushPublicStream:(NSString*)streamId;
- (int)startPlayPublicStream:(NSString*)streamId;
// The engine's result; -1 without engine.
- (int)stopPlayPublicStream:(NSString*)streamId;
// The canvas of a played public stream; 0, -1 without engine.
- (int)setPublicStreamVideoCanvas:(NSString*)streamId
                       withCanvas:(VexoDAREvuroCanvas*)canvas;
// The sink of a played public stream (nil removes it); always 0.
- (int)setPublicStreamVideoSink:(NSString*)streamId
                       withSink:(id)sink
                withPixelFormat:(NSInteger)pixelFormat;
// Game voice of the game engine: the operation's result (0 accepted,
// negative refused); -1 without engine.
- (int)setRtcMode:(NSUInteger)mode;
- (int)setAudioSendMode:(NSUInteger)mode;
- (int)setAudioRecvMode:(NSUInteger)mode;
- (int)setTeamId:(NSString*)teamId;
// Range audio: receive range and own position; -1 without engine.
- (int)updateAudioRecvRange:(int)minRange maxRange:(int)maxRange;
- (int)updateSelfPosition:(int)x y:(int)y z:(int)z;
- (int)enableRangeAudio:(BOOL)enable;
@end

// The older audio mixing surface of the engine kit. Every method runs on
// the caller's thread and, without an engine, gives the result named in its
// comment (0 unless said otherwise) and calls nothing. BOOL arguments pass
// as 1 or 0, NSInteger ones as 32-bit integers; no range is checked here
// (the audio kit checks them).
@interface VexoRTCEngineKit (AudioMixing)
// One audio file mixed into the sent (unless `loopback`) and played audio,
// replacing the microphone when `replace`, `cycle` times (-1 endless).
// These return 0: the engine gives no result for them.
- (int)startAudioMixing:(NSString*)filePath
               loopback:(BOOL)loopback
                replace:(BOOL)replace
                  cycle:(NSInteger)cycle;
- (int)stopAudioMixing;
- (int)pauseAudioMixing;
- (int)resumeAudioMixing;
// Mixing volumes (0 to 400); 0.
- (int)adjustAudioMixingVolume:(NSInteger)volume;
- (int)adjustAudioMixingPlayoutVolume:(NSInteger)volume;
- (int)adjustAudioMixingPublishVolume:(NSInteger)volume;
// The mixed file's duration and position in ms; -1 without a mixing
// object, 0 without engine.
- (int)getAudioMixingDuration;
- (int)getAudioMixingCurrentPosition;
// Seeks the mixed file to `position` ms; 0.
- (int)setAudioMixingPosition:(NSInteger)position;
// Plays the effect `soundId` from `filePath`; 0.
- (int)playEffect:(NSInteger)soundId
         filePath:(NSString*)filePath
         loopback:(BOOL)loopback
            cycle:(NSInteger)cycle
       withVolume:(NSInteger)volume;
// Effect control by sound id; 0.
- (int)preloadEffect:(NSInteger)soundId filePath:(NSString*)filePath;
- (int)unloadEffect:(NSInteger)soundId;
- (int)pauseEffect:(NSInteger)soundId;
- (int)resumeEffect:(NSInteger)soundId;
- (int)stopEffect:(NSInteger)soundId;
// The volume of one effect; 0.
- (int)setVolumeOfEffect:(NSInteger)soundId withVolume:(NSInteger)volume;
// One effect's volume; -1 without a mixing object, 0 without engine.
- (int)getEffectVolume:(NSInteger)soundId;
// Every effect's volume and state; 0.
- (int)setEffectsVolume:(NSInteger)volume;
- (int)stopAllEffects;
- (int)pauseAllEffects;
- (int)resumeAllEffects;
- (int)unloadAllEffects;
// An external audio device replaces microphone and speaker, with the
// formats of two VexoRTCAudioFormat objects (nil or another object: the
// automatic rate and channels).
- (void)enableExternalAudioDevice:(id)recordingFormat
                   playbackFormat:(id)playbackFormat;
- (void)disableExternalAudioDevice;
// The pushed playback mix stream. YES; NO without engine.
- (BOOL)setAudioPlayoutMixStream:(BOOL)enable
                      sampleRate:(int)sampleRate
                      channelNum:(int)channelNum;
// Frames waiting in the pushed stream; -1 without a mixing object, 0
// without engine.
- (int)getAudioMixingStreamCachedFrameNum;
// Pushes `frameNum` frames of 16-bit PCM at `data` (interleaved, in the
// stream's format) into the playback mix. YES when pushed; NO without
// engine, without a mixing object, or for null data or a negative count
// (one log line, no engine call).
- (BOOL)pushAudioMixingStreamData:(void*)data frameNum:(int)frameNum;
@end

#endif  // __OBJC__

// The video object, declared in its own header on the protocols above.
#include "sdk/objc/vexo_dar_evuro.h"

#ifdef __OBJC__

@class NSImage;
@class VexoDAREvuroCanvas;
@class VexoDAREvuroCaptureConfig;
@class VexoDAREvuroDeviceManager;
@class VexoDAREvuroEncoderConfig;
@class VexoDAREvuroPreprocessorConfig;
@class VexoDAREvuroWatermarkConfig;
@class VexoRTCASRConfig;
@class VexoRTCAudioFormat;
@class VexoRTCAudioPropertiesConfig;
@class VexoRTCExpressionDetectConfig;
@class VexoRTCExpressionDetectResult;
@class VexoRTCFaceDetectionResult;
@class VexoRTCHighlightConfig;
@class VexoRTCRecordingConfig;
@class VexoRTCScreenCaptureParam;
@class VexoRTCScreenCaptureSourceInfo;
@class VexoRTCVirtualBackgroundSource;

// The engine kit's forms of the video object's audio, video, effect, frame,
// screen, manager, messaging and service methods. Each behaves as the
// video object's method of the same selector (same conversions, results,
// no-engine results and bridges) over the kit's engine, on the caller's
// thread unless its comment names the engine message queue; bridges the kit
// makes live until its teardown.
@interface VexoRTCEngineKit (Forwarders)
// Starts and stops the audio capture (microphone or external source).
- (void)startAudioCapture;
- (void)stopAudioCapture;
// The audio scenario 1 to 4 (other values pass 0).
- (void)setAudioScenario:(NSInteger)scenario;
// The voice changer and reverberation effects 1 to 5 (other values pass 0).
- (void)setVoiceChangerType:(NSInteger)type;
- (void)setVoiceReverbType:(NSInteger)type;
// The volume of all remote audio played (the engine checks the range).
- (void)setPlaybackVolume:(NSInteger)volume;
// In-ear monitoring on for 1, off for every other value.
- (void)setEarMonitorMode:(NSInteger)mode;
// The in-ear monitoring volume, 0 to 100.
- (void)setEarMonitorVolume:(NSInteger)volume;
// Starts (interval above 0) or stops the audio level reports; a nil config
// stops them.
- (void)enableAudioPropertiesReport:(VexoRTCAudioPropertiesConfig*)config;
// Vocal and instrument balance and playback ducking on or off.
- (void)enableVocalInstrumentBalance:(BOOL)enable;
- (void)enablePlaybackDucking:(BOOL)enable;
// Shifts the local voice by `pitch` semitones.
- (void)setLocalVoicePitch:(NSInteger)pitch;
// All playback muted for 1, unmuted for every other value.
- (void)muteAudioPlayback:(NSInteger)muteState;
// The playback device 2 (earpiece) or 3 (speakerphone): 0, also without
// engine; -1 for any other value, without an engine call.
- (int)setAudioPlaybackDevice:(NSInteger)device;
// The audio route 1 to 5 (headset, earpiece, speakerphone, Bluetooth, USB):
// the engine's result; -1 for other values or without engine.
- (int)setAudioRoute:(NSInteger)route;
// The default audio route 1 to 5, as -setAudioRoute:.
- (int)setDefaultAudioRoute:(NSInteger)route;
// The external sound card mode on or off.
- (void)enableExternalSoundCard:(BOOL)enable;
// Pushes one frame of 16-bit interleaved PCM (`samples` per channel) into
// the external source; the samples are copied. 0 when the engine took it;
// -1 when it refused, for a nil buffer or one shorter than samples x
// channel x 2 octets, or a frame that cannot be made (nothing is read
// then); 0 without engine.
- (int)pushExternalAudioFrame:(VexoRTCAudioFrame*)frame;
// Fills the frame's buffer (samples x channel x 2 octets, written in
// place) with the external renderer's next audio. Results as for the push.
- (int)pullExternalAudioFrame:(VexoRTCAudioFrame*)frame;
// Local stream `streamIndex` (0 main, 1 screen) to `sink` in `pixelFormat`
// (as for the public-stream sink); nil removes the sink. Nothing without
// engine.
- (void)setLocalVideoSink:(NSInteger)streamIndex
                 withSink:(id)sink
          withPixelFormat:(NSInteger)pixelFormat;
// The local main stream to `renderer` (a VexoRTCVideoRenderer): the
// renderer gets shouldInitialize and shouldStart when it answers them; nil
// removes the renderer. 0; -1 without engine (nothing sent then).
- (int)setLocalVideoRenderer:(id)renderer;
// The same; the ids are not used.
- (int)setLocalVideoRenderer:(id)renderer
                   forRoomId:(NSString*)roomId
                   forUserId:(NSString*)userId;
// The remote stream of `streamKey` to `sink`. The room id is the key's when
// not empty, else channelName, else ""; a nil user id is "". Nothing without
// engine.
- (void)setRemoteVideoSink:(VexoRTCRemoteStreamKey*)streamKey
                  withSink:(id)sink
           withPixelFormat:(NSInteger)pixelFormat;
// The main stream of `userId` in `roomId` (nil ids as "") to `renderer`, as
// for the local renderer. 0; -1 without engine.
- (int)setRemoteVideoRenderer:(id)renderer
                    forRoomId:(NSString*)roomId
                    forUserId:(NSString*)userId;
// The same in the room channelName.
- (int)setRemoteVideoRenderer:(id)renderer forUserId:(NSString*)userId;
// Renders the local stream into the canvas's view with its render mode and
// background colour: the engine's result; -1 without engine.
- (int)setLocalVideoCanvas:(NSInteger)streamIndex
                withCanvas:(VexoDAREvuroCanvas*)canvas;
// Changes the local canvas's render mode and background colour (0xRRGGBB).
// 0; -1 without engine.
- (int)updateLocalVideoCanvas:(NSInteger)streamIndex
               withRenderMode:(NSUInteger)renderMode
          withBackgroundColor:(NSUInteger)backgroundColor;
// Changes that remote canvas's render mode and background colour. 0; -1
// without engine.
- (int)updateRemoteStreamVideoCanvas:(NSString*)roomId
                          withUserId:(NSString*)userId
                           withIndex:(NSInteger)streamIndex
                      withRenderMode:(NSUInteger)renderMode
                 withBackgroundColor:(NSUInteger)backgroundColor;
// The capture preference, size and frame rate: the engine's result; -1 for
// a nil config or without engine.
- (int)setVideoCaptureConfig:(VexoDAREvuroCaptureConfig*)config;
// Simulcast on or off: the engine's result; -1 without engine.
- (int)enableSimulcastMode:(BOOL)enable;
// The largest layer of the main video: the engine's result; -1 without
// engine, -2 for a nil config.
- (int)SetMaxVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config;
// The main video's layers, largest first (VexoDAREvuroEncoderConfig
// elements): the engine's result; -1 without engine; -2 for a nil or empty
// array or an element of another class (nothing sent).
- (int)SetVideoEncoderConfig:(NSArray*)configs;
// The screen stream's encoding, as SetMaxVideoEncoderConfig:.
- (int)SetScreenVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config;
// The layers of stream `streamIndex` (VexoDAREvuroSolution elements);
// results as SetVideoEncoderConfig:.
- (int)setVideoEncoderConfig:(NSInteger)streamIndex config:(NSArray*)solutions;
// Starts and stops the camera (or the external source).
- (void)startVideoCapture;
- (void)stopVideoCapture;
// Switches to the camera `cameraId` (0 front, 1 back). 0, also without
// engine.
- (int)switchCamera:(NSInteger)cameraId;
// The orientation of the sent video.
- (void)setVideoOrientation:(NSUInteger)orientation;
// The local mirror type (0 none, 1 preview, 2 preview and sent video). 0,
// also without engine.
- (int)setLocalVideoMirrorType:(NSUInteger)mirrorType;
// Rotation follows the gravity sensor (any non-zero value) or the
// application (0): the engine's result; 0 without engine.
- (int)setVideoRotationMode:(NSUInteger)rotationMode;
// Published video falls back to smaller layers on a weak uplink (any
// non-zero value) or not. 0, also without engine.
- (int)setPublishFallbackOption:(NSUInteger)option;
// How subscribed video falls back: the engine's result; 0 without engine.
- (int)setSubscribeFallbackOption:(NSUInteger)option;
// The engine's beauty effect on or off: its result; 0 without engine.
- (int)enableEffectBeauty:(BOOL)enable;
// The strength of beauty mode 1 or 2 (other modes pass 0, whitening): the
// engine's result; 0 without engine.
- (int)setBeautyIntensity:(NSUInteger)beautyMode withIntensity:(float)intensity;
// The composer effects on or off: the effect layer's result.
- (int)enableVideoEffect:(BOOL)enable;
// The folder of the effect library's algorithm models.
- (void)setVideoEffectAlgoModelPath:(NSString*)path;
// The effect library's model resource finder (a function address of the
// application's); the effect layer has no deleter entry, so `deleter` is
// not passed on. The effect layer's result.
- (int)setVideoEffectAlgoModelResourceFinder:(uintptr_t)finder
                                     deleter:(uintptr_t)deleter;
// Replaces, extends or shrinks the composer node list (NSString paths;
// other elements are left out): the effect layer's result.
- (int)setVideoEffectNodes:(NSArray*)nodes;
- (int)appendVideoEffectNodes:(NSArray*)nodes;
- (int)removeVideoEffectNodes:(NSArray*)nodes;
// Sets `key` of the composer node `node` to `value`.
- (int)updateVideoEffectNode:(NSString*)node
                     nodeKey:(NSString*)key
                   nodeValue:(float)value;
// The colour filter resource (nil or "" removes it) and its strength 0 to 1.
- (int)setVideoEffectColorFilter:(NSString*)resourcePath;
- (int)setVideoEffectColorFilterIntensity:(float)intensity;
// The expression detections the face detection runs.
- (int)setVideoEffectExpressionDetect:(VexoRTCExpressionDetectConfig*)config;
// Prepares the virtual background's matting model from `modelPath`;
// `licensePath` is not used by this effect layer.
- (int)initVirtualBackground:(NSString*)licensePath
                   withModel:(NSString*)modelPath;
// The camera background replaced by the source's colour (sourceType 0) or
// picture (any other sourceType, passed as 1); off again.
- (int)enableVirtualBackground:(VexoRTCVirtualBackgroundSource*)source;
- (int)disableVirtualBackground;
// Camera controls: the camera's result; 0, 0.0 or NO without engine or
// camera control.
- (int)setCameraZoomRatio:(float)zoomRatio;
- (float)getCameraZoomMaxRatio;
- (BOOL)isCameraZoomSupported;
- (BOOL)isCameraTorchSupported;
- (int)setCameraTorch:(NSInteger)torchState;
- (BOOL)isCameraFocusPositionSupported;
- (int)setCameraFocusPosition:(CGPoint)position;
- (BOOL)isCameraExposurePositionSupported;
- (int)setCameraExposurePosition:(CGPoint)position;
- (int)setCameraExposureCompensation:(float)value;
// Face detection results every `interval` ms to `observer` (held weakly as
// faceDetectionDataDelegate; nil turns detection off). The bridge is made
// once and kept. The effect layer's result; 0 without engine, -1 without
// effect interface.
- (int)registerFaceDetectionObserver:(id)observer
                        withInterval:(NSInteger)interval;
// The face detection bridge's calls: each result passed on to
// faceDetectionDataDelegate when it answers the selector; on the effect
// interface's thread.
- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result;
- (void)onExpressionDetectResult:(VexoRTCExpressionDetectResult*)result;
// Sends `message` as SEI with the main (0) or screen (any other index)
// stream, `repeatCount` extra times: the engine's result; 0 without engine.
- (int)sendSEIMessage:(NSInteger)streamIndex
           andMessage:(NSData*)message
       andRepeatCount:(int)repeatCount;
// Local and remote frames to `observer` (held weakly by a new bridge; nil
// removes the observer), asynchronously on the engine message queue. YES;
// NO without engine.
- (BOOL)setVideoFrameObserver:(id)observer;
// Each local frame through `processor` (a VexoRTCVideoProcessor, held
// weakly) in the config's required_pixel_format. 0 when the engine took
// it, -1 when it refused, without engine or engine context, or for a
// processor without config. nil removes the processor.
- (int)registerLocalVideoProcessor:(id)processor
                        withConfig:(VexoDAREvuroPreprocessorConfig*)config;
// Locally encoded frames to `observer` (held weakly; nil removes it),
// asynchronously on the engine message queue.
- (void)registerLocalEncodedVideoFrameObserver:(id)observer;
// Pushes a pixel buffer (32ARGB, 32BGRA, 420v or 420f) into the external
// video source with the time (a timescale of 0 gives time 0 with a
// warning), rotation, extended data and supplementary information. YES
// when the format is accepted, also when the engine then refused the
// frame; NO for other formats or without engine. The crops and the
// timestamp argument are not used.
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time;
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation;
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation
                  extendedData:(NSData*)extendedData
             supplementaryInfo:(NSData*)supplementaryInfo;
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation
                  extendedData:(NSData*)extendedData
             supplementaryInfo:(NSData*)supplementaryInfo
                      cropLeft:(int)cropLeft
                       cropTop:(int)cropTop
                     cropRight:(int)cropRight
                    cropBottom:(int)cropBottom
                     timestame:(int64_t)timestamp;
// Pushes a frame object: for format 8 its dataBuf (strideInPixels x height
// luma rows, then height / 2 chroma rows) is copied into a new 420v pixel
// buffer, released once the engine has the frame; NO for a nil or short
// dataBuf or a size not above 0, nothing read. Other formats push
// textureBuf. Results as the pixel buffer push.
- (BOOL)pushExternalVexoVideoFrame:(VexoDAREvuroFrame*)frame;
// Frames of `method` (0 record, 1 playback, 2 mixed, 3 remote user) in
// `format` (nil: the engine's own rate and channels) to the observer.
- (void)enableAudioFrameCallback:(NSInteger)method
                          format:(VexoRTCAudioFormat*)format;
// Stops them; methods outside 0 to 3 are not passed on.
- (void)disableAudioFrameCallback:(NSInteger)method;
// Audio frames to `observer` (nil removes it). YES; NO without engine (the
// observer is then not stored).
- (BOOL)setAudioFrameObserver:(id<VexoRTCAudioFrameObserver>)observer;
// The local audio through `processor` in `format` (nil: the engine's own).
// YES; NO without engine.
- (BOOL)registerLocalAudioProcessor:(id<VexoRTCAudioProcessor>)processor
                             format:(VexoRTCAudioFormat*)format;
// Recorded, played and remote audio through `processor` for the methods
// enableAudioProcessor:audioFormat: turns on. YES; NO without engine.
- (BOOL)registerAudioProcessor:(id<VexoRTCAudioFrameProcessor>)processor;
// Turns the processing of `method` in `format` on and off.
- (void)enableAudioProcessor:(NSInteger)method
                 audioFormat:(VexoRTCAudioFormat*)format;
- (void)disableAudioProcessor:(NSInteger)method;
// Starts task `taskId` with `transcoding` (kept as transCoding) and
// `observer` for its events. 0 (the engine reports its outcome as an
// event); -1 when no parameter object could be made; 0 without engine.
- (int)startLiveTranscoding:(NSString*)taskId
                transcoding:(VexoRTCLiveTranscoding*)transcoding
                   observer:(id<LiveTranscodingDelegate>)observer;
// Changes the task's settings (kept as transCoding, also nil). 0; -1 for a
// nil transcoding or no parameter object; 0 without engine.
- (int)updateLiveTranscoding:(NSString*)taskId
                 transcoding:(VexoRTCLiveTranscoding*)transcoding;
// Stops the task. 0, also without engine.
- (int)stopLiveTranscoding:(NSString*)taskId;
// The capture extension: its configuration text, start with a bundle id,
// media type changes (0 video, 1 audio, 2 both), and messages (copied).
- (void)setExtensionConfig:(NSString*)config;
- (void)sendScreenCaptureExtensionMessage:(NSData*)message;
- (void)startScreenCapture:(NSInteger)type bundleId:(NSString*)bundleId;
- (void)updateScreenCapture:(NSInteger)type;
// Pushes a screen frame the application captured (rotation in quarter
// turns), stamped with the monotonic clock; `time` is not used. A nil
// buffer does nothing.
- (void)pushScreenCaptureFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(int)rotation;
// The displays and windows that can be captured (VexoRTCScreenCaptureSourceInfo
// with type, id and name), autoreleased; empty when the engine lists none;
// nil without engine.
- (NSMutableArray*)getScreenCaptureSourceList;
// Captures `source` (type 1 window, 2 screen, others 0) with `param`'s
// region (truncated toward zero), cursor state, excluded windows and
// highlight border (nil: whole source, no exclusions, no border): the
// engine's result; 0 without engine.
- (int)startScreenCaptureSourceInfo:(VexoRTCScreenCaptureSourceInfo*)source
                  captureParameters:(VexoRTCScreenCaptureParam*)param;
// Changes the region, highlight border (nil: off), cursor capture (0 on,
// 1 off) and excluded windows (window ids as numbers) of the running
// capture.
- (void)updateScreenCaptureRegion:(CGRect)region;
- (void)updateScreenCaptureHighlightConfig:(VexoRTCHighlightConfig*)config;
- (void)UpdateScreenCaptureMouseCursor:(NSUInteger)captureState;
- (void)UpdateScreenCaptureFilterConfig:(NSArray*)excludedWindows;
// The thumbnail of source `sourceId` of type `sourceType`, at most
// maxWidth by maxHeight, as an NSImage in blue, green, red, alpha order;
// an empty image when the engine has none or hands a frame that is not
// 32-bit or whose stride is below 4 x width (one log line); nil without
// engine.
- (NSImage*)getScreenCaptureSourceThumbnail:(NSUInteger)sourceType
                                   sourceId:(NSInteger)sourceId
                                   maxWidth:(int)maxWidth
                                  maxHeight:(int)maxHeight;
// External (0) or internal (1) screen audio source; the stream (0 main,
// 1 screen) the screen audio is sent with.
- (void)setScreenAudioSourceType:(NSInteger)sourceType;
- (void)setScreenAudioStreamIndex:(NSInteger)streamIndex;
// Pushes one frame of 16-bit PCM into the external screen audio source
// (copied): the engine's result; -1 for a nil buffer, one shorter than
// samples x channel x 2 octets or samples or channels not above 0 (nothing
// pushed); 0 without engine.
- (int)pushScreenAudioFrame:(VexoRTCAudioFrame*)frame;
// The capture volume of stream `streamIndex`.
- (void)setCaptureVolume:(NSInteger)streamIndex volume:(int)volume;
// The wrapper of the engine's audio device, video device or mixing manager,
// made once on the engine message queue and returned again until teardown;
// nil without engine or when the engine hands out no manager (nothing is
// cached then).
- (VexoRTCAudioDeviceManager*)getAudioDeviceManager;
- (VexoDAREvuroDeviceManager*)getVideoDeviceManager;
- (VexoRTCAudioMixingManager*)getAudioMixingManager;
- (void)logout;
- (void)updateLoginToken:(NSString*)token;
// The signature and address of the application server for server messages.
- (void)setServerParams:(NSString*)signature url:(NSString*)url;
// Asks whether user `peerUserId` is logged in.
- (void)getPeerOnlineStatus:(NSString*)peerUserId;
// Sends a text or octets to a logged-in user or to the application server:
// the message id (-1 when the engine refuses at once); 0 without engine.
// `config`: 0 reliable and ordered, 1 unreliable and ordered, 2 unreliable.
- (int64_t)sendUserMessageOutsideRoom:(NSString*)uid
                              message:(NSString*)message
                               config:(NSInteger)config;
- (int64_t)sendUserBinaryMessageOutsideRoom:(NSString*)uid
                                    message:(NSData*)message
                                     config:(NSInteger)config;
- (int64_t)sendServerMessage:(NSString*)message;
- (int64_t)sendServerBinaryMessage:(NSData*)message;
// The built-in cipher `type` (1 to 4 AES variants) with `key` (its UTF-8
// octets; never logged).
- (void)setEncryptType:(NSUInteger)type key:(NSString*)key;
// The application's cipher for every media payload (retained; nil: no
// output); nothing without engine.
- (void)setCustomizeEncryptHandler:(id)handler;
// Runtime parameters as compact JSON (nil sends nothing; a dictionary JSON
// cannot write sends nothing, with one log line).
- (void)setRuntimeParameters:(NSDictionary*)parameters;
// Speech recognition with the config's service account (authorization 0
// or, for any other value, 1); results reach `handler` (retained until the
// next start or the object goes). Nothing without engine. The token and
// secret key are handed on, never logged.
- (void)startASR:(VexoRTCASRConfig*)config handler:(id)handler;
- (void)stopASR;
// Probes the up- and downlink at the expected bitrates (kbit/s): the
// engine's start result (0 started); -1 without engine.
- (NSInteger)startNetworkDetection:(BOOL)uplink
                   uplinkBandwidth:(int)uplinkBandwidth
                          downlink:(BOOL)downlink
                 downlinkBandwidth:(int)downlinkBandwidth;
- (void)stopNetworkDetection;
// Records stream `streamIndex` (0 main, 1 screen) into the config's folder
// as its file type; `type` 0 audio, 1 video, 2 both. The engine's result;
// 0 without engine.
- (int)startFileRecording:(NSInteger)streamIndex
      withRecordingConfig:(VexoRTCRecordingConfig*)config
                     type:(NSInteger)type;
- (void)stopFileRecording:(NSInteger)streamIndex;
// The business id: the engine's result; -1 without engine.
- (int)setBusinessId:(NSString*)businessId;
// Reports a problem (the options of VexoRTCProblemOption elements) with a
// description: the engine's result; -1 without engine.
- (int)feedback:(NSArray*)options desc:(NSString*)desc;
// Connects through the proxies of VexoRTCCloudProxyInfo elements (those
// without an IP are left out; nothing for none); and without them again.
- (void)startCloudProxy:(NSArray*)proxies;
// A watermark image over the sent video of stream `streamIndex` at the
// config's landscape position (the engine's record has one position; nil
// gives zeros), visible in the preview or not. Not available on this
// platform: the engine logs and refuses.
- (void)SetVideoWatermark:(NSInteger)streamIndex
             WithImagePath:(NSString*)imagePath
    WithRTCWatermarkConfig:(VexoDAREvuroWatermarkConfig*)config;
- (void)ClearVideoWatermark:(NSInteger)streamIndex;

// ---- The kit's own forms of some audio and video methods ----

// The recording (microphone) volume, 0 to 400 (100 unchanged); nothing
// without engine.
- (void)setRecordingVolume:(NSInteger)volume;
// The audio profile: 1 to 5 pass unchanged, every other value becomes 0
// (the default); nothing without engine.
- (void)setAudioProfile:(NSInteger)profile;
// Mutes the local audio for state 1; every other state, negative ones
// included, unmutes. Nothing without engine.
- (void)muteLocalAudio:(NSInteger)state;
// External (0: pushExternalAudioFrame, pulled playback) or internal (1:
// the devices) audio source and renderer, as the engine's AudioSourceType
// and AudioRenderType: the engine's result (0 accepted, negative refused);
// 0 without engine. Pushes into an internal source are refused.
- (int)setAudioSourceType:(NSInteger)type;
- (int)setAudioRenderType:(NSInteger)type;
// The engine's current audio route when it is 1 to 5 (unchanged), else -1;
// -1 without engine.
- (NSInteger)getAudioRoute;
// Mutes the local video with the state as given; nothing without engine.
- (void)muteLocalVideo:(NSInteger)state;
// The local mirror mode; always 0 (the engine's answer is not given).
- (int)setLocalVideoMirrorMode:(NSUInteger)mode;
// Background replacement with `mode` and the segmentation model
// `divideModel`; always 0 (the engine's answer is not given).
- (int)replaceBackground:(NSUInteger)mode
         withDivideModel:(NSUInteger)divideModel;
// The main video's source: pushed frames (the external source of
// pushExternalVexoVideoFrame: and the pixel buffer push) for type 0, the
// camera (the internal source) for every other type, as the engine's
// VideoSourceType 0 and 1. The two selectors reach the same engine setting;
// the engine applies it on its worker thread. While the camera is selected
// the pushes return NO. Nothing without engine.
- (void)setVideoInputType:(NSInteger)type;
- (void)setVideoSourceType:(NSInteger)type;
// The main video's layers (VexoDAREvuroSolution elements, largest first):
// the engine's result; -2 for a nil or empty array or an element of
// another class (no engine call); -1 without engine.
- (int)setVideoEncoderConfig:(NSArray*)solutions;
// Metadata on outgoing frames from `observer`, and metadata of incoming
// frames to it (held weakly; nil detaches). Runs on the engine message
// queue (inline when on it); the kit's one metadata bridge is made at the
// first non-nil observer and kept. YES; NO without engine.
- (BOOL)setMediaMetadataObserver:(id)observer;
// The metadata bridge's calls: the metadata of the frame at `timestamp`
// (ms) from mediaMetadataDataDelegate, asked with the time in seconds (nil
// without a delegate that answers), and received frame metadata passed on
// to it with the time in seconds. On the engine's media thread.
- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp;
- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp;
// Starts (enable YES) capturing the screen within `rect` with the settings
// of `param` (nil: zero size, rate and bitrate, mouse cursor captured):
// the engine's result. Disabling stops the screen capture: 0. 0 without
// engine.
- (int)setScreenCapture:(BOOL)enable
                   Rect:(CGRect)rect
     screenCaptureParam:(VexoRTCScreenCaptureParam*)param;
// Unpublishes the screen stream of the current room and stops the screen
// capture; nothing without engine.
- (void)stopScreenCapture;
// Logs in to the messaging service outside rooms as `uid` with `token`
// (never logged): the engine's answer (0 started, negative refused; the
// result arrives as rtcEngine:onLoginResult:...); -1 without engine or for
// a nil token or user id (no engine call).
- (NSInteger)login:(NSString*)token uid:(NSString*)uid;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_
