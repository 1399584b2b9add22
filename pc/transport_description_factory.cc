#include "pc/transport_description_factory.h"

#include <utility>

#include "base/rtc/helpers.h"
#include "base/rtc/ssl_fingerprint.h"
#include "pc/pc_log.h"

namespace vexo {

PooledIceCredentials::PooledIceCredentials(
    const std::vector<IceCredentials>& pool)
    : pool_(pool.begin(), pool.end()) {}

PooledIceCredentials::~PooledIceCredentials() = default;

IceCredentials PooledIceCredentials::GetIceCredentials() {
  if (pool_.empty())
    return CreateRandomIceCredentials();
  IceCredentials credentials = pool_.front();
  pool_.pop_front();
  return credentials;
}

IceCredentials PooledIceCredentials::CreateRandomIceCredentials() {
  // CreateRandomString draws from the secure random source.
  return IceCredentials(rtc::CreateRandomString(kIceUfragLength),
                        rtc::CreateRandomString(kIcePwdLength));
}

TransportDescriptionFactory::TransportDescriptionFactory() = default;
TransportDescriptionFactory::~TransportDescriptionFactory() = default;

void TransportDescriptionFactory::set_certificate(
    rtc::scoped_refptr<rtc::RTCCertificate> certificate) {
  certificate_ = std::move(certificate);
}

void TransportDescriptionFactory::SetIceCredentials(
    const TransportOptions& options,
    const TransportDescription* current_description,
    PooledIceCredentials* ice_credentials,
    TransportDescription* description) const {
  if (current_description && !options.ice_restart &&
      !current_description->ice_ufrag.empty()) {
    description->ice_ufrag = current_description->ice_ufrag;
    description->ice_pwd = current_description->ice_pwd;
    return;
  }
  IceCredentials credentials =
      ice_credentials ? ice_credentials->GetIceCredentials()
                      : PooledIceCredentials::CreateRandomIceCredentials();
  description->ice_ufrag = credentials.ufrag;
  description->ice_pwd = credentials.pwd;
}

bool TransportDescriptionFactory::SetSecurityInfo(
    TransportDescription* description,
    ConnectionRole role) const {
  if (!certificate_) {
    PC_LOG("transport_description_factory", LS_ERROR)
        << "Cannot create identity digest with no certificate";
    return false;
  }
  std::unique_ptr<rtc::SSLFingerprint> fingerprint =
      rtc::SSLFingerprint::CreateFromCertificate(*certificate_);
  if (!fingerprint) {
    PC_LOG("transport_description_factory", LS_ERROR)
        << "Failed to create identity fingerprint";
    return false;
  }
  description->identity_fingerprint = std::move(fingerprint);
  description->connection_role = role;
  return true;
}

std::unique_ptr<TransportDescription> TransportDescriptionFactory::CreateOffer(
    const TransportOptions& options,
    const TransportDescription* current_description,
    PooledIceCredentials* ice_credentials) const {
  auto description = std::make_unique<TransportDescription>();
  SetIceCredentials(options, current_description, ice_credentials,
                    description.get());
  if (secure_ != 0) {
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
  if (require_transport_attributes && offer->ice_ufrag.empty()) {
    PC_LOG("transport_description_factory", LS_WARNING)
        << "Failed to create TransportDescription answer because the offer "
           "has no ICE credentials";
    return nullptr;
  }
  auto description = std::make_unique<TransportDescription>();
  SetIceCredentials(options, current_description, ice_credentials,
                    description.get());
  if (offer->identity_fingerprint) {
    if (secure_ == 0) {
      // The offer is secure and we are not: answer without DTLS only when
      // the offerer does not insist.
      return description;
    }
    ConnectionRole role;
    switch (offer->connection_role) {
      case CONNECTIONROLE_NONE:
      case CONNECTIONROLE_ACTPASS:
        role = options.prefer_passive_role ? CONNECTIONROLE_PASSIVE
                                           : CONNECTIONROLE_ACTIVE;
        break;
      case CONNECTIONROLE_ACTIVE:
        role = CONNECTIONROLE_PASSIVE;
        break;
      case CONNECTIONROLE_PASSIVE:
        role = CONNECTIONROLE_ACTIVE;
        break;
      default:
        PC_LOG("transport_description_factory", LS_ERROR)
            << "Remote offer connection role is " << offer->connection_role
            << " which is a protocol violation";
        return nullptr;
    }
    if (!SetSecurityInfo(description.get(), role))
      return nullptr;
  } else if (secure_ != 0 && require_transport_attributes) {
    PC_LOG("transport_description_factory", LS_WARNING)
        << "Failed to create TransportDescription answer because of "
           "incompatible security settings";
    return nullptr;
  }
  return description;
}

}  // namespace vexo
