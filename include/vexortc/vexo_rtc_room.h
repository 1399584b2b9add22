// The room interface of the public API.
#ifndef VEXORTC_VEXO_RTC_ROOM_H_
#define VEXORTC_VEXO_RTC_ROOM_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

// One room of the DAREvuro engine: join and leave it, publish and subscribe
// streams, send messages. int operations return 0 on success and a negative
// error code on failure; message operations return the message id or a
// negative error code. The room is freed by destroy().
class IRTCRoom {
 public:
  // Leaves the room when needed and frees it.
  virtual void destroy() = 0;
  virtual const char* getRoomId() = 0;
  virtual void setRTCRoomEventHandler(
      IRTCRoomEventHandler* room_event_handler) = 0;
  virtual int joinRoom(const char* token,
                       const UserInfo& user_info,
                       const RTCRoomConfig& config) = 0;
  virtual int joinRoom(const char* token,
                       const UserInfo& user_info,
                       RoomProfileType profile) = 0;
  virtual void leaveRoom() = 0;
  virtual void updateToken(const char* token) = 0;
  virtual void setUserVisibility(bool enable) = 0;
  virtual int64_t sendUserMessage(const char* uid,
                                  const char* message,
                                  MessageConfig config) = 0;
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
  virtual void subscribeStream(const char* user_id,
                               StreamType stream_type,
                               MediaStreamType media_type,
                               const SubscribeVideoConfig& video_config) = 0;
  virtual void subscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void subscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void enableSubscribeLocalStream(bool enable) = 0;
  virtual void pauseAllSubscribedStream(
      PauseResumeControlMediaType media_type) = 0;
  virtual void resumeAllSubscribedStream(
      PauseResumeControlMediaType media_type) = 0;
  virtual void setMultiDeviceAVSync(const char* audio_user_id) = 0;
  virtual void updateCloudRending(const char* cloudrender_json_string) = 0;
  virtual void setCustomUserRole(const char* role) = 0;
  virtual int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  virtual int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  virtual void stopForwardStreamToRooms() = 0;
  virtual void pauseForwardStreamToAllRooms() = 0;
  virtual void resumeForwardStreamToAllRooms() = 0;
  virtual void setUserRole(UserRoleType role) = 0;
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
  // media_kind 1 audio, 2 video.
  virtual void muteLocalMedia(int media_kind,
                              StreamIndex index,
                              MuteState mute_state) = 0;
  virtual void publishScreen() = 0;
  virtual void publishScreen(const ScreenSize& screen_size) = 0;
  virtual void unpublishScreen() = 0;
  virtual void setRemoteVideoCanvas(const char* user_id,
                                    StreamIndex index,
                                    const VideoCanvas& canvas) = 0;
  virtual void enableAutoSubscribe(SubscribeMode audio_mode,
                                   SubscribeMode video_mode) = 0;

 protected:
  virtual ~IRTCRoom() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_ROOM_H_
