// SSE4.1 forms of the whole-sample slots 12 to 17, of the luma
// motion-compensation slots 18 to 44, of the chroma slots 45 to 59 and of
// the weighted slots 61 to 81: 8 columns per
// step in 16-bit lanes for the filters over 8-bit samples (every sum fits:
// -6120 ... 22440), 8 columns per step as two sets of 32-bit lanes for the
// second stage over intermediate samples (pairs of rows multiplied and
// added in one step, exact in 32 bits). They write exactly the block
// (narrow tails stored in 4 or 2 sample pieces) and may read up to 8
// samples past a row's filter footprint, which the picture margins and the
// motion compensation's padded edge copies leave room for, and up to the
// end of a 64-element intermediate row.
#include <smmintrin.h>

#include <cstring>
#include <utility>

#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {
namespace mc_kernels_sse41_internal {

#define VC1_MC_SSE41 __attribute__((target("sse4.1")))

// Unaligned stores of the low 4 or 2 octets of a value.
inline void StoreLow32(void* d, int32_t v) {
  memcpy(d, &v, 4);
}
inline void StoreLow16(void* d, int32_t v) {
  const int16_t h = static_cast<int16_t>(v);
  memcpy(d, &h, 2);
}

// 8 samples widened to 16 bits.
VC1_MC_SSE41 inline __m128i Load8(const uint8_t* p) {
  return _mm_cvtepu8_epi16(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Stores the first n (even, up to 8) bytes of the low half of `b`.
VC1_MC_SSE41 inline void StoreBytesLow(uint8_t* d, __m128i b, int n) {
  if (n >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), b);
    return;
  }
  if (n >= 4) {
    StoreLow32(d, _mm_cvtsi128_si32(b));
    d += 4;
    n -= 4;
    b = _mm_srli_si128(b, 4);
  }
  if (n >= 2)
    StoreLow16(d, _mm_cvtsi128_si32(b));
}

// Stores the first n (even, up to 8) of 8 words packed to octets with
// unsigned saturation.
VC1_MC_SSE41 inline void StoreWords(uint8_t* d, __m128i words, int n) {
  StoreBytesLow(d, _mm_packus_epi16(words, words), n);
}

// Stores the first n (even, up to 8) 16-bit lanes.
VC1_MC_SSE41 inline void Store8x16(int16_t* d, __m128i v, int n) {
  if (n >= 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    return;
  }
  if (n >= 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    d += 4;
    n -= 4;
    v = _mm_srli_si128(v, 8);
  }
  if (n >= 2)
    StoreLow32(d, _mm_cvtsi128_si32(v));
}

// 8 first-stage luma sums at p (the output position) along `step`.
VC1_MC_SSE41 inline __m128i LumaSum8(const uint8_t* p,
                                     int32_t step,
                                     const __m128i* c) {
  __m128i acc = _mm_mullo_epi16(Load8(p - 3 * step), c[0]);
  for (int k = 1; k < 8; ++k)
    acc = _mm_add_epi16(acc, _mm_mullo_epi16(Load8(p + (k - 3) * step), c[k]));
  return acc;
}

// 8 second-stage luma sums (32-bit, columns 0-3 in *lo, 4-7 in *hi) at p
// over intermediate rows: rows k and k + 1 interleaved and multiplied by
// their two taps in one multiply-add.
VC1_MC_SSE41 inline void LumaSecondSums(const int16_t* p,
                                        int32_t step,
                                        const __m128i* pairs,
                                        __m128i* lo,
                                        __m128i* hi) {
  __m128i l = _mm_setzero_si128(), h = _mm_setzero_si128();
  for (int k = 0; k < 8; k += 2) {
    const __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (k - 3) * step));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (k - 2) * step));
    l = _mm_add_epi32(l,
                      _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[k / 2]));
    h = _mm_add_epi32(h,
                      _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairs[k / 2]));
  }
  *lo = l;
  *hi = h;
}

VC1_MC_SSE41 inline void LumaTaps16(__m128i* c, int f) {
  for (int k = 0; k < 8; ++k)
    c[k] = _mm_set1_epi16(luma_filter_coeffs[f - 1][k]);
}

// Pairs of taps (k, k + 1) for the multiply-add over interleaved rows.
VC1_MC_SSE41 inline __m128i TapPair(int16_t first, int16_t second) {
  return _mm_set1_epi32(static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint16_t>(first)) |
      (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16)));
}

VC1_MC_SSE41 inline void LumaTapPairs(__m128i* pairs, int f) {
  const int16_t* c = luma_filter_coeffs[f - 1];
  for (int k = 0; k < 4; ++k)
    pairs[k] = TapPair(c[2 * k], c[2 * k + 1]);
}

