// Makes the transport descriptions of offers and answers: ICE credentials
// (kept on renegotiation, taken from the credentials source for a new
// transport or an ICE restart), the ICE options and, when the DTLS policy
// asks for it, the local certificate fingerprint and connection role.
// Used on the peer connection's signalling thread only; no locks.
#ifndef PC_SDP_TRANSPORT_DESCRIPTION_FACTORY_H_
#define PC_SDP_TRANSPORT_DESCRIPTION_FACTORY_H_

#include <cstdint>
#include <memory>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/session/transport_description.h"
#include "pc/ice/ice_credentials.h"

namespace vexo {

// Per-section switches of the transport description factory.
struct TransportOptions {
  // New ICE credentials for the section.
  bool ice_restart = false;
  // Answer with the passive DTLS role instead of the active one.
  bool prefer_passive_role = false;
  // Announce the "renomination" ICE option.
  bool enable_ice_renomination = false;
};

// Whether transports use DTLS.
enum SecurePolicy : int32_t {
  SEC_DISABLED = 0,
  SEC_ENABLED = 1,
  SEC_REQUIRED = 2,
};

class TransportDescriptionFactory {
 public:
  TransportDescriptionFactory();
  ~TransportDescriptionFactory();
  TransportDescriptionFactory(const TransportDescriptionFactory&) = delete;
  TransportDescriptionFactory& operator=(const TransportDescriptionFactory&) =
      delete;

  SecurePolicy secure() const { return secure_; }
  void set_secure(SecurePolicy secure) { secure_ = secure; }
  const rtc::scoped_refptr<rtc::RTCCertificate>& certificate() const {
    return certificate_;
  }
  void set_certificate(rtc::scoped_refptr<rtc::RTCCertificate> certificate);

  // Null (logged) when the policy asks for DTLS and no fingerprint can be
  // made from the certificate. The role is "actpass" with DTLS, none
  // without.
  std::unique_ptr<TransportDescription> CreateOffer(
      const TransportOptions& options,
      const TransportDescription* current_description,
      PooledIceCredentials* ice_credentials) const;
  // Null (logged) without an offer, when the offer carries no fingerprint
  // while transport attributes are required and DTLS is required, or when
  // the fingerprint of our certificate cannot be made. The role is
  // "passive" when the options prefer it and "active" otherwise.
  std::unique_ptr<TransportDescription> CreateAnswer(
      const TransportDescription* offer,
      const TransportOptions& options,
      bool require_transport_attributes,
      const TransportDescription* current_description,
      PooledIceCredentials* ice_credentials) const;

  // Puts the fingerprint of the certificate and `role` into `description`;
  // false (the description unchanged) without a certificate or when no
  // fingerprint can be made.
  bool SetSecurityInfo(TransportDescription* description,
                       ConnectionRole role) const;

 private:
  void SetIceCredentialsAndOptions(
      const TransportOptions& options,
      const TransportDescription* current_description,
      PooledIceCredentials* ice_credentials,
      TransportDescription* description) const;

  // First field: read directly by the offer builders.
  SecurePolicy secure_ = SEC_DISABLED;
  rtc::scoped_refptr<rtc::RTCCertificate> certificate_;
};

}  // namespace vexo

#endif  // PC_SDP_TRANSPORT_DESCRIPTION_FACTORY_H_
