// AVX2 forms of the interpolation kernels. They compute exactly the
// portable sums: 16-bit lanes for the first stage (every partial sum of an
// 8-bit row stays within -6120 ... 22440) and 32-bit lanes for the second
// stage over intermediate samples. They handle 16 (first stage) or 8
// (second stage) columns per step and may write up to the end of each
// 64-sample destination row.
#include <immintrin.h>

#include "codecs/vexovc1/inter_prediction.h"

namespace vexovc1 {
namespace inter_prediction_avx2_internal {

const int8_t kLumaTaps[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                {-1, 4, -10, 58, 17, -5, 1, 0},
                                {-1, 4, -11, 40, 40, -11, 4, -1},
                                {0, 1, -5, 17, 58, -10, 4, -1}};
const int8_t kChromaTaps[8][4] = {
    {0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
    {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

__attribute__((target("avx2"))) inline __m256i Load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One row of 16 first-stage sums along `step` (1: horizontal, the row
// stride: vertical), `p` at the first tap.
template <int TAPS>
__attribute__((target("avx2"))) inline __m256i Sum16(const uint8_t* p,
                                                     int step,
                                                     const __m256i* c) {
  __m256i acc = _mm256_setzero_si256();
  for (int k = 0; k < TAPS; ++k)
    acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(Load16(p + k * step), c[k]));
  return acc;
}

template <int TAPS>
__attribute__((target("avx2"))) void Interpolate(int16_t* dst,
                                                 const uint8_t* src,
                                                 int ss,
                                                 int w,
                                                 int h,
                                                 const int8_t* cx,
                                                 const int8_t* cy,
                                                 bool fx,
                                                 bool fy) {
  constexpr int kBefore = TAPS / 2 - 1;
  __m256i hx[TAPS], vy16[TAPS], vy32[TAPS];
  for (int k = 0; k < TAPS; ++k) {
    hx[k] = _mm256_set1_epi16(cx[k]);
    vy16[k] = _mm256_set1_epi16(cy[k]);
    vy32[k] = _mm256_set1_epi32(cy[k]);
  }
  if (!fx && !fy) {
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; col += 16)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + r * kInterMaxBlock + col),
            _mm256_slli_epi16(Load16(src + r * ss + col), 6));
    return;
  }
  if (!fy) {
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; col += 16)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + r * kInterMaxBlock + col),
            Sum16<TAPS>(src + r * ss + col - kBefore, 1, hx));
    return;
  }
  if (!fx) {
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; col += 16)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + r * kInterMaxBlock + col),
            Sum16<TAPS>(src + (r - kBefore) * ss + col, ss, vy16));
    return;
  }
  alignas(32) int16_t tmp[(kInterMaxBlock + 8) * kInterMaxBlock];
  for (int r = 0; r < h + TAPS - 1; ++r)
    for (int col = 0; col < w; col += 16)
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(tmp + r * kInterMaxBlock + col),
          Sum16<TAPS>(src + (r - kBefore) * ss + col - kBefore, 1, hx));
  for (int r = 0; r < h; ++r) {
    for (int col = 0; col < w; col += 8) {
      __m256i acc = _mm256_setzero_si256();
      for (int k = 0; k < TAPS; ++k) {
        const __m256i t = _mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                tmp + (r + k) * kInterMaxBlock + col)));
        acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(t, vy32[k]));
      }
      acc = _mm256_srai_epi32(acc, 6);
      const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(acc),
                                             _mm256_extracti128_si256(acc, 1));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dst + r * kInterMaxBlock + col), packed);
    }
  }
}

}  // namespace inter_prediction_avx2_internal

namespace ipa = inter_prediction_avx2_internal;

void luma_interpolate_avx2(int16_t* dst,
                           const uint8_t* src,
                           int32_t src_stride,
                           int32_t w,
                           int32_t h,
                           int32_t fx,
                           int32_t fy) {
  ipa::Interpolate<8>(dst, src, src_stride, w, h, ipa::kLumaTaps[fx],
                      ipa::kLumaTaps[fy], fx != 0, fy != 0);
}

void chroma_interpolate_avx2(int16_t* dst,
                             const uint8_t* src,
                             int32_t src_stride,
                             int32_t w,
                             int32_t h,
                             int32_t fx,
                             int32_t fy) {
  ipa::Interpolate<4>(dst, src, src_stride, w, h, ipa::kChromaTaps[fx],
                      ipa::kChromaTaps[fy], fx != 0, fy != 0);
}

}  // namespace vexovc1
