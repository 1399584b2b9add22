#include "codecs/vexovc1/sao_kernel_table.h"

#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/main_kernel_table.h"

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
  // Deblocked values of the row above the one being filtered, of the row
  // itself and of the row below, each with the left neighbour at index -1
  // and the right one at index width.
  uint8_t buf[3][64 + 2];
  uint8_t* prev = buf[0] + 1;
  uint8_t* cur = buf[1] + 1;
  uint8_t* next = buf[2] + 1;
  memcpy(prev - 1, above - 1, static_cast<size_t>(width) + 2);
  const int right = (flags & kSaoRight) ? width : width - 1;
  cur[-1] = left[0];
  memcpy(cur, samples, static_cast<size_t>(width));
  cur[width] = samples[right];
  for (int y = 0; y < height; ++y) {
    uint8_t* row = samples + y * stride;
    const uint8_t* below = row + stride;
    const bool last = y + 1 == height;
    if (vertical && !(last && !(flags & kSaoBelow))) {
      // The row below: the picture's (not filtered yet), its left
      // neighbour from the deblocked column while inside the block.
      next[-1] = last ? below[-1] : left[y + 1];
      memcpy(next, below, static_cast<size_t>(width));
      next[width] = below[right];
    } else if (!last) {
      next[-1] = left[y + 1];
      memcpy(next, below, static_cast<size_t>(width));
      next[width] = below[right];
    }
    if (y >= y_begin && y < y_end) {
      const uint8_t* a = (ay < 0 ? prev : cur) + ax;
      const uint8_t* b = (by > 0 ? next : cur) + bx;
      for (int x = x_begin; x < x_end; ++x) {
        const int v = cur[x];
        row[x] = ski::SaoClip(
            v + table[ski::SaoSign(v - a[x]) + ski::SaoSign(v - b[x]) + 2]);
      }
    }
    uint8_t* t = prev;
    prev = cur;
    cur = next;
    next = t;
  }
}

void sao_kernel_table_init(SaoKernelTable* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  // The main table's kernel set decides for both entries.
  const KernelSet set = main_kernel_table_kernel_set();
  table->filter_ctu_row =
      set == KernelSet::kAvx2 ? sao_filter_ctu_row_avx2 : sao_filter_ctu_row;
  table->filter_block = set == KernelSet::kAvx2    ? sao_filter_block_avx2
                        : set == KernelSet::kSse41 ? sao_filter_block_sse41
                                                   : sao_filter_block;
}

}  // namespace vexovc1
