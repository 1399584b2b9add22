// The session mux's observer of one stream outside rooms (RtcBaseStream):
// it turns the mux's negotiation reports into the stream's callbacks and,
// as the video send observer of a pushed stream, asks for one video layer
// and passes the media engine's send track notices to the send observer of
// the engine's local video track, which feeds the track its pictures. As
// the video receive observer of a played public stream it passes the
// receive track notices to the stream's video part, which hands the track
// to the remote video track that decodes for the application's sink, and
// tells the stream of the first video packet as its first video frame.
// Every report is posted to the worker queue in a task of its own and
// reaches the stream only while the stream's liveness guard is open, so a
// report made from inside a guarded task of the stream never nests in it.
// Owned by the mux, used on the worker queue.
#ifndef ROOM_SESSION_MUX_PC_SESSION_MUX_STREAMS_H_
#define ROOM_SESSION_MUX_PC_SESSION_MUX_STREAMS_H_

#include <functional>
#include <string>

#include "room/session_mux/pc_session_mux.h"
#include "room/shared_observer.h"

namespace vexo {

class PCSessionMux::BaseStreamObserver : public StreamSdpObserver,
                                         public TrackObserver {
 public:
  BaseStreamObserver(PCSessionMux* mux,
                     SharedObserverRef stream,
                     std::string session_key);

  const std::string& session_key() const { return session_key_; }
  // A refused answer, reported as a failed remote description.
  void ReportRefusedAnswer(const std::string& stream_key,
                           const std::string& message);

  // StreamSdpObserver.
  void OnLocalSdp(const std::string& stream_id,
                  const std::string& sdp,
                  int32_t code,
                  const std::string& message,
                  const std::string& pc_session_id,
                  const std::string& event_session_id,
                  const std::string& conn_id) override;
  void OnCreateSessionDescription(const std::string& stream_id,
                                  int32_t code,
                                  const std::string& message,
                                  const std::string& pc_session_id,
                                  const std::string& event_session_id,
                                  const std::string& conn_id) override;
  void OnSetSessionDescription(bool is_local,
                               const std::string& stream_id,
                               int32_t code,
                               const std::string& message,
                               const std::string& pc_session_id,
                               const std::string& event_session_id,
                               const std::string& conn_id) override;

  // The local video track's send observer of a pushed stream (not owned,
  // outlives the stream's registration); null leaves the notices unheard.
  void set_video_track_observer(TrackObserver* observer) {
    video_track_observer_ = observer;
  }
  // The video receive observer of a played stream's video part (not owned,
  // outlives the subscription; may be null): the record is then the
  // stream's video receive observer.
  void set_video_receive_observer(TrackObserver* observer) {
    video_track_observer_ = observer;
    receiving_ = true;
  }
  TrackObserver* video_receive_observer() const {
    return receiving_ ? video_track_observer_ : nullptr;
  }

  // TrackObserver (video send or receive), on the media engine's threads
  // (the first packet on the worker queue): the first active layer the
  // video track asks for (one without limits when it asks for none), and
  // the notices passed on to the track's observer. A received stream's
  // first video packet also reaches the stream as its first video frame.
  void FillSendTrackInit(const std::string& stream_id,
                         SendTrackInit* init) override;
  void OnFirstPacket(const std::string& stream_id,
                     int64_t value,
                     const std::string& pc_session_id,
                     const std::string& event_session_id,
                     const std::string& conn_id) override;
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override;
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override;
  void OnTrackRemove(const std::string& stream_id) override;

 private:
  void Forward(std::function<void(RtcBaseStream*)> call);

  PCSessionMux* const mux_;
  const SharedObserverRef stream_;
  const std::string session_key_;
  TrackObserver* video_track_observer_ = nullptr;
  bool receiving_ = false;
};

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_PC_SESSION_MUX_STREAMS_H_