template <int F, bool kVertical>
VC1_MC_SSE41 void UniLuma(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h) {
  __m128i c[8];
  LumaTaps16(c, F);
  const __m128i round = _mm_set1_epi16(32);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      // (S + 32) >> 6 in 16 bits: S + 32 stays below 32767.
      const __m128i s = LumaSum8(src + x, kVertical ? ss : 1, c);
      StoreWords(dst + x, _mm_srai_epi16(_mm_add_epi16(s, round), 6), w - x);
    }
}

template <int F, bool kVertical>
VC1_MC_SSE41 void BiLuma(uint8_t* dst,
                         int32_t ds,
                         const uint8_t* src,
                         int32_t ss,
                         const int16_t* tmp,
                         int32_t ts,
                         int32_t w,
                         int32_t h) {
  __m128i c[8];
  LumaTaps16(c, F);
  const __m128i round = _mm_set1_epi16(64);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; x += 8) {
      const __m128i s = LumaSum8(src + x, kVertical ? ss : 1, c);
      const __m128i t =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(tmp + x));
      // Saturation only touches sums whose sample clips to 255 anyway.
      const __m128i v = _mm_adds_epi16(_mm_adds_epi16(s, t), round);
      StoreWords(dst + x, _mm_srai_epi16(v, 7), w - x);
    }
}

template <int F, bool kVertical>
VC1_MC_SSE41 void LumaToIntermediate(int16_t* dst,
                                     int32_t ds,
                                     const uint8_t* src,
                                     int32_t ss,
                                     int32_t w,
                                     int32_t h) {
  __m128i c[8];
  LumaTaps16(c, F);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      Store8x16(dst + x, LumaSum8(src + x, kVertical ? ss : 1, c), w - x);
}

// The second stage shifted by 6 and saturated to 16 bits, for 8 columns.
VC1_MC_SSE41 inline __m128i SecondStage(const int16_t* p,
                                        int32_t ss,
                                        const __m128i* pairs) {
  __m128i lo, hi;
  LumaSecondSums(p, ss, pairs, &lo, &hi);
  return _mm_packs_epi32(_mm_srai_epi32(lo, 6), _mm_srai_epi32(hi, 6));
}

template <int F>
VC1_MC_SSE41 void UniLumaHv(uint8_t* dst,
                            int32_t ds,
                            const int16_t* src,
                            int32_t ss,
                            int32_t w,
                            int32_t h) {
  __m128i pairs[4];
  LumaTapPairs(pairs, F);
  const __m128i round = _mm_set1_epi32(32);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      // ((s >> 6) + 32) >> 6 in 32 bits, then the clip by saturation.
      __m128i lo, hi;
      LumaSecondSums(src + x, ss, pairs, &lo, &hi);
      lo = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(lo, 6), round), 6);
      hi = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(hi, 6), round), 6);
      StoreWords(dst + x, _mm_packs_epi32(lo, hi), w - x);
    }
}

template <int F>
VC1_MC_SSE41 void LumaHvToIntermediate(int16_t* dst,
                                       int32_t ds,
                                       const int16_t* src,
                                       int32_t ss,
                                       int32_t w,
                                       int32_t h) {
  __m128i pairs[4];
  LumaTapPairs(pairs, F);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      Store8x16(dst + x, SecondStage(src + x, ss, pairs), w - x);
}

template <int F>
VC1_MC_SSE41 void LumaHvBi(uint8_t* dst,
                           int32_t ds,
                           const int16_t* src,
                           int32_t ss,
                           const int16_t* other,
                           int32_t os,
                           int32_t w,
                           int32_t h) {
  __m128i pairs[4];
  LumaTapPairs(pairs, F);
  const __m128i round = _mm_set1_epi16(64);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, other += os)
    for (int x = 0; x < w; x += 8) {
      const __m128i o =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + x));
      const __m128i v = _mm_adds_epi16(
          _mm_adds_epi16(SecondStage(src + x, ss, pairs), o), round);
      StoreWords(dst + x, _mm_srai_epi16(v, 7), w - x);
    }
}

VC1_MC_SSE41 void UniCopy(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss) {
    int x = 0;
    for (; x + 16 <= w; x += 16)
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dst + x),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
    for (; x < w; x += 8)
      StoreBytesLow(dst + x,
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)),
                    w - x);
  }
}

VC1_MC_SSE41 void CopyToIntermediate(int16_t* dst,
                                     int32_t ds,
                                     const uint8_t* src,
                                     int32_t ss,
                                     int32_t w,
                                     int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      Store8x16(dst + x, _mm_slli_epi16(Load8(src + x), 6), w - x);
}

