#include "codecs/vexovc1/sao_kernel_table.h"

#include <cstring>

namespace vexovc1 {
namespace sao_kernel_table_internal {

inline uint8_t SaoClip(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline int SaoSign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace sao_kernel_table_internal

namespace ski = sao_kernel_table_internal;

void sao_filter_block(uint8_t* samples,
                      int32_t stride,
                      const uint8_t* left,
                      const uint8_t* above,
                      const int16_t* table,
                      int32_t code,
                      int32_t width,
                      int32_t height,
                      uint32_t flags) {
  if (width <= 0 || height <= 0)
    return;
  if (code == kSaoBandCode) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = samples + y * stride;
      for (int x = 0; x < width; ++x)
        row[x] = ski::SaoClip(row[x] + table[row[x] >> 3]);
    }
    return;
  }
  const int cls = code - kSaoEdgeCode;
  if (cls < 0 || cls > 3)
    return;
  // Neighbour offsets (a, b) of each class.
  static const int kA[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
  const int ax = kA[cls][0], ay = kA[cls][1];
  const int bx = -ax, by = -ay;
  const bool horizontal = cls != 1;
  const bool vertical = cls != 0;
  const int x_begin = horizontal && !(flags & kSaoLeft) ? 1 : 0;
  const int x_end = horizontal && !(flags & kSaoRight) ? width - 1 : width;
  const int y_begin = vertical && !(flags & kSaoAbove) ? 1 : 0;
  const int y_end = vertical && !(flags & kSaoBelow) ? height - 1 : height;
  // Deblocked values of the row above the one being filtered, with the
  // left neighbour at index 0 and the right one at width + 1.
  uint8_t prev_buf[64 + 2], cur_buf[64 + 2];
  uint8_t* prev = prev_buf + 1;
  uint8_t* cur = cur_buf + 1;
  memcpy(prev - 1, above - 1, static_cast<size_t>(width) + 2);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = samples + y * stride;
    cur[-1] = left[y];
    memcpy(cur, row, static_cast<size_t>(width));
    cur[width] = (flags & kSaoRight) ? row[width] : row[width - 1];
    if (y >= y_begin && y < y_end) {
      const uint8_t* next_row = row + stride;
      for (int x = x_begin; x < x_end; ++x) {
        const int s = cur[x];
        int a, b;
        if (ay < 0)
          a = prev[x + ax];
        else
          a = cur[x + ax];
        if (by > 0)
          b = (x + bx < 0) ? (y + 1 < height ? left[y + 1] : next_row[-1])
                           : next_row[x + bx];
        else
          b = cur[x + bx];
        row[x] = ski::SaoClip(
            s + table[ski::SaoSign(s - a) + ski::SaoSign(s - b) + 2]);
      }
    }
    uint8_t* t = prev;
    prev = cur;
    cur = t;
  }
}

void sao_kernel_table_init(SaoKernelTable* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  table->filter_ctu_row = sao_filter_ctu_row;
  table->filter_block = sao_filter_block;
}

}  // namespace vexovc1
