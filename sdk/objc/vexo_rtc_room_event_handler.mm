#include "sdk/objc/vexo_rtc_room_event_handler.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_event_conversions.h"
#include "sdk/objc/vexo_rtc_room.h"

// Sends one selector to the target when it implements it; `target` and
// `room` name the references loaded for the call.
#define VEXO_ROOM_FORWARD(selector_words, ...)                          \
  Forward(@selector selector_words, [&](id<VexoRTCRoomDelegate> target, \
                                        VexoRTCRoom* room) { __VA_ARGS__; })
#define VEXO_ROOM_FORWARD_TO_DELEGATE(selector_words, ...)    \
  ForwardToRoomDelegate(@selector selector_words,             \
                        [&](id<VexoRTCRoomDelegate> delegate, \
                            VexoRTCRoom* room) { __VA_ARGS__; })

namespace vexo {

VexoRtcRoomEventHandler::VexoRtcRoomEventHandler(id room, id target) {
  room_.Init(room);
  target_.Init(target);
}

VexoRtcRoomEventHandler::~VexoRtcRoomEventHandler() {
  target_.Destroy();
  room_.Destroy();
}

void VexoRtcRoomEventHandler::setTarget(id target) {
  target_.Store(target);
}

template <typename Send>
void VexoRtcRoomEventHandler::Forward(SEL selector, Send&& send) {
  ObjcBridgeScope scope;
  id probe = target_.LoadRetained();
  const bool responds = [probe respondsToSelector:selector];
  [probe release];
  if (!responds)
    return;
  id target = target_.LoadRetained();
  id room = room_.LoadRetained();
  send(target, room);
  [room release];
  [target release];
}

template <typename Send>
void VexoRtcRoomEventHandler::ForwardToRoomDelegate(SEL selector, Send&& send) {
  ObjcBridgeScope scope;
  VexoRTCRoom* room = room_.LoadRetained();
  id<VexoRTCRoomDelegate> delegate = [room delegate];
  if (delegate && [delegate respondsToSelector:selector])
    send([room delegate], room);
  [room release];
}

void VexoRtcRoomEventHandler::onRoomStateChanged(const char* room_id,
                                                 const char* uid,
                                                 int state,
                                                 const char* extra_info) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomStateChanged:withUid:state:extraInfo:),
                    [target rtcRoom:room
                        onRoomStateChanged:EventString(room_id)
                                   withUid:EventString(uid)
                                     state:state
                                 extraInfo:EventString(extra_info)]);
}

void VexoRtcRoomEventHandler::onStreamStateChanged(const char* room_id,
                                                   const char* uid,
                                                   int state,
                                                   const char* extra_info) {
  VEXO_ROOM_FORWARD((rtcRoom:onStreamStateChanged:withUid:state:extraInfo:),
                    [target rtcRoom:room
                        onStreamStateChanged:EventString(room_id)
                                     withUid:EventString(uid)
                                       state:state
                                   extraInfo:EventString(extra_info)]);
}

void VexoRtcRoomEventHandler::onLeaveRoom(const vexortc::RtcRoomStats& stats) {
  VEXO_ROOM_FORWARD((rtcRoom:onLeaveRoomWithStats:),
                    [target rtcRoom:room
                        onLeaveRoomWithStats:EventRoomStats(stats, false)]);
}

void VexoRtcRoomEventHandler::onRoomWarning(int warn) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomWarning:), [target rtcRoom:room
                                                  onRoomWarning:warn]);
}

void VexoRtcRoomEventHandler::onRoomError(int err) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomError:), [target rtcRoom:room
                                                onRoomError:err]);
}

void VexoRtcRoomEventHandler::onTokenWillExpire() {
  VEXO_ROOM_FORWARD((onTokenWillExpire:), [target onTokenWillExpire:room]);
}

void VexoRtcRoomEventHandler::onRoomStats(const vexortc::RtcRoomStats& stats) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomStats:),
                    [target rtcRoom:room
                        onRoomStats:EventRoomStats(stats, false)]);
}

void VexoRtcRoomEventHandler::onLocalStreamStats(
    const vexortc::LocalStreamStats& stats) {
  VEXO_ROOM_FORWARD((rtcRoom:onLocalStreamStats:),
                    [target rtcRoom:room
                        onLocalStreamStats:EventLocalStreamStats(stats)]);
}

void VexoRtcRoomEventHandler::onRemoteStreamStats(
    const vexortc::RemoteStreamStats& stats) {
  VEXO_ROOM_FORWARD((rtcRoom:onRemoteStreamStats:),
                    [target rtcRoom:room
                        onRemoteStreamStats:EventRemoteStreamStats(stats)]);
}

