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

#include <mutex>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "sdk/objc/vexo_rtc_transcoder_param_filler.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
class VexoDarEvuroEventHandler;
class VexoRtcEngineEventHandler;
class VexoRtcInternalEventHandler;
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
// request makes a new kit and a new engine.
+ (void)destroy;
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
// Nothing without an engine. The shared engine kit runs +destroy; any
// other kit runs -destroyResource synchronously on the engine message
// queue.
- (void)destroyEngine;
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
// channelName take the user id and room id first, whatever follows. The
// engine's result (0 started, negative refused); -1 for a nil token or room
// id (no engine call); 0 without engine. The token is never logged or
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

#endif  // SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_
