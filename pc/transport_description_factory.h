// Makes the transport descriptions of offers and answers: ICE credentials
// (kept on renegotiation, fresh or pooled on an ICE restart) and, when the
// transports are secure, the local DTLS fingerprint and connection role.
// Used on the peer connection's signalling thread only; no locks.
#ifndef PC_TRANSPORT_DESCRIPTION_FACTORY_H_
#define PC_TRANSPORT_DESCRIPTION_FACTORY_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/transport_description.h"

namespace vexo {

// ICE ufrag and password lengths of new credentials (RFC 5245 minimums are
// 4 and 22 characters).
constexpr size_t kIceUfragLength = 4;
constexpr size_t kIcePwdLength = 24;

struct IceCredentials {
  IceCredentials() = default;
  IceCredentials(const std::string& ufrag, const std::string& pwd)
      : ufrag(ufrag), pwd(pwd) {}
  bool operator==(const IceCredentials& o) const {
    return ufrag == o.ufrag && pwd == o.pwd;
  }
  std::string ufrag;
  std::string pwd;
};

// The pooled credentials of one offer or answer: handed out in order, then
// new random ones (secure random source) once the pool is empty.
class PooledIceCredentials {
 public:
  explicit PooledIceCredentials(const std::vector<IceCredentials>& pool);
  ~PooledIceCredentials();

  IceCredentials GetIceCredentials();
  static IceCredentials CreateRandomIceCredentials();

 private:
  std::deque<IceCredentials> pool_;
};

// Per-section switches of the transport description factory.
struct TransportOptions {
  // New ICE credentials for the section.
  bool ice_restart = false;
  // Answer with the passive DTLS role when the offer leaves the choice.
  bool prefer_passive_role = false;
};

class TransportDescriptionFactory {
 public:
  TransportDescriptionFactory();
  ~TransportDescriptionFactory();
  TransportDescriptionFactory(const TransportDescriptionFactory&) = delete;
  TransportDescriptionFactory& operator=(const TransportDescriptionFactory&) =
      delete;

  // 0 off; any other value makes transports secure (DTLS).
  int32_t secure() const { return secure_; }
  void set_secure(int32_t secure) { secure_ = secure; }
  const rtc::scoped_refptr<rtc::RTCCertificate>& certificate() const {
    return certificate_;
  }
  void set_certificate(rtc::scoped_refptr<rtc::RTCCertificate> certificate);

  // Null (logged) when the transport is secure and no fingerprint can be
  // made from the certificate.
  std::unique_ptr<TransportDescription> CreateOffer(
      const TransportOptions& options,
      const TransportDescription* current_description,
      PooledIceCredentials* ice_credentials) const;
  // Null (logged) without an offer, when the offer asks for a role we
  // cannot take, when transport attributes are required but the offer
  // carries no ICE credentials, or when security is needed and the offer
  // or our certificate has no fingerprint.
  std::unique_ptr<TransportDescription> CreateAnswer(
      const TransportDescription* offer,
      const TransportOptions& options,
      bool require_transport_attributes,
      const TransportDescription* current_description,
      PooledIceCredentials* ice_credentials) const;

 private:
  bool SetSecurityInfo(TransportDescription* description,
                       ConnectionRole role) const;
  void SetIceCredentials(const TransportOptions& options,
                         const TransportDescription* current_description,
                         PooledIceCredentials* ice_credentials,
                         TransportDescription* description) const;

  // First field: read directly by the offer builders.
  int32_t secure_ = 0;
  rtc::scoped_refptr<rtc::RTCCertificate> certificate_;
};

}  // namespace vexo

#endif  // PC_TRANSPORT_DESCRIPTION_FACTORY_H_
