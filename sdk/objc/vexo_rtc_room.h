// VexoRTCRoom, the Objective-C face of one engine room (IRTCRoom): joining
// and leaving, publishing and subscribing, messages, stream forwarding to
// other rooms, cloud rendering and the room's range and spatial audio.
//
// The room object owns its IRTCRoom (ended by -destroy) and the room event
// bridge (VexoRtcRoomEventHandler) it installs at init; the bridge sends the
// room's events to the room object, which passes each on to its delegate
// (held weakly). Every method but -destroy and -setRtcRoomDelegate: runs on
// the caller's thread and calls the engine room there; the engine room posts
// its work to the engine's worker queue itself. -destroy runs synchronously
// on the engine message queue ("VexoRtcEngineMsgQueue"). Once the room has
// ended every method returns its no-room value (given per method) and calls
// nothing.
#ifndef SDK_OBJC_VEXO_RTC_ROOM_H_
#define SDK_OBJC_VEXO_RTC_ROOM_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {
class VexoRtcRoomEventHandler;
}  // namespace vexo

@interface VexoRTCRoom : NSObject <VexoRTCRoomDelegate> {
  vexortc::IRTCRoom* _rtcRoom;
  vexortc::ITranscoderObserver* _transcoderObserver;
  vexo::VexoRtcRoomEventHandler* _vexoRtcRoomEventHandler;
  vexo::ObjcWeakSlot<id>* _delegate;
  NSString* _roomId;
  NSInteger _nowClientRole;
  VexoRTCLiveTranscoding* _transCoding;
  VexoRTCPublicStreaming* _publicStreaming;
  vexo::ObjcWeakSlot<id>* _engine;
  VexoRTCRangeAudio* _rangeAudio;
  VexoRTCSpatialAudio* _spatialAudio;
}

// Keeps `rtcRoom` (ended by -destroy) and `roomId`, makes the event bridge
// with the new object as its target and room, and installs it on the room.
// A null `rtcRoom` gives a room object that has ended already. nil only
// when the superclass initialiser fails. The video object calls it on the
// engine message queue.
- (instancetype)initWithRtcRoom:(vexortc::IRTCRoom*)rtcRoom
                         roomId:(NSString*)roomId;

// The application's room delegate, held weakly (nil once it went); the
// setter stores it at once, on the calling thread.
@property(nonatomic, assign) id<VexoRTCRoomDelegate> delegate;
// The room id given at init.
@property(nonatomic, retain) NSString* roomId;
// The stored client role; nothing reads it but -clientRole.
@property(nonatomic, assign) NSInteger nowClientRole;
// Stored values; nothing in the room reads them.
@property(nonatomic, retain) VexoRTCLiveTranscoding* transCoding;
@property(nonatomic, retain) VexoRTCPublicStreaming* publicStreaming;
// The owner the room tells of its end (a VexoRTCEngineKit or a
// VexoDAREvuro), held weakly; nil when none was recorded or it went.
@property(nonatomic, assign) id engine;
// The wrappers -getRangeAudio and -getSpatialAudio made (nil before).
@property(nonatomic, retain) VexoRTCRangeAudio* rangeAudio;
@property(nonatomic, retain) VexoRTCSpatialAudio* spatialAudio;

// Records `engine` as the owner when it is a VexoRTCEngineKit or a
// VexoDAREvuro (held weakly); nil and other objects are ignored.
- (void)setEngine:(id)engine;
// Ends the room: synchronously on the engine message queue (inline when
// called on it) runs -destroyResource. A second call does nothing.
- (void)destroy;
// Stores the delegate (weakly) asynchronously on the engine message queue
// (inline when called on it); events before that find the previous one.
- (void)setRtcRoomDelegate:(id<VexoRTCRoomDelegate>)delegate;
// The room id given at init.
- (NSString*)getRoomId;

// Starts joining the room with `token` as `userInfo` (userId, extraInfo)
// with the profile, the three automatic flags and the wanted remote video
// of `roomConfig` (the remote video only when its width and height are both
// at least 1, else all zero; a nil config joins with zeros). Returns the
// engine's result: 0 started, -1 invalid user or room id, -2 refused; -3
// when the room has ended. The outcome arrives as
// rtcRoom:onRoomStateChanged:withUid:state:extraInfo:.
- (int)joinRoomByToken:(NSString*)token
              userInfo:(VexoRTCUserInfo*)userInfo
            roomConfig:(VexoRTCRoomConfig*)roomConfig;
// Whether the other users see this user; YES once handed over, NO when the
// room has ended.
- (BOOL)setUserVisibility:(BOOL)enable;
// The stored client role (nowClientRole).
- (NSInteger)clientRole;
// Plays this user's video in sync with the audio of `audioUserId` (nil or
// empty ends the sync); YES once handed over, NO when the room has ended.
- (BOOL)setMultiDeviceAVSync:(NSString*)audioUserId;
// Leaves the room (rtcRoom:onLeaveRoomWithStats: follows); always 0.
- (int)leaveRoom;
// Hands the service a new token; always 0.
- (int)renewToken:(NSString*)token;
// The frame rate and size wanted of `userId`'s main stream (nil: zeros);
// always 0.
- (int)setRemoteVideoConfig:(NSString*)userId
          remoteVideoConfig:(VexoRTCRemoteVideoConfig*)remoteVideoConfig;
