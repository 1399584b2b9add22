// AVX2 forms of the whole-sample slots 12 to 15 and 17, of the luma
// motion-compensation slots 18 to 44, of the chroma slots 45 to 59 and of
// the weighted uni-prediction slots 61 to 69 and 76 to 78:
// 16 columns
// per step in 16-bit lanes for the filters over 8-bit samples (every sum
// fits: -6120 ... 22440), 8 columns per step in 32-bit lanes for the
// second stage over intermediate samples. They write exactly the block
// (narrow tails stored in 8 or 4 sample pieces) and may read up to 16
// samples past a row's filter footprint, which the picture margins and the
// motion compensation's padded edge copies leave room for, and up to the
// end of a 64-element intermediate row.
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {
namespace mc_kernels_avx2_internal {

#define VC1_MC_AVX2 __attribute__((target("avx2")))

// Unaligned stores of the low 4 or 2 octets of a value.
inline void StoreU32(void* d, int32_t v) {
  memcpy(d, &v, 4);
}
inline void StoreU16(void* d, int32_t v) {
  const int16_t h = static_cast<int16_t>(v);
  memcpy(d, &h, 2);
}

VC1_MC_AVX2 inline __m256i Load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 16 first-stage sums at p (the output position) along `step`.
VC1_MC_AVX2 inline __m256i Sum16(const uint8_t* p,
                                 int32_t step,
                                 const __m256i* c) {
  __m256i acc = _mm256_setzero_si256();
  for (int k = 0; k < 8; ++k)
    acc = _mm256_add_epi16(
        acc, _mm256_mullo_epi16(Load16(p + (k - 3) * step), c[k]));
  return acc;
}

// 8 second-stage sums (32-bit) at p over intermediate rows.
VC1_MC_AVX2 inline __m256i Sum8(const int16_t* p,
                                int32_t step,
                                const __m256i* c) {
  __m256i acc = _mm256_setzero_si256();
  for (int k = 0; k < 8; ++k) {
    const __m256i t = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (k - 3) * step)));
    acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(t, c[k]));
  }
  return acc;
}

// Stores the first n (even, up to 16) 16-bit lanes.
VC1_MC_AVX2 inline void Store16(int16_t* d, __m256i v, int n) {
  if (n >= 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
    return;
  }
  __m128i lo = _mm256_castsi256_si128(v);
  if (n >= 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
    d += 8;
    n -= 8;
    lo = _mm256_extracti128_si256(v, 1);
  }
  if (n >= 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), lo);
    d += 4;
    n -= 4;
    lo = _mm_srli_si128(lo, 8);
  }
  if (n >= 2)
    StoreU32(d, _mm_cvtsi128_si32(lo));
}

// Stores the first n (even, up to 16) bytes of 16 words
// packed with unsigned saturation.
VC1_MC_AVX2 inline void StoreBytes(uint8_t* d, __m256i v, int n) {
  const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(v),
                                          _mm256_extracti128_si256(v, 1));
  if (n >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packed);
    return;
  }
  __m128i p = packed;
  if (n >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), p);
    d += 8;
    n -= 8;
    p = _mm_srli_si128(p, 8);
  }
  if (n >= 4) {
    StoreU32(d, _mm_cvtsi128_si32(p));
    d += 4;
    n -= 4;
    p = _mm_srli_si128(p, 4);
  }
  if (n >= 2)
    StoreU16(d, _mm_cvtsi128_si32(p));
}

// Stores the first n (even, up to 8) bytes of the low half of `b`.
VC1_MC_AVX2 inline void StoreBytesLow(uint8_t* d, __m128i b, int n) {
  if (n >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), b);
    return;
  }
  if (n >= 4) {
    StoreU32(d, _mm_cvtsi128_si32(b));
    d += 4;
    n -= 4;
    b = _mm_srli_si128(b, 4);
  }
  if (n >= 2)
    StoreU16(d, _mm_cvtsi128_si32(b));
}

VC1_MC_AVX2 inline void Taps16(__m256i* c, int f) {
  for (int k = 0; k < 8; ++k)
    c[k] = _mm256_set1_epi16(luma_filter_coeffs[f - 1][k]);
}

