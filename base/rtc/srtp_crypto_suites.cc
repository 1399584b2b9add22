#include "base/rtc/srtp_crypto_suites.h"

namespace rtc {

const char kCsAesCm128HmacSha1_80[] = "AES_CM_128_HMAC_SHA1_80";
const char kCsAesCm128HmacSha1_32[] = "AES_CM_128_HMAC_SHA1_32";
const char kCsAeadAes128Gcm[] = "AEAD_AES_128_GCM";
const char kCsAeadAes256Gcm[] = "AEAD_AES_256_GCM";

std::string SrtpCryptoSuiteToName(int crypto_suite) {
  switch (crypto_suite) {
    case kSrtpAes128CmSha1_80:
      return kCsAesCm128HmacSha1_80;
    case kSrtpAes128CmSha1_32:
      return kCsAesCm128HmacSha1_32;
    case kSrtpAeadAes128Gcm:
      return kCsAeadAes128Gcm;
    case kSrtpAeadAes256Gcm:
      return kCsAeadAes256Gcm;
    default:
      return std::string();
  }
}

int SrtpCryptoSuiteFromName(const std::string& crypto_suite) {
  if (crypto_suite == kCsAesCm128HmacSha1_80)
    return kSrtpAes128CmSha1_80;
  if (crypto_suite == kCsAesCm128HmacSha1_32)
    return kSrtpAes128CmSha1_32;
  if (crypto_suite == kCsAeadAes128Gcm)
    return kSrtpAeadAes128Gcm;
  if (crypto_suite == kCsAeadAes256Gcm)
    return kSrtpAeadAes256Gcm;
  return kSrtpInvalidCryptoSuite;
}

bool GetSrtpKeyAndSaltLengths(int crypto_suite,
                              int* key_length,
                              int* salt_length) {
  switch (crypto_suite) {
    case kSrtpAes128CmSha1_80:
    case kSrtpAes128CmSha1_32:
      *key_length = 16;
      *salt_length = 14;
      return true;
    case kSrtpAeadAes128Gcm:
      *key_length = 16;
      *salt_length = 12;
      return true;
    case kSrtpAeadAes256Gcm:
      *key_length = 32;
      *salt_length = 12;
      return true;
    default:
      return false;
  }
}

bool IsGcmCryptoSuite(int crypto_suite) {
  return crypto_suite == kSrtpAeadAes256Gcm ||
         crypto_suite == kSrtpAeadAes128Gcm;
}

bool IsGcmCryptoSuiteName(const std::string& crypto_suite) {
  return crypto_suite == kCsAeadAes256Gcm || crypto_suite == kCsAeadAes128Gcm;
}

const char* SslRoleName(int role) {
  switch (role) {
    case SSL_CLIENT:
      return "ssl_client";
    case SSL_SERVER:
      return "ssl_server";
    default:
      return "unknown";
  }
}

}  // namespace rtc
