#include "sdk/objc/vexo_rtc_room.h"

#include <climits>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_room_event_handler.h"
#include "sdk/objc/vexo_rtc_room_stream_forwarding.h"

// One forwarding method: the delegate, loaded once for the call, gets the
// same selector and arguments when it implements it.
#define VEXO_RTC_ROOM_FORWARD(declaration, selector_words, message) \
  -(void)VEXO_RTC_DELEGATE_UNWRAP declaration {                     \
    id<VexoRTCRoomDelegate> delegate = [self delegate];             \
    if ([delegate respondsToSelector:@selector(selector_words)])    \
      [delegate VEXO_RTC_DELEGATE_UNWRAP message];                  \
  }

namespace vexo {
namespace {

// The owners a room records: the two engine facades. Looked up by name, so
// the room does not depend on the facades' headers (they include this one).
bool IsRoomOwner(id object) {
  static Class engine_kit = NSClassFromString(@"VexoRTCEngineKit");
  static Class dar_evuro = NSClassFromString(@"VexoDAREvuro");
  return (engine_kit && [object isKindOfClass:engine_kit]) ||
         (dar_evuro && [object isKindOfClass:dar_evuro]);
}

// Media types of a subscription: 1 audio, 2 video, 3 both; others none.
vexortc::MediaStreamType SubscribeMediaType(NSInteger media_type) {
  const bool known = media_type >= 1 && media_type <= 3;
  return static_cast<vexortc::MediaStreamType>(known ? media_type : 0);
}

// Media of pause / resume: 0 audio, 1 video, 2 both; others both.
vexortc::PauseResumeMediaType PauseResumeMedia(NSInteger media_type) {
  const bool known = media_type >= 0 && media_type <= 2;
  return static_cast<vexortc::PauseResumeMediaType>(known ? media_type : 2);
}

vexortc::MediaStreamType PublishMediaType(NSUInteger type) {
  return static_cast<vexortc::MediaStreamType>(static_cast<int32_t>(type));
}

// The engine's room configuration of `config`: zeros where nothing is
// given; the remote video only with a width and a height of at least 1.
vexortc::RoomConfig JoinRoomConfig(VexoRTCRoomConfig* config) {
  vexortc::RoomConfig record;
  record.room_profile_type = static_cast<vexortc::RoomProfileType>(
      static_cast<int32_t>(config.profile));
  record.is_auto_publish = config.isAutoPublish ? true : false;
  record.is_auto_subscribe_audio = config.isAutoSubscribeAudio ? true : false;
  record.is_auto_subscribe_video = config.isAutoSubscribeVideo ? true : false;
  VexoRTCRemoteVideoConfig* remote = config.remoteVideoConfig;
  if (remote.width >= 1 && remote.height >= 1) {
    record.remote_video_config.resolution_width = remote.width;
    record.remote_video_config.resolution_height = remote.height;
    record.remote_video_config.framerate = remote.framerate;
  }
  return record;
}

// The length of `data` for the engine's 32-bit length, or -1 (one error
// line) when it does not fit.
int BinaryMessageLength(NSData* data, const char* operation) {
  const NSUInteger length = [data length];
  if (length > static_cast<NSUInteger>(INT_MAX)) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << operation << ": refused a message of " << length << " bytes";
    return -1;
  }
  return static_cast<int>(length);
}

}  // namespace
}  // namespace vexo

@implementation VexoRTCRoom

@synthesize roomId = _roomId;
@synthesize nowClientRole = _nowClientRole;
@synthesize transCoding = _transCoding;
@synthesize publicStreaming = _publicStreaming;
@synthesize rangeAudio = _rangeAudio;
@synthesize spatialAudio = _spatialAudio;

