#include "base/rtc/ssl_identity.h"

#include <string.h>
#include <time.h>

#include "base/rtc/base64.h"
#include "base/rtc/openssl_identity.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

// Reads |n| decimal digits; the caller has checked that they are digits.
int ReadDigits(const unsigned char*& s, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i)
    value = value * 10 + (*s++ - '0');
  return value;
}

}  // namespace

KeyParams::KeyParams(KeyType key_type) {
  if (key_type == KT_ECDSA) {
    type_ = KT_ECDSA;
    params_.curve = EC_NIST_P256;
  } else if (key_type == KT_RSA) {
    type_ = KT_RSA;
    params_.rsa.mod_size = kRsaDefaultModSize;
    params_.rsa.pub_exp = kRsaDefaultExponent;
  } else {
    type_ = key_type;
    params_.rsa.mod_size = 0;
    params_.rsa.pub_exp = 0;
  }
}

KeyParams KeyParams::RSA(int mod_size, int pub_exp) {
  KeyParams kt(KT_RSA);
  kt.params_.rsa.mod_size = mod_size;
  kt.params_.rsa.pub_exp = pub_exp;
  return kt;
}

KeyParams KeyParams::ECDSA(ECCurve curve) {
  KeyParams kt(KT_ECDSA);
  kt.params_.curve = curve;
  return kt;
}

bool KeyParams::IsValid() const {
  if (type_ == KT_RSA) {
    return params_.rsa.mod_size >= kRsaMinModSize &&
           params_.rsa.mod_size <= kRsaMaxModSize &&
           params_.rsa.pub_exp > params_.rsa.mod_size;
  }
  if (type_ == KT_ECDSA)
    return params_.curve == EC_NIST_P256;
  return false;
}

RSAParams KeyParams::rsa_params() const {
  return params_.rsa;
}

ECCurve KeyParams::ec_curve() const {
  return params_.curve;
}

std::unique_ptr<SSLIdentity> SSLIdentity::Create(const std::string& common_name,
                                                 const KeyParams& key_param,
                                                 time_t certificate_lifetime) {
  return OpenSSLIdentity::CreateWithExpiration(common_name, key_param,
                                               certificate_lifetime);
}

std::unique_ptr<SSLIdentity> SSLIdentity::Create(const std::string& common_name,
                                                 const KeyParams& key_param) {
  return Create(common_name, key_param, kDefaultCertificateLifetimeInSeconds);
}

std::unique_ptr<SSLIdentity> SSLIdentity::Create(const std::string& common_name,
                                                 KeyType key_type) {
  return Create(common_name, KeyParams(key_type),
                kDefaultCertificateLifetimeInSeconds);
}

std::unique_ptr<SSLIdentity> SSLIdentity::CreateForTest(
    const SSLIdentityParams& params) {
  return OpenSSLIdentity::CreateForTest(params);
}

std::unique_ptr<SSLIdentity> SSLIdentity::CreateFromPEMStrings(
    const std::string& private_key,
    const std::string& certificate) {
  return OpenSSLIdentity::CreateFromPEMStrings(private_key, certificate);
}

std::unique_ptr<SSLIdentity> SSLIdentity::CreateFromPEMChainStrings(
    const std::string& private_key,
    const std::string& certificate_chain) {
  return OpenSSLIdentity::CreateFromPEMChainStrings(private_key,
                                                    certificate_chain);
}

bool operator==(const SSLIdentity& a, const SSLIdentity& b) {
  return static_cast<const OpenSSLIdentity&>(a) ==
         static_cast<const OpenSSLIdentity&>(b);
}

bool operator!=(const SSLIdentity& a, const SSLIdentity& b) {
  return !(a == b);
}

bool SSLIdentity::PemToDer(const std::string& pem_type,
                           const std::string& pem_string,
                           std::string* der) {
  size_t header = pem_string.find("-----BEGIN " + pem_type + "-----");
  if (header == std::string::npos)
    return false;
  size_t body = pem_string.find('\n', header);
  if (body == std::string::npos)
    return false;
  size_t trailer = pem_string.find("-----END " + pem_type + "-----");
  if (trailer == std::string::npos || trailer < body)
    return false;
  std::string inner = pem_string.substr(body + 1, trailer - body - 1);
  *der = Base64::Decode(inner, Base64::DO_PARSE_WHITE | Base64::DO_PAD_ANY |
                                   Base64::DO_TERM_BUFFER);
  return true;
}

std::string SSLIdentity::DerToPem(const std::string& pem_type,
                                  const unsigned char* data,
                                  size_t length) {
  std::string result = "-----BEGIN " + pem_type + "-----\n";
  std::string b64_encoded;
  Base64::EncodeFromArray(data, length, &b64_encoded);
  // Lines of 64 characters (RFC 1421).
  static const size_t kChunkSize = 64;
  size_t chunks = (b64_encoded.size() + (kChunkSize - 1)) / kChunkSize;
  for (size_t i = 0, chunk_offset = 0; i < chunks;
       ++i, chunk_offset += kChunkSize) {
    result.append(b64_encoded, chunk_offset, kChunkSize);
    result.append("\n");
  }
  result.append("-----END " + pem_type + "-----\n");
  return result;
}

int64_t ASN1TimeToSec(const unsigned char* s, size_t length, bool long_format) {
  // Digits followed by a final "Z".
  if (length == 0 || s[length - 1] != 'Z')
    return -1;
  for (size_t i = 0; i < length - 1; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return -1;
  }
  struct tm tm;
  memset(&tm, 0, sizeof(tm));
  const unsigned char* end = s + length;
  if (long_format) {
    if (length < 11)
      return -1;
    tm.tm_year = ReadDigits(s, 4) - 1900;
  } else {
    if (length < 9)
      return -1;
    int year = ReadDigits(s, 2);
    tm.tm_year = year < 50 ? year + 100 : year;
  }
  // Month, day, hour, minute, second and the "Z".
  if (end - s != 11)
    return -1;
  tm.tm_mon = ReadDigits(s, 2) - 1;
  tm.tm_mday = ReadDigits(s, 2);
  tm.tm_hour = ReadDigits(s, 2);
  tm.tm_min = ReadDigits(s, 2);
  tm.tm_sec = ReadDigits(s, 2);
  return TmToSeconds(tm);
}

}  // namespace rtc
