#ifndef BASE_RTC_OPENSSL_CERTIFICATE_H_
#define BASE_RTC_OPENSSL_CERTIFICATE_H_

#include <openssl/ossl_typ.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ssl_certificate.h"

namespace rtc {

class OpenSSLKeyPair;
struct SSLIdentityParams;

// One X.509 certificate of the TLS library; copies share the certificate
// through the library's reference count. Immutable, usable from any thread.
class OpenSSLCertificate final : public SSLCertificate {
 public:
  // Takes a new reference on |x509|.
  explicit OpenSSLCertificate(X509* x509);
  ~OpenSSLCertificate() override;
  OpenSSLCertificate(const OpenSSLCertificate&) = delete;
  OpenSSLCertificate& operator=(const OpenSSLCertificate&) = delete;

  // Self-signed certificate for |key_pair| with SHA-256; null on failure.
  static std::unique_ptr<OpenSSLCertificate> Generate(
      OpenSSLKeyPair* key_pair,
      const SSLIdentityParams& params);
  static std::unique_ptr<OpenSSLCertificate> FromPEMString(
      const std::string& pem_string);

  std::unique_ptr<SSLCertificate> Clone() const override;
  X509* x509() const { return x509_; }
  std::string ToPEMString() const override;
  void ToDER(std::vector<uint8_t>* der_buffer) const override;
  bool operator==(const OpenSSLCertificate& other) const;
  bool operator!=(const OpenSSLCertificate& other) const;
  bool ComputeDigest(const std::string& algorithm,
                     unsigned char* digest,
                     size_t size,
                     size_t* length) const override;
  static bool ComputeDigest(const X509* x509,
                            const std::string& algorithm,
                            unsigned char* digest,
                            size_t size,
                            size_t* length);
  bool GetSignatureDigestAlgorithm(std::string* algorithm) const override;
  int64_t CertificateExpirationTime() const override;

 private:
  X509* x509_;
};

}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_CERTIFICATE_H_