VC1_MC_SSE41 void BiCopy(uint8_t* dst,
                         int32_t ds,
                         const uint8_t* src,
                         int32_t ss,
                         const int16_t* tmp,
                         int32_t ts,
                         int32_t w,
                         int32_t h) {
  const __m128i round = _mm_set1_epi16(64);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; x += 8) {
      const __m128i t =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(tmp + x));
      // Saturation only touches sums whose sample clips to 255 anyway.
      const __m128i v = _mm_adds_epi16(
          _mm_adds_epi16(_mm_slli_epi16(Load8(src + x), 6), t), round);
      StoreWords(dst + x, _mm_srai_epi16(v, 7), w - x);
    }
}

VC1_MC_SSE41 void BiAverageCopy(uint8_t* dst,
                                int32_t ds,
                                const uint8_t* src0,
                                int32_t s0,
                                const uint8_t* src1,
                                int32_t s1,
                                int32_t w,
                                int32_t h) {
  // ((a << 6) + (b << 6) + 64) >> 7 is the rounded average of the two
  // samples, which the octet average gives directly.
  for (int y = 0; y < h; ++y, dst += ds, src0 += s0, src1 += s1) {
    int x = 0;
    for (; x + 16 <= w; x += 16)
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dst + x),
          _mm_avg_epu8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src0 + x)),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src1 + x))));
    for (; x < w; x += 8)
      StoreBytesLow(
          dst + x,
          _mm_avg_epu8(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src0 + x)),
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src1 + x))),
          w - x);
  }
}

// 8 chroma first-stage sums at p along `step` (taps at -1 .. 2); every sum
// fits 16 bits (-2040 ... 18870).
VC1_MC_SSE41 inline __m128i ChromaSum8(const uint8_t* p,
                                       int32_t step,
                                       const __m128i* c) {
  __m128i acc = _mm_mullo_epi16(Load8(p - step), c[0]);
  for (int k = 1; k < 4; ++k)
    acc = _mm_add_epi16(acc, _mm_mullo_epi16(Load8(p + (k - 1) * step), c[k]));
  return acc;
}

VC1_MC_SSE41 inline void ChromaTaps16(__m128i* c, const int16_t* coeffs) {
  for (int k = 0; k < 4; ++k)
    c[k] = _mm_set1_epi16(coeffs[k]);
}

template <bool kVertical>
VC1_MC_SSE41 void UniChroma(uint8_t* dst,
                            int32_t ds,
                            const uint8_t* src,
                            int32_t ss,
                            int32_t w,
                            int32_t h,
                            int32_t frac) {
  __m128i c[4];
  ChromaTaps16(c, chroma_filter_coeffs[frac - 1]);
  const __m128i round = _mm_set1_epi16(32);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      const __m128i v = ChromaSum8(src + x, kVertical ? ss : 1, c);
      StoreWords(dst + x, _mm_srai_epi16(_mm_add_epi16(v, round), 6), w - x);
    }
}

template <bool kVertical>
VC1_MC_SSE41 void ChromaToIntermediate(int16_t* dst,
                                       int32_t ds,
                                       const uint8_t* src,
                                       int32_t ss,
                                       int32_t w,
                                       int32_t h,
                                       const int16_t* coeffs) {
  __m128i c[4];
  ChromaTaps16(c, coeffs);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      Store8x16(dst + x, ChromaSum8(src + x, kVertical ? ss : 1, c), w - x);
}

// Two sets of 4 signed 32-bit values clipped to 0..255 (two saturating
// packs), in the low 8 octets.
VC1_MC_SSE41 inline __m128i PackClip8(__m128i lo, __m128i hi) {
  const __m128i w = _mm_packs_epi32(lo, hi);
  return _mm_packus_epi16(w, w);
}

// Horizontal chroma first stage of a two-dimensional prediction: rows -1
// to h + 1 of the block into `m` (64 elements a row, row -1 first), 8
// columns per step (whole steps: the rows are 64 wide and w is at most 64).
VC1_MC_SSE41 void ChromaFirstStage(int16_t* m,
                                   const uint8_t* src,
                                   int32_t ss,
                                   int32_t w,
                                   int32_t h,
                                   int32_t fx) {
  __m128i c[4];
  ChromaTaps16(c, chroma_filter_coeffs[fx - 1]);
  for (int y = 0; y < h + 3; ++y)
    for (int x = 0; x < w; x += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(m + y * 64 + x),
                       ChromaSum8(src + (y - 1) * ss + x, 1, c));
}

