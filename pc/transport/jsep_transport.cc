#include "pc/transport/jsep_transport.h"

#include <algorithm>
#include <utility>

#include "base/rtc/pc_log.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "pc/transport/jsep_transport_layers.h"

namespace vexo {

JsepTransportDescription::JsepTransportDescription() = default;

JsepTransportDescription::JsepTransportDescription(
    bool rtcp_mux_enabled,
    const std::vector<CryptoParams>& cryptos,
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

constexpr size_t kMinIceUfragLength = 4;
constexpr size_t kMinIcePwdLength = 22;
constexpr size_t kMaxIceUfragLength = 256;
constexpr size_t kMaxIcePwdLength = 256;

RTCError VerifyIceParams(const JsepTransportDescription& description) {
  const std::string& ufrag = description.transport_description.ice_ufrag;
  const std::string& pwd = description.transport_description.ice_pwd;
  // Both empty: the section has no ICE credentials yet (data or bundled).
  if (ufrag.empty() && pwd.empty())
    return RTCError::OK();
  if (ufrag.size() < kMinIceUfragLength || ufrag.size() > kMaxIceUfragLength ||
      pwd.size() < kMinIcePwdLength || pwd.size() > kMaxIcePwdLength) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Invalid ice-ufrag or ice-pwd length.");
  }
  return RTCError::OK();
}

bool IceCredentialsChanged(const TransportDescription& old_description,
                           const TransportDescription& new_description) {
  return old_description.ice_ufrag != new_description.ice_ufrag ||
         old_description.ice_pwd != new_description.ice_pwd;
}

bool HasRenomination(const TransportDescription& description) {
  return std::find(description.transport_options.begin(),
                   description.transport_options.end(),
                   "renomination") != description.transport_options.end();
}

RTCError VerifyCertificateFingerprint(const rtc::RTCCertificate* certificate,
                                      const rtc::SSLFingerprint* fingerprint) {
  if (!fingerprint)
    return RTCError(RTCErrorType::INVALID_PARAMETER, "No fingerprint");
  if (!certificate || !certificate->identity()) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Fingerprint provided but no identity available.");
  }
  std::unique_ptr<rtc::SSLFingerprint> computed = rtc::SSLFingerprint::Create(
      fingerprint->algorithm, *certificate->identity());
  // A digest the identity cannot be hashed with can never match.
  if (!computed) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Local fingerprint does not match identity. Expected: "
                    "(no digest for " +
                        fingerprint->algorithm +
                        ") Got: " + fingerprint->ToString());
  }
  if (*computed == *fingerprint)
    return RTCError::OK();
  return RTCError(RTCErrorType::INVALID_PARAMETER,
                  "Local fingerprint does not match identity. Expected: " +
                      computed->ToString() +
                      " Got: " + fingerprint->ToString());
}

int32_t ToFilterType(SdpType type) {
  return static_cast<int32_t>(type);
}

rtc::scoped_refptr<DtlsTransportHandle> WrapDtls(
    std::shared_ptr<DtlsTransportInternal> transport) {
  if (!transport)
    return nullptr;
  return rtc::make_ref_counted<DtlsTransportHandle>(std::move(transport));
}

}  // namespace jsep_transport_internal

JsepTransport::JsepTransport(
    const std::string& mid,
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate,
    std::unique_ptr<RtpTransport>* unencrypted_rtp_transport,
    std::unique_ptr<SrtpTransport>* sdes_transport,
    std::unique_ptr<DtlsSrtpTransport>* dtls_srtp_transport,
    std::shared_ptr<DtlsTransportInternal> rtp_dtls_transport,
    std::shared_ptr<DtlsTransportInternal> rtcp_dtls_transport,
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
  // The RTP-level transport listens to the DTLS transports: it goes first,
  // while they still exist.
  dtls_srtp_transport_.reset();
  sdes_transport_.reset();
  unencrypted_rtp_transport_.reset();
  if (rtp_dtls_transport_)
    rtp_dtls_transport_->Clear();
  if (rtcp_dtls_transport_)
    rtcp_dtls_transport_->Clear();
  recv_extension_ids_.reset();
  send_extension_ids_.reset();
  // Wipes the SDES key storage.
  srtp_filter_.Reset();
  rtcp_dtls_transport_ = nullptr;
  rtp_dtls_transport_ = nullptr;
  remote_description_.reset();
  local_description_.reset();
  local_certificate_ = nullptr;
  media_transport_state_signal.DisconnectAll();
  rtcp_mux_active_signal.DisconnectAll();
  DisconnectAll();
}