void VexoRtcRoomEventHandler::onUserJoined(const vexortc::UserInfo& user_info,
                                           int elapsed) {
  VEXO_ROOM_FORWARD((rtcRoom:onUserJoined:elapsed:),
                    [target rtcRoom:room
                        onUserJoined:EventUserInfo(user_info)
                             elapsed:elapsed]);
}

void VexoRtcRoomEventHandler::onUserLeave(const char* uid,
                                          vexortc::UserOfflineReason reason) {
  VEXO_ROOM_FORWARD((rtcRoom:onUserLeave:reason:),
                    [target rtcRoom:room
                        onUserLeave:EventString(uid)
                             reason:EventZext(reason)]);
}

void VexoRtcRoomEventHandler::onMuteAllRemoteAudio(
    const char* uid,
    vexortc::MuteState mute_state) {
  VEXO_ROOM_FORWARD((rtcRoom:onMuteAllRemoteAudio:muteState:),
                    [target rtcRoom:room
                        onMuteAllRemoteAudio:EventString(uid)
                                   muteState:EventZext(mute_state)]);
}

void VexoRtcRoomEventHandler::onMuteAllRemoteVideo(
    const char* uid,
    vexortc::MuteState mute_state) {
  VEXO_ROOM_FORWARD((rtcRoom:onMuteAllRemoteVideo:withMuteState:),
                    [target rtcRoom:room
                        onMuteAllRemoteVideo:EventString(uid)
                               withMuteState:EventZext(mute_state)]);
}

void VexoRtcRoomEventHandler::onStreamRemove(
    const vexortc::MediaStreamInfo& stream,
    vexortc::StreamRemoveReason reason) {
  VEXO_ROOM_FORWARD((rtcRoom:didStreamRemoved:stream:reason:),
                    [target rtcRoom:room
                        didStreamRemoved:EventString(stream.user_id)
                                  stream:EventStream(stream, false)
                                  reason:EventZext(reason)]);
}

void VexoRtcRoomEventHandler::onStreamAdd(
    const vexortc::MediaStreamInfo& stream) {
  VEXO_ROOM_FORWARD((rtcRoom:onStreamAdd:),
                    [target rtcRoom:room
                        onStreamAdd:EventStream(stream, true)]);
}

void VexoRtcRoomEventHandler::onUserPublishStream(
    const char* uid,
    vexortc::MediaStreamType type) {
  VEXO_ROOM_FORWARD_TO_DELEGATE((rtcRoom:onUserPublishStream:type:),
                                [delegate rtcRoom:room
                                    onUserPublishStream:EventString(uid)
                                                   type:EventUZext(type)]);
}

void VexoRtcRoomEventHandler::onUserUnpublishStream(
    const char* uid,
    vexortc::MediaStreamType type,
    vexortc::StreamRemoveReason reason) {
  VEXO_ROOM_FORWARD_TO_DELEGATE((rtcRoom:onUserUnpublishStream:type:reason:),
                                [delegate rtcRoom:room
                                    onUserUnpublishStream:EventString(uid)
                                                     type:EventUZext(type)
                                                   reason:EventZext(reason)]);
}

void VexoRtcRoomEventHandler::onUserPublishScreen(
    const char* uid,
    vexortc::MediaStreamType type) {
  VEXO_ROOM_FORWARD_TO_DELEGATE((rtcRoom:onUserPublishScreen:type:),
                                [delegate rtcRoom:room
                                    onUserPublishScreen:EventString(uid)
                                                   type:EventUZext(type)]);
}

void VexoRtcRoomEventHandler::onUserUnpublishScreen(
    const char* uid,
    vexortc::MediaStreamType type,
    vexortc::StreamRemoveReason reason) {
  VEXO_ROOM_FORWARD_TO_DELEGATE((rtcRoom:onUserUnpublishScreen:type:reason:),
                                [delegate rtcRoom:room
                                    onUserUnpublishScreen:EventString(uid)
                                                     type:EventUZext(type)
                                                   reason:EventZext(reason)]);
}

void VexoRtcRoomEventHandler::onStreamSubscribed(
    vexortc::SubscribeState state_code,
    const char* user_id,
    const vexortc::SubscribeConfig& info) {
  VEXO_ROOM_FORWARD((rtcRoom:onStreamSubscribed:userId:subscribeConfig:),
                    [target rtcRoom:room
                        onStreamSubscribed:EventSubscribeState(state_code)
                                    userId:EventString(user_id)
                           subscribeConfig:EventSubscribeConfig(info, false)]);
}

