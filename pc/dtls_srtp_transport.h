// The DTLS-SRTP-keyed RTP transport, in its least form: an SRTP transport
// that keeps its two DTLS components (not owned).
#ifndef PC_DTLS_SRTP_TRANSPORT_H_
#define PC_DTLS_SRTP_TRANSPORT_H_

#include "pc/dtls_transport.h"
#include "pc/srtp_transport.h"

namespace vexo {

class DtlsSrtpTransport : public SrtpTransport {
 public:
  explicit DtlsSrtpTransport(bool rtcp_mux_enabled);
  ~DtlsSrtpTransport() override;

  void SetDtlsTransports(DtlsTransport* rtp_dtls_transport,
                         DtlsTransport* rtcp_dtls_transport);
  DtlsTransport* rtp_dtls_transport() const { return rtp_dtls_transport_; }
  DtlsTransport* rtcp_dtls_transport() const { return rtcp_dtls_transport_; }

 private:
  DtlsTransport* rtp_dtls_transport_ = nullptr;
  DtlsTransport* rtcp_dtls_transport_ = nullptr;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_TRANSPORT_H_
