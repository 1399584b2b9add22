// The Objective-C API of the framework for applications: the engine kit
// VexoRTCEngineKit, its delegate protocol and the value classes its methods
// take. Self-contained: it needs only Foundation (GNUstep base on GCC's
// Objective-C runtime) and compiles as Objective-C and Objective-C++ with
// the flags of the CMake target CorvaneRTC::ObjC or of the pkg-config
// package CorvaneRTC-ObjC (-fobjc-runtime=gcc -fconstant-string-class=
// NSConstantString -fobjc-exceptions and GNUstep's defines and headers).
//
// Memory: this runtime has no automatic reference counting. Objects of
// alloc/init and copy are the caller's (release them); everything else a
// method returns is autoreleased or owned by the kit. Threads that are not
// the main thread and not started by NSThread need an NSAutoreleasePool
// around calls that return objects.
//
// Threads: every method may be called from any thread unless its comment
// says otherwise. Delegate methods arrive on the engine's callback thread
// ("rtc_callback_queue"), one at a time, never on the caller's thread; the
// kit holds its delegate weakly (set it to nil, or destroy the engine,
// before the delegate goes away).
//
// The classes are the framework's own: do not subclass them (their instance
// layout is not part of this header).
#ifndef VEXORTC_OBJC_VEXORTCENGINEKIT_H_
#define VEXORTC_OBJC_VEXORTCENGINEKIT_H_

#import <Foundation/Foundation.h>

#include <stdint.h>

@class VexoRTCEngineKit;
@class VexoRTCRoomStats;

// A user of a room: id (1 to 128 of A-Z a-z 0-9 - . @ _) and optional extra
// text the other users see.
@interface VexoRTCUserInfo : NSObject {
  NSString* _userId;
  NSString* _extraInfo;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* extraInfo;
@end

// One frame of 16-bit interleaved PCM: `samples` per channel, `channel`
// channels (1 or 2) at `sampleRate` Hz; `buffer` holds samples x channel x 2
// octets.
@interface VexoRTCAudioFrame : NSObject {
  NSData* _buffer;
  int32_t _samples;
  NSInteger _channel;
  NSInteger _sampleRate;
}
@property(nonatomic, retain) NSData* buffer;
@property(nonatomic, assign) int32_t samples;
@property(nonatomic, assign) NSInteger channel;
@property(nonatomic, assign) NSInteger sampleRate;
@end

// The engine kit's events. All optional; each arrives on the engine's
// callback thread with the kit first.
@protocol VexoRTCEngineDelegate <NSObject>
@optional
// A warning or error code of the engine (the application guide's error
// table says what each means).
- (void)rtcEngine:(VexoRTCEngineKit*)engine onWarning:(NSInteger)warningCode;
- (void)rtcEngine:(VexoRTCEngineKit*)engine onError:(NSInteger)errorCode;
// The connection to the service: 1 disconnected, 2 connecting, 3 connected,
// 4 reconnecting, 5 reconnected, 6 lost, 7 failed.
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    connectionChangedToState:(NSInteger)state;
// The room's state for the local user `uid`: 0 joined, a negative code a
// failure or a removal (the application guide's error table).
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onRoomStateChanged:(NSString*)roomId
               withUid:(NSString*)uid
                 state:(NSInteger)state
             extraInfo:(NSString*)extraInfo;
// Another user joined `elapsed` ms after the local join, or left.
- (void)rtcEngine:(VexoRTCEngineKit*)engine
     onUserJoined:(VexoRTCUserInfo*)userInfo
          elapsed:(NSInteger)elapsed;
- (void)rtcEngine:(VexoRTCEngineKit*)engine
      onUserLeave:(NSString*)uid
           reason:(NSUInteger)reason;
// The room was left (after -leaveRoom); `stats` is the kit's.
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onLeaveRoomWithStats:(VexoRTCRoomStats*)stats;
@end

// The public methods of VexoRTCEngineKit (the class adopts them; a test of
// the framework checks that the class implements each with these types).
@protocol VexoRTCEngineKitMethods
// The framework's version text, as getSDKVersion.
+ (NSString*)getSdkVersion;
// Process-wide engine parameters as JSON text (the application guide's
// parameter table), as setParameters: 0 accepted, negative refused; -1 for
// nil. Given before an engine is made they apply to it.
+ (int)setParameters:(NSString*)parameters;
// The text of an error or warning code; never nil.
+ (NSString*)getErrorDescription:(NSInteger)code;
// The shared kit, made (with nil parameters) when none exists; `delegate`
// receives its events from now on. Not retained for the caller.
+ (VexoRTCEngineKit*)sharedEngineWithAppId:(NSString*)appId
                                  delegate:(id<VexoRTCEngineDelegate>)delegate;
// Tears the shared kit down; 0, or -1 (one log line, nothing done) when
// called inside one of its delegate calls.
+ (int)destroy;

// A private kit with its own engine. `parameters`: the engine parameters
// (for example @{@"config_hosts" : @[ @"host:port" ], @"access_hosts" :
// @[ @"host:port" ]}), nil for none. Without an engine (nil app id) the
// kit's methods give their no-engine results. The caller owns the kit.
- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoRTCEngineDelegate>)delegate
                   parameters:(NSDictionary*)parameters;
