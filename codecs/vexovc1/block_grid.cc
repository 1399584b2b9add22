#include "codecs/vexovc1/block_grid.h"

#include <cstring>

namespace vexovc1 {
namespace block_grid_internal {

template <int V>
inline void StoreCell(BlockGridCell* cell, uint32_t info, const int16_t* mv) {
  cell->info = info;
  if (V & 1) {
    cell->mv[0][0] = mv[0];
    cell->mv[0][1] = mv[1];
  }
  if (V & 2) {
    cell->mv[1][0] = mv[2];
    cell->mv[1][1] = mv[3];
  }
}

// A block of W x H cells: the anchors, the rightmost column and the bottom
// row. The bounds are constants, so the loops unroll into fixed stores.
template <int W, int H, int V>
void WriteBlock(BlockGridCell* cell,
                int32_t stride,
                uint32_t info,
                const int16_t* mv) {
  for (int y = 0; y < H; ++y) {
    BlockGridCell* row = cell + y * stride;
    if (y == H - 1) {
      for (int x = 0; x < W; ++x)
        StoreCell<V>(row + x, info, mv);
      continue;
    }
    if ((y & 3) == 0) {
      for (int x = 0; x < W - 1; x += 4)
        StoreCell<V>(row + x, info, mv);
    }
    StoreCell<V>(row + W - 1, info, mv);
  }
}

// Writers of one enclosing square of N cells: shapes 0 to 3, each with
// the four list flag values.
#define VC1_GRID_WRITERS(N, M)                   \
  &block_grid_internal::WriteBlock<N, N, 0>,     \
      &block_grid_internal::WriteBlock<N, N, 1>, \
      &block_grid_internal::WriteBlock<N, N, 2>, \
      &block_grid_internal::WriteBlock<N, N, 3>, \
      &block_grid_internal::WriteBlock<N, M, 0>, \
      &block_grid_internal::WriteBlock<N, M, 1>, \
      &block_grid_internal::WriteBlock<N, M, 2>, \
      &block_grid_internal::WriteBlock<N, M, 3>, \
      &block_grid_internal::WriteBlock<M, N, 0>, \
      &block_grid_internal::WriteBlock<M, N, 1>, \
      &block_grid_internal::WriteBlock<M, N, 2>, \
      &block_grid_internal::WriteBlock<M, N, 3>, \
      &block_grid_internal::WriteBlock<M, M, 0>, \
      &block_grid_internal::WriteBlock<M, M, 1>, \
      &block_grid_internal::WriteBlock<M, M, 2>, \
      &block_grid_internal::WriteBlock<M, M, 3>

template <int N>
void CompressCtu(const BlockGridCell* ctu,
                 BlockGridCell* field,
                 int32_t grid_stride) {
  const int32_t field_stride = grid_stride / 4;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i)
      memcpy(&field[j * field_stride + i], &ctu[4 * j * grid_stride + 4 * i],
             sizeof(BlockGridCell));
}

uint32_t PuWord(uint32_t base, const PuMotion& pu) {
  return base | (static_cast<uint32_t>(pu.list_flags & 3) << kGridListShift) |
         (block_grid_ref_code(pu.ref_idx[0]) << kGridRef0Shift) |
         (block_grid_ref_code(pu.ref_idx[1]) << kGridRef1Shift);
}

// Stores a block of shape `shape` in the square of log2 size `s` at luma
// (x, y) with prediction unit `pu` and shape code `code`.
void StorePu(const BlockGridCu* cu,
             int x,
             int y,
             int s,
             int shape,
             uint32_t code,
             uint32_t base,
             const PuMotion& pu) {
  const int v = pu.list_flags & 3;
  BlockGridCell* cell = cu->grid + (y >> 2) * cu->stride + (x >> 2);
  vexovc1_block_writers[block_writer_index(s, shape, v)](
      cell, cu->stride, PuWord(base, pu) | (code << kGridShapeShift),
      &pu.mv[0][0]);
}

}  // namespace block_grid_internal

namespace bgi = block_grid_internal;

const BlockWriterFn vexovc1_block_writers[kBlockWriterCount] = {
    VC1_GRID_WRITERS(16, 8),   VC1_GRID_WRITERS(8, 4),
    VC1_GRID_WRITERS(4, 2),    VC1_GRID_WRITERS(2, 1),
    &bgi::WriteBlock<1, 1, 0>, &bgi::WriteBlock<1, 1, 1>,
    &bgi::WriteBlock<1, 1, 2>, &bgi::WriteBlock<1, 1, 3>,
};

#undef VC1_GRID_WRITERS

const MotionCompressFn vexovc1_motion_compress[4] = {
    &bgi::CompressCtu<1>, &bgi::CompressCtu<1>, &bgi::CompressCtu<2>,
    &bgi::CompressCtu<4>};

