// The room's view of the remote audio and video tracks of one subscribed
// stream, in their least form: each keeps the subscription the subscriber
// gives it and fills its part of the server-side subscription record. The
// audio track also keeps the application's own audio wish (applied on the
// client side in multi-chat mode) and the playback volume. No decoder or
// renderer stands behind them yet, but the video track reaches the media
// engine's receive track of the stream for multi-device sync. Used on the
// worker queue only.
#ifndef ROOM_REMOTE_MEDIA_TRACKS_H_
#define ROOM_REMOTE_MEDIA_TRACKS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "room/remote_stream_info.h"
#include "room/signaling_message.h"

namespace nbr {
class NBRVideoReceiveTrackInterface;
}  // namespace nbr

namespace vexo {

class StreamSubscriber;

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
  // The audio value the statistics subsystem hands the stream's track.
  void SetAudioValue(int32_t value) { audio_value_ = value; }
  int32_t audio_value() const { return audio_value_; }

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
};

class RemoteVideoTrack {
 public:
  void SetSubscribeConfig(const SubscribeConfig& config) { config_ = config; }
  const SubscribeConfig& subscribe_config() const { return config_; }
  void SetRemoteStream(const RemoteStreamInfo& stream) { stream_ = stream; }
  // The video part of the request configuration.
  void FillSubscribeConfig(SubscribeConfigInfo* info, bool recompute) const {
    (void)recompute;
    info->video = config_.sub_video;
    info->spatialLayer = config_.video_index;
    info->spatialSubLayer = config_.sub_video_index;
    info->priority = config_.priority;
    info->temporalLayer = config_.svc_layer;
    info->framerate = config_.framerate;
  }
  void SetClientRole(int32_t role) { client_role_ = role; }
  int32_t client_role() const { return client_role_; }
  // The frame-trace hooks the subscription trace reaches: a value handed
  // to the track, and its clearing.
  void SetFrameTraceValue(uint16_t value) {
    frame_trace_value_ = value;
    frame_trace_set_ = true;
  }
  void ClearFrameTraceValue() { frame_trace_set_ = false; }
  bool frame_trace_set() const { return frame_trace_set_; }
  uint16_t frame_trace_value() const { return frame_trace_value_; }
  // The video track's two further trace hooks (frame decoded, rendered).
  void OnFrameTraceHook3() { ++trace_hook3_calls_; }
  void OnFrameTraceHook4() { ++trace_hook4_calls_; }
  int32_t trace_hook3_calls() const { return trace_hook3_calls_; }
  int32_t trace_hook4_calls() const { return trace_hook4_calls_; }
  // Multi-device sync: the track's playback follows the audio of
  // `stream_id` (the user id is kept for information only); two empty texts
  // unbind it. The binding goes to the media engine's receive track of the
  // stream (which binds the two receive tracks in the engine) as soon as
  // there is one; a binding set on a receive track reports sync state 3
  // through the sink. The same stream id again changes nothing.
  void SetAVSyncStateSink(std::function<void(int32_t)> sink) {
    av_sync_state_sink_ = std::move(sink);
  }
  void SetAVSyncStreamId(const std::string& user_id,
                         const std::string& stream_id);
  const std::string& av_sync_user_id() const { return av_sync_user_id_; }
  const std::string& av_sync_stream_id() const { return av_sync_stream_id_; }
  // The media engine's receive track of the stream (not owned): set when
  // the track is ready, which replays a waiting binding; cleared when the
  // track goes away or the subscription ends.
  void SetReceiveTrack(nbr::NBRVideoReceiveTrackInterface* track);
  nbr::NBRVideoReceiveTrackInterface* receive_track() const {
    return receive_track_;
  }

 private:
  // Hands the binding to the receive track and reports state 3 for a
  // binding.
  void ForwardAVSyncStreamId();

  nbr::NBRVideoReceiveTrackInterface* receive_track_ = nullptr;
  std::function<void(int32_t)> av_sync_state_sink_;
  std::string av_sync_user_id_;
  std::string av_sync_stream_id_;
  SubscribeConfig config_;
  RemoteStreamInfo stream_;
  int32_t client_role_ = 0;
  uint16_t frame_trace_value_ = 0;
  bool frame_trace_set_ = false;
  int32_t trace_hook3_calls_ = 0;
  int32_t trace_hook4_calls_ = 0;
};

}  // namespace vexo

#endif  // ROOM_REMOTE_MEDIA_TRACKS_H_
