#include "base/rtc/openssl_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "base/rtc/checks.h"
#include "base/rtc/helpers.h"
#include "base/rtc/logging.h"
#include "base/rtc/openssl_digest.h"
#include "base/rtc/openssl_identity.h"
#include "base/rtc/openssl_utility.h"
#include "base/rtc/ssl_identity.h"

namespace rtc {

namespace {

// Random 64-bit serial with its most significant bit set.
bool SetRandomSerial(X509* x509) {
  uint8_t bytes[8];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    return false;
  bytes[0] |= 0x80;
  BIGNUM* serial = BN_bin2bn(bytes, sizeof(bytes), nullptr);
  if (!serial)
    return false;
  bool ok = BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x509)) != nullptr;
  BN_free(serial);
  return ok;
}

X509* MakeCertificate(EVP_PKEY* pkey, const SSLIdentityParams& params) {
  RTC_LOG(LS_INFO) << "Making certificate for " << params.common_name;
  X509* x509 = X509_new();
  X509_NAME* name = nullptr;
  bool ok = x509 && X509_set_pubkey(x509, pkey) == 1 && SetRandomSerial(x509) &&
            X509_set_version(x509, 2L) == 1;  // X.509 version 3.
  if (ok) {
    name = X509_NAME_new();
    ok = name &&
         X509_NAME_add_entry_by_NID(
             name, NID_commonName, MBSTRING_UTF8,
             reinterpret_cast<const unsigned char*>(params.common_name.c_str()),
             -1, -1, 0) == 1 &&
         X509_set_subject_name(x509, name) == 1 &&
         X509_set_issuer_name(x509, name) == 1;
  }
  ok = ok &&
       ASN1_TIME_set(X509_getm_notBefore(x509),
                     static_cast<time_t>(params.not_before)) != nullptr &&
       ASN1_TIME_set(X509_getm_notAfter(x509),
                     static_cast<time_t>(params.not_after)) != nullptr &&
       X509_sign(x509, pkey, EVP_sha256()) != 0;
  X509_NAME_free(name);
  if (!ok) {
    X509_free(x509);
    openssl::LogSSLErrors("Generating certificate");
    return nullptr;
  }
  RTC_LOG(LS_INFO) << "Returning certificate";
  return x509;
}

}  // namespace

OpenSSLCertificate::OpenSSLCertificate(X509* x509) : x509_(x509) {
  RTC_DCHECK(x509_ != nullptr);
  X509_up_ref(x509_);
}

OpenSSLCertificate::~OpenSSLCertificate() {
  X509_free(x509_);
}

std::unique_ptr<OpenSSLCertificate> OpenSSLCertificate::Generate(
    OpenSSLKeyPair* key_pair,
    const SSLIdentityParams& params) {
  SSLIdentityParams actual_params(params);
  if (actual_params.common_name.empty()) {
    // Use a random string, arbitrarily 8 characters long.
    actual_params.common_name = CreateRandomString(8);
  }
  X509* x509 = MakeCertificate(key_pair->pkey(), actual_params);
  if (!x509)
    return nullptr;
  auto ret = std::make_unique<OpenSSLCertificate>(x509);
  X509_free(x509);
  return ret;
}

std::unique_ptr<OpenSSLCertificate> OpenSSLCertificate::FromPEMString(
    const std::string& pem_string) {
  BIO* bio = openssl::NewReadOnlyMemBio(pem_string.c_str(), -1);
  if (!bio)
    return nullptr;
  X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, const_cast<char*>(""));
  BIO_free(bio);
  if (!x509)
    return nullptr;
  auto ret = std::make_unique<OpenSSLCertificate>(x509);
  X509_free(x509);
  return ret;
}

std::unique_ptr<SSLCertificate> OpenSSLCertificate::Clone() const {
  return std::make_unique<OpenSSLCertificate>(x509_);
}

std::string OpenSSLCertificate::ToPEMString() const {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio)
    RTC_FATAL() << "Unreachable code.";
  if (!PEM_write_bio_X509(bio, x509_))
    RTC_FATAL() << "Unreachable code.";
  std::string result = openssl::MemBioToString(bio);
  BIO_free(bio);
  return result;
}

void OpenSSLCertificate::ToDER(std::vector<uint8_t>* der_buffer) const {
  int len = i2d_X509(x509_, nullptr);
  if (len <= 0)
    RTC_FATAL() << "Unreachable code.";
  der_buffer->resize(len);
  unsigned char* out = der_buffer->data();
  if (i2d_X509(x509_, &out) != len)
    RTC_FATAL() << "Unreachable code.";
}

bool OpenSSLCertificate::operator==(const OpenSSLCertificate& other) const {
  return X509_cmp(x509_, other.x509_) == 0;
}

bool OpenSSLCertificate::operator!=(const OpenSSLCertificate& other) const {
  return !(*this == other);
}

bool OpenSSLCertificate::ComputeDigest(const std::string& algorithm,
                                       unsigned char* digest,
                                       size_t size,
                                       size_t* length) const {
  return ComputeDigest(x509_, algorithm, digest, size, length);
}

bool OpenSSLCertificate::ComputeDigest(const X509* x509,
                                       const std::string& algorithm,
                                       unsigned char* digest,
                                       size_t size,
                                       size_t* length) {
  const EVP_MD* md = nullptr;
  if (!OpenSSLDigest::GetDigestEVP(algorithm, &md))
    return false;
  if (size < static_cast<size_t>(EVP_MD_size(md)))
    return false;
  unsigned int n = 0;
  if (X509_digest(x509, md, digest, &n) != 1)
    return false;
  *length = n;
  return true;
}

bool OpenSSLCertificate::GetSignatureDigestAlgorithm(
    std::string* algorithm) const {
  int nid = X509_get_signature_nid(x509_);
  switch (nid) {
    case NID_md5WithRSA:
    case NID_md5WithRSAEncryption:
      *algorithm = kDigestMd5;
      break;
    case NID_ecdsa_with_SHA1:
    case NID_dsaWithSHA1:
    case NID_dsaWithSHA1_2:
    case NID_sha1WithRSA:
    case NID_sha1WithRSAEncryption:
      *algorithm = kDigestSha1;
      break;
    case NID_ecdsa_with_SHA224:
    case NID_sha224WithRSAEncryption:
    case NID_dsa_with_SHA224:
      *algorithm = kDigestSha224;
      break;
    case NID_ecdsa_with_SHA256:
    case NID_sha256WithRSAEncryption:
    case NID_dsa_with_SHA256:
      *algorithm = kDigestSha256;
      break;
    case NID_ecdsa_with_SHA384:
    case NID_sha384WithRSAEncryption:
      *algorithm = kDigestSha384;
      break;
    case NID_ecdsa_with_SHA512:
    case NID_sha512WithRSAEncryption:
      *algorithm = kDigestSha512;
      break;
    default:
      RTC_LOG(LS_ERROR) << "Unknown signature algorithm NID: " << nid;
      algorithm->clear();
      return false;
  }
  return true;
}

int64_t OpenSSLCertificate::CertificateExpirationTime() const {
  const ASN1_TIME* expire_time = X509_get0_notAfter(x509_);
  bool long_format;
  if (ASN1_STRING_type(expire_time) == V_ASN1_UTCTIME) {
    long_format = false;
  } else if (ASN1_STRING_type(expire_time) == V_ASN1_GENERALIZEDTIME) {
    long_format = true;
  } else {
    return -1;
  }
  return ASN1TimeToSec(ASN1_STRING_get0_data(expire_time),
                       ASN1_STRING_length(expire_time), long_format);
}

}  // namespace rtc
