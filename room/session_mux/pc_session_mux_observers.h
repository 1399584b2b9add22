// The interfaces through which the session mux reports to the room layer:
// the negotiation observer of a stream, the per-stream track observers and
// the listener of the room manager.
#ifndef ROOM_SESSION_MUX_PC_SESSION_MUX_OBSERVERS_H_
#define ROOM_SESSION_MUX_PC_SESSION_MUX_OBSERVERS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "pc/api/peer_connection_interface.h"

namespace vexo {

// Told how the negotiation of one stream fares: code 0 with "success", or
// code 1 with the failure text. The offer handed to OnLocalSdp goes to the
// server node as signaling.
class StreamSdpObserver {
 public:
  virtual ~StreamSdpObserver() = default;
  virtual void OnLocalSdp(const std::string& stream_id,
                          const std::string& sdp,
                          int32_t code,
                          const std::string& message,
                          const std::string& pc_session_id,
                          const std::string& event_session_id,
                          const std::string& conn_id) = 0;
  virtual void OnCreateSessionDescription(const std::string& stream_id,
                                          int32_t code,
                                          const std::string& message,
                                          const std::string& pc_session_id,
                                          const std::string& event_session_id,
                                          const std::string& conn_id) = 0;
  virtual void OnSetSessionDescription(bool is_local,
                                       const std::string& stream_id,
                                       int32_t code,
                                       const std::string& message,
                                       const std::string& pc_session_id,
                                       const std::string& event_session_id,
                                       const std::string& conn_id) = 0;
};

// One media-engine track as a track observer sees it: exactly one field is
// set, the one of the notification's kind (parameters for the prepare
// notifications, the track for the ready ones).
struct MuxTrack {
  std::shared_ptr<nbr::VideoSendTrackParams> video_send_params;
  std::shared_ptr<nbr::VideoReceiveTrackParams> video_receive_params;
  std::shared_ptr<nbr::AudioSendTrackParams> audio_send_params;
  std::shared_ptr<nbr::AudioReceiveTrackParams> audio_receive_params;
  nbr::NBRVideoSendTrackProxyWithInternal* video_send = nullptr;
  nbr::NBRVideoReceiveTrackProxyWithInternal* video_receive = nullptr;
  nbr::NBRAudioSendTrackProxyWithInternal* audio_send = nullptr;
  nbr::NBRAudioReceiveTrackProxyWithInternal* audio_receive = nullptr;
};

// The track observer of one stream and media kind. Every operation has an
// empty default.
class TrackObserver {
 public:
  virtual ~TrackObserver() = default;
  virtual void OnFirstPacket(const std::string& /*stream_id*/,
                             int64_t /*value*/,
                             const std::string& /*pc_session_id*/,
                             const std::string& /*event_session_id*/,
                             const std::string& /*conn_id*/) {}
  virtual void OnPrepareTrack(const std::string& /*stream_id*/,
                              const MuxTrack& /*track*/) {}
  virtual void OnTrackReady(const std::string& /*stream_id*/,
                            const MuxTrack& /*track*/) {}
  virtual void OnTrackRemove(const std::string& /*stream_id*/) {}
  // Send observers: the encodings of the track to add.
  virtual void FillSendTrackInit(const std::string& /*stream_id*/,
                                 SendTrackInit* /*init*/) {}
};

// The room manager's view of the shared peer connection.
class SessionMuxListener {
 public:
  virtual ~SessionMuxListener() = default;
  virtual void OnIceStateChanged(int32_t /*state*/, bool /*flag*/) {}
  virtual void OnOfferCreated(int32_t /*code*/,
                              const std::string& /*sdp*/,
                              const std::string& /*text*/) {}
  virtual void OnRemoteAudioVolume(const RemoteAudioVolumeReport& /*report*/) {}
};

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_PC_SESSION_MUX_OBSERVERS_H_
