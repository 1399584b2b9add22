#include "pc/ports/basic_port_allocator.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/ice/port.h"
#include "pc/ports/allocation_sequence.h"
#include "pc/ports/stun_port.h"

namespace vexo {

namespace basic_port_allocator_internal {

void RemoveNetworks(std::vector<rtc::Network*>* networks,
                    const char* description,
                    const std::function<bool(const rtc::Network*)>& remove) {
  std::vector<rtc::Network*> removed;
  std::vector<rtc::Network*> kept;
  for (rtc::Network* network : *networks)
    (remove(network) ? removed : kept).push_back(network);
  if (removed.empty())
    return;
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Filtered out " << description << " networks:";
  for (const rtc::Network* network : removed) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << network->ToString();
    Json::Value body;
    body["ip"] = network->GetBestIP().ToSensitiveString();
    body["reason"] = description;
    body["network_type"] = rtc::AdapterTypeToString(network->type());
    body["network_name"] = network->name();
    body["network_description"] = network->description();
    rtc::NetEventSink::Report(rtc::NET_EVENT_FILTER_LOCAL_CANDIDATE, body);
  }
  *networks = std::move(kept);
}

}  // namespace basic_port_allocator_internal

std::vector<rtc::Network*> FilterUsableNetworks(
    std::vector<rtc::Network*> networks,
    uint32_t flags,
    int ignored_adapter_mask,
    int max_ipv6_networks) {
  using basic_port_allocator_internal::RemoveNetworks;
  networks.erase(std::remove(networks.begin(), networks.end(), nullptr),
                 networks.end());
  if (flags & kPortAllocatorDisableLinkLocalNetworks) {
    RemoveNetworks(&networks, "link-local", [](const rtc::Network* network) {
      return rtc::IPIsLinkLocal(network->prefix());
    });
  }
  RemoveNetworks(&networks, "ignored",
                 [ignored_adapter_mask](const rtc::Network* network) {
                   return (network->type() & ignored_adapter_mask) != 0;
                 });
  if (flags & kPortAllocatorDisableCostlyNetworks) {
    int lowest_cost = 999;
    for (const rtc::Network* network : networks) {
      if (!rtc::IPIsLinkLocal(network->GetBestIP()))
        lowest_cost = std::min(lowest_cost, network->GetCost());
    }
    RemoveNetworks(&networks, "costly",
                   [lowest_cost](const rtc::Network* network) {
                     return network->GetCost() > lowest_cost + 10;
                   });
  }
  std::vector<rtc::Network*> limited;
  int ipv6_kept = 0;
  for (rtc::Network* network : networks) {
    if (network->prefix().family() == AF_INET6) {
      if (ipv6_kept >= max_ipv6_networks)
        continue;
      ++ipv6_kept;
    }
    limited.push_back(network);
  }
  return limited;
}

BasicPortAllocator::BasicPortAllocator(rtc::NetworkManager* network_manager,
                                       BasicPacketSocketFactory* socket_factory,
                                       TurnCustomizer* customizer,
                                       TurnPortCreator* creator)
    : PortAllocator(network_manager, socket_factory),
      turn_port_creator_(creator) {
  if (!turn_port_creator_) {
    default_turn_port_creator_ = std::make_unique<DefaultTurnPortCreator>();
    turn_port_creator_ = default_turn_port_creator_.get();
  }
  SetConfiguration(ServerAddresses(), std::vector<RelayServerConfig>(), 0,
                   false, customizer);
}

BasicPortAllocator::BasicPortAllocator(rtc::NetworkManager* network_manager)
    : PortAllocator(network_manager, nullptr),
      default_turn_port_creator_(std::make_unique<DefaultTurnPortCreator>()),
      turn_port_creator_(default_turn_port_creator_.get()) {}

BasicPortAllocator::BasicPortAllocator(rtc::NetworkManager* network_manager,
                                       BasicPacketSocketFactory* socket_factory,
                                       const ServerAddresses& stun_servers)
    : PortAllocator(network_manager, socket_factory),
      default_turn_port_creator_(std::make_unique<DefaultTurnPortCreator>()),
      turn_port_creator_(default_turn_port_creator_.get()) {
  SetConfiguration(stun_servers, std::vector<RelayServerConfig>(), 0, false);
}

