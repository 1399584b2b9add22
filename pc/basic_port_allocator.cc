#include "pc/basic_port_allocator.h"

#include <vector>

#include "base/engine/not_available.h"

namespace vexo {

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
    const std::string& /*content_name*/,
    int /*component*/,
    const std::string& /*ice_ufrag*/,
    const std::string& /*ice_pwd*/) {
  // Gathering sessions on the machine's networks are not built yet.
  return NotAvailable<std::unique_ptr<PortAllocatorSession>>(
      "BasicPortAllocator", "CreateSession");
}

}  // namespace vexo
