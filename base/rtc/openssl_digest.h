#ifndef BASE_RTC_OPENSSL_DIGEST_H_
#define BASE_RTC_OPENSSL_DIGEST_H_

#include <openssl/evp.h>

#include <string>

#include "base/rtc/message_digest.h"

namespace rtc {

// MessageDigest over the TLS library's digests, selected by SDP name.
class OpenSSLDigest : public MessageDigest {
 public:
  explicit OpenSSLDigest(const std::string& algorithm);
  ~OpenSSLDigest() override;
  OpenSSLDigest(const OpenSSLDigest&) = delete;
  OpenSSLDigest& operator=(const OpenSSLDigest&) = delete;

  size_t Size() const override;
  void Update(const void* buf, size_t len) override;
  size_t Finish(void* buf, size_t len) override;

  // Maps a digest name to the library's algorithm.
  static bool GetDigestEVP(const std::string& algorithm, const EVP_MD** md);
  // Maps the library's algorithm back to its name; clears |algorithm| on
  // failure.
  static bool GetDigestName(const EVP_MD* md, std::string* algorithm);
  static bool GetDigestSize(const std::string& algorithm, size_t* len);

 private:
  EVP_MD_CTX* ctx_ = nullptr;
  const EVP_MD* md_ = nullptr;
};

}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_DIGEST_H_
