// SSE4.2 forms of the deblocking edge kernels without skip flags. The 8
// lines of an edge are loaded at once (transposed for vertical edges),
// widened to 16 bits and filtered lane by lane; the per-segment decisions
// become lane masks. No 16-bit intermediate overflows (magnitudes stay
// below 3100), and narrowing with unsigned saturation equals the clipping
// to 0 ... 255. The loops over the 8 lines are unrolled so that the lines
// stay in registers rather than in arrays on the stack.
#include <smmintrin.h>

#include <cstdlib>

#include "codecs/vexovc1/deblock_kernels.h"

namespace vexovc1 {
namespace deblock_kernels_sse42_internal {

#define VC1_SSE42 __attribute__((target("sse4.2")))

// Transposes 8 rows of 8 octets (in the low halves of r[0..7]) into 8
// columns, each widened to 8 16-bit lanes (lane i = row i).
VC1_SSE42 inline void Transpose8x8(const __m128i* r, __m128i* col) {
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
  const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
  const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
  const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
  const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                        _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m128i bytes = (k & 1) ? _mm_srli_si128(c[k >> 1], 8) : c[k >> 1];
    col[k] = _mm_cvtepu8_epi16(bytes);
  }
}

// Loads p3 ... q3 (v[0..7]) of the 8 lines of an edge.
VC1_SSE42 inline void Load(const uint8_t* pix,
                           int stride,
                           bool vertical,
                           __m128i* v) {
  if (vertical) {
    __m128i rows[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      rows[i] = _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(pix + i * stride - 4));
    Transpose8x8(rows, v);
  } else {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
      v[j] = _mm_cvtepu8_epi16(_mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(pix + (j - 4) * stride)));
  }
}

// Stores p3 ... q3 back (saturated to octets).
VC1_SSE42 inline void Store(uint8_t* pix,
                            int stride,
                            bool vertical,
                            const __m128i* v) {
  if (vertical) {
    __m128i bytes[8], rows[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
      bytes[j] = _mm_packus_epi16(v[j], v[j]);
    // Transposing the columns back gives the rows (widened; pack again).
    Transpose8x8(bytes, rows);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pix + i * stride - 4),
                       _mm_packus_epi16(rows[i], rows[i]));
  } else {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pix + (j - 4) * stride),
                       _mm_packus_epi16(v[j], v[j]));
  }
}

VC1_SSE42 inline __m128i Clamp(__m128i v, __m128i lo, __m128i hi) {
  return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}

// A strong-filter result kept within 2 tc (`t2`) of the old sample. (A
// function, not a lambda: a lambda does not take the target of the
// function around it and would call the helpers out of line.)
VC1_SSE42 inline __m128i Limited(__m128i t2, __m128i value, __m128i old) {
  return Clamp(value, _mm_sub_epi16(old, t2), _mm_add_epi16(old, t2));
}

// Lines 0 and 3 of each 4-line segment (lanes 0 and 3, 4 and 7) spread
// over the segment's lanes.
VC1_SSE42 inline __m128i FirstLines(__m128i x) {
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9));
}
VC1_SSE42 inline __m128i LastLines(__m128i x) {
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
}
// Per segment: the sum of its lines 0 and 3, and whether a lane mask holds
// on both.
VC1_SSE42 inline __m128i SegmentSum(__m128i x) {
  return _mm_add_epi16(FirstLines(x), LastLines(x));
}
VC1_SSE42 inline __m128i SegmentAll(__m128i mask) {
  return _mm_and_si128(FirstLines(mask), LastLines(mask));
}