- (instancetype)initWithRtcRoom:(vexortc::IRTCRoom*)rtcRoom
                         roomId:(NSString*)roomId {
  if (!(self = [super init]))
    return nil;
  _delegate = new vexo::ObjcWeakSlot<id>();
  _engine = new vexo::ObjcWeakSlot<id>();
  _roomId = [roomId retain];
  _rtcRoom = rtcRoom;
  _vexoRtcRoomEventHandler = new vexo::VexoRtcRoomEventHandler(self, self);
  if (_rtcRoom)
    _rtcRoom->setRtcRoomEventHandler(_vexoRtcRoomEventHandler);
  return self;
}

- (id<VexoRTCRoomDelegate>)delegate {
  return [_delegate->LoadRetained() autorelease];
}

- (void)setDelegate:(id<VexoRTCRoomDelegate>)delegate {
  _delegate->Store(delegate);
}

- (void)setRtcRoomDelegate:(id<VexoRTCRoomDelegate>)delegate {
  // The block keeps the room and the delegate alive until it ran.
  vexo::ObjcRetained room(self);
  vexo::ObjcRetained held(delegate);
  vexo::RunOnEngineMsgQueue(
      ^{
        [room.get() setDelegate:held.get()];
      },
      false);
}

- (id)engine {
  return [_engine->LoadRetained() autorelease];
}

- (void)setEngine:(id)engine {
  if (engine && vexo::IsRoomOwner(engine))
    _engine->Store(engine);
}

- (NSString*)getRoomId {
  return _roomId;
}

- (NSInteger)clientRole {
  return _nowClientRole;
}

- (int)joinRoomByToken:(NSString*)token
              userInfo:(VexoRTCUserInfo*)userInfo
            roomConfig:(VexoRTCRoomConfig*)roomConfig {
  if (!_rtcRoom)
    return -3;
  vexortc::UserInfo user;
  user.uid = [userInfo.userId UTF8String];
  user.extra_info = [userInfo.extraInfo UTF8String];
  return _rtcRoom->joinRoom([token UTF8String], user,
                            vexo::JoinRoomConfig(roomConfig));
}

- (BOOL)setUserVisibility:(BOOL)enable {
  if (!_rtcRoom)
    return NO;
  _rtcRoom->setUserVisibility(enable ? true : false);
  return YES;
}

- (BOOL)setMultiDeviceAVSync:(NSString*)audioUserId {
  if (!_rtcRoom)
    return NO;
  _rtcRoom->setMultiDeviceAVSync([audioUserId UTF8String]);
  return YES;
}

- (int)leaveRoom {
  if (_rtcRoom)
    _rtcRoom->leaveRoom();
  return 0;
}

- (int)renewToken:(NSString*)token {
  if (_rtcRoom)
    _rtcRoom->updateToken([token UTF8String]);
  return 0;
}

- (int)setRemoteVideoConfig:(NSString*)userId
          remoteVideoConfig:(VexoRTCRemoteVideoConfig*)remoteVideoConfig {
  if (!_rtcRoom)
    return 0;
  vexortc::RemoteVideoConfig record;
  record.framerate = remoteVideoConfig.framerate;
  record.resolution_width = remoteVideoConfig.width;
  record.resolution_height = remoteVideoConfig.height;
  _rtcRoom->setRemoteVideoConfig([userId UTF8String], record);
  return 0;
}

- (int)publishStream:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->publishStream(vexo::PublishMediaType(type));
  return 0;
}

- (int)unpublishStream:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->unpublishStream(vexo::PublishMediaType(type));
  return 0;
}

- (int)publishScreen:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->publishScreen(vexo::PublishMediaType(type));
  return 0;
}

- (int)unpublishScreen:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->unpublishScreen(vexo::PublishMediaType(type));
  return 0;
}

- (void)subscribeUserStream:(NSString*)userId
                 streamType:(NSInteger)streamType
                  mediaType:(NSInteger)mediaType
                videoConfig:(VexoRTCSubscribeVideoConfig*)videoConfig {
  if (!_rtcRoom)
    return;
  vexortc::SubscribeVideoConfig video;
  video.video_index = static_cast<int>(videoConfig.videoIndex);
  video.priority = static_cast<int>(videoConfig.priority);
  _rtcRoom->subscribeUserStream(
      [userId UTF8String],
      streamType != 0 ? vexortc::kStreamTypeScreen : vexortc::kStreamTypeMain,
      vexo::SubscribeMediaType(mediaType), video);
}

