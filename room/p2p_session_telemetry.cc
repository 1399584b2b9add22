// The P2P session's status and close records and their log lines.
#include <json/json.h>
#include <sys/socket.h>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "pc/connection_info.h"
#include "pc/ice_transport_internal.h"
#include "room/p2p_session.h"
#include "stats/traces/p2p_telemetry.h"

namespace vexo {
namespace p2p_session_telemetry {

int32_t RemoteCandidateTypeCode(const std::string& type) {
  if (type == "local")
    return 1;
  if (type == "stun")
    return 2;
  if (type == "prflx")
    return 3;
  return 4;
}

}  // namespace p2p_session_telemetry

std::string P2PSession::RestartInfoText() const {
  return "restart_times: " + std::to_string(restart_count_) +
         ", restart_reason: " + P2PRestartReasonText(restart_reason_);
}

void P2PSession::SetState(int32_t state) {
  LogP2PConnectionStatus(state);
  state_ = state;
}

void P2PSession::LogP2PConnectionStatus(int32_t state) {
  Json::Value document(Json::objectValue);
  document["reconnect_times"] = static_cast<Json::UInt>(restart_count_);
  document["reconnect_reason"] = P2PRestartReasonText(restart_reason_);
  document["stop_reason"] = P2PStopReasonText(stop_reason_);
  document["p2p_session_id"] = p2p_session_id_;
  document["rtc_session_id"] = rtc_session_id_;
  std::string probe_info;
  if (state == kP2PStateSelected || state == kP2PStateUnselected ||
      (state == kP2PStateClosed && (stop_reason_ == kP2PStopStartFailed ||
                                    stop_reason_ == kP2PStopBadNetwork))) {
    probe_info = NetworkProbeInfoText(local_p2p_samples_, local_sfu_samples_,
                                      peer_p2p_samples_, peer_sfu_samples_);
  }
  document["network_probe_info"] = probe_info;
  ReportP2pConnectionStatus(
      params_.engine, peer_user_id_, state >= 1 && state <= 8 ? state : 0,
      WallMs() - start_time_ms_, JsonToText(document),
      p2p_session_telemetry::RemoteCandidateTypeCode(remote_candidate_type_));
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix()
      << "P2P connection state changed to: " << P2PConnectionStateText(state)
      << ", " << RestartInfoText();
}

void P2PSession::LogP2PConnectClosed(bool ever_selected) {
  Json::Value document(Json::objectValue);
  document["reconnect_times"] = static_cast<Json::UInt>(restart_count_);
  document["reconnect_reason"] = P2PRestartReasonText(restart_reason_);
  document["stop_reason"] = P2PStopReasonText(stop_reason_);
  document["p2p_session_id"] = p2p_session_id_;
  document["rtc_session_id"] = rtc_session_id_;
  uint64_t selected_ms = 0;
  if (ever_selected) {
    selected_ms = total_selected_ms_;
    const int64_t now = WallMs();
    if (IsSelected() && selected_since_ms_ != 0 && now > selected_since_ms_)
      selected_ms += static_cast<uint64_t>(now - selected_since_ms_);
  }
  document["selected_time"] = static_cast<Json::UInt64>(selected_ms);
  document["support_ipv6"] = static_cast<Json::UInt>(support_ipv6_ ? 1 : 0);
  document["p2p_ipv6_connection"] =
      static_cast<Json::UInt>(ipv6_connection_ ? 1 : 0);
  document["p2p_ipv4_connection"] =
      static_cast<Json::UInt>(ipv4_connection_ ? 1 : 0);
  ReportP2pConnectClosed(params_.engine, ever_selected, JsonToText(document));
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix()
      << "P2P connection closed, selected: " << (ever_selected ? 1 : 0)
      << ", stop_reason: " << P2PStopReasonText(stop_reason_) << ", "
      << RestartInfoText();
}

void P2PSession::OnConnectionCompositionChanged() {
  if (!params_.network_thread || !ice_channel_)
    return;
  std::shared_ptr<ICEChannel> channel = ice_channel_;
  params_.network_thread->Invoke<void>(
      rtc::Location("OnConnectionCompositionChanged", "p2p_session_telemetry",
                    0),
      [this, channel] {
        IceTransportInternal* transport = GetIceTransport(channel.get());
        if (!transport)
          return;
        std::vector<CandidateStats> candidates;
        std::vector<ConnectionInfo> connections;
        if (!transport->GetStats(&candidates, &connections))
          return;
        for (const ConnectionInfo& info : connections) {
          if (info.state != 2)
            continue;
          const int local = info.local_candidate.address().ipaddr().family();
          const int remote = info.remote_candidate.address().ipaddr().family();
          if (local == AF_INET && remote == AF_INET)
            ipv4_connection_ = true;
          if (local == AF_INET6 && remote == AF_INET6)
            ipv6_connection_ = true;
        }
      });
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "P2P conn info support_ipv6: " << (support_ipv6_ ? 1 : 0)
      << " ipv6 conn:" << (ipv6_connection_ ? 1 : 0)
      << ",ipv4 conn:" << (ipv4_connection_ ? 1 : 0);
}

}  // namespace vexo
