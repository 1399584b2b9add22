#ifndef BASE_RTC_MESSAGE_DIGEST_H_
#define BASE_RTC_MESSAGE_DIGEST_H_

#include <stddef.h>

#include <string>

namespace rtc {

// Digest names as used by the SDP fingerprint attribute.
extern const char kDigestMd5[];
extern const char kDigestSha1[];
extern const char kDigestSha224[];
extern const char kDigestSha256[];
extern const char kDigestSha384[];
extern const char kDigestSha512[];

// The largest digest any of the above produces.
constexpr size_t kMaxDigestSize = 64;

// An incremental digest. Not shared between threads.
class MessageDigest {
 public:
  virtual ~MessageDigest() {}
  // Octets the digest produces; 0 for an unknown algorithm.
  virtual size_t Size() const = 0;
  virtual void Update(const void* buf, size_t len) = 0;
  // Writes the digest into |buf| and resets for the same algorithm.
  // Returns 0 when |len| is smaller than Size().
  virtual size_t Finish(void* buf, size_t len) = 0;
};

// True for the SHA-1 and SHA-2 names (FIPS 180), false for "md5".
bool IsFips180DigestAlgorithm(const std::string& alg);

// One-shot digests. Unknown names give 0, false or an empty text.
size_t ComputeDigest(MessageDigest* digest,
                     const void* input,
                     size_t in_len,
                     void* output,
                     size_t out_len);
size_t ComputeDigest(const std::string& alg,
                     const void* input,
                     size_t in_len,
                     void* output,
                     size_t out_len);
// Lower-case hexadecimal digest of |input|.
std::string ComputeDigest(MessageDigest* digest, const std::string& input);
std::string ComputeDigest(const std::string& alg, const std::string& input);
bool ComputeDigest(const std::string& alg,
                   const std::string& input,
                   std::string* output);

// HMAC (RFC 2104) over a 64-octet block; digests larger than 32 octets are
// refused (0, false or an empty text).
size_t ComputeHmac(MessageDigest* digest,
                   const void* key,
                   size_t key_len,
                   const void* input,
                   size_t in_len,
                   void* output,
                   size_t out_len);
size_t ComputeHmac(const std::string& alg,
                   const void* key,
                   size_t key_len,
                   const void* input,
                   size_t in_len,
                   void* output,
                   size_t out_len);
std::string ComputeHmac(MessageDigest* digest,
                        const std::string& key,
                        const std::string& input);
std::string ComputeHmac(const std::string& alg,
                        const std::string& key,
                        const std::string& input);
bool ComputeHmac(const std::string& alg,
                 const std::string& key,
                 const std::string& input,
                 std::string* output);

}  // namespace rtc

#endif  // BASE_RTC_MESSAGE_DIGEST_H_
