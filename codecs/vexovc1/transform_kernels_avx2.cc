// AVX2 forms of the residual kernels. The arithmetic is that of the SSE4.1
// forms (16-bit pairs times pairs of matrix entries into 32-bit sums, the
// even/odd split of the DCT rows in the first stage), with 8 sums per
// register: the first stage handles 8 columns in one register (4 in each
// 128-bit lane), the second stage 8 outputs of a row, the 4x4 forms two rows
// per register.
#include <immintrin.h>

#include <cstring>

#include "codecs/vexovc1/transform_kernels.h"

namespace vexovc1 {
namespace transform_kernels_avx2_internal {

#define VC1_TX_AVX2 __attribute__((target("avx2")))

VC1_TX_AVX2 inline __m128i Load8x16(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VC1_TX_AVX2 inline __m128i Load4x16(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

VC1_TX_AVX2 inline __m256i Load16x16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VC1_TX_AVX2 inline __m256i Concat(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

VC1_TX_AVX2 inline __m256i RoundShift(__m256i v, __m256i round, int shift) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, round), shift);
}

// Packs two registers of 8 sums to 16 values in column order: packs works
// per 128-bit lane, the permute puts the four 64-bit groups back in order.
VC1_TX_AVX2 inline __m256i PackInOrder(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// Adds 16 residuals to 16 samples with clipping to 0..255.
VC1_TX_AVX2 inline void Add16(uint8_t* dst, __m256i residual) {
  const __m256i p = _mm256_cvtepu8_epi16(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)));
  const __m256i sum = _mm256_adds_epi16(p, residual);
  const __m256i packed =
      _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0xD8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                   _mm256_castsi256_si128(packed));
}

VC1_TX_AVX2 inline void Add8(uint8_t* dst, __m128i residual) {
  const __m128i p =
      _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)));
  const __m128i sum = _mm_adds_epi16(p, residual);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
}

VC1_TX_AVX2 inline void Add4(uint8_t* dst, __m128i residual) {
  int32_t word;
  memcpy(&word, dst, 4);
  const __m128i p = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(word));
  const __m128i sum = _mm_adds_epi16(p, residual);
  word = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
  memcpy(dst, &word, 4);
}

// Two-stage 4x4 transform with full pairs, rows y and y + 1 in the two
// lanes of one register.
VC1_TX_AVX2 inline void Inverse4x4Add(uint8_t* dst,
                                      int32_t stride,
                                      const int16_t* coeffs,
                                      const int32_t (*column)[2],
                                      const int32_t* row0,
                                      const int32_t* row1) {
  const __m128i p01_128 =
      _mm_unpacklo_epi16(Load4x16(coeffs), Load4x16(coeffs + 4));
  const __m128i p23_128 =
      _mm_unpacklo_epi16(Load4x16(coeffs + 8), Load4x16(coeffs + 12));
  const __m256i p01 = Concat(p01_128, p01_128);
  const __m256i p23 = Concat(p23_128, p23_128);
  const __m256i round1 = _mm256_set1_epi32(64);
  __m256i g[2];
  for (int h = 0; h < 2; ++h) {
    const int y = 2 * h;
    const __m256i c01 =
        Concat(_mm_set1_epi32(column[y][0]), _mm_set1_epi32(column[y + 1][0]));
    const __m256i c23 =
        Concat(_mm_set1_epi32(column[y][1]), _mm_set1_epi32(column[y + 1][1]));
    g[h] = RoundShift(_mm256_add_epi32(_mm256_madd_epi16(p01, c01),
                                       _mm256_madd_epi16(p23, c23)),
                      round1, 7);
  }
  // 16-bit intermediate rows 0 to 3 in order, clipped between the stages.
  const __m256i rows = PackInOrder(g[0], g[1]);
  const __m128i r0_128 = _mm_load_si128(reinterpret_cast<const __m128i*>(row0));
  const __m128i r1_128 = _mm_load_si128(reinterpret_cast<const __m128i*>(row1));
  const __m256i r0 = Concat(r0_128, r0_128);
  const __m256i r1 = Concat(r1_128, r1_128);
  const __m256i round2 = _mm256_set1_epi32(2048);
  // h[0] holds rows 0 (lane 0) and 1 (lane 1), h[1] rows 2 and 3: each
  // lane multiplies the two 32-bit pairs of its own intermediate row.
  __m256i h[2];
  for (int k = 0; k < 2; ++k) {
    const __m256i spread = k ? _mm256_permute4x64_epi64(rows, 0xFA)
                             : _mm256_permute4x64_epi64(rows, 0x50);
    const __m256i a = _mm256_shuffle_epi32(spread, 0x00);
    const __m256i b = _mm256_shuffle_epi32(spread, 0x55);
    h[k] = RoundShift(
        _mm256_add_epi32(_mm256_madd_epi16(a, r0), _mm256_madd_epi16(b, r1)),
        round2, 12);
  }
  // Lane 0: rows 0 and 2; lane 1: rows 1 and 3.
  const __m256i res = _mm256_packs_epi32(h[0], h[1]);
  const __m128i res02 = _mm256_castsi256_si128(res);
  const __m128i res13 = _mm256_extracti128_si256(res, 1);
  Add4(dst, res02);
  Add4(dst + stride, res13);
  Add4(dst + 2 * stride, _mm_srli_si128(res02, 8));
  Add4(dst + 3 * stride, _mm_srli_si128(res13, 8));
}

