#include "pc/ports/allocation_sequence.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/logging.h"
#include "base/rtc/network.h"
#include "base/rtc/socket_adapters.h"
#include "base/rtc/thread.h"
#include "pc/ports/allocation_config.h"
#include "pc/ports/basic_port_allocator.h"
#include "pc/ports/relay_port.h"
#include "pc/ports/stun_port.h"
#include "pc/ports/tcp_port.h"
#include "pc/ports/turn_port.h"
#include "pc/ports/turn_port_creator.h"

namespace vexo {

namespace allocation_sequence_internal {

const char* const kPhaseNames[] = {"Udp", "Relay", "Tcp"};

uint16_t PortBound(int value) {
  return static_cast<uint16_t>(std::clamp(value, 0, 0xffff));
}

}  // namespace allocation_sequence_internal

AllocationSequence::AllocationSequence(BasicPortAllocatorSession* session,
                                       rtc::Network* network,
                                       AllocationConfig* config,
                                       uint32_t flags)
    : session_(session), network_(network), config_(config), flags_(flags) {}

AllocationSequence::~AllocationSequence() {
  session_->network_thread()->Clear(this);
  socks5_udp_socket_.reset();
  udp_socket_.reset();
  relay_ports_.clear();
}

void AllocationSequence::OpenSharedSocket() {
  if (!(flags_ & kPortAllocatorEnableSharedSocket))
    return;
  using allocation_sequence_internal::PortBound;
  BasicPortAllocator* allocator = session_->allocator();
  BasicPacketSocketFactory* factory = session_->socket_factory();
  if (!factory)
    return;
  udp_socket_.reset(factory->CreateUdpSocket(
      rtc::SocketAddress(network_->GetBestIP(), 0),
      PortBound(allocator->min_port()), PortBound(allocator->max_port())));
  if (!udp_socket_)
    return;
  udp_socket_->SignalReadPacket.Connect(this,
                                        &AllocationSequence::OnReadPacket);

  if (!config_ || config_->proxy().address.IsNil())
    return;
  const rtc::ProxyInfo& proxy = config_->proxy();
  if (!proxy.address.IsUnresolvedIP() &&
      proxy.address.family() != network_->GetBestIP().family()) {
    return;
  }
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Socks5 udp init proxytype:" << proxy.type
      << ", addr:" << proxy.address.ToSensitiveString()
      << ", user:" << proxy.username
      << ", ip:" << network_->GetBestIP().ToSensitiveString();
  socks5_udp_socket_.reset(factory->CreateSocks5UdpRelaySocket(
      rtc::SocketAddress(network_->GetBestIP(), 0), proxy));
  if (auto* socks =
          dynamic_cast<rtc::AsyncSocksProxySocket*>(socks5_udp_socket_.get())) {
    socks->SignalProxyBound.Connect(this,
                                    &AllocationSequence::OnSocks5UdpBound);
  }
}

void AllocationSequence::OnSocks5UdpBound(
    rtc::AsyncSocksProxySocket* socket,
    const rtc::SocketAddress& relay_address) {
  if (!socket || socket != socks5_udp_socket_.get() ||
      socket->GetState() != rtc::Socket::CS_CONNECTED ||
      relay_address.IsNil() || !udp_socket_) {
    return;
  }
  rtc::SocketAddress address = relay_address;
  const bool dual = config_ && config_->proxy().enable_dual_proxy;
  if (config_ && !config_->proxy().address.IsUnresolvedIP() && dual)
    address.SetIP(config_->proxy().address.ipaddr());
  if (auto* udp = dynamic_cast<rtc::AsyncUDPSocket*>(udp_socket_.get()))
    udp->SetSocks5UdpRelayAddress(address);
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Socks5 proxy udp bind success, config_proxy:"
      << (config_ ? config_->proxy().address.ToSensitiveString() : "")
      << ", real_proxy:" << relay_address.ToSensitiveString()
      << ", actual_proxy: " << address.ToSensitiveString()
      << ", enable dual-proxy: " << dual;
}

void AllocationSequence::Start() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "AllocationSequence start on " << network_->ToString();
  state_ = kRunning;
  session_->network_thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("Start"), this,
                                   kAllocationSequenceMsgPhase);
  previous_best_ip_ = network_->GetBestIP();
}

void AllocationSequence::Stop() {
  if (state_ == kRunning) {
    state_ = kStopped;
    session_->network_thread()->Clear(this, kAllocationSequenceMsgPhase);
  }
}

void AllocationSequence::OnNetworkFailed() {
  network_failed_ = true;
  Stop();
}

void AllocationSequence::Clear() {
  if (udp_port_)
    udp_port_->SignalDestroyed.Disconnect(this);
  udp_port_ = nullptr;
  for (TurnPort* port : relay_ports_)
    port->SignalDestroyed.Disconnect(this);
  relay_ports_.clear();
}

