#ifndef BASE_RTC_RTC_CERTIFICATE_H_
#define BASE_RTC_RTC_CERTIFICATE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/ssl_identity.h"

namespace rtc {

// The private key and certificate in PEM form. The private key text is a
// secret: never log it.
class RTCCertificatePEM {
 public:
  RTCCertificatePEM(const std::string& private_key,
                    const std::string& certificate)
      : private_key_(private_key), certificate_(certificate) {}

  const std::string& private_key() const { return private_key_; }
  const std::string& certificate() const { return certificate_; }

 private:
  std::string private_key_;
  std::string certificate_;
};

// A reference-counted certificate object owning one identity. Immutable;
// references may cross threads.
class RTCCertificate : public RefCountInterface {
 public:
  // Takes ownership of |identity|.
  static scoped_refptr<RTCCertificate> Create(
      std::unique_ptr<SSLIdentity> identity);

  // Milliseconds since the epoch, or 0 when the expiry cannot be read.
  uint64_t Expires() const;
  bool HasExpired(uint64_t now) const;

  const SSLCertificate& GetSSLCertificate() const;
  const SSLCertChain& GetSSLCertificateChain() const;
  const SSLIdentity* identity() const { return identity_.get(); }

  RTCCertificatePEM ToPEM() const;
  // Null when the PEM texts do not form an identity.
  static scoped_refptr<RTCCertificate> FromPEM(const RTCCertificatePEM& pem);

  bool operator==(const RTCCertificate& certificate) const;
  bool operator!=(const RTCCertificate& certificate) const;

 protected:
  explicit RTCCertificate(SSLIdentity* identity);
  ~RTCCertificate() override;

 private:
  std::unique_ptr<SSLIdentity> identity_;
};

}  // namespace rtc

#endif  // BASE_RTC_RTC_CERTIFICATE_H_