- (void)subscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->subscribeStream([userId UTF8String],
                              vexo::PublishMediaType(type));
}

- (void)unSubscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->unsubscribeStream([userId UTF8String],
                                vexo::PublishMediaType(type));
}

- (void)subscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->subscribeScreen([userId UTF8String],
                              vexo::PublishMediaType(type));
}

- (void)unSubscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcRoom)
    _rtcRoom->unsubscribeScreen([userId UTF8String],
                                vexo::PublishMediaType(type));
}

- (void)pauseAllSubscribedStream:(NSInteger)mediaType {
  if (_rtcRoom)
    _rtcRoom->pauseAllSubscribedStream(vexo::PauseResumeMedia(mediaType));
}

- (void)resumeAllSubscribedStream:(NSInteger)mediaType {
  if (_rtcRoom)
    _rtcRoom->resumeAllSubscribedStream(vexo::PauseResumeMedia(mediaType));
}

- (void)enableSubscribeSelf:(BOOL)enable {
  if (_rtcRoom)
    _rtcRoom->enableSubscribeLocalStream(enable ? true : false);
}

- (int64_t)sendUserMessage:(NSString*)userId
                   message:(NSString*)message
                    config:(NSInteger)config {
  if (!_rtcRoom)
    return 0;
  return _rtcRoom->sendUserMessage(
      [userId UTF8String], [message UTF8String],
      static_cast<vexortc::MessageConfig>(static_cast<int32_t>(config)));
}

- (int64_t)sendUserBinaryMessage:(NSString*)userId
                         message:(NSData*)message
                          config:(NSInteger)config {
  if (!_rtcRoom)
    return 0;
  const int length =
      vexo::BinaryMessageLength(message, "sendUserBinaryMessage");
  if (length < 0)
    return -1;
  return _rtcRoom->sendUserBinaryMessage(
      [userId UTF8String], length, static_cast<const uint8_t*>([message bytes]),
      static_cast<vexortc::MessageConfig>(static_cast<int32_t>(config)));
}

- (int64_t)sendRoomMessage:(NSString*)message {
  if (!_rtcRoom)
    return 0;
  return _rtcRoom->sendRoomMessage([message UTF8String]);
}

- (int64_t)sendRoomBinaryMessage:(NSData*)message {
  if (!_rtcRoom)
    return 0;
  const int length =
      vexo::BinaryMessageLength(message, "sendRoomBinaryMessage");
  if (length < 0)
    return -1;
  return _rtcRoom->sendRoomBinaryMessage(
      length, static_cast<const uint8_t*>([message bytes]));
}

- (int)startForwardStreamToRooms:(NSArray*)configurations {
  if (!_rtcRoom)
    return 0;
  vexo::ForwardStreamDestinations destinations(configurations);
  if (destinations.empty())
    return -1;
  return _rtcRoom->startForwardStreamToRooms(destinations.configuration());
}

- (int)updateForwardStreamToRooms:(NSArray*)configurations {
  if (!_rtcRoom)
    return 0;
  vexo::ForwardStreamDestinations destinations(configurations);
  if (destinations.empty())
    return -1;
  return _rtcRoom->updateForwardStreamToRooms(destinations.configuration());
}

- (void)stopForwardStreamToRooms {
  if (_rtcRoom)
    _rtcRoom->stopForwardStreamToRooms();
}

- (void)pauseForwardStreamToAllRooms {
  if (_rtcRoom)
    _rtcRoom->pauseForwardStreamToAllRooms();
}

- (void)resumeForwardStreamToAllRooms {
  if (_rtcRoom)
    _rtcRoom->resumeForwardStreamToAllRooms();
}

