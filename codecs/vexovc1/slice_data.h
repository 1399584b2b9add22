// Decoding of slice segment data: the CTU loop with SAO syntax, the coding
// quadtree, coding, prediction and transform units, residual coding and the
// reconstruction of their samples; and the in-loop filters of a finished
// picture.
#ifndef CODECS_VEXOVC1_SLICE_DATA_H_
#define CODECS_VEXOVC1_SLICE_DATA_H_

#include <cstdint>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {

// SAO parameters of one CTB, in the frame context's "SAO_PARAM" buffer (72
// octets per CTB, raster order, cleared at every picture start).
struct SaoParams {
  uint8_t type_idx[3];  // 0 off, 1 band offset, 2 edge offset
  uint8_t offset_abs[3][4];
  uint8_t offset_sign[3][4];
  int16_t offset_val[3][5];
  uint8_t band_position[3];
  uint8_t eo_class[3];
  uint8_t merge_left;
  uint8_t merge_up;
  // Bit 0 left, 1 right, 2 up, 3 up-left, 4 up-right, 5 down, 6 down-left,
  // 7 down-right: the neighbours the filter may read across CTB edges.
  uint32_t neighbours;
};
static_assert(sizeof(SaoParams) <= 72, "SAO record size");

// Parses every CTU of one slice segment NAL unit of the frame context's
// current picture, sequentially (wavefront substreams included). 0, or 1
// after logging when the syntax runs off the picture or the data.
int32_t vc1_decode_slice_data(FrameContext* context, const NalUnit* unit);

// Whether the slice segment's rows run on the frame context's wavefront
// pool: wavefront slices without tiles that start a CTB row, are not
// dependent and signal their substreams.
bool vc1_slice_runs_on_wpp_pool(const FrameContext* context,
                                const NalUnit* unit);

// Decodes the slice segment's substreams (one per CTU row) as tasks of the
// wavefront pool and returns when every row is finished. `escapes` are the
// RBSP positions of the removed emulation-prevention octets, which the
// entry point offsets count. 0; 1 after logging ("bitstream entry is
// invalid" for entry points outside the slice data).
int32_t vexovc1_thread_decode_wpp_slice_data(FrameContext* context,
                                             const NalUnit* unit,
                                             const int32_t* escapes,
                                             int32_t escape_count);

// Boundary strength of the edge between two inter blocks p and q (H.265
// 8.7.2.4), `sp` and `sq` being their slices: 1 when they use different
// reference pictures or a different number of vectors, or when paired
// vectors are 4 or more quarter samples apart; else 0. Used by the
// deblocking filter once neither side is intra and no coefficients decide.
int motion_boundary_strength(const BlockInfo* p,
                             const BlockInfo* q,
                             const SliceRecon& sp,
                             const SliceRecon& sq);

// Finishes the current picture after its last slice: deblocking, sample
// adaptive offset and the motion field that later pictures read. 0, or 1
// after logging.
int32_t vc1_finish_picture(FrameContext* context);

// Runs the in-loop filters over the CTB rows decoded since the last call
// (rows before `rows_done` are decoded) and publishes the rows that became
// final as the picture's line progress, which other pictures wait on.
// 0, or 1 after logging.
int32_t vc1_filter_ctb_rows(FrameContext* context, uint32_t rows_done);

// Wavefront rows filtered as they are decoded, CTU by CTU behind the
// decoding front of the row: the vertical edges of CTU (rx, ry), between
// `load_deblocked_row_above` and `store_deblocked_bottom_row`, then the
// horizontal edges of the CTU to its left (and its own at the last column)
// and the offsets two CTUs behind (all remaining ones at the last column),
// with `local`'s line and temporary rows and SAO buffer set. The row may
// not be the picture's last row; the row below decodes at least three CTUs
// behind. 0, or 1 when the picture is not set up.
int32_t vc1_filter_ctu_in_row(FrameContext* context,
                              LocalContext* local,
                              uint32_t rx,
                              uint32_t ry);
// Around the vertical edges of the CTU at luma position (x, y): the load
// puts the vertically filtered stretch of the row above's last row over
// the CTU from the line buffer of that row's parity into the picture and
// keeps this CTU's unfiltered stretch of its own last row; the store
// copies that stretch, now filtered at the vertical edges, into the line
// buffer of this row's parity and puts the unfiltered samples back, which
// the row below predicts from.
void load_deblocked_row_above(FrameContext* context,
                              LocalContext* local,
                              int32_t x,
                              int32_t y);
void store_deblocked_bottom_row(FrameContext* context,
                                LocalContext* local,
                                int32_t x,
                                int32_t y);
// Row `ry`, decoded before a wavefront slice that starts below it and
// left unfiltered by `vc1_filter_ctb_rows` (rows before it are filtered),
// through `vc1_filter_ctu_in_row` on the calling thread, so that the
// slice's first row finds it in the line buffers. 0, or 1 when the
// picture is not set up.
int32_t vc1_filter_row_in_line_buffers(FrameContext* context, uint32_t ry);
// After CTB rows up to `rows` - 1 went through `vc1_filter_ctu_in_row`:
// puts the last of them's vertically filtered last row into the picture,
// so that `vc1_filter_ctb_rows` continues with row `rows`, and publishes
// the final lines.
void vc1_hand_over_filtered_rows(FrameContext* context, uint32_t rows);

// The current picture's block records and coding-unit grid are not cleared
// at its start: CTBs that no slice decodes are cleared instead, from the
// last CTB reached up to tile-scan address `end_ts` (`ts_to_rs` the
// picture's tile scan, null when it is the raster scan). Called before a
// slice segment's first CTU with that CTU's address.
void vc1_clear_unreached_ctbs(FrameContext* context,
                              const std::vector<uint32_t>* ts_to_rs,
                              uint32_t end_ts);
// The same up to the picture's last CTB; called before the picture is
// finished, so that its filters read CTBs of lost slices as cleared.
void vc1_finish_picture_records(FrameContext* context);

// Tile scan of H.265 6.5.1 for a picture parameter set whose layout the
// slice header prepared: per raster address its tile-scan address and the
// first CTB column of its tile, per tile-scan address its raster address and
// tile index.
void vc1_tile_scan(const SequenceParameterSet* sps,
                   const PictureParameterSet* pps,
                   std::vector<uint32_t>* rs_to_ts,
                   std::vector<uint32_t>* ts_to_rs,
                   std::vector<uint32_t>* tile_id,
                   std::vector<uint32_t>* col_start_of);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_SLICE_DATA_H_
