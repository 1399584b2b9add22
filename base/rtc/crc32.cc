#include "base/rtc/crc32.h"

namespace rtc {

namespace {

const uint32_t kCrc32Polynomial = 0xEDB88320;

struct Crc32Table {
  uint32_t entries[256];
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int j = 0; j < 8; ++j)
        c = (c & 1) ? (kCrc32Polynomial ^ (c >> 1)) : (c >> 1);
      entries[i] = c;
    }
  }
};

// Built once on first use (thread-safe static initialisation).
const uint32_t* Crc32TableEntries() {
  static const Crc32Table table;
  return table.entries;
}

}  // namespace

uint32_t UpdateCrc32(uint32_t start, const void* buf, size_t len) {
  const uint32_t* table = Crc32TableEntries();
  uint32_t c = start ^ 0xFFFFFFFF;
  const uint8_t* u = static_cast<const uint8_t*>(buf);
  for (size_t i = 0; i < len; ++i)
    c = table[(c ^ u[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFF;
}

}  // namespace rtc