RtpTransport* JsepTransport::rtp_transport() const {
  if (dtls_srtp_transport_)
    return dtls_srtp_transport_.get();
  if (sdes_transport_)
    return sdes_transport_.get();
  return unencrypted_rtp_transport_.get();
}

RTCError JsepTransport::SetLocalTransportParams(
    const JsepTransportDescription& description,
    SdpType type) {
  RTCError error = jsep_transport_internal::VerifyIceParams(description);
  if (!error.ok())
    return error;
  if (!SetRtcpMux(description.rtcp_mux_enabled, type, CS_LOCAL)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Failed to setup RTCP mux.");
  }
  const bool external_keys =
      jsep_layers::HasExternalSrtpKeys(rtp_internal_dtls());
  if (sdes_transport_ && !external_keys) {
    if (!SetSdes(description.cryptos,
                 description.encrypted_header_extension_ids, type, CS_LOCAL)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to setup SDES crypto parameters.");
    }
  } else if (dtls_srtp_transport_) {
    dtls_srtp_transport_->UpdateRecvEncryptedHeaderExtensionIds(
        description.encrypted_header_extension_ids);
  }
  const bool ice_restarting =
      local_description_ && jsep_transport_internal::IceCredentialsChanged(
                                local_description_->transport_description,
                                description.transport_description);
  local_description_ = std::make_unique<JsepTransportDescription>(description);
  const rtc::SSLFingerprint* fingerprint =
      local_description_->transport_description.identity_fingerprint.get();
  if (fingerprint) {
    error = jsep_transport_internal::VerifyCertificateFingerprint(
        local_certificate_.get(), fingerprint);
    if (!error.ok()) {
      local_description_.reset();
      return error;
    }
  } else {
    local_certificate_ = nullptr;
  }
  SetIceParameters(rtp_internal_dtls(),
                   local_description_->transport_description, CS_LOCAL);
  SetIceParameters(rtcp_internal_dtls(),
                   local_description_->transport_description, CS_LOCAL);
  if (type == SdpType::kPrAnswer || type == SdpType::kAnswer) {
    error = SetNegotiatedDtlsParameters(type);
    if (!error.ok()) {
      local_description_.reset();
      return error;
    }
  }
  if (needs_ice_restart_ && ice_restarting) {
    needs_ice_restart_ = false;
    PC_LOG("jsep_transport", LS_DEBUG)
        << "needs-ice-restart flag cleared for transport " << mid_;
  }
  return RTCError::OK();
}