VC1_MC_AVX2 inline void Taps32(__m256i* c, int f) {
  for (int k = 0; k < 8; ++k)
    c[k] = _mm256_set1_epi32(luma_filter_coeffs[f - 1][k]);
}

template <int F, bool kVertical>
VC1_MC_AVX2 void UniLuma(uint8_t* dst,
                         int32_t ds,
                         const uint8_t* src,
                         int32_t ss,
                         int32_t w,
                         int32_t h) {
  __m256i c[8];
  Taps16(c, F);
  const __m256i round = _mm256_set1_epi16(32);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16) {
      // (S + 32) >> 6 in 16 bits: S + 32 stays below 32767.
      const __m256i s = Sum16(src + x, kVertical ? ss : 1, c);
      StoreBytes(dst + x, _mm256_srai_epi16(_mm256_add_epi16(s, round), 6),
                 w - x);
    }
}

template <int F, bool kVertical>
VC1_MC_AVX2 void BiLuma(uint8_t* dst,
                        int32_t ds,
                        const uint8_t* src,
                        int32_t ss,
                        const int16_t* tmp,
                        int32_t ts,
                        int32_t w,
                        int32_t h) {
  __m256i c[8];
  Taps16(c, F);
  const __m256i round = _mm256_set1_epi16(64);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; x += 16) {
      const __m256i s = Sum16(src + x, kVertical ? ss : 1, c);
      const __m256i t =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tmp + x));
      // Saturation only touches sums whose sample clips to 255 anyway.
      const __m256i v = _mm256_adds_epi16(_mm256_adds_epi16(s, t), round);
      StoreBytes(dst + x, _mm256_srai_epi16(v, 7), w - x);
    }
}

template <int F, bool kVertical>
VC1_MC_AVX2 void LumaToIntermediate(int16_t* dst,
                                    int32_t ds,
                                    const uint8_t* src,
                                    int32_t ss,
                                    int32_t w,
                                    int32_t h) {
  __m256i c[8];
  Taps16(c, F);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16)
      Store16(dst + x, Sum16(src + x, kVertical ? ss : 1, c), w - x);
}

// v = s >> 6 saturated to 16 bits, for 8 columns.
VC1_MC_AVX2 inline __m128i SecondStage(const int16_t* p,
                                       int32_t ss,
                                       const __m256i* c) {
  const __m256i v = _mm256_srai_epi32(Sum8(p, ss, c), 6);
  return _mm_packs_epi32(_mm256_castsi256_si128(v),
                         _mm256_extracti128_si256(v, 1));
}

VC1_MC_AVX2 inline void StoreBytes8(uint8_t* d, __m128i words, int n) {
  const __m128i b = _mm_packus_epi16(words, words);
  if (n >= 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), b);
  else
    StoreU32(d, _mm_cvtsi128_si32(b));
}

template <int F>
VC1_MC_AVX2 void UniLumaHv(uint8_t* dst,
                           int32_t ds,
                           const int16_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h) {
  __m256i c[8];
  Taps32(c, F);
  const __m256i round = _mm256_set1_epi32(32);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      // ((s >> 6) + 32) >> 6 in 32 bits, then the clip by saturation.
      __m256i v = _mm256_srai_epi32(Sum8(src + x, ss, c), 6);
      v = _mm256_srai_epi32(_mm256_add_epi32(v, round), 6);
      StoreBytes8(dst + x,
                  _mm_packs_epi32(_mm256_castsi256_si128(v),
                                  _mm256_extracti128_si256(v, 1)),
                  w - x);
    }
}

template <int F>
VC1_MC_AVX2 void LumaHvToIntermediate(int16_t* dst,
                                      int32_t ds,
                                      const int16_t* src,
                                      int32_t ss,
                                      int32_t w,
                                      int32_t h) {
  __m256i c[8];
  Taps32(c, F);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8) {
      const __m128i v = SecondStage(src + x, ss, c);
      if (w - x >= 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), v);
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), v);
    }
}

