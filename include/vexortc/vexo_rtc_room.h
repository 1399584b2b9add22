// The room interface of the public API. The Node add-on and the Objective-C
// layer call its operations by position, so their order is part of the
// binary interface: add new operations at the end only.
#ifndef VEXORTC_VEXO_RTC_ROOM_H_
#define VEXORTC_VEXO_RTC_ROOM_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

// The distance-based audio of a room; owned by the room.
class IRangeAudio {
 public:
  virtual ~IRangeAudio() {}
};

// The positional audio of a room; owned by the room.
class ISpatialAudio {
 public:
  virtual ~ISpatialAudio() {}
};

// One room of the DAREvuro engine: join and leave it, publish and subscribe
// streams, send messages. int operations return 0 on success and a negative
// error code on failure; message operations return the message id or a
// negative error code. The room is freed by destroy().
class IRTCRoom {
 protected:
  // Rooms are freed by destroy().
  virtual ~IRTCRoom() {}

 public:
  // Frees the room; leaves it first when it is joined.
  virtual void destroy() = 0;
  virtual void setUserVisibility(bool enable) = 0;
  // Null removes the handler.
  virtual void setRtcRoomEventHandler(IRTCRoomEventHandler* handler) = 0;
  // 0 posted, -1 invalid user id or room id, -2 refused (already in the
  // room, echo test running, another user id than the last join).
  virtual int joinRoom(const char* token,
                       const UserInfo& user_info,
                       const RoomConfig& config) = 0;
  virtual void leaveRoom() = 0;
  virtual void updateToken(const char* token) = 0;
  // The message operations return the message id; the outcome arrives with
  // the same id through the send-result callbacks.
  virtual int64_t sendUserMessage(const char* uid,
                                  const char* message,
                                  MessageConfig config) = 0;
  // -1 without a message id for a negative length or null data with a
  // positive length.
  virtual int64_t sendUserBinaryMessage(const char* uid,
                                        int length,
                                        const uint8_t* message,
                                        MessageConfig config) = 0;
  virtual int64_t sendRoomMessage(const char* message) = 0;
  virtual int64_t sendRoomBinaryMessage(int length, const uint8_t* message) = 0;
  virtual void publishStream(MediaStreamType type) = 0;
  virtual void unpublishStream(MediaStreamType type) = 0;
  virtual void publishScreen(MediaStreamType type) = 0;
  virtual void unpublishScreen(MediaStreamType type) = 0;
  // Only stream type 1 means the screen stream.
  virtual void subscribeUserStream(
      const char* user_id,
      StreamType stream_type,
      MediaStreamType media_type,
      const SubscribeVideoConfig& video_config) = 0;
  virtual void setRemoteVideoConfig(const char* user_id,
                                    const RemoteVideoConfig& config) = 0;
  virtual void subscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void subscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void enableSubscribeLocalStream(bool enable) = 0;
  virtual void pauseAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  virtual void resumeAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  virtual void setMultiDeviceAVSync(const char* audio_user_id) = 0;
  virtual void updateCloudRending(const char* cloudrender_json_string) = 0;
  virtual void setCustomUserRole(const char* role) = 0;
  // 0 posted, -1 without destinations.
  virtual int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  // 0 posted, -1 for a negative count or a missing array.
  virtual int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  virtual void stopForwardStreamToRooms() = 0;
  virtual void pauseForwardStreamToAllRooms() = 0;
  virtual void resumeForwardStreamToAllRooms() = 0;
  // Owned by the room; null only when the engine is shutting down.
  virtual IRangeAudio* getRangeAudio() = 0;
  virtual ISpatialAudio* getSpatialAudio() = 0;
  virtual void setUserRole(UserRoleType role) = 0;
  // The overload of the older engine interface: -1 for an empty user id.
  virtual int joinRoom(const char* token,
                       const UserInfo& user_info,
                       RoomProfileType profile) = 0;
  virtual void publish() = 0;
  virtual void unpublish() = 0;
  virtual void subscribeStream(const char* user_id,
                               const SubscribeConfig& info) = 0;
  virtual void unsubscribe(const char* user_id, bool is_screen) = 0;
  virtual void setAudioVolumeIndicationInterval(int interval) = 0;
  virtual void setRemoteAudioPlaybackVolume(const char* user_id,
                                            int volume) = 0;
  virtual void muteAllRemoteAudio(MuteState mute_state) = 0;
  virtual void muteRemoteAudio(const char* user_id, MuteState mute_state) = 0;
  virtual void removeAllRemoteVideo() = 0;
  virtual void removeAllRemoteScreen() = 0;
  virtual void muteAllRemoteVideo(MuteState mute) = 0;
  virtual void muteRemoteVideo(const char* user_id, MuteState mute) = 0;
  virtual int startPushPublicStream(const char* public_stream_id,
                                    IPublicStreamParam* param) = 0;
  virtual int stopPushPublicStream(const char* public_stream_id) = 0;
  virtual int updatePublicStreamParam(const char* public_stream_id,
                                      IPublicStreamParam* param) = 0;
  // media_flags: bit 0 audio, bit 1 video.
  virtual void muteLocalStreamMedia(int media_flags,
                                    bool is_screen,
                                    MuteState mute_state) = 0;
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_ROOM_H_
