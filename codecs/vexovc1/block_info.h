// Per-picture reconstruction records: the block-information grid (one cell
// per 4x4 luma block: prediction mode, QP, filter flags, edges and motion),
// the per-slice records the in-loop filters and motion vector prediction
// read, and the per-CTB record that ties a CTB to its slice and tile.
#ifndef CODECS_VEXOVC1_BLOCK_INFO_H_
#define CODECS_VEXOVC1_BLOCK_INFO_H_

#include <cstdint>

namespace vexovc1 {

struct DPB_PICTURE;

// Motion of one 4x4 block (and, compressed, of one 16x16 block of a
// picture's motion field). `pred` bit 0: list 0 used, bit 1: list 1 used;
// 0 for intra blocks.
struct MotionInfo {
  int16_t mv[2][2];
  int8_t ref_idx[2];
  uint8_t pred;
  uint8_t reserved;
};
static_assert(sizeof(MotionInfo) == 12, "motion field cell is 12 octets");

enum BlockFlags : uint8_t {
  kBlockIntra = 1,
  kBlockNoFilter = 2,  // PCM without loop filter, or transquant bypass
  kBlockCoded = 4,     // its luma transform block has coefficients
  kBlockSkip = 8,
  // Palette or two-colour coding unit (mode 36): intra, never deblocked.
  kBlockPalette = 16,
};

enum BlockEdges : uint8_t {
  kEdgeVerTu = 1,  // left edge is a transform block edge
  kEdgeVerPu = 2,  // left edge is a prediction block edge
  kEdgeHorTu = 4,  // top edge is a transform block edge
  kEdgeHorPu = 8,  // top edge is a prediction block edge
};

struct BlockInfo {
  MotionInfo motion;
  int8_t qp_y;
  uint8_t flags;
  uint8_t edges;
  uint8_t reserved;
};

// What the filters and the motion vector prediction need of a slice.
struct SliceRecon {
  DPB_PICTURE* refs[2][16];
  int32_t ref_poc[2][16];
  uint8_t ref_long_term[2][16];
  int32_t num_ref[2];
  uint32_t slice_addr_rs;
  int32_t beta_offset;
  int32_t tc_offset;
  int32_t cb_qp_offset;  // PPS offsets only, as deblocking uses them
  int32_t cr_qp_offset;
  uint8_t deblock_disabled;
  uint8_t lf_across_slices;
};

// Deblocking entry of one CTB, written before the CTB is decoded: the
// offsets of its slice (slice_beta_offset_div2 and slice_tc_offset_div2
// times 2), whether its slice deblocks, its slice type, and which of its
// boundaries may be filtered (picture, slice and tile boundaries with the
// two loop-filter-across flags folded in).
struct CtuDeblockParams {
  int8_t beta_offset;
  int8_t tc_offset;
  uint8_t enabled;
  uint8_t slice_type;
  uint32_t availability;  // kDeblockLeftEdge, kDeblockTopEdge
};
constexpr uint32_t kDeblockLeftEdge = 1u << 0;
constexpr uint32_t kDeblockTopEdge = 1u << 2;

struct CtbRecon {
  uint32_t slice_index;  // into the picture's SliceRecon array
  uint32_t tile_id;
  // The block edges of the CTB on the 8-sample grid, as the block cells'
  // `edges` mark them (the filter checks the cells too): bit i of
  // edge_lines[0][k] is set when the 4 rows from 4 i of the vertical edge
  // line 8 k hold an edge, bit i of edge_lines[1][k] when the 4 columns
  // from 4 i of the horizontal edge line 8 k do (positions in the CTB).
  uint16_t edge_lines[2][8];
};

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_BLOCK_INFO_H_