// Chroma prediction of one reference at 14-bit precision, 8 columns at
// (x, y) as 32-bit values (columns 0-3 in *lo, 4-7 in *hi), by class: 0
// whole, 1 horizontal, 2 vertical, 3 both (from the first stage `m`).
template <int kClass>
VC1_MC_SSE41 inline void ChromaPredict8(const uint8_t* src,
                                        int32_t ss,
                                        const int16_t* m,
                                        int x,
                                        int y,
                                        int32_t fx,
                                        int32_t fy,
                                        __m128i* lo,
                                        __m128i* hi) {
  if (kClass == 3) {
    const int16_t* c = chroma_filter_coeffs[fy - 1];
    const __m128i p01 = TapPair(c[0], c[1]), p23 = TapPair(c[2], c[3]);
    const int16_t* p = m + y * 64 + x;  // row y - 1 of the block
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i r1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64));
    const __m128i r2 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 128));
    const __m128i r3 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 192));
    const __m128i l =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), p01),
                      _mm_madd_epi16(_mm_unpacklo_epi16(r2, r3), p23));
    const __m128i h =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), p01),
                      _mm_madd_epi16(_mm_unpackhi_epi16(r2, r3), p23));
    *lo = _mm_srai_epi32(l, 6);
    *hi = _mm_srai_epi32(h, 6);
    return;
  }
  __m128i v;
  if (kClass == 0) {
    v = _mm_slli_epi16(Load8(src + y * ss + x), 6);
  } else {
    __m128i c[4];
    ChromaTaps16(c, chroma_filter_coeffs[(kClass == 1 ? fx : fy) - 1]);
    v = ChromaSum8(src + y * ss + x, kClass == 1 ? 1 : ss, c);
  }
  *lo = _mm_cvtepi16_epi32(v);
  *hi = _mm_cvtepi16_epi32(_mm_srli_si128(v, 8));
}

VC1_MC_SSE41 void UniChromaHv(uint8_t* dst,
                              int32_t ds,
                              const uint8_t* src,
                              int32_t ss,
                              int32_t w,
                              int32_t h,
                              int32_t fx,
                              int32_t fy) {
  if (w <= 0 || h <= 0)
    return;
  alignas(16) int16_t m[(64 + 3) * 64];
  ChromaFirstStage(m, src, ss, w, h, fx);
  const __m128i round = _mm_set1_epi32(32);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; x += 8) {
      __m128i lo, hi;
      ChromaPredict8<3>(src, ss, m, x, y, fx, fy, &lo, &hi);
      lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 6);
      hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 6);
      StoreBytesLow(dst + x, PackClip8(lo, hi), w - x);
    }
}

template <int kClassA, int kClassB>
VC1_MC_SSE41 void BiChroma(uint8_t* dst,
                           int32_t ds,
                           const uint8_t* src_a,
                           int32_t sa,
                           const uint8_t* src_b,
                           int32_t sb,
                           int32_t w,
                           int32_t h,
                           int32_t fxa,
                           int32_t fya,
                           int32_t fxb,
                           int32_t fyb) {
  if (w <= 0 || h <= 0)
    return;
  alignas(16) int16_t ma[kClassA == 3 ? (64 + 3) * 64 : 1];
  alignas(16) int16_t mb[kClassB == 3 ? (64 + 3) * 64 : 1];
  if (kClassA == 3)
    ChromaFirstStage(ma, src_a, sa, w, h, fxa);
  if (kClassB == 3)
    ChromaFirstStage(mb, src_b, sb, w, h, fxb);
  const __m128i round = _mm_set1_epi32(64);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; x += 8) {
      __m128i alo, ahi, blo, bhi;
      ChromaPredict8<kClassA>(src_a, sa, ma, x, y, fxa, fya, &alo, &ahi);
      ChromaPredict8<kClassB>(src_b, sb, mb, x, y, fxb, fyb, &blo, &bhi);
      const __m128i lo =
          _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(alo, blo), round), 7);
      const __m128i hi =
          _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(ahi, bhi), round), 7);
      StoreBytesLow(dst + x, PackClip8(lo, hi), w - x);
    }
}

// Two whole-sample chroma references: the rounded average of the samples.
VC1_MC_SSE41 void BiChromaWhole(uint8_t* dst,
                                int32_t ds,
                                const uint8_t* src_a,
                                int32_t sa,
                                const uint8_t* src_b,
                                int32_t sb,
                                int32_t w,
                                int32_t h,
                                int32_t /*fxa*/,
                                int32_t /*fya*/,
                                int32_t /*fxb*/,
                                int32_t /*fyb*/) {
  BiAverageCopy(dst, ds, src_a, sa, src_b, sb, w, h);
}

