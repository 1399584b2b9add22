// Ordering of the ICE channel's connections, the choice of the selected
// connection, pruning, the derived writable/receiving/state values and the
// handlers of connection events.
#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/network.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/ice/port.h"
#include "pc/ice/port_allocator.h"

#define P2P_SEL_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

namespace vexo {

namespace p2p_transport_channel_selection {

bool IsNetworkDownError(int error) {
  return error == 22 || error == 49 || error == 51 || error == 65;
}

int ProtocolOverhead(const std::string& protocol) {
  return protocol == UDP_PROTOCOL_NAME ? 8 : 20;
}

rtc::AdapterType AdapterTypeOf(const Connection* conn) {
  const rtc::Network* network = conn->port()->Network();
  return network ? network->type() : rtc::ADAPTER_TYPE_UNKNOWN;
}

}  // namespace p2p_transport_channel_selection

bool P2PTransportChannel::PresumedWritable(const Connection* conn) const {
  return conn->write_state() == Connection::STATE_WRITE_INIT &&
         config_.presume_writable_when_fully_relayed &&
         conn->local_candidate().type() == RELAY_PORT_TYPE &&
         (conn->remote_candidate().type() == RELAY_PORT_TYPE ||
          conn->remote_candidate().type() == PRFLX_PORT_TYPE);
}

bool P2PTransportChannel::ReadyToSend(const Connection* conn) const {
  if (conn->write_state() == Connection::STATE_WRITABLE ||
      conn->write_state() == Connection::STATE_WRITE_UNRELIABLE) {
    return true;
  }
  return PresumedWritable(conn);
}

std::optional<int32_t> P2PTransportChannel::GetRttEstimate() const {
  if (selected_connection_ && selected_connection_->rtt_samples() > 0)
    return selected_connection_->rtt();
  return std::nullopt;
}

void P2PTransportChannel::RequestSortAndStateUpdate(const std::string& reason) {
  if (sort_dirty_)
    return;
  sort_dirty_ = true;
  if (!network_thread_)
    return;
  invoker_.AsyncInvoke<void>(RTC_FROM_HERE, network_thread_, [this, reason] {
    SortConnectionsAndUpdateState(reason);
  });
}

void P2PTransportChannel::SortConnectionsAndUpdateState(
    const std::string& reason) {
  const int64_t now = rtc::TimeMillis();
  for (Connection* conn : std::vector<Connection*>(connections_))
    conn->UpdateState(now);
  sort_dirty_ = false;
  std::stable_sort(connections_.begin(), connections_.end(),
                   [this](const Connection* a, const Connection* b) {
                     int cmp = CompareConnections(a, b, std::nullopt, nullptr);
                     if (cmp != 0)
                       return cmp > 0;
                     return a->rtt() < b->rtt();
                   });
  P2P_SEL_LOG(LS_VERBOSE) << "Sorting " << connections_.size()
                          << " available connections";
  for (const Connection* conn : connections_)
    P2P_SEL_LOG(LS_VERBOSE) << conn->ToString();
  MaybeSwitchSelectedConnection(
      connections_.empty() ? nullptr : connections_.front(), reason);
  if (ice_role_ == ICEROLE_CONTROLLING ||
      (selected_connection_ && (selected_connection_->acked_nomination() ||
                                selected_connection_->remote_nomination()))) {
    PruneConnections();
  }
  bool all_timed_out = !connections_.empty();
  for (const Connection* conn : connections_) {
    if (conn->active())
      all_timed_out = false;
  }
  if (all_timed_out) {
    for (Connection* conn : std::vector<Connection*>(connections_))
      conn->Destroy();
  } else if (!connections_.empty()) {
    OnCellularEnhancementChanged();
  }
  UpdateState();
  MaybeStartPinging();
}

int P2PTransportChannel::CompareConnectionStates(
    const Connection* a,
    const Connection* b,
    std::optional<int64_t> receiving_threshold,
    bool* missed_receiving_unchanged_threshold) const {
  const bool a_writable = a->writable() || PresumedWritable(a);
  const bool b_writable = b->writable() || PresumedWritable(b);
  if (a_writable && !b_writable)
    return 1;
  if (!a_writable && b_writable)
    return -1;
  if (a->write_state() < b->write_state())
    return 1;
  if (b->write_state() < a->write_state())
    return -1;
  if (a->receiving() && !b->receiving())
    return 1;
  if (!a->receiving() && b->receiving()) {
    if (!receiving_threshold ||
        (a->receiving_unchanged_since() <= *receiving_threshold &&
         b->receiving_unchanged_since() <= *receiving_threshold)) {
      return -1;
    }
    if (missed_receiving_unchanged_threshold)
      *missed_receiving_unchanged_threshold = true;
  }
  if (a->write_state() == Connection::STATE_WRITABLE &&
      b->write_state() == Connection::STATE_WRITABLE) {
    if (a->connected() && !b->connected())
      return 1;
    if (!a->connected() && b->connected())
      return -1;
  }
  if (config_.ice_switch_fast_when_net_changed.value_or(false)) {
    const bool a_down = p2p_transport_channel_selection::IsNetworkDownError(
        const_cast<Connection*>(a)->GetError());
    const bool b_down = p2p_transport_channel_selection::IsNetworkDownError(
        const_cast<Connection*>(b)->GetError());
    if (a_down && !b_down)
      return -1;
    if (!a_down && b_down)
      return 1;
  }
  return 0;
}

bool P2PTransportChannel::IsPortPruned(const PortInterface* port) const {
  return std::find(ports_.begin(), ports_.end(), port) == ports_.end();
}

bool P2PTransportChannel::IsRemoteCandidatePruned(
    const Candidate& candidate) const {
  for (const RemoteCandidate& remote : remote_candidates_) {
    if (remote.candidate == candidate)
      return false;
  }
  return true;
}

int P2PTransportChannel::CompareConnectionCandidates(
    const Connection* a,
    const Connection* b) const {
  if (config_.network_preference) {
    const bool a_preferred = p2p_transport_channel_selection::AdapterTypeOf(
                                 a) == *config_.network_preference;
    const bool b_preferred = p2p_transport_channel_selection::AdapterTypeOf(
                                 b) == *config_.network_preference;
    if (a_preferred && !b_preferred)
      return 1;
    if (!a_preferred && b_preferred)
      return -1;
  }
  const uint32_t a_cost = a->ComputeNetworkCost();
  const uint32_t b_cost = b->ComputeNetworkCost();
  if (a_cost < b_cost)
    return 1;
  if (a_cost > b_cost)
    return -1;
  const uint64_t a_priority = a->priority();
  const uint64_t b_priority = b->priority();
  if (a_priority > b_priority)
    return 1;
  if (a_priority < b_priority)
    return -1;
  const int64_t a_generation = static_cast<int64_t>(a->port()->generation()) +
                               a->remote_candidate().generation();
  const int64_t b_generation = static_cast<int64_t>(b->port()->generation()) +
                               b->remote_candidate().generation();
  if (a_generation != b_generation)
    return a_generation > b_generation ? 1 : -1;
  const bool a_pruned =
      IsPortPruned(a->port()) || IsRemoteCandidatePruned(a->remote_candidate());
  const bool b_pruned =
      IsPortPruned(b->port()) || IsRemoteCandidatePruned(b->remote_candidate());
  if (!a_pruned && b_pruned)
    return 1;
  if (a_pruned && !b_pruned)
    return -1;
  return 0;
}

int P2PTransportChannel::CompareConnections(
    const Connection* a,
    const Connection* b,
    std::optional<int64_t> receiving_threshold,
    bool* missed_receiving_unchanged_threshold) const {
  int cmp = CompareConnectionStates(a, b, receiving_threshold,
                                    missed_receiving_unchanged_threshold);
  if (cmp != 0)
    return cmp;
  if (ice_role_ == ICEROLE_CONTROLLED) {
    if (a->remote_nomination() != b->remote_nomination())
      return a->remote_nomination() > b->remote_nomination() ? 1 : -1;
    if (a->last_data_received() != b->last_data_received())
      return a->last_data_received() > b->last_data_received() ? 1 : -1;
  }
  return CompareConnectionCandidates(a, b);
}

bool P2PTransportChannel::ShouldSwitchSelectedConnection(
    Connection* new_connection,
    bool* missed_receiving_unchanged_threshold) const {
  if (!new_connection || selected_connection_ == new_connection)
    return false;
  if ((new_connection->write_state() == Connection::STATE_WRITE_INIT ||
       new_connection->write_state() == Connection::STATE_WRITE_TIMEOUT) &&
      !PresumedWritable(new_connection)) {
    return false;
  }
  if (!selected_connection_)
    return true;
  const uint32_t selected_cost = selected_connection_->ComputeNetworkCost();
  const uint32_t new_cost = new_connection->ComputeNetworkCost();
  bool worse_by_network = false;
  bool better_by_preference = false;
  if (config_.network_preference) {
    const bool selected_preferred =
        p2p_transport_channel_selection::AdapterTypeOf(selected_connection_) ==
        *config_.network_preference;
    const bool new_preferred =
        p2p_transport_channel_selection::AdapterTypeOf(new_connection) ==
        *config_.network_preference;
    worse_by_network = selected_preferred && !new_preferred;
    better_by_preference = new_preferred && !selected_preferred;
  }
  if (!better_by_preference && selected_cost < new_cost)
    worse_by_network = true;
  if (worse_by_network && !new_connection->receiving())
    return false;
  const int64_t threshold =
      rtc::TimeMillis() - config_.receiving_switching_delay_or_default();
  int cmp =
      CompareConnectionStates(selected_connection_, new_connection, threshold,
                              missed_receiving_unchanged_threshold);
  if (cmp != 0)
    return cmp < 0;
  if (ice_role_ == ICEROLE_CONTROLLED) {
    if (new_connection->remote_nomination() !=
        selected_connection_->remote_nomination()) {
      return new_connection->remote_nomination() >
             selected_connection_->remote_nomination();
    }
    if (new_connection->last_data_received() !=
        selected_connection_->last_data_received()) {
      return new_connection->last_data_received() >
             selected_connection_->last_data_received();
    }
  }
  cmp = CompareConnectionCandidates(selected_connection_, new_connection);
  if (cmp != 0)
    return cmp < 0;
  // Equal in every other respect: only a clearly faster pair wins.
  return new_connection->rtt() <= selected_connection_->rtt() - 10;
}

bool P2PTransportChannel::MaybeSwitchSelectedConnection(
    Connection* new_connection,
    const std::string& reason) {
  bool missed = false;
  if (ShouldSwitchSelectedConnection(new_connection, &missed)) {
    P2P_SEL_LOG(LS_INFO) << "Switching selected connection due to: " << reason;
    SwitchSelectedConnection(new_connection, reason);
    return true;
  }
  const int delay = config_.receiving_switching_delay_or_default();
  if (missed && delay != 0 && network_thread_) {
    const std::string delayed_reason =
        reason + " (after switching dampening interval)";
    invoker_.AsyncInvokeDelayed<void>(
        RTC_FROM_HERE, network_thread_,
        [this, delayed_reason] {
          SortConnectionsAndUpdateState(delayed_reason);
        },
        static_cast<uint32_t>(delay));
  }
  return false;
}

void P2PTransportChannel::SwitchSelectedConnection(Connection* conn,
                                                   const std::string& reason) {
  Connection* old = selected_connection_;
  selected_connection_ = conn;
  if (conn && conn->standby()) {
    conn->set_standby(false);
    std::string text =
        "standby connection become selected connection, new selected "
        "connection: " +
        conn->ToString();
    if (old)
      text += ", old selected connection: " + old->ToString();
    standby_connection_ = nullptr;
    SignalMultiLinkStatusChanged(2, text);
  }
  if (conn) {
    ice_event_log_.LogCandidatePairConfig(kIceCandidatePairSelected, conn->id(),
                                          conn->ToLogDescription());
  }
  network_route_.reset();
  if (old)
    old->set_selected(false);
  bool route_changed = true;
  if (conn) {
    ++nomination_;
    conn->set_selected(true);
    Json::Value body(Json::objectValue);
    body["local_addr"] = conn->local_candidate().address().ToSensitiveString();
    body["remote_addr"] = conn->remote_candidate().address().ToString();
    body["protocol"] = conn->local_candidate().protocol();
    body["lcand_type"] = conn->local_candidate().type();
    body["rcand_type"] = conn->remote_candidate().type();
    body["network_type"] = rtc::AdapterTypeToString(
        p2p_transport_channel_selection::AdapterTypeOf(conn));
    body["reason"] = reason;
    if (old) {
      P2P_SEL_LOG(LS_INFO) << "Previous selected connection: "
                           << old->ToString();
      ++selected_pair_changes_;
      const Candidate& old_local = old->local_candidate();
      const Candidate& new_local = conn->local_candidate();
      const Candidate& old_remote = old->remote_candidate();
      const Candidate& new_remote = conn->remote_candidate();
      route_changed =
          !(old_local.address().ipaddr() == new_local.address().ipaddr() &&
            old_local.protocol() == new_local.protocol() &&
            old_remote.address().ipaddr() == new_remote.address().ipaddr() &&
            old_remote.protocol() == new_remote.protocol());
      rtc::NetEventSink::Report(rtc::NET_EVENT_UPDATE_SELECTED_PAIR, body);
    } else {
      rtc::NetEventSink::Report(rtc::NET_EVENT_NEW_SELECTED_PAIR, body);
    }
    P2P_SEL_LOG(LS_INFO) << "New selected connection: " << conn->ToString();
    SignalRouteChange(this, conn->remote_candidate());
    const bool ready = conn->writable() || PresumedWritable(conn);
    if (ready)
      SignalReadyToSend(this);
    NetworkRoute route;
    route.connected = ready;
    route.local_network_id = conn->local_candidate().network_id();
    route.remote_network_id = conn->remote_candidate().network_id();
    route.last_sent_packet_id = last_sent_packet_id_;
    route.packet_overhead =
        rtc::GetIpOverhead(conn->local_candidate().address().family()) +
        p2p_transport_channel_selection::ProtocolOverhead(
            conn->local_candidate().protocol());
    network_route_ = route;
    if (conn->connected() && conn->writable()) {
      PingConnection(conn);
      MarkConnectionPinged(conn);
    }
  } else {
    P2P_SEL_LOG(LS_INFO) << "No selected connection";
  }
  if (!(old && conn && !route_changed))
    SignalNetworkRouteChanged(network_route_);
}

std::map<rtc::Network*, Connection*>
P2PTransportChannel::GetBestConnectionByNetwork() const {
  std::map<rtc::Network*, Connection*> best;
  if (selected_connection_)
    best[selected_connection_->port()->Network()] = selected_connection_;
  for (Connection* conn : connections_)
    best.emplace(conn->port()->Network(), conn);
  return best;
}

void P2PTransportChannel::PruneConnections() {
  std::map<rtc::Network*, Connection*> best = GetBestConnectionByNetwork();
  for (Connection* conn : std::vector<Connection*>(connections_)) {
    // Each network keeps its best pair; on a network of the any-address the
    // selected connection stands for all of them.
    Connection* premier = selected_connection_;
    rtc::Network* network = conn->port()->Network();
    if (network && !rtc::IPIsAny(network->GetBestIP())) {
      auto it = best.find(network);
      premier = it == best.end() ? nullptr : it->second;
    }
    if (premier && premier != conn && premier->writable() &&
        premier->receiving() && premier->connected() &&
        CompareConnectionCandidates(premier, conn) >= 0) {
      P2P_SEL_LOG(LS_INFO) << "PruneConnections " << conn->ToString();
      conn->Prune();
    }
  }
}

void P2PTransportChannel::UpdateState() {
  const bool strong =
      selected_connection_ && (selected_connection_->writable() ||
                               PresumedWritable(selected_connection_));
  if (strong != strong_writable_) {
    strong_writable_ = strong;
    P2P_SEL_LOG(LS_INFO) << "Changed strong_writable_ to " << strong;
  }
  const bool writable =
      strong || (config_.unreliable_as_writable && selected_connection_ &&
                 selected_connection_->write_state() ==
                     Connection::STATE_WRITE_UNRELIABLE);
  if (writable != writable_) {
    P2P_SEL_LOG(LS_INFO) << "Changed writable_ to " << writable;
    writable_ = writable;
    if (writable) {
      has_been_writable_ = true;
      SignalReadyToSend(this);
    }
    SignalWritableState(this);
  }
  bool receiving = false;
  for (const Connection* conn : connections_) {
    if (conn->receiving()) {
      receiving = true;
      break;
    }
  }
  if (receiving != receiving_) {
    receiving_ = receiving;
    SignalReceivingState(this);
  }

  int32_t state = kIceTransportInit;
  bool any_active = false;
  const Connection* not_ready = nullptr;
  for (const Connection* conn : connections_) {
    if (!conn->active())
      continue;
    any_active = true;
    const bool ready =
        conn->writable() ||
        conn->write_state() == Connection::STATE_WRITE_UNRELIABLE ||
        PresumedWritable(conn);
    if (!ready && !not_ready)
      not_ready = conn;
  }
  if (!had_connection_) {
    state = kIceTransportInit;
  } else if (!any_active) {
    state = kIceTransportFailed;
  } else if (!not_ready) {
    state = kIceTransportCompleted;
    ice_event_log_.DumpDescriptionsAsConfigRecords();
  } else {
    P2P_SEL_LOG(LS_VERBOSE)
        << "Ice not completed yet for this channel as " << not_ready->ToString()
        << " is not ready to send.";
    state = kIceTransportConnecting;
  }
  if (state != state_) {
    P2P_SEL_LOG(LS_INFO) << "Transport channel state changed from " << state_
                         << " to " << state;
    state_ = state;
    SignalStateChanged(this);
  }

  int32_t standardized;
  if (strong_writable_ || !has_been_writable_) {
    if (gathering_state_ == kIceGatheringNew)
      standardized = kStandardIceNew;
    else
      standardized = any_active ? kStandardIceConnected : kStandardIceChecking;
  } else {
    standardized = any_active ? kStandardIceDisconnected : kStandardIceFailed;
  }
  if (standardized != standardized_state_) {
    standardized_state_ = standardized;
    SignalStandardizedStateChanged(this);
  }
}

void P2PTransportChannel::OnConnectionStateChange(Connection* conn) {
  if (conn->renomination_wanted()) {
    conn->set_renomination_wanted(false);
    if (config_.renominate_when_prflx_change) {
      ++nomination_;
      P2P_SEL_LOG(LS_INFO) << "prflx changed should renomination";
      PingConnection(conn);
    }
  }
  PortAllocatorSession* session = allocator_session();
  if (session && conn->writable() && conn->receiving() && conn->connected() &&
      conn->local_candidate().generation() >= session->generation() &&
      session->IsGettingPorts()) {
    for (auto& each : allocator_sessions_) {
      if (each->IsStopped())
        continue;
      if (each.get() == session && config_.gather_continually())
        each->ClearGettingPorts();
      else
        each->StopGettingPorts();
    }
  }
  RequestSortAndStateUpdate("candidate pair state changed");
}

void P2PTransportChannel::OnNominated(Connection* conn) {
  if (selected_connection_ == conn)
    return;
  if (MaybeSwitchSelectedConnection(conn,
                                    "nomination on the controlled side")) {
    RequestSortAndStateUpdate("nomination on the controlled side");
  } else {
    P2P_SEL_LOG(LS_INFO)
        << "Not switching the selected connection on controlled side yet: "
        << conn->ToString();
  }
}

void P2PTransportChannel::OnReadPacket(Connection* conn,
                                       const char* data,
                                       size_t len,
                                       int64_t packet_time_us) {
  if (std::find(connections_.begin(), connections_.end(), conn) ==
      connections_.end()) {
    return;
  }
  if (len > 0 && static_cast<uint8_t>(data[0]) == kMultiLinkMarker)
    ReceiveMultiLinkPacket(conn, data, len, packet_time_us);
  else
    SignalReadPacket(this, data, len, packet_time_us, 0);
  if (ice_role_ == ICEROLE_CONTROLLED)
    MaybeSwitchSelectedConnection(conn, "data received");
}

void P2PTransportChannel::OnReadyToSend(Connection* conn) {
  if (conn == selected_connection_ && writable_)
    SignalReadyToSend(this);
}

void P2PTransportChannel::OnConnectionDestroyed(Connection* conn) {
  connections_.erase(
      std::remove(connections_.begin(), connections_.end(), conn),
      connections_.end());
  pinged_connections_.erase(conn);
  unpinged_connections_.erase(conn);
  P2P_SEL_LOG(LS_INFO) << "Removed connection " << conn->ToString() << " ("
                       << connections_.size() << " remaining)";
  if (conn != selected_connection_ && conn != standby_connection_) {
    UpdateState();
    return;
  }
  P2P_SEL_LOG(LS_INFO) << "Selected connection destroyed. Will choose a new "
                          "one.";
  if (conn == standby_connection_) {
    standby_connection_ = nullptr;
    SignalMultiLinkStatusChanged(2, "standby connection destroyed");
    RequestSortAndStateUpdate("standby candidate pair destroyed");
  }
  if (conn == selected_connection_) {
    SwitchSelectedConnection(nullptr, "selected candidate pair destroyed");
    RequestSortAndStateUpdate("selected candidate pair destroyed");
  }
}

void P2PTransportChannel::OnUnreliableWithMedia(Connection* /*conn*/,
                                                int code,
                                                int64_t ms) {
  SignalConnectionUnreliableWithMedia(this, code, ms);
}

void P2PTransportChannel::OnStunErrorResponse(Connection* conn, int code) {
  if (conn == selected_connection_)
    SignalStunError(code);
}

void P2PTransportChannel::OnConnectionSendError(Connection* conn, int error) {
  if (conn == selected_connection_)
    SignalSocketSendError(error);
}

}  // namespace vexo

#undef P2P_SEL_LOG