BasicPortAllocator::BasicPortAllocator(rtc::NetworkManager* network_manager,
                                       const ServerAddresses& stun_servers,
                                       const rtc::SocketAddress& relay_udp,
                                       const rtc::SocketAddress& relay_tcp,
                                       const rtc::SocketAddress& relay_ssl)
    : PortAllocator(network_manager, nullptr),
      default_turn_port_creator_(std::make_unique<DefaultTurnPortCreator>()),
      turn_port_creator_(default_turn_port_creator_.get()) {
  RelayServerConfig relay(RELAY_LEGACY);
  if (!relay_udp.IsNil())
    relay.ports.emplace_back(relay_udp, PROTO_UDP);
  if (!relay_tcp.IsNil())
    relay.ports.emplace_back(relay_tcp, PROTO_TCP);
  if (!relay_ssl.IsNil())
    relay.ports.emplace_back(relay_ssl, PROTO_SSLTCP);
  std::vector<RelayServerConfig> relays;
  if (!relay.ports.empty())
    relays.push_back(relay);
  SetConfiguration(stun_servers, relays, 0, false);
}

BasicPortAllocator::~BasicPortAllocator() = default;

void BasicPortAllocator::AddTurnServer(const RelayServerConfig& turn_server) {
  std::vector<RelayServerConfig> servers = turn_servers();
  servers.push_back(turn_server);
  SetConfiguration(stun_servers(), servers, candidate_pool_size(),
                   prune_turn_ports(), turn_customizer(),
                   stun_candidate_keepalive_interval());
}

std::unique_ptr<PortAllocatorSession> BasicPortAllocator::CreateSessionInternal(
    const std::string& content_name,
    int component,
    const std::string& ice_ufrag,
    const std::string& ice_pwd) {
  return CreateBasicSession(content_name, component, ice_ufrag, ice_pwd);
}

std::unique_ptr<BasicPortAllocatorSession>
BasicPortAllocator::CreateBasicSession(const std::string& content_name,
                                       int component,
                                       const std::string& ice_ufrag,
                                       const std::string& ice_pwd) {
  return std::make_unique<BasicPortAllocatorSession>(
      this, content_name, component, ice_ufrag, ice_pwd);
}

namespace basic_port_allocator_internal {

// TURN pruning keeps the port of the best transport, then address family.
int ProtocolPriority(ProtocolType protocol) {
  switch (protocol) {
    case PROTO_UDP:
      return 2;
    case PROTO_TCP:
      return 1;
    default:
      return 0;
  }
}

int FamilyPriority(int family) {
  if (family == AF_INET6)
    return 2;
  if (family == AF_INET)
    return 1;
  return 0;
}

// Positive when `a` is the better relay port.
int CompareTurnPorts(const Port* a, const Port* b) {
  int diff =
      ProtocolPriority(a->GetProtocol()) - ProtocolPriority(b->GetProtocol());
  if (diff != 0)
    return diff;
  return FamilyPriority(a->Network()->GetBestIP().family()) -
         FamilyPriority(b->Network()->GetBestIP().family());
}

bool ContainsNetwork(const std::vector<rtc::Network*>& networks,
                     const rtc::Network* network) {
  return std::find(networks.begin(), networks.end(), network) != networks.end();
}

}  // namespace basic_port_allocator_internal

BasicPortAllocatorSession::BasicPortAllocatorSession(
    BasicPortAllocator* allocator,
    const std::string& content_name,
    int component,
    const std::string& ice_ufrag,
    const std::string& ice_pwd)
    : PortAllocatorSession(content_name,
                           component,
                           ice_ufrag,
                           ice_pwd,
                           allocator->flags()),
      allocator_(allocator),
      network_thread_(rtc::Thread::Current()),
      socket_factory_(allocator->socket_factory()),
      prune_turn_ports_(allocator->prune_turn_ports()) {
  if (rtc::NetworkManager* manager = allocator_->network_manager()) {
    manager->SignalNetworksChanged.Connect(
        this, &BasicPortAllocatorSession::OnNetworksChanged);
    manager->StartUpdating();
  }
}