void vexovc1_store_cu_motion(const BlockGridCu* cu, int32_t c, int32_t coded) {
  const uint32_t base =
      (static_cast<uint32_t>(cu->depth & 3) << kGridDepthShift) |
      (cu->skip ? kGridSkipBit : 0u) | (cu->bypass ? kGridBypassBit : 0u) |
      (static_cast<uint32_t>(cu->qp_y & 63) << kGridQpShift) |
      (static_cast<uint32_t>(cu->intra_mode & 63) << kGridModeShift) |
      (coded ? kGridCodedBit : 0u);
  const int x = cu->x0, y = cu->y0;
  const int half = 1 << (c - 1), quarter = 1 << (c - 2);
  const uint32_t hcode = static_cast<uint32_t>(4 * (c - 3) + 1);
  const uint32_t vcode = static_cast<uint32_t>(4 * (c - 3) + 2);
  const uint32_t hstrip = static_cast<uint32_t>(4 * (c - 4) + 17);
  const uint32_t vstrip = static_cast<uint32_t>(4 * (c - 4) + 18);
  const PuMotion* pu = cu->pu;
  switch (cu->part_mode) {
    case kGridPart2NxN:
      bgi::StorePu(cu, x, y, c, 1, hcode, base, pu[0]);
      bgi::StorePu(cu, x, y + half, c, 1, hcode, base, pu[2]);
      break;
    case kGridPartNx2N:
      bgi::StorePu(cu, x, y, c, 2, vcode, base, pu[0]);
      bgi::StorePu(cu, x + half, y, c, 2, vcode, base, pu[1]);
      break;
    case kGridPartNxN: {
      const uint32_t code = static_cast<uint32_t>(4 * (c - 3) + 19);
      for (int i = 0; i < 4; ++i)
        bgi::StorePu(cu, x + (i & 1) * half, y + (i >> 1) * half, c, 3, code,
                     base, pu[i]);
      break;
    }
    case kGridPart2NxnU:
      for (int i = 0; i < 2; ++i) {
        bgi::StorePu(cu, x + i * half, y, c - 1, 1, hstrip, base, pu[0]);
        bgi::StorePu(cu, x + i * half, y + quarter, c - 1, 1, hstrip, base,
                     pu[2]);
      }
      bgi::StorePu(cu, x, y + half, c, 1, hcode, base, pu[2]);
      break;
    case kGridPart2NxnD:
      bgi::StorePu(cu, x, y, c, 1, hcode, base, pu[0]);
      for (int i = 0; i < 2; ++i) {
        bgi::StorePu(cu, x + i * half, y + half, c - 1, 1, hstrip, base, pu[0]);
        bgi::StorePu(cu, x + i * half, y + half + quarter, c - 1, 1, hstrip,
                     base, pu[2]);
      }
      break;
    case kGridPartnLx2N:
      for (int i = 0; i < 2; ++i) {
        bgi::StorePu(cu, x, y + i * half, c - 1, 2, vstrip, base, pu[0]);
        bgi::StorePu(cu, x + quarter, y + i * half, c - 1, 2, vstrip, base,
                     pu[1]);
      }
      bgi::StorePu(cu, x + half, y, c, 2, vcode, base, pu[1]);
      break;
    case kGridPartnRx2N:
      bgi::StorePu(cu, x, y, c, 2, vcode, base, pu[0]);
      for (int i = 0; i < 2; ++i) {
        bgi::StorePu(cu, x + half, y + i * half, c - 1, 2, vstrip, base, pu[0]);
        bgi::StorePu(cu, x + half + quarter, y + i * half, c - 1, 2, vstrip,
                     base, pu[1]);
      }
      break;
    default:
      break;
  }
}

void vexovc1_store_tu_motion(const BlockGridCu* cu,
                             int32_t x,
                             int32_t y,
                             int32_t b,
                             uint32_t info_bits) {
  const uint32_t base =
      (static_cast<uint32_t>(cu->qp_y & 63) << kGridQpShift) | info_bits;
  const int size = 1 << b;
  const bool one_column = x + size <= cu->split_x || x >= cu->split_x;
  const bool one_row = y + size <= cu->split_y || y >= cu->split_y;
  if (one_column && one_row) {
    const int q = (x >= cu->split_x ? 1 : 0) + (y >= cu->split_y ? 2 : 0);
    bgi::StorePu(cu, x, y, b, 0, static_cast<uint32_t>(4 * (b - 2) + 3), base,
                 cu->pu[q]);
    return;
  }
  const int half = size >> 1;
  switch (cu->part_mode) {
    case kGridPartnLx2N:
    case kGridPartnRx2N: {
      const uint32_t code = static_cast<uint32_t>(4 * (b - 3) + 2);
      bgi::StorePu(cu, x, y, b, 2, code, base, cu->pu[0]);
      bgi::StorePu(cu, x + half, y, b, 2, code, base, cu->pu[1]);
      break;
    }
    case kGridPart2NxnU:
    case kGridPart2NxnD: {
      const uint32_t code = static_cast<uint32_t>(4 * (b - 3) + 1);
      bgi::StorePu(cu, x, y, b, 1, code, base, cu->pu[0]);
      bgi::StorePu(cu, x, y + half, b, 1, code, base, cu->pu[2]);
      break;
    }
    default:
      break;
  }
}

}  // namespace vexovc1
