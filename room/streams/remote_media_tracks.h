// The room's view of the remote audio and video tracks of one subscribed
// stream. The audio track, in its least form, keeps the subscription the
// subscriber gives it, fills its part of the server-side subscription
// record, and keeps the application's own audio wish (applied on the client
// side in multi-chat mode), the playback volume and the spatial direction
// of the voice. The video track is the
// face of the engine's remote video track. Used on the worker queue.
#ifndef ROOM_STREAMS_REMOTE_MEDIA_TRACKS_H_
#define ROOM_STREAMS_REMOTE_MEDIA_TRACKS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "features/game/spatial_direction.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/remote_stream_info.h"

namespace nbr {
class NBRVideoReceiveTrackInterface;
struct VideoReceiveTrackParams;
}  // namespace nbr

namespace vexo {

class FailReportManager;
class StreamSubscriber;
class SubscribeTrackEvents;

class RemoteAudioTrack {
 public:
  void SetSubscribeConfig(const SubscribeConfig& config) { config_ = config; }
  const SubscribeConfig& subscribe_config() const { return config_; }
  // The audio flag of the request configuration.
  void FillSubscribeConfig(SubscribeConfigInfo* info) const {
    info->audio = config_.sub_audio;
  }
  // Multi-chat mode: the server always sends the audio; whether the
  // application hears it is decided here.
  void SetApplicationAudioWish(bool wanted, StreamSubscriber* subscriber) {
    application_audio_wish_ = wanted;
    wish_subscriber_ = subscriber;
  }
  bool application_audio_wish() const { return application_audio_wish_; }
  StreamSubscriber* wish_subscriber() const { return wish_subscriber_; }
  void SetPlaybackVolume(int32_t volume, int32_t extra) {
    volume_ = volume;
    volume_extra_ = extra;
  }
  int32_t playback_volume() const { return volume_; }
  void SetSpeaking(bool speaking) { speaking_ = speaking; }
  bool speaking() const { return speaking_; }
  int32_t playback_volume_extra() const { return volume_extra_; }
  // The frame-trace hooks the subscription trace reaches: a value handed
  // to the track, and its clearing.
  void SetFrameTraceValue(uint16_t value) {
    frame_trace_value_ = value;
    frame_trace_set_ = true;
  }
  void ClearFrameTraceValue() { frame_trace_set_ = false; }
  bool frame_trace_set() const { return frame_trace_set_; }
  uint16_t frame_trace_value() const { return frame_trace_value_; }
  // Where spatial audio places the voice (distance, azimuth, polar angle,
  // facing); set for every new direction computed for the stream's user.
  void SetDirection(const RemoteAudioDirection& direction) {
    direction_ = direction;
    direction_set_ = true;
  }
  bool direction_set() const { return direction_set_; }
  const RemoteAudioDirection& direction() const { return direction_; }
  // The audio value the statistics subsystem hands the stream's track.
  void SetAudioValue(int32_t value) { audio_value_ = value; }
  int32_t audio_value() const { return audio_value_; }
  // The subscriber told of the track's events; null unregisters.
  void RegisterEvents(SubscribeTrackEvents* events) { events_ = events; }
  SubscribeTrackEvents* events() const { return events_; }
  // The stream's audio arrived: the registered subscriber hears of its
  // first received frame (kind 1, audio). Worker queue.
  void NotifyFirstFrameReceived();

 private:
  SubscribeConfig config_;
  bool application_audio_wish_ = true;
  StreamSubscriber* wish_subscriber_ = nullptr;
  int32_t volume_ = 100;
  int32_t volume_extra_ = 0;
  bool speaking_ = false;
  int32_t audio_value_ = 0;
  uint16_t frame_trace_value_ = 0;
  bool frame_trace_set_ = false;
  RemoteAudioDirection direction_;
  bool direction_set_ = false;
  SubscribeTrackEvents* events_ = nullptr;
};

// The remote video track of a subscribed stream as the room's stream
// subscriber drives it. The engine's remote video track implements it and
// the engine installs the maker the subscriber gets it from
// (MakeRoomRemoteVideoTrack, room/streams/room_video_tracks.h); without one the
// subscriber has no video track and subscribes no video. Called on the
// worker queue; the session mux may hand in and take away the receive track
// from its own thread.
class RemoteVideoTrack {
 public:
  virtual ~RemoteVideoTrack() = default;

  // The user's subscription.
  virtual void SetSubscribeConfig(const SubscribeConfig& config) = 0;
  // The video part of the request configuration: the video flag (false
  // while the video is muted), spatial layer and sub layer, priority,
  // temporal layer and frame rate. `recompute` lets the track consult the
  // media engine's performance limits first.
  virtual void FillSubscribeConfig(SubscribeConfigInfo* info,
                                   bool recompute) = 0;
  // The publisher's record of the stream (its video layers).
  virtual void SetRemoteStream(const RemoteStreamInfo& stream) = 0;
  // 0, 1 or 2.
  virtual void SetClientRole(int32_t role) = 0;
  // The monotonic milliseconds the subscribe request went out; the track's
  // first-frame times are measured from it.
  virtual void SetSubscribeStartTime(int64_t monotonic_ms) = 0;
  // After a subscribe or update request: the picture size of the layer the
  // track selected goes to the media engine, and (after an update) the
  // subscription to the receive track.
  virtual void ApplySubscribeResolution() = 0;
  virtual void UpdateSubscribeVideoParams() = 0;
  // Told when the effective subscription changed; null unregisters.
  virtual void RegisterEvents(SubscribeTrackEvents* events) = 0;
  virtual void SetFailReportManager(
      std::weak_ptr<FailReportManager> manager) = 0;
  // The frame-trace hooks the subscription trace reaches: a value (the
  // subscription's event-session id) handed to the track, its clearing,
  // and the two hooks without arguments.
  virtual void SetFrameTraceValue(uint16_t value) = 0;
  virtual void ClearFrameTraceValue() = 0;
  virtual void OnFrameTraceHook3() = 0;
  virtual void OnFrameTraceHook4() = 0;
  // Multi-device sync: the track's playback follows the audio of
  // `stream_id` (the user id is kept for information only); two empty texts
  // unbind it. The binding goes to the media engine's receive track of the
  // stream as soon as there is one; a binding set on a receive track
  // reports sync state 3, through the sink when one is set. The same stream
  // id again changes nothing.
  virtual void SetAVSyncStateSink(std::function<void(int32_t)> sink) = 0;
  virtual void SetAVSyncStreamId(const std::string& user_id,
                                 const std::string& stream_id) = 0;
  virtual const std::string& av_sync_stream_id() const = 0;
  // The media engine's receive track of the stream is about to be made:
  // the track may put its own renderer in front of the one in `params`.
  virtual void PrepareReceiveTrack(nbr::VideoReceiveTrackParams* params) = 0;
  // The media engine's receive track of the stream (not owned): set when
  // the track is ready, which replays what waited for it; null when the
  // track goes away or the subscription ends.
  virtual void SetReceiveTrack(nbr::NBRVideoReceiveTrackInterface* track) = 0;
  virtual nbr::NBRVideoReceiveTrackInterface* receive_track() const = 0;
  // Once the receive track is set: the track's render proxy starts taking
  // frames, and its frame notices (first frame decoded and rendered, size
  // changes) reach the track. Tracks without a render proxy ignore them.
  virtual bool StartRender() { return false; }
  virtual void AttachRender() {}
};

}  // namespace vexo

#endif  // ROOM_STREAMS_REMOTE_MEDIA_TRACKS_H_