BasicPortAllocatorSession::~BasicPortAllocatorSession() {
  if (rtc::NetworkManager* manager = allocator_->network_manager())
    manager->StopUpdating();
  if (network_thread_)
    network_thread_->Clear(this);
  for (AllocationSequence* seq : sequences_)
    seq->Clear();
  // OnPortDestroyed finds nothing left to remove.
  std::vector<AllocatedPort> ports;
  ports.swap(ports_);
  for (AllocatedPort& data : ports)
    data.port->Destroy();
  configs_.clear();
  for (AllocationSequence* seq : sequences_)
    delete seq;
  sequences_.clear();
}

void BasicPortAllocatorSession::ApplyCandidateFilter(uint32_t filter) {
  if (filter == candidate_filter_)
    return;
  candidate_filter_ = filter;
  for (AllocatedPort& data : ports_) {
    if (!data.has_pairable_candidate)
      continue;
    bool pairable = false;
    for (const Candidate& c : data.port->Candidates()) {
      if (CandidatePairable(c, data.port)) {
        pairable = true;
        break;
      }
    }
    data.has_pairable_candidate = pairable;
  }
}

void BasicPortAllocatorSession::StartGettingPorts() {
  state_ = kGathering;
  if (!socket_factory_) {
    owned_socket_factory_ =
        std::make_unique<BasicPacketSocketFactory>(network_thread_);
    socket_factory_ = owned_socket_factory_.get();
  }
  network_thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("StartGettingPorts"), this,
                        kMsgConfigStart);
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Start getting ports with prune_turn_ports "
                                << (prune_turn_ports_ ? "enabled" : "disabled");
}

void BasicPortAllocatorSession::StopGettingPorts() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "StopGetttingPorts";
  ClearGettingPorts();
  state_ = kStopped;
}

void BasicPortAllocatorSession::ClearGettingPorts() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "ClearGettingPorts invoked";
  network_thread_->Clear(this, kMsgAllocate);
  for (AllocationSequence* seq : sequences_) {
    if (seq->state() == AllocationSequence::kRunning)
      seq->Stop();
  }
  network_thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("ClearGettingPorts"), this,
                        kMsgConfigStop);
  state_ = kCleared;
}

std::vector<Port*> BasicPortAllocatorSession::ReadyPorts() const {
  std::vector<Port*> ports;
  for (const AllocatedPort& data : ports_) {
    if (data.ready())
      ports.push_back(data.port);
  }
  return ports;
}

std::vector<Candidate> BasicPortAllocatorSession::ReadyCandidates() const {
  std::vector<Candidate> candidates;
  for (const AllocatedPort& data : ports_) {
    if (!data.ready())
      continue;
    std::vector<Candidate> port_candidates = GetFilteredCandidates(data.port);
    candidates.insert(candidates.end(), port_candidates.begin(),
                      port_candidates.end());
  }
  return candidates;
}

bool BasicPortAllocatorSession::GatheringDone() const {
  if (!allocation_sequences_created_)
    return false;
  for (const AllocationSequence* seq : sequences_) {
    if (seq->state() == AllocationSequence::kRunning)
      return false;
  }
  for (const AllocatedPort& data : ports_) {
    if (data.state == AllocatedPort::kInProgress)
      return false;
  }
  return true;
}

void BasicPortAllocatorSession::PruneAllPorts() {
  for (AllocatedPort& data : ports_) {
    data.state = AllocatedPort::kPruned;
    data.port->Prune();
  }
}

void BasicPortAllocatorSession::SetStunKeepaliveIntervalForReadyPorts(
    const std::optional<int>& interval) {
  for (const AllocatedPort& data : ports_) {
    if (!data.ready())
      continue;
    Port* port = data.port;
    if (port->Type() == STUN_PORT_TYPE ||
        (port->Type() == LOCAL_PORT_TYPE && port->GetProtocol() == PROTO_UDP)) {
      static_cast<UDPPort*>(port)->set_stun_keepalive_delay(interval);
    }
  }
}