RTCError JsepTransport::SetRemoteTransportParams(
    const JsepTransportDescription& description,
    SdpType type) {
  RTCError error = jsep_transport_internal::VerifyIceParams(description);
  if (!error.ok()) {
    remote_description_.reset();
    return error;
  }
  if (!SetRtcpMux(description.rtcp_mux_enabled, type, CS_REMOTE)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Failed to setup RTCP mux.");
  }
  if (sdes_transport_ &&
      !jsep_layers::HasExternalSrtpKeys(rtp_internal_dtls())) {
    if (!SetSdes(description.cryptos,
                 description.encrypted_header_extension_ids, type, CS_REMOTE)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to setup SDES crypto parameters.");
    }
    sdes_transport_->CacheRtpAbsSendTimeHeaderExtension(
        description.rtp_abs_sendtime_extension_id);
  } else if (dtls_srtp_transport_) {
    dtls_srtp_transport_->UpdateSendEncryptedHeaderExtensionIds(
        description.encrypted_header_extension_ids);
    dtls_srtp_transport_->CacheRtpAbsSendTimeHeaderExtension(
        description.rtp_abs_sendtime_extension_id);
  }
  remote_description_ = std::make_unique<JsepTransportDescription>(description);
  SetIceParameters(rtp_internal_dtls(),
                   remote_description_->transport_description, CS_REMOTE);
  SetIceParameters(rtcp_internal_dtls(),
                   remote_description_->transport_description, CS_REMOTE);
  if (type == SdpType::kPrAnswer || type == SdpType::kAnswer) {
    error = SetNegotiatedDtlsParameters(SdpType::kOffer);
    if (!error.ok()) {
      remote_description_.reset();
      return error;
    }
  }
  return RTCError::OK();
}

RTCError JsepTransport::AddRemoteCandidates(
    const std::vector<Candidate>& candidates) {
  if (!local_description_ || !remote_description_) {
    return RTCError(RTCErrorType::INVALID_STATE,
                    mid_ +
                        " is not ready to use the remote candidate because "
                        "the local or remote description is not set.");
  }
  for (const Candidate& candidate : candidates) {
    DtlsTransportInternal* dtls =
        candidate.component() == 1 ? rtp_internal_dtls() : rtcp_internal_dtls();
    if (!dtls || !dtls->ice_transport()) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Candidate has an unknown component: " +
                          candidate.ToString() + " for mid " + mid_);
    }
    dtls->ice_transport()->AddRemoteCandidate(candidate);
  }
  return RTCError::OK();
}

void JsepTransport::MarkIceRestartNeeded() {
  if (needs_ice_restart_)
    return;
  needs_ice_restart_ = true;
  PC_LOG("jsep_transport", LS_DEBUG)
      << "needs-ice-restart flag set for transport " << mid_;
}

std::optional<int32_t> JsepTransport::GetDtlsRole() const {
  return jsep_layers::GetDtlsRole(rtp_internal_dtls());
}

bool JsepTransport::GetStats(TransportStats* stats) {
  stats->transport_name = mid_;
  stats->channel_stats.clear();
  bool ok = GetChannelStats(rtp_internal_dtls(), 1, stats);
  if (rtcp_dtls_transport_)
    ok = GetChannelStats(rtcp_internal_dtls(), 2, stats) && ok;
  return ok;
}

bool JsepTransport::GetChannelStats(DtlsTransportInternal* dtls,
                                    int component,
                                    TransportStats* stats) {
  if (!dtls || !dtls->ice_transport())
    return false;
  TransportChannelStats channel;
  channel.component = component;
  int suite = 0;
  if (dtls->GetSrtpCryptoSuite(&suite))
    channel.srtp_crypto_suite = suite;
  suite = 0;
  if (dtls->GetSslCipherSuite(&suite))
    channel.ssl_cipher_suite = suite;
  channel.dtls_state = dtls->dtls_state();
  channel.handshake_counters = {
      dtls->client_hello_count(), dtls->server_hello_count(),
      dtls->client_key_exchange_count(), dtls->server_key_exchange_count(),
      dtls->session_ticket_count()};
  if (!dtls->ice_transport()->GetStats(&channel.candidate_stats,
                                       &channel.connection_infos)) {
    return false;
  }
  stats->channel_stats.push_back(std::move(channel));
  return true;
}

void JsepTransport::SetActiveResetSrtpParams(bool active_reset_srtp_params) {
  if (!dtls_srtp_transport_)
    return;
  PC_LOG("jsep_transport", LS_INFO)
      << "Setting active_reset_srtp_params of DtlsSrtpTransport to: "
      << active_reset_srtp_params;
  dtls_srtp_transport_->SetActiveResetSrtpParams(active_reset_srtp_params);
}