// Explicit weighting of one reference for 8 predictions at 14-bit
// precision (32-bit lanes): ((p * weight + round) >> (d + 6)) + offset,
// clipped to 0..255. The product stays within 23 bits.
struct WeightUniParams {
  __m128i weight;
  __m128i round;
  __m128i offset;
  __m128i shift;
};

VC1_MC_SSE41 inline WeightUniParams MakeWeightUni(int32_t weight,
                                                  int32_t offset,
                                                  int32_t log2_denom) {
  const int32_t log2wd = log2_denom + 6;
  return {_mm_set1_epi32(weight), _mm_set1_epi32(1 << (log2wd - 1)),
          _mm_set1_epi32(offset), _mm_cvtsi32_si128(log2wd)};
}

VC1_MC_SSE41 inline __m128i Weight4(__m128i p, const WeightUniParams& k) {
  const __m128i v = _mm_add_epi32(_mm_mullo_epi32(p, k.weight), k.round);
  return _mm_add_epi32(_mm_sra_epi32(v, k.shift), k.offset);
}

// Weights 8 predictions given as two sets of 32-bit values and stores the
// first n (even) of them.
VC1_MC_SSE41 inline void StoreWeighted8(uint8_t* d,
                                        __m128i lo,
                                        __m128i hi,
                                        const WeightUniParams& k,
                                        int n) {
  StoreBytesLow(d, PackClip8(Weight4(lo, k), Weight4(hi, k)), n);
}

// Weights 8 first-stage sums (16-bit) and stores the first n (even).
VC1_MC_SSE41 inline void StoreWeightedWords(uint8_t* d,
                                            __m128i s,
                                            const WeightUniParams& k,
                                            int n) {
  StoreWeighted8(d, _mm_cvtepi16_epi32(s),
                 _mm_cvtepi16_epi32(_mm_srli_si128(s, 8)), k, n);
}

VC1_MC_SSE41 void WeightedUniCopy(uint8_t* dst,
                                  int32_t ds,
                                  const uint8_t* src,
                                  int32_t ss,
                                  int32_t w,
                                  int32_t h,
                                  int32_t weight,
                                  int32_t offset,
                                  int32_t log2_denom) {
  // s << 6 (at most 16320) paired with 1 and the weight (-128 ... 255)
  // paired with the rounding (at most 4096) give the sum in one
  // multiply-add of 16-bit pairs.
  const int32_t log2wd = log2_denom + 6;
  const __m128i ov = _mm_set1_epi32(offset);
  const __m128i shift = _mm_cvtsi32_si128(log2wd);
  const __m128i pair = TapPair(static_cast<int16_t>(weight),
                               static_cast<int16_t>(1 << (log2wd - 1)));
  const __m128i ones = _mm_set1_epi16(1);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      const __m128i p = _mm_slli_epi16(Load8(src + x), 6);
      __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(p, ones), pair);
      __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(p, ones), pair);
      lo = _mm_add_epi32(_mm_sra_epi32(lo, shift), ov);
      hi = _mm_add_epi32(_mm_sra_epi32(hi, shift), ov);
      StoreBytesLow(dst + x, PackClip8(lo, hi), w - x);
    }
}

template <int F, bool kVertical>
VC1_MC_SSE41 void WeightedUniLuma(uint8_t* dst,
                                  int32_t ds,
                                  const uint8_t* src,
                                  int32_t ss,
                                  int32_t w,
                                  int32_t h,
                                  int32_t weight,
                                  int32_t offset,
                                  int32_t log2_denom) {
  __m128i c[8];
  LumaTaps16(c, F);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      StoreWeightedWords(dst + x, LumaSum8(src + x, kVertical ? ss : 1, c), k,
                         w - x);
}

template <int F>
VC1_MC_SSE41 void WeightedUniLumaHv(uint8_t* dst,
                                    int32_t ds,
                                    const int16_t* src,
                                    int32_t ss,
                                    int32_t w,
                                    int32_t h,
                                    int32_t weight,
                                    int32_t offset,
                                    int32_t log2_denom) {
  __m128i pairs[4];
  LumaTapPairs(pairs, F);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      __m128i lo, hi;
      LumaSecondSums(src + x, ss, pairs, &lo, &hi);
      StoreWeighted8(dst + x, _mm_srai_epi32(lo, 6), _mm_srai_epi32(hi, 6), k,
                     w - x);
    }
}

template <bool kVertical>
VC1_MC_SSE41 void WeightedUniChroma(uint8_t* dst,
                                    int32_t ds,
                                    const uint8_t* src,
                                    int32_t ss,
                                    int32_t w,
                                    int32_t h,
                                    int32_t frac,
                                    int32_t weight,
                                    int32_t offset,
                                    int32_t log2_denom) {
  __m128i c[4];
  ChromaTaps16(c, chroma_filter_coeffs[frac - 1]);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      StoreWeightedWords(dst + x, ChromaSum8(src + x, kVertical ? ss : 1, c), k,
                         w - x);
}