void BasicPortAllocatorSession::UpdateIceParametersInternal() {
  for (AllocatedPort& data : ports_) {
    data.port->set_content_name(content_name());
    data.port->SetIceParameters(component(), ice_ufrag(), ice_pwd());
  }
}

void BasicPortAllocatorSession::OnMessage(rtc::Message* msg) {
  switch (msg->message_id) {
    case kMsgConfigStart:
      GetPortConfigurations();
      break;
    case kMsgConfigReady: {
      // The message owns its data; the configuration moves to the list.
      auto* data =
          static_cast<rtc::ScopedMessageData<AllocationConfig>*>(msg->pdata);
      configs_.emplace_back(data->Release());
      delete data;
      network_thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("AllocatePorts"), this,
                            kMsgAllocate);
      break;
    }
    case kMsgAllocate:
      if (network_manager_started_ && !IsStopped())
        DoAllocate(true);
      allocation_started_ = true;
      break;
    case kMsgSequenceObjectsCreated:
      allocation_sequences_created_ = true;
      MaybeSignalCandidatesAllocationDone();
      break;
    case kMsgConfigStop:
      OnConfigStop();
      break;
    default:
      break;
  }
}

void BasicPortAllocatorSession::GetPortConfigurations() {
  auto config = std::make_unique<AllocationConfig>(
      allocator_->stun_servers(), ice_ufrag(), ice_pwd(), allocator_->proxy());
  for (const RelayServerConfig& turn : allocator_->turn_servers())
    config->AddRelay(turn);
  ConfigReady(config.release());
}

void BasicPortAllocatorSession::ConfigReady(AllocationConfig* config) {
  network_thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("ConfigReady"), this,
                        kMsgConfigReady,
                        new rtc::ScopedMessageData<AllocationConfig>(config));
}

void BasicPortAllocatorSession::OnConfigStop() {
  bool send_signal = false;
  for (AllocatedPort& data : ports_) {
    if (data.state != AllocatedPort::kInProgress)
      continue;
    // A relay port whose allocation is under way keeps gathering: a working
    // host pair stops the session early (on loopback before the server has
    // answered), and dropping the relay candidate then would leave the call
    // without its fallback path. The allocation's success, error or timeout
    // ends the record, and the done event waits for it.
    if (data.port->Type() == RELAY_PORT_TYPE) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << data.port->ToString()
          << ": Relay port keeps gathering after the session stopped.";
      continue;
    }
    data.state = AllocatedPort::kError;
    send_signal = true;
  }
  for (const AllocationSequence* seq : sequences_) {
    if (seq->state() == AllocationSequence::kStopped) {
      send_signal = true;
      break;
    }
  }
  if (send_signal)
    MaybeSignalCandidatesAllocationDone();
}

std::vector<rtc::Network*> BasicPortAllocatorSession::GetNetworks() {
  std::vector<rtc::Network*> networks;
  rtc::NetworkManager* manager = allocator_->network_manager();
  if (!manager)
    return networks;
  if (manager->GetEnumerationPermission() == 1)
    set_flags(flags() | kPortAllocatorDisableAdapterEnumeration);
  if (flags() & kPortAllocatorDisableAdapterEnumeration) {
    manager->GetAnyAddressNetworks(&networks);
  } else {
    manager->GetNetworks(&networks);
    if (networks.empty() || (flags() & kPortAllocatorEnableAnyAddressPorts))
      manager->GetAnyAddressNetworks(&networks);
  }
  return FilterUsableNetworks(std::move(networks), flags(),
                              allocator_->ignored_adapter_mask(),
                              allocator_->max_ipv6_networks());
}

