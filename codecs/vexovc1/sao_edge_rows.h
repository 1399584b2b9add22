// The row framing of the SAO edge offset that the block kernels (portable,
// SSE4.1, AVX2) share: which samples of a rectangle an edge class filters
// under its neighbour flags, and the three rows of deblocked values (the
// row above, the row itself, the row below, each with its left neighbour
// at index -1 and its right one at index width) that a row's samples are
// compared with while the rectangle is filtered in place. The kernels
// differ only in how they filter one row.
#ifndef CODECS_VEXOVC1_SAO_EDGE_ROWS_H_
#define CODECS_VEXOVC1_SAO_EDGE_ROWS_H_

#include <cstdint>
#include <cstring>

#include "codecs/vexovc1/sao_kernel_table.h"

namespace vexovc1 {
namespace sao_edge_rows_internal {

// Widest rectangle the block kernels filter (a 64x64 CTB).
constexpr int kSaoEdgeMaxWidth = 64;

// Filters the rectangle of `sao_filter_block` for edge class `cls` (0..3)
// row by row: `filter_row(row, cur, a, b, x_begin, x_end)` replaces
// row[x] for x in [x_begin, x_end) from cur[x] (the row's deblocked value)
// and its class neighbours a[x] and b[x]. Rows and columns whose neighbour
// lies across a clear left, right, above or below flag are left out.
// `width` is 1..64.
template <typename RowFilter>
inline void SaoFilterEdgeRows(uint8_t* samples,
                              int32_t stride,
                              const uint8_t* left,
                              const uint8_t* above,
                              int cls,
                              int32_t width,
                              int32_t height,
                              uint32_t flags,
                              const RowFilter& filter_row) {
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
  uint8_t buf[3][kSaoEdgeMaxWidth + 2];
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
      filter_row(row, cur, a, b, x_begin, x_end);
    }
    uint8_t* t = prev;
    prev = cur;
    cur = next;
    next = t;
  }
}

}  // namespace sao_edge_rows_internal
}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_SAO_EDGE_ROWS_H_
