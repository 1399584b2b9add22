#include "engine/room_bridge/room_remote_audio_receiver.h"

#include <cstdint>
#include <utility>

#include "base/engine/engine_clock.h"
#include "room/media_stream_description.h"
#include "room/streams/abstract_stream.h"

namespace vexo {

RoomRemoteAudioReceiveObserver::RoomRemoteAudioReceiveObserver(
    const EngineContextRef& engine,
    const StreamIdentity& stream)
    : track_(std::make_shared<audio_tracks::RemoteAudioTrack>(
          engine,
          stream.media_stream_id)) {
  auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
  description->stream_key = stream.media_stream_id;
  description->stream_id = stream.media_stream_id;
  description->user_id = stream.user_id;
  description->room_id = stream.room_id;
  description->session_id = stream.room_session_id;
  description->stream_index = stream.stream_index;
  track_->SetStreamDescription(description);
  // Octet 2 of the remote stream state: the stream carries audio.
  const uint8_t active[3] = {0, 0, 1};
  track_->SetRemoteStreamState(active, sizeof(active));
  track_->SetSubscribeStartTime(MonotonicNowMs());
}

RoomRemoteAudioReceiveObserver::~RoomRemoteAudioReceiveObserver() = default;

void RoomRemoteAudioReceiveObserver::OnPrepareTrack(
    const std::string& stream_id,
    const MuxTrack& track) {
  track_->OnPrepareAudioReceiveTrack(stream_id, track.audio_receive_params);
}

void RoomRemoteAudioReceiveObserver::OnTrackReady(const std::string& stream_id,
                                                  const MuxTrack& track) {
  if (track.audio_receive)
    track_->OnAudioReceiveTrackReady(stream_id, track.audio_receive);
}

void RoomRemoteAudioReceiveObserver::OnTrackRemove(
    const std::string& stream_id) {
  track_->OnAudioReceiveTrackRemove(stream_id);
}

void RoomRemoteAudioReceiveObserver::OnEvent(
    int32_t number,
    std::unique_ptr<nbr::NBRTrackEvent> event) {
  track_->OnEvent(number, std::move(event));
}

std::shared_ptr<TrackObserver> MakeEngineRemoteAudioReceiveObserver(
    const EngineContextRef& engine,
    const StreamIdentity& stream) {
  return std::make_shared<RoomRemoteAudioReceiveObserver>(engine, stream);
}

}  // namespace vexo
