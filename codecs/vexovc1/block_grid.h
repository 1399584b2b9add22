// The compact block information grid: one 12-octet cell per 4x4 luma block
// (an info word and the two motion vectors), the table of block writers
// that store a prediction or transform block into it, the dispatchers that
// store a whole coding unit or one transform unit, and the per-CTU
// compression of the grid's 16x16 anchors into a picture's motion field.
//
// A writer stores only the cells read later: the anchor cells (the
// top-left cell of every 16x16 area), the block's rightmost column and its
// bottom row. Other cells keep stale values and must not be read.
#ifndef CODECS_VEXOVC1_BLOCK_GRID_H_
#define CODECS_VEXOVC1_BLOCK_GRID_H_

#include <cstdint>

namespace vexovc1 {

struct BlockGridCell {
  uint32_t info;
  int16_t mv[2][2];  // list 0 x, y; list 1 x, y (quarter luma samples)
};
static_assert(sizeof(BlockGridCell) == 12, "grid cell is 12 octets");

// Fields of the info word.
enum BlockGridInfo : uint32_t {
  kGridShapeShift = 0,  // 5 bits: block shape code
  kGridDepthShift = 5,  // 2 bits: coding-quadtree depth
  kGridListShift = 7,   // 2 bits: 1 list 0, 2 list 1, 3 both, 0 intra
  kGridSkipBit = 1u << 9,
  kGridBypassBit = 1u << 10,  // transquant bypass, or PCM without filter
  kGridQpShift = 11,          // 6 bits: QpY
  kGridModeShift = 17,        // 6 bits: luma intra mode (1 when inter)
  kGridCodedBit = 1u << 23,
  kGridRef0Shift = 24,  // 4 bits: reference index of list 0, 15 none
  kGridRef1Shift = 28,  // 4 bits: reference index of list 1, 15 none
};

// Reference index code of a cell: 0..14 as they are, -1 as 15.
inline uint32_t block_grid_ref_code(int ref_idx) {
  return ref_idx < 0 ? 15u : static_cast<uint32_t>(ref_idx) & 15u;
}
inline int block_grid_ref_idx(uint32_t info, int list) {
  const uint32_t code =
      (info >> (list ? kGridRef1Shift : kGridRef0Shift)) & 15u;
  return code == 15 ? -1 : static_cast<int>(code);
}

// Stores one block: `cell` is its top-left cell, `stride` the grid's row
// stride in cells, `mv` the list 0 vector (x, y) followed by the list 1
// vector.
using BlockWriterFn = void (*)(BlockGridCell* cell,
                               int32_t stride,
                               uint32_t info,
                               const int16_t* mv);

// Entry 16 * (6 - s) + 4 * shape + v: s the log2 of the enclosing square
// (6 down to 2), shape 0 the square, 1 its upper or lower half, 2 its left
// or right half, 3 a quadrant (s = 2: shape 0 only), v the list flags
// (what each cell receives: 0 the word, 1 and list 0's vector, 2 and list
// 1's, 3 and both).
constexpr int kBlockWriterCount = 68;
extern const BlockWriterFn vexovc1_block_writers[kBlockWriterCount];

inline int block_writer_index(int log2_square, int shape, int list_flags) {
  return 16 * (6 - log2_square) + 4 * shape + list_flags;
}

// Prediction unit record of the coding unit being decoded.
struct PuMotion {
  int16_t mv[2][2];
  int8_t ref_idx[2];
  uint8_t spare[2];
  int32_t list_flags;  // 1..3
};
static_assert(sizeof(PuMotion) == 16, "prediction unit record");

// H.265 partition modes.
enum BlockGridPartMode : int32_t {
  kGridPart2Nx2N = 0,
  kGridPart2NxN = 1,
  kGridPartNx2N = 2,
  kGridPartNxN = 3,
  kGridPart2NxnU = 4,
  kGridPart2NxnD = 5,
  kGridPartnLx2N = 6,
  kGridPartnRx2N = 7,
};

// What the dispatchers need of the coding unit being decoded. Prediction
// units in quadrant order (top-left, top-right, bottom-left,
// bottom-right): horizontal splits use 0 and 2, vertical ones 0 and 1.
struct BlockGridCu {
  BlockGridCell* grid;  // cell (0, 0) of the picture
  int32_t stride;       // cells per grid row
  int32_t x0;           // luma origin of the coding unit
  int32_t y0;
  int32_t depth;
  int32_t part_mode;
  int32_t skip;
  int32_t qp_y;
  int32_t bypass;
  int32_t intra_mode;  // 1 for coding units that are not intra coded
  int32_t split_x;     // where the second prediction unit starts
  int32_t split_y;
  PuMotion pu[4];
};

// Stores every prediction unit of a coding unit whose partition mode is
// not 2Nx2N (the caller stores a 2Nx2N unit through the writer table).
void vexovc1_store_cu_motion(const BlockGridCu* cu,
                             int32_t log2_cb_size,
                             int32_t coded);

// Stores one transform unit at luma (x, y) with the motion of the
// prediction unit(s) covering it; `info_bits` are the caller's (depth,
// skip, bypass, mode, coded flag), QpY is added.
void vexovc1_store_tu_motion(const BlockGridCu* cu,
                             int32_t x,
                             int32_t y,
                             int32_t log2_tu_size,
                             uint32_t info_bits);

// Copies a finished CTU's anchor cells into the picture's motion field
// (row stride `grid_stride` / 4 cells): entry log2 CTU size - 3; sizes 8
// and 16 copy the top-left cell (the caller calls the 8 entry only for
// CTUs at a 16-aligned origin), 32 the 2x2 anchors, 64 the 4x4 anchors.
using MotionCompressFn = void (*)(const BlockGridCell* ctu,
                                  BlockGridCell* field,
                                  int32_t grid_stride);
extern const MotionCompressFn vexovc1_motion_compress[4];

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_BLOCK_GRID_H_
