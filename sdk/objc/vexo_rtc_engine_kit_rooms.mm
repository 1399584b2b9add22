// The engine kit's room operations: joins and leaves of the engine's one
// current room, role and visibility, publishing and subscribing, remote
// users' media, room messages, cloud rendering, public streams and the game
// voice modes. Each runs on the caller's thread (the leaves on the engine
// message queue) and gives its no-engine result without an engine.
#include <climits>
#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "vexortc/vexo_rtc_engine_exports.h"
#include "vexortc/vexo_rtc_public_stream.h"

namespace {

const char kKitRoomsLogTag[] = "ObjC";

// Media of pause / resume: 0 audio, 1 video, 2 both; others both.
vexortc::PauseResumeMediaType KitPauseResumeMedia(NSInteger media_type) {
  const bool known = media_type >= 0 && media_type <= 2;
  return static_cast<vexortc::PauseResumeMediaType>(known ? media_type : 2);
}

vexortc::MediaStreamType KitMediaType(NSUInteger type) {
  return static_cast<vexortc::MediaStreamType>(static_cast<int32_t>(type));
}

// Subscription media of subscribeUserStream: 1 audio, 2 video, 3 both;
// others none.
vexortc::MediaStreamType KitSubscribeMediaType(NSInteger media_type) {
  const bool known = media_type >= 1 && media_type <= 3;
  return static_cast<vexortc::MediaStreamType>(known ? media_type : 0);
}

// The user record of `info`; its texts live as long as `info`.
vexortc::UserInfo KitUserInfo(VexoRTCUserInfo* info) {
  vexortc::UserInfo record;
  record.uid = [info.userId UTF8String];
  record.extra_info = [info.extraInfo UTF8String];
  return record;
}

// The engine's room configuration of `config`; the remote video only with
// a width and a height both above 0.
vexortc::RoomConfig KitRoomConfig(VexoRTCRoomConfig* config) {
  vexortc::RoomConfig record;
  record.room_profile_type = static_cast<vexortc::RoomProfileType>(
      static_cast<int32_t>(config.profile));
  record.is_auto_publish = config.isAutoPublish ? true : false;
  record.is_auto_subscribe_audio = config.isAutoSubscribeAudio ? true : false;
  record.is_auto_subscribe_video = config.isAutoSubscribeVideo ? true : false;
  VexoRTCRemoteVideoConfig* remote = config.remoteVideoConfig;
  if (remote.width > 0 && remote.height > 0) {
    record.remote_video_config.framerate = remote.framerate;
    record.remote_video_config.resolution_width = remote.width;
    record.remote_video_config.resolution_height = remote.height;
  }
  return record;
}

// A 32-bit length for the engine, or -1 (one error line) when `data` is
// larger.
int KitMessageLength(NSData* data, const char* operation) {
  const NSUInteger length = [data length];
  if (length > static_cast<NSUInteger>(INT_MAX)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitRoomsLogTag)
        << operation << ": refused a message of " << length << " bytes";
    return -1;
  }
  return static_cast<int>(length);
}

// The video canvas record of `canvas`.
vexortc::VideoCanvas KitCanvas(VexoDAREvuroCanvas* canvas) {
  vexortc::VideoCanvas record;
  NSView* view = canvas.view;
  record.view = view ? [view viewHandle] : nullptr;
  record.render_mode = static_cast<int>(canvas.renderMode);
  record.background_color = static_cast<int>(canvas.backgroundColor);
  return record;
}

enum class KitPublicStreamPush { kStart, kUpdate };

}  // namespace

namespace vexo {
// Referenced by the kit's +initialize, so that a static link takes this
// file's category along with the class.
void EngineKitRoomsLinked() {}
}  // namespace vexo

@implementation VexoRTCEngineKit (Rooms)

// ---- Role, visibility and synchronisation ----

- (BOOL)setUserRole:(NSInteger)role {
  if (!_rtcEngine)
    return NO;
  _nowClientRole = role;
  if (role == 1 || role == 2) {
    _rtcEngine->setUserRole(static_cast<vexortc::UserRoleType>(role));
  } else {
    VEXO_ENGINE_LOG(vexo::kEngineLogWarning, kKitRoomsLogTag)
        << "setUserRole: role " << static_cast<long>(role)
        << " is stored only; the engine knows 1 and 2";
  }
  return YES;
}

