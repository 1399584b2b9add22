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

// One remote user's range audio factor: the percentage of the user's
// playback volume that the media server lets through at the listener's
// position (0: out of range).
struct RangeAudioInfo {
  const char* uid = nullptr;
  int factor = 0;
};

// The application's observer of range audio factors. The room calls it on
// the engine's worker thread with the users the latest server report names;
// the texts are valid only during the call.
class IRangeAudioObserver {
 public:
  virtual ~IRangeAudioObserver() {}
  // The `len` users of `range_audio_info` that the media server's latest
  // report names and the room knows, each with its new factor; called on the
  // engine's worker thread, never with `len` 0.
  virtual void onRangeAudioInfo(const RangeAudioInfo* range_audio_info,
                                int len) = 0;
};

// A listener's receive range in the game's units; valid when 0 <= min,
// 0 < max and min <= max.
struct AudioReceiveRange {
  int32_t min = 0;
  int32_t max = 0;
};

// A position in the game's coordinate space.
struct SpatialPosition {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

// The distance-based audio of a room; owned by the room. Every operation may
// be called from any thread and returns at once; the work runs on the
// engine's worker thread in call order and reaches the media server once the
// room is joined (settings made before are sent at the join).
class IRangeAudio {
 public:
  virtual ~IRangeAudio() {}
  // Switches range audio on or off; off, the server's factors no longer
  // change what the room plays.
  virtual void enableRangeAudio(bool enable) = 0;
  // The listener's receive range; -1 for an invalid range (see
  // AudioReceiveRange), which is not sent.
  virtual int updateReceiveRange(const AudioReceiveRange& range) = 0;
  // The listener's position; always 0. A repeated equal position is not sent.
  virtual int updatePosition(const SpatialPosition& pos) = 0;
  // The observer of the factors the server reports (null clears); it stays
  // owned by the application, which keeps it alive until it is cleared.
  virtual void registerRangeAudioObserver(IRangeAudioObserver* observer) = 0;
  // The attenuation model (type, coefficient) the server applies; always 0.
  virtual int setAttenuationModel(int type, float coefficient) = 0;
};

// A direction in the game's coordinate space.
struct SpatialVector {
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;
};

// The listener's axes. Directions are computed only while each pair of
// vectors is perpendicular, no vector has zero length and `up` points along
// `forward` x `right` (right-handed); the initial value is such an
// orientation.
struct SpatialOrientation {
  SpatialVector forward{1.f, 0.f, 0.f};
  SpatialVector right{0.f, 1.f, 0.f};
  SpatialVector up{0.f, 0.f, 1.f};
};

// The positional audio of a room; owned by the room, valid until the room
// is destroyed. From the listener's position and orientation and the
// positions (and facings) the media server reports for the other users, the
// engine places each remote speaker around the listener. Every operation
// may be called from any thread and returns at once; the work runs on the
// engine's worker thread in call order and reaches the media server once the
// room is joined (settings made before are sent at the join). No operation
// reports an error; calls made while the engine shuts down do nothing.
class ISpatialAudio {
 public:
  // Switches spatial audio (and the audio engine's spatial rendering) on or
  // off; off, the server's positions no longer move the remote voices.
  virtual void enableSpatialAudio(bool enable) = 0;
  // The listener's position, any coordinates; always 0. A repeated equal
  // position is not sent.
  virtual int updatePosition(const SpatialPosition& pos) = 0;
  // The listener's orientation; always 0. An orientation that is not
  // right-handed with perpendicular non-zero axes is kept, but places no
  // voice (an error line per user in the engine log) until a valid one
  // follows.
  virtual int updateSelfOrientation(const SpatialOrientation& orientation) = 0;
  // Stops using the facing the other users report: their voices are placed
  // by position only. There is no operation that turns it back on.
  virtual void disableRemoteOrientation() = 0;
  virtual ~ISpatialAudio() {}
};

// One room of the DAREvuro engine: join and leave it, publish and subscribe
// streams, send messages. int operations return 0 on success and a negative
// error code on failure; message operations return the message id or a
// negative error code. The room is freed by destroy().
//
// Every operation may be called from any thread and returns at once: the
// work runs on the engine's worker thread, in call order. The room's events
// reach the IRTCRoomEventHandler of setRtcRoomEventHandler on the engine's
// callback thread ("rtc_callback_queue"), one at a time. void operations
// that refuse a value write a line to the engine log. A room replaced by a
// newer one of the same id, or whose engine is being destroyed, accepts
// every call and does nothing; destroy() still frees it.
class IRTCRoom {
 protected:
  // Rooms are freed by destroy().
  virtual ~IRTCRoom() {}

