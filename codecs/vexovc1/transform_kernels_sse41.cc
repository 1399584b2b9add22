// SSE4.1 forms of the residual kernels. The inverse transforms multiply
// pairs of 16-bit inputs by pairs of matrix entries (pmaddwd) into 32-bit
// sums: the first stage works down 8 columns at a time (4 for 4x4) with the
// even/odd split of the DCT rows, the second stage along each intermediate
// row, 4 outputs per register. Rounding, shifting and the saturating packs
// give exactly the clipped values of the portable forms.
#include <immintrin.h>

#include <cstring>

#include "codecs/vexovc1/transform_kernels.h"

namespace vexovc1 {
namespace transform_kernels_sse41_internal {

#define VC1_TX_SSE41 __attribute__((target("sse4.1")))

VC1_TX_SSE41 inline __m128i Load8x16(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VC1_TX_SSE41 inline __m128i Load4x16(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

VC1_TX_SSE41 inline __m128i RoundShift(__m128i v, __m128i round, int shift) {
  return _mm_srai_epi32(_mm_add_epi32(v, round), shift);
}

// Adds 8 residuals (16-bit) to 8 samples with clipping to 0..255.
VC1_TX_SSE41 inline void Add8(uint8_t* dst, __m128i residual) {
  const __m128i p =
      _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)));
  const __m128i sum = _mm_adds_epi16(p, residual);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
}

// Adds 4 residuals (the low half of `residual`) to 4 samples.
VC1_TX_SSE41 inline void Add4(uint8_t* dst, __m128i residual) {
  int32_t word;
  memcpy(&word, dst, 4);
  const __m128i p = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(word));
  const __m128i sum = _mm_adds_epi16(p, residual);
  word = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
  memcpy(dst, &word, 4);
}

// Two-stage 4x4 transform with full pairs: `column` holds the first-stage
// pairs of each output row, `row0` and `row1` the second-stage pairs
// (M[0][x], M[1][x]) and (M[2][x], M[3][x]) of the four columns.
VC1_TX_SSE41 inline void Inverse4x4Add(uint8_t* dst,
                                       int32_t stride,
                                       const int16_t* coeffs,
                                       const int32_t (*column)[2],
                                       const int32_t* row0,
                                       const int32_t* row1) {
  const __m128i p01 =
      _mm_unpacklo_epi16(Load4x16(coeffs), Load4x16(coeffs + 4));
  const __m128i p23 =
      _mm_unpacklo_epi16(Load4x16(coeffs + 8), Load4x16(coeffs + 12));
  const __m128i round1 = _mm_set1_epi32(64);
  __m128i g[4];
  for (int y = 0; y < 4; ++y) {
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(p01, _mm_set1_epi32(column[y][0])),
                      _mm_madd_epi16(p23, _mm_set1_epi32(column[y][1])));
    g[y] = RoundShift(sum, round1, 7);
  }
  // Clip to 16 bits as the standard requires between the stages.
  const __m128i g01 = _mm_packs_epi32(g[0], g[1]);
  const __m128i g23 = _mm_packs_epi32(g[2], g[3]);
  const __m128i r0 = _mm_load_si128(reinterpret_cast<const __m128i*>(row0));
  const __m128i r1 = _mm_load_si128(reinterpret_cast<const __m128i*>(row1));
  const __m128i round2 = _mm_set1_epi32(2048);
  __m128i h[4];
  for (int y = 0; y < 4; ++y) {
    const __m128i gy = y < 2 ? g01 : g23;
    // Pairs (g[y][0], g[y][1]) and (g[y][2], g[y][3]) of this row.
    const __m128i a =
        (y & 1) ? _mm_shuffle_epi32(gy, 0xAA) : _mm_shuffle_epi32(gy, 0x00);
    const __m128i b =
        (y & 1) ? _mm_shuffle_epi32(gy, 0xFF) : _mm_shuffle_epi32(gy, 0x55);
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(a, r0), _mm_madd_epi16(b, r1));
    h[y] = RoundShift(sum, round2, 12);
  }
  const __m128i res01 = _mm_packs_epi32(h[0], h[1]);
  const __m128i res23 = _mm_packs_epi32(h[2], h[3]);
  Add4(dst, res01);
  Add4(dst + stride, _mm_srli_si128(res01, 8));
  Add4(dst + 2 * stride, res23);
  Add4(dst + 3 * stride, _mm_srli_si128(res23, 8));
}