- (BOOL)setUserVisibility:(BOOL)enable {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->setUserVisibility(enable ? true : false);
  return YES;
}

- (BOOL)setMultiDeviceAVSync:(NSString*)audioUserId {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->setMultiDeviceAVSync([audioUserId UTF8String]);
  return YES;
}

// ---- Joining and leaving ----

// Stores the join's user and room, then refuses a nil token or room id
// (-1, one line, no engine call). The token is never logged.
- (BOOL)acceptJoinOf:(NSString*)token
              roomId:(NSString*)roomId
            userInfo:(VexoRTCUserInfo*)userInfo {
  [self setLocalUid:userInfo.userId];
  [self setChannelName:roomId];
  if (!token || !roomId) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitRoomsLogTag)
        << "joinRoomByKey: refused a nil " << (roomId ? "token" : "room id");
    return NO;
  }
  return YES;
}

- (int)joinRoomByKey:(NSString*)token
              roomId:(NSString*)roomId
         roomProfile:(NSInteger)profile
            userInfo:(VexoRTCUserInfo*)userInfo {
  if (!_rtcEngine)
    return 0;
  if (![self acceptJoinOf:token roomId:roomId userInfo:userInfo])
    return -1;
  const vexortc::UserInfo user = KitUserInfo(userInfo);
  return _rtcEngine->joinRoom(
      [token UTF8String], [roomId UTF8String], user,
      static_cast<vexortc::RoomProfileType>(static_cast<int32_t>(profile)));
}

- (int)joinRoomByKey:(NSString*)token
              roomId:(NSString*)roomId
            userInfo:(VexoRTCUserInfo*)userInfo
       rtcRoomConfig:(VexoRTCRoomConfig*)config {
  if (!_rtcEngine)
    return -3;
  if (![self acceptJoinOf:token roomId:roomId userInfo:userInfo])
    return -1;
  const vexortc::UserInfo user = KitUserInfo(userInfo);
  const vexortc::RoomConfig room_config = KitRoomConfig(config);
  return _rtcEngine->joinRoom([token UTF8String], [roomId UTF8String], user,
                              room_config);
}

- (int)leaveRoom {
  [self leaveRoom:nil];
  return 0;
}

- (int)updateToken:(NSString*)token {
  if (_rtcEngine)
    _rtcEngine->updateToken([token UTF8String]);
  return 0;
}

// ---- Publishing ----

- (BOOL)publish {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->publish();
  return YES;
}

- (BOOL)publishStream:(NSUInteger)type {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->publishStream(KitMediaType(type));
  return YES;
}

- (BOOL)unpublish {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->unpublish();
  return YES;
}

- (BOOL)unpublishStream:(NSUInteger)type {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->unpublishStream(KitMediaType(type));
  return YES;
}

- (void)publishScreen {
  if (_rtcEngine)
    _rtcEngine->publishScreen();
}

- (void)publishScreen:(NSUInteger)type {
  if (_rtcEngine)
    _rtcEngine->publishScreen(KitMediaType(type));
}

- (void)unpublishScreen {
  if (_rtcEngine)
    _rtcEngine->unpublishScreen();
}

- (void)unpublishScreen:(NSUInteger)type {
  if (_rtcEngine)
    _rtcEngine->unpublishScreen(KitMediaType(type));
}

// ---- Subscribing ----

- (BOOL)enableAutoSubscribe:(NSInteger)audioMode
                  videoMode:(NSInteger)videoMode {
  if (!_rtcEngine)
    return NO;
  _rtcEngine->enableAutoSubscribe(
      static_cast<vexortc::SubscribeMode>(audioMode != 0 ? 1 : 0),
      static_cast<vexortc::SubscribeMode>(videoMode != 0 ? 1 : 0));
  return YES;
}

