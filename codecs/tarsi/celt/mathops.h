// Fixed-point mathematics of the CELT layer: logarithms, exponentials,
// square roots, reciprocals, cosines and fractional division, computing
// exactly what the reference fixed-point routines compute.
#ifndef CODECS_TARSI_CELT_MATHOPS_H_
#define CODECS_TARSI_CELT_MATHOPS_H_

#include <cstdint>

#include "codecs/tarsi/celt/fixed_point.h"

// Integer log2 (floor) of a positive value.
inline int celt_ilog2(int32_t x) {
  return tarsi_fx::Ilog(static_cast<uint32_t>(x)) - 1;
}
inline int celt_zlog2(int32_t x) {
  return x <= 0 ? 0 : celt_ilog2(x);
}
// Shift right for positive shift, left for negative.
inline int32_t celt_vshr32(int32_t a, int shift) {
  return shift > 0 ? a >> shift
                   : static_cast<int32_t>(static_cast<uint32_t>(a) << -shift);
}
inline int32_t celt_pshr32(int32_t a, int shift) {
  return (a + ((1 << shift) >> 1)) >> shift;
}
// Truncating 16-bit helpers of the reference arithmetic.
inline int16_t celt_add16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<int16_t>(a) +
                              static_cast<int16_t>(b));
}
inline int16_t celt_sub16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<int16_t>(a) -
                              static_cast<int16_t>(b));
}

// log2 of x in Q10 (DB_SHIFT); -32767 for 0.
int16_t celt_log2(int32_t x);
// 2^x for Q10 x, Q16 result.
int32_t celt_exp2(int16_t x);
// Fractional part helper of celt_exp2 (Q10 in, Q14 out).
int32_t celt_exp2_frac(int16_t x);
int32_t reciprocal32(int32_t x);
int16_t rsqrt_norm16(int32_t x);
int32_t sqrt32(int32_t x);
int16_t cos_norm16(int32_t x);
int32_t fraction_div32(int32_t a, int32_t b);
unsigned int_sqrt32(uint32_t val);
int16_t bitexact_cos(int16_t x);
int bitexact_log2tan(int isin, int icos);

#endif  // CODECS_TARSI_CELT_MATHOPS_H_