// First stage of the DCT of size N >= 8 over columns [x0, x0 + 8), summing
// input rows below `height` (a multiple of 4); writes all N rows of those
// columns to `g` (row length N).
template <int N>
VC1_TX_AVX2 inline void FirstStage8(const int16_t* coeffs,
                                    int x0,
                                    int height,
                                    int16_t* g) {
  constexpr int kLog = N == 8 ? 1 : N == 16 ? 2 : 3;
  const auto& eo = transform_tables().column_even_odd[kLog];
  const int steps = height >> 2;
  __m256i even[N / 4], odd[N / 4];
  for (int s = 0; s < steps; ++s) {
    const int16_t* r = coeffs + 4 * s * N + x0;
    const __m128i r0 = Load8x16(r);
    const __m128i r1 = Load8x16(r + N);
    const __m128i r2 = Load8x16(r + 2 * N);
    const __m128i r3 = Load8x16(r + 3 * N);
    even[s] = Concat(_mm_unpacklo_epi16(r0, r2), _mm_unpackhi_epi16(r0, r2));
    odd[s] = Concat(_mm_unpacklo_epi16(r1, r3), _mm_unpackhi_epi16(r1, r3));
  }
  const __m256i round = _mm256_set1_epi32(64);
  for (int y = 0; y < N / 2; ++y) {
    __m256i e = _mm256_setzero_si256(), o = _mm256_setzero_si256();
    for (int s = 0; s < steps; ++s) {
      e = _mm256_add_epi32(
          e, _mm256_madd_epi16(even[s], _mm256_set1_epi32(eo[y][s][0])));
      o = _mm256_add_epi32(
          o, _mm256_madd_epi16(odd[s], _mm256_set1_epi32(eo[y][s][1])));
    }
    const __m256i both =
        PackInOrder(RoundShift(_mm256_add_epi32(e, o), round, 7),
                    RoundShift(_mm256_sub_epi32(e, o), round, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + y * N + x0),
                     _mm256_castsi256_si128(both));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + (N - 1 - y) * N + x0),
                     _mm256_extracti128_si256(both, 1));
  }
}

// Second stage of the DCT of size N >= 8 along every row of `g`, summing
// the first `width` values (a multiple of 4), added to the picture.
template <int N>
VC1_TX_AVX2 inline void SecondStageAdd(uint8_t* dst,
                                       int32_t stride,
                                       const int16_t* g,
                                       int width) {
  constexpr int kLog = N == 8 ? 1 : N == 16 ? 2 : 3;
  const auto& rows = transform_tables().row_pairs[kLog];
  const int pairs = width >> 1;
  const __m256i round = _mm256_set1_epi32(2048);
  for (int y = 0; y < N; ++y) {
    const int16_t* gy = g + y * N;
    __m256i acc[N / 8];
    for (int q = 0; q < N / 8; ++q)
      acc[q] = _mm256_setzero_si256();
    for (int p = 0; p < pairs; ++p) {
      int32_t pair;
      memcpy(&pair, gy + 2 * p, 4);
      const __m256i v = _mm256_set1_epi32(pair);
      for (int q = 0; q < N / 8; ++q) {
        const __m256i m = _mm256_load_si256(
            reinterpret_cast<const __m256i*>(&rows[p][8 * q]));
        acc[q] = _mm256_add_epi32(acc[q], _mm256_madd_epi16(v, m));
      }
    }
    if (N == 8) {
      const __m256i r =
          PackInOrder(RoundShift(acc[0], round, 12), _mm256_setzero_si256());
      Add8(dst, _mm256_castsi256_si128(r));
    } else {
      for (int q = 0; q < N / 8; q += 2) {
        Add16(dst + 8 * q, PackInOrder(RoundShift(acc[q], round, 12),
                                       RoundShift(acc[q + 1], round, 12)));
      }
    }
    dst += stride;
  }
}

