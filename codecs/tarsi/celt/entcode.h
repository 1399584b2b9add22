// The range coder of every Tarsi packet (RFC 6716 sections 4.1 and 5.1).
// Range-coded symbols fill the buffer from the front, raw bits from the back.
// The record is a plain value: copying it snapshots the coder. It never
// touches octets beyond `capacity`; a decoder reads zeros past the data.
#ifndef CODECS_TARSI_CELT_ENTCODE_H_
#define CODECS_TARSI_CELT_ENTCODE_H_

#include <cstdint>

struct RangeCoder {
  uint8_t* buf;
  uint32_t capacity;
  uint32_t end_offs;
  uint32_t end_window;
  int32_t end_bits;
  int32_t total_bits;
  uint32_t offs;
  uint32_t rng;
  uint32_t val;
  uint32_t ext;
  int32_t rem;
  int32_t error;
};
using RangeEncoder = RangeCoder;
using RangeDecoder = RangeCoder;

// Fractional bit counts are in 1/8 bit.
#define TARSI_BITRES 3

// Whole bits used so far, rounded up.
inline int range_tell(const RangeCoder* c) {
  return c->total_bits - (32 - __builtin_clz(c->rng));
}

// Bits used so far in 1/8 bit.
uint32_t range_tell_frac(const RangeCoder* c);

#endif  // CODECS_TARSI_CELT_ENTCODE_H_
