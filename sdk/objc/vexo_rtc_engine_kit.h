// The Objective-C facades of the two engines, in the least form the
// bridges need: VexoRTCEngineKit (over the engine of createGameRtcEngine)
// and VexoDAREvuro (over the DAREvuro engine). Both carry the audio frame
// delegate properties with their forwarding methods and the live-
// transcoding delegate routing; the bridges call these methods on engine
// threads. Engine creation, registration and teardown come with the
// classes' own work.
#ifndef SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_
#define SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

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

@interface VexoRTCEngineKit : NSObject <VexoRTCFacadeFrameDelegates>
@end

@interface VexoDAREvuro : NSObject <VexoRTCFacadeFrameDelegates>
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ENGINE_KIT_H_
