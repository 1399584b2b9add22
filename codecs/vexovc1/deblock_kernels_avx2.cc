// AVX2 forms of the paired luma deblocking kernels: two plain luma calls
// side by side along one edge (lines 0-7 and 8-15), each with its own beta
// and pair of tc values, filtered at once with the first call in the lower
// and the second in the upper 128-bit lane. The arithmetic is the SSE4.2
// form's lane by lane (16-bit lanes, no intermediate above 3100 in
// magnitude, unsigned saturation for the clipping to 0 ... 255); a line
// only ever reads and writes its own samples, so the two calls do not
// depend on each other and the result equals the two calls one after the
// other.
#include <immintrin.h>

#include <cstdint>

#include "codecs/vexovc1/deblock_kernels.h"

namespace vexovc1 {
namespace deblock_kernels_avx2_internal {

#define VC1_DEBLOCK_AVX2 __attribute__((target("avx2")))

// In each 128-bit lane, transposes 8 rows of 8 octets (the low halves of
// the lanes of r[0..7]) into 8 columns widened to 8 16-bit lanes (lane i =
// row i of that 128-bit lane).
VC1_DEBLOCK_AVX2 inline void Transpose8x8Pair(const __m256i* r, __m256i* col) {
  const __m256i a0 = _mm256_unpacklo_epi8(r[0], r[1]);
  const __m256i a1 = _mm256_unpacklo_epi8(r[2], r[3]);
  const __m256i a2 = _mm256_unpacklo_epi8(r[4], r[5]);
  const __m256i a3 = _mm256_unpacklo_epi8(r[6], r[7]);
  const __m256i b0 = _mm256_unpacklo_epi16(a0, a1);
  const __m256i b1 = _mm256_unpackhi_epi16(a0, a1);
  const __m256i b2 = _mm256_unpacklo_epi16(a2, a3);
  const __m256i b3 = _mm256_unpackhi_epi16(a2, a3);
  const __m256i c[4] = {
      _mm256_unpacklo_epi32(b0, b2), _mm256_unpackhi_epi32(b0, b2),
      _mm256_unpacklo_epi32(b1, b3), _mm256_unpackhi_epi32(b1, b3)};
  const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m256i bytes = (k & 1) ? _mm256_srli_si256(c[k >> 1], 8) : c[k >> 1];
    col[k] = _mm256_unpacklo_epi8(bytes, zero);
  }
}

// Loads p3 ... q3 (v[0..7]) of the 16 lines: lines 0-7 in the lower
// 128-bit lane, lines 8-15 in the upper one.
VC1_DEBLOCK_AVX2 inline void LoadPair(const uint8_t* pix,
                                      int stride,
                                      bool vertical,
                                      __m256i* v) {
  if (vertical) {
    __m256i rows[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      rows[i] = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadl_epi64(
              reinterpret_cast<const __m128i*>(pix + i * stride - 4))),
          _mm_loadl_epi64(
              reinterpret_cast<const __m128i*>(pix + (i + 8) * stride - 4)),
          1);
    Transpose8x8Pair(rows, v);
  } else {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
      v[j] = _mm256_cvtepu8_epi16(_mm_loadu_si128(
          reinterpret_cast<const __m128i*>(pix + (j - 4) * stride)));
  }
}

// Stores p3 ... q3 back (saturated to octets).
VC1_DEBLOCK_AVX2 inline void StorePair(uint8_t* pix,
                                       int stride,
                                       bool vertical,
                                       const __m256i* v) {
  if (vertical) {
    __m256i bytes[8], rows[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
      bytes[j] = _mm256_packus_epi16(v[j], v[j]);
    // Transposing the columns back gives the rows (widened; pack again).
    Transpose8x8Pair(bytes, rows);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      const __m256i row = _mm256_packus_epi16(rows[i], rows[i]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pix + i * stride - 4),
                       _mm256_castsi256_si128(row));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pix + (i + 8) * stride - 4),
                       _mm256_extracti128_si256(row, 1));
    }
  } else {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      // Each lane's 8 octets, the lower lane's first.
      const __m256i packed =
          _mm256_permute4x64_epi64(_mm256_packus_epi16(v[j], v[j]), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pix + (j - 4) * stride),
                       _mm256_castsi256_si128(packed));
    }
  }
}

VC1_DEBLOCK_AVX2 inline __m256i Clamp(__m256i v, __m256i lo, __m256i hi) {
  return _mm256_min_epi16(_mm256_max_epi16(v, lo), hi);
}

// a < b per 16-bit lane.
VC1_DEBLOCK_AVX2 inline __m256i Less(__m256i a, __m256i b) {
  return _mm256_cmpgt_epi16(b, a);
}