- (VexoRTCRangeAudio*)getRangeAudio {
  if (!_rtcRoom)
    return nil;
  if (!_rangeAudio) {
    vexortc::IRangeAudio* range_audio = _rtcRoom->getRangeAudio();
    if (!range_audio)
      return nil;
    _rangeAudio = [[VexoRTCRangeAudio alloc] initWithRangeAudio:range_audio];
  }
  return _rangeAudio;
}

- (VexoRTCSpatialAudio*)getSpatialAudio {
  if (!_rtcRoom)
    return nil;
  if (!_spatialAudio) {
    vexortc::ISpatialAudio* spatial_audio = _rtcRoom->getSpatialAudio();
    if (!spatial_audio)
      return nil;
    _spatialAudio =
        [[VexoRTCSpatialAudio alloc] initWithSpatialAudio:spatial_audio];
  }
  return _spatialAudio;
}

// Hands the cloud-render document of `renderMeta` with `action` to the
// engine room: 0, or -1 when no document could be made.
- (int)sendCloudRenderMeta:(NSString*)renderMeta action:(NSString*)action {
  if (!_rtcRoom)
    return 0;
  NSData* document = vexo::CloudRenderDocument(renderMeta, action);
  if (!document)
    return -1;
  NSString* text =
      [[[NSString alloc] initWithData:document
                             encoding:NSUTF8StringEncoding] autorelease];
  _rtcRoom->updateCloudRending([text UTF8String]);
  return 0;
}

- (int)enableCloudRending:(NSString*)renderMeta {
  return [self sendCloudRenderMeta:renderMeta action:@"started"];
}

- (int)updateCloudRending:(NSString*)renderMeta {
  return [self sendCloudRenderMeta:renderMeta action:@"changed"];
}

- (int)disableCloudRending {
  [self sendCloudRenderMeta:@"" action:@"stopped"];
  return 0;
}

- (void)destroy {
  vexo::ObjcRetained room(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        [room.get() destroyResource];
      },
      true);
}

// Ends the engine room: the wrappers let go of the room's interfaces first
// (the engine frees them with the room), then the room goes, then the
// bridge, which no event reaches any more.
- (void)endEngineRoom {
  [_rangeAudio detach];
  [_spatialAudio detach];
  if (_rtcRoom) {
    _rtcRoom->destroy();
    _rtcRoom = nullptr;
  }
  delete _vexoRtcRoomEventHandler;
  _vexoRtcRoomEventHandler = nullptr;
}

- (void)destroyResource {
  // The owner's destroyRtcRoom: may drop the last reference to the room.
  vexo::ObjcRetained keep_alive(self);
  id owner = _engine->LoadRetained();
  _engine->Destroy();
  if (owner && [owner respondsToSelector:@selector(destroyRtcRoom:)])
    [owner performSelector:@selector(destroyRtcRoom:) withObject:_roomId];
  [owner release];
  [self endEngineRoom];
}

- (void)destroyResourceInternal {
  [self endEngineRoom];
  _engine->Destroy();
}

- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action {
  return vexo::LiveTranscodingDocument(transcoding, action);
}

- (NSData*)getStreamJsonStr:(VexoRTCPublicStreaming*)streaming
                     Action:(NSString*)action {
  return vexo::RoomPublicStreamDocument(streaming, action);
}

- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action {
  return vexo::CloudRenderDocument(info, action);
}

// A room object freed without -destroy leaves the engine room and its
// bridge in place: the bridge finds no room object any more and drops the
// room's events. A bridge no engine room holds goes with the object.
- (void)dealloc {
  if (!_rtcRoom)
    delete _vexoRtcRoomEventHandler;
  [_roomId release];
  [_transCoding release];
  [_publicStreaming release];
  [_rangeAudio release];
  [_spatialAudio release];
  delete _engine;
  delete _delegate;
  [super dealloc];
}

VEXO_RTC_ROOM_FORWARDED_METHODS(VEXO_RTC_ROOM_FORWARD)

@end