template <int N>
VC1_TX_AVX2 inline void InverseDctAdd(uint8_t* dst,
                                      int32_t stride,
                                      const int16_t* coeffs,
                                      int32_t width,
                                      int32_t height,
                                      int16_t* scratch) {
  for (int x0 = 0; x0 < width; x0 += 8)
    FirstStage8<N>(coeffs, x0, height, scratch);
  SecondStageAdd<N>(dst, stride, scratch, width);
}

// r = (c + 2^(s-1)) >> s in 32 bits (c + round can leave 16 bits).
VC1_TX_AVX2 inline void TransformSkipAdd(uint8_t* dst,
                                         int32_t stride,
                                         const int16_t* coeffs,
                                         int log2) {
  const int n = 1 << log2;
  const int shift = 7 - log2;
  const __m128i count = _mm_cvtsi32_si128(shift);
  if (n <= 8) {
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    for (int y = 0; y < n; ++y) {
      const __m128i c = n == 4 ? Load4x16(coeffs) : Load8x16(coeffs);
      const __m128i lo =
          _mm_sra_epi32(_mm_add_epi32(_mm_cvtepi16_epi32(c), round), count);
      const __m128i hi = _mm_sra_epi32(
          _mm_add_epi32(_mm_cvtepi16_epi32(_mm_srli_si128(c, 8)), round),
          count);
      const __m128i r = _mm_packs_epi32(lo, hi);
      if (n == 4)
        Add4(dst, r);
      else
        Add8(dst, r);
      coeffs += n;
      dst += stride;
    }
    return;
  }
  const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; x += 16) {
      const __m256i lo = _mm256_sra_epi32(
          _mm256_add_epi32(_mm256_cvtepi16_epi32(Load8x16(coeffs + x)), round),
          count);
      const __m256i hi = _mm256_sra_epi32(
          _mm256_add_epi32(_mm256_cvtepi16_epi32(Load8x16(coeffs + x + 8)),
                           round),
          count);
      Add16(dst + x, PackInOrder(lo, hi));
    }
    coeffs += n;
    dst += stride;
  }
}

VC1_TX_AVX2 inline void DcAdd(uint8_t* dst,
                              int32_t stride,
                              const int16_t* coeffs,
                              int n) {
  const int32_t dc = (((coeffs[0] + 1) >> 1) + 32) >> 6;
  // Adding a constant with clipping is a saturating add or subtract of its
  // magnitude (at most 255 matters).
  const int32_t magnitude =
      dc < 0 ? (-dc > 255 ? 255 : -dc) : (dc > 255 ? 255 : dc);
  const __m256i v = _mm256_set1_epi8(static_cast<char>(magnitude));
  const __m128i v128 = _mm256_castsi256_si128(v);
  for (int y = 0; y < n; ++y) {
    if (n == 4) {
      int32_t word;
      memcpy(&word, dst, 4);
      __m128i p = _mm_cvtsi32_si128(word);
      p = dc < 0 ? _mm_subs_epu8(p, v128) : _mm_adds_epu8(p, v128);
      word = _mm_cvtsi128_si32(p);
      memcpy(dst, &word, 4);
    } else if (n == 8) {
      __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
      p = dc < 0 ? _mm_subs_epu8(p, v128) : _mm_adds_epu8(p, v128);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
    } else if (n == 16) {
      __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
      p = dc < 0 ? _mm_subs_epu8(p, v128) : _mm_adds_epu8(p, v128);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), p);
    } else {
      __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
      p = dc < 0 ? _mm256_subs_epu8(p, v) : _mm256_adds_epu8(p, v);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), p);
    }
    dst += stride;
  }
}

}  // namespace transform_kernels_avx2_internal

namespace tka = transform_kernels_avx2_internal;

VC1_TX_AVX2 void transquant_bypass_add_avx2(uint8_t* dst,
                                            int32_t stride,
                                            int16_t* coeffs,
                                            int32_t n) {
  for (int y = 0; y < n; ++y) {
    if (n == 4) {
      tka::Add4(dst, tka::Load4x16(coeffs));
    } else if (n == 8) {
      tka::Add8(dst, tka::Load8x16(coeffs));
    } else {
      for (int x = 0; x < n; x += 16)
        tka::Add16(dst + x, tka::Load16x16(coeffs + x));
    }
    coeffs += n;
    dst += stride;
  }
}

VC1_TX_AVX2 void idst4x4_add_avx2(uint8_t* dst,
                                  int32_t stride,
                                  int16_t* coeffs,
                                  int16_t* /*scratch*/) {
  const TransformTables& t = transform_tables();
  tka::Inverse4x4Add(dst, stride, coeffs, t.dst4_column_pairs,
                     t.dst4_row_pairs[0], t.dst4_row_pairs[1]);
}

