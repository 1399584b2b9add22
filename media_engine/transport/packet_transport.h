// The packet transport under an RTP transport (the ICE/DTLS component of one
// section): whether it is writable, its current network route, and the
// signals an RTP transport listens to. Lives on the network thread.
#ifndef MEDIA_ENGINE_TRANSPORT_PACKET_TRANSPORT_H_
#define MEDIA_ENGINE_TRANSPORT_PACKET_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"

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
  virtual bool receiving() const { return false; }
  // Octets sent, or a negative value; a transport without a send path
  // sends nothing.
  virtual int SendPacket(const char* /*data*/,
                         size_t /*len*/,
                         const rtc::PacketOptions& /*options*/,
                         int /*flags*/) {
    return -1;
  }
  virtual int SetOption(rtc::Socket::Option /*opt*/, int /*value*/) {
    return -1;
  }
  virtual bool GetOption(rtc::Socket::Option /*opt*/, int* /*value*/) {
    return false;
  }
  // The socket error of the last failed send (for instance ENOTCONN while
  // not connected).
  virtual int GetError() { return 0; }
  virtual std::optional<NetworkRoute> network_route() const = 0;
  // The transport that carries the packets: the object itself.
  virtual PacketTransport* internal() { return this; }

  rtc::Signal<PacketTransport*> SignalReadyToSend;
  // (transport, octets, length, packet time in microseconds, flags)
  rtc::Signal<PacketTransport*, const char*, size_t, int64_t, int>
      SignalReadPacket;
  rtc::Signal<std::optional<NetworkRoute>> SignalNetworkRouteChanged;
  rtc::Signal<PacketTransport*> SignalWritableState;
  rtc::Signal<PacketTransport*, const rtc::SentPacket&> SignalSentPacket;
  rtc::Signal<PacketTransport*> SignalReceivingState;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_TRANSPORT_PACKET_TRANSPORT_H_
