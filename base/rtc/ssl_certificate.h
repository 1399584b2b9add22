#ifndef BASE_RTC_SSL_CERTIFICATE_H_
#define BASE_RTC_SSL_CERTIFICATE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace rtc {

// A certificate described for statistics reports, chained to its issuer.
struct SSLCertificateStats {
  SSLCertificateStats(std::string&& fingerprint,
                      std::string&& fingerprint_algorithm,
                      std::string&& base64_certificate,
                      std::unique_ptr<SSLCertificateStats> issuer);
  ~SSLCertificateStats();
  std::string fingerprint;
  std::string fingerprint_algorithm;
  std::string base64_certificate;
  std::unique_ptr<SSLCertificateStats> issuer;
};

// An immutable X.509 certificate. Implemented by OpenSSLCertificate.
class SSLCertificate {
 public:
  // Null when |pem_string| holds no readable certificate.
  static std::unique_ptr<SSLCertificate> FromPEMString(
      const std::string& pem_string);
  virtual ~SSLCertificate() = default;

  // A new object sharing the same certificate.
  virtual std::unique_ptr<SSLCertificate> Clone() const = 0;
  virtual std::string ToPEMString() const = 0;
  // Replaces |der_buffer| with the DER encoding.
  virtual void ToDER(std::vector<uint8_t>* der_buffer) const = 0;
  // The digest name of the certificate's own signature ("sha-256", ...).
  virtual bool GetSignatureDigestAlgorithm(std::string* algorithm) const = 0;
  // Digest of the DER encoding; false for an unknown name or a short buffer.
  virtual bool ComputeDigest(const std::string& algorithm,
                             unsigned char* digest,
                             size_t size,
                             size_t* length) const = 0;
  // Seconds since the epoch of the not-after field, or -1.
  virtual int64_t CertificateExpirationTime() const = 0;

  // Null when the signature digest or the fingerprint cannot be made.
  std::unique_ptr<SSLCertificateStats> GetStats() const;
};

// An ordered list of certificates, leaf first.
class SSLCertChain {
 public:
  explicit SSLCertChain(std::unique_ptr<SSLCertificate> single_cert);
  explicit SSLCertChain(std::vector<std::unique_ptr<SSLCertificate>> certs);
  SSLCertChain(SSLCertChain&&);
  SSLCertChain& operator=(SSLCertChain&&);
  ~SSLCertChain();
  SSLCertChain(const SSLCertChain&) = delete;
  SSLCertChain& operator=(const SSLCertChain&) = delete;

  size_t GetSize() const { return certs_.size(); }
  const SSLCertificate& Get(size_t pos) const { return *(certs_[pos]); }

  std::unique_ptr<SSLCertChain> Clone() const;
  // Stats of the leaf with the rest chained through |issuer|, or null.
  std::unique_ptr<SSLCertificateStats> GetStats() const;

 private:
  std::vector<std::unique_ptr<SSLCertificate>> certs_;
};

}  // namespace rtc

#endif  // BASE_RTC_SSL_CERTIFICATE_H_