template <int F>
VC1_MC_AVX2 void LumaHvBi(uint8_t* dst,
                          int32_t ds,
                          const int16_t* src,
                          int32_t ss,
                          const int16_t* other,
                          int32_t os,
                          int32_t w,
                          int32_t h) {
  __m256i c[8];
  Taps32(c, F);
  const __m128i round = _mm_set1_epi16(64);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, other += os)
    for (int x = 0; x < w; x += 8) {
      const __m128i o =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + x));
      const __m128i v =
          _mm_adds_epi16(_mm_adds_epi16(SecondStage(src + x, ss, c), o), round);
      StoreBytes8(dst + x, _mm_srai_epi16(v, 7), w - x);
    }
}

VC1_MC_AVX2 void CopyToIntermediate(int16_t* dst,
                                    int32_t ds,
                                    const uint8_t* src,
                                    int32_t ss,
                                    int32_t w,
                                    int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16)
      Store16(dst + x, _mm256_slli_epi16(Load16(src + x), 6), w - x);
}

VC1_MC_AVX2 void BiCopy(uint8_t* dst,
                        int32_t ds,
                        const uint8_t* src,
                        int32_t ss,
                        const int16_t* tmp,
                        int32_t ts,
                        int32_t w,
                        int32_t h) {
  const __m256i round = _mm256_set1_epi16(64);
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; x += 16) {
      const __m256i t =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tmp + x));
      // Saturation only touches sums whose sample clips to 255 anyway.
      const __m256i v = _mm256_adds_epi16(
          _mm256_adds_epi16(_mm256_slli_epi16(Load16(src + x), 6), t), round);
      StoreBytes(dst + x, _mm256_srai_epi16(v, 7), w - x);
    }
}

VC1_MC_AVX2 void BiAverageCopy(uint8_t* dst,
                               int32_t ds,
                               const uint8_t* src0,
                               int32_t s0,
                               const uint8_t* src1,
                               int32_t s1,
                               int32_t w,
                               int32_t h) {
  // ((a << 6) + (b << 6) + 64) >> 7 is the rounded average of the two
  // samples, which the octet average gives directly.
  if (w == 8) {
    for (int y = 0; y < h; ++y, dst += ds, src0 += s0, src1 += s1)
      _mm_storel_epi64(
          reinterpret_cast<__m128i*>(dst),
          _mm_avg_epu8(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src0)),
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src1))));
    return;
  }
  if (w == 16) {
    for (int y = 0; y < h; ++y, dst += ds, src0 += s0, src1 += s1)
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dst),
          _mm_avg_epu8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src0)),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src1))));
    return;
  }
  for (int y = 0; y < h; ++y, dst += ds, src0 += s0, src1 += s1) {
    int x = 0;
    for (; x + 32 <= w; x += 32)
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(dst + x),
          _mm256_avg_epu8(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src0 + x)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src1 + x))));
    if (x + 16 <= w) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dst + x),
          _mm_avg_epu8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src0 + x)),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src1 + x))));
      x += 16;
    }
    for (; x < w; x += 8)
      StoreBytesLow(
          dst + x,
          _mm_avg_epu8(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src0 + x)),
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src1 + x))),
          w - x);
  }
}

// 16 chroma first-stage sums at p along `step` (taps at -1 .. 2).
VC1_MC_AVX2 inline __m256i ChromaSum16(const uint8_t* p,
                                       int32_t step,
                                       const int16_t* coeffs) {
  __m256i acc = _mm256_setzero_si256();
  for (int k = 0; k < 4; ++k)
    acc =
        _mm256_add_epi16(acc, _mm256_mullo_epi16(Load16(p + (k - 1) * step),
                                                 _mm256_set1_epi16(coeffs[k])));
  return acc;
}

template <bool kVertical>
VC1_MC_AVX2 void UniChroma(uint8_t* dst,
                           int32_t ds,
                           const uint8_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h,
                           int32_t frac) {
  const int16_t* c = chroma_filter_coeffs[frac - 1];
  const __m256i round = _mm256_set1_epi16(32);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16) {
      const __m256i v = ChromaSum16(src + x, kVertical ? ss : 1, c);
      StoreBytes(dst + x, _mm256_srai_epi16(_mm256_add_epi16(v, round), 6),
                 w - x);
    }
}

template <bool kVertical>
VC1_MC_AVX2 void ChromaToIntermediate(int16_t* dst,
                                      int32_t ds,
                                      const uint8_t* src,
                                      int32_t ss,
                                      int32_t w,
                                      int32_t h,
                                      const int16_t* coeffs) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16)
      Store16(dst + x, ChromaSum16(src + x, kVertical ? ss : 1, coeffs), w - x);
}

