// The sample adaptive offset kernel record of a decoding context: entry 0
// filters one CTB row of the current picture, entry 1 is the block kernel
// that filters one rectangle in place. 8-bit samples only.
#ifndef CODECS_VEXOVC1_SAO_KERNEL_TABLE_H_
#define CODECS_VEXOVC1_SAO_KERNEL_TABLE_H_

#include <cstdint>

namespace vexovc1 {

struct FrameContext;

// Neighbour flags of a rectangle (the CTBs around it it may read).
enum SaoNeighbour : uint32_t {
  kSaoLeft = 0x01,
  kSaoRight = 0x02,
  kSaoAbove = 0x04,
  kSaoAboveLeft = 0x08,
  kSaoAboveRight = 0x10,
  kSaoBelow = 0x20,
  kSaoBelowLeft = 0x40,
  kSaoBelowRight = 0x80,
};

// Block kernel codes: band offset, and edge offset of class c at
// kSaoEdgeCode + c.
constexpr int32_t kSaoBandCode = 16;
constexpr int32_t kSaoEdgeCode = 32;

using SaoRowFn = void (*)(FrameContext* context, int32_t y);
using SaoBlockFn = void (*)(uint8_t* samples,
                            int32_t stride,
                            const uint8_t* left,
                            const uint8_t* above,
                            const int16_t* table,
                            int32_t code,
                            int32_t width,
                            int32_t height,
                            uint32_t flags);

struct SaoKernelTable {
  SaoRowFn filter_ctu_row;  // entry 0
  SaoBlockFn filter_block;  // entry 1
};
static_assert(sizeof(SaoKernelTable) == 2 * sizeof(void*),
              "the SAO kernel record has 2 entries");

// Fills `table` for bit depth 8; any other depth leaves it unchanged.
void sao_kernel_table_init(SaoKernelTable* table, int32_t bit_depth);

// Filters the width x height rectangle at `samples` in place. code
// kSaoBandCode: s + table[s >> 3] (32 entries); kSaoEdgeCode + c: s +
// table[sign(s - a) + sign(s - b) + 2] (5 entries) with a and b the
// neighbours of class c; other codes do nothing. `left` holds the
// deblocked column left of the rectangle (one per row, element -1 the
// above-left corner), `above` the deblocked row above it (elements -1 and
// width the corners); samples right of and below the rectangle are read
// from the picture. An edge-offset sample whose neighbour lies across a
// clear left, right, above or below flag keeps its value (diagonal
// corners are the caller's).
void sao_filter_block(uint8_t* samples,
                      int32_t stride,
                      const uint8_t* left,
                      const uint8_t* above,
                      const int16_t* table,
                      int32_t code,
                      int32_t width,
                      int32_t height,
                      uint32_t flags);

// Filters, for each component the slices enable, every CTB of the CTB
// row whose top luma row is y, from the deblocked copy of the picture the
// frame context keeps while its filters run.
void sao_filter_ctu_row(FrameContext* context, int32_t y);
// The same with the AVX2 kernels for whole 64x64 and 32x32 blocks.
void sao_filter_ctu_row_avx2(FrameContext* context, int32_t y);

// Filters the CTB at luma (x, y) in the picture itself, for a decoder that
// deblocks CTB by CTB: the caller calls it for every CTB of a row from left
// to right, row after row, once the deblocking that can change what its
// rectangle reads is done (this CTB, the first columns of the CTB to its
// right, and the edge to the CTB above). The rectangle is the CTB moved up
// by 4 luma rows (the picture's top and bottom rows stay in the first and
// last CTB rows), so the edge to the CTB below never touches it; its top
// rows are filtered with the parameters of the CTB above. Neighbours come
// from the picture boundary and, at CTB edges, from the records' left and
// right flags and the edge between this CTB and the one above; the
// diagonal corner rules and blocks that bypass the loop filters are left
// to the row filter. Needs `vexovc1_sao_ctb_buffers_init` for the picture
// size.
void sao_filter_ctb(FrameContext* context, int32_t x, int32_t y);
// The same with the column and temporary buffers of set `slot`, so that
// CTB rows filtered at the same time (wavefront rows, one set each) keep
// apart; the line buffers carrying a row's last lines to the row below are
// shared. Needs `vexovc1_sao_ctb_buffers_init_rows` for more than one set.
void sao_filter_ctb_slot(FrameContext* context,
                         int32_t x,
                         int32_t y,
                         int32_t slot);
// Sizes the buffers of `sao_filter_ctb` for the context's picture
// geometry (width, CTB size). 0; 1 after logging when allocation fails.
int32_t vexovc1_sao_ctb_buffers_init(FrameContext* context);
// The same with `rows` sets of column and temporary buffers.
int32_t vexovc1_sao_ctb_buffers_init_rows(FrameContext* context, int32_t rows);

// Vector forms of `sao_filter_block` for any rectangle, 16 (SSE4.1) or 32
// (AVX2) samples per step; same arguments, same samples. Entry 1 of the
// table with the SSE4.1 and AVX2 kernel sets.
void sao_filter_block_sse41(uint8_t* samples,
                            int32_t stride,
                            const uint8_t* left,
                            const uint8_t* above,
                            const int16_t* table,
                            int32_t code,
                            int32_t width,
                            int32_t height,
                            uint32_t flags);
void sao_filter_block_avx2(uint8_t* samples,
                           int32_t stride,
                           const uint8_t* left,
                           const uint8_t* above,
                           const int16_t* table,
                           int32_t code,
                           int32_t width,
                           int32_t height,
                           uint32_t flags);

// The block kernel of the AVX2 row filter: the AVX2 kernels below for
// whole 64x64 and 32x32 blocks whose used neighbours are all present (and
// whose offsets fit a byte), `sao_filter_block_avx2` otherwise. Same
// samples as `sao_filter_block`.
void sao_filter_block_vector(uint8_t* samples,
                             int32_t stride,
                             const uint8_t* left,
                             const uint8_t* above,
                             const int16_t* table,
                             int32_t code,
                             int32_t width,
                             int32_t height,
                             uint32_t flags);

// AVX2 kernels of whole blocks: band offset (32-entry band table) and edge
// offset of classes 0 to 3 (5-entry edge table, `left` and `above` as for
// `sao_filter_block`, every neighbour the class uses present).
void sao_band_64_avx2(uint8_t* samples,
                      int32_t stride,
                      int32_t band_position,
                      const int16_t* table);
void sao_band_32_avx2(uint8_t* samples,
                      int32_t stride,
                      int32_t band_position,
                      const int16_t* table);
void sao_edge0_64_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge0_32_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge1_64_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge1_32_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge2_64_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge2_32_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge3_64_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);
void sao_edge3_32_avx2(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_SAO_KERNEL_TABLE_H_
