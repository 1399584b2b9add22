// The MD5 message digest (RFC 1321) of the log SDK: the upload service's
// request signature is the lower-case hexadecimal digest of a text.
#ifndef RTC_UTIL_LOGSDK_SRC_MD5_H_
#define RTC_UTIL_LOGSDK_SRC_MD5_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vexo {

// One digest computation: feed octets with Update, then read HexDigest.
// Not thread-safe; one object per computation.
class Md5 {
 public:
  Md5();

  // Feeds the octets of `text`; complete 64-octet blocks are transformed at
  // once. Ignored after HexDigest.
  void Update(const std::string& text);
  void Update(const void* data, size_t size);
  // Closes the message on the first call and returns the 16 digest octets as
  // 32 lower-case hexadecimal characters; later calls return the same text.
  std::string HexDigest();

 private:
  void Transform(const uint8_t block[64]);
  void Finalize();

  uint8_t buffer_[64];
  uint8_t digest_[16];
  uint32_t state_[4];
  uint32_t bit_count_[2];  // low word, high word
  bool finalized_ = false;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_MD5_H_
