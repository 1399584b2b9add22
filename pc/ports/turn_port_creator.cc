#include "pc/ports/turn_port_creator.h"

#include "pc/ports/turn_port.h"

namespace vexo {

namespace turn_port_creator_internal {

bool ArgsUsable(const TurnPortArgs& args) {
  return args.network_thread && args.socket_factory && args.network &&
         args.server_address && args.config;
}

// Only the known insecure value relaxes the policy; anything else in the
// configuration keeps the checks. Whether the insecure policy takes effect
// at all is the port's decision (it needs the application's consent).
TlsCertPolicy PolicyFromConfig(int32_t value) {
  return value == TLS_CERT_POLICY_INSECURE_NO_CHECK
             ? TLS_CERT_POLICY_INSECURE_NO_CHECK
             : TLS_CERT_POLICY_SECURE;
}

}  // namespace turn_port_creator_internal

TurnPort* DefaultTurnPortCreator::Create(const TurnPortArgs& args,
                                         rtc::AsyncPacketSocket* udp_socket) {
  if (!turn_port_creator_internal::ArgsUsable(args) || !udp_socket)
    return nullptr;
  TurnPort* port =
      new TurnPort(args.network_thread, args.socket_factory, args.network,
                   udp_socket, args.username, args.password,
                   *args.server_address, args.config->credentials,
                   args.config->priority, args.origin, args.turn_customizer);
  port->SetTlsCertPolicy(turn_port_creator_internal::PolicyFromConfig(
      args.config->tls_cert_policy));
  return port;
}

TurnPort* DefaultTurnPortCreator::Create(const TurnPortArgs& args,
                                         int min_port,
                                         int max_port) {
  if (!turn_port_creator_internal::ArgsUsable(args) || min_port < 0 ||
      max_port < 0 || min_port > 0xffff || max_port > 0xffff) {
    return nullptr;
  }
  TurnPort* port = new TurnPort(
      args.network_thread, args.socket_factory, args.network,
      static_cast<uint16_t>(min_port), static_cast<uint16_t>(max_port),
      args.username, args.password, *args.server_address,
      args.config->credentials, args.config->priority, args.origin,
      args.config->tls_alpn_protocols, args.config->tls_elliptic_curves,
      args.turn_customizer, args.config->tls_cert_verifier);
  port->SetTlsCertPolicy(turn_port_creator_internal::PolicyFromConfig(
      args.config->tls_cert_policy));
  return port;
}

}  // namespace vexo
