#ifndef BASE_RTC_CRC32_H_
#define BASE_RTC_CRC32_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace rtc {

// Continues a CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320, as in
// zlib) over `len` octets. A fresh CRC starts with 0.
uint32_t UpdateCrc32(uint32_t start, const void* buf, size_t len);

inline uint32_t ComputeCrc32(const void* buf, size_t len) {
  return UpdateCrc32(0, buf, len);
}
inline uint32_t ComputeCrc32(const std::string& str) {
  return ComputeCrc32(str.data(), str.size());
}

}  // namespace rtc

#endif  // BASE_RTC_CRC32_H_
