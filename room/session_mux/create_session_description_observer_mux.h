// The observer of one offer creation of the session mux. Results arrive on
// the peer connection's threads and are posted to the worker queue; a
// result is dropped when the record is gone, when the mux has stopped
// (mux pointer cleared) or when the mux has been reset since the request
// (pc session id changed).
#ifndef ROOM_SESSION_MUX_CREATE_SESSION_DESCRIPTION_OBSERVER_MUX_H_
#define ROOM_SESSION_MUX_CREATE_SESSION_DESCRIPTION_OBSERVER_MUX_H_

#include <atomic>
#include <string>

#include "pc/sdp/webrtc_session_description_factory.h"
#include "room/alive_gate.h"

namespace vexo {

class PCSessionMux;

class CreateSessionDescriptionObserverMux
    : public CreateSessionDescriptionObserver,
      public AliveGate {
 public:
  CreateSessionDescriptionObserverMux(PCSessionMux* mux,
                                      const std::string& stream_id,
                                      const std::string& event_session_id,
                                      const std::string& pc_session_id,
                                      const std::string& conn_id);
  ~CreateSessionDescriptionObserverMux() override;

  void OnSuccess(SessionDescriptionInterface* desc) override;
  using CreateSessionDescriptionObserver::OnFailure;
  void OnFailure(const std::string& error) override;

  // Called by the mux's stop step on the worker queue.
  void DetachMux() { mux_ = nullptr; }

 private:
  void Deliver(SessionDescriptionInterface* desc,
               const std::string& error,
               bool success);

  std::atomic<PCSessionMux*> mux_;
  std::string stream_id_;
  std::string event_session_id_;
  std::string pc_session_id_;
  std::string conn_id_;
};

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_CREATE_SESSION_DESCRIPTION_OBSERVER_MUX_H_