void AllocationSequence::DisableEquivalentPhases(rtc::Network* network,
                                                 AllocationConfig* config,
                                                 uint32_t* flags) {
  if (network_failed_ || network != network_ ||
      network->GetBestIP() != previous_best_ip_) {
    return;
  }
  if (state_ == kRunning) {
    *flags |= kPortAllocatorDisableAllPhases;
    return;
  }
  for (const BasicPortAllocatorSession::AllocatedPort& data :
       session_->ports()) {
    if (data.port->Network() != network_ ||
        data.state == BasicPortAllocatorSession::AllocatedPort::kError) {
      continue;
    }
    if (data.port->GetProtocol() == PROTO_UDP)
      *flags |= kPortAllocatorDisableUdp;
    else if (data.port->GetProtocol() == PROTO_TCP)
      *flags |= kPortAllocatorDisableTcp;
  }
  if (config && config_) {
    if (config->StunServers() == config_->StunServers())
      *flags |= kPortAllocatorDisableStun;
    if (!config_->relays().empty())
      *flags |= kPortAllocatorDisableRelay;
  }
}

void AllocationSequence::OnMessage(rtc::Message* /*msg*/) {
  using allocation_sequence_internal::kPhaseNames;
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << network_->ToString() << ": Allocation Phase=" << kPhaseNames[phase_];
  switch (phase_) {
    case kPhaseUdp:
      CreateUDPPorts();
      CreateStunPorts();
      break;
    case kPhaseRelay:
      CreateRelayPorts();
      break;
    case kPhaseTcp:
      CreateTCPPorts();
      state_ = kCompleted;
      break;
    default:
      state_ = kCompleted;
      break;
  }
  if (state_ == kRunning) {
    ++phase_;
    session_->network_thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("OnMessage"),
                                     this, kAllocationSequenceMsgPhase);
  } else {
    session_->network_thread()->Clear(this, kAllocationSequenceMsgPhase);
    SignalPortAllocationComplete(this);
  }
}

void AllocationSequence::CreateUDPPorts() {
  using allocation_sequence_internal::PortBound;
  if (flags_ & kPortAllocatorDisableUdp) {
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "AllocationSequence: UDP ports disabled, skipping.";
    return;
  }
  BasicPortAllocator* allocator = session_->allocator();
  const bool emit_local_for_anyaddress =
      !(flags_ & kPortAllocatorDisableDefaultLocalCandidate);
  UDPPort* port = nullptr;
  if ((flags_ & kPortAllocatorEnableSharedSocket) && udp_socket_) {
    port = new UDPPort(session_->network_thread(), session_->socket_factory(),
                       network_, udp_socket_.get(), session_->ice_ufrag(),
                       session_->ice_pwd(), allocator->origin(),
                       emit_local_for_anyaddress);
  } else {
    port = new UDPPort(session_->network_thread(), session_->socket_factory(),
                       network_, PortBound(allocator->min_port()),
                       PortBound(allocator->max_port()), session_->ice_ufrag(),
                       session_->ice_pwd(), allocator->origin(),
                       emit_local_for_anyaddress);
  }
  port->set_stun_keepalive_delay(
      allocator->stun_candidate_keepalive_interval());
  if (!port->Init()) {
    port->Destroy();
    return;
  }
  if (flags_ & kPortAllocatorEnableSharedSocket) {
    udp_port_ = port;
    port->SignalDestroyed.Connect(this, &AllocationSequence::OnPortDestroyed);
    if (!(flags_ & kPortAllocatorDisableStun) && config_) {
      ServerAddresses servers = config_->StunServers();
      if (!servers.empty()) {
        RTC_LOG_M(LM_WEBRTC, LS_INFO)
            << "AllocationSequence: UDPPort will be handling the STUN "
               "candidate generation.";
        port->set_server_addresses(servers);
      }
    }
  }
  session_->AddAllocatedPort(port, this, true);
}

void AllocationSequence::CreateStunPorts() {
  using allocation_sequence_internal::PortBound;
  if (flags_ & kPortAllocatorDisableStun) {
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "AllocationSequence: STUN ports disabled, skipping.";
    return;
  }
  // The UDP port on the shared socket does the STUN work.
  if (flags_ & kPortAllocatorEnableSharedSocket)
    return;
  ServerAddresses servers;
  if (config_)
    servers = config_->StunServers();
  if (servers.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "AllocationSequence: No STUN server configured, skipping.";
    return;
  }
  BasicPortAllocator* allocator = session_->allocator();
  StunPort* port = StunPort::Create(
      session_->network_thread(), session_->socket_factory(), network_,
      PortBound(allocator->min_port()), PortBound(allocator->max_port()),
      session_->ice_ufrag(), session_->ice_pwd(), servers, allocator->origin(),
      allocator->stun_candidate_keepalive_interval());
  if (port)
    session_->AddAllocatedPort(port, this, true);
}