- (void)subscribeStream:(NSString*)userId
        subscribeConfig:(VexoRTCSubscribeConfig*)config {
  if (!_rtcEngine)
    return;
  vexortc::SubscribeConfig record;
  record.is_screen = config.isScreen ? true : false;
  record.sub_video = config.subscribeVideo ? true : false;
  record.sub_audio = config.subscribeAudio ? true : false;
  record.video_index = static_cast<int>(config.videoIndex);
  record.svc_layer = static_cast<int>(config.svcLayer);
  record.framerate = static_cast<int>(config.framerate);
  record.sub_width = static_cast<int>(config.width);
  record.sub_height = static_cast<int>(config.height);
  _rtcEngine->subscribeStream([userId UTF8String], record);
}

- (void)subscribeUserStream:(NSString*)userId
                 streamType:(NSInteger)streamType
                  mediaType:(NSInteger)mediaType
                videoConfig:(VexoRTCSubscribeVideoConfig*)videoConfig {
  if (!_rtcEngine)
    return;
  vexortc::SubscribeVideoConfig video;
  video.video_index = static_cast<int>(videoConfig.videoIndex);
  video.priority = static_cast<int>(videoConfig.priority);
  _rtcEngine->subscribeUserStream(
      [userId UTF8String],
      streamType != 0 ? vexortc::kStreamTypeScreen : vexortc::kStreamTypeMain,
      KitSubscribeMediaType(mediaType), video);
}

- (void)subscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcEngine)
    _rtcEngine->subscribeStream([userId UTF8String], KitMediaType(type));
}

- (void)unSubscribeStream:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcEngine)
    _rtcEngine->unsubscribeStream([userId UTF8String], KitMediaType(type));
}

- (void)subscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcEngine)
    _rtcEngine->subscribeScreen([userId UTF8String], KitMediaType(type));
}

- (void)unSubscribeScreen:(NSString*)userId mediaStreamType:(NSUInteger)type {
  if (_rtcEngine)
    _rtcEngine->unsubscribeScreen([userId UTF8String], KitMediaType(type));
}

- (void)unSubscribeStream:(NSString*)userId isScreen:(BOOL)isScreen {
  if (_rtcEngine)
    _rtcEngine->unsubscribeStream([userId UTF8String],
                                  KitMediaType(isScreen ? 1 : 0));
}

- (int)setRemoteVideoConfig:(NSString*)userId
          remoteVideoConfig:(VexoRTCRemoteVideoConfig*)config {
  if (!_rtcEngine)
    return -1;
  vexortc::RemoteVideoConfig record;
  record.framerate = config.framerate;
  record.resolution_width = config.width;
  record.resolution_height = config.height;
  _rtcEngine->setRemoteVideoConfig([userId UTF8String], record);
  return 0;
}

- (void)pauseAllSubscribedStream:(NSInteger)mediaType {
  if (_rtcEngine)
    _rtcEngine->pauseAllSubscribedStream(KitPauseResumeMedia(mediaType));
}

- (void)resumeAllSubscribedStream:(NSInteger)mediaType {
  if (_rtcEngine)
    _rtcEngine->resumeAllSubscribedStream(KitPauseResumeMedia(mediaType));
}

// ---- Remote users' media ----

- (void)muteRemoteAudio:(NSString*)userId muteState:(NSInteger)muteState {
  if (_rtcEngine)
    _rtcEngine->muteRemoteAudio(
        [userId UTF8String],
        static_cast<vexortc::MuteState>(muteState == 1 ? 1 : 0));
}

- (void)muteAllRemoteAudio:(NSInteger)muteState {
  if (_rtcEngine)
    _rtcEngine->muteAllRemoteAudio(
        static_cast<vexortc::MuteState>(muteState == 1 ? 1 : 0));
}

- (int)muteRemoteVideo:(NSString*)userId withMuteState:(NSInteger)muteState {
  if (_rtcEngine)
    _rtcEngine->muteRemoteVideo(
        [userId UTF8String],
        static_cast<vexortc::MuteState>(static_cast<int32_t>(muteState)));
  return 0;
}

- (int)muteAllRemoteVideo:(NSInteger)muteState {
  if (_rtcEngine)
    _rtcEngine->muteAllRemoteVideo(
        static_cast<vexortc::MuteState>(static_cast<int32_t>(muteState)));
  return 0;
}