// 8 signed 32-bit values clipped to 0..255 (two saturating packs).
VC1_MC_AVX2 inline __m128i PackClip8(__m256i v) {
  const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v),
                                    _mm256_extracti128_si256(v, 1));
  return _mm_packus_epi16(w, w);
}

VC1_MC_AVX2 inline __m256i Load8x32(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Rows of the common block widths, copied `kWidth` octets at a time.
template <int kWidth>
VC1_MC_AVX2 inline void CopyRows(uint8_t* dst,
                                 int32_t ds,
                                 const uint8_t* src,
                                 int32_t ss,
                                 int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    memcpy(dst, src, kWidth);
}

VC1_MC_AVX2 void UniCopy(uint8_t* dst,
                         int32_t ds,
                         const uint8_t* src,
                         int32_t ss,
                         int32_t w,
                         int32_t h) {
  switch (w) {
    case 4:
      return CopyRows<4>(dst, ds, src, ss, h);
    case 8:
      return CopyRows<8>(dst, ds, src, ss, h);
    case 16:
      return CopyRows<16>(dst, ds, src, ss, h);
    case 32:
      return CopyRows<32>(dst, ds, src, ss, h);
    case 64:
      return CopyRows<64>(dst, ds, src, ss, h);
    default:
      break;
  }
  for (int y = 0; y < h; ++y, dst += ds, src += ss) {
    int x = 0;
    for (; x + 32 <= w; x += 32)
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(dst + x),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
    if (x + 16 <= w) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dst + x),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
      x += 16;
    }
    for (; x < w; x += 8)
      StoreBytesLow(dst + x,
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)),
                    w - x);
  }
}

// ((s << 6) * weight + round) >> (d + 6), plus the offset, clipped; in
// 32-bit lanes (the product reaches 22 bits). 16 samples a step: s << 6
// (at most 16320) paired with 1 and the weight (-128 ... 255) paired with
// the rounding (at most 4096) give the sum in one multiply-add of 16-bit
// pairs; narrower tails 8 samples a step with 32-bit products.
VC1_MC_AVX2 void WeightedUniCopy(uint8_t* dst,
                                 int32_t ds,
                                 const uint8_t* src,
                                 int32_t ss,
                                 int32_t w,
                                 int32_t h,
                                 int32_t weight,
                                 int32_t offset,
                                 int32_t log2_denom) {
  const int32_t log2wd = log2_denom + 6;
  const __m256i wv = _mm256_set1_epi32(weight);
  const __m256i round = _mm256_set1_epi32(1 << (log2wd - 1));
  const __m256i ov = _mm256_set1_epi32(offset);
  const __m128i shift = _mm_cvtsi32_si128(log2wd);
  const __m256i pair = _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint16_t>(weight)) |
      (static_cast<uint32_t>(1 << (log2wd - 1)) << 16)));
  const __m256i ones = _mm256_set1_epi16(1);
  for (int y = 0; y < h; ++y, dst += ds, src += ss) {
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      const __m256i p = _mm256_slli_epi16(Load16(src + x), 6);
      // Within each 128-bit half: samples 0-3 and 4-7 of the half, so
      // that the 32-bit pack below restores the order.
      __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(p, ones), pair);
      __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(p, ones), pair);
      lo = _mm256_add_epi32(_mm256_sra_epi32(lo, shift), ov);
      hi = _mm256_add_epi32(_mm256_sra_epi32(hi, shift), ov);
      const __m256i words = _mm256_packs_epi32(lo, hi);
      const __m256i bytes =
          _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                       _mm256_castsi256_si128(bytes));
    }
    for (; x < w; x += 8) {
      const __m256i p = _mm256_slli_epi32(Load8x32(src + x), 6);
      __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(p, wv), round);
      v = _mm256_add_epi32(_mm256_sra_epi32(v, shift), ov);
      StoreBytesLow(dst + x, PackClip8(v), w - x);
    }
  }
}

