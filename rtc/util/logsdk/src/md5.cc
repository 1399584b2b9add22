#include "rtc/util/logsdk/src/md5.h"

#include <string.h>

namespace vexo {
namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr uint32_t kMd5Shifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
    0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
    0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
    0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
    0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t Md5RotateLeft(uint32_t x, uint32_t n) {
  return (x << n) | (x >> (32 - n));
}

}  // namespace

Md5::Md5() {
  memset(buffer_, 0, sizeof(buffer_));
  memset(digest_, 0, sizeof(digest_));
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bit_count_[0] = 0;
  bit_count_[1] = 0;
}

void Md5::Update(const std::string& text) {
  Update(text.data(), text.size());
}

void Md5::Update(const void* data, size_t size) {
  if (finalized_)
    return;
  const uint8_t* input = static_cast<const uint8_t*>(data);
  size_t index = (bit_count_[0] >> 3) & 63;
  // The bit count is kept in two 32-bit words; the high one takes the carry.
  uint64_t bits = static_cast<uint64_t>(size) << 3;
  uint32_t low = bit_count_[0] + static_cast<uint32_t>(bits);
  if (low < bit_count_[0])
    ++bit_count_[1];
  bit_count_[0] = low;
  bit_count_[1] += static_cast<uint32_t>(bits >> 32);

  size_t room = 64 - index;
  size_t i = 0;
  if (size >= room) {
    memcpy(buffer_ + index, input, room);
    Transform(buffer_);
    for (i = room; i + 63 < size; i += 64)
      Transform(input + i);
    index = 0;
  }
  memcpy(buffer_ + index, input + i, size - i);
}

std::string Md5::HexDigest() {
  if (!finalized_)
    Finalize();
  static const char kHex[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kHex[digest_[i] >> 4];
    hex[2 * i + 1] = kHex[digest_[i] & 15];
  }
  return hex;
}

void Md5::Finalize() {
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<uint8_t>(bit_count_[0] >> (8 * i));
    length[4 + i] = static_cast<uint8_t>(bit_count_[1] >> (8 * i));
  }
  size_t index = (bit_count_[0] >> 3) & 63;
  size_t pad = index < 56 ? 56 - index : 120 - index;
  static const uint8_t kPadding[64] = {0x80};
  Update(kPadding, pad);
  Update(length, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      digest_[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
  finalized_ = true;
}

void Md5::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = static_cast<uint32_t>(block[4 * i]) |
           static_cast<uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<uint32_t>(block[4 * i + 2]) << 16 |
           static_cast<uint32_t>(block[4 * i + 3]) << 24;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t next = d;
    d = c;
    c = b;
    b = b + Md5RotateLeft(a + f + kMd5Sines[i] + m[g], kMd5Shifts[i]);
    a = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

}  // namespace vexo