VC1_MC_SSE41 void WeightedUniChromaHv(uint8_t* dst,
                                      int32_t ds,
                                      const uint8_t* src,
                                      int32_t ss,
                                      int32_t w,
                                      int32_t h,
                                      int32_t fx,
                                      int32_t fy,
                                      int32_t weight,
                                      int32_t offset,
                                      int32_t log2_denom) {
  if (w <= 0 || h <= 0)
    return;
  alignas(16) int16_t m[(64 + 3) * 64];
  ChromaFirstStage(m, src, ss, w, h, fx);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; x += 8) {
      __m128i lo, hi;
      ChromaPredict8<3>(src, ss, m, x, y, fx, fy, &lo, &hi);
      StoreWeighted8(dst + x, lo, hi, k, w - x);
    }
}

// Explicit weighting of two predictions: (p0 * w0 + p1 * w1 +
// ((o0 + o1 + 1) << (d + 6))) >> (d + 7), clipped to 0..255.
struct WeightBiParams {
  __m128i weights;  // w0 and w1 as a 16-bit pair, for the multiply-add
  __m128i w0;
  __m128i w1;
  __m128i offset;
  __m128i shift;
};

VC1_MC_SSE41 inline WeightBiParams MakeWeightBi(int32_t w0,
                                                int32_t o0,
                                                int32_t w1,
                                                int32_t o1,
                                                int32_t log2_denom) {
  const int32_t log2wd = log2_denom + 6;
  return {TapPair(static_cast<int16_t>(w0), static_cast<int16_t>(w1)),
          _mm_set1_epi32(w0), _mm_set1_epi32(w1),
          _mm_set1_epi32((o0 + o1 + 1) * (1 << log2wd)),
          _mm_cvtsi32_si128(log2wd + 1)};
}

// 8 predictions of list 0 (16-bit, at p0) and 8 of list 1 (16-bit words
// in `p1`): the products summed in one multiply-add of interleaved pairs
// (weights -128 ... 255, so every sum fits 32 bits).
VC1_MC_SSE41 inline __m128i WeightBiWords(const int16_t* p0,
                                          __m128i p1,
                                          const WeightBiParams& k) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0));
  __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, p1), k.weights);
  __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, p1), k.weights);
  lo = _mm_sra_epi32(_mm_add_epi32(lo, k.offset), k.shift);
  hi = _mm_sra_epi32(_mm_add_epi32(hi, k.offset), k.shift);
  return PackClip8(lo, hi);
}

// The same with list 1's predictions as two sets of 32-bit values.
VC1_MC_SSE41 inline __m128i WeightBi32(const int16_t* p0,
                                       __m128i p1_lo,
                                       __m128i p1_hi,
                                       const WeightBiParams& k) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0));
  __m128i lo = _mm_add_epi32(_mm_mullo_epi32(_mm_cvtepi16_epi32(a), k.w0),
                             _mm_mullo_epi32(p1_lo, k.w1));
  __m128i hi = _mm_add_epi32(
      _mm_mullo_epi32(_mm_cvtepi16_epi32(_mm_srli_si128(a, 8)), k.w0),
      _mm_mullo_epi32(p1_hi, k.w1));
  lo = _mm_sra_epi32(_mm_add_epi32(lo, k.offset), k.shift);
  hi = _mm_sra_epi32(_mm_add_epi32(hi, k.offset), k.shift);
  return PackClip8(lo, hi);
}

VC1_MC_SSE41 void WeightedBiCopy(uint8_t* dst,
                                 int32_t ds,
                                 const uint8_t* src,
                                 int32_t ss,
                                 const int16_t* tmp,
                                 int32_t ts,
                                 int32_t w,
                                 int32_t h,
                                 int32_t w0,
                                 int32_t o0,
                                 int32_t w1,
                                 int32_t o1,
                                 int32_t log2_denom) {
  const WeightBiParams k = MakeWeightBi(w0, o0, w1, o1, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; x += 8)
      StoreBytesLow(
          dst + x, WeightBiWords(tmp + x, _mm_slli_epi16(Load8(src + x), 6), k),
          w - x);
}