void BasicPortAllocatorSession::DoAllocate(bool disable_equivalent_phases) {
  // Finished sequences without ports are of no further use.
  for (auto it = sequences_.begin(); it != sequences_.end();) {
    AllocationSequence* seq = *it;
    const bool finished = seq->state() == AllocationSequence::kStopped ||
                          seq->state() == AllocationSequence::kCompleted;
    const bool named = std::any_of(
        ports_.begin(), ports_.end(),
        [seq](const AllocatedPort& d) { return d.sequence == seq; });
    if (finished && !seq->udp_port() && seq->relay_ports().empty() && !named) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "fd_test, delete sequence with network name "
          << seq->network()->name();
      seq->Clear();
      delete seq;
      it = sequences_.erase(it);
    } else {
      ++it;
    }
  }

  bool done_signal_needed = false;
  std::vector<rtc::Network*> networks = GetNetworks();
  if (networks.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Machine has no networks; no ports will be allocated";
    done_signal_needed = true;
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Allocate ports on " << networks.size() << " networks";
    AllocationConfig* config =
        configs_.empty() ? nullptr : configs_.back().get();
    for (rtc::Network* network : networks) {
      uint32_t sequence_flags = flags();
      if ((sequence_flags & kPortAllocatorDisableAllPhases) ==
          kPortAllocatorDisableAllPhases) {
        done_signal_needed = true;
        break;
      }
      if (!config || config->relays().empty())
        sequence_flags |= kPortAllocatorDisableRelay;
      const rtc::IPAddress best = network->GetBestIP();
      const bool ipv6 = best.family() == AF_INET6;
      if (ipv6 && !(sequence_flags & kPortAllocatorEnableIpv6))
        continue;
      if (ipv6 && (sequence_flags & kPortAllocatorDisableIpv6OnCellular) &&
          network->type() == rtc::ADAPTER_TYPE_CELLULAR) {
        continue;
      }
      if (ipv6 && !(sequence_flags & kPortAllocatorEnableIpv6OnWifi) &&
          network->type() == rtc::ADAPTER_TYPE_WIFI) {
        continue;
      }
      if (disable_equivalent_phases) {
        for (AllocationSequence* seq : sequences_) {
          seq->DisableEquivalentPhases(network, config, &sequence_flags);
          if ((sequence_flags & kPortAllocatorDisableAllPhases) ==
              kPortAllocatorDisableAllPhases) {
            break;
          }
        }
        if ((sequence_flags & kPortAllocatorDisableAllPhases) ==
            kPortAllocatorDisableAllPhases) {
          continue;
        }
      }
      auto* seq = new AllocationSequence(this, network, config, sequence_flags);
      seq->SignalPortAllocationComplete.Connect(
          this, &BasicPortAllocatorSession::OnSequenceComplete);
      seq->OpenSharedSocket();
      seq->Start();
      sequences_.push_back(seq);
      done_signal_needed = true;
    }
  }
  // A first pass whose networks all were skipped (IPv6 networks without
  // IPv6, say) must still end gathering; otherwise the done event would
  // never come.
  if (!allocation_sequences_created_ && sequences_.empty())
    done_signal_needed = true;
  if (done_signal_needed) {
    network_thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("DoAllocate"), this,
                          kMsgSequenceObjectsCreated);
  }
}

void BasicPortAllocatorSession::OnNetworksChanged() {
  using basic_port_allocator_internal::ContainsNetwork;
  std::vector<rtc::Network*> networks = GetNetworks();
  std::vector<rtc::Network*> failed_networks;
  for (AllocationSequence* seq : sequences_) {
    if (!seq->network_failed() && !ContainsNetwork(networks, seq->network())) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "failed network " << seq->network()->ToString();
      seq->OnNetworkFailed();
      failed_networks.push_back(seq->network());
    }
  }
  std::vector<AllocatedPort*> ports_to_prune =
      GetUnprunedPorts(failed_networks);
  if (!ports_to_prune.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Prune " << ports_to_prune.size()
                                  << " ports because their networks were gone";
    PrunePortsAndRemoveCandidates(ports_to_prune);
  }
  if (allocation_started_ && !IsStopped()) {
    if (network_manager_started_)
      SignalIceRegathering(this, kNetworkChange);
    DoAllocate(true);
  }
  if (!network_manager_started_) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Network manager has started";
    network_manager_started_ = true;
  }
}

