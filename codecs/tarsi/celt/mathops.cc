#include "codecs/tarsi/celt/mathops.h"

using tarsi_fx::Mult16x16P15;
using tarsi_fx::Mult16x16Q15;
using tarsi_fx::Mult16x32Q15;
using tarsi_fx::Mult32x32Q31;

int16_t celt_log2(int32_t x) {
  static const int16_t kC[5] = {-6801 + (1 << 3), 15746, -5217, 2545, -1401};
  if (x == 0)
    return -32767;
  const int i = celt_ilog2(x);
  const int16_t n =
      static_cast<int16_t>(celt_vshr32(x, i - 15) - 32768 - 16384);
  const int16_t frac = celt_add16(
      kC[0],
      Mult16x16Q15(
          n,
          celt_add16(
              kC[1],
              Mult16x16Q15(
                  n, celt_add16(
                         kC[2],
                         Mult16x16Q15(
                             n, celt_add16(kC[3], Mult16x16Q15(n, kC[4]))))))));
  return static_cast<int16_t>((i - 13) * 1024 + (frac >> 4));
}

int32_t celt_exp2_frac(int16_t x) {
  const int16_t frac = static_cast<int16_t>(x * 16);
  return celt_add16(
      16383,
      Mult16x16Q15(
          frac,
          celt_add16(22804,
                     Mult16x16Q15(
                         frac, celt_add16(14819, Mult16x16Q15(10204, frac))))));
}

int32_t celt_exp2(int16_t x) {
  const int integer = x >> 10;
  if (integer > 14)
    return 0x7f000000;
  if (integer < -15)
    return 0;
  const int32_t frac = celt_exp2_frac(static_cast<int16_t>(x - integer * 1024));
  return celt_vshr32(static_cast<int16_t>(frac), -integer - 2);
}

int32_t reciprocal32(int32_t x) {
  const int i = celt_ilog2(x);
  const int16_t n = static_cast<int16_t>(celt_vshr32(x, i - 15) - 32768);
  int16_t r = celt_add16(30840, Mult16x16Q15(-15420, n));
  r = celt_sub16(r, Mult16x16Q15(r, celt_add16(Mult16x16Q15(r, n),
                                               celt_add16(r, -32768))));
  r = celt_sub16(
      r, celt_add16(1, Mult16x16Q15(r, celt_add16(Mult16x16Q15(r, n),
                                                  celt_add16(r, -32768)))));
  return celt_vshr32(r, i - 16);
}

int16_t rsqrt_norm16(int32_t x) {
  const int16_t n = static_cast<int16_t>(x - 32768);
  const int16_t r = celt_add16(
      23557, Mult16x16Q15(n, celt_add16(-13490, Mult16x16Q15(n, 6713))));
  const int16_t r2 = static_cast<int16_t>(Mult16x16Q15(r, r));
  const int16_t y = static_cast<int16_t>(
      celt_sub16(celt_add16(Mult16x16Q15(r2, n), r2), 16384) * 2);
  return celt_add16(
      r, Mult16x16Q15(
             r, Mult16x16Q15(y, celt_sub16(Mult16x16Q15(y, 12288), 16384))));
}

int32_t sqrt32(int32_t x) {
  static const int16_t kC[5] = {23175, 11561, -3011, 1699, -664};
  if (x == 0)
    return 0;
  if (x >= 1073741824)
    return 32767;
  const int k = (celt_ilog2(x) >> 1) - 7;
  x = celt_vshr32(x, 2 * k);
  const int16_t n = static_cast<int16_t>(x - 32768);
  const int32_t rt = celt_add16(
      kC[0],
      Mult16x16Q15(
          n,
          celt_add16(
              kC[1],
              Mult16x16Q15(
                  n, celt_add16(
                         kC[2],
                         Mult16x16Q15(
                             n, celt_add16(kC[3], Mult16x16Q15(n, kC[4]))))))));
  return celt_vshr32(rt, 7 - k);
}

namespace mathops {

int16_t CosPi2(int16_t x) {
  const int32_t x2 = Mult16x16P15(x, x);
  const int32_t inner =
      celt_sub16(32767, x2) +
      Mult16x16P15(x2, -7651 + Mult16x16P15(x2, 8277 + Mult16x16P15(-626, x2)));
  return celt_add16(1, inner < 32766 ? inner : 32766);
}

}  // namespace mathops

int16_t cos_norm16(int32_t x) {
  x &= 0x0001ffff;
  if (x > (1 << 16))
    x = (1 << 17) - x;
  if (x & 0x00007fff) {
    if (x < (1 << 15))
      return mathops::CosPi2(static_cast<int16_t>(x));
    return static_cast<int16_t>(
        -mathops::CosPi2(static_cast<int16_t>(65536 - x)));
  }
  if (x & 0x0000ffff)
    return 0;
  if (x & 0x0001ffff)
    return -32767;
  return 32767;
}

int32_t fraction_div32(int32_t a, int32_t b) {
  const int shift = celt_ilog2(b) - 29;
  a = celt_vshr32(a, shift);
  b = celt_vshr32(b, shift);
  const int16_t rcp = static_cast<int16_t>(
      celt_pshr32(reciprocal32(static_cast<int16_t>(celt_pshr32(b, 16))), 3));
  int32_t result = Mult16x32Q15(rcp, a);
  const int32_t rem = celt_pshr32(a, 2) - Mult32x32Q31(result, b);
  result = result + tarsi_fx::Shl(Mult16x32Q15(rcp, rem), 2);
  if (result >= 536870912)
    return 2147483647;
  if (result <= -536870912)
    return -2147483647;
  return tarsi_fx::Shl(result, 2);
}

unsigned int_sqrt32(uint32_t val) {
  // Bit-by-bit integer square root.
  unsigned g = 0;
  int bshift = (tarsi_fx::Ilog(val) - 1) >> 1;
  unsigned b = 1U << bshift;
  do {
    const uint32_t t = (((uint32_t)g << 1) + b) << bshift;
    if (t <= val) {
      g += b;
      val -= t;
    }
    b >>= 1;
    bshift--;
  } while (bshift >= 0);
  return g;
}

namespace mathops {

int32_t FracMul16(int32_t a, int32_t b) {
  return (16384 + static_cast<int32_t>(static_cast<int16_t>(a)) *
                      static_cast<int16_t>(b)) >>
         15;
}

}  // namespace mathops

int16_t bitexact_cos(int16_t x) {
  using mathops::FracMul16;
  const int16_t x2 =
      static_cast<int16_t>((4096 + static_cast<int32_t>(x) * x) >> 13);
  const int16_t y = static_cast<int16_t>(
      (32767 - x2) +
      FracMul16(x2, -7651 + FracMul16(x2, 8277 + FracMul16(-626, x2))));
  return static_cast<int16_t>(1 + y);
}

int bitexact_log2tan(int isin, int icos) {
  const int lc = tarsi_fx::Ilog(icos);
  const int ls = tarsi_fx::Ilog(isin);
  icos <<= 15 - lc;
  isin <<= 15 - ls;
  using mathops::FracMul16;
  return (ls - lc) * (1 << 11) +
         FracMul16(isin, FracMul16(isin, -2597) + 7932) -
         FracMul16(icos, FracMul16(icos, -2597) + 7932);
}
