#include "room/session_mux/create_session_description_observer_mux.h"

#include <memory>
#include <utility>

#include "room/session_mux/pc_session_mux.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {

CreateSessionDescriptionObserverMux::CreateSessionDescriptionObserverMux(
    PCSessionMux* mux,
    const std::string& stream_id,
    const std::string& event_session_id,
    const std::string& pc_session_id,
    const std::string& conn_id)
    : mux_(mux),
      stream_id_(stream_id),
      event_session_id_(event_session_id),
      pc_session_id_(pc_session_id),
      conn_id_(conn_id) {}

CreateSessionDescriptionObserverMux::~CreateSessionDescriptionObserverMux() {
  Invalidate();
}

void CreateSessionDescriptionObserverMux::OnSuccess(
    SessionDescriptionInterface* desc) {
  Deliver(desc, std::string(), true);
}

void CreateSessionDescriptionObserverMux::OnFailure(const std::string& error) {
  Deliver(nullptr, error, false);
}

void CreateSessionDescriptionObserverMux::Deliver(
    SessionDescriptionInterface* desc,
    const std::string& error,
    bool success) {
  // The task owns the description; a task that never runs releases it.
  std::shared_ptr<SessionDescriptionInterface> owned(desc);
  PCSessionMux* mux = mux_;
  if (!mux)
    return;
  // The record stays alive until its task has run.
  rtc::scoped_refptr<CreateSessionDescriptionObserverMux> self(this);
  mux->PostGuarded(GuardTask([self, owned, error, success]() {
    CreateSessionDescriptionObserverMux* record = self.get();
    PCSessionMux* current = record->mux_.load();
    if (!current)
      return;
    const char* name =
        success
            ? "PCSessionMux::CreateSessionDescriptionObserverMux::OnSuccess"
            : "PCSessionMux::CreateSessionDescriptionObserverMux::OnFailure";
    if (record->pc_session_id_ != current->GetPcSessionId()) {
      ReportRtcInvokeStatus(
          current->engine(), current->RoomKey(),
          record->pc_session_id_ + ":" + current->GetPcSessionId(), 0, name, "",
          0);
      return;
    }
    if (success) {
      current->OnCreateSDPSuccess(owned.get(), record->stream_id_,
                                  record->event_session_id_,
                                  record->pc_session_id_, record->conn_id_);
    } else {
      current->OnCreateSDPFailed(record->stream_id_, error,
                                 record->event_session_id_,
                                 record->pc_session_id_, record->conn_id_);
    }
  }));
}

}  // namespace vexo