// Horizontal chroma first stage of a two-dimensional prediction: rows -1
// to h + 1 of the block into `m` (64 elements a row, row -1 first), 16
// columns per step (whole steps: the rows are 64 wide and w is at most 64).
VC1_MC_AVX2 void ChromaFirstStage(int16_t* m,
                                  const uint8_t* src,
                                  int32_t ss,
                                  int32_t w,
                                  int32_t h,
                                  int32_t fx) {
  const int16_t* c = chroma_filter_coeffs[fx - 1];
  for (int y = 0; y < h + 3; ++y)
    for (int x = 0; x < w; x += 16)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + y * 64 + x),
                          ChromaSum16(src + (y - 1) * ss + x, 1, c));
}

// Chroma prediction of one reference at 14-bit precision, 8 columns at
// (x, y), by class: 0 whole, 1 horizontal, 2 vertical, 3 both (from the
// first stage `m`).
template <int kClass>
VC1_MC_AVX2 inline __m256i ChromaPredict8(const uint8_t* src,
                                          int32_t ss,
                                          const int16_t* m,
                                          int x,
                                          int y,
                                          int32_t fx,
                                          int32_t fy) {
  if (kClass == 0)
    return _mm256_slli_epi32(Load8x32(src + y * ss + x), 6);
  if (kClass == 1 || kClass == 2) {
    const int16_t* c = chroma_filter_coeffs[(kClass == 1 ? fx : fy) - 1];
    const int32_t step = kClass == 1 ? 1 : ss;
    const uint8_t* p = src + y * ss + x;
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k)
      acc =
          _mm256_add_epi32(acc, _mm256_mullo_epi32(Load8x32(p + (k - 1) * step),
                                                   _mm256_set1_epi32(c[k])));
    return acc;
  }
  const int16_t* c = chroma_filter_coeffs[fy - 1];
  const int16_t* p = m + y * 64 + x;  // row y - 1 of the block
  __m256i acc = _mm256_setzero_si256();
  for (int k = 0; k < 4; ++k) {
    const __m256i t = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * 64)));
    acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(t, _mm256_set1_epi32(c[k])));
  }
  return _mm256_srai_epi32(acc, 6);
}

VC1_MC_AVX2 void UniChromaHv(uint8_t* dst,
                             int32_t ds,
                             const uint8_t* src,
                             int32_t ss,
                             int32_t w,
                             int32_t h,
                             int32_t fx,
                             int32_t fy) {
  if (w <= 0 || h <= 0)
    return;
  alignas(32) int16_t m[(64 + 3) * 64];
  ChromaFirstStage(m, src, ss, w, h, fx);
  const __m256i round = _mm256_set1_epi32(32);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; x += 8) {
      const __m256i p = ChromaPredict8<3>(src, ss, m, x, y, fx, fy);
      StoreBytesLow(dst + x,
                    PackClip8(_mm256_srai_epi32(_mm256_add_epi32(p, round), 6)),
                    w - x);
    }
}

template <int kClassA, int kClassB>
VC1_MC_AVX2 void BiChroma(uint8_t* dst,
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
  alignas(32) int16_t ma[kClassA == 3 ? (64 + 3) * 64 : 1];
  alignas(32) int16_t mb[kClassB == 3 ? (64 + 3) * 64 : 1];
  if (kClassA == 3)
    ChromaFirstStage(ma, src_a, sa, w, h, fxa);
  if (kClassB == 3)
    ChromaFirstStage(mb, src_b, sb, w, h, fxb);
  const __m256i round = _mm256_set1_epi32(64);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; x += 8) {
      const __m256i a = ChromaPredict8<kClassA>(src_a, sa, ma, x, y, fxa, fya);
      const __m256i b = ChromaPredict8<kClassB>(src_b, sb, mb, x, y, fxb, fyb);
      const __m256i v =
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), round), 7);
      StoreBytesLow(dst + x, PackClip8(v), w - x);
    }
}

// Explicit weighting of one reference for 8 predictions at 14-bit
// precision (32-bit lanes): ((p * weight + round) >> (d + 6)) + offset,
// clipped to 0..255. The product stays within 23 bits.
struct WeightUniParams {
  __m256i weight;
  __m256i round;
  __m256i offset;
  __m128i shift;
};