// One-dimensional filtering of list 1 (8 or 4 taps, 16-bit sums) weighted
// with list 0's prediction.
template <int TAPS, bool kVertical>
VC1_MC_SSE41 void WeightedBi(uint8_t* dst,
                             int32_t ds,
                             const uint8_t* src,
                             int32_t ss,
                             const int16_t* pred0,
                             int32_t ps,
                             int32_t w,
                             int32_t h,
                             int32_t w0,
                             int32_t o0,
                             int32_t w1,
                             int32_t o1,
                             int32_t log2_denom,
                             const int16_t* coeffs) {
  __m128i c[TAPS];
  for (int t = 0; t < TAPS; ++t)
    c[t] = _mm_set1_epi16(coeffs[t]);
  const WeightBiParams k = MakeWeightBi(w0, o0, w1, o1, log2_denom);
  const int32_t step = kVertical ? ss : 1;
  for (int y = 0; y < h; ++y, dst += ds, src += ss, pred0 += ps)
    for (int x = 0; x < w; x += 8) {
      __m128i s;
      if constexpr (TAPS == 8)
        s = LumaSum8(src + x, step, c);
      else
        s = ChromaSum8(src + x, step, c);
      StoreBytesLow(dst + x, WeightBiWords(pred0 + x, s, k), w - x);
    }
}

// The second stage over list 1's first-stage rows (8 or 4 taps, rows
// from 3 or 1 above), shifted by 6 in 32 bits, weighted with list 0.
template <int TAPS>
VC1_MC_SSE41 void WeightedBiHv(uint8_t* dst,
                               int32_t ds,
                               const int16_t* src,
                               int32_t ss,
                               const int16_t* pred0,
                               int32_t ps,
                               int32_t w,
                               int32_t h,
                               int32_t w0,
                               int32_t o0,
                               int32_t w1,
                               int32_t o1,
                               int32_t log2_denom,
                               const int16_t* coeffs) {
  constexpr int kBefore = TAPS / 2 - 1;
  __m128i pairs[TAPS / 2];
  for (int t = 0; t < TAPS / 2; ++t)
    pairs[t] = TapPair(coeffs[2 * t], coeffs[2 * t + 1]);
  const WeightBiParams k = MakeWeightBi(w0, o0, w1, o1, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, pred0 += ps)
    for (int x = 0; x < w; x += 8) {
      __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
      const int16_t* p = src + x;
      for (int t = 0; t < TAPS; t += 2) {
        const __m128i a = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(p + (t - kBefore) * ss));
        const __m128i b = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(p + (t + 1 - kBefore) * ss));
        lo = _mm_add_epi32(
            lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[t / 2]));
        hi = _mm_add_epi32(
            hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairs[t / 2]));
      }
      StoreBytesLow(dst + x,
                    WeightBi32(pred0 + x, _mm_srai_epi32(lo, 6),
                               _mm_srai_epi32(hi, 6), k),
                    w - x);
    }
}

#undef VC1_MC_SSE41

}  // namespace mc_kernels_sse41_internal

namespace mks = mc_kernels_sse41_internal;

void bi_chroma_sse41(uint8_t* dst,
                     int32_t ds,
                     const uint8_t* src_a,
                     int32_t sa,
                     const uint8_t* src_b,
                     int32_t sb,
                     int32_t w,
                     int32_t h,
                     int32_t fxa,
                     int32_t fya,
                     int32_t fxb,
                     int32_t fyb) {
  // A fraction of 0 leaves its direction unfiltered, so the classes follow
  // from the four fractions; the sum is symmetric, so the reference of the
  // higher class goes first and one form per class pair serves.
  int class_a = (fxa > 0) + 2 * (fya > 0);
  int class_b = (fxb > 0) + 2 * (fyb > 0);
  if (class_a < class_b) {
    std::swap(src_a, src_b);
    std::swap(sa, sb);
    std::swap(fxa, fxb);
    std::swap(fya, fyb);
    std::swap(class_a, class_b);
  }
  using Form =
      void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*,
               int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  static const Form kForms[4][4] = {
      {&mks::BiChromaWhole, nullptr, nullptr, nullptr},
      {&mks::BiChroma<1, 0>, &mks::BiChroma<1, 1>, nullptr, nullptr},
      {&mks::BiChroma<2, 0>, &mks::BiChroma<2, 1>, &mks::BiChroma<2, 2>,
       nullptr},
      {&mks::BiChroma<3, 0>, &mks::BiChroma<3, 1>, &mks::BiChroma<3, 2>,
       &mks::BiChroma<3, 3>}};
  kForms[class_a][class_b](dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb,
                           fyb);
}