 public:
  // Frees the room; leaves it first when it is joined. No event of the room
  // arrives after it returns; the room pointer is invalid afterwards.
  virtual void destroy() = 0;
  // Whether the other users see this user (onUserJoined/onUserLeave); an
  // invisible user can still subscribe. Applies to the current and later
  // joins.
  virtual void setUserVisibility(bool enable) = 0;
  // The handler of this room's events (not owned; it must outlive the room
  // or be removed first). Null removes the handler.
  virtual void setRtcRoomEventHandler(IRTCRoomEventHandler* handler) = 0;
  // Starts joining the room as `user_info.uid` with `token` (null: none);
  // the result arrives as onRoomStateChanged (state 0 joined, a negative
  // code otherwise) on the engine's callback thread. 0 posted; -1 for a
  // user id or room id that is not 1 to 128 of A-Z a-z 0-9 - . @ _; -2
  // refused (already in the room, echo test running, another user id than
  // the last join). Both joinRoom overloads check alike.
  virtual int joinRoom(const char* token,
                       const UserInfo& user_info,
                       const RoomConfig& config) = 0;
  // Leaves the room; onLeaveRoom follows. Nothing happens when the room is
  // not joined. The room can be joined again afterwards.
  virtual void leaveRoom() = 0;
  // Hands the service a new token before the current one expires
  // (onTokenWillExpire); after a join failed with -1000 it joins again with
  // it. A refused token is reported as onRoomStateChanged -1010.
  virtual void updateToken(const char* token) = 0;
  // The message operations return the message id; the outcome arrives with
  // the same id through the send-result callbacks (100 while the room is
  // not joined, 103 for more than 65536 bytes, 104 for an empty user id).
  // A text message (up to 65536 bytes) to the user `uid` of this room;
  // onUserMessageSendResult tells the outcome. -1 without a message id for
  // a null `uid` or `message`.
  virtual int64_t sendUserMessage(const char* uid,
                                  const char* message,
                                  MessageConfig config) = 0;
  // `length` bytes of `message` to the user `uid`; -1 without a message id
  // for a negative length or null data with a positive length.
  virtual int64_t sendUserBinaryMessage(const char* uid,
                                        int length,
                                        const uint8_t* message,
                                        MessageConfig config) = 0;
  // A text message to every user of the room; onRoomMessageSendResult
  // tells the outcome. -1 without a message id for a null `message`.
  virtual int64_t sendRoomMessage(const char* message) = 0;
  // `length` bytes to every user of the room; -1 without a message id for a
  // negative length or null data with a positive length.
  virtual int64_t sendRoomBinaryMessage(int length, const uint8_t* message) = 0;
  // Publishes the audio and/or video (`type` bits) of the local main stream
  // in this room; needs the host role (else warning -2009). A stream that
  // another room publishes is refused with warning -2014.
  virtual void publishStream(MediaStreamType type) = 0;
  // Stops publishing the `type` bits of the local main stream.
  virtual void unpublishStream(MediaStreamType type) = 0;
  // As publishStream for the local screen stream.
  virtual void publishScreen(MediaStreamType type) = 0;
  virtual void unpublishScreen(MediaStreamType type) = 0;
  // Subscribes the stream of `user_id` (stream type 1 the screen stream,
  // anything else the main one) with the media of `media_type` and the
  // video format of `video_config`; onStreamSubscribed tells the outcome.
  // With automatic subscription on, refused with warning -2010.
  virtual void subscribeUserStream(
      const char* user_id,
      StreamType stream_type,
      MediaStreamType media_type,
      const SubscribeVideoConfig& video_config) = 0;
  // The video format (frame rate, size) wanted of `user_id`'s main stream.
  virtual void setRemoteVideoConfig(const char* user_id,
                                    const RemoteVideoConfig& config) = 0;
  // Subscribes / unsubscribes the `type` bits of `user_id`'s main stream.
  virtual void subscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeStream(const char* user_id, MediaStreamType type) = 0;
  // The same for `user_id`'s screen stream.
  virtual void subscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeScreen(const char* user_id, MediaStreamType type) = 0;
  // Whether automatic subscription also takes this user's own streams
  // published from another device.
  virtual void enableSubscribeLocalStream(bool enable) = 0;
  // Stops / resumes receiving the given media of every subscribed stream
  // without unsubscribing.
  virtual void pauseAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  virtual void resumeAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  // Plays this user's video in sync with the audio of `audio_user_id`
  // (null or empty ends the sync); onAVSyncStateChange reports the state.
  virtual void setMultiDeviceAVSync(const char* audio_user_id) = 0;
  // Hands the service a cloud rendering description (JSON text).
  virtual void updateCloudRending(const char* cloudrender_json_string) = 0;
  // An application-defined role text sent with this user's attributes.
  virtual void setCustomUserRole(const char* role) = 0;
  // Forwards the published streams to other rooms
  // (onForwardStreamStateChanged per room). 0 posted, -1 without
  // destinations.
  virtual int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  // Replaces the forwarding destinations. 0 posted, -1 for a negative
  // count or a missing array.
  virtual int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  // Ends forwarding to every room.
  virtual void stopForwardStreamToRooms() = 0;
  // Pauses / resumes forwarding to every destination room.
  virtual void pauseForwardStreamToAllRooms() = 0;
  virtual void resumeForwardStreamToAllRooms() = 0;
  // Owned by the room; null only when the engine is shutting down.
  virtual IRangeAudio* getRangeAudio() = 0;
  virtual ISpatialAudio* getSpatialAudio() = 0;
  // Host (publishes) or audience (only subscribes); set before publishing.
  virtual void setUserRole(UserRoleType role) = 0;
  // The overload of the older engine interface, with the room profile
  // instead of a RoomConfig; the same checks and results as the other
  // joinRoom.
  virtual int joinRoom(const char* token,
                       const UserInfo& user_info,
                       RoomProfileType profile) = 0;
  // Publishes / unpublishes the whole local main stream (audio and video).
  virtual void publish() = 0;
  virtual void unpublish() = 0;
  // Subscribes `user_id`'s main or screen stream (`info.is_screen`) with
  // the media and video format of `info`.
  virtual void subscribeStream(const char* user_id,
                               const SubscribeConfig& info) = 0;
  // Ends the subscription of `user_id`'s main or screen stream.
  virtual void unsubscribe(const char* user_id, bool is_screen) = 0;
  // Volume reports of the speakers every `interval` ms (the engine
  // handler's onAudioVolumeIndication, on the engine's callback thread); 0
  // or less turns them off and 1 to 99 ms is raised to 100 ms.
  virtual void setAudioVolumeIndicationInterval(int interval) = 0;
  // Playback volume of `user_id` (100 leaves it unchanged); an empty user
  // id is refused.
  virtual void setRemoteAudioPlaybackVolume(const char* user_id,
                                            int volume) = 0;
  // Stops / resumes playing (and receiving) the audio of every user, or of
  // `user_id`.
  virtual void muteAllRemoteAudio(MuteState mute_state) = 0;
  virtual void muteRemoteAudio(const char* user_id, MuteState mute_state) = 0;
  // Drops every remote main-stream / screen-stream canvas of this room.
  virtual void removeAllRemoteVideo() = 0;
  virtual void removeAllRemoteScreen() = 0;
  // Stops / resumes receiving the video of every user, or of `user_id`.
  virtual void muteAllRemoteVideo(MuteState mute) = 0;
  virtual void muteRemoteVideo(const char* user_id, MuteState mute) = 0;
  // Pushes the streams `param` describes to the public stream
  // `public_stream_id` (onPushPublicStreamResult). 0 posted, -1 for an invalid
  // id or a null parameter.
  virtual int startPushPublicStream(const char* public_stream_id,
                                    IPublicStreamParam* param) = 0;
  // Ends the push to `public_stream_id`; 0 posted, -1 for a null id.
  virtual int stopPushPublicStream(const char* public_stream_id) = 0;
  // Changes the layout of a running push; 0 posted, -1 for an invalid id or
  // a null parameter.
  virtual int updatePublicStreamParam(const char* public_stream_id,
                                      IPublicStreamParam* param) = 0;
  // Mutes / unmutes the published local main or screen stream's media
  // without unpublishing; media_flags: bit 0 audio, bit 1 video.
  virtual void muteLocalStreamMedia(int media_flags,
                                    bool is_screen,
                                    MuteState mute_state) = 0;
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_ROOM_H_
