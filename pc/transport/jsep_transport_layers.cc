#include "pc/transport/jsep_transport_layers.h"

namespace vexo {
namespace jsep_layers {

bool HasExternalSrtpKeys(DtlsTransportInternal* dtls) {
  return dtls && dtls->HasExternalSrtpKeys();
}

bool GetExternalSrtpKeys(DtlsTransportInternal* dtls,
                         int32_t* suite,
                         std::vector<uint8_t>* send_key,
                         std::vector<uint8_t>* receive_key) {
  return HasExternalSrtpKeys(dtls) &&
         dtls->GetExternalSrtpKeys(suite, send_key, receive_key);
}

std::optional<int32_t> GetDtlsRole(DtlsTransportInternal* dtls) {
  int32_t role = -1;
  if (!dtls || !dtls->GetDtlsRole(&role))
    return std::nullopt;
  return role;
}

void SetRtpTransportFlags(RtpTransport* transport,
                          bool first,
                          bool second,
                          bool third) {
  if (transport)
    transport->SetRtpTransportConfig(first, second, third);
}

}  // namespace jsep_layers
}  // namespace vexo