bool JsepTransport::SetRtcpMux(bool enable,
                               SdpType type,
                               ContentSource source) {
  bool ret = false;
  switch (type) {
    case SdpType::kOffer:
      ret = rtcp_mux_filter_.ApplyOffer(enable, source);
      break;
    case SdpType::kPrAnswer:
      ret = rtcp_mux_filter_.ApplyProvisionalAnswer(enable, source);
      break;
    case SdpType::kAnswer:
      ret = rtcp_mux_filter_.ApplyAnswer(enable, source);
      if (ret && rtcp_mux_filter_.IsActive())
        ActivateRtcpMux();
      break;
    default:
      return false;
  }
  if (!ret)
    return false;
  if (RtpTransport* transport = rtp_transport())
    transport->SetRtcpMuxEnabled(rtcp_mux_filter_.IsActive());
  return true;
}

void JsepTransport::ActivateRtcpMux() {
  if (unencrypted_rtp_transport_) {
    unencrypted_rtp_transport_->SetRtcpPacketTransport(nullptr);
  } else if (sdes_transport_) {
    sdes_transport_->SetRtcpPacketTransport(nullptr);
  } else if (dtls_srtp_transport_) {
    dtls_srtp_transport_->SetDtlsTransports(rtp_internal_dtls(), nullptr);
  }
  rtcp_dtls_transport_ = nullptr;
  rtcp_mux_active_signal();
}

bool JsepTransport::SetSdes(const std::vector<CryptoParams>& cryptos,
                            const std::vector<int>& encrypted_extension_ids,
                            SdpType type,
                            ContentSource source) {
  if (!srtp_filter_.ApplyCryptos(
          cryptos, jsep_transport_internal::ToFilterType(type), source)) {
    return false;
  }
  if (source == CS_REMOTE)
    send_extension_ids_ = encrypted_extension_ids;
  else
    recv_extension_ids_ = encrypted_extension_ids;
  if (type == SdpType::kOffer)
    return true;
  if (srtp_filter_.send_suite() && srtp_filter_.recv_suite() &&
      srtp_filter_.send_key().size() > 0 &&
      srtp_filter_.recv_key().size() > 0) {
    static const std::vector<int> kNoIds;
    return sdes_transport_->SetRtpParams(
        *srtp_filter_.send_suite(), srtp_filter_.send_key().data(),
        static_cast<int>(srtp_filter_.send_key().size()),
        send_extension_ids_ ? *send_extension_ids_ : kNoIds,
        *srtp_filter_.recv_suite(), srtp_filter_.recv_key().data(),
        static_cast<int>(srtp_filter_.recv_key().size()),
        recv_extension_ids_ ? *recv_extension_ids_ : kNoIds);
  }
  PC_LOG("jsep_transport", LS_INFO) << "No crypto keys are provided for SDES.";
  if (type == SdpType::kAnswer)
    sdes_transport_->ResetParams();
  return true;
}

RTCError JsepTransport::SetNegotiatedDtlsParameters(SdpType local_type) {
  if (!local_description_ || !remote_description_) {
    return RTCError(RTCErrorType::INVALID_STATE,
                    "Applying an answer transport description without "
                    "applying any offer.");
  }
  const TransportDescription& local = local_description_->transport_description;
  const TransportDescription& remote =
      remote_description_->transport_description;
  std::unique_ptr<rtc::SSLFingerprint> remote_fingerprint;
  std::optional<int32_t> role;
  if (local.identity_fingerprint && remote.identity_fingerprint) {
    remote_fingerprint =
        std::make_unique<rtc::SSLFingerprint>(*remote.identity_fingerprint);
    RTCError error = NegotiateDtlsRole(local_type, local.connection_role,
                                       remote.connection_role, &role);
    if (!error.ok())
      return error;
  } else if (local.identity_fingerprint && local_type == SdpType::kAnswer) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Local fingerprint supplied when caller didn't offer "
                    "DTLS.");
  } else {
    // The peer offers no DTLS: an empty fingerprint. The DTLS transport
    // refuses it while it holds a certificate, unless it was explicitly
    // allowed to fall back to plaintext.
    remote_fingerprint = std::make_unique<rtc::SSLFingerprint>("", nullptr, 0);
  }
  for (DtlsTransportInternal* dtls :
       {rtp_internal_dtls(), rtcp_internal_dtls()}) {
    if (!dtls)
      continue;
    if (role && !dtls->SetDtlsRole(*role)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to set SSL role for the transport.");
    }
    if (!dtls->SetRemoteFingerprint(remote_fingerprint->algorithm,
                                    remote_fingerprint->digest.cdata(),
                                    remote_fingerprint->digest.size())) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to apply remote fingerprint.");
    }
  }
  return RTCError::OK();
}