- (void)setRemoteAudioPlaybackVolume:(NSString*)userId volume:(int)volume {
  if (_rtcEngine)
    _rtcEngine->setRemoteAudioPlaybackVolume([userId UTF8String], volume);
}

- (int)setRemoteUserPriority:(NSUInteger)priority uid:(NSString*)userId {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->setRemoteUserPriority(
      [userId UTF8String],
      static_cast<vexortc::RemoteUserPriority>(static_cast<int32_t>(priority)));
}

- (void)setAudioVolumeIndicationInterval:(NSInteger)interval {
  if (_rtcEngine)
    _rtcEngine->setAudioVolumeIndicationInterval(static_cast<int>(interval));
}

- (int)setRemoteVideoCanvas:(NSString*)userId
                  withIndex:(NSInteger)streamIndex
                 withCanvas:(VexoDAREvuroCanvas*)canvas {
  if (!_rtcEngine)
    return -1;
  const vexortc::VideoCanvas record = KitCanvas(canvas);
  _rtcEngine->setRemoteVideoCanvas(
      [userId UTF8String],
      static_cast<vexortc::StreamIndex>(static_cast<int32_t>(streamIndex)),
      record);
  return 0;
}

// ---- Messages in the room ----

- (int64_t)sendUserMessage:(NSString*)userId
                   message:(NSString*)message
                    config:(NSInteger)config {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->sendUserMessage(
      [userId UTF8String], [message UTF8String],
      static_cast<vexortc::MessageConfig>(static_cast<int32_t>(config)));
}

- (int64_t)sendUserBinaryMessage:(NSString*)userId
                         message:(NSData*)message
                          config:(NSInteger)config {
  if (!_rtcEngine)
    return 0;
  const int length = KitMessageLength(message, "sendUserBinaryMessage");
  if (length < 0)
    return -1;
  return _rtcEngine->sendUserBinaryMessage(
      [userId UTF8String], length, static_cast<const uint8_t*>([message bytes]),
      static_cast<vexortc::MessageConfig>(static_cast<int32_t>(config)));
}

- (int)sendRoomMessage:(NSString*)message {
  if (!_rtcEngine)
    return -1;
  return static_cast<int>(_rtcEngine->sendRoomMessage([message UTF8String]));
}

- (int)sendRoomBinaryMessage:(NSData*)message {
  if (!_rtcEngine)
    return -1;
  const int length = KitMessageLength(message, "sendRoomBinaryMessage");
  if (length < 0)
    return -1;
  return static_cast<int>(_rtcEngine->sendRoomBinaryMessage(
      length, static_cast<const uint8_t*>([message bytes])));
}

// ---- Cloud rendering ----

// Hands the cloud-render document of `info` with `action` to the engine:
// 0, or -1 when no document could be made.
- (int)sendCloudRenderInfo:(NSString*)info action:(NSString*)action {
  if (!_rtcEngine)
    return 0;
  NSData* document = [self cloudRendingInfoToJson:info Action:action];
  if (!document) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitRoomsLogTag)
        << "cloud rendering: no document for a nil info";
    return -1;
  }
  const std::string text(static_cast<const char*>([document bytes]),
                         [document length]);
  _rtcEngine->updateCloudRending(text.c_str());
  return 0;
}

- (int)enableCloudRending:(NSString*)info {
  return [self sendCloudRenderInfo:info action:@"started"];
}

- (int)updateCloudRending:(NSString*)info {
  return [self sendCloudRenderInfo:info action:@"changed"];
}

- (int)disableCloudRending {
  [self sendCloudRenderInfo:@"" action:@"stopped"];
  return 0;
}

// ---- Public streams ----