VC1_SSE42 void Luma(uint8_t* pix,
                    int stride,
                    bool vertical,
                    int beta,
                    const int32_t* tc) {
  if (tc[0] <= 0 && tc[1] <= 0)
    return;
  __m128i v[8];
  Load(pix, stride, vertical, v);
  const __m128i p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3];
  const __m128i q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
  // The decisions in lanes, lane i for line i: the second differences of
  // every line, and the per-segment values from lines 0 and 3 of each
  // segment, summed or combined and spread over the segment's 4 lanes.
  const __m128i dp_line = _mm_abs_epi16(
      _mm_add_epi16(_mm_sub_epi16(p2, _mm_slli_epi16(p1, 1)), p0));
  const __m128i dq_line = _mm_abs_epi16(
      _mm_add_epi16(_mm_sub_epi16(q2, _mm_slli_epi16(q1, 1)), q0));
  const __m128i dp_seg = SegmentSum(dp_line);  // dp(L0) + dp(L3)
  const __m128i dq_seg = SegmentSum(dq_line);
  // tc per segment; a segment with tc 0 or less is never filtered.
  const __m128i t = _mm_unpacklo_epi64(
      _mm_set1_epi16(static_cast<int16_t>(tc[0] > 0 ? tc[0] : 0)),
      _mm_set1_epi16(static_cast<int16_t>(tc[1] > 0 ? tc[1] : 0)));
  const __m128i m_on = _mm_and_si128(
      _mm_cmpgt_epi16(t, _mm_setzero_si128()),
      _mm_cmplt_epi16(_mm_add_epi16(dp_seg, dq_seg),
                      _mm_set1_epi16(static_cast<int16_t>(beta))));
  if (!_mm_movemask_epi8(m_on))
    return;
  // Strong filtering: the three conditions on both L0 and L3.
  const __m128i strong_line = _mm_and_si128(
      _mm_and_si128(
          _mm_cmplt_epi16(_mm_slli_epi16(_mm_add_epi16(dp_line, dq_line), 1),
                          _mm_set1_epi16(static_cast<int16_t>(beta >> 2))),
          _mm_cmplt_epi16(_mm_add_epi16(_mm_abs_epi16(_mm_sub_epi16(p3, p0)),
                                        _mm_abs_epi16(_mm_sub_epi16(q0, q3))),
                          _mm_set1_epi16(static_cast<int16_t>(beta >> 3)))),
      _mm_cmplt_epi16(
          _mm_abs_epi16(_mm_sub_epi16(p0, q0)),
          _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(t, _mm_set1_epi16(5)),
                                       _mm_set1_epi16(1)),
                         1)));
  const __m128i m_strong = _mm_and_si128(m_on, SegmentAll(strong_line));
  const __m128i m_normal = _mm_andnot_si128(m_strong, m_on);
  const __m128i side =
      _mm_set1_epi16(static_cast<int16_t>((beta + (beta >> 1)) >> 3));
  const __m128i m_dep = _mm_cmplt_epi16(dp_seg, side);
  const __m128i m_deq = _mm_cmplt_epi16(dq_seg, side);
  const __m128i t2 = _mm_slli_epi16(t, 1);
  const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
  // Normal filter.
  const __m128i nine = _mm_set1_epi16(9), three = _mm_set1_epi16(3);
  __m128i delta = _mm_srai_epi16(
      _mm_add_epi16(
          _mm_sub_epi16(_mm_mullo_epi16(nine, _mm_sub_epi16(q0, p0)),
                        _mm_mullo_epi16(three, _mm_sub_epi16(q1, p1))),
          _mm_set1_epi16(8)),
      4);
  const __m128i ten_tc = _mm_mullo_epi16(t, _mm_set1_epi16(10));
  const __m128i m_line =
      _mm_and_si128(m_normal, _mm_cmplt_epi16(_mm_abs_epi16(delta), ten_tc));
  delta = Clamp(delta, _mm_sub_epi16(_mm_setzero_si128(), t), t);
  const __m128i np0 = _mm_add_epi16(p0, delta);
  const __m128i nq0 = _mm_sub_epi16(q0, delta);
  const __m128i half = _mm_srai_epi16(t, 1);
  const __m128i neg_half = _mm_sub_epi16(_mm_setzero_si128(), half);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i dp = Clamp(
      _mm_srai_epi16(
          _mm_add_epi16(
              _mm_sub_epi16(
                  _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p2, p0), one), 1),
                  p1),
              delta),
          1),
      neg_half, half);
  const __m128i dq = Clamp(
      _mm_srai_epi16(
          _mm_sub_epi16(
              _mm_sub_epi16(
                  _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(q2, q0), one), 1),
                  q1),
              delta),
          1),
      neg_half, half);
  // p1 and q1 use the 8-bit-clipped results of the portable form: p1 + dp
  // stays within 0 ... 255 after saturation anyway.
  const __m128i np1 = _mm_add_epi16(p1, dp);
  const __m128i nq1 = _mm_add_epi16(q1, dq);
  const __m128i m_p1 = _mm_and_si128(m_line, m_dep);
  const __m128i m_q1 = _mm_and_si128(m_line, m_deq);
  v[2] = _mm_blendv_epi8(p1, np1, m_p1);
  v[3] = _mm_blendv_epi8(p0, np0, m_line);
  v[4] = _mm_blendv_epi8(q0, nq0, m_line);
  v[5] = _mm_blendv_epi8(q1, nq1, m_q1);
  // The strong filter only where a segment takes it (its lanes are off in
  // the normal masks).
  if (_mm_movemask_epi8(m_strong)) {
    // Strong filter.
    const __m128i sp0 = Limited(
        t2,
        _mm_srai_epi16(
            _mm_add_epi16(
                _mm_add_epi16(_mm_add_epi16(p2, q1), four),
                _mm_slli_epi16(_mm_add_epi16(_mm_add_epi16(p1, p0), q0), 1)),
            3),
        p0);
    const __m128i sp1 = Limited(
        t2,
        _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(p2, p1),
                                                   _mm_add_epi16(p0, q0)),
                                     two),
                       2),
        p1);
    const __m128i sp2 = Limited(
        t2,
        _mm_srai_epi16(
            _mm_add_epi16(
                _mm_add_epi16(
                    _mm_add_epi16(_mm_slli_epi16(p3, 1),
                                  _mm_add_epi16(_mm_slli_epi16(p2, 1), p2)),
                    _mm_add_epi16(_mm_add_epi16(p1, p0), q0)),
                four),
            3),
        p2);
    const __m128i sq0 = Limited(
        t2,
        _mm_srai_epi16(
            _mm_add_epi16(
                _mm_add_epi16(_mm_add_epi16(p1, q2), four),
                _mm_slli_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), q1), 1)),
            3),
        q0);
    const __m128i sq1 = Limited(
        t2,
        _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0),
                                                   _mm_add_epi16(q1, q2)),
                                     two),
                       2),
        q1);
    const __m128i sq2 = Limited(
        t2,
        _mm_srai_epi16(
            _mm_add_epi16(
                _mm_add_epi16(
                    _mm_add_epi16(_mm_slli_epi16(q3, 1),
                                  _mm_add_epi16(_mm_slli_epi16(q2, 1), q2)),
                    _mm_add_epi16(_mm_add_epi16(q1, q0), p0)),
                four),
            3),
        q2);
    v[1] = _mm_blendv_epi8(p2, sp2, m_strong);
    v[2] = _mm_blendv_epi8(v[2], sp1, m_strong);
    v[3] = _mm_blendv_epi8(v[3], sp0, m_strong);
    v[4] = _mm_blendv_epi8(v[4], sq0, m_strong);
    v[5] = _mm_blendv_epi8(v[5], sq1, m_strong);
    v[6] = _mm_blendv_epi8(q2, sq2, m_strong);
  }
  Store(pix, stride, vertical, v);
}

