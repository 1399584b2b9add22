// Reader of the bits of one RBSP: u(n), ue(v) and se(v) of H.265 9.2.
//
// Every read is bounded by the RBSP: bits past its end read as zeros and set
// `overrun`, so a truncated parameter set or header can never make the reader
// touch memory outside the data it was given.
#ifndef CODECS_VEXOVC1_BIT_READER_H_
#define CODECS_VEXOVC1_BIT_READER_H_

#include <cstdint>

namespace vexovc1 {

struct BitReader {
  const uint8_t* start = nullptr;  // first RBSP octet
  const uint8_t* end = nullptr;    // one past the last RBSP octet
  uint32_t size_bits = 0;          // RBSP length in bits
  uint32_t pos = 0;                // bits consumed
  bool overrun = false;            // a read went past the end

  void Init(const uint8_t* data, uint32_t size) {
    start = data;
    end = data + size;
    size_bits = size * 8u;
    pos = 0;
    overrun = false;
  }

  // The next n bits (0..32), most significant first, without consuming them.
  uint32_t Peek(int n) const {
    if (n <= 0)
      return 0;
    uint64_t value = 0;
    uint32_t byte = pos >> 3;
    uint32_t size = static_cast<uint32_t>(end - start);
    // Five octets cover any 32-bit window at any bit offset.
    for (int i = 0; i < 5; ++i) {
      uint8_t octet = byte + i < size ? start[byte + i] : 0;
      value = (value << 8) | octet;
    }
    value <<= (pos & 7);  // drop bits already consumed
    return static_cast<uint32_t>((value >> (40 - n)) & ((1ull << n) - 1));
  }

  void Skip(uint32_t n) {
    uint64_t next = static_cast<uint64_t>(pos) + n;
    if (next > size_bits) {
      overrun = true;
      next = size_bits + 1ull;  // stays past the end
      if (next > 0xFFFFFFFFull)
        next = 0xFFFFFFFFull;
    }
    pos = static_cast<uint32_t>(next);
  }

  uint32_t Read(int n) {
    uint32_t value = Peek(n);
    Skip(n > 0 ? static_cast<uint32_t>(n) : 0u);
    return value;
  }

  uint32_t ReadFlag() { return Read(1); }

  // u(v) of any width; only the low 32 bits of wider fields are kept.
  uint32_t ReadWide(uint32_t bits) {
    if (bits > 32) {
      Skip(bits - 32);
      bits = 32;
    }
    return Read(static_cast<int>(bits));
  }

  // Exp-Golomb code. A 32-bit window of zeros reads as 0 and consumes
  // nothing; codes with up to 31 leading zeros are decoded exactly.
  uint32_t ReadUe() {
    uint32_t window = Peek(32);
    if (window == 0) {
      if (pos >= size_bits)
        overrun = true;
      return 0;
    }
    int leading = __builtin_clz(window);
    Skip(leading + 1);
    uint64_t value = (1ull << leading) - 1 + Read(leading);
    return value > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<uint32_t>(value);
  }

  int32_t ReadSe() {
    uint32_t k = ReadUe();
    int64_t magnitude = (static_cast<int64_t>(k) + 1) / 2;
    return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
  }

  bool ByteAligned() const { return (pos & 7) == 0; }
  uint32_t BitsLeft() const { return pos >= size_bits ? 0 : size_bits - pos; }
  // Octet offset of the next unread octet (after alignment).
  uint32_t BytePosition() const { return (pos + 7) >> 3; }
};

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_BIT_READER_H_
