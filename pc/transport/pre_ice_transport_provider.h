// The connection to a server node that the ICE connection manager set up
// before any peer connection existed. A peer connection hands it to its
// JSEP transport controller, which then takes its ICE and DTLS transports,
// its ICE role and its reliable message observer from here instead of
// building its own. Called on the peer connection's network thread.
#ifndef PC_TRANSPORT_PRE_ICE_TRANSPORT_PROVIDER_H_
#define PC_TRANSPORT_PRE_ICE_TRANSPORT_PROVIDER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "media_engine/session/rtp_parameters.h"
#include "media_engine/transport/nbr_net_reliable_message_node.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/ice/ice_transport_internal.h"

namespace vexo {

class PreIceTransportProvider {
 public:
  virtual ~PreIceTransportProvider() = default;

  // Component 1 for RTP, 2 for RTCP.
  virtual std::unique_ptr<IceTransportInternal> CreateIceTransport(
      const std::string& transport_name,
      int component) = 0;
  // Takes the ICE transport over; null when the connection has none to
  // give.
  virtual std::shared_ptr<DtlsTransportInternal> CreateDtlsTransport(
      std::unique_ptr<IceTransportInternal> ice_transport,
      const CryptoOptions& crypto_options,
      const std::string& conn_id) = 0;
  virtual int32_t GetIceRole() const = 0;
  // An observer of the connection's reliable message channel, registered on
  // it; null when the connection carries no reliable messages.
  virtual std::shared_ptr<nbr::NBRReliableMessageObserver>
  CreateReliableMessageObserver() = 0;
};

}  // namespace vexo

#endif  // PC_TRANSPORT_PRE_ICE_TRANSPORT_PROVIDER_H_
