// The session mux's observer of one stream outside rooms (RtcBaseStream):
// it turns the mux's negotiation reports into the stream's callbacks and,
// as the video send observer of a pushed stream, asks for one video layer.
// Every report is posted to the worker queue in a task of its own and
// reaches the stream only while the stream's liveness guard is open, so a
// report made from inside a guarded task of the stream never nests in it.
// Owned by the mux, used on the worker queue.
#ifndef ROOM_PC_SESSION_MUX_STREAMS_H_
#define ROOM_PC_SESSION_MUX_STREAMS_H_

#include <functional>
#include <string>

#include "room/pc_session_mux.h"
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

  // TrackObserver (video send): one layer without limits.
  void FillSendTrackInit(const std::string& stream_id,
                         SendTrackInit* init) override;

 private:
  void Forward(std::function<void(RtcBaseStream*)> call);

  PCSessionMux* const mux_;
  const SharedObserverRef stream_;
  const std::string session_key_;
};

}  // namespace vexo

#endif  // ROOM_PC_SESSION_MUX_STREAMS_H_