// First stage of the DCT of size N >= 8 over columns [x0, x0 + 8), summing
// input rows below `height` (a multiple of 4); writes all N rows of those
// columns to `g` (row length N).
template <int N>
VC1_TX_SSE41 inline void FirstStage8(const int16_t* coeffs,
                                     int x0,
                                     int height,
                                     int16_t* g) {
  constexpr int kLog = N == 8 ? 1 : N == 16 ? 2 : 3;
  const auto& eo = transform_tables().column_even_odd[kLog];
  const int steps = height >> 2;
  __m128i even_lo[N / 4], even_hi[N / 4], odd_lo[N / 4], odd_hi[N / 4];
  for (int s = 0; s < steps; ++s) {
    const int16_t* r = coeffs + 4 * s * N + x0;
    const __m128i r0 = Load8x16(r);
    const __m128i r1 = Load8x16(r + N);
    const __m128i r2 = Load8x16(r + 2 * N);
    const __m128i r3 = Load8x16(r + 3 * N);
    even_lo[s] = _mm_unpacklo_epi16(r0, r2);
    even_hi[s] = _mm_unpackhi_epi16(r0, r2);
    odd_lo[s] = _mm_unpacklo_epi16(r1, r3);
    odd_hi[s] = _mm_unpackhi_epi16(r1, r3);
  }
  const __m128i round = _mm_set1_epi32(64);
  for (int y = 0; y < N / 2; ++y) {
    __m128i e_lo = _mm_setzero_si128(), e_hi = _mm_setzero_si128();
    __m128i o_lo = _mm_setzero_si128(), o_hi = _mm_setzero_si128();
    for (int s = 0; s < steps; ++s) {
      const __m128i ce = _mm_set1_epi32(eo[y][s][0]);
      const __m128i co = _mm_set1_epi32(eo[y][s][1]);
      e_lo = _mm_add_epi32(e_lo, _mm_madd_epi16(even_lo[s], ce));
      e_hi = _mm_add_epi32(e_hi, _mm_madd_epi16(even_hi[s], ce));
      o_lo = _mm_add_epi32(o_lo, _mm_madd_epi16(odd_lo[s], co));
      o_hi = _mm_add_epi32(o_hi, _mm_madd_epi16(odd_hi[s], co));
    }
    const __m128i top =
        _mm_packs_epi32(RoundShift(_mm_add_epi32(e_lo, o_lo), round, 7),
                        RoundShift(_mm_add_epi32(e_hi, o_hi), round, 7));
    const __m128i bottom =
        _mm_packs_epi32(RoundShift(_mm_sub_epi32(e_lo, o_lo), round, 7),
                        RoundShift(_mm_sub_epi32(e_hi, o_hi), round, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + y * N + x0), top);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + (N - 1 - y) * N + x0),
                     bottom);
  }
}

// Second stage of the DCT of size N >= 8 along every row of `g`, summing
// the first `width` values (a multiple of 4), added to the picture.
template <int N>
VC1_TX_SSE41 inline void SecondStageAdd(uint8_t* dst,
                                        int32_t stride,
                                        const int16_t* g,
                                        int width) {
  constexpr int kLog = N == 8 ? 1 : N == 16 ? 2 : 3;
  const auto& rows = transform_tables().row_pairs[kLog];
  const int pairs = width >> 1;
  const __m128i round = _mm_set1_epi32(2048);
  for (int y = 0; y < N; ++y) {
    const int16_t* gy = g + y * N;
    __m128i acc[N / 4];
    for (int q = 0; q < N / 4; ++q)
      acc[q] = _mm_setzero_si128();
    for (int p = 0; p < pairs; ++p) {
      int32_t pair;
      memcpy(&pair, gy + 2 * p, 4);
      const __m128i v = _mm_set1_epi32(pair);
      for (int q = 0; q < N / 4; ++q) {
        const __m128i m =
            _mm_load_si128(reinterpret_cast<const __m128i*>(&rows[p][4 * q]));
        acc[q] = _mm_add_epi32(acc[q], _mm_madd_epi16(v, m));
      }
    }
    for (int q = 0; q < N / 4; q += 2) {
      const __m128i r = _mm_packs_epi32(RoundShift(acc[q], round, 12),
                                        RoundShift(acc[q + 1], round, 12));
      Add8(dst + 4 * q, r);
    }
    dst += stride;
  }
}

