#include "codecs/vexovc1/intra_prediction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vexovc1 {
namespace intra_prediction_internal {

const int8_t kIntraPredAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,   5,
                                    2,   0,   -2,  -5,  -9,  -13, -17, -21, -26,
                                    -32, -26, -21, -17, -13, -9,  -5,  -2,  0,
                                    2,   5,   9,   13,  17,  21,  26,  32};
const int16_t kInvAngle[15] = {-4096, -1638, -910, -630,  -482,
                               -390,  -315,  -256, -315,  -390,
                               -482,  -630,  -910, -1638, -4096};

inline uint8_t ClipPixel(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace intra_prediction_internal

namespace ipi = intra_prediction_internal;

void intra_substitute_references(IntraReferences* refs, int n) {
  const int total = 4 * n + 1;
  int first = -1;
  for (int i = 0; i < total; ++i) {
    if (refs->available[i]) {
      first = i;
      break;
    }
  }
  if (first < 0) {
    memset(refs->samples, 128, total);
    return;
  }
  for (int i = 0; i < first; ++i)
    refs->samples[i] = refs->samples[first];
  for (int i = first + 1; i < total; ++i) {
    if (!refs->available[i])
      refs->samples[i] = refs->samples[i - 1];
  }
}

void intra_predict_block(uint8_t* dst,
                         int32_t stride,
                         const IntraReferences* refs,
                         int log2,
                         int mode,
                         bool luma,
                         bool strong_smoothing) {
  const int n = 1 << log2;
  // left[1 + y] = p[-1][y], top[1 + x] = p[x][-1], left[0] = top[0] = corner.
  uint8_t left_buf[2 * 32 + 1], top_buf[2 * 32 + 1];
  const uint8_t* s = refs->samples;
  for (int y = -1; y < 2 * n; ++y)
    left_buf[1 + y] = s[2 * n - 1 - y];
  for (int x = -1; x < 2 * n; ++x)
    top_buf[1 + x] = s[2 * n + 1 + x];
  uint8_t* left = left_buf;
  uint8_t* top = top_buf;
  uint8_t fleft[2 * 32 + 1], ftop[2 * 32 + 1];
  bool filter = false;
  if (luma && mode != 1 && n != 4) {
    const int dist = std::min(std::abs(mode - 26), std::abs(mode - 10));
    const int threshold = n == 8 ? 7 : n == 16 ? 1 : 0;
    filter = dist > threshold;
  }
  if (filter) {
    const int corner = top[0];
    if (strong_smoothing && n == 32 &&
        std::abs(corner + top[64] - 2 * top[32]) < 8 &&
        std::abs(corner + left[64] - 2 * left[32]) < 8) {
      fleft[0] = ftop[0] = static_cast<uint8_t>(corner);
      for (int i = 0; i < 63; ++i) {
        fleft[1 + i] = static_cast<uint8_t>(
            ((63 - i) * corner + (i + 1) * left[64] + 32) >> 6);
        ftop[1 + i] = static_cast<uint8_t>(
            ((63 - i) * corner + (i + 1) * top[64] + 32) >> 6);
      }
      fleft[64] = left[64];
      ftop[64] = top[64];
    } else {
      fleft[0] = ftop[0] =
          static_cast<uint8_t>((left[1] + 2 * corner + top[1] + 2) >> 2);
      for (int i = 1; i < 2 * n; ++i) {
        fleft[i] = static_cast<uint8_t>(
            (left[i - 1] + 2 * left[i] + left[i + 1] + 2) >> 2);
        ftop[i] = static_cast<uint8_t>(
            (top[i - 1] + 2 * top[i] + top[i + 1] + 2) >> 2);
      }
      fleft[2 * n] = left[2 * n];
      ftop[2 * n] = top[2 * n];
    }
    left = fleft;
    top = ftop;
  }
  if (mode == 0) {  // planar
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        dst[y * stride + x] = static_cast<uint8_t>(
            ((n - 1 - x) * left[1 + y] + (x + 1) * top[1 + n] +
             (n - 1 - y) * top[1 + x] + (y + 1) * left[1 + n] + n) >>
            (log2 + 1));
      }
    }
    return;
  }
  if (mode == 1) {  // DC
    int sum = n;
    for (int i = 0; i < n; ++i)
      sum += top[1 + i] + left[1 + i];
    const int dc = sum >> (log2 + 1);
    for (int y = 0; y < n; ++y)
      memset(dst + y * stride, dc, n);
    if (luma && n < 32) {
      dst[0] = static_cast<uint8_t>((left[1] + 2 * dc + top[1] + 2) >> 2);
      for (int x = 1; x < n; ++x)
        dst[x] = static_cast<uint8_t>((top[1 + x] + 3 * dc + 2) >> 2);
      for (int y = 1; y < n; ++y)
        dst[y * stride] = static_cast<uint8_t>((left[1 + y] + 3 * dc + 2) >> 2);
    }
    return;
  }
  const int angle = ipi::kIntraPredAngle[mode];
  uint8_t ref_buf[3 * 32 + 1];
  uint8_t* ref = ref_buf + 32;  // ref[-32 .. 2n]
  const uint8_t* main_side = mode >= 18 ? top : left;
  const uint8_t* other_side = mode >= 18 ? left : top;
  for (int x = 0; x <= n; ++x)
    ref[x] = main_side[x];
  if (angle < 0) {
    const int last = (n * angle) >> 5;
    if (last < -1) {
      const int inv = ipi::kInvAngle[mode - 11];
      for (int x = last; x <= -1; ++x)
        ref[x] = other_side[((x * inv + 128) >> 8)];
    }
  } else {
    for (int x = n + 1; x <= 2 * n; ++x)
      ref[x] = main_side[x];
  }
  if (mode >= 18) {
    for (int y = 0; y < n; ++y) {
      const int pos = (y + 1) * angle;
      const int idx = pos >> 5, fact = pos & 31;
      uint8_t* row = dst + y * stride;
      if (fact) {
        for (int x = 0; x < n; ++x)
          row[x] = static_cast<uint8_t>(
              ((32 - fact) * ref[x + idx + 1] + fact * ref[x + idx + 2] + 16) >>
              5);
      } else {
        for (int x = 0; x < n; ++x)
          row[x] = ref[x + idx + 1];
      }
    }
    if (mode == 26 && luma && n < 32) {
      for (int y = 0; y < n; ++y)
        dst[y * stride] =
            ipi::ClipPixel(top[1] + ((left[1 + y] - left[0]) >> 1));
    }
  } else {
    for (int x = 0; x < n; ++x) {
      const int pos = (x + 1) * angle;
      const int idx = pos >> 5, fact = pos & 31;
      if (fact) {
        for (int y = 0; y < n; ++y)
          dst[y * stride + x] = static_cast<uint8_t>(
              ((32 - fact) * ref[y + idx + 1] + fact * ref[y + idx + 2] + 16) >>
              5);
      } else {
        for (int y = 0; y < n; ++y)
          dst[y * stride + x] = ref[y + idx + 1];
      }
    }
    if (mode == 10 && luma && n < 32) {
      for (int x = 0; x < n; ++x)
        dst[x] = ipi::ClipPixel(left[1] + ((top[1 + x] - top[0]) >> 1));
    }
  }
}

}  // namespace vexovc1
