// The SDES-keyed RTP transport. In its least form it is an RTP transport
// that holds no SRTP session yet: the media transports add protection.
#ifndef PC_SRTP_TRANSPORT_H_
#define PC_SRTP_TRANSPORT_H_

#include "pc/rtp_transport.h"

namespace vexo {

class SrtpTransport : public RtpTransport {
 public:
  explicit SrtpTransport(bool rtcp_mux_enabled);
  ~SrtpTransport() override;

  // No SRTP session is set up here yet.
  bool IsSrtpActive() const { return false; }
};

}  // namespace vexo

#endif  // PC_SRTP_TRANSPORT_H_