// Publishes / unpublishes the `type` media (1 audio, 2 video, 3 both) of the
// local main or screen stream; always 0.
- (int)publishStream:(NSUInteger)type;
- (int)unpublishStream:(NSUInteger)type;
- (int)publishScreen:(NSUInteger)type;
- (int)unpublishScreen:(NSUInteger)type;
// Subscribes `userId`'s main (stream type 0) or screen (any other value)
// stream with the media `mediaType` (1, 2 or 3; other values ask for none,
// 0) and the video index and priority of `videoConfig` (nil: 0 and 0).
- (void)subscribeUserStream:(NSString*)userId
                 streamType:(NSInteger)streamType
                  mediaType:(NSInteger)mediaType
                videoConfig:(VexoRTCSubscribeVideoConfig*)videoConfig;
// Subscribes / unsubscribes the `type` media of `userId`'s main stream.
- (void)subscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type;
- (void)unSubscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type;
// The same for `userId`'s screen stream.
- (void)subscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type;
- (void)unSubscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type;
// Stops / resumes receiving the media of every subscribed stream: 0 audio,
// 1 video, 2 both (any other value counts as 2).
- (void)pauseAllSubscribedStream:(NSInteger)mediaType;
- (void)resumeAllSubscribedStream:(NSInteger)mediaType;
// Whether automatic subscription also takes this user's own streams
// published from another device.
- (void)enableSubscribeSelf:(BOOL)enable;
// Messages: each returns the engine's message id (the outcome arrives with
// it as rtcRoom:onUserMessageSendResult:error: or
// rtcRoom:onRoomMessageSendResult:error:), 0 when the room has ended. The
// binary forms return -1 for data longer than 2^31 - 1 bytes. `config`: 0
// reliable ordered, 1 unreliable ordered, 2 unreliable unordered.
- (int64_t)sendUserMessage:(NSString*)userId
                   message:(NSString*)message
                    config:(NSInteger)config;
- (int64_t)sendUserBinaryMessage:(NSString*)userId
                         message:(NSData*)message
                          config:(NSInteger)config;
- (int64_t)sendRoomMessage:(NSString*)message;
- (int64_t)sendRoomBinaryMessage:(NSData*)message;
// Forwards the published streams to the rooms of `configurations`
// (ForwardStreamConfiguration each: token first, then room id, in array
// order; an element of another class or a nil text gives a null text, which
// the engine skips). The engine's result (0 posted); -1 for a nil or empty
// array without a call; 0 when the room has ended. States arrive as
// rtcRoom:onForwardStreamStateChanged:.
- (int)startForwardStreamToRooms:(NSArray*)configurations;
// Replaces the destinations, as -startForwardStreamToRooms:.
- (int)updateForwardStreamToRooms:(NSArray*)configurations;
// Ends, pauses or resumes forwarding to every destination room.
- (void)stopForwardStreamToRooms;
- (void)pauseForwardStreamToAllRooms;
- (void)resumeForwardStreamToAllRooms;
// The room's range / spatial audio wrapper, made on the first call that
// finds the engine's interface and returned again afterwards; nil when the
// engine has none (asked again next time) or the room has ended. Ending the
// room detaches the wrappers: their methods then return their no-interface
// values.
- (VexoRTCRangeAudio*)getRangeAudio;
- (VexoRTCSpatialAudio*)getSpatialAudio;
// Hands the service the cloud rendering description `renderMeta` (action
// "started" / "changed"); 0 handed over, -1 for a nil `renderMeta`, 0 when
// the room has ended.
- (int)enableCloudRending:(NSString*)renderMeta;
- (int)updateCloudRending:(NSString*)renderMeta;
// Stops cloud rendering (action "stopped"); always 0.
- (int)disableCloudRending;
// Ends the room now, on the calling thread: tells the owner with
// destroyRtcRoom: (and forgets it), detaches the range and spatial audio
// wrappers, destroys the engine room (no event arrives afterwards), then
// deletes the bridge. The room stays alive until it returns, also when the
// owner let go of its last reference. A second call does nothing.
- (void)destroyResource;
// The owner's teardown: as -destroyResource without telling the owner,
// which is forgotten.
- (void)destroyResourceInternal;

// The transcoding document of `transcoding` with `action` as compact UTF-8
// JSON; nil for a nil transcoding or one with non-JSON advancedConfig or
// authInfo.
- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action;
// The room's public-stream document of `streaming` with `action`: bitrates
// in kbps, both mode keys always, no "roomId" key without a room id; nil for
// a nil streaming.
- (NSData*)getStreamJsonStr:(VexoRTCPublicStreaming*)streaming
                     Action:(NSString*)action;
// The cloud-render document of the rendering information `info` with
// `action` ("started", "changed", "stopped"); nil for a nil info.
- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action;

// The forwarded room selectors: each one, when the delegate implements
// the same selector, sends it to the delegate with the same arguments,
// synchronously on the calling thread (the engine's callback thread).
VEXO_RTC_ROOM_FORWARDED_METHODS(VEXO_RTC_DELEGATE_DECLARE)
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ROOM_H_
