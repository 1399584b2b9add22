#ifndef BASE_RTC_SRTP_CRYPTO_SUITES_H_
#define BASE_RTC_SRTP_CRYPTO_SUITES_H_

#include <string>

namespace rtc {

// SRTP protection suites; the numbers are the DTLS-SRTP profile numbers of
// RFC 5764 and RFC 7714. 0 means no suite.
constexpr int kSrtpInvalidCryptoSuite = 0;
constexpr int kSrtpAes128CmSha1_80 = 0x0001;
constexpr int kSrtpAes128CmSha1_32 = 0x0002;
constexpr int kSrtpAeadAes128Gcm = 0x0007;
constexpr int kSrtpAeadAes256Gcm = 0x0008;

extern const char kCsAesCm128HmacSha1_80[];
extern const char kCsAesCm128HmacSha1_32[];
extern const char kCsAeadAes128Gcm[];
extern const char kCsAeadAes256Gcm[];

// Empty text for numbers outside the table.
std::string SrtpCryptoSuiteToName(int crypto_suite);
// Exact match; anything else gives kSrtpInvalidCryptoSuite.
int SrtpCryptoSuiteFromName(const std::string& crypto_suite);
// False (outputs untouched) for numbers outside the table.
bool GetSrtpKeyAndSaltLengths(int crypto_suite,
                              int* key_length,
                              int* salt_length);
bool IsGcmCryptoSuite(int crypto_suite);
bool IsGcmCryptoSuiteName(const std::string& crypto_suite);

enum SslRole : int { SSL_CLIENT = 0, SSL_SERVER = 1 };

// "ssl_client", "ssl_server" or "unknown".
const char* SslRoleName(int role);

}  // namespace rtc

#endif  // BASE_RTC_SRTP_CRYPTO_SUITES_H_