void mc_kernels_install_sse41(MainKernelTable* t) {
  t->weighted_bi_copy = &mks::WeightedBiCopy;
  t->weighted_bi_luma_h = &mks::WeightedBi<8, false>;
  t->weighted_bi_luma_v = &mks::WeightedBi<8, true>;
  t->weighted_bi_luma_hv = &mks::WeightedBiHv<8>;
  for (int i = 0; i < 2; ++i) {
    t->weighted_bi_chroma_h[i] = &mks::WeightedBi<4, false>;
    t->weighted_bi_chroma_v[i] = &mks::WeightedBi<4, true>;
    t->weighted_bi_chroma_hv[i] = &mks::WeightedBiHv<4>;
  }
  t->uni_copy = &mks::UniCopy;
  t->weighted_uni_copy = &mks::WeightedUniCopy;
  t->uni_chroma_hv = &mks::UniChromaHv;
  t->bi_chroma[0] = &mks::BiChromaWhole;
  for (int i = 1; i < 10; ++i)
    t->bi_chroma[i] = &bi_chroma_sse41;
  t->copy_to_intermediate = &mks::CopyToIntermediate;
  t->bi_copy = &mks::BiCopy;
  t->bi_average_copy = &mks::BiAverageCopy;
  t->uni_chroma_h = &mks::UniChroma<false>;
  t->uni_chroma_v = &mks::UniChroma<true>;
  t->chroma_h_to_intermediate = &mks::ChromaToIntermediate<false>;
  t->chroma_v_to_intermediate = &mks::ChromaToIntermediate<true>;
  t->uni_luma_h[0] = &mks::UniLuma<1, false>;
  t->uni_luma_h[1] = &mks::UniLuma<2, false>;
  t->uni_luma_h[2] = &mks::UniLuma<3, false>;
  t->uni_luma_v[0] = &mks::UniLuma<1, true>;
  t->uni_luma_v[1] = &mks::UniLuma<2, true>;
  t->uni_luma_v[2] = &mks::UniLuma<3, true>;
  t->bi_luma_h[0] = &mks::BiLuma<1, false>;
  t->bi_luma_h[1] = &mks::BiLuma<2, false>;
  t->bi_luma_h[2] = &mks::BiLuma<3, false>;
  t->bi_luma_v[0] = &mks::BiLuma<1, true>;
  t->bi_luma_v[1] = &mks::BiLuma<2, true>;
  t->bi_luma_v[2] = &mks::BiLuma<3, true>;
  t->luma_h_to_intermediate[0] = &mks::LumaToIntermediate<1, false>;
  t->luma_h_to_intermediate[1] = &mks::LumaToIntermediate<2, false>;
  t->luma_h_to_intermediate[2] = &mks::LumaToIntermediate<3, false>;
  t->luma_v_to_intermediate[0] = &mks::LumaToIntermediate<1, true>;
  t->luma_v_to_intermediate[1] = &mks::LumaToIntermediate<2, true>;
  t->luma_v_to_intermediate[2] = &mks::LumaToIntermediate<3, true>;
  t->uni_luma_hv[0] = &mks::UniLumaHv<1>;
  t->uni_luma_hv[1] = &mks::UniLumaHv<2>;
  t->uni_luma_hv[2] = &mks::UniLumaHv<3>;
  t->luma_hv_to_intermediate[0] = &mks::LumaHvToIntermediate<1>;
  t->luma_hv_to_intermediate[1] = &mks::LumaHvToIntermediate<2>;
  t->luma_hv_to_intermediate[2] = &mks::LumaHvToIntermediate<3>;
  t->luma_hv_bi[0] = &mks::LumaHvBi<1>;
  t->luma_hv_bi[1] = &mks::LumaHvBi<2>;
  t->luma_hv_bi[2] = &mks::LumaHvBi<3>;
  t->weighted_uni_luma_h[0] = &mks::WeightedUniLuma<1, false>;
  t->weighted_uni_luma_h[1] = &mks::WeightedUniLuma<2, false>;
  t->weighted_uni_luma_h[2] = &mks::WeightedUniLuma<3, false>;
  t->weighted_uni_luma_v[0] = &mks::WeightedUniLuma<1, true>;
  t->weighted_uni_luma_v[1] = &mks::WeightedUniLuma<2, true>;
  t->weighted_uni_luma_v[2] = &mks::WeightedUniLuma<3, true>;
  t->weighted_uni_chroma_h = &mks::WeightedUniChroma<false>;
  t->weighted_uni_chroma_v = &mks::WeightedUniChroma<true>;
  t->weighted_uni_chroma_hv = &mks::WeightedUniChromaHv;
  t->weighted_uni_luma_hv[0] = &mks::WeightedUniLumaHv<1>;
  t->weighted_uni_luma_hv[1] = &mks::WeightedUniLumaHv<2>;
  t->weighted_uni_luma_hv[2] = &mks::WeightedUniLumaHv<3>;
}

}  // namespace vexovc1
