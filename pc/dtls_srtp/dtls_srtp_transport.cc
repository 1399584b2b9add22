#include "pc/dtls_srtp/dtls_srtp_transport.h"

#include <json/json.h>

#include <cstring>
#include <string>

#include "base/rtc/net_event_sink.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/zero_memory.h"

#define DTLS_SRTP_LOG(sev) PC_LOG("dtls_srtp_transport", sev)

namespace vexo {

namespace dtls_srtp_transport_internal {

constexpr char kDtlsSrtpExporterLabel[] = "EXTRACTOR-dtls_srtp";
// Longest exported material: AEAD_AES_256_GCM, 2 * (32 + 12) octets.
constexpr size_t kMaxKeyingMaterial = 2 * (32 + 12);

}  // namespace dtls_srtp_transport_internal

DtlsSrtpTransport::DtlsSrtpTransport(bool rtcp_mux_enabled)
    : SrtpTransport(rtcp_mux_enabled) {}

DtlsSrtpTransport::~DtlsSrtpTransport() {
  for (DtlsTransportInternal* t : {rtp_dtls_transport_, rtcp_dtls_transport_}) {
    if (t) {
      t->SignalDtlsState.disconnect(this);
      t->SignalDestroyed.disconnect(this);
    }
  }
}

RTCError DtlsSrtpTransport::SetSrtpSendKey(const CryptoParams& /*params*/) {
  return RTCError(RTCErrorType::UNSUPPORTED_OPERATION,
                  "Set SRTP keys for DTLS-SRTP is not supported.");
}

RTCError DtlsSrtpTransport::SetSrtpReceiveKey(const CryptoParams& /*params*/) {
  return RTCError(RTCErrorType::UNSUPPORTED_OPERATION,
                  "Set SRTP keys for DTLS-SRTP is not supported.");
}

void DtlsSrtpTransport::SetRtcpMuxEnabled(bool enable) {
  SrtpTransport::SetRtcpMuxEnabled(enable);
  if (enable)
    MaybeSetupDtlsSrtp();
}

void DtlsSrtpTransport::SetDtlsTransports(
    DtlsTransportInternal* rtp_dtls_transport,
    DtlsTransportInternal* rtcp_dtls_transport) {
  if (IsSrtpActive() && (rtp_dtls_transport != rtp_dtls_transport_ ||
                         active_reset_srtp_params_)) {
    ResetParams();
  }
  const std::string transport_name =
      rtp_dtls_transport ? rtp_dtls_transport->transport_name() : "null";
  DTLS_SRTP_LOG(LS_INFO) << "Setting RTCP Transport on " << transport_name
                         << " transport "
                         << static_cast<const void*>(rtcp_dtls_transport);
  SetRtcpDtlsTransport(rtcp_dtls_transport);
  SetRtcpPacketTransport(rtcp_dtls_transport);
  DTLS_SRTP_LOG(LS_INFO) << "Setting RTP Transport on " << transport_name
                         << " transport "
                         << static_cast<const void*>(rtp_dtls_transport);
  SetRtpDtlsTransport(rtp_dtls_transport);
  SetRtpPacketTransport(rtp_dtls_transport);
  MaybeSetupDtlsSrtp();
}

void DtlsSrtpTransport::UpdateSendEncryptedHeaderExtensionIds(
    const std::vector<int>& send_extension_ids) {
  if (send_extension_ids_ == send_extension_ids)
    return;
  send_extension_ids_.emplace(send_extension_ids);
  // Reinstall the keys so that the new ids take effect.
  if (DtlsHandshakeCompleted())
    SetupRtpDtlsSrtp();
}

void DtlsSrtpTransport::UpdateRecvEncryptedHeaderExtensionIds(
    const std::vector<int>& recv_extension_ids) {
  if (recv_extension_ids_ == recv_extension_ids)
    return;
  recv_extension_ids_.emplace(recv_extension_ids);
  if (DtlsHandshakeCompleted())
    SetupRtpDtlsSrtp();
}

DtlsTransportInternal* DtlsSrtpTransport::ActiveRtcpDtlsTransport() const {
  return rtcp_mux_enabled() ? nullptr : rtcp_dtls_transport_;
}

bool DtlsSrtpTransport::IsDtlsActive() {
  DtlsTransportInternal* rtcp = ActiveRtcpDtlsTransport();
  return rtp_dtls_transport_ && rtp_dtls_transport_->IsDtlsActive() &&
         (!rtcp || rtcp->IsDtlsActive());
}

bool DtlsSrtpTransport::IsDtlsConnected() {
  DtlsTransportInternal* rtcp = ActiveRtcpDtlsTransport();
  return rtp_dtls_transport_ &&
         rtp_dtls_transport_->dtls_state() == kDtlsConnected &&
         (!rtcp || rtcp->dtls_state() == kDtlsConnected);
}

bool DtlsSrtpTransport::IsDtlsWritable() {
  DtlsTransportInternal* rtcp = ActiveRtcpDtlsTransport();
  return rtp_dtls_transport_ && rtp_dtls_transport_->writable() &&
         (!rtcp || rtcp->writable());
}

bool DtlsSrtpTransport::DtlsHandshakeCompleted() {
  return IsDtlsActive() && IsDtlsConnected();
}

void DtlsSrtpTransport::MaybeSetupDtlsSrtp() {
  if (IsSrtpActive() || !IsDtlsWritable())
    return;
  SetupRtpDtlsSrtp();
  if (!rtcp_mux_enabled() && rtcp_dtls_transport_)
    SetupRtcpDtlsSrtp();
}

void DtlsSrtpTransport::SetupRtpDtlsSrtp() {
  // The handshake may end before the descriptions carry the ids.
  const std::vector<int> send_extension_ids =
      send_extension_ids_.value_or(std::vector<int>());
  const std::vector<int> recv_extension_ids =
      recv_extension_ids_.value_or(std::vector<int>());
  int selected_crypto_suite = rtc::kSrtpInvalidCryptoSuite;
  WipedKeyBuffer send_key;
  WipedKeyBuffer recv_key;
  if (!ExtractParams(rtp_dtls_transport_, &selected_crypto_suite, &send_key,
                     &recv_key) ||
      !SetRtpParams(selected_crypto_suite, send_key.data(),
                    static_cast<int>(send_key.size()), send_extension_ids,
                    selected_crypto_suite, recv_key.data(),
                    static_cast<int>(recv_key.size()), recv_extension_ids)) {
    SignalDtlsSrtpSetupFailure(this, /*rtcp=*/false);
    DTLS_SRTP_LOG(LS_WARNING) << "DTLS-SRTP key installation for RTP failed";
  }
  Json::Value body(Json::objectValue);
  int32_t role = -1;
  if (rtp_dtls_transport_ && rtp_dtls_transport_->GetDtlsRole(&role))
    body["dtls_role"] = rtc::SslRoleName(role);
  body["crypto_suite"] = rtc::SrtpCryptoSuiteToName(selected_crypto_suite);
  rtc::NetEventSink::Report(rtc::NET_EVENT_DTLS_HANDSHAKE_DONE, body);
}

void DtlsSrtpTransport::SetupRtcpDtlsSrtp() {
  // With RTP keys in place RTCP rides on the RTP sessions.
  if (IsSrtpActive())
    return;
  const std::vector<int> send_extension_ids =
      send_extension_ids_.value_or(std::vector<int>());
  const std::vector<int> recv_extension_ids =
      recv_extension_ids_.value_or(std::vector<int>());
  int selected_crypto_suite = rtc::kSrtpInvalidCryptoSuite;
  WipedKeyBuffer send_key;
  WipedKeyBuffer recv_key;
  if (!ExtractParams(rtcp_dtls_transport_, &selected_crypto_suite, &send_key,
                     &recv_key) ||
      !SetRtcpParams(selected_crypto_suite, send_key.data(),
                     static_cast<int>(send_key.size()), send_extension_ids,
                     selected_crypto_suite, recv_key.data(),
                     static_cast<int>(recv_key.size()), recv_extension_ids)) {
    SignalDtlsSrtpSetupFailure(this, /*rtcp=*/true);
    DTLS_SRTP_LOG(LS_WARNING) << "DTLS-SRTP key installation for RTCP failed";
  }
}

bool DtlsSrtpTransport::ExtractParams(DtlsTransportInternal* dtls_transport,
                                      int* selected_crypto_suite,
                                      WipedKeyBuffer* send_key,
                                      WipedKeyBuffer* recv_key) {
  namespace dsi = dtls_srtp_transport_internal;
  if (!dtls_transport || !dtls_transport->IsDtlsActive())
    return false;
  if (!dtls_transport->GetSrtpCryptoSuite(selected_crypto_suite)) {
    DTLS_SRTP_LOG(LS_ERROR) << "No DTLS-SRTP selected crypto suite";
    return false;
  }
  DTLS_SRTP_LOG(LS_INFO) << "Extracting keys from transport: "
                         << dtls_transport->transport_name();
  int key_len = 0;
  int salt_len = 0;
  if (!rtc::GetSrtpKeyAndSaltLengths(*selected_crypto_suite, &key_len,
                                     &salt_len)) {
    DTLS_SRTP_LOG(LS_ERROR)
        << "Unknown DTLS-SRTP crypto suite" << *selected_crypto_suite;
    return false;
  }
  const size_t k = static_cast<size_t>(key_len);
  const size_t s = static_cast<size_t>(salt_len);
  const size_t material_len = 2 * (k + s);
  uint8_t material[dsi::kMaxKeyingMaterial];
  if (material_len > sizeof(material) ||
      !dtls_transport->ExportKeyingMaterial(dsi::kDtlsSrtpExporterLabel,
                                            nullptr, 0, false, material,
                                            material_len)) {
    rtc::ExplicitZeroMemory(material, sizeof(material));
    DTLS_SRTP_LOG(LS_WARNING) << "DTLS-SRTP key export failed";
    return false;
  }
  // RFC 5764 4.2: client key, server key, client salt, server salt.
  uint8_t client[32 + 14];
  uint8_t server[32 + 14];
  std::memcpy(client, material, k);
  std::memcpy(server, material + k, k);
  std::memcpy(client + k, material + 2 * k, s);
  std::memcpy(server + k, material + 2 * k + s, s);
  rtc::ExplicitZeroMemory(material, sizeof(material));

  int32_t role = -1;
  const bool have_role = dtls_transport->GetDtlsRole(&role);
  if (have_role) {
    const bool server_role = role == rtc::SSL_SERVER;
    send_key->SetData(server_role ? server : client, k + s);
    recv_key->SetData(server_role ? client : server, k + s);
  } else {
    DTLS_SRTP_LOG(LS_WARNING) << "Failed to get the DTLS role.";
  }
  rtc::ExplicitZeroMemory(client, sizeof(client));
  rtc::ExplicitZeroMemory(server, sizeof(server));
  return have_role;
}

void DtlsSrtpTransport::SetDtlsTransport(
    DtlsTransportInternal* new_dtls_transport,
    DtlsTransportInternal** old_dtls_transport) {
  if (*old_dtls_transport == new_dtls_transport)
    return;
  DtlsTransportInternal* old = *old_dtls_transport;
  *old_dtls_transport = new_dtls_transport;
  // The same transport may still serve the other component.
  if (old && old != rtp_dtls_transport_ && old != rtcp_dtls_transport_) {
    old->SignalDtlsState.disconnect(this);
    old->SignalDestroyed.disconnect(this);
  }
  if (new_dtls_transport) {
    new_dtls_transport->SignalDtlsState.disconnect(this);
    new_dtls_transport->SignalDestroyed.disconnect(this);
    new_dtls_transport->SignalDtlsState.connect(
        this, &DtlsSrtpTransport::OnDtlsState);
    new_dtls_transport->SignalDestroyed.connect(
        this, &DtlsSrtpTransport::OnDtlsTransportDestroyed);
  }
}

void DtlsSrtpTransport::OnDtlsTransportDestroyed(
    DtlsTransportInternal* transport) {
  // A transport that goes away before this one must not be referred to
  // again (sends, key exports, disconnection in the destructor).
  SetDtlsTransports(
      transport == rtp_dtls_transport_ ? nullptr : rtp_dtls_transport_,
      transport == rtcp_dtls_transport_ ? nullptr : rtcp_dtls_transport_);
}

void DtlsSrtpTransport::SetRtpDtlsTransport(
    DtlsTransportInternal* rtp_dtls_transport) {
  SetDtlsTransport(rtp_dtls_transport, &rtp_dtls_transport_);
}

void DtlsSrtpTransport::SetRtcpDtlsTransport(
    DtlsTransportInternal* rtcp_dtls_transport) {
  SetDtlsTransport(rtcp_dtls_transport, &rtcp_dtls_transport_);
}

void DtlsSrtpTransport::OnDtlsState(DtlsTransportInternal* /*transport*/,
                                    int32_t state) {
  SignalDtlsStateChange();
  if (state != kDtlsConnected) {
    ResetParams();
    return;
  }
  MaybeSetupDtlsSrtp();
}

void DtlsSrtpTransport::OnWritableState(PacketTransport* /*transport*/) {
  MaybeSetupDtlsSrtp();
}

}  // namespace vexo

#undef DTLS_SRTP_LOG