template <int N>
VC1_TX_SSE41 inline void InverseDctAdd(uint8_t* dst,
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
VC1_TX_SSE41 inline void TransformSkipAdd(uint8_t* dst,
                                          int32_t stride,
                                          const int16_t* coeffs,
                                          int log2) {
  const int n = 1 << log2;
  const int shift = 7 - log2;
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int y = 0; y < n; ++y) {
    if (n == 4) {
      const __m128i c = _mm_cvtepi16_epi32(Load4x16(coeffs));
      const __m128i r = _mm_sra_epi32(_mm_add_epi32(c, round), count);
      Add4(dst, _mm_packs_epi32(r, r));
    } else {
      for (int x = 0; x < n; x += 8) {
        const __m128i c = Load8x16(coeffs + x);
        const __m128i lo =
            _mm_sra_epi32(_mm_add_epi32(_mm_cvtepi16_epi32(c), round), count);
        const __m128i hi = _mm_sra_epi32(
            _mm_add_epi32(_mm_cvtepi16_epi32(_mm_srli_si128(c, 8)), round),
            count);
        Add8(dst + x, _mm_packs_epi32(lo, hi));
      }
    }
    coeffs += n;
    dst += stride;
  }
}

VC1_TX_SSE41 inline void DcAdd(uint8_t* dst,
                               int32_t stride,
                               const int16_t* coeffs,
                               int n) {
  const int32_t dc = (((coeffs[0] + 1) >> 1) + 32) >> 6;
  // Adding a constant with clipping is a saturating add or subtract of its
  // magnitude (at most 255 matters).
  const int32_t magnitude =
      dc < 0 ? (-dc > 255 ? 255 : -dc) : (dc > 255 ? 255 : dc);
  const __m128i v = _mm_set1_epi8(static_cast<char>(magnitude));
  for (int y = 0; y < n; ++y) {
    if (n == 4) {
      int32_t word;
      memcpy(&word, dst, 4);
      __m128i p = _mm_cvtsi32_si128(word);
      p = dc < 0 ? _mm_subs_epu8(p, v) : _mm_adds_epu8(p, v);
      word = _mm_cvtsi128_si32(p);
      memcpy(dst, &word, 4);
    } else if (n == 8) {
      __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
      p = dc < 0 ? _mm_subs_epu8(p, v) : _mm_adds_epu8(p, v);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
    } else {
      for (int x = 0; x < n; x += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        p = dc < 0 ? _mm_subs_epu8(p, v) : _mm_adds_epu8(p, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), p);
      }
    }
    dst += stride;
  }
}

}  // namespace transform_kernels_sse41_internal

namespace tks = transform_kernels_sse41_internal;

VC1_TX_SSE41 void transquant_bypass_add_sse41(uint8_t* dst,
                                              int32_t stride,
                                              int16_t* coeffs,
                                              int32_t n) {
  for (int y = 0; y < n; ++y) {
    if (n == 4) {
      tks::Add4(dst, tks::Load4x16(coeffs));
    } else {
      for (int x = 0; x < n; x += 8)
        tks::Add8(dst + x, tks::Load8x16(coeffs + x));
    }
    coeffs += n;
    dst += stride;
  }
}

VC1_TX_SSE41 void idst4x4_add_sse41(uint8_t* dst,
                                    int32_t stride,
                                    int16_t* coeffs,
                                    int16_t* /*scratch*/) {
  const TransformTables& t = transform_tables();
  tks::Inverse4x4Add(dst, stride, coeffs, t.dst4_column_pairs,
                     t.dst4_row_pairs[0], t.dst4_row_pairs[1]);
}

