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

// The older engine class. Its event bridge sends every engine event to the
// kit's forwarding methods (or, after setClientProperty:, straight to the
// application's delegate), on the engine's callback thread. Creation,
// client property, leave, internal delegate and teardown run on the engine
// message queue ("VexoRtcEngineMsgQueue").
@interface VexoRTCEngineKit : NSObject <VexoRTCFacadeFrameDelegates,
                                        VexoRTCEngineDelegate,
                                        VexoRTCMonitorDelegateOwner> {
  vexortc::IRtcEngine* _engine;
  vexo::VexoRtcEngineEventHandler* _vexoRtcEngineEventHandler;
  vexo::VexoRtcInternalEventHandler* _internalEventHandler;
  vexo::ObjcWeakSlot<id>* _delegateSlot;
  vexo::ObjcWeakSlot<id>* _monitorDelegateSlot;
  std::mutex* _leaveBlockMutex;
  VexoRTCLeaveChannelBlock _leaveChannelBlock;
  VexoRTCLiveTranscoding* _transCoding;
}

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

// The application's delegate and monitor delegate, held weakly (nil when
// unset or gone); the setters store at once, on the calling thread.
@property(nonatomic, assign) id<VexoRTCEngineDelegate> delegate;
@property(nonatomic, assign) id<VexoRTCMonitorDelegate> monitorDelegate;
// The pending leave block (copied), nil when no leave is pending.
@property(nonatomic, copy) VexoRTCLeaveChannelBlock leaveChannelBlock;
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
// an engine nothing happens.
- (void)leaveRoom:(VexoRTCLeaveChannelBlock)block;
// Called before a leave and at teardown; does nothing.
- (void)willLeaveRoom;
// Internal events to `delegate` (held weakly) through a new bridge
// installed on the engine; the previous bridge is deleted once the
// engine's swap returned. nil removes the bridge from the engine first and
// then deletes it. Synchronously on the engine message queue.
- (void)setInternalEventDelegate:(id)delegate;
// Destroys the engine, then deletes the bridges, then clears the leave
// block; synchronously on the engine message queue. Later calls do nothing.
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
- (void)destroyResource;
@end

#endif  // __OBJC__

// The video object, declared in its own header on the protocols above.
#include "sdk/objc/vexo_dar_evuro.h"

#endif  // SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_
