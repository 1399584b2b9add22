// Scheduling of the ICE channel's connectivity checks: the check cycle, its
// interval, the choice of the next connection to ping and the nomination of
// each request.
#include <algorithm>

#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/ice/port.h"
#include "pc/ice/regathering_controller.h"

#define P2P_PING_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

namespace vexo {

namespace p2p_transport_channel_pinging {

bool WritableReceivingConnected(const Connection* conn) {
  return conn && conn->writable() && conn->receiving() && conn->connected();
}

}  // namespace p2p_transport_channel_pinging

bool P2PTransportChannel::IsStrong() const {
  return p2p_transport_channel_pinging::WritableReceivingConnected(
      selected_connection_);
}

void P2PTransportChannel::MarkConnectionPinged(Connection* conn) {
  pinged_connections_.insert(conn);
  unpinged_connections_.erase(conn);
}

void P2PTransportChannel::MaybeStartPinging() {
  if (started_pinging_)
    return;
  const int64_t now = rtc::TimeMillis();
  bool pingable = false;
  for (const Connection* conn : connections_) {
    if (IsPingable(conn, now)) {
      pingable = true;
      break;
    }
  }
  if (!pingable)
    return;
  P2P_PING_LOG(LS_INFO)
      << "Have a pingable connection for the first time; starting to ping.";
  if (network_thread_) {
    invoker_.AsyncInvoke<void>(RTC_FROM_HERE, network_thread_,
                               [this] { CheckAndPing(); });
  }
  regathering_controller_->Start();
  started_pinging_ = true;
}

void P2PTransportChannel::CheckAndPing() {
  const int64_t now = rtc::TimeMillis();
  for (Connection* conn : std::vector<Connection*>(connections_))
    conn->UpdateState(now);
  bool need_more_pings = false;
  for (const Connection* conn : connections_) {
    if (conn->active() && conn->num_pings_sent() < 3) {
      need_more_pings = true;
      break;
    }
  }
  const int interval = IsStrong() && !need_more_pings
                           ? config_.strong_ping_interval_or_default()
                           : config_.weak_ping_interval_or_default();
  const int delay =
      ping_interval_override_
          ? *ping_interval_override_
          : std::max(interval, config_.min_ping_interval_or_default());
  if (now >= last_ping_sent_ms_ + delay) {
    Connection* conn = FindNextPingableConnection();
    if (conn) {
      PingConnection(conn);
      MarkConnectionPinged(conn);
    }
  }
  const int repost = std::min(
      std::max(config_.receiving_timeout_or_default() / 10, 50), delay);
  if (network_thread_) {
    invoker_.AsyncInvokeDelayed<void>(
        RTC_FROM_HERE, network_thread_, [this] { CheckAndPing(); },
        static_cast<uint32_t>(std::max(repost, 0)));
  }
}

bool P2PTransportChannel::IsPingable(const Connection* conn,
                                     int64_t now) const {
  const Candidate& remote = conn->remote_candidate();
  if (remote.username().empty() || remote.password().empty())
    return false;
  if (conn->state() == Connection::IceCandidatePairState::FAILED)
    return false;
  if (!conn->connected() && !conn->writable())
    return false;
  if (!IsStrong())
    return true;
  if (conn == selected_connection_ || state_ != kIceTransportCompleted ||
      !conn->writable()) {
    switch (conn->write_state()) {
      case Connection::STATE_WRITE_TIMEOUT:
        return false;
      case Connection::STATE_WRITABLE:
        return WritableConnectionPastPingInterval(conn, now);
      default:
        return true;
    }
  }
  // A writable connection beside the selected one while completed.
  if (!conn->connected() || !conn->receiving() || conn->standby() ||
      const_cast<Connection*>(conn)->GetError() != 0) {
    return WritableConnectionPastPingInterval(conn, now);
  }
  // A backup connection: pinged rarely, once it has a round-trip sample.
  if (conn->rtt_samples() == 0)
    return true;
  return now >= conn->last_ping_response_received() +
                    config_.backup_connection_ping_interval_or_default();
}

bool P2PTransportChannel::WritableConnectionPastPingInterval(
    const Connection* conn,
    int64_t now) const {
  int interval;
  if (ping_interval_override_) {
    interval = *ping_interval_override_;
  } else if (conn->num_pings_sent() > 2) {
    const int stable =
        config_.stable_writable_connection_ping_interval_or_default();
    const int stabilizing =
        config_
            .weak_or_stabilizing_writable_connection_ping_interval_or_default();
    if (IsStrong()) {
      interval =
          (conn->stable(now) || stabilizing >= stable) ? stable : stabilizing;
    } else {
      interval = std::min(stable, stabilizing);
    }
  } else {
    interval = std::max(config_.weak_ping_interval_or_default(),
                        config_.min_ping_interval_or_default());
  }
  return now >= conn->last_ping_sent() + interval;
}

bool P2PTransportChannel::MoreLikelyToWork(const Connection* a,
                                           const Connection* b) const {
  const bool a_relay = a->local_candidate().type() == RELAY_PORT_TYPE &&
                       a->remote_candidate().type() == RELAY_PORT_TYPE;
  const bool b_relay = b->local_candidate().type() == RELAY_PORT_TYPE &&
                       b->remote_candidate().type() == RELAY_PORT_TYPE;
  if (a_relay && b_relay) {
    const bool a_udp =
        a->local_candidate().relay_protocol() == UDP_PROTOCOL_NAME;
    const bool b_udp =
        b->local_candidate().relay_protocol() == UDP_PROTOCOL_NAME;
    return a_udp && !b_udp;
  }
  return a_relay && !b_relay;
}

Connection* P2PTransportChannel::LeastRecentlyPinged(Connection* a,
                                                     Connection* b) const {
  if (a->last_ping_sent() < b->last_ping_sent())
    return a;
  if (b->last_ping_sent() < a->last_ping_sent())
    return b;
  // Equal times: the one earlier in the sorted list.
  for (Connection* conn : connections_) {
    if (conn == a || conn == b)
      return conn;
  }
  return a;
}

Connection* P2PTransportChannel::FindNextPingableConnection() {
  const int64_t now = rtc::TimeMillis();
  if (selected_connection_ && selected_connection_->connected() &&
      selected_connection_->writable() &&
      WritableConnectionPastPingInterval(selected_connection_, now)) {
    return selected_connection_;
  }
  if (!IsStrong()) {
    // The best connection of each network, selected first under its own.
    std::vector<Connection*> best;
    std::map<rtc::Network*, Connection*> by_network =
        GetBestConnectionByNetwork();
    for (const auto& entry : by_network)
      best.push_back(entry.second);
    Connection* oldest = nullptr;
    for (Connection* conn : best) {
      if (!conn->writable() || !conn->connected() ||
          !WritableConnectionPastPingInterval(conn, now)) {
        continue;
      }
      if (!oldest || conn->last_ping_sent() < oldest->last_ping_sent())
        oldest = conn;
    }
    if (oldest)
      return oldest;
  }
  Connection* triggered = nullptr;
  for (Connection* conn : connections_) {
    if (!IsPingable(conn, now) || conn->writable())
      continue;
    if (conn->last_ping_received() <= conn->last_ping_sent())
      continue;
    if (!triggered ||
        conn->last_ping_received() < triggered->last_ping_received()) {
      triggered = conn;
    }
  }
  if (triggered) {
    P2P_PING_LOG(LS_INFO) << "Selecting connection for triggered check: "
                          << triggered->ToString();
    return triggered;
  }
  bool any_unpinged_pingable = false;
  for (Connection* conn : unpinged_connections_) {
    if (IsPingable(conn, now)) {
      any_unpinged_pingable = true;
      break;
    }
  }
  if (!any_unpinged_pingable) {
    unpinged_connections_.insert(pinged_connections_.begin(),
                                 pinged_connections_.end());
    pinged_connections_.clear();
  }
  Connection* pick = nullptr;
  for (Connection* conn : unpinged_connections_) {
    if (!IsPingable(conn, now))
      continue;
    if (!pick) {
      pick = conn;
      continue;
    }
    if (config_.ping_most_likely_connection) {
      if (MoreLikelyToWork(conn, pick)) {
        pick = conn;
        continue;
      }
      if (MoreLikelyToWork(pick, conn))
        continue;
    }
    pick = LeastRecentlyPinged(pick, conn);
  }
  return pick;
}

void P2PTransportChannel::PingConnection(Connection* conn) {
  uint32_t nomination = 0;
  bool use_candidate = false;
  if (ice_role_ == ICEROLE_CONTROLLING) {
    const bool renomination = ice_parameters_.renomination &&
                              !remote_ice_parameters_.empty() &&
                              remote_ice_parameters_.back().renomination;
    if (renomination) {
      nomination =
          conn == selected_connection_ ? static_cast<uint32_t>(nomination_) : 0;
      P2P_PING_LOG(LS_VERBOSE) << "PingConnection " << conn->ToString()
                               << " renomination " << nomination;
    } else {
      const bool lite = remote_ice_mode_ == kIceModeLite;
      switch (config_.default_nomination_mode) {
        case kNominationSemiAggressive:
          if (!lite) {
            use_candidate =
                !selected_connection_ || !selected_connection_->writable() ||
                conn == selected_connection_ ||
                CompareConnectionCandidates(selected_connection_, conn) < 0;
          } else {
            use_candidate = conn == selected_connection_ && conn->writable();
          }
          break;
        case kNominationAggressive:
          use_candidate = !lite;
          break;
        default:
          use_candidate = false;
          break;
      }
    }
  }
  conn->set_nomination(nomination);
  conn->set_use_candidate_attr(use_candidate);
  last_ping_sent_ms_ = rtc::TimeMillis();
  conn->Ping(last_ping_sent_ms_);
}

}  // namespace vexo

#undef P2P_PING_LOG
