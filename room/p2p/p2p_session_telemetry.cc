// The P2P session's status and close records and their log lines.
#include <json/json.h>
#include <sys/socket.h>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "pc/ice/connection_info.h"
#include "pc/ice/ice_transport_internal.h"
#include "room/p2p/p2p_session.h"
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

void P2PEventInfo::ToJson(Json::Value* value) const {
  if (!value->isObject())
    *value = Json::Value(Json::objectValue);
  (*value)["reconnect_times"] = static_cast<Json::UInt>(reconnect_times);
  (*value)["reconnect_reason"] = reconnect_reason;
  (*value)["stop_reason"] = stop_reason;
  (*value)["p2p_session_id"] = p2p_session_id;
  (*value)["rtc_session_id"] = rtc_session_id;
}

void P2PStatusEventInfo::ToJson(Json::Value* value) const {
  P2PEventInfo::ToJson(value);
  (*value)["network_probe_info"] = network_probe_info;
}

void P2PClosedEventInfo::ToJson(Json::Value* value) const {
  P2PEventInfo::ToJson(value);
  (*value)["selected_time"] = static_cast<Json::UInt64>(selected_time);
  (*value)["support_ipv6"] = static_cast<Json::UInt>(support_ipv6);
  (*value)["p2p_ipv6_connection"] =
      static_cast<Json::UInt>(p2p_ipv6_connection);
  (*value)["p2p_ipv4_connection"] =
      static_cast<Json::UInt>(p2p_ipv4_connection);
}

void P2PSession::FillEventInfo(P2PEventInfo* info) const {
  info->reconnect_times = restart_count_;
  info->reconnect_reason = P2PRestartReasonText(restart_reason_);
  info->stop_reason = P2PStopReasonText(stop_reason_);
  info->p2p_session_id = p2p_session_id_;
  info->rtc_session_id = rtc_session_id_;
}

void P2PSession::LogP2PConnectionStatus(int32_t state) {
  P2PStatusEventInfo info;
  FillEventInfo(&info);
  if (state == kP2PStateSelected || state == kP2PStateUnselected ||
      (state == kP2PStateClosed && (stop_reason_ == kP2PStopStartFailed ||
                                    stop_reason_ == kP2PStopBadNetwork))) {
    info.network_probe_info =
        NetworkProbeInfoText(local_p2p_samples_, local_sfu_samples_,
                             peer_p2p_samples_, peer_sfu_samples_);
  }
  Json::Value document;
  info.ToJson(&document);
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
  P2PClosedEventInfo info;
  FillEventInfo(&info);
  if (ever_selected) {
    info.selected_time = total_selected_ms_;
    const int64_t now = WallMs();
    if (IsSelected() && selected_since_ms_ != 0 && now > selected_since_ms_)
      info.selected_time += static_cast<uint64_t>(now - selected_since_ms_);
  }
  info.support_ipv6 = support_ipv6_ ? 1 : 0;
  info.p2p_ipv6_connection = ipv6_connection_ ? 1 : 0;
  info.p2p_ipv4_connection = ipv4_connection_ ? 1 : 0;
  Json::Value document;
  info.ToJson(&document);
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
