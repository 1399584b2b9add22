// The packet transport under an RTP transport (the ICE/DTLS component of one
// section): whether it is writable, its current network route, and the
// signals an RTP transport listens to. Lives on the network thread.
#ifndef PC_PACKET_TRANSPORT_H_
#define PC_PACKET_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/sigslot.h"

namespace vexo {

// The path packets take: its networks and per-packet overhead.
struct NetworkRoute {
  bool operator==(const NetworkRoute& o) const {
    return connected == o.connected && local_network_id == o.local_network_id &&
           remote_network_id == o.remote_network_id &&
           last_sent_packet_id == o.last_sent_packet_id &&
           packet_overhead == o.packet_overhead;
  }
  bool connected = false;
  uint16_t local_network_id = 0;
  uint16_t remote_network_id = 0;
  int last_sent_packet_id = -1;
  int packet_overhead = 0;
};

class PacketTransport : public rtc::SignalReceiver {
 public:
  ~PacketTransport() override = default;

  virtual const std::string& transport_name() const = 0;
  virtual bool writable() const = 0;
  virtual std::optional<NetworkRoute> network_route() const = 0;

  rtc::Signal<PacketTransport*> SignalReadyToSend;
  // (transport, octets, length, packet time in microseconds, flags)
  rtc::Signal<PacketTransport*, const char*, size_t, int64_t, int>
      SignalReadPacket;
  rtc::Signal<std::optional<NetworkRoute>> SignalNetworkRouteChanged;
  rtc::Signal<PacketTransport*> SignalWritableState;
  rtc::Signal<PacketTransport*, const rtc::SentPacket&> SignalSentPacket;
};

}  // namespace vexo

#endif  // PC_PACKET_TRANSPORT_H_