RTCError JsepTransport::NegotiateDtlsRole(
    SdpType local_type,
    ConnectionRole local_role,
    ConnectionRole remote_role,
    std::optional<int32_t>* negotiated_role) const {
  static const char kAnswererRoles[] =
      "Answerer must use either active or passive value for setup attribute.";
  if (local_type == SdpType::kOffer) {
    if (local_role != CONNECTIONROLE_ACTPASS) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Offerer must use actpass value for setup attribute.");
    }
    if (remote_role == CONNECTIONROLE_PASSIVE) {
      *negotiated_role = rtc::SSL_CLIENT;
    } else if (remote_role == CONNECTIONROLE_NONE ||
               remote_role == CONNECTIONROLE_ACTIVE) {
      *negotiated_role = rtc::SSL_SERVER;
    } else {
      return RTCError(RTCErrorType::INVALID_PARAMETER, kAnswererRoles);
    }
    return RTCError::OK();
  }
  if (remote_role != CONNECTIONROLE_NONE &&
      remote_role != CONNECTIONROLE_ACTPASS) {
    // The offerer may repeat the role it already plays.
    const std::optional<int32_t> current = GetDtlsRole();
    if (!current ||
        (*current == rtc::SSL_CLIENT && remote_role == CONNECTIONROLE_ACTIVE) ||
        (*current == rtc::SSL_SERVER &&
         remote_role == CONNECTIONROLE_PASSIVE)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Offerer must use actpass value or current negotiated "
                      "role for setup attribute.");
    }
  }
  if (local_role == CONNECTIONROLE_ACTIVE) {
    *negotiated_role = rtc::SSL_CLIENT;
  } else if (local_role == CONNECTIONROLE_PASSIVE) {
    *negotiated_role = rtc::SSL_SERVER;
  } else {
    return RTCError(RTCErrorType::INVALID_PARAMETER, kAnswererRoles);
  }
  return RTCError::OK();
}

void JsepTransport::SetIceParameters(DtlsTransportInternal* dtls,
                                     const TransportDescription& description,
                                     ContentSource source) {
  if (!dtls || !dtls->ice_transport())
    return;
  // A description without ICE credentials (its transport lines were left
  // out because the transport is an existing connection's) changes nothing
  // of the ICE transport: empty credentials would restart it.
  if (description.ice_ufrag.empty() && description.ice_pwd.empty())
    return;
  IceTransportInternal* ice = dtls->ice_transport();
  const bool renomination =
      jsep_transport_internal::HasRenomination(description);
  if (source == CS_LOCAL) {
    ice->SetIceParameters(description.ice_ufrag, description.ice_pwd,
                          renomination);
    return;
  }
  ice->SetRemoteIceParameters(description.ice_ufrag, description.ice_pwd,
                              renomination);
  ice->SetRemoteIceMode(description.ice_mode);
}

void JsepTransport::OnStateChanged(int32_t state) {
  media_transport_state_ = state;
  media_transport_state_signal();
}

}  // namespace vexo
