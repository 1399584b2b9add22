#include "codecs/tarsi/celt/entcode.h"

uint32_t range_tell_frac(const RangeCoder* c) {
  static const unsigned kCorrection[8] = {35733, 38967, 42495, 46340,
                                          50535, 55109, 60097, 65535};
  const uint32_t nbits = static_cast<uint32_t>(c->total_bits) << TARSI_BITRES;
  int l = 32 - __builtin_clz(c->rng);
  const uint32_t r = c->rng >> (l - 16);
  unsigned b = (r >> 12) - 8;
  b += r > kCorrection[b];
  l = (l << 3) + b;
  return nbits - l;
}