// The delegate, held weakly; set on the calling thread.
- (id<VexoRTCEngineDelegate>)delegate;
- (void)setDelegate:(id<VexoRTCEngineDelegate>)delegate;
// A token the local test service accepts for the three ids (autoreleased).
- (NSString*)getDefaultTokenWithAppid:(NSString*)appid
                          ChannelName:(NSString*)channelName
                               UserID:(NSString*)userId;
// Joins `roomId` as `userInfo` with room profile `profile` (0 for calls).
// -1 for a nil token or room id; 0 otherwise, also when the engine refuses
// the ids (one log line, no join); the outcome arrives as
// rtcEngine:onRoomStateChanged:withUid:state:extraInfo:.
- (int)joinRoomByKey:(NSString*)token
              roomId:(NSString*)roomId
         roomProfile:(NSInteger)profile
            userInfo:(VexoRTCUserInfo*)userInfo;
// Leaves the room; 0. rtcEngine:onLeaveRoomWithStats: follows.
- (int)leaveRoom;
// Publishes the local audio and video (YES; NO without engine).
- (BOOL)publish;
// 0 external (the application pushes with -pushExternalAudioFrame: and
// pulls playback with -pullExternalAudioFrame:) or 1 internal (the
// devices), for the source and the renderer: 0 accepted, negative refused.
- (int)setAudioSourceType:(NSInteger)type;
- (int)setAudioRenderType:(NSInteger)type;
// One 10 ms frame into the external source (the samples are copied): 0
// taken, -1 refused (the source is not external, a short or nil buffer).
- (int)pushExternalAudioFrame:(VexoRTCAudioFrame*)frame;
// Fills `frame`'s buffer (samples x channel x 2 octets) with the next 10 ms
// of the external renderer: 0 filled, -1 refused.
- (int)pullExternalAudioFrame:(VexoRTCAudioFrame*)frame;
// The interval of the delegate's volume reports in ms: 0 or less turns
// them off, 1 to 99 is raised to 100 (as the C++ engine's
// setAudioVolumeIndicationInterval).
- (void)setAudioVolumeIndicationInterval:(NSInteger)interval;
// Destroys the kit's engine: 0 done (also without one); -1 (one log line,
// the engine stays) when called inside one of the kit's delegate calls, as
// the teardown waits for that thread. The kit itself is released by its
// owner afterwards.
- (int)destroyEngine;
@end

// The engine kit over one engine of the framework; see the methods above.
@interface VexoRTCEngineKit : NSObject <VexoRTCEngineKitMethods>
@end

#endif  // VEXORTC_OBJC_VEXORTCENGINEKIT_H_
