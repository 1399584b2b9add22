// Construction, credentials, gathering, candidates, ports, connections,
// options, statistics, configuration and the send path of the ICE channel.
#include "pc/ice/p2p_transport_channel.h"

#include <algorithm>
#include <utility>

#include "base/rtc/crc32.h"
#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/network.h"
#include "base/rtc/stun.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/async_resolver_factory.h"
#include "pc/ice/connection.h"
#include "pc/ice/port.h"
#include "pc/ice/port_allocator.h"
#include "pc/ice/regathering_controller.h"

#define P2P_CAND_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

namespace vexo {

namespace p2p_transport_channel {

// The channel's starting configuration: the record's defaults except for the
// values below (presume-writable is on here, unlike the record's default).
IceConfig InitialChannelConfig() {
  IceConfig config(kIceReceivingTimeoutMs, kIceBackupPingIntervalMs,
                   GATHER_ONCE, false, kIceStableWritablePingIntervalMs, true,
                   kIceRegatherOnFailedNetworksIntervalMs,
                   kIceReceivingSwitchingDelayMs);
  return config;
}

// Same component, protocol and address, and the credentials match when the
// removal request gives them.
bool MatchesForRemoval(const Candidate& stored, const Candidate& removal) {
  if (stored.component() != removal.component() ||
      stored.protocol() != removal.protocol() ||
      !(stored.address() == removal.address())) {
    return false;
  }
  if (!removal.username().empty() && removal.username() != stored.username())
    return false;
  if (!removal.password().empty() && removal.password() != stored.password())
    return false;
  return true;
}

bool IsNetworkDownError(int error) {
  return error == 22 || error == 49 || error == 51 || error == 65;
}

}  // namespace p2p_transport_channel

P2PTransportChannel::P2PTransportChannel(const std::string& transport_name,
                                         int component,
                                         PortAllocator* allocator,
                                         AsyncResolverFactory* resolver_factory,
                                         RtcEventLog* event_log)
    : transport_name_(transport_name),
      component_(component),
      allocator_(allocator),
      resolver_factory_(resolver_factory),
      network_thread_(rtc::Thread::Current()),
      config_(p2p_transport_channel::InitialChannelConfig()) {
  ice_event_log_.set_event_log(event_log);
  RegatheringControllerConfig regathering_config(
      config_.regather_all_networks_interval_range,
      config_.regather_on_failed_networks_interval_or_default());
  regathering_controller_ = std::make_unique<RegatheringController>(
      regathering_config, this, network_thread_);
}

P2PTransportChannel::~P2PTransportChannel() {
  for (PendingResolution& pending : pending_resolutions_)
    pending.resolver->Destroy(false);
  pending_resolutions_.clear();
  // Posted work goes first, so no sort or check runs on a half-destroyed
  // channel; then the sessions take their ports and connections with them.
  invoker_.Clear();
  regathering_controller_.reset();
  for (Connection* conn : connections_)
    conn->SignalDestroyed.Disconnect(this);
  connections_.clear();
  selected_connection_ = nullptr;
  standby_connection_ = nullptr;
  allocator_sessions_.clear();
}

std::string P2PTransportChannel::ToString() const {
  return "Channel[" + transport_name_ + "|" + std::to_string(component_) + "|" +
         (receiving_ ? "R" : "_") + (writable_ ? "W" : "_") + "]";
}

const std::string& P2PTransportChannel::remote_ufrag() const {
  static const std::string* const kEmpty = new std::string();
  return remote_ice_parameters_.empty() ? *kEmpty
                                        : remote_ice_parameters_.back().ufrag;
}

const std::string& P2PTransportChannel::remote_pwd() const {
  static const std::string* const kEmpty = new std::string();
  return remote_ice_parameters_.empty() ? *kEmpty
                                        : remote_ice_parameters_.back().pwd;
}

std::vector<Candidate> P2PTransportChannel::remote_candidates() const {
  std::vector<Candidate> out;
  for (const RemoteCandidate& remote : remote_candidates_)
    out.push_back(remote.candidate);
  return out;
}

PortAllocatorSession* P2PTransportChannel::allocator_session() const {
  return allocator_sessions_.empty() ? nullptr
                                     : allocator_sessions_.back().get();
}

void P2PTransportChannel::SetIceRole(int32_t role) {
  if (ice_role_ == role)
    return;
  ice_role_ = role;
  for (PortInterface* port : ports_)
    port->SetIceRole(static_cast<IceRole>(role));
  for (PortInterface* port : pruned_ports_)
    port->SetIceRole(static_cast<IceRole>(role));
}

void P2PTransportChannel::SetIceTiebreaker(uint64_t tiebreaker) {
  if (!ports_.empty() || !pruned_ports_.empty()) {
    P2P_CAND_LOG(LS_ERROR)
        << "Attempt to change tiebreaker after Port has been allocated.";
    return;
  }
  tiebreaker_ = tiebreaker;
}

void P2PTransportChannel::SetIceParameters(const std::string& ufrag,
                                           const std::string& pwd,
                                           bool renomination) {
  // The password never reaches the log.
  P2P_CAND_LOG(LS_INFO) << "Set ICE ufrag: " << ufrag << " on transport "
                        << transport_name_;
  if (ufrag.empty() || pwd.empty())
    return;
  ice_parameters_ = IceParameters(ufrag, pwd, renomination);
}

void P2PTransportChannel::SetRemoteIceParameters(const std::string& ufrag,
                                                 const std::string& pwd,
                                                 bool renomination) {
  P2P_CAND_LOG(LS_INFO) << "Received remote ICE parameters: ufrag=" << ufrag
                        << ", renomination "
                        << (renomination ? "enabled" : "disabled");
  if (ufrag.empty() || pwd.empty())
    return;
  IceParameters params(ufrag, pwd, renomination);
  if (remote_ice_parameters_.empty() || remote_ice_parameters_.back() != params)
    remote_ice_parameters_.push_back(params);
  for (RemoteCandidate& remote : remote_candidates_) {
    if (remote.candidate.username() == ufrag &&
        remote.candidate.password().empty()) {
      remote.candidate.set_password(pwd);
    }
  }
  const int generation = static_cast<int>(remote_ice_parameters_.size()) - 1;
  for (Connection* conn : connections_)
    conn->MaybeSetRemoteIceParametersAndGeneration(ufrag, pwd, generation);
  RequestSortAndStateUpdate("remote candidate generation maybe changed");
}

void P2PTransportChannel::SetIceConfig(const IceConfig& config) {
  if (config_.continual_gathering_policy != config.continual_gathering_policy) {
    if (!allocator_sessions_.empty()) {
      P2P_CAND_LOG(LS_ERROR) << "Trying to change continual gathering policy "
                                "when gathering has already started!";
    } else {
      config_.continual_gathering_policy = config.continual_gathering_policy;
      P2P_CAND_LOG(LS_INFO) << "Set continual_gathering_policy to "
                            << config_.continual_gathering_policy;
    }
  }
  if (config_.backup_connection_ping_interval !=
      config.backup_connection_ping_interval) {
    config_.backup_connection_ping_interval =
        config.backup_connection_ping_interval;
    P2P_CAND_LOG(LS_INFO)
        << "Set backup connection ping interval to "
        << config_.backup_connection_ping_interval_or_default()
        << " milliseconds.";
  }
  if (config_.receiving_timeout != config.receiving_timeout) {
    config_.receiving_timeout = config.receiving_timeout;
    for (Connection* conn : connections_)
      conn->set_receiving_timeout(config_.receiving_timeout);
    P2P_CAND_LOG(LS_INFO) << "Set ICE receiving timeout to "
                          << config_.receiving_timeout_or_default()
                          << " milliseconds";
  }
  config_.ping_most_likely_connection = config.ping_most_likely_connection;
  P2P_CAND_LOG(LS_INFO) << "Set ping most likely connection to "
                        << config_.ping_most_likely_connection;
  if (config.stable_writable_connection_ping_interval &&
      *config.stable_writable_connection_ping_interval > 0 &&
      config_.stable_writable_connection_ping_interval !=
          config.stable_writable_connection_ping_interval) {
    config_.stable_writable_connection_ping_interval =
        config.stable_writable_connection_ping_interval;
    P2P_CAND_LOG(LS_INFO) << "Set stable_writable_connection_ping_interval to "
                          << *config_.stable_writable_connection_ping_interval;
  }
  if (config.weak_or_stabilizing_writable_connection_ping_interval &&
      *config.weak_or_stabilizing_writable_connection_ping_interval > 0 &&
      config_.weak_or_stabilizing_writable_connection_ping_interval !=
          config.weak_or_stabilizing_writable_connection_ping_interval) {
    config_.weak_or_stabilizing_writable_connection_ping_interval =
        config.weak_or_stabilizing_writable_connection_ping_interval;
    P2P_CAND_LOG(LS_INFO)
        << "Set weak_or_stabilizing_writable_connection_ping_interval to "
        << *config_.weak_or_stabilizing_writable_connection_ping_interval;
  }
  if (config_.presume_writable_when_fully_relayed !=
      config.presume_writable_when_fully_relayed) {
    if (!connections_.empty()) {
      P2P_CAND_LOG(LS_ERROR) << "Trying to change 'presume writable' while "
                                "connections already exist!";
    } else {
      config_.presume_writable_when_fully_relayed =
          config.presume_writable_when_fully_relayed;
      P2P_CAND_LOG(LS_INFO) << "Set presume writable when fully relayed to "
                            << config_.presume_writable_when_fully_relayed;
    }
  }
  if (config_.regather_on_failed_networks_interval !=
      config.regather_on_failed_networks_interval) {
    config_.regather_on_failed_networks_interval =
        config.regather_on_failed_networks_interval;
    P2P_CAND_LOG(LS_INFO)
        << "Set regather_on_failed_networks_interval to "
        << config_.regather_on_failed_networks_interval_or_default();
  }
  if (config_.regather_all_networks_interval_range !=
      config.regather_all_networks_interval_range) {
    config_.regather_all_networks_interval_range =
        config.regather_all_networks_interval_range;
    if (config_.regather_all_networks_interval_range) {
      P2P_CAND_LOG(LS_INFO)
          << "Set regather_all_networks_interval_range to ["
          << config_.regather_all_networks_interval_range->first << ","
          << config_.regather_all_networks_interval_range->second << "]";
    } else {
      P2P_CAND_LOG(LS_INFO) << "Set regather_all_networks_interval_range to "
                               "none";
    }
  }
  if (config_.receiving_switching_delay != config.receiving_switching_delay) {
    config_.receiving_switching_delay = config.receiving_switching_delay;
    P2P_CAND_LOG(LS_INFO) << "Set receiving_switching_delay to "
                          << config_.receiving_switching_delay_or_default();
  }
  if (config_.default_nomination_mode != config.default_nomination_mode) {
    config_.default_nomination_mode = config.default_nomination_mode;
    P2P_CAND_LOG(LS_INFO) << "Set default nomination mode to "
                          << config_.default_nomination_mode;
  }
  if (config_.strong_ping_interval != config.strong_ping_interval) {
    config_.strong_ping_interval = config.strong_ping_interval;
    P2P_CAND_LOG(LS_INFO) << "Set strong ping interval to "
                          << config_.strong_ping_interval_or_default();
  }
  if (config_.weak_ping_interval != config.weak_ping_interval) {
    config_.weak_ping_interval = config.weak_ping_interval;
    P2P_CAND_LOG(LS_INFO) << "Set weak ping interval to "
                          << config_.weak_ping_interval_or_default();
  }
  if (config_.min_ping_interval != config.min_ping_interval) {
    config_.min_ping_interval = config.min_ping_interval;
    P2P_CAND_LOG(LS_INFO) << "Set min ping interval to "
                          << config_.min_ping_interval_or_default();
  }
  if (config_.unwritable_timeout != config.unwritable_timeout) {
    config_.unwritable_timeout = config.unwritable_timeout;
    for (Connection* conn : connections_)
      conn->set_unwritable_timeout(config_.unwritable_timeout);
    P2P_CAND_LOG(LS_INFO) << "Set unwritable timeout to "
                          << config_.unwritable_timeout_or_default();
  }
  if (config_.unwritable_min_checks != config.unwritable_min_checks) {
    config_.unwritable_min_checks = config.unwritable_min_checks;
    for (Connection* conn : connections_)
      conn->set_unwritable_min_checks(config_.unwritable_min_checks);
    P2P_CAND_LOG(LS_INFO) << "Set unwritable min checks to "
                          << config_.unwritable_min_checks_or_default();
  }
  if (config_.inactive_timeout != config.inactive_timeout) {
    config_.inactive_timeout = config.inactive_timeout;
    for (Connection* conn : connections_)
      conn->set_inactive_timeout(config_.inactive_timeout);
    P2P_CAND_LOG(LS_INFO) << "Set inactive timeout to "
                          << config_.inactive_timeout_or_default();
  }
  if (config_.ice_media_timeout != config.ice_media_timeout) {
    config_.ice_media_timeout = config.ice_media_timeout;
    for (Connection* conn : connections_)
      conn->set_media_timeout(config_.ice_media_timeout);
    P2P_CAND_LOG(LS_INFO) << "Set ice media timeout to "
                          << config_.ice_media_timeout_or_default();
  }
  if (config_.socket_recv_buffer_size != config.socket_recv_buffer_size ||
      config_.socket_send_buffer_size != config.socket_send_buffer_size) {
    const bool recv_changed =
        config_.socket_recv_buffer_size != config.socket_recv_buffer_size;
    const bool send_changed =
        config_.socket_send_buffer_size != config.socket_send_buffer_size;
    config_.socket_recv_buffer_size = config.socket_recv_buffer_size;
    config_.socket_send_buffer_size = config.socket_send_buffer_size;
    for (Connection* conn : connections_) {
      conn->set_socket_buffers(config_.socket_recv_buffer_size,
                               config_.socket_send_buffer_size);
    }
    if (recv_changed) {
      P2P_CAND_LOG(LS_INFO)
          << "Set socket recv buffer to  "
          << config_.socket_recv_buffer_size.value_or(kIceSocketBufferSize);
    }
    if (send_changed) {
      P2P_CAND_LOG(LS_INFO)
          << "Set socket send buffer to  "
          << config_.socket_send_buffer_size.value_or(kIceSocketBufferSize);
    }
  }
  if (config_.network_preference != config.network_preference) {
    config_.network_preference = config.network_preference;
    RequestSortAndStateUpdate("network preference changed");
    P2P_CAND_LOG(LS_INFO) << "Set network preference to "
                          << config_.network_preference.value_or(-1);
  }
  if (config_.stun_keepalive_interval != config.stun_keepalive_interval) {
    config_.stun_keepalive_interval = config.stun_keepalive_interval;
    if (PortAllocatorSession* session = allocator_session()) {
      session->SetStunKeepaliveIntervalForReadyPorts(
          config_.stun_keepalive_interval);
    }
    P2P_CAND_LOG(LS_INFO) << "Set STUN keepalive interval to "
                          << config_.stun_keepalive_interval_or_default();
  }
  if (config_.unreliable_as_writable != config.unreliable_as_writable) {
    config_.unreliable_as_writable = config.unreliable_as_writable;
    P2P_CAND_LOG(LS_INFO) << "Set unreliable_as_writable_ to "
                          << config_.unreliable_as_writable;
  }
  if (config.ice_switch_fast_when_net_changed &&
      config_.ice_switch_fast_when_net_changed !=
          config.ice_switch_fast_when_net_changed) {
    config_.ice_switch_fast_when_net_changed =
        config.ice_switch_fast_when_net_changed;
    P2P_CAND_LOG(LS_INFO) << "Set ice_switch_fast_when_net_changed_ to "
                          << *config_.ice_switch_fast_when_net_changed;
    for (auto& session : allocator_sessions_)
      session->set_ice_switch_fast_when_net_changed(
          *config_.ice_switch_fast_when_net_changed);
  }
  if (config_.renominate_when_prflx_change !=
      config.renominate_when_prflx_change) {
    config_.renominate_when_prflx_change = config.renominate_when_prflx_change;
    P2P_CAND_LOG(LS_INFO) << "Set renominate_when_prflx_change to "
                          << config_.renominate_when_prflx_change;
  }
  config_.reserved_flag = config.reserved_flag;
  std::copy(std::begin(config.reserved_values),
            std::end(config.reserved_values),
            std::begin(config_.reserved_values));
  regathering_controller_->SetConfig(RegatheringControllerConfig(
      config_.regather_all_networks_interval_range,
      config_.regather_on_failed_networks_interval_or_default()));
}

void P2PTransportChannel::StopConnecting() {
  if (connecting_stopped_)
    return;
  connecting_stopped_ = true;
  P2P_CAND_LOG(LS_INFO) << "Connecting stopped";
  for (PendingResolution& pending : pending_resolutions_)
    pending.resolver->Destroy(false);
  pending_resolutions_.clear();
  invoker_.Clear();
  regathering_controller_->set_allocator_session(nullptr);
  remote_candidates_.clear();
  for (Connection* conn : connections_)
    conn->SignalDestroyed.Disconnect(this);
  connections_.clear();
  pinged_connections_.clear();
  unpinged_connections_.clear();
  selected_connection_ = nullptr;
  standby_connection_ = nullptr;
  // The sessions take their ports and the ports' connections with them.
  allocator_sessions_.clear();
  ports_.clear();
  pruned_ports_.clear();
}

void P2PTransportChannel::MaybeStartGathering() {
  if (connecting_stopped_)
    return;
  if (ice_parameters_.ufrag.empty() || ice_parameters_.pwd.empty()) {
    P2P_CAND_LOG(LS_ERROR)
        << "Cannot gather candidates because ICE parameters are empty ufrag: "
        << ice_parameters_.ufrag;
    return;
  }
  if (!allocator_sessions_.empty()) {
    const PortAllocatorSession* current = allocator_session();
    if (current->ice_ufrag() == ice_parameters_.ufrag &&
        current->ice_pwd() == ice_parameters_.pwd) {
      return;
    }
  }
  if (!allocator_) {
    P2P_CAND_LOG(LS_ERROR) << "Cannot gather candidates without an allocator";
    return;
  }
  if (gathering_state_ != kIceGatheringGathering) {
    gathering_state_ = kIceGatheringGathering;
    SignalGatheringState(this);
  }
  std::unique_ptr<PortAllocatorSession> pooled = allocator_->TakePooledSession(
      transport_name_, component_, ice_parameters_.ufrag, ice_parameters_.pwd);
  if (pooled) {
    PortAllocatorSession* raw = pooled.get();
    AddAllocatorSession(std::move(pooled));
    for (const Candidate& candidate : raw->ReadyCandidates())
      SignalCandidateGathered(this, candidate);
    for (Port* port : raw->ReadyPorts())
      OnPortReady(raw, port);
    if (raw->CandidatesAllocationDone())
      OnCandidatesAllocationDone(raw);
    return;
  }
  std::unique_ptr<PortAllocatorSession> session = allocator_->CreateSession(
      transport_name_, component_, ice_parameters_.ufrag, ice_parameters_.pwd);
  if (!session) {
    P2P_CAND_LOG(LS_ERROR) << "The port allocator made no session";
    return;
  }
  PortAllocatorSession* raw = session.get();
  AddAllocatorSession(std::move(session));
  raw->StartGettingPorts();
}

void P2PTransportChannel::AddAllocatorSession(
    std::unique_ptr<PortAllocatorSession> session) {
  // The generation is the number of sessions held before this one.
  session->set_generation(static_cast<uint32_t>(allocator_sessions_.size()));
  session->set_ice_switch_fast_when_net_changed(
      config_.ice_switch_fast_when_net_changed.value_or(false));
  session->SignalPortReady.Connect(this, &P2PTransportChannel::OnPortReady);
  session->SignalPortsPruned.Connect(this, &P2PTransportChannel::OnPortsPruned);
  session->SignalCandidatesReady.Connect(
      this, &P2PTransportChannel::OnCandidatesReady);
  session->SignalCandidatesRemoved.Connect(
      this, &P2PTransportChannel::OnCandidatesRemoved);
  session->SignalCandidatesAllocationDone.Connect(
      this, &P2PTransportChannel::OnCandidatesAllocationDone);
  if (!allocator_sessions_.empty())
    allocator_sessions_.back()->PruneAllPorts();
  allocator_sessions_.push_back(std::move(session));
  regathering_controller_->set_allocator_session(allocator_session());
  pruned_ports_.insert(pruned_ports_.end(), ports_.begin(), ports_.end());
  ports_.clear();
}

void P2PTransportChannel::OnPortReady(PortAllocatorSession* /*session*/,
                                      Port* port) {
  for (const auto& option : options_) {
    if (port->SetOption(option.first, option.second) < 0) {
      P2P_CAND_LOG(LS_WARNING)
          << "SetOption(" << option.first << ", " << option.second
          << ") failed: " << port->GetError();
    }
  }
  if (config_.socket_recv_buffer_size &&
      *config_.socket_recv_buffer_size > kIceSocketBufferSize) {
    port->SetOption(rtc::Socket::OPT_RCVBUF, *config_.socket_recv_buffer_size);
  }
  if (config_.socket_send_buffer_size &&
      *config_.socket_send_buffer_size > kIceSocketBufferSize) {
    port->SetOption(rtc::Socket::OPT_SNDBUF, *config_.socket_send_buffer_size);
  }
  port->SetIceRole(static_cast<IceRole>(ice_role_));
  port->SetIceTiebreaker(tiebreaker_);
  ports_.push_back(port);
  port->SignalUnknownAddress.Connect(this,
                                     &P2PTransportChannel::OnUnknownAddress);
  port->SignalDestroyed.Connect(this, &P2PTransportChannel::OnPortDestroyed);
  port->SignalRoleConflict.Connect(this, &P2PTransportChannel::OnRoleConflict);
  port->SignalSentPacket.Connect(this, &P2PTransportChannel::OnSentPacket);
  for (const RemoteCandidate& remote : remote_candidates_)
    CreateConnection(port, remote.candidate, remote.origin_port);
  SortConnectionsAndUpdateState(
      "new candidate pairs created from a new local candidate");
}

void P2PTransportChannel::OnPortsPruned(PortAllocatorSession* /*session*/,
                                        const std::vector<Port*>& ports) {
  for (Port* port : ports) {
    auto it = std::find(ports_.begin(), ports_.end(), port);
    if (it == ports_.end())
      continue;
    ports_.erase(it);
    pruned_ports_.push_back(port);
    P2P_CAND_LOG(LS_INFO) << "Removed port: " << port->ToString() << " "
                          << ports_.size() << " remaining";
  }
}

void P2PTransportChannel::OnCandidatesReady(
    PortAllocatorSession* /*session*/,
    const std::vector<Candidate>& candidates) {
  for (const Candidate& candidate : candidates)
    SignalCandidateGathered(this, candidate);
}

void P2PTransportChannel::OnCandidatesRemoved(
    PortAllocatorSession* session,
    const std::vector<Candidate>& candidates) {
  if (!config_.gather_continually() || session != allocator_session())
    return;
  std::vector<Candidate> removed = candidates;
  for (Candidate& candidate : removed)
    candidate.set_transport_name(transport_name_);
  SignalCandidatesRemoved(this, removed);
}

void P2PTransportChannel::OnCandidatesAllocationDone(
    PortAllocatorSession* /*session*/) {
  P2P_CAND_LOG(LS_INFO) << "P2PTransportChannel::OnCandidatesAllocationDone "
                        << " continual " << config_.continual_gathering_policy;
  if (config_.gather_continually()) {
    P2P_CAND_LOG(LS_INFO) << "P2PTransportChannel: " << transport_name_
                          << ", component " << component_
                          << " gathering complete, but using continual "
                             "gathering so not changing gathering state.";
    return;
  }
  gathering_state_ = kIceGatheringComplete;
  P2P_CAND_LOG(LS_INFO) << "P2PTransportChannel: " << transport_name_
                        << ", component " << component_
                        << " gathering complete";
  SignalGatheringState(this);
}

void P2PTransportChannel::OnPortDestroyed(PortInterface* port) {
  ports_.erase(std::remove(ports_.begin(), ports_.end(), port), ports_.end());
  pruned_ports_.erase(
      std::remove(pruned_ports_.begin(), pruned_ports_.end(), port),
      pruned_ports_.end());
  for (RemoteCandidate& remote : remote_candidates_) {
    if (remote.origin_port == port)
      remote.origin_port = nullptr;
  }
  P2P_CAND_LOG(LS_INFO) << "Removed port because it is destroyed: "
                        << ports_.size() << " remaining";
}

void P2PTransportChannel::OnRoleConflict(PortInterface* /*port*/) {
  SignalRoleConflict(this);
}

void P2PTransportChannel::OnSentPacket(const rtc::SentPacket& sent_packet) {
  SignalSentPacket(this, sent_packet);
}

const IceParameters* P2PTransportChannel::FindRemoteIceFromUfrag(
    const std::string& ufrag,
    uint32_t* generation) const {
  for (size_t i = remote_ice_parameters_.size(); i > 0; --i) {
    if (remote_ice_parameters_[i - 1].ufrag == ufrag) {
      *generation = static_cast<uint32_t>(i - 1);
      return &remote_ice_parameters_[i - 1];
    }
  }
  return nullptr;
}

uint32_t P2PTransportChannel::RemoteGenerationOf(
    const Candidate& candidate) const {
  if (!candidate.username().empty()) {
    uint32_t generation = 0;
    if (FindRemoteIceFromUfrag(candidate.username(), &generation))
      return generation;
    return static_cast<uint32_t>(remote_ice_parameters_.size());
  }
  if (candidate.generation() != 0)
    return candidate.generation();
  return remote_ice_parameters_.empty()
             ? 0
             : static_cast<uint32_t>(remote_ice_parameters_.size() - 1);
}

void P2PTransportChannel::AddRemoteCandidate(const Candidate& candidate) {
  if (connecting_stopped_)
    return;
  const uint32_t generation = RemoteGenerationOf(candidate);
  if (!remote_ice_parameters_.empty() &&
      generation < remote_ice_parameters_.size() - 1) {
    P2P_CAND_LOG(LS_WARNING) << "Dropping a remote candidate because its ufrag "
                             << candidate.username()
                             << " indicates it was for a previous generation.";
    return;
  }
  Candidate copy = candidate;
  copy.set_generation(generation);
  if (!remote_ice_parameters_.empty()) {
    const IceParameters& latest = remote_ice_parameters_.back();
    if (copy.username().empty()) {
      copy.set_username(latest.ufrag);
    }
    if (copy.username() != latest.ufrag) {
      P2P_CAND_LOG(LS_WARNING)
          << "A remote candidate arrives with an unknown ufrag: "
          << copy.username();
    } else if (copy.password().empty()) {
      copy.set_password(latest.pwd);
    }
  }
  if (copy.address().IsUnresolvedIP()) {
    if (!resolver_factory_) {
      P2P_CAND_LOG(LS_WARNING)
          << "Dropping ICE candidate with hostname address "
          << "(no AsyncResolverFactory)";
      return;
    }
    rtc::HostResolver* resolver = resolver_factory_->Create();
    pending_resolutions_.push_back(PendingResolution{copy, resolver});
    resolver->SignalResolved.Connect(this,
                                     &P2PTransportChannel::OnCandidateResolved);
    resolver->Start(copy.address());
    P2P_CAND_LOG(LS_INFO) << "Asynchronously resolving ICE candidate hostname "
                          << copy.address().ToSensitiveString();
    return;
  }
  FinishAddingRemoteCandidate(copy);
}

void P2PTransportChannel::OnCandidateResolved(rtc::HostResolver* resolver) {
  auto it =
      std::find_if(pending_resolutions_.begin(), pending_resolutions_.end(),
                   [resolver](const PendingResolution& pending) {
                     return pending.resolver == resolver;
                   });
  if (it == pending_resolutions_.end()) {
    P2P_CAND_LOG(LS_ERROR) << "Unexpected AsyncResolver signal";
    return;
  }
  Candidate candidate = it->candidate;
  pending_resolutions_.erase(it);
  if (resolver->GetError() != 0) {
    P2P_CAND_LOG(LS_WARNING) << "Failed to resolve ICE candidate hostname "
                             << candidate.address().ToSensitiveString()
                             << " with error " << resolver->GetError();
  } else {
    rtc::SocketAddress resolved;
    if (resolver->GetResolvedAddress(AF_INET6, &resolved) ||
        resolver->GetResolvedAddress(AF_INET, &resolved)) {
      P2P_CAND_LOG(LS_INFO) << "Resolved ICE candidate hostname "
                            << candidate.address().ToSensitiveString() << " to "
                            << resolved.ipaddr().ToSensitiveString();
      rtc::SocketAddress address = candidate.address();
      address.SetResolvedIP(resolved.ipaddr());
      candidate.set_address(address);
      FinishAddingRemoteCandidate(candidate);
    } else {
      P2P_CAND_LOG(LS_WARNING) << "ICE candidate hostname "
                               << candidate.address().ToSensitiveString()
                               << " could not be resolved";
    }
  }
  // The resolver is still raising its signal: end it later, without
  // waiting.
  if (network_thread_) {
    network_thread_->PostTask(RTC_FROM_HERE,
                              [resolver] { resolver->Destroy(false); });
  } else {
    resolver->Destroy(false);
  }
}

void P2PTransportChannel::FinishAddingRemoteCandidate(
    const Candidate& candidate) {
  for (Connection* conn : connections_)
    conn->MaybeUpdatePeerReflexiveCandidate(candidate);
  if (!IsDuplicateRemoteCandidate(candidate)) {
    for (auto it = ports_.rbegin(); it != ports_.rend(); ++it)
      CreateConnection(*it, candidate, nullptr);
    RememberRemoteCandidate(candidate, nullptr);
  }
  SortConnectionsAndUpdateState(
      "new candidate pairs created from a new remote candidate");
}

bool P2PTransportChannel::IsDuplicateRemoteCandidate(
    const Candidate& candidate) const {
  for (const RemoteCandidate& remote : remote_candidates_) {
    if (remote.candidate.IsEquivalent(candidate))
      return true;
  }
  return false;
}

void P2PTransportChannel::RememberRemoteCandidate(const Candidate& candidate,
                                                  PortInterface* origin_port) {
  auto it = remote_candidates_.begin();
  while (it != remote_candidates_.end()) {
    if (it->candidate.generation() < candidate.generation()) {
      P2P_CAND_LOG(LS_INFO) << "Pruning candidate from old generation: "
                            << it->candidate.address().ToSensitiveString();
      it = remote_candidates_.erase(it);
    } else {
      ++it;
    }
  }
  if (IsDuplicateRemoteCandidate(candidate)) {
    P2P_CAND_LOG(LS_INFO) << "Duplicate candidate: "
                          << candidate.ToSensitiveString();
    return;
  }
  remote_candidates_.push_back(RemoteCandidate{candidate, origin_port});
}

void P2PTransportChannel::RemoveRemoteCandidate(const Candidate& candidate) {
  auto it = remote_candidates_.begin();
  while (it != remote_candidates_.end()) {
    if (p2p_transport_channel::MatchesForRemoval(it->candidate, candidate)) {
      P2P_CAND_LOG(LS_INFO)
          << "Removed remote candidate " << it->candidate.ToSensitiveString();
      it = remote_candidates_.erase(it);
    } else {
      ++it;
    }
  }
}

void P2PTransportChannel::RemoveAllRemoteCandidates() {
  remote_candidates_.clear();
}

bool P2PTransportChannel::CreateConnections(const Candidate& remote_candidate,
                                            PortInterface* origin_port) {
  if (!origin_port && IsDuplicateRemoteCandidate(remote_candidate))
    return false;
  bool created = false;
  for (auto it = ports_.rbegin(); it != ports_.rend(); ++it) {
    if (CreateConnection(*it, remote_candidate, origin_port) &&
        *it == origin_port) {
      created = true;
    }
  }
  if (origin_port &&
      std::find(ports_.begin(), ports_.end(), origin_port) == ports_.end()) {
    if (CreateConnection(origin_port, remote_candidate, origin_port))
      created = true;
  }
  RememberRemoteCandidate(remote_candidate, origin_port);
  return created;
}

bool P2PTransportChannel::CreateConnection(PortInterface* port,
                                           const Candidate& remote_candidate,
                                           PortInterface* origin_port) {
  if (!port->SupportsProtocol(remote_candidate.protocol()))
    return false;
  Connection* existing = port->GetConnection(remote_candidate.address());
  if (existing && existing->remote_candidate().generation() >=
                      remote_candidate.generation()) {
    if (existing->remote_candidate().IsEquivalent(remote_candidate)) {
      P2P_CAND_LOG(LS_VERBOSE)
          << "CreateConnection failed, connection:" << existing->ToString();
    } else {
      P2P_CAND_LOG(LS_WARNING)
          << "Attempt to change a remote candidate. Existing remote "
             "candidate: "
          << existing->remote_candidate().ToSensitiveString()
          << "New remote candidate: " << remote_candidate.ToSensitiveString();
    }
    return false;
  }
  PortInterface::CandidateOrigin origin =
      origin_port == port      ? PortInterface::ORIGIN_THIS_PORT
      : origin_port != nullptr ? PortInterface::ORIGIN_OTHER_PORT
                               : PortInterface::ORIGIN_MESSAGE;
  Connection* conn = port->CreateConnection(remote_candidate, origin);
  if (!conn)
    return false;
  if (rtc::NetEventSink::Current()) {
    Json::Value body(Json::objectValue);
    body["local_addr"] = conn->local_candidate().address().ToSensitiveString();
    body["remote_addr"] = remote_candidate.address().ToString();
    body["protocol"] = conn->local_candidate().protocol();
    body["lcand_type"] = conn->local_candidate().type();
    rtc::NetEventSink::Report(rtc::NET_EVENT_CREATE_CANDIDATE_PAIR, body);
  }
  AddConnection(conn);
  P2P_CAND_LOG(LS_INFO) << "Created connection with origin: " << origin
                        << ", total: " << connections_.size();
  return true;
}

void P2PTransportChannel::AddConnection(Connection* conn) {
  connections_.push_back(conn);
  unpinged_connections_.insert(conn);
  conn->set_remote_ice_mode(remote_ice_mode_ == kIceModeLite
                                ? Connection::IceMode::LITE
                                : Connection::IceMode::FULL);
  conn->set_receiving_timeout(config_.receiving_timeout);
  conn->set_unwritable_timeout(config_.unwritable_timeout);
  conn->set_unwritable_min_checks(config_.unwritable_min_checks);
  conn->set_inactive_timeout(config_.inactive_timeout);
  conn->set_media_timeout(config_.ice_media_timeout);
  conn->SignalReadPacket.Connect(this, &P2PTransportChannel::OnReadPacket);
  conn->SignalReadyToSend.Connect(this, &P2PTransportChannel::OnReadyToSend);
  conn->SignalStateChange.Connect(
      this, &P2PTransportChannel::OnConnectionStateChange);
  conn->SignalDestroyed.Connect(this,
                                &P2PTransportChannel::OnConnectionDestroyed);
  conn->SignalNominated.Connect(this, &P2PTransportChannel::OnNominated);
  conn->SignalUnreliableWithMedia.Connect(
      this, &P2PTransportChannel::OnUnreliableWithMedia);
  conn->SignalStunErrorResponse.Connect(
      this, &P2PTransportChannel::OnStunErrorResponse);
  conn->SignalSendError.Connect(this,
                                &P2PTransportChannel::OnConnectionSendError);
  had_connection_ = true;
  conn->set_ice_event_log(&ice_event_log_);
  ice_event_log_.LogCandidatePairConfig(kIceCandidatePairAdded, conn->id(),
                                        conn->ToLogDescription());
  if (config_.ice_switch_fast_when_net_changed.value_or(false) &&
      selected_connection_) {
    PingConnection(conn);
  }
}

void P2PTransportChannel::OnUnknownAddress(PortInterface* port,
                                           const rtc::SocketAddress& address,
                                           ProtocolType proto,
                                           IceMessage* stun_msg,
                                           const std::string& remote_username,
                                           bool port_muxed) {
  const Candidate* known = nullptr;
  for (const RemoteCandidate& remote : remote_candidates_) {
    if (remote.candidate.username() == remote_username &&
        remote.candidate.address() == address &&
        remote.candidate.protocol() == ProtoToString(proto)) {
      known = &remote.candidate;
      break;
    }
  }
  uint32_t generation = 0;
  std::string password;
  if (const IceParameters* params =
          FindRemoteIceFromUfrag(remote_username, &generation)) {
    password = params->pwd;
  }
  Candidate remote;
  if (known) {
    remote = *known;
  } else {
    const StunUInt32Attribute* priority =
        stun_msg->GetUInt32(STUN_ATTR_PRIORITY);
    if (!priority) {
      P2P_CAND_LOG(LS_WARNING)
          << "P2PTransportChannel::OnUnknownAddress - No STUN_ATTR_PRIORITY "
             "found in the stun request message";
      port->SendBindingErrorResponse(stun_msg, address, STUN_ERROR_BAD_REQUEST,
                                     STUN_ERROR_REASON_BAD_REQUEST);
      return;
    }
    uint16_t network_id = 0;
    uint16_t network_cost = 0;
    if (const StunUInt32Attribute* info =
            stun_msg->GetUInt32(STUN_ATTR_NETWORK_INFO)) {
      network_id = static_cast<uint16_t>(info->value() >> 16);
      network_cost = static_cast<uint16_t>(info->value() & 0xFFFF);
    }
    remote =
        Candidate(component_, ProtoToString(proto), address, priority->value(),
                  remote_username, password, PRFLX_PORT_TYPE, generation, "",
                  network_id, network_cost);
    remote.set_foundation(std::to_string(rtc::ComputeCrc32(remote.id())));
  }
  if (port->GetConnection(remote.address())) {
    if (port_muxed) {
      P2P_CAND_LOG(LS_INFO)
          << "Connection already exists for peer reflexive candidate: "
          << remote.ToSensitiveString();
      return;
    }
    port->SendBindingErrorResponse(stun_msg, address, STUN_ERROR_SERVER_ERROR,
                                   STUN_ERROR_REASON_SERVER_ERROR);
    return;
  }
  Connection* conn =
      port->CreateConnection(remote, PortInterface::ORIGIN_THIS_PORT);
  if (!conn) {
    port->SendBindingErrorResponse(stun_msg, address, STUN_ERROR_SERVER_ERROR,
                                   STUN_ERROR_REASON_SERVER_ERROR);
    return;
  }
  P2P_CAND_LOG(LS_INFO) << "Adding connection from "
                        << (known ? "resurrected" : "peer reflexive")
                        << " candidate: " << remote.ToSensitiveString();
  AddConnection(conn);
  conn->HandleBindingRequest(stun_msg);
  SortConnectionsAndUpdateState(
      "a new candidate pair created from an unknown remote address");
}

int P2PTransportChannel::SetOption(rtc::Socket::Option opt, int value) {
  options_[opt] = value;
  for (PortInterface* port : ports_) {
    if (port->SetOption(opt, value) < 0) {
      P2P_CAND_LOG(LS_WARNING) << "SetOption(" << opt << ", " << value
                               << ") failed: " << port->GetError();
    }
  }
  return 0;
}

bool P2PTransportChannel::GetOption(rtc::Socket::Option opt, int* value) {
  auto it = options_.find(opt);
  if (it == options_.end())
    return false;
  *value = it->second;
  return true;
}

bool P2PTransportChannel::GetStats(
    std::vector<CandidateStats>* candidate_stats,
    std::vector<ConnectionInfo>* connection_infos) {
  candidate_stats->clear();
  connection_infos->clear();
  if (PortAllocatorSession* session = allocator_session())
    session->GetCandidateStatsFromReadyPorts(candidate_stats);
  for (Connection* conn : connections_) {
    ConnectionInfo info = conn->stats();
    info.best_connection = conn == selected_connection_;
    info.standby_connection = conn == standby_connection_;
    connection_infos->push_back(info);
    conn->set_reported(true);
  }
  return true;
}

int P2PTransportChannel::SendPacket(const char* data,
                                    size_t len,
                                    const rtc::PacketOptions& options,
                                    int flags) {
  if (flags != 0) {
    error_ = 22;
    return -1;
  }
  if (!selected_connection_ || !ReadyToSend(selected_connection_)) {
    error_ = 57;
    return -1;
  }
  last_sent_packet_id_ = static_cast<int>(options.packet_id);
  rtc::PacketOptions modified = options;
  modified.info_signaled_after_sent.packet_type = 1;
  const int media_type = options.packet_kind;
  int sent;
  if (media_type >= 0 && media_type < CellularEnhancementConfig::kMediaTypes &&
      cellular_[media_type].on.value_or(false) && standby_connection_ &&
      (standby_connection_->writable() ||
       standby_connection_->write_state() ==
           Connection::STATE_WRITE_UNRELIABLE ||
       PresumedWritable(standby_connection_))) {
    sent = SendMultiLinkPacket(data, len, modified);
  } else {
    sent = selected_connection_->Send(data, len, modified);
  }
  if (sent < 1) {
    error_ = selected_connection_ ? selected_connection_->GetError() : error_;
    MaybeRefreshNetworks(error_);
  }
  return sent;
}

void P2PTransportChannel::MaybeRefreshNetworks(int error) {
  if (!config_.ice_switch_fast_when_net_changed.value_or(false) ||
      !p2p_transport_channel::IsNetworkDownError(error)) {
    return;
  }
  const int64_t now = rtc::TimeMillis();
  if (now - last_network_refresh_ms_ <= 499)
    return;
  if (allocator_ && allocator_->network_manager()) {
    allocator_->network_manager()->UpdateNow();
    last_network_refresh_ms_ = now;
  }
}

}  // namespace vexo

#undef P2P_CAND_LOG