VC1_TX_SSE41 void transform_skip_add_4x4_sse41(uint8_t* dst,
                                               int32_t stride,
                                               int16_t* coeffs) {
  tks::TransformSkipAdd(dst, stride, coeffs, 2);
}
VC1_TX_SSE41 void transform_skip_add_8x8_sse41(uint8_t* dst,
                                               int32_t stride,
                                               int16_t* coeffs) {
  tks::TransformSkipAdd(dst, stride, coeffs, 3);
}
VC1_TX_SSE41 void transform_skip_add_16x16_sse41(uint8_t* dst,
                                                 int32_t stride,
                                                 int16_t* coeffs) {
  tks::TransformSkipAdd(dst, stride, coeffs, 4);
}
VC1_TX_SSE41 void transform_skip_add_32x32_sse41(uint8_t* dst,
                                                 int32_t stride,
                                                 int16_t* coeffs) {
  tks::TransformSkipAdd(dst, stride, coeffs, 5);
}

// The 4x4 form transforms the whole block; the extents play no part.
VC1_TX_SSE41 void idct_add_4x4_sse41(uint8_t* dst,
                                     int32_t stride,
                                     int16_t* coeffs,
                                     int32_t /*width*/,
                                     int32_t /*height*/,
                                     int16_t* /*scratch*/) {
  const TransformTables& t = transform_tables();
  tks::Inverse4x4Add(dst, stride, coeffs, t.dct4_column_pairs,
                     t.row_pairs[0][0], t.row_pairs[0][1]);
}
VC1_TX_SSE41 void idct_add_8x8_sse41(uint8_t* dst,
                                     int32_t stride,
                                     int16_t* coeffs,
                                     int32_t width,
                                     int32_t height,
                                     int16_t* scratch) {
  tks::InverseDctAdd<8>(dst, stride, coeffs, width, height, scratch);
}
VC1_TX_SSE41 void idct_add_16x16_sse41(uint8_t* dst,
                                       int32_t stride,
                                       int16_t* coeffs,
                                       int32_t width,
                                       int32_t height,
                                       int16_t* scratch) {
  tks::InverseDctAdd<16>(dst, stride, coeffs, width, height, scratch);
}
VC1_TX_SSE41 void idct_add_32x32_sse41(uint8_t* dst,
                                       int32_t stride,
                                       int16_t* coeffs,
                                       int32_t width,
                                       int32_t height,
                                       int16_t* scratch) {
  tks::InverseDctAdd<32>(dst, stride, coeffs, width, height, scratch);
}

VC1_TX_SSE41 void idct_dc_add_4x4_sse41(uint8_t* dst,
                                        int32_t stride,
                                        int16_t* coeffs) {
  tks::DcAdd(dst, stride, coeffs, 4);
}
VC1_TX_SSE41 void idct_dc_add_8x8_sse41(uint8_t* dst,
                                        int32_t stride,
                                        int16_t* coeffs) {
  tks::DcAdd(dst, stride, coeffs, 8);
}
VC1_TX_SSE41 void idct_dc_add_16x16_sse41(uint8_t* dst,
                                          int32_t stride,
                                          int16_t* coeffs) {
  tks::DcAdd(dst, stride, coeffs, 16);
}
VC1_TX_SSE41 void idct_dc_add_32x32_sse41(uint8_t* dst,
                                          int32_t stride,
                                          int16_t* coeffs) {
  tks::DcAdd(dst, stride, coeffs, 32);
}

void transform_kernels_install_sse41(MainKernelTable* table) {
  table->transquant_bypass_add = &transquant_bypass_add_sse41;
  table->idst4x4_add = &idst4x4_add_sse41;
  table->transform_skip_add[0] = &transform_skip_add_4x4_sse41;
  table->transform_skip_add[1] = &transform_skip_add_8x8_sse41;
  table->transform_skip_add[2] = &transform_skip_add_16x16_sse41;
  table->transform_skip_add[3] = &transform_skip_add_32x32_sse41;
  table->idct_add[0] = &idct_add_4x4_sse41;
  table->idct_add[1] = &idct_add_8x8_sse41;
  table->idct_add[2] = &idct_add_16x16_sse41;
  table->idct_add[3] = &idct_add_32x32_sse41;
  table->idct_dc_add[0] = &idct_dc_add_4x4_sse41;
  table->idct_dc_add[1] = &idct_dc_add_8x8_sse41;
  table->idct_dc_add[2] = &idct_dc_add_16x16_sse41;
  table->idct_dc_add[3] = &idct_dc_add_32x32_sse41;
}

}  // namespace vexovc1
