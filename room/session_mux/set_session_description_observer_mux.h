// The observer of one set-description call of the session mux (local or
// remote). Results arrive on the peer connection's threads and are posted
// to the worker queue; they are dropped once the mux has stopped, and a
// success is dropped when the mux has been reset since the request.
#ifndef ROOM_SESSION_MUX_SET_SESSION_DESCRIPTION_OBSERVER_MUX_H_
#define ROOM_SESSION_MUX_SET_SESSION_DESCRIPTION_OBSERVER_MUX_H_

#include <atomic>
#include <chrono>
#include <string>

#include "pc/api/set_session_description_observer.h"
#include "room/alive_gate.h"

namespace vexo {

class PCSessionMux;

class SetSessionDescriptionObserverMux : public SetSessionDescriptionObserver,
                                         public AliveGate {
 public:
  SetSessionDescriptionObserverMux(PCSessionMux* mux,
                                   bool is_local,
                                   const std::string& stream_id);
  ~SetSessionDescriptionObserverMux() override;

  void OnSuccess() override;
  using SetSessionDescriptionObserver::OnFailure;
  void OnFailure(const std::string& error) override;

  void set_report(bool report) { report_ = report; }
  bool report() const { return report_; }
  void SetSessionText(const std::string& text) { session_text_ = text; }
  const std::string& session_text() const { return session_text_; }
  void set_event_session_id(const std::string& id) { event_session_id_ = id; }
  void set_pc_session_id(const std::string& id) { pc_session_id_ = id; }
  bool is_local() const { return is_local_ != 0; }

  void DetachMux() { mux_ = nullptr; }

 private:
  int32_t is_local_;
  std::atomic<PCSessionMux*> mux_;
  std::chrono::system_clock::time_point request_time_;
  std::string stream_id_;
  bool report_ = true;
  std::string event_session_id_;
  std::string pc_session_id_;
  std::string session_text_;
};

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_SET_SESSION_DESCRIPTION_OBSERVER_MUX_H_
