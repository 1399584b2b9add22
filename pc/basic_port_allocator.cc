#include "pc/basic_port_allocator.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "base/engine/not_available.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/network.h"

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
  for (const rtc::Network* network : removed)
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << network->ToString();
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
  if (flags & kNetworkFilterLinkLocal) {
    RemoveNetworks(&networks, "link-local", [](const rtc::Network* network) {
      return rtc::IPIsLinkLocal(network->prefix());
    });
  }
  RemoveNetworks(&networks, "ignored",
                 [ignored_adapter_mask](const rtc::Network* network) {
                   return (network->type() & ignored_adapter_mask) != 0;
                 });
  if (flags & kNetworkFilterAvoidCostly) {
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
    const std::string& /*content_name*/,
    int /*component*/,
    const std::string& /*ice_ufrag*/,
    const std::string& /*ice_pwd*/) {
  // Gathering sessions on the machine's networks are not built yet.
  return NotAvailable<std::unique_ptr<PortAllocatorSession>>(
      "BasicPortAllocator", "CreateSession");
}

}  // namespace vexo
