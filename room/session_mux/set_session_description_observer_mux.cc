#include "room/session_mux/set_session_description_observer_mux.h"

#include "room/session_mux/pc_session_mux.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {

SetSessionDescriptionObserverMux::SetSessionDescriptionObserverMux(
    PCSessionMux* mux,
    bool is_local,
    const std::string& stream_id)
    : is_local_(is_local ? 1 : 0),
      mux_(mux),
      request_time_(std::chrono::system_clock::now()),
      stream_id_(stream_id) {}

SetSessionDescriptionObserverMux::~SetSessionDescriptionObserverMux() {
  Invalidate();
}

void SetSessionDescriptionObserverMux::OnSuccess() {
  PCSessionMux* mux = mux_;
  if (!mux)
    return;
  // The outcome is taken with the record's texts as they are now: the
  // record is reused by later calls for the same stream.
  rtc::scoped_refptr<SetSessionDescriptionObserverMux> self(this);
  bool local = is_local();
  std::string stream_id = stream_id_;
  bool report = report_;
  std::string event_session_id = event_session_id_;
  std::string pc_session_id = pc_session_id_;
  mux->PostGuarded(GuardTask([self, local, stream_id, report, event_session_id,
                              pc_session_id]() {
    PCSessionMux* current = self->mux_.load();
    if (!current)
      return;
    if (pc_session_id != current->GetPcSessionId()) {
      ReportRtcInvokeStatus(
          current->engine(), current->RoomKey(),
          pc_session_id + ":" + current->GetPcSessionId(), 0,
          "PCSessionMux::SetSessionDescriptionObserverMux::OnSuccess", "", 0);
      return;
    }
    current->OnSetDescriptionSuccess(local, stream_id, report, event_session_id,
                                     pc_session_id);
  }));
}

void SetSessionDescriptionObserverMux::OnFailure(const std::string& error) {
  PCSessionMux* mux = mux_;
  if (!mux)
    return;
  rtc::scoped_refptr<SetSessionDescriptionObserverMux> self(this);
  bool local = is_local();
  std::string stream_id = stream_id_;
  std::string event_session_id = event_session_id_;
  std::string pc_session_id = pc_session_id_;
  mux->PostGuarded(GuardTask(
      [self, local, error, stream_id, event_session_id, pc_session_id]() {
        PCSessionMux* current = self->mux_.load();
        if (!current)
          return;
        current->OnSetDescriptionFailure(local, error, stream_id,
                                         event_session_id, pc_session_id);
      }));
}

}  // namespace vexo
