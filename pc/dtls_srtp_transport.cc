#include "pc/dtls_srtp_transport.h"

namespace vexo {

DtlsSrtpTransport::DtlsSrtpTransport(bool rtcp_mux_enabled)
    : SrtpTransport(rtcp_mux_enabled) {}

DtlsSrtpTransport::~DtlsSrtpTransport() = default;

void DtlsSrtpTransport::SetDtlsTransports(DtlsTransport* rtp_dtls_transport,
                                          DtlsTransport* rtcp_dtls_transport) {
  rtp_dtls_transport_ = rtp_dtls_transport;
  rtcp_dtls_transport_ = rtcp_dtls_transport;
  UpdateReadyToSend();
}

}  // namespace vexo
