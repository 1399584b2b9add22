#include "pc/sdp/transport_description_factory.h"

#include <utility>

#include "base/rtc/pc_log.h"
#include "base/rtc/ssl_fingerprint.h"

namespace vexo {

TransportDescriptionFactory::TransportDescriptionFactory() = default;
TransportDescriptionFactory::~TransportDescriptionFactory() = default;

void TransportDescriptionFactory::set_certificate(
    rtc::scoped_refptr<rtc::RTCCertificate> certificate) {
  certificate_ = std::move(certificate);
}

void TransportDescriptionFactory::SetIceCredentialsAndOptions(
    const TransportOptions& options,
    const TransportDescription* current_description,
    PooledIceCredentials* ice_credentials,
    TransportDescription* description) const {
  if (!current_description || options.ice_restart) {
    IceParameters credentials =
        ice_credentials ? ice_credentials->GetIceCredentials()
                        : PooledIceCredentials::CreateRandomIceCredentials();
    description->ice_ufrag = credentials.ufrag;
    description->ice_pwd = credentials.pwd;
  } else {
    description->ice_ufrag = current_description->ice_ufrag;
    description->ice_pwd = current_description->ice_pwd;
  }
  description->AddOption("trickle");
  if (options.enable_ice_renomination)
    description->AddOption("renomination");
}

bool TransportDescriptionFactory::SetSecurityInfo(
    TransportDescription* description,
    ConnectionRole role) const {
  if (!certificate_) {
    PC_LOG("transport_description_factory", LS_ERROR)
        << "Cannot create identity digest with no certificate";
    return false;
  }
  // The digest algorithm follows the certificate's signature.
  std::unique_ptr<rtc::SSLFingerprint> fingerprint =
      rtc::SSLFingerprint::CreateFromCertificate(*certificate_);
  if (!fingerprint)
    return false;
  description->identity_fingerprint = std::move(fingerprint);
  description->connection_role = role;
  return true;
}

std::unique_ptr<TransportDescription> TransportDescriptionFactory::CreateOffer(
    const TransportOptions& options,
    const TransportDescription* current_description,
    PooledIceCredentials* ice_credentials) const {
  auto description = std::make_unique<TransportDescription>();
  SetIceCredentialsAndOptions(options, current_description, ice_credentials,
                              description.get());
  if (secure_ == SEC_ENABLED || secure_ == SEC_REQUIRED) {
    // The offerer leaves the DTLS role to the answerer.
    if (!SetSecurityInfo(description.get(), CONNECTIONROLE_ACTPASS))
      return nullptr;
  }
  return description;
}

std::unique_ptr<TransportDescription> TransportDescriptionFactory::CreateAnswer(
    const TransportDescription* offer,
    const TransportOptions& options,
    bool require_transport_attributes,
    const TransportDescription* current_description,
    PooledIceCredentials* ice_credentials) const {
  if (!offer) {
    PC_LOG("transport_description_factory", LS_WARNING)
        << "Failed to create TransportDescription answer because offer is "
           "NULL";
    return nullptr;
  }
  auto description = std::make_unique<TransportDescription>();
  SetIceCredentialsAndOptions(options, current_description, ice_credentials,
                              description.get());
  const bool dtls = secure_ == SEC_ENABLED || secure_ == SEC_REQUIRED;
  if (offer->identity_fingerprint) {
    // Without DTLS on our side the answer carries no fingerprint.
    if (dtls) {
      ConnectionRole role = options.prefer_passive_role ? CONNECTIONROLE_PASSIVE
                                                        : CONNECTIONROLE_ACTIVE;
      if (!SetSecurityInfo(description.get(), role))
        return nullptr;
    }
  } else if (require_transport_attributes && secure_ == SEC_REQUIRED) {
    PC_LOG("transport_description_factory", LS_WARNING)
        << "Failed to create TransportDescription answer because of "
           "incompatible security settings";
    return nullptr;
  }
  return description;
}

}  // namespace vexo
