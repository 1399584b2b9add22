#include "codecs/vexovc1/inter_prediction.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexovc1 {
namespace inter_prediction_internal {

const int8_t kLumaFilter[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                  {-1, 4, -10, 58, 17, -5, 1, 0},
                                  {-1, 4, -11, 40, 40, -11, 4, -1},
                                  {0, 1, -5, 17, 58, -10, 4, -1}};
const int8_t kChromaFilter[8][4] = {
    {0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
    {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

inline uint8_t ClipPixel(int32_t v) {
  return static_cast<uint8_t>(std::min(std::max(v, 0), 255));
}

}  // namespace inter_prediction_internal

namespace ipk = inter_prediction_internal;

namespace inter_prediction_internal {

// Filters a w x h block of `src` (row stride `ss`, pointing at the block's
// top-left integer sample) with a TAPS-tap filter.
template <int TAPS>
void Interpolate(int16_t* dst,
                 const uint8_t* src,
                 int ss,
                 int w,
                 int h,
                 const int8_t* cx,
                 const int8_t* cy,
                 bool fx,
                 bool fy) {
  constexpr int kBefore = TAPS / 2 - 1;
  if (!fx && !fy) {
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col)
        dst[r * kInterMaxBlock + col] =
            static_cast<int16_t>(src[r * ss + col] << 6);
    return;
  }
  if (!fy) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = src + r * ss - kBefore;
      int16_t* d = dst + r * kInterMaxBlock;
      for (int col = 0; col < w; ++col) {
        int32_t sum = 0;
        for (int k = 0; k < TAPS; ++k)
          sum += cx[k] * s[col + k];
        d[col] = static_cast<int16_t>(sum);
      }
    }
    return;
  }
  if (!fx) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = src + (r - kBefore) * ss;
      int16_t* d = dst + r * kInterMaxBlock;
      for (int col = 0; col < w; ++col) {
        int32_t sum = 0;
        for (int k = 0; k < TAPS; ++k)
          sum += cy[k] * s[k * ss + col];
        d[col] = static_cast<int16_t>(sum);
      }
    }
    return;
  }
  int16_t tmp[(kInterMaxBlock + 8) * kInterMaxBlock];
  for (int r = 0; r < h + TAPS - 1; ++r) {
    const uint8_t* s = src + (r - kBefore) * ss - kBefore;
    int16_t* t = tmp + r * kInterMaxBlock;
    for (int col = 0; col < w; ++col) {
      int32_t sum = 0;
      for (int k = 0; k < TAPS; ++k)
        sum += cx[k] * s[col + k];
      t[col] = static_cast<int16_t>(sum);
    }
  }
  for (int r = 0; r < h; ++r) {
    int16_t* d = dst + r * kInterMaxBlock;
    for (int col = 0; col < w; ++col) {
      int32_t sum = 0;
      for (int k = 0; k < TAPS; ++k)
        sum += cy[k] * tmp[(r + k) * kInterMaxBlock + col];
      d[col] = static_cast<int16_t>(sum >> 6);
    }
  }
}

}  // namespace inter_prediction_internal

void luma_interpolate_c(int16_t* dst,
                        const uint8_t* src,
                        int32_t src_stride,
                        int32_t w,
                        int32_t h,
                        int32_t fx,
                        int32_t fy) {
  ipk::Interpolate<8>(dst, src, src_stride, w, h, ipk::kLumaFilter[fx],
                      ipk::kLumaFilter[fy], fx != 0, fy != 0);
}

void chroma_interpolate_c(int16_t* dst,
                          const uint8_t* src,
                          int32_t src_stride,
                          int32_t w,
                          int32_t h,
                          int32_t fx,
                          int32_t fy) {
  ipk::Interpolate<4>(dst, src, src_stride, w, h, ipk::kChromaFilter[fx],
                      ipk::kChromaFilter[fy], fx != 0, fy != 0);
}

