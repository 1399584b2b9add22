#include "pc/dtls_srtp/pass_through_dtls_transport.h"

#include <utility>

namespace vexo {

PassThroughDtlsTransport::PassThroughDtlsTransport(
    std::unique_ptr<IceTransportInternal> ice_transport,
    const CryptoOptions& /*crypto_options*/)
    : ice_transport_(std::move(ice_transport)) {
  ice_transport_->SignalWritableState.Connect(
      this, &PassThroughDtlsTransport::OnWritableState);
  ice_transport_->SignalReadyToSend.Connect(
      this, &PassThroughDtlsTransport::OnReadyToSend);
  ice_transport_->SignalReceivingState.Connect(
      this, &PassThroughDtlsTransport::OnReceivingState);
  ice_transport_->SignalNetworkRouteChanged.Connect(
      this, &PassThroughDtlsTransport::OnNetworkRouteChanged);
}

PassThroughDtlsTransport::~PassThroughDtlsTransport() {
  DisconnectAll();
  ice_transport_.reset();
}

const std::string& PassThroughDtlsTransport::transport_name() const {
  return ice_transport_->transport_name();
}

bool PassThroughDtlsTransport::writable() const {
  return ice_transport_->writable();
}

bool PassThroughDtlsTransport::receiving() const {
  return ice_transport_->receiving();
}

int PassThroughDtlsTransport::SendPacket(const char* /*data*/,
                                         size_t /*len*/,
                                         const rtc::PacketOptions& /*options*/,
                                         int /*flags*/) {
  return 0;
}

int PassThroughDtlsTransport::SetOption(rtc::Socket::Option opt, int value) {
  return ice_transport_->SetOption(opt, value);
}

bool PassThroughDtlsTransport::GetOption(rtc::Socket::Option /*opt*/,
                                         int* /*value*/) {
  return false;
}

int PassThroughDtlsTransport::GetError() {
  return ice_transport_->GetError();
}

std::optional<NetworkRoute> PassThroughDtlsTransport::network_route() const {
  return std::nullopt;
}

const CryptoOptions& PassThroughDtlsTransport::crypto_options() const {
  return crypto_options_;
}

int32_t PassThroughDtlsTransport::dtls_state() const {
  return kDtlsConnected;
}

bool PassThroughDtlsTransport::strong_writable() const {
  return ice_transport_->strong_writable();
}

int PassThroughDtlsTransport::component() const {
  return -1;
}

bool PassThroughDtlsTransport::IsDtlsActive() const {
  return true;
}

bool PassThroughDtlsTransport::GetDtlsRole(int32_t* /*role*/) const {
  return false;
}

bool PassThroughDtlsTransport::SetDtlsRole(int32_t /*role*/) {
  return false;
}

bool PassThroughDtlsTransport::GetSrtpCryptoSuite(int* /*cipher*/) {
  return false;
}

bool PassThroughDtlsTransport::GetSslCipherSuite(int* /*cipher*/) {
  return false;
}

rtc::scoped_refptr<rtc::RTCCertificate>
PassThroughDtlsTransport::GetLocalCertificate() const {
  return nullptr;
}

bool PassThroughDtlsTransport::SetLocalCertificate(
    const rtc::scoped_refptr<rtc::RTCCertificate>& /*certificate*/) {
  return false;
}

std::unique_ptr<rtc::SSLCertChain>
PassThroughDtlsTransport::GetRemoteSSLCertChain() const {
  return nullptr;
}

bool PassThroughDtlsTransport::ExportKeyingMaterial(
    const std::string& /*label*/,
    const uint8_t* /*context*/,
    size_t /*context_len*/,
    bool /*use_context*/,
    uint8_t* /*result*/,
    size_t /*result_len*/) {
  return false;
}

bool PassThroughDtlsTransport::SetRemoteFingerprint(
    const std::string& /*digest_alg*/,
    const uint8_t* /*digest*/,
    size_t /*digest_len*/) {
  return true;
}

bool PassThroughDtlsTransport::SetSslMaxProtocolVersion(int32_t /*version*/) {
  return true;
}

IceTransportInternal* PassThroughDtlsTransport::ice_transport() {
  return ice_transport_.get();
}

void PassThroughDtlsTransport::OnWritableState(PacketTransport* transport) {
  is_writable_ = ice_transport_->writable();
  if (is_writable_)
    SignalWritableState(this);
  (void)transport;
}

void PassThroughDtlsTransport::OnReadyToSend(PacketTransport* /*transport*/) {
  if (is_writable_)
    SignalReadyToSend(this);
}

void PassThroughDtlsTransport::OnReceivingState(
    PacketTransport* /*transport*/) {
  SignalReceivingState(this);
}

void PassThroughDtlsTransport::OnNetworkRouteChanged(
    std::optional<NetworkRoute> route) {
  SignalNetworkRouteChanged(route);
}

}  // namespace vexo