std::vector<BasicPortAllocatorSession::AllocatedPort*>
BasicPortAllocatorSession::GetUnprunedPorts(
    const std::vector<rtc::Network*>& networks) {
  std::vector<AllocatedPort*> result;
  for (AllocatedPort& data : ports_) {
    if (data.state != AllocatedPort::kPruned &&
        basic_port_allocator_internal::ContainsNetwork(networks,
                                                       data.port->Network())) {
      result.push_back(&data);
    }
  }
  return result;
}

void BasicPortAllocatorSession::PrunePortsAndRemoveCandidates(
    const std::vector<AllocatedPort*>& port_data) {
  std::vector<Port*> pruned_ports;
  std::vector<Candidate> removed_candidates;
  for (AllocatedPort* data : port_data) {
    data->state = AllocatedPort::kPruned;
    data->port->Prune();
    pruned_ports.push_back(data->port);
    if (data->has_pairable_candidate) {
      std::vector<Candidate> candidates = GetFilteredCandidates(data->port);
      removed_candidates.insert(removed_candidates.end(), candidates.begin(),
                                candidates.end());
      data->has_pairable_candidate = false;
    }
  }
  if (!pruned_ports.empty())
    SignalPortsPruned(this, pruned_ports);
  if (!removed_candidates.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Removed " << removed_candidates.size() << " candidates";
    SignalCandidatesRemoved(this, removed_candidates);
  }
}

std::vector<rtc::Network*> BasicPortAllocatorSession::GetFailedNetworks() {
  std::vector<rtc::Network*> networks = GetNetworks();
  // Networks of one name (its IPv4 and IPv6 halves) fail or survive
  // together.
  std::set<std::string> working_names;
  for (const AllocatedPort& data : ports_) {
    if (!data.port->connections().empty())
      working_names.insert(data.port->Network()->name());
  }
  std::vector<rtc::Network*> failed;
  for (rtc::Network* network : networks) {
    if (working_names.count(network->name()) == 0)
      failed.push_back(network);
  }
  return failed;
}

void BasicPortAllocatorSession::RegatherOnFailedNetworks() {
  std::vector<rtc::Network*> failed_networks = GetFailedNetworks();
  if (failed_networks.empty())
    return;
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Regather candidates on failed networks";
  for (AllocationSequence* seq : sequences_) {
    if (!seq->network_failed() &&
        basic_port_allocator_internal::ContainsNetwork(failed_networks,
                                                       seq->network())) {
      seq->set_network_failed();
    }
  }
  Regather(failed_networks, true, kNetworkFailure);
}

void BasicPortAllocatorSession::RegatherOnAllNetworks() {
  std::vector<rtc::Network*> networks = GetNetworks();
  if (networks.empty())
    return;
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Regather candidates on all networks";
  Regather(networks, false, kOccasionalRefresh);
}

void BasicPortAllocatorSession::Regather(
    const std::vector<rtc::Network*>& networks,
    bool disable_equivalent_phases,
    RegatherReason reason) {
  std::vector<AllocatedPort*> ports_to_prune = GetUnprunedPorts(networks);
  if (!ports_to_prune.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Prune " << ports_to_prune.size() << " ports";
    PrunePortsAndRemoveCandidates(ports_to_prune);
  }
  if (allocation_started_ && network_manager_started_ && !IsStopped()) {
    SignalIceRegathering(this, reason);
    DoAllocate(disable_equivalent_phases);
  }
}

void BasicPortAllocatorSession::AddAllocatedPort(Port* port,
                                                 AllocationSequence* seq,
                                                 bool prepare_address) {
  if (!port)
    return;
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Adding allocated port for " << content_name();
  port->set_content_name(content_name());
  port->set_component(component());
  port->set_generation(generation());
  port->set_send_retransmit_count_attribute(
      (flags() & kPortAllocatorEnableStunRetransmitAttribute) != 0);
  port->set_destroy_on_last_connection(ice_switch_fast_when_net_changed_);
  if (allocator_->proxy().type != rtc::PROXY_NONE)
    port->set_proxy(allocator_->proxy_agent(), allocator_->proxy());
  ports_.emplace_back(port, seq);
  port->SignalCandidateReady.Connect(
      this, &BasicPortAllocatorSession::OnCandidateReady);
  port->SignalPortComplete.Connect(this,
                                   &BasicPortAllocatorSession::OnPortComplete);
  port->SignalDestroyed.Connect(this,
                                &BasicPortAllocatorSession::OnPortDestroyed);
  port->SignalPortError.Connect(this, &BasicPortAllocatorSession::OnPortError);
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port->ToString() << ": Added port to allocator";
  if (prepare_address)
    port->PrepareAddress();
}