// A strong-filter result kept within 2 tc (`t2`) of the old sample.
VC1_DEBLOCK_AVX2 inline __m256i Limited(__m256i t2,
                                        __m256i value,
                                        __m256i old) {
  return Clamp(value, _mm256_sub_epi16(old, t2), _mm256_add_epi16(old, t2));
}

// The strong filter's three new samples of one side (x0 next to the edge,
// y0 and y1 across it), each kept within t2 of its old value; the other
// side is the same with the sides swapped.
VC1_DEBLOCK_AVX2 inline void StrongSide(__m256i t2,
                                        __m256i x3,
                                        __m256i x2,
                                        __m256i x1,
                                        __m256i x0,
                                        __m256i y0,
                                        __m256i y1,
                                        __m256i* out) {
  const __m256i two = _mm256_set1_epi16(2);
  const __m256i four = _mm256_set1_epi16(4);
  const __m256i inner = _mm256_add_epi16(_mm256_add_epi16(x1, x0), y0);
  out[0] = Limited(
      t2,
      _mm256_srai_epi16(
          _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(x2, y1), four),
                           _mm256_slli_epi16(inner, 1)),
          3),
      x0);
  out[1] = Limited(
      t2,
      _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(x2, inner), two), 2),
      x1);
  out[2] =
      Limited(t2,
              _mm256_srai_epi16(
                  _mm256_add_epi16(
                      _mm256_add_epi16(
                          _mm256_add_epi16(
                              _mm256_slli_epi16(x3, 1),
                              _mm256_add_epi16(_mm256_slli_epi16(x2, 1), x2)),
                          inner),
                      four),
                  3),
              x2);
}

// Lines 0 and 3 of each 4-line segment spread over the segment's lanes
// (the byte shuffle works within each 128-bit lane).
VC1_DEBLOCK_AVX2 inline __m256i FirstLines(__m256i x) {
  return _mm256_shuffle_epi8(
      x, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1,
                          0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9));
}
VC1_DEBLOCK_AVX2 inline __m256i LastLines(__m256i x) {
  return _mm256_shuffle_epi8(
      x,
      _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                       6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
}
VC1_DEBLOCK_AVX2 inline __m256i SegmentSum(__m256i x) {
  return _mm256_add_epi16(FirstLines(x), LastLines(x));
}
VC1_DEBLOCK_AVX2 inline __m256i SegmentAll(__m256i mask) {
  return _mm256_and_si256(FirstLines(mask), LastLines(mask));
}

// One value per 128-bit lane.
VC1_DEBLOCK_AVX2 inline __m256i PerCall(int lower, int upper) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_set1_epi16(static_cast<int16_t>(lower))),
      _mm_set1_epi16(static_cast<int16_t>(upper)), 1);
}

inline int16_t PositiveTc(int32_t tc) {
  return static_cast<int16_t>(tc > 0 ? tc : 0);
}