VC1_TX_AVX2 void transform_skip_add_4x4_avx2(uint8_t* dst,
                                             int32_t stride,
                                             int16_t* coeffs) {
  tka::TransformSkipAdd(dst, stride, coeffs, 2);
}
VC1_TX_AVX2 void transform_skip_add_8x8_avx2(uint8_t* dst,
                                             int32_t stride,
                                             int16_t* coeffs) {
  tka::TransformSkipAdd(dst, stride, coeffs, 3);
}
VC1_TX_AVX2 void transform_skip_add_16x16_avx2(uint8_t* dst,
                                               int32_t stride,
                                               int16_t* coeffs) {
  tka::TransformSkipAdd(dst, stride, coeffs, 4);
}
VC1_TX_AVX2 void transform_skip_add_32x32_avx2(uint8_t* dst,
                                               int32_t stride,
                                               int16_t* coeffs) {
  tka::TransformSkipAdd(dst, stride, coeffs, 5);
}

// The 4x4 form transforms the whole block; the extents play no part.
VC1_TX_AVX2 void idct_add_4x4_avx2(uint8_t* dst,
                                   int32_t stride,
                                   int16_t* coeffs,
                                   int32_t /*width*/,
                                   int32_t /*height*/,
                                   int16_t* /*scratch*/) {
  const TransformTables& t = transform_tables();
  tka::Inverse4x4Add(dst, stride, coeffs, t.dct4_column_pairs,
                     t.row_pairs[0][0], t.row_pairs[0][1]);
}
VC1_TX_AVX2 void idct_add_8x8_avx2(uint8_t* dst,
                                   int32_t stride,
                                   int16_t* coeffs,
                                   int32_t width,
                                   int32_t height,
                                   int16_t* scratch) {
  tka::InverseDctAdd<8>(dst, stride, coeffs, width, height, scratch);
}
VC1_TX_AVX2 void idct_add_16x16_avx2(uint8_t* dst,
                                     int32_t stride,
                                     int16_t* coeffs,
                                     int32_t width,
                                     int32_t height,
                                     int16_t* scratch) {
  tka::InverseDctAdd<16>(dst, stride, coeffs, width, height, scratch);
}
VC1_TX_AVX2 void idct_add_32x32_avx2(uint8_t* dst,
                                     int32_t stride,
                                     int16_t* coeffs,
                                     int32_t width,
                                     int32_t height,
                                     int16_t* scratch) {
  tka::InverseDctAdd<32>(dst, stride, coeffs, width, height, scratch);
}

VC1_TX_AVX2 void idct_dc_add_4x4_avx2(uint8_t* dst,
                                      int32_t stride,
                                      int16_t* coeffs) {
  tka::DcAdd(dst, stride, coeffs, 4);
}
VC1_TX_AVX2 void idct_dc_add_8x8_avx2(uint8_t* dst,
                                      int32_t stride,
                                      int16_t* coeffs) {
  tka::DcAdd(dst, stride, coeffs, 8);
}
VC1_TX_AVX2 void idct_dc_add_16x16_avx2(uint8_t* dst,
                                        int32_t stride,
                                        int16_t* coeffs) {
  tka::DcAdd(dst, stride, coeffs, 16);
}
VC1_TX_AVX2 void idct_dc_add_32x32_avx2(uint8_t* dst,
                                        int32_t stride,
                                        int16_t* coeffs) {
  tka::DcAdd(dst, stride, coeffs, 32);
}

void transform_kernels_install_avx2(MainKernelTable* table) {
  table->transquant_bypass_add = &transquant_bypass_add_avx2;
  table->idst4x4_add = &idst4x4_add_avx2;
  table->transform_skip_add[0] = &transform_skip_add_4x4_avx2;
  table->transform_skip_add[1] = &transform_skip_add_8x8_avx2;
  table->transform_skip_add[2] = &transform_skip_add_16x16_avx2;
  table->transform_skip_add[3] = &transform_skip_add_32x32_avx2;
  table->idct_add[0] = &idct_add_4x4_avx2;
  table->idct_add[1] = &idct_add_8x8_avx2;
  table->idct_add[2] = &idct_add_16x16_avx2;
  table->idct_add[3] = &idct_add_32x32_avx2;
  table->idct_dc_add[0] = &idct_dc_add_4x4_avx2;
  table->idct_dc_add[1] = &idct_dc_add_8x8_avx2;
  table->idct_dc_add[2] = &idct_dc_add_16x16_avx2;
  table->idct_dc_add[3] = &idct_dc_add_32x32_avx2;
}

}  // namespace vexovc1
