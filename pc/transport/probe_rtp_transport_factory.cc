#include "pc/transport/probe_rtp_transport_factory.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/rtc/zero_memory.h"
#include "pc/dtls_srtp/dtls_srtp_transport.h"
#include "pc/dtls_srtp/srtp_transport.h"
#include "pc/transport/jsep_transport_layers.h"

namespace vexo {

ProbeRtpTransportFactory::~ProbeRtpTransportFactory() = default;

std::unique_ptr<RtpTransport> ProbeRtpTransportFactory::CreateRtpTransport(
    const ProbeRtpTransportRequest& request) {
  if (request.provider == nullptr)
    return nullptr;
  std::unique_ptr<IceTransportInternal> ice =
      request.provider->CreateIceTransport("audio", 1);
  dtls_transport_ = request.provider->CreateDtlsTransport(
      std::move(ice), CryptoOptions(), std::string());
  DtlsTransportInternal* dtls = dtls_transport_.get();
  if (dtls == nullptr)
    return nullptr;

  if (jsep_layers::HasExternalSrtpKeys(dtls)) {
    auto srtp = std::make_unique<SrtpTransport>(true);
    srtp->SetRtpPacketTransport(dtls);
    int32_t suite = 0;
    std::vector<uint8_t> send_key;
    std::vector<uint8_t> receive_key;
    if (jsep_layers::GetExternalSrtpKeys(dtls, &suite, &send_key,
                                         &receive_key)) {
      srtp->SetRtpParams(
          suite, send_key.data(), static_cast<int>(send_key.size()),
          std::vector<int>(), suite, receive_key.data(),
          static_cast<int>(receive_key.size()), std::vector<int>());
    }
    // The copies held key material: clear them before they are freed.
    rtc::ExplicitZeroMemory(send_key.data(), send_key.size());
    rtc::ExplicitZeroMemory(receive_key.data(), receive_key.size());
    return srtp;
  }
  if (request.unencrypted) {
    auto plain = std::make_unique<RtpTransport>(true);
    plain->SetRtpPacketTransport(dtls);
    plain->SetRtpTransportConfig(false, false, false);
    return plain;
  }
  auto dtls_srtp = std::make_unique<DtlsSrtpTransport>(true);
  dtls_srtp->SetDtlsTransports(dtls, nullptr);
  dtls_srtp->SetActiveResetSrtpParams(false);
  return dtls_srtp;
}

}  // namespace vexo
