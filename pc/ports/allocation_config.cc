#include "pc/ports/allocation_config.h"

#include "base/rtc/field_trial.h"

namespace vexo {

namespace allocation_config_internal {

bool TrialDisabled(const char* name) {
  return rtc::FieldTrial::FindFullName(name).rfind("Disabled", 0) == 0;
}

}  // namespace allocation_config_internal

AllocationConfig::AllocationConfig(const ServerAddresses& stun_servers,
                                   const std::string& username,
                                   const std::string& password,
                                   const rtc::ProxyInfo& proxy)
    : stun_servers_(stun_servers),
      username_(username),
      password_(password),
      turn_as_stun_disabled_(allocation_config_internal::TrialDisabled(
          "WebRTC-UseTurnServerAsStunServer")),
      strict_turn_as_stun_disabled_(allocation_config_internal::TrialDisabled(
          "WebRTC-StrictUseTurnServerAsStunServer")),
      proxy_(proxy) {
  if (!stun_servers_.empty())
    stun_address_ = *stun_servers_.begin();
}

AllocationConfig::~AllocationConfig() = default;

void AllocationConfig::AddRelay(const RelayServerConfig& relay) {
  relays_.push_back(relay);
}

ServerAddresses AllocationConfig::StunServers() {
  if (!stun_address_.IsNil())
    stun_servers_.insert(stun_address_);
  if ((!stun_servers_.empty() && turn_as_stun_disabled_) ||
      strict_turn_as_stun_disabled_) {
    return stun_servers_;
  }
  ServerAddresses servers = stun_servers_;
  for (const RelayServerConfig& relay : relays_) {
    if (relay.type != RELAY_TURN || relay.ports.empty())
      continue;
    for (const ProtocolAddress& address : relay.ports) {
      if (address.proto == PROTO_UDP) {
        servers.insert(relay.ports.front().address);
        break;
      }
    }
  }
  return servers;
}

}  // namespace vexo
