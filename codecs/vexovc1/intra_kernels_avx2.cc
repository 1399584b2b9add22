// AVX2 forms of the 32x32 planar, DC and angular intra kernels (a whole row
// per register); smaller blocks take the SSE4.1 forms. Same samples as the
// portable forms, with the arithmetic of intra_kernels_sse41.cc.
#include <immintrin.h>

#include <cstring>

#include "codecs/vexovc1/intra_kernels.h"

namespace vexovc1 {
namespace intra_kernels_avx2_internal {

#define VC1_INTRA_AVX2 __attribute__((target("avx2")))

// out[t] = ((32 - f) * a[t] + f * a[t + 1] + 16) >> 5 for 32 samples, or a
// copy when f is 0. Unpack and pack both work per 128-bit lane, so the
// samples come back in order.
VC1_INTRA_AVX2 inline void IntraAvx2Row32(uint8_t* out,
                                          const uint8_t* a,
                                          int f) {
  const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  if (!f) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), va);
    return;
  }
  const __m256i vb =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 1));
  const __m256i weights =
      _mm256_set1_epi16(static_cast<int16_t>((f << 8) | (32 - f)));
  const __m256i round = _mm256_set1_epi16(16);
  const __m256i lo = _mm256_srli_epi16(
      _mm256_add_epi16(
          _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights), round),
      5);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_add_epi16(
          _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights), round),
      5);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_packus_epi16(lo, hi));
}

}  // namespace intra_kernels_avx2_internal

namespace ika = intra_kernels_avx2_internal;

VC1_INTRA_AVX2 void planar_32_avx2(uint8_t* dst,
                                   int32_t stride,
                                   const uint8_t* top,
                                   const uint8_t* left) {
  constexpr int n = 32;
  // Columns 0-7 and 16-23 in one register, 8-15 and 24-31 in the other, so
  // that the lane-wise pack gives the row in order.
  __m256i weight_left[2], constant[2], top_x[2];
  for (int g = 0; g < 2; ++g) {
    alignas(32) int16_t w[16], c[16], t[16];
    for (int i = 0; i < 16; ++i) {
      const int x = (i < 8 ? i : i + 8) + 8 * g;
      w[i] = static_cast<int16_t>(n - 1 - x);
      c[i] = static_cast<int16_t>((x + 1) * top[n] + n);
      t[i] = static_cast<int16_t>(top[x]);
    }
    weight_left[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
    constant[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
    top_x[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
  }
  for (int y = 0; y < n; ++y) {
    const __m256i l = _mm256_set1_epi16(static_cast<int16_t>(left[y]));
    const __m256i up = _mm256_set1_epi16(static_cast<int16_t>(n - 1 - y));
    const __m256i below =
        _mm256_set1_epi16(static_cast<int16_t>((y + 1) * left[n]));
    __m256i rows[2];
    for (int g = 0; g < 2; ++g) {
      __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(weight_left[g], l),
                                     _mm256_mullo_epi16(top_x[g], up));
      sum = _mm256_add_epi16(_mm256_add_epi16(sum, constant[g]), below);
      rows[g] = _mm256_srli_epi16(sum, 6);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + y * stride),
                        _mm256_packus_epi16(rows[0], rows[1]));
  }
}

VC1_INTRA_AVX2 void dc_32_avx2(uint8_t* dst,
                               int32_t stride,
                               const uint8_t* top,
                               const uint8_t* left) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sums = _mm256_add_epi64(
      _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)),
                      zero),
      _mm256_sad_epu8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left)), zero));
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                     _mm256_extracti128_si256(sums, 1));
  const int sum = 32 + _mm_cvtsi128_si32(half) + _mm_extract_epi16(half, 4);
  const __m256i dc = _mm256_set1_epi8(static_cast<char>(sum >> 6));
  for (int y = 0; y < 32; ++y)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + y * stride), dc);
}

VC1_INTRA_AVX2 void intra_angular_project_avx2(uint8_t* dst,
                                               int32_t stride,
                                               int32_t n,
                                               const uint8_t* ref,
                                               int32_t angle,
                                               int32_t vertical) {
  if (n != 32) {
    intra_angular_project_sse41(dst, stride, n, ref, angle, vertical);
    return;
  }
  if (vertical) {
    for (int c = 0; c < 32; ++c) {
      const int pos = (c + 1) * angle;
      ika::IntraAvx2Row32(dst + c * stride, ref + (pos >> 5) + 1, pos & 31);
    }
    return;
  }
  uint8_t block[32 * 32];
  for (int c = 0; c < 32; ++c) {
    const int pos = (c + 1) * angle;
    ika::IntraAvx2Row32(block + c * 32, ref + (pos >> 5) + 1, pos & 31);
  }
  for (int t = 0; t < 32; ++t)
    for (int c = 0; c < 32; ++c)
      dst[t * stride + c] = block[c * 32 + t];
}

}  // namespace vexovc1