VC1_SSE42 void Chroma(uint8_t* pix,
                      int stride,
                      bool vertical,
                      const int32_t* tc) {
  if (tc[0] <= 0 && tc[1] <= 0)
    return;
  __m128i v[8];
  Load(pix, stride, vertical, v);
  const __m128i t = _mm_unpacklo_epi64(
      _mm_set1_epi16(static_cast<int16_t>(tc[0] > 0 ? tc[0] : 0)),
      _mm_set1_epi16(static_cast<int16_t>(tc[1] > 0 ? tc[1] : 0)));
  const __m128i p1 = v[2], p0 = v[3], q0 = v[4], q1 = v[5];
  __m128i delta = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2),
                                  _mm_sub_epi16(p1, q1)),
                    _mm_set1_epi16(4)),
      3);
  delta = Clamp(delta, _mm_sub_epi16(_mm_setzero_si128(), t), t);
  v[3] = _mm_add_epi16(p0, delta);
  v[4] = _mm_sub_epi16(q0, delta);
  Store(pix, stride, vertical, v);
}

#undef VC1_SSE42

}  // namespace deblock_kernels_sse42_internal

namespace dks = deblock_kernels_sse42_internal;

void deblock_luma_vertical_edge_sse42(uint8_t* pix,
                                      int32_t stride,
                                      int32_t beta,
                                      const int32_t* tc) {
  dks::Luma(pix, stride, true, beta, tc);
}
void deblock_luma_horizontal_edge_sse42(uint8_t* pix,
                                        int32_t stride,
                                        int32_t beta,
                                        const int32_t* tc) {
  dks::Luma(pix, stride, false, beta, tc);
}
void deblock_chroma_vertical_edge_sse42(uint8_t* pix,
                                        int32_t stride,
                                        const int32_t* tc) {
  dks::Chroma(pix, stride, true, tc);
}
void deblock_chroma_horizontal_edge_sse42(uint8_t* pix,
                                          int32_t stride,
                                          const int32_t* tc) {
  dks::Chroma(pix, stride, false, tc);
}

}  // namespace vexovc1