VC1_MC_AVX2 inline WeightUniParams MakeWeightUni(int32_t weight,
                                                 int32_t offset,
                                                 int32_t log2_denom) {
  const int32_t log2wd = log2_denom + 6;
  return {_mm256_set1_epi32(weight), _mm256_set1_epi32(1 << (log2wd - 1)),
          _mm256_set1_epi32(offset), _mm_cvtsi32_si128(log2wd)};
}

VC1_MC_AVX2 inline __m128i WeightUni8(__m256i p, const WeightUniParams& k) {
  const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(p, k.weight), k.round);
  return PackClip8(_mm256_add_epi32(_mm256_sra_epi32(v, k.shift), k.offset));
}

// Weights 16 first-stage sums and stores the first n (even) of them.
VC1_MC_AVX2 inline void StoreWeighted16(uint8_t* d,
                                        __m256i s,
                                        const WeightUniParams& k,
                                        int n) {
  StoreBytesLow(
      d, WeightUni8(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(s)), k), n);
  if (n > 8)
    StoreBytesLow(
        d + 8,
        WeightUni8(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(s, 1)), k),
        n - 8);
}

template <int F, bool kVertical>
VC1_MC_AVX2 void WeightedUniLuma(uint8_t* dst,
                                 int32_t ds,
                                 const uint8_t* src,
                                 int32_t ss,
                                 int32_t w,
                                 int32_t h,
                                 int32_t weight,
                                 int32_t offset,
                                 int32_t log2_denom) {
  __m256i c[8];
  Taps16(c, F);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16)
      StoreWeighted16(dst + x, Sum16(src + x, kVertical ? ss : 1, c), k, w - x);
}

template <int F>
VC1_MC_AVX2 void WeightedUniLumaHv(uint8_t* dst,
                                   int32_t ds,
                                   const int16_t* src,
                                   int32_t ss,
                                   int32_t w,
                                   int32_t h,
                                   int32_t weight,
                                   int32_t offset,
                                   int32_t log2_denom) {
  __m256i c[8];
  Taps32(c, F);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 8)
      StoreBytesLow(dst + x,
                    WeightUni8(_mm256_srai_epi32(Sum8(src + x, ss, c), 6), k),
                    w - x);
}

template <bool kVertical>
VC1_MC_AVX2 void WeightedUniChroma(uint8_t* dst,
                                   int32_t ds,
                                   const uint8_t* src,
                                   int32_t ss,
                                   int32_t w,
                                   int32_t h,
                                   int32_t frac,
                                   int32_t weight,
                                   int32_t offset,
                                   int32_t log2_denom) {
  const int16_t* c = chroma_filter_coeffs[frac - 1];
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; x += 16)
      StoreWeighted16(dst + x, ChromaSum16(src + x, kVertical ? ss : 1, c), k,
                      w - x);
}

VC1_MC_AVX2 void WeightedUniChromaHv(uint8_t* dst,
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
  alignas(32) int16_t m[(64 + 3) * 64];
  ChromaFirstStage(m, src, ss, w, h, fx);
  const WeightUniParams k = MakeWeightUni(weight, offset, log2_denom);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; x += 8)
      StoreBytesLow(dst + x,
                    WeightUni8(ChromaPredict8<3>(src, ss, m, x, y, fx, fy), k),
                    w - x);
}

// Two whole-sample chroma references: the rounded average of the samples.
VC1_MC_AVX2 void BiChromaWhole(uint8_t* dst,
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

#undef VC1_MC_AVX2

}  // namespace mc_kernels_avx2_internal

namespace mka = mc_kernels_avx2_internal;

void bi_chroma_avx2(uint8_t* dst,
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
      {&mka::BiChromaWhole, nullptr, nullptr, nullptr},
      {&mka::BiChroma<1, 0>, &mka::BiChroma<1, 1>, nullptr, nullptr},
      {&mka::BiChroma<2, 0>, &mka::BiChroma<2, 1>, &mka::BiChroma<2, 2>,
       nullptr},
      {&mka::BiChroma<3, 0>, &mka::BiChroma<3, 1>, &mka::BiChroma<3, 2>,
       &mka::BiChroma<3, 3>}};
  kForms[class_a][class_b](dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb,
                           fyb);
}

