// ChannelTransportHolder: the transport holder of an ICE channel, over the
// channel's DTLS transport. The media layer's transport controller runs its
// RTP transport over one such DTLS transport at a time (it marks that one
// "in use"); handing over asks the controller to move to the destination's
// DTLS transport, and activating tells it which path it now runs on.
//
// Threads: every operation runs on the network thread, where the DTLS
// transport and the controller attached to it live.
#ifndef ROOM_CONNECTION_CHANNEL_TRANSPORT_HOLDER_H_
#define ROOM_CONNECTION_CHANNEL_TRANSPORT_HOLDER_H_

#include <cstdint>
#include <memory>

#include "room/connection/p2p_session_interface.h"

namespace vexo {

class ChannelTransportHolder : public TransportHolder {
 public:
  explicit ChannelTransportHolder(std::shared_ptr<DtlsTransportInternal> dtls);
  ~ChannelTransportHolder() override;

  // True while the controller runs on this DTLS transport.
  bool IsReady() const override;
  // Asks the controller on this transport to move to the destination's; no
  // request when either side has no DTLS transport or both are the same.
  void HandOverTo(TransportHolder* destination) override;
  // Raises the path-switched notice of the DTLS transport with `direction`.
  void Activate(int32_t direction) override;
  IceTransportInternal* GetIceTransport() override;
  std::shared_ptr<DtlsTransportInternal> GetDtlsTransport() override {
    return dtls_;
  }

 private:
  const std::shared_ptr<DtlsTransportInternal> dtls_;
};

// The holder of `channel`'s DTLS transport; null without a channel or
// before the channel has started (no DTLS transport yet).
std::shared_ptr<TransportHolder> MakeChannelTransportHolder(
    const std::shared_ptr<ICEChannel>& channel);

}  // namespace vexo

#endif  // ROOM_CONNECTION_CHANNEL_TRANSPORT_HOLDER_H_
