#ifndef BASE_RTC_OPENSSL_IDENTITY_H_
#define BASE_RTC_OPENSSL_IDENTITY_H_

#include <openssl/ossl_typ.h>

#include <memory>
#include <string>

#include "base/rtc/openssl_certificate.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/ssl_identity.h"

namespace rtc {

// One reference on a key of the TLS library.
class OpenSSLKeyPair final {
 public:
  // Takes over the caller's reference on |pkey|.
  explicit OpenSSLKeyPair(EVP_PKEY* pkey) : pkey_(pkey) {}
  ~OpenSSLKeyPair();
  OpenSSLKeyPair(const OpenSSLKeyPair&) = delete;
  OpenSSLKeyPair& operator=(const OpenSSLKeyPair&) = delete;

  static std::unique_ptr<OpenSSLKeyPair> Generate(const KeyParams& key_params);
  // Null when |pem_string| holds no complete private key.
  static std::unique_ptr<OpenSSLKeyPair> FromPrivateKeyPEMString(
      const std::string& pem_string);

  // A new key pair sharing the same key.
  std::unique_ptr<OpenSSLKeyPair> GetReference();
  EVP_PKEY* pkey() const { return pkey_; }
  std::string PrivateKeyToPEMString() const;
  std::string PublicKeyToPEMString() const;
  bool operator==(const OpenSSLKeyPair& other) const;
  bool operator!=(const OpenSSLKeyPair& other) const;

 private:
  EVP_PKEY* pkey_;
};

// An identity over the TLS library: a key pair and a certificate chain
// (leaf first). Immutable; usable from any thread.
class OpenSSLIdentity final : public SSLIdentity {
 public:
  static std::unique_ptr<OpenSSLIdentity> CreateWithExpiration(
      const std::string& common_name,
      const KeyParams& key_params,
      time_t certificate_lifetime);
  static std::unique_ptr<OpenSSLIdentity> CreateForTest(
      const SSLIdentityParams& params);
  static std::unique_ptr<SSLIdentity> CreateFromPEMStrings(
      const std::string& private_key,
      const std::string& certificate);
  static std::unique_ptr<SSLIdentity> CreateFromPEMChainStrings(
      const std::string& private_key,
      const std::string& certificate_chain);
  ~OpenSSLIdentity() override;
  OpenSSLIdentity(const OpenSSLIdentity&) = delete;
  OpenSSLIdentity& operator=(const OpenSSLIdentity&) = delete;

  std::unique_ptr<SSLIdentity> Clone() const override;
  const OpenSSLCertificate& certificate() const override;
  const SSLCertChain& cert_chain() const override;

  // Configure the TLS context to present this identity.
  bool ConfigureIdentity(SSL_CTX* ctx);

  std::string PrivateKeyToPEMString() const override;
  std::string PublicKeyToPEMString() const override;
  bool operator==(const OpenSSLIdentity& other) const;
  bool operator!=(const OpenSSLIdentity& other) const;

 private:
  OpenSSLIdentity(std::unique_ptr<OpenSSLKeyPair> key_pair,
                  std::unique_ptr<OpenSSLCertificate> certificate);
  OpenSSLIdentity(std::unique_ptr<OpenSSLKeyPair> key_pair,
                  std::unique_ptr<SSLCertChain> cert_chain);
  static std::unique_ptr<OpenSSLIdentity> CreateInternal(
      const SSLIdentityParams& params);

  std::unique_ptr<OpenSSLKeyPair> key_pair_;
  std::unique_ptr<SSLCertChain> cert_chain_;
};

}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_IDENTITY_H_
