#include "pc/jsep_transport.h"

#include <utility>

namespace vexo {

JsepTransportDescription::JsepTransportDescription() = default;

JsepTransportDescription::JsepTransportDescription(
    bool rtcp_mux_enabled,
    const std::vector<CryptoAttribute>& cryptos,
    const std::vector<int>& encrypted_header_extension_ids,
    int rtp_abs_sendtime_extension_id,
    const TransportDescription& transport_description)
    : rtcp_mux_enabled(rtcp_mux_enabled),
      cryptos(cryptos),
      encrypted_header_extension_ids(encrypted_header_extension_ids),
      rtp_abs_sendtime_extension_id(rtp_abs_sendtime_extension_id),
      transport_description(transport_description) {}

JsepTransportDescription::JsepTransportDescription(
    const JsepTransportDescription& from) = default;

JsepTransportDescription& JsepTransportDescription::operator=(
    const JsepTransportDescription& from) {
  if (this == &from)
    return *this;
  rtcp_mux_enabled = from.rtcp_mux_enabled;
  cryptos = from.cryptos;
  encrypted_header_extension_ids = from.encrypted_header_extension_ids;
  rtp_abs_sendtime_extension_id = from.rtp_abs_sendtime_extension_id;
  transport_description = from.transport_description;
  return *this;
}

JsepTransportDescription::~JsepTransportDescription() = default;

namespace jsep_transport_internal {

DtlsTransportObject* WrapDtls(std::shared_ptr<DtlsTransport> transport) {
  if (!transport)
    return nullptr;
  auto* object = new DtlsTransportObject(std::move(transport));
  object->AddRef();
  return object;
}

}  // namespace jsep_transport_internal

JsepTransport::JsepTransport(
    const std::string& mid,
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate,
    std::unique_ptr<RtpTransport>* unencrypted_rtp_transport,
    std::unique_ptr<SrtpTransport>* sdes_transport,
    std::unique_ptr<DtlsSrtpTransport>* dtls_srtp_transport,
    std::shared_ptr<DtlsTransport> rtp_dtls_transport,
    std::shared_ptr<DtlsTransport> rtcp_dtls_transport,
    std::unique_ptr<pc::MediaTransport> media_transport)
    : mid_(mid),
      local_certificate_(certificate),
      rtp_dtls_transport_(
          jsep_transport_internal::WrapDtls(std::move(rtp_dtls_transport))),
      rtcp_dtls_transport_(
          jsep_transport_internal::WrapDtls(std::move(rtcp_dtls_transport))),
      media_transport_(std::move(media_transport)) {
  if (unencrypted_rtp_transport && *unencrypted_rtp_transport)
    unencrypted_rtp_transport_ = std::move(*unencrypted_rtp_transport);
  else if (sdes_transport && *sdes_transport)
    sdes_transport_ = std::move(*sdes_transport);
  else if (dtls_srtp_transport)
    dtls_srtp_transport_ = std::move(*dtls_srtp_transport);
  if (media_transport_)
    media_transport_->SetMediaTransportStateObserver(this);
}

JsepTransport::~JsepTransport() {
  // The media transport never reports to a destroyed observer.
  if (media_transport_) {
    media_transport_->SetMediaTransportStateObserver(nullptr);
    media_transport_.reset();
  }
  if (rtp_dtls_transport_)
    rtp_dtls_transport_->Clear();
  if (rtcp_dtls_transport_)
    rtcp_dtls_transport_->Clear();
  recv_extension_ids_.reset();
  send_extension_ids_.reset();
  // Wipes the SDES key storage.
  srtp_filter_.Reset();
  if (rtcp_dtls_transport_) {
    rtcp_dtls_transport_->Release();
    rtcp_dtls_transport_ = nullptr;
  }
  if (rtp_dtls_transport_) {
    rtp_dtls_transport_->Release();
    rtp_dtls_transport_ = nullptr;
  }
  dtls_srtp_transport_.reset();
  sdes_transport_.reset();
  unencrypted_rtp_transport_.reset();
  remote_description_.reset();
  local_description_.reset();
  local_certificate_ = nullptr;
  media_transport_state_signal.DisconnectAll();
  rtcp_mux_active_signal.DisconnectAll();
  DisconnectAll();
}

void JsepTransport::OnStateChanged(int32_t state) {
  media_transport_state_ = state;
  media_transport_state_signal();
}

}  // namespace vexo