BasicPortAllocatorSession::AllocatedPort* BasicPortAllocatorSession::FindPort(
    Port* port) {
  for (AllocatedPort& data : ports_) {
    if (data.port == port)
      return &data;
  }
  return nullptr;
}

void BasicPortAllocatorSession::OnCandidateReady(Port* port,
                                                 const Candidate& c) {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port->ToString() << ": Gathered candidate: " << c.ToSensitiveString();
  {
    Json::Value body;
    body["local_addr"] = c.address().ToSensitiveString();
    body["protocol"] = c.protocol();
    body["cand_type"] = c.type();
    body["priority"] = c.priority();
    body["ufrag"] = c.username();
    body["network_cost"] = c.network_cost();
    body["network_type"] = rtc::AdapterTypeToString(
        static_cast<rtc::AdapterType>(c.network_type()));
    body["underlying_type"] =
        rtc::AdapterTypeToString(port->Network()->underlying_type_for_vpn());
    body["network_name"] = port->Network()->name();
    body["network_description"] = port->Network()->description();
    rtc::NetEventSink::Report(rtc::NET_EVENT_GATHER_LOCAL_CANDIDATE, body);
  }
  AllocatedPort* data = FindPort(port);
  if (!data)
    return;
  if (data->state != AllocatedPort::kInProgress) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Discarding candidate because port is already done gathering.";
    return;
  }
  bool pruned = false;
  if (CandidatePairable(c, port) && !data->has_pairable_candidate) {
    data->has_pairable_candidate = true;
    if (prune_turn_ports_ && port->Type() == RELAY_PORT_TYPE) {
      pruned = PruneTurnPorts(port);
      // Pruning may have added nothing to ports_, so `data` stays valid.
    }
    if (data->state != AllocatedPort::kPruned) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO) << port->ToString() << ": Port ready.";
      SignalPortReady(this, port);
      port->KeepAliveUntilPruned();
    }
  }
  if (data->ready() && CheckCandidateFilter(c)) {
    std::vector<Candidate> candidates;
    candidates.push_back(SanitizeCandidate(c));
    SignalCandidatesReady(this, candidates);
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Discarding candidate because it doesn't match filter.";
  }
  if (pruned)
    MaybeSignalCandidatesAllocationDone();
}

bool BasicPortAllocatorSession::PruneTurnPorts(Port* newly_pairable_turn_port) {
  using basic_port_allocator_internal::CompareTurnPorts;
  const std::string& network_name = newly_pairable_turn_port->Network()->name();
  Port* best = nullptr;
  for (const AllocatedPort& data : ports_) {
    if (data.ready() && data.port->Type() == RELAY_PORT_TYPE &&
        data.port->Network()->name() == network_name) {
      if (!best || CompareTurnPorts(data.port, best) > 0)
        best = data.port;
    }
  }
  if (!best)
    return false;
  bool pruned = false;
  std::vector<AllocatedPort*> ports_to_prune;
  for (AllocatedPort& data : ports_) {
    if (data.port->Type() != RELAY_PORT_TYPE ||
        data.port->Network()->name() != network_name ||
        data.state == AllocatedPort::kPruned ||
        CompareTurnPorts(data.port, best) >= 0) {
      continue;
    }
    pruned = true;
    if (data.port == newly_pairable_turn_port) {
      // Pruned on the spot: it never becomes ready, nothing to withdraw.
      data.state = AllocatedPort::kPruned;
      data.port->Prune();
    } else {
      ports_to_prune.push_back(&data);
    }
  }
  if (!ports_to_prune.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Prune " << ports_to_prune.size() << " low-priority TURN ports";
    PrunePortsAndRemoveCandidates(ports_to_prune);
  }
  return pruned;
}

