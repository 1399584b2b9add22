// The full ICE connection manager: the connection monitor that tells
// interruptions and recoveries of the signaling channel from the time of the
// last received packet.
#include <cerrno>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/connection.h"
#include "room/connection/ice_connection_manager.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace ice_connection_manager_monitor {

constexpr char kFile[] = "ice_connection_manager";

}  // namespace ice_connection_manager_monitor

int32_t ICEConnectionManager::InterruptReasonOf(int32_t error) {
  switch (error) {
    case EINVAL:
      return 1;
    case ENOTCONN:
      return 2;
    case ENETUNREACH:
      return 3;
    case EHOSTUNREACH:
      return 4;
    case EADDRNOTAVAIL:
      return 5;
    default:
      return 0;
  }
}

void ICEConnectionManager::ReportInterruptState(int32_t state, int32_t error) {
  const int32_t reason = InterruptReasonOf(error);
  ReportRtcInterruptState(engine_, interrupt_count_, state, reason, error);
  EngineLogMessage(
      kEngineLogInfo,
      SourceLocation(ice_connection_manager_monitor::kFile, __LINE__),
      "ReportInterruptState", "Conn")
      << "Interrupt state: " << state << ", count: " << interrupt_count_
      << ", reason: " << reason << ", error: " << error;
}

bool ICEConnectionManager::ReadReception(int64_t* last_received_ms,
                                         int32_t* error) {
  std::shared_ptr<ICEChannel> channel = current_channel();
  if (!channel)
    return false;
  if (deps_->read_reception)
    return deps_->read_reception(channel.get(), last_received_ms, error);
  if (!deps_->network_thread)
    return false;
  bool found = false;
  deps_->network_thread->Invoke<void>(
      RTC_FROM_HERE, [&channel, &found, last_received_ms, error] {
        std::shared_ptr<DtlsTransport> dtls = channel->GetDtlsTransport();
        IceTransportInternal* ice = dtls ? dtls->ice_transport() : nullptr;
        const Connection* selected = ice ? ice->selected_connection() : nullptr;
        if (!selected)
          return;
        *error = const_cast<Connection*>(selected)->GetError();
        *last_received_ms = selected->last_received();
        found = true;
      });
  return found;
}

void ICEConnectionManager::StartConnectionMonitor() {
  const int64_t now = SteadyMs();
  last_received_ms_ = now;
  if (monitor_state_ == 0) {
    monitor_state_ = 1;
    ReportInterruptState(1, 0);
    if (connection_observer_)
      connection_observer_->OnInterruptedStateChanged(false);
    PostDelayed(monitor_interval_ms_, monitor_task_id_,
                [this] { MonitorTask(); });
  }
  last_state_change_ms_ = now;
  state_change_valid_ = true;
}

void ICEConnectionManager::MonitorTask() {
  int32_t error = 0;
  int64_t received = 0;
  if (ReadReception(&received, &error))
    last_received_ms_ = received;
  else
    error = 0;
  const int64_t now = SteadyMs();
  if (monitor_state_ == 1 &&
      now - last_received_ms_ >= interrupted_threshold_) {
    monitor_state_ = 2;
    ++interrupt_count_;
    ReportInterruptState(2, error);
    ReportServiceLost();
    LogTransportStats();
    MaybeStartNetDetect();
    if (connection_observer_)
      connection_observer_->OnInterruptedStateChanged(true);
  } else if (monitor_state_ == 2) {
    if (now - last_received_ms_ <= monitor_interval_ms_) {
      ++recovery_count_;
      if (static_cast<uint32_t>(recovery_count_) >= connected_threshold_s_) {
        recovery_count_ = 0;
        monitor_state_ = 1;
        ReportInterruptState(1, error);
        last_state_change_ms_ = now;
        state_change_valid_ = true;
        if (connection_observer_)
          connection_observer_->OnInterruptedStateChanged(false);
      }
    } else {
      recovery_count_ = 0;
    }
  }
  PostDelayed(monitor_interval_ms_, monitor_task_id_,
              [this] { MonitorTask(); });
}

}  // namespace vexo
