// The audio receive observer the engine gives each stream subscriber of a
// room: it hands the session mux's audio receive track of the stream to an
// engine remote audio track of its own, which listens to the track's events
// and reports the stream's first played audio frame ("OnFirstRemoteAudioFrame")
// and its stream-sync data to the application.
#ifndef ENGINE_ROOM_BRIDGE_ROOM_REMOTE_AUDIO_RECEIVER_H_
#define ENGINE_ROOM_BRIDGE_ROOM_REMOTE_AUDIO_RECEIVER_H_

#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/remote_audio_track.h"
#include "room/session_mux/pc_session_mux_observers.h"

namespace vexo {

struct StreamIdentity;

// Made on the worker queue by the stream subscriber; the mux calls it from
// the RTP receiver's thread, which the remote audio track is built for. The
// subscriber subscribes the stream's audio when it asks for it, so the track
// keeps the receive track audible (unmuted, full volume) as the media engine
// made it.
class RoomRemoteAudioReceiveObserver : public TrackObserver,
                                       public nbr::NBRTrackEventObserver {
 public:
  RoomRemoteAudioReceiveObserver(const EngineContextRef& engine,
                                 const StreamIdentity& stream);
  ~RoomRemoteAudioReceiveObserver() override;

  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override;
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override;
  void OnTrackRemove(const std::string& stream_id) override;
  // The receive track's events, when an observer in front of this one
  // took them (the track has one event observer): handed to the remote
  // audio track.
  void OnEvent(int32_t number,
               std::unique_ptr<nbr::NBRTrackEvent> event) override;

  audio_tracks::RemoteAudioTrack* track() { return track_.get(); }

 private:
  std::shared_ptr<audio_tracks::RemoteAudioTrack> track_;
};

// The maker the room layer's stream subscribers get their observer from.
std::shared_ptr<TrackObserver> MakeEngineRemoteAudioReceiveObserver(
    const EngineContextRef& engine,
    const StreamIdentity& stream);

}  // namespace vexo

#endif  // ENGINE_ROOM_BRIDGE_ROOM_REMOTE_AUDIO_RECEIVER_H_
