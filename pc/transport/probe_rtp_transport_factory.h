// Builds the media-transport stack of one component for the network probe,
// without a peer connection: an ICE transport and a DTLS transport from the
// pre-ICE connection of the ICE connection manager, and on top of them one
// RTP-level transport (SRTP with the DTLS transport's external keys, plain
// RTP when asked for, DTLS-SRTP otherwise). Created as a shared object by
// the network probe manager and used on the network thread of the provider's
// transports.
//
// The factory keeps the last DTLS transport it created alive: the RTP-level
// transport refers to it without owning it. A new request replaces it, so an
// earlier stack's DTLS transport lives on only while someone else holds it.
#ifndef PC_TRANSPORT_PROBE_RTP_TRANSPORT_FACTORY_H_
#define PC_TRANSPORT_PROBE_RTP_TRANSPORT_FACTORY_H_

#include <memory>

#include "media_engine/transport/rtp_transport.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/transport/pre_ice_transport_provider.h"

namespace vexo {

struct ProbeRtpTransportRequest {
  PreIceTransportProvider* provider = nullptr;
  bool unencrypted = false;
};

class ProbeRtpTransportFactory {
 public:
  ProbeRtpTransportFactory() = default;
  virtual ~ProbeRtpTransportFactory();
  ProbeRtpTransportFactory(const ProbeRtpTransportFactory&) = delete;
  ProbeRtpTransportFactory& operator=(const ProbeRtpTransportFactory&) = delete;

  // Null when there is no provider or it gives no DTLS transport. Every
  // transport it returns multiplexes RTCP.
  virtual std::unique_ptr<RtpTransport> CreateRtpTransport(
      const ProbeRtpTransportRequest& request);

  const std::shared_ptr<DtlsTransportInternal>& dtls_transport() const {
    return dtls_transport_;
  }

 private:
  std::shared_ptr<DtlsTransportInternal> dtls_transport_;
};

// The name the network detection gives the factory it hands each probe
// pipeline.
using ProbeRtpTransport = ProbeRtpTransportFactory;

}  // namespace vexo

#endif  // PC_TRANSPORT_PROBE_RTP_TRANSPORT_FACTORY_H_
