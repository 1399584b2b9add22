#ifndef BASE_RTC_SSL_FINGERPRINT_H_
#define BASE_RTC_SSL_FINGERPRINT_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "base/rtc/copy_on_write_buffer.h"

namespace rtc {

class RTCCertificate;
class SSLCertificate;
class SSLIdentity;

// A digest name and the digest of a certificate: the value of the SDP
// "a=fingerprint" attribute. Copies share the digest octets.
struct SSLFingerprint {
  // Null when the digest cannot be computed.
  static std::unique_ptr<SSLFingerprint> Create(const std::string& algorithm,
                                                const SSLIdentity& identity);
  static std::unique_ptr<SSLFingerprint> Create(const std::string& algorithm,
                                                const SSLCertificate& cert);
  // Parses ":"-separated hex pairs; only FIPS 180 digest names are accepted.
  static std::unique_ptr<SSLFingerprint> CreateFromRfc4572(
      const std::string& algorithm,
      const std::string& fingerprint);
  // Uses the digest of the certificate's own signature.
  static std::unique_ptr<SSLFingerprint> CreateFromCertificate(
      const RTCCertificate& cert);

  SSLFingerprint(const std::string& algorithm,
                 const uint8_t* digest_in,
                 size_t digest_len);
  SSLFingerprint(const SSLFingerprint& from) = default;
  SSLFingerprint& operator=(const SSLFingerprint& from) = default;

  bool operator==(const SSLFingerprint& other) const;
  bool operator!=(const SSLFingerprint& other) const {
    return !(*this == other);
  }

  // Upper-case hex pairs joined by ":".
  std::string GetRfc4572Fingerprint() const;
  // "<algorithm> <rfc4572 text>".
  std::string ToString() const;

  std::string algorithm;
  CopyOnWriteBuffer digest;
};

}  // namespace rtc

#endif  // BASE_RTC_SSL_FINGERPRINT_H_