void BasicPortAllocatorSession::OnPortComplete(Port* port) {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port->ToString() << ": Port completed gathering candidates.";
  AllocatedPort* data = FindPort(port);
  if (!data || data->state != AllocatedPort::kInProgress)
    return;
  data->state = AllocatedPort::kComplete;
  MaybeSignalCandidatesAllocationDone();
}

void BasicPortAllocatorSession::OnPortError(Port* port) {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port->ToString()
      << ": Port encountered error while gathering candidates.";
  AllocatedPort* data = FindPort(port);
  if (!data || data->state != AllocatedPort::kInProgress)
    return;
  data->state = AllocatedPort::kError;
  MaybeSignalCandidatesAllocationDone();
}

void BasicPortAllocatorSession::OnPortDestroyed(PortInterface* port) {
  for (auto it = ports_.begin(); it != ports_.end(); ++it) {
    if (it->port == port) {
      ports_.erase(it);
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << port->ToString() << ": Removed port from allocator ("
          << ports_.size() << " remaining)";
      return;
    }
  }
}

void BasicPortAllocatorSession::OnSequenceComplete(
    AllocationSequence* /*seq*/) {
  MaybeSignalCandidatesAllocationDone();
}

void BasicPortAllocatorSession::MaybeSignalCandidatesAllocationDone() {
  if (!GatheringDone()) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "candidates allocation not done";
    return;
  }
  if (pooled()) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "All candidates gathered for pooled session.";
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "All candidates gathered for " << content_name() << ":"
        << component() << ":" << generation();
  }
  SignalCandidatesAllocationDone(this);
}

bool BasicPortAllocatorSession::CheckCandidateFilter(const Candidate& c) const {
  if (c.address().IsAnyIP())
    return false;
  if (c.type() == RELAY_PORT_TYPE)
    return (candidate_filter_ & CF_RELAY) != 0;
  if (c.type() == STUN_PORT_TYPE)
    return (candidate_filter_ & CF_REFLEXIVE) != 0;
  if (c.type() == LOCAL_PORT_TYPE) {
    // A host candidate on a public address is also server-reflexive.
    if ((candidate_filter_ & CF_REFLEXIVE) &&
        !rtc::IPIsPrivate(c.address().ipaddr()))
      return true;
    return (candidate_filter_ & CF_HOST) != 0;
  }
  return false;
}

bool BasicPortAllocatorSession::CandidatePairable(const Candidate& c,
                                                  const Port* port) const {
  if (CheckCandidateFilter(c))
    return true;
  // The any-address candidate of a shared socket (or TCP) still lets the
  // port pair through host checks.
  return c.address().IsAnyIP() &&
         (port->SharedSocket() || c.protocol() == TCP_PROTOCOL_NAME) &&
         (candidate_filter_ & CF_HOST) != 0;
}

Candidate BasicPortAllocatorSession::SanitizeCandidate(
    const Candidate& c) const {
  const bool both_off = (flags() & kPortAllocatorDisableAdapterEnumeration) &&
                        (flags() & kPortAllocatorDisableDefaultLocalCandidate);
  // The network manager offers no mDNS responder here.
  const bool hide_stun_related = both_off || !(candidate_filter_ & CF_HOST);
  const bool filter_related =
      (c.type() == STUN_PORT_TYPE && hide_stun_related) ||
      (c.type() == RELAY_PORT_TYPE && !(candidate_filter_ & CF_REFLEXIVE));
  const bool use_hostname =
      !c.address().hostname().empty() && !c.address().IsUnresolvedIP() &&
      c.address().hostname() != c.address().ipaddr().ToString();
  return c.ToSanitizedCopy(use_hostname, filter_related);
}

std::vector<Candidate> BasicPortAllocatorSession::GetFilteredCandidates(
    const Port* port) const {
  std::vector<Candidate> result;
  for (const Candidate& c : port->Candidates()) {
    if (CheckCandidateFilter(c))
      result.push_back(SanitizeCandidate(c));
  }
  return result;
}

}  // namespace vexo
