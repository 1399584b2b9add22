#include "codecs/vexovc1/inter_prediction.h"

#include <algorithm>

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
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace inter_prediction_internal

namespace ipk = inter_prediction_internal;

void inter_interpolate(int16_t* dst,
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
  // Source block with its filter margins, edges repeated.
  uint8_t src[(kInterMaxBlock + 8) * (kInterMaxBlock + 8)];
  const int sw = w + taps - 1, sh = h + taps - 1;
  const int x0 = x - before, y0 = y - before;
  if (x0 >= 0 && y0 >= 0 && x0 + sw <= width && y0 + sh <= height) {
    for (int r = 0; r < sh; ++r)
      std::copy(plane + (y0 + r) * stride + x0,
                plane + (y0 + r) * stride + x0 + sw, src + r * sw);
  } else {
    for (int r = 0; r < sh; ++r) {
      const int yy = std::min(std::max(y0 + r, 0), height - 1);
      const uint8_t* row = plane + yy * stride;
      for (int col = 0; col < sw; ++col)
        src[r * sw + col] = row[std::min(std::max(x0 + col, 0), width - 1)];
    }
  }
  const int8_t* cx = luma ? ipk::kLumaFilter[fx] : ipk::kChromaFilter[fx];
  const int8_t* cy = luma ? ipk::kLumaFilter[fy] : ipk::kChromaFilter[fy];
  if (!fx && !fy) {
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col)
        dst[r * kInterMaxBlock + col] =
            static_cast<int16_t>(src[(r + before) * sw + col + before] << 6);
    return;
  }
  if (!fy) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = src + (r + before) * sw;
      for (int col = 0; col < w; ++col) {
        int32_t sum = 0;
        for (int k = 0; k < taps; ++k)
          sum += cx[k] * s[col + k];
        dst[r * kInterMaxBlock + col] = static_cast<int16_t>(sum);
      }
    }
    return;
  }
  if (!fx) {
    for (int r = 0; r < h; ++r) {
      for (int col = 0; col < w; ++col) {
        int32_t sum = 0;
        for (int k = 0; k < taps; ++k)
          sum += cy[k] * src[(r + k) * sw + col + before];
        dst[r * kInterMaxBlock + col] = static_cast<int16_t>(sum);
      }
    }
    return;
  }
  int16_t tmp[(kInterMaxBlock + 8) * kInterMaxBlock];
  for (int r = 0; r < sh; ++r) {
    const uint8_t* s = src + r * sw;
    for (int col = 0; col < w; ++col) {
      int32_t sum = 0;
      for (int k = 0; k < taps; ++k)
        sum += cx[k] * s[col + k];
      tmp[r * kInterMaxBlock + col] = static_cast<int16_t>(sum);
    }
  }
  for (int r = 0; r < h; ++r) {
    for (int col = 0; col < w; ++col) {
      int32_t sum = 0;
      for (int k = 0; k < taps; ++k)
        sum += cy[k] * tmp[(r + k) * kInterMaxBlock + col];
      dst[r * kInterMaxBlock + col] = static_cast<int16_t>(sum >> 6);
    }
  }
}

void inter_put_unweighted(uint8_t* dst,
                          int32_t stride,
                          const int16_t* src0,
                          const int16_t* src1,
                          int32_t w,
                          int32_t h) {
  for (int r = 0; r < h; ++r) {
    const int16_t* a = src0 + r * kInterMaxBlock;
    if (src1) {
      const int16_t* b = src1 + r * kInterMaxBlock;
      for (int col = 0; col < w; ++col)
        dst[col] = ipk::ClipPixel((a[col] + b[col] + 64) >> 7);
    } else {
      for (int col = 0; col < w; ++col)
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
      for (int col = 0; col < w; ++col)
        dst[col] = ipk::ClipPixel(
            (a[col] * w0 + b[col] * w1 + ((o0 + o1 + 1) << log2wd)) >>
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