VC1_DEBLOCK_AVX2 void LumaPair(uint8_t* pix,
                               int stride,
                               bool vertical,
                               const int32_t* beta,
                               const int32_t* tc) {
  if (tc[0] <= 0 && tc[1] <= 0 && tc[2] <= 0 && tc[3] <= 0)
    return;
  __m256i v[8];
  LoadPair(pix, stride, vertical, v);
  const __m256i p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3];
  const __m256i q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
  const __m256i dp_line = _mm256_abs_epi16(
      _mm256_add_epi16(_mm256_sub_epi16(p2, _mm256_slli_epi16(p1, 1)), p0));
  const __m256i dq_line = _mm256_abs_epi16(
      _mm256_add_epi16(_mm256_sub_epi16(q2, _mm256_slli_epi16(q1, 1)), q0));
  const __m256i dp_seg = SegmentSum(dp_line);
  const __m256i dq_seg = SegmentSum(dq_line);
  // tc per 4-line segment; a segment with tc 0 or less is never filtered.
  const int16_t s0 = PositiveTc(tc[0]), s1 = PositiveTc(tc[1]);
  const int16_t s2 = PositiveTc(tc[2]), s3 = PositiveTc(tc[3]);
  const __m256i t = _mm256_setr_epi16(s0, s0, s0, s0, s1, s1, s1, s1, s2, s2,
                                      s2, s2, s3, s3, s3, s3);
  const __m256i b = PerCall(beta[0], beta[1]);
  const __m256i m_on =
      _mm256_and_si256(_mm256_cmpgt_epi16(t, _mm256_setzero_si256()),
                       Less(_mm256_add_epi16(dp_seg, dq_seg), b));
  if (!_mm256_movemask_epi8(m_on))
    return;
  const __m256i strong_line = _mm256_and_si256(
      _mm256_and_si256(
          Less(_mm256_slli_epi16(_mm256_add_epi16(dp_line, dq_line), 1),
               PerCall(beta[0] >> 2, beta[1] >> 2)),
          Less(_mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(p3, p0)),
                                _mm256_abs_epi16(_mm256_sub_epi16(q0, q3))),
               PerCall(beta[0] >> 3, beta[1] >> 3))),
      Less(_mm256_abs_epi16(_mm256_sub_epi16(p0, q0)),
           _mm256_srai_epi16(
               _mm256_add_epi16(_mm256_mullo_epi16(t, _mm256_set1_epi16(5)),
                                _mm256_set1_epi16(1)),
               1)));
  const __m256i m_strong = _mm256_and_si256(m_on, SegmentAll(strong_line));
  const __m256i m_normal = _mm256_andnot_si256(m_strong, m_on);
  const __m256i side =
      PerCall((beta[0] + (beta[0] >> 1)) >> 3, (beta[1] + (beta[1] >> 1)) >> 3);
  const __m256i m_dep = Less(dp_seg, side);
  const __m256i m_deq = Less(dq_seg, side);
  const __m256i t2 = _mm256_slli_epi16(t, 1);
  const __m256i one = _mm256_set1_epi16(1);
  // Normal filter.
  __m256i delta = _mm256_srai_epi16(
      _mm256_add_epi16(
          _mm256_sub_epi16(_mm256_mullo_epi16(_mm256_set1_epi16(9),
                                              _mm256_sub_epi16(q0, p0)),
                           _mm256_mullo_epi16(_mm256_set1_epi16(3),
                                              _mm256_sub_epi16(q1, p1))),
          _mm256_set1_epi16(8)),
      4);
  const __m256i ten_tc = _mm256_mullo_epi16(t, _mm256_set1_epi16(10));
  const __m256i m_line =
      _mm256_and_si256(m_normal, Less(_mm256_abs_epi16(delta), ten_tc));
  delta = Clamp(delta, _mm256_sub_epi16(_mm256_setzero_si256(), t), t);
  const __m256i np0 = _mm256_add_epi16(p0, delta);
  const __m256i nq0 = _mm256_sub_epi16(q0, delta);
  const __m256i half = _mm256_srai_epi16(t, 1);
  const __m256i neg_half = _mm256_sub_epi16(_mm256_setzero_si256(), half);
  const __m256i dp =
      Clamp(_mm256_srai_epi16(
                _mm256_add_epi16(
                    _mm256_sub_epi16(
                        _mm256_srai_epi16(
                            _mm256_add_epi16(_mm256_add_epi16(p2, p0), one), 1),
                        p1),
                    delta),
                1),
            neg_half, half);
  const __m256i dq =
      Clamp(_mm256_srai_epi16(
                _mm256_sub_epi16(
                    _mm256_sub_epi16(
                        _mm256_srai_epi16(
                            _mm256_add_epi16(_mm256_add_epi16(q2, q0), one), 1),
                        q1),
                    delta),
                1),
            neg_half, half);
  v[2] = _mm256_blendv_epi8(p1, _mm256_add_epi16(p1, dp),
                            _mm256_and_si256(m_line, m_dep));
  v[3] = _mm256_blendv_epi8(p0, np0, m_line);
  v[4] = _mm256_blendv_epi8(q0, nq0, m_line);
  v[5] = _mm256_blendv_epi8(q1, _mm256_add_epi16(q1, dq),
                            _mm256_and_si256(m_line, m_deq));
  if (_mm256_movemask_epi8(m_strong)) {
    __m256i sp[3], sq[3];
    StrongSide(t2, p3, p2, p1, p0, q0, q1, sp);
    StrongSide(t2, q3, q2, q1, q0, p0, p1, sq);
    v[1] = _mm256_blendv_epi8(p2, sp[2], m_strong);
    v[2] = _mm256_blendv_epi8(v[2], sp[1], m_strong);
    v[3] = _mm256_blendv_epi8(v[3], sp[0], m_strong);
    v[4] = _mm256_blendv_epi8(v[4], sq[0], m_strong);
    v[5] = _mm256_blendv_epi8(v[5], sq[1], m_strong);
    v[6] = _mm256_blendv_epi8(q2, sq[2], m_strong);
  }
  StorePair(pix, stride, vertical, v);
}

#undef VC1_DEBLOCK_AVX2

}  // namespace deblock_kernels_avx2_internal

void deblock_luma_vertical_edge_pair_avx2(uint8_t* pix,
                                          int32_t stride,
                                          const int32_t* beta,
                                          const int32_t* tc) {
  deblock_kernels_avx2_internal::LumaPair(pix, stride, true, beta, tc);
}

void deblock_luma_horizontal_edge_pair_avx2(uint8_t* pix,
                                            int32_t stride,
                                            const int32_t* beta,
                                            const int32_t* tc) {
  deblock_kernels_avx2_internal::LumaPair(pix, stride, false, beta, tc);
}

}  // namespace vexovc1
