// The allocator that gathers on the machine's own networks: UDP, STUN,
// relay and TCP ports per usable network, through a packet socket factory
// and a network manager given by its owner.
#ifndef PC_BASIC_PORT_ALLOCATOR_H_
#define PC_BASIC_PORT_ALLOCATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/allocation_config.h"
#include "pc/port_allocator.h"
#include "pc/turn_port_creator.h"

namespace vexo {

class TurnCustomizer;

// Session flags of the network filters.
constexpr uint32_t kNetworkFilterAvoidCostly = 0x2000;
constexpr uint32_t kNetworkFilterLinkLocal = 0x10000;

// The networks a gathering session may use, in their given order: with
// kNetworkFilterLinkLocal the link-local ones go, then every network whose
// adapter type shares a bit with `ignored_adapter_mask`, then with
// kNetworkFilterAvoidCostly every network that costs more than 10 above the
// cheapest one whose address is not link-local; last, IPv6 networks beyond
// the first `max_ipv6_networks`. Each removal is logged.
std::vector<rtc::Network*> FilterUsableNetworks(
    std::vector<rtc::Network*> networks,
    uint32_t flags,
    int ignored_adapter_mask,
    int max_ipv6_networks);

class BasicPortAllocator : public PortAllocator {
 public:
  // Networks of the loopback adapter type are left out by default.
  static constexpr int kDefaultIgnoredAdapterMask = 16;

  // A null `creator` makes the allocator use a default creator of its own.
  // Sets an empty configuration carrying `customizer`.
  BasicPortAllocator(rtc::NetworkManager* network_manager,
                     BasicPacketSocketFactory* socket_factory,
                     TurnCustomizer* customizer,
                     TurnPortCreator* creator);
  // No socket factory and no configuration.
  explicit BasicPortAllocator(rtc::NetworkManager* network_manager);
  BasicPortAllocator(rtc::NetworkManager* network_manager,
                     BasicPacketSocketFactory* socket_factory,
                     const ServerAddresses& stun_servers);
  // One legacy relay server with the relay addresses that are not nil:
  // UDP, TCP and SSL-TCP in that order.
  BasicPortAllocator(rtc::NetworkManager* network_manager,
                     const ServerAddresses& stun_servers,
                     const rtc::SocketAddress& relay_udp,
                     const rtc::SocketAddress& relay_tcp,
                     const rtc::SocketAddress& relay_ssl);
  ~BasicPortAllocator() override;

  void SetNetworkIgnoreMask(int mask) override { ignored_adapter_mask_ = mask; }
  int ignored_adapter_mask() const { return ignored_adapter_mask_; }

  TurnPortCreator* turn_port_creator() const { return turn_port_creator_; }

  // Appends one TURN server, keeping the rest of the configuration.
  void AddTurnServer(const RelayServerConfig& turn_server);

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd) override;

 private:
  int ignored_adapter_mask_ = kDefaultIgnoredAdapterMask;
  std::unique_ptr<DefaultTurnPortCreator> default_turn_port_creator_;
  TurnPortCreator* turn_port_creator_;
};

}  // namespace vexo

#endif  // PC_BASIC_PORT_ALLOCATOR_H_
