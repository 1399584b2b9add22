// Makes the TURN ports of an allocation sequence, one per relay server
// address. The allocator owns a DefaultTurnPortCreator unless the
// application gives a creator of its own.
#ifndef PC_PORTS_TURN_PORT_CREATOR_H_
#define PC_PORTS_TURN_PORT_CREATOR_H_

#include <cstdint>
#include <string>

#include "pc/ice/port_allocator.h"

namespace rtc {
class AsyncPacketSocket;
class Network;
class Thread;
}  // namespace rtc

namespace vexo {

class TurnCustomizer;
class TurnPort;

// What a TURN port is made from. The pointers are not owned and only need
// to live through the creator call.
struct TurnPortArgs {
  rtc::Thread* network_thread = nullptr;
  BasicPacketSocketFactory* socket_factory = nullptr;
  rtc::Network* network = nullptr;
  std::string username;  // The session's ICE user fragment.
  std::string password;  // The session's ICE password.
  const ProtocolAddress* server_address = nullptr;
  const RelayServerConfig* config = nullptr;
  std::string origin;
  TurnCustomizer* turn_customizer = nullptr;
};

class TurnPortCreator {
 public:
  virtual ~TurnPortCreator() = default;
  // A port over the sequence's shared UDP socket (not owned by the port);
  // null when none could be made. The caller owns the port.
  virtual TurnPort* Create(const TurnPortArgs& args,
                           rtc::AsyncPacketSocket* udp_socket) = 0;
  // A port with a socket of its own in [min_port, max_port]; null when none
  // could be made. The caller owns the port.
  virtual TurnPort* Create(const TurnPortArgs& args,
                           int min_port,
                           int max_port) = 0;
};

class DefaultTurnPortCreator : public TurnPortCreator {
 public:
  // Null when an argument the port needs is missing or the port range does
  // not fit in 16 bits.
  TurnPort* Create(const TurnPortArgs& args,
                   rtc::AsyncPacketSocket* udp_socket) override;
  TurnPort* Create(const TurnPortArgs& args,
                   int min_port,
                   int max_port) override;
};

}  // namespace vexo

#endif  // PC_PORTS_TURN_PORT_CREATOR_H_
