#ifndef BASE_RTC_SSL_IDENTITY_H_
#define BASE_RTC_SSL_IDENTITY_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ssl_certificate.h"

namespace rtc {

enum KeyType : int { KT_RSA = 0, KT_ECDSA = 1, KT_LAST, KT_DEFAULT = KT_ECDSA };

// 2048 bits: the system TLS library refuses certificates with smaller RSA
// keys at its default security level, so a 1024-bit default could never be
// used in a handshake. Smaller sizes stay valid to ask for explicitly.
static const int kRsaDefaultModSize = 2048;
static const int kRsaDefaultExponent = 0x10001;  // = 2^16+1 = 65537
static const int kRsaMinModSize = 1024;
static const int kRsaMaxModSize = 8192;

// Certificate lifetime of generated identities: 30 days.
static const int kDefaultCertificateLifetimeInSeconds = 60 * 60 * 24 * 30;
// Certificates start one day before they are made, to tolerate clock skew.
static const int kCertificateWindowInSeconds = -60 * 60 * 24;

struct RSAParams {
  unsigned int mod_size;
  unsigned int pub_exp;
};

enum ECCurve : int { EC_NIST_P256 = 0, EC_LAST };

// The key to generate.
class KeyParams {
 public:
  explicit KeyParams(KeyType key_type = KT_DEFAULT);

  static KeyParams RSA(int mod_size = kRsaDefaultModSize,
                       int pub_exp = kRsaDefaultExponent);
  static KeyParams ECDSA(ECCurve curve = EC_NIST_P256);

  // RSA: 1024 <= modulus <= 8192 and exponent > modulus; ECDSA: P-256 only.
  bool IsValid() const;

  RSAParams rsa_params() const;
  ECCurve ec_curve() const;
  KeyType type() const { return type_; }

 private:
  KeyType type_;
  union {
    RSAParams rsa;
    ECCurve curve;
  } params_;
};

// Input of identity generation.
struct SSLIdentityParams {
  std::string common_name;
  int64_t not_before;  // Seconds since the epoch.
  int64_t not_after;   // Seconds since the epoch.
  KeyParams key_params;
};

// A private key and the certificate chain that goes with it.
class SSLIdentity {
 public:
  // Self-signed identity valid from one day ago for |certificate_lifetime|
  // seconds. Null on failure.
  static std::unique_ptr<SSLIdentity> Create(const std::string& common_name,
                                             const KeyParams& key_param,
                                             time_t certificate_lifetime);
  static std::unique_ptr<SSLIdentity> Create(const std::string& common_name,
                                             const KeyParams& key_param);
  static std::unique_ptr<SSLIdentity> Create(const std::string& common_name,
                                             KeyType key_type);
  static std::unique_ptr<SSLIdentity> CreateForTest(
      const SSLIdentityParams& params);
  static std::unique_ptr<SSLIdentity> CreateFromPEMStrings(
      const std::string& private_key,
      const std::string& certificate);
  static std::unique_ptr<SSLIdentity> CreateFromPEMChainStrings(
      const std::string& private_key,
      const std::string& certificate_chain);

  virtual ~SSLIdentity() {}

  virtual std::unique_ptr<SSLIdentity> Clone() const = 0;
  virtual const SSLCertificate& certificate() const = 0;
  virtual const SSLCertChain& cert_chain() const = 0;
  // Never logged: the private key stays in memory only.
  virtual std::string PrivateKeyToPEMString() const = 0;
  virtual std::string PublicKeyToPEMString() const = 0;

  // PEM armour helpers.
  static bool PemToDer(const std::string& pem_type,
                       const std::string& pem_string,
                       std::string* der);
  static std::string DerToPem(const std::string& pem_type,
                              const unsigned char* data,
                              size_t length);
};

bool operator==(const SSLIdentity& a, const SSLIdentity& b);
bool operator!=(const SSLIdentity& a, const SSLIdentity& b);

// Seconds since the epoch of an ASN.1 UTCTime (|long_format| false) or
// GeneralizedTime (true) text, or -1.
int64_t ASN1TimeToSec(const unsigned char* s, size_t length, bool long_format);

}  // namespace rtc

#endif  // BASE_RTC_SSL_IDENTITY_H_