void inter_interpolate(InterpolateFn kernel,
                       int16_t* dst,
                       const uint8_t* plane,
                       int32_t stride,
                       int32_t width,
                       int32_t height,
                       int32_t x,
                       int32_t y,
                       int32_t w,
                       int32_t h,
                       int32_t fx,
                       int32_t fy,
                       bool luma) {
  const int taps = luma ? 8 : 4;
  const int before = luma ? 3 : 1;
  const int sw = w + taps - 1, sh = h + taps - 1;
  const int x0 = x - before, y0 = y - before;
  // Blocks whose filter footprint leaves the plane read a copy with the
  // edge samples repeated (with room for the vector kernels' over-read).
  uint8_t copy[(kInterMaxBlock + 8) * (kInterMaxBlock + 8) + 32];
  if (x0 >= 0 && y0 >= 0 && x0 + sw <= width && y0 + sh <= height) {
    kernel(dst, plane + y * stride + x, stride, w, h, fx, fy);
    return;
  }
  for (int r = 0; r < sh; ++r) {
    const int yy = std::min(std::max(y0 + r, 0), height - 1);
    const uint8_t* row = plane + yy * stride;
    for (int col = 0; col < sw; ++col)
      copy[r * sw + col] = row[std::min(std::max(x0 + col, 0), width - 1)];
  }
  kernel(dst, copy + before * sw + before, sw, w, h, fx, fy);
}

void inter_put_unweighted(uint8_t* dst,
                          int32_t stride,
                          const int16_t* src0,
                          const int16_t* src1,
                          int32_t w,
                          int32_t h) {
  for (int r = 0; r < h; ++r) {
    const int16_t* a = src0 + r * kInterMaxBlock;
    const int16_t* b = src1 ? src1 + r * kInterMaxBlock : nullptr;
    int col = 0;
#if defined(__SSE2__)
    // Saturating 16-bit sums give the same samples once clipped to 8 bits.
    if (b) {
      const __m128i round = _mm_set1_epi16(64);
      for (; col + 8 <= w; col += 8) {
        __m128i v = _mm_adds_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + col)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + col)));
        v = _mm_srai_epi16(_mm_adds_epi16(v, round), 7);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + col),
                         _mm_packus_epi16(v, v));
      }
    } else {
      const __m128i round = _mm_set1_epi16(32);
      for (; col + 8 <= w; col += 8) {
        __m128i v = _mm_adds_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + col)), round);
        v = _mm_srai_epi16(v, 6);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + col),
                         _mm_packus_epi16(v, v));
      }
    }
#endif
    if (b) {
      for (; col < w; ++col)
        dst[col] = ipk::ClipPixel((a[col] + b[col] + 64) >> 7);
    } else {
      for (; col < w; ++col)
        dst[col] = ipk::ClipPixel((a[col] + 32) >> 6);
    }
    dst += stride;
  }
}

void inter_put_weighted(uint8_t* dst,
                        int32_t stride,
                        const int16_t* src0,
                        const int16_t* src1,
                        int32_t w,
                        int32_t h,
                        int32_t log2_denom,
                        int32_t w0,
                        int32_t o0,
                        int32_t w1,
                        int32_t o1) {
  const int32_t log2wd = log2_denom + 6;
  for (int r = 0; r < h; ++r) {
    const int16_t* a = src0 + r * kInterMaxBlock;
    if (src1) {
      const int16_t* b = src1 + r * kInterMaxBlock;
      const int32_t offset = (o0 + o1 + 1) * (1 << log2wd);
      for (int col = 0; col < w; ++col)
        dst[col] = ipk::ClipPixel((a[col] * w0 + b[col] * w1 + offset) >>
                                  (log2wd + 1));
    } else {
      const int32_t round = 1 << (log2wd - 1);
      for (int col = 0; col < w; ++col)
        dst[col] = ipk::ClipPixel(((a[col] * w0 + round) >> log2wd) + o0);
    }
    dst += stride;
  }
}

}  // namespace vexovc1
