#include "base/rtc/ssl_certificate.h"

#include <utility>

#include "base/rtc/base64.h"
#include "base/rtc/openssl_certificate.h"
#include "base/rtc/ssl_fingerprint.h"

namespace rtc {

SSLCertificateStats::SSLCertificateStats(
    std::string&& fingerprint,
    std::string&& fingerprint_algorithm,
    std::string&& base64_certificate,
    std::unique_ptr<SSLCertificateStats> issuer)
    : fingerprint(std::move(fingerprint)),
      fingerprint_algorithm(std::move(fingerprint_algorithm)),
      base64_certificate(std::move(base64_certificate)),
      issuer(std::move(issuer)) {}

SSLCertificateStats::~SSLCertificateStats() {}

std::unique_ptr<SSLCertificate> SSLCertificate::FromPEMString(
    const std::string& pem_string) {
  return OpenSSLCertificate::FromPEMString(pem_string);
}

std::unique_ptr<SSLCertificateStats> SSLCertificate::GetStats() const {
  std::string digest_algorithm;
  if (!GetSignatureDigestAlgorithm(&digest_algorithm))
    return nullptr;
  std::unique_ptr<SSLFingerprint> fp =
      SSLFingerprint::Create(digest_algorithm, *this);
  if (!fp)
    return nullptr;
  std::string fingerprint = fp->GetRfc4572Fingerprint();
  std::vector<uint8_t> der;
  ToDER(&der);
  std::string der_base64;
  Base64::EncodeFromArray(der.data(), der.size(), &der_base64);
  return std::make_unique<SSLCertificateStats>(std::move(fingerprint),
                                               std::move(digest_algorithm),
                                               std::move(der_base64), nullptr);
}

SSLCertChain::SSLCertChain(std::unique_ptr<SSLCertificate> single_cert) {
  certs_.push_back(std::move(single_cert));
}

SSLCertChain::SSLCertChain(std::vector<std::unique_ptr<SSLCertificate>> certs)
    : certs_(std::move(certs)) {}

SSLCertChain::SSLCertChain(SSLCertChain&&) = default;
SSLCertChain& SSLCertChain::operator=(SSLCertChain&&) = default;

SSLCertChain::~SSLCertChain() {
  // Last first.
  while (!certs_.empty())
    certs_.pop_back();
}

std::unique_ptr<SSLCertChain> SSLCertChain::Clone() const {
  std::vector<std::unique_ptr<SSLCertificate>> new_certs;
  new_certs.reserve(certs_.size());
  for (const auto& cert : certs_)
    new_certs.push_back(cert->Clone());
  return std::make_unique<SSLCertChain>(std::move(new_certs));
}

std::unique_ptr<SSLCertificateStats> SSLCertChain::GetStats() const {
  // Walk from the last certificate to the leaf; a certificate whose stats
  // cannot be built discards what was built so far.
  std::unique_ptr<SSLCertificateStats> issuer;
  for (auto it = certs_.rbegin(); it != certs_.rend(); ++it) {
    std::unique_ptr<SSLCertificateStats> stats = (*it)->GetStats();
    if (stats)
      stats->issuer = std::move(issuer);
    issuer = std::move(stats);
  }
  return issuer;
}

}  // namespace rtc
