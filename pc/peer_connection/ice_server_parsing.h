// Turns the ICE servers of a peer connection configuration into the two
// inputs of the port allocator: the set of STUN server addresses and the
// ordered list of TURN server entries. URIs use the schemes stun, stuns,
// turn and turns:
//   scheme ":" [user "@"] host [":" port] ["?transport=" ("udp" | "tcp")]
// with host a name, an IPv4 address or a bracketed IPv6 address. Stateless.
// Log lines never carry a password or the user part of a URI.
#ifndef PC_PEER_CONNECTION_ICE_SERVER_PARSING_H_
#define PC_PEER_CONNECTION_ICE_SERVER_PARSING_H_

#include <string>
#include <vector>

#include "media_engine/session/rtc_error.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/ice/port_allocator.h"
#include "pc/ports/allocation_config.h"

namespace vexo {

// Parses every server in order. The first malformed URI ends the walk with
// its error (entries parsed before it stay in the outputs). TURN entries get
// priorities count-1 down to 0, the first listed the highest.
RTCErrorType ParseIceServerList(const std::vector<IceServer>& servers,
                                ServerAddresses* stun_servers,
                                std::vector<RelayServerConfig>* turn_servers);

// Parses one URI of `server`: NONE, SYNTAX_ERROR for malformed text,
// INVALID_PARAMETER for a TURN URI without credentials or with a hostname
// that the URI does not back with an IP address.
RTCErrorType ParseIceServerUri(const IceServer& server,
                               const std::string& uri,
                               ServerAddresses* stun_servers,
                               std::vector<RelayServerConfig>* turn_servers);

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_ICE_SERVER_PARSING_H_
