#include "pc/srtp_transport.h"

namespace vexo {

SrtpTransport::SrtpTransport(bool rtcp_mux_enabled)
    : RtpTransport(rtcp_mux_enabled) {}

SrtpTransport::~SrtpTransport() = default;

}  // namespace vexo
