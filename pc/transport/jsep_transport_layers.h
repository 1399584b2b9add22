// Null-safe calls that the JSEP transport and its controller make on the
// layers below them (ICE transport, DTLS transport and the RTP-level
// transports), each answering as the layer would for an absent object.
// Network thread only; no state.
#ifndef PC_TRANSPORT_JSEP_TRANSPORT_LAYERS_H_
#define PC_TRANSPORT_JSEP_TRANSPORT_LAYERS_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "media_engine/transport/rtp_transport.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/ice/ice_transport_internal.h"

namespace vexo {
namespace jsep_layers {

bool HasExternalSrtpKeys(DtlsTransportInternal* dtls);
// The suite and both keys; false (outputs untouched) without external keys.
bool GetExternalSrtpKeys(DtlsTransportInternal* dtls,
                         int32_t* suite,
                         std::vector<uint8_t>* send_key,
                         std::vector<uint8_t>* receive_key);
// 0 client, 1 server; none before a role is set.
std::optional<int32_t> GetDtlsRole(DtlsTransportInternal* dtls);
void SetRtpTransportFlags(RtpTransport* transport,
                          bool first,
                          bool second,
                          bool third);

}  // namespace jsep_layers
}  // namespace vexo

#endif  // PC_TRANSPORT_JSEP_TRANSPORT_LAYERS_H_