void mc_kernels_install_avx2(MainKernelTable* t) {
  t->uni_copy = &mka::UniCopy;
  t->weighted_uni_copy = &mka::WeightedUniCopy;
  t->uni_chroma_hv = &mka::UniChromaHv;
  t->bi_chroma[0] = &mka::BiChromaWhole;
  for (int i = 1; i < 10; ++i)
    t->bi_chroma[i] = &bi_chroma_avx2;
  t->copy_to_intermediate = &mka::CopyToIntermediate;
  t->bi_copy = &mka::BiCopy;
  t->bi_average_copy = &mka::BiAverageCopy;
  t->uni_chroma_h = &mka::UniChroma<false>;
  t->uni_chroma_v = &mka::UniChroma<true>;
  t->chroma_h_to_intermediate = &mka::ChromaToIntermediate<false>;
  t->chroma_v_to_intermediate = &mka::ChromaToIntermediate<true>;
  t->uni_luma_h[0] = &mka::UniLuma<1, false>;
  t->uni_luma_h[1] = &mka::UniLuma<2, false>;
  t->uni_luma_h[2] = &mka::UniLuma<3, false>;
  t->uni_luma_v[0] = &mka::UniLuma<1, true>;
  t->uni_luma_v[1] = &mka::UniLuma<2, true>;
  t->uni_luma_v[2] = &mka::UniLuma<3, true>;
  t->bi_luma_h[0] = &mka::BiLuma<1, false>;
  t->bi_luma_h[1] = &mka::BiLuma<2, false>;
  t->bi_luma_h[2] = &mka::BiLuma<3, false>;
  t->bi_luma_v[0] = &mka::BiLuma<1, true>;
  t->bi_luma_v[1] = &mka::BiLuma<2, true>;
  t->bi_luma_v[2] = &mka::BiLuma<3, true>;
  t->luma_h_to_intermediate[0] = &mka::LumaToIntermediate<1, false>;
  t->luma_h_to_intermediate[1] = &mka::LumaToIntermediate<2, false>;
  t->luma_h_to_intermediate[2] = &mka::LumaToIntermediate<3, false>;
  t->luma_v_to_intermediate[0] = &mka::LumaToIntermediate<1, true>;
  t->luma_v_to_intermediate[1] = &mka::LumaToIntermediate<2, true>;
  t->luma_v_to_intermediate[2] = &mka::LumaToIntermediate<3, true>;
  t->uni_luma_hv[0] = &mka::UniLumaHv<1>;
  t->uni_luma_hv[1] = &mka::UniLumaHv<2>;
  t->uni_luma_hv[2] = &mka::UniLumaHv<3>;
  t->luma_hv_to_intermediate[0] = &mka::LumaHvToIntermediate<1>;
  t->luma_hv_to_intermediate[1] = &mka::LumaHvToIntermediate<2>;
  t->luma_hv_to_intermediate[2] = &mka::LumaHvToIntermediate<3>;
  t->luma_hv_bi[0] = &mka::LumaHvBi<1>;
  t->luma_hv_bi[1] = &mka::LumaHvBi<2>;
  t->luma_hv_bi[2] = &mka::LumaHvBi<3>;
  t->weighted_uni_luma_h[0] = &mka::WeightedUniLuma<1, false>;
  t->weighted_uni_luma_h[1] = &mka::WeightedUniLuma<2, false>;
  t->weighted_uni_luma_h[2] = &mka::WeightedUniLuma<3, false>;
  t->weighted_uni_luma_v[0] = &mka::WeightedUniLuma<1, true>;
  t->weighted_uni_luma_v[1] = &mka::WeightedUniLuma<2, true>;
  t->weighted_uni_luma_v[2] = &mka::WeightedUniLuma<3, true>;
  t->weighted_uni_chroma_h = &mka::WeightedUniChroma<false>;
  t->weighted_uni_chroma_v = &mka::WeightedUniChroma<true>;
  t->weighted_uni_chroma_hv = &mka::WeightedUniChromaHv;
  t->weighted_uni_luma_hv[0] = &mka::WeightedUniLumaHv<1>;
  t->weighted_uni_luma_hv[1] = &mka::WeightedUniLumaHv<2>;
  t->weighted_uni_luma_hv[2] = &mka::WeightedUniLumaHv<3>;
}

}  // namespace vexovc1