void AllocationSequence::CreateRelayPorts() {
  if (flags_ & kPortAllocatorDisableRelay) {
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "AllocationSequence: Relay ports disabled, skipping.";
    return;
  }
  if (!config_ || config_->relays().empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "AllocationSequence: No relay server configured, skipping.";
    return;
  }
  for (const RelayServerConfig& relay : config_->relays()) {
    if (relay.type == RELAY_TURN)
      CreateTurnPorts(relay);
    else if (relay.type == RELAY_LEGACY)
      CreateLegacyRelayPort(relay);
  }
}

void AllocationSequence::CreateTurnPorts(const RelayServerConfig& config) {
  BasicPortAllocator* allocator = session_->allocator();
  TurnPortCreator* creator = allocator->turn_port_creator();
  const rtc::IPAddress best = network_->GetBestIP();
  for (const ProtocolAddress& address : config.ports) {
    if ((flags_ & kPortAllocatorDisableUdpRelay) &&
        address.proto == PROTO_UDP) {
      continue;
    }
    if (!address.address.IsUnresolvedIP() &&
        address.address.family() != best.family()) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "Server and local address families are not compatible. Server "
             "address: "
          << address.address.ipaddr().ToSensitiveString()
          << " Local address: " << best.ToSensitiveString();
      continue;
    }
    TurnPortArgs args;
    args.network_thread = session_->network_thread();
    args.socket_factory = session_->socket_factory();
    args.network = network_;
    args.username = session_->ice_ufrag();
    args.password = session_->ice_pwd();
    args.server_address = &address;
    args.config = &config;
    args.origin = allocator->origin();
    args.turn_customizer =
        static_cast<TurnCustomizer*>(allocator->turn_customizer());
    TurnPort* port = nullptr;
    if ((flags_ & kPortAllocatorEnableSharedSocket) &&
        address.proto == PROTO_UDP && udp_socket_) {
      port = creator ? creator->Create(args, udp_socket_.get()) : nullptr;
      if (port) {
        relay_ports_.push_back(port);
        port->SignalDestroyed.Connect(this,
                                      &AllocationSequence::OnPortDestroyed);
      }
    } else {
      port = creator ? creator->Create(args, allocator->min_port(),
                                       allocator->max_port())
                     : nullptr;
    }
    if (!port) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING) << "Failed to create relay port with "
                                       << address.address.ToSensitiveString();
      continue;
    }
    session_->AddAllocatedPort(port, this, true);
  }
}

void AllocationSequence::CreateLegacyRelayPort(
    const RelayServerConfig& config) {
  using allocation_sequence_internal::PortBound;
  BasicPortAllocator* allocator = session_->allocator();
  RelayPort* port = new RelayPort(
      session_->network_thread(), session_->socket_factory(), network_,
      PortBound(allocator->min_port()), PortBound(allocator->max_port()),
      config.credentials.username, config.credentials.password);
  session_->AddAllocatedPort(port, this, false);
  for (const ProtocolAddress& address : config.ports) {
    port->AddServerAddress(address);
    port->AddExternalAddress(address);
  }
  port->PrepareAddress();
}

void AllocationSequence::CreateTCPPorts() {
  using allocation_sequence_internal::PortBound;
  if (flags_ & kPortAllocatorDisableTcp) {
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "AllocationSequence: TCP ports disabled, skipping.";
    return;
  }
  BasicPortAllocator* allocator = session_->allocator();
  TCPPort* port =
      new TCPPort(session_->network_thread(), session_->socket_factory(),
                  network_, PortBound(allocator->min_port()),
                  PortBound(allocator->max_port()), session_->ice_ufrag(),
                  session_->ice_pwd(), allocator->allow_tcp_listen());
  session_->AddAllocatedPort(port, this, true);
}

void AllocationSequence::OnReadPacket(rtc::AsyncPacketSocket* socket,
                                      const char* data,
                                      size_t size,
                                      const rtc::SocketAddress& remote,
                                      int64_t packet_time_us) {
  bool turn_packet = false;
  // A copy: a port may go away while it handles the packet.
  std::vector<TurnPort*> relay_ports = relay_ports_;
  for (TurnPort* port : relay_ports) {
    if (!port->CanHandleIncomingPacketsFrom(remote))
      continue;
    if (port->HandleIncomingPacket(socket, data, size, remote, packet_time_us))
      return;
    turn_packet = true;
  }
  if (udp_port_) {
    const ServerAddresses& stun_servers = udp_port_->server_addresses();
    // A server used for both TURN and STUN gets its STUN answers through
    // the UDP port.
    if (!turn_packet || stun_servers.count(remote) != 0) {
      udp_port_->HandleIncomingPacket(socket, data, size, remote,
                                      packet_time_us);
    }
  }
}

void AllocationSequence::OnPortDestroyed(PortInterface* port) {
  if (port == udp_port_) {
    udp_port_ = nullptr;
    return;
  }
  auto it = std::find(relay_ports_.begin(), relay_ports_.end(), port);
  if (it != relay_ports_.end()) {
    relay_ports_.erase(it);
    return;
  }
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Unexpected OnPortDestroyed for nonexistent port.";
}

}  // namespace vexo