void VexoRtcRoomEventHandler::onStreamPublishSuccess(const char* user_id,
                                                     bool is_screen) {
  VEXO_ROOM_FORWARD((rtcRoom:onStreamPublishSuccess:isScreen:),
                    [target rtcRoom:room
                        onStreamPublishSuccess:EventString(user_id)
                                      isScreen:is_screen ? YES : NO]);
}

void VexoRtcRoomEventHandler::onRoomMessageReceived(const char* uid,
                                                    const char* message) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomMessageReceived:message:),
                    [target rtcRoom:room
                        onRoomMessageReceived:EventString(uid)
                                      message:EventString(message)]);
}

void VexoRtcRoomEventHandler::onRoomBinaryMessageReceived(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomBinaryMessageReceived:message:),
                    [target rtcRoom:room
                        onRoomBinaryMessageReceived:EventString(uid)
                                            message:EventData(message, size)]);
}

void VexoRtcRoomEventHandler::onUserMessageReceived(const char* uid,
                                                    const char* message) {
  VEXO_ROOM_FORWARD((rtcRoom:onUserMessageReceived:message:),
                    [target rtcRoom:room
                        onUserMessageReceived:EventString(uid)
                                      message:EventString(message)]);
}

void VexoRtcRoomEventHandler::onUserBinaryMessageReceived(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_ROOM_FORWARD((rtcRoom:onUserBinaryMessageReceived:message:),
                    [target rtcRoom:room
                        onUserBinaryMessageReceived:EventString(uid)
                                            message:EventData(message, size)]);
}

void VexoRtcRoomEventHandler::onUserMessageSendResult(int64_t msgid,
                                                      int error) {
  VEXO_ROOM_FORWARD((rtcRoom:onUserMessageSendResult:error:),
                    [target rtcRoom:room
                        onUserMessageSendResult:msgid
                                          error:error]);
}

void VexoRtcRoomEventHandler::onRoomMessageSendResult(int64_t msgid,
                                                      int error) {
  VEXO_ROOM_FORWARD((rtcRoom:onRoomMessageSendResult:error:),
                    [target rtcRoom:room
                        onRoomMessageSendResult:msgid
                                          error:error]);
}

void VexoRtcRoomEventHandler::onVideoStreamBanned(const char* uid,
                                                  bool banned) {
  VEXO_ROOM_FORWARD((rtcRoom:onVideoStreamBanned:isBanned:),
                    [target rtcRoom:room
                        onVideoStreamBanned:EventString(uid)
                                   isBanned:banned ? YES : NO]);
}

void VexoRtcRoomEventHandler::onAVSyncStateChange(vexortc::AVSyncState state) {
  VEXO_ROOM_FORWARD((rtcRoom:onAVSyncStateChange:),
                    [target rtcRoom:room onAVSyncStateChange:EventZext(state)]);
}

void VexoRtcRoomEventHandler::onAudioStreamBanned(const char* uid,
                                                  bool banned) {
  VEXO_ROOM_FORWARD((rtcRoom:onAudioStreamBanned:isBanned:),
                    [target rtcRoom:room
                        onAudioStreamBanned:EventString(uid)
                                   isBanned:banned ? YES : NO]);
}

void VexoRtcRoomEventHandler::onForwardStreamStateChanged(
    vexortc::ForwardStreamStateInfo* infos,
    int info_count) {
  VEXO_ROOM_FORWARD(
      (rtcRoom:onForwardStreamStateChanged:),
      [target rtcRoom:room
          onForwardStreamStateChanged:EventForwardStates(infos, info_count)]);
}

void VexoRtcRoomEventHandler::onForwardStreamEvent(
    vexortc::ForwardStreamEventInfo* infos,
    int info_count) {
  VEXO_ROOM_FORWARD(
      (rtcRoom:onForwardStreamEvent:),
      [target rtcRoom:room
          onForwardStreamEvent:EventForwardEvents(infos, info_count)]);
}

void VexoRtcRoomEventHandler::onNetworkQuality(
    const vexortc::NetworkQualityStats& local_quality,
    const vexortc::NetworkQualityStats* remote_qualities,
    int remote_quality_num) {
  VEXO_ROOM_FORWARD(
      (rtcRoom:onNetworkQuality:remoteQualities:),
      [target rtcRoom:room
          onNetworkQuality:EventNetworkQuality(local_quality)
           remoteQualities:EventNetworkQualities(remote_qualities,
                                                 remote_quality_num)]);
}

}  // namespace vexo
