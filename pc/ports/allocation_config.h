// What one gathering pass of an allocator session works with: the STUN
// servers, the session's ICE credentials, the proxy settings and the relay
// servers. The session builds one per start and hands it to every
// allocation sequence it makes afterwards.
#ifndef PC_PORTS_ALLOCATION_CONFIG_H_
#define PC_PORTS_ALLOCATION_CONFIG_H_

#include <set>
#include <string>
#include <vector>

#include "base/rtc/proxy_info.h"
#include "base/rtc/socket_address.h"
#include "pc/ice/port_allocator.h"

namespace vexo {

using ServerAddresses = std::set<rtc::SocketAddress>;

class AllocationConfig {
 public:
  // The first STUN server of `stun_servers` becomes the STUN address. The
  // TURN-as-STUN switches are read from the field trials once, here.
  AllocationConfig(const ServerAddresses& stun_servers,
                   const std::string& username,
                   const std::string& password,
                   const rtc::ProxyInfo& proxy);
  ~AllocationConfig();

  // Appends a copy of `relay`.
  void AddRelay(const RelayServerConfig& relay);

  // The servers that server-reflexive gathering asks: the STUN servers
  // (the STUN address included), plus the first address of every TURN
  // server that can be reached over UDP, unless using TURN servers as STUN
  // servers is switched off.
  ServerAddresses StunServers();

  const rtc::SocketAddress& stun_address() const { return stun_address_; }
  const ServerAddresses& stun_servers() const { return stun_servers_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  bool turn_as_stun_disabled() const { return turn_as_stun_disabled_; }
  bool strict_turn_as_stun_disabled() const {
    return strict_turn_as_stun_disabled_;
  }
  const rtc::ProxyInfo& proxy() const { return proxy_; }
  const std::vector<RelayServerConfig>& relays() const { return relays_; }

 private:
  rtc::SocketAddress stun_address_;
  ServerAddresses stun_servers_;
  std::string username_;
  std::string password_;
  bool turn_as_stun_disabled_;
  bool strict_turn_as_stun_disabled_;
  rtc::ProxyInfo proxy_;
  std::vector<RelayServerConfig> relays_;
};

}  // namespace vexo

#endif  // PC_PORTS_ALLOCATION_CONFIG_H_