// The push and the update: the kit's document of `layout` in a parameter
// object made for the one call.
- (int)pushPublicStream:(NSString*)streamId
                 layout:(VexoRTCPublicStreaming*)layout
                 action:(NSString*)action
                   kind:(KitPublicStreamPush)kind {
  if (!_rtcEngine)
    return -1;
  NSData* document = [self PublicStreamingToJson:layout Action:action];
  if (!document) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitRoomsLogTag)
        << "public stream: no layout, nothing sent";
    return -1;
  }
  const std::string text(static_cast<const char*>([document bytes]),
                         [document length]);
  std::unique_ptr<vexortc::IPublicStreamParam> param(createPublicStreamParam());
  if (!param) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitRoomsLogTag)
        << "public stream: no parameter object";
    return -1;
  }
  param->setJsonContent(text.c_str());
  if (!param->inflatten(text.c_str())) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitRoomsLogTag)
        << "public stream: the layout document was not taken, nothing sent";
    return -1;
  }
  const char* stream_id = [streamId UTF8String];
  return kind == KitPublicStreamPush::kStart
             ? _rtcEngine->startPushPublicStream(stream_id, param.get())
             : _rtcEngine->updatePublicStreamParam(stream_id, param.get());
}

- (int)startPushPublicStream:(NSString*)streamId
                  withLayout:(VexoRTCPublicStreaming*)layout {
  return [self pushPublicStream:streamId
                         layout:layout
                         action:@"started"
                           kind:KitPublicStreamPush::kStart];
}

- (int)updatePublicStreamParam:(NSString*)streamId
                    withLayout:(VexoRTCPublicStreaming*)layout {
  return [self pushPublicStream:streamId
                         layout:layout
                         action:@"layoutChanged"
                           kind:KitPublicStreamPush::kUpdate];
}

- (int)stopPushPublicStream:(NSString*)streamId {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->stopPushPublicStream([streamId UTF8String]);
}

- (int)startPlayPublicStream:(NSString*)streamId {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->startPlayPublicStream([streamId UTF8String]);
}

- (int)stopPlayPublicStream:(NSString*)streamId {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->stopPlayPublicStream([streamId UTF8String]);
}

- (int)setPublicStreamVideoCanvas:(NSString*)streamId
                       withCanvas:(VexoDAREvuroCanvas*)canvas {
  if (!_rtcEngine)
    return -1;
  vexortc::VideoCanvas record = KitCanvas(canvas);
  // The canvas's background colour is not used for public streams.
  record.background_color = 0;
  _rtcEngine->setPublicStreamVideoCanvas([streamId UTF8String], record);
  return 0;
}

- (int)setPublicStreamVideoSink:(NSString*)streamId
                       withSink:(id)sink
                withPixelFormat:(NSInteger)pixelFormat {
  if (!_rtcEngine)
    return 0;
  vexo::VideoSinkObjC* bridge =
      sink ? vexo::VideoSinkObjC::ForSink("", "", nullptr, sink,
                                          static_cast<int32_t>(pixelFormat))
           : nullptr;
  _rtcEngine->setPublicStreamVideoSink([streamId UTF8String], bridge,
                                       vexortc::IVideoSink::kOriginal);
  return 0;
}

// ---- Game voice ----

- (int)setRtcMode:(NSUInteger)mode {
  if (!_rtcEngine)
    return -1;
  return GameRtcSetRtcMode(_rtcEngine, static_cast<int32_t>(mode));
}

- (int)setAudioSendMode:(NSUInteger)mode {
  if (!_rtcEngine)
    return -1;
  return GameRtcSetAudioSendMode(_rtcEngine, static_cast<int32_t>(mode));
}

- (int)setAudioRecvMode:(NSUInteger)mode {
  if (!_rtcEngine)
    return -1;
  return GameRtcSetAudioRecvMode(_rtcEngine, static_cast<int32_t>(mode));
}

- (int)setTeamId:(NSString*)teamId {
  if (!_rtcEngine)
    return -1;
  return GameRtcSetTeamId(_rtcEngine, [teamId UTF8String]);
}

- (int)updateAudioRecvRange:(int)minRange maxRange:(int)maxRange {
  if (!_rtcEngine)
    return -1;
  return GameRtcUpdateAudioRecvRange(_rtcEngine, minRange, maxRange);
}

- (int)updateSelfPosition:(int)x y:(int)y z:(int)z {
  if (!_rtcEngine)
    return -1;
  return GameRtcUpdateSelfPosition(_rtcEngine, x, y, z);
}

- (int)enableRangeAudio:(BOOL)enable {
  if (!_rtcEngine)
    return -1;
  return GameRtcEnableRangeAudio(_rtcEngine, enable ? true : false);
}

@end
