// The ICE transport as its users see it: a packet transport of one
// component of one transport name, with the ICE connection's round-trip
// estimate and strength. The ICE channel implements it; the DTLS transports
// sit on it and own it. Lives on the network thread.
#ifndef PC_ICE_TRANSPORT_INTERNAL_H_
#define PC_ICE_TRANSPORT_INTERNAL_H_

#include <cstdint>
#include <optional>

#include "pc/packet_transport.h"

namespace vexo {

class IceTransportInternal : public PacketTransport {
 public:
  ~IceTransportInternal() override = default;

  // 1 for RTP, 2 for RTCP.
  virtual int component() const = 0;
  // The selected connection's round-trip time in milliseconds, when known.
  virtual std::optional<int32_t> GetRttEstimate() const { return std::nullopt; }
  // Writable over a connection that is also receiving and connected.
  virtual bool strong_writable() const { return writable(); }
};

}  // namespace vexo

#endif  // PC_ICE_TRANSPORT_INTERNAL_H_
