// The decoder of one slice segment's data: the CTU loop with SAO syntax,
// the coding quadtree, coding, prediction and transform units, residual
// coding, and the reconstruction they drive (QP derivation, intra and inter
// prediction, motion vector prediction, residual addition). Used by
// slice_data.cc and mv_prediction.cc only.
#ifndef CODECS_VEXOVC1_SLICE_PARSER_H_
#define CODECS_VEXOVC1_SLICE_PARSER_H_

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/vexovc1/block_grid.h"
#include "codecs/vexovc1/block_info.h"
#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {

// Parsed syntax of one inter prediction unit.
struct PuSyntax {
  int merge;
  int merge_idx;
  int inter_pred_idc;  // 0 L0, 1 L1, 2 BI
  int ref_idx[2];
  int16_t mvd[2][2];
  int mvp_flag[2];
};

// Whether the 4x4 block holding luma sample (xa, ya) comes before the one
// holding (xb, yb) in z-scan order, both in one CTB. The order is that of
// the blocks' interleaved coordinate bits (a y bit above the x bit of the
// same weight), so the higher of the two highest differing bits decides:
// the x coordinates when the x bits differ higher up, else the y ones.
inline bool z_scan_before(int xa, int ya, int xb, int yb) {
  const uint32_t ex = static_cast<uint32_t>(xa ^ xb) >> 2;
  const uint32_t ey = static_cast<uint32_t>(ya ^ yb) >> 2;
  return ey < ex && ey < (ex ^ ey) ? (xa >> 2) < (xb >> 2)
                                   : (ya >> 2) < (yb >> 2);
}

// One wavefront slice being decoded by the wavefront pool: substream k
// decodes CTU row first_row + k. `row_done` (CTUs finished per row, the
// row's width once it is finished or failed) is guarded by the frame
// context's progress mutex.
struct WppSliceJob {
  uint32_t first_row;
  int32_t count;
  std::vector<const uint8_t*> starts;
  std::vector<uint32_t> lengths;
  std::vector<int32_t> row_done;
  std::vector<LocalContext*> locals;
  int32_t failed;  // atomic
  int32_t ended;   // set by the last row when it reads the slice's end
  // Rows but the last are filtered CTU by CTU as they are decoded
  // (`vc1_filter_ctu_in_row`); a row then keeps three CTUs behind the row
  // above instead of two, since the row above's filters change its last
  // row around the CTU they filter.
  int32_t filter_in_row;
};

class SliceParser {
 public:
  // `local` is the decoding context whose entropy decoder, context states
  // and QP predictor the parser uses: the frame context's own by default,
  // an extra one for each further wavefront row run on a worker.
  SliceParser(FrameContext* c,
              const NalUnit* unit,
              LocalContext* local = nullptr);

  int32_t Run();
  // Slice-level setup before the first CTU: tile scan, and with
  // `new_record` the slice's reconstruction record (once per slice, on
  // the caller's thread). 0, or 1 after logging.
  int32_t Prepare(bool new_record);
  // Decodes CTU row `substream` of a wavefront slice from its own
  // substream, keeping behind the row above. 0, or 1 after logging.
  int32_t decode_ctu_line_data(WppSliceJob* job, int32_t substream);
  static uint32_t GridSize(const SequenceParameterSet* sps) {
    uint64_t w4 = (sps->pic_width_in_ctbs_y << sps->ctb_log2_size_y) >> 2;
    uint64_t h4 = (sps->pic_height_in_ctbs_y << sps->ctb_log2_size_y) >> 2;
    return static_cast<uint32_t>(3 * w4 * h4);
  }

 private:
  int Fail(const char* what);
  __attribute__((always_inline)) int Decision(int ctx) {
    return decode_decision(cabac_, &states_->state[ctx]);
  }
  __attribute__((always_inline)) int Bypass() { return decode_bypass(cabac_); }
  uint32_t Bypasses(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v = (v << 1) | static_cast<uint32_t>(Bypass());
    return v;
  }
  size_t Cell(int x, int y) const {
    return static_cast<size_t>(y >> 2) * w4_ + (x >> 2);
  }
  // A neighbour is available when it lies in the picture, in the slice and
  // in the current tile.
  bool Available(int x, int y) const {
    if (x < 0 || y < 0 || x >= pic_w_ || y >= pic_h_)
      return false;
    uint32_t ctb = (static_cast<uint32_t>(y) >> sps_->ctb_log2_size_y) *
                       sps_->pic_width_in_ctbs_y +
                   (static_cast<uint32_t>(x) >> sps_->ctb_log2_size_y);
    return CtbAvailable(ctb);
  }
  // Available(x0 - 1, y0) and Available(x0, y0 - 1) for a block at
  // (x0, y0) inside the picture and the current CTB: a neighbour in the
  // same CTB is available.
  bool LeftAvailable(int x0, int y0) const {
    return (x0 & ctb_mask_) ? true : Available(x0 - 1, y0);
  }
  bool AboveAvailable(int x0, int y0) const {
    return (y0 & ctb_mask_) ? true : Available(x0, y0 - 1);
  }
  bool CtbAvailable(uint32_t rs) const {
    const uint32_t ts = rs_to_ts_[rs];
    return ts >= slice_addr_ts_ && tile_id_[ts] == tile_id_[cur_ts_];
  }
  // Z-scan availability (H.265 6.4.1): (xn, yn) is decoded before the
  // block at (xc, yc) and lies in the same slice and tile. Neighbour CTBs
  // of the current one come from the set recorded as it started, others
  // from AvailableCtbZ.
  bool AvailableZ(int xc, int yc, int xn, int yn) const {
    if (xn < 0 || yn < 0 || xn >= pic_w_ || yn >= pic_h_)
      return false;
    const int l = static_cast<int>(sps_->ctb_log2_size_y);
    const int cx = xc >> l, cy = yc >> l;
    const int dx = (xn >> l) - cx, dy = (yn >> l) - cy;
    if ((dx | dy) == 0)
      return z_scan_before(xn, yn, xc, yc);
    if (cx == near_ctb_x_ && cy == near_ctb_y_ &&
        static_cast<uint32_t>(dx + 1) <= 2 &&
        static_cast<uint32_t>(dy + 1) <= 2)
      return (near_ctbs_ >> ((dy + 1) * 3 + dx + 1)) & 1;
    return AvailableCtbZ(cx, cy, cx + dx, cy + dy);
  }
  // Whether CTB (nx, ny) is available to CTB (cx, cy) (in CTBs, both in
  // the picture): in the slice and tile, and first in tile scan.
  bool AvailableCtbZ(int cx, int cy, int nx, int ny) const;
  // Prediction block availability (H.265 6.4.2), inter blocks only.
  bool AvailablePb(int xcb,
                   int ycb,
                   int ncbs,
                   int xpb,
                   int ypb,
                   int npbw,
                   int npbh,
                   int part_idx,
                   int xn,
                   int yn) const {
    bool available;
    if (xn >= xcb && yn >= ycb && xn < xcb + ncbs && yn < ycb + ncbs) {
      available = !((npbw << 1) == ncbs && (npbh << 1) == ncbs &&
                    part_idx == 1 && ycb + npbh <= yn && xcb + npbw > xn);
    } else {
      available = AvailableZ(xpb, ypb, xn, yn);
    }
    return available && !(blocks_[Cell(xn, yn)].flags & kBlockIntra);
  }
  void Fill(uint8_t* grid, int x0, int y0, int size, uint8_t v) {
    int cols, rows;
    if (!CellSpan(x0, y0, size, size, &cols, &rows))
      return;
    uint8_t* row = grid + Cell(x0, y0);
    // Coding units are 8 to 64 samples wide: 2 to 16 cells a row, written
    // as whole words instead of a call per row.
    const uint64_t word = 0x0101010101010101ull * v;
    switch (cols) {
      case 2:
        for (int j = 0; j < rows; ++j, row += w4_)
          memcpy(row, &word, 2);
        break;
      case 4:
        for (int j = 0; j < rows; ++j, row += w4_)
          memcpy(row, &word, 4);
        break;
      case 8:
        for (int j = 0; j < rows; ++j, row += w4_)
          memcpy(row, &word, 8);
        break;
      case 16:
        for (int j = 0; j < rows; ++j, row += w4_) {
          memcpy(row, &word, 8);
          memcpy(row + 8, &word, 8);
        }
        break;
      default:
        for (int j = 0; j < rows; ++j, row += w4_)
          memset(row, v, static_cast<size_t>(cols));
        break;
    }
  }
  // Fill() of the depth, skip and intra mode grids at once.
  void FillCu(int x0,
              int y0,
              int size,
              uint8_t depth,
              uint8_t skip,
              uint8_t mode) {
    int cols, rows;
    if (!CellSpan(x0, y0, size, size, &cols, &rows))
      return;
    const size_t first = Cell(x0, y0);
    const size_t step = static_cast<size_t>(w4_);
    uint8_t* d = depth_ + first;
    uint8_t* s = skip_ + first;
    uint8_t* m = intra_mode_ + first;
    const uint64_t dw = 0x0101010101010101ull * depth;
    const uint64_t sw = 0x0101010101010101ull * skip;
    const uint64_t mw = 0x0101010101010101ull * mode;
    auto rows_of = [&](auto store) {
      for (int j = 0; j < rows; ++j, d += step, s += step, m += step) {
        store(d, dw);
        store(s, sw);
        store(m, mw);
      }
    };
    switch (cols) {
      case 2:
        rows_of([](uint8_t* p, uint64_t w) { memcpy(p, &w, 2); });
        break;
      case 4:
        rows_of([](uint8_t* p, uint64_t w) { memcpy(p, &w, 4); });
        break;
      case 8:
        rows_of([](uint8_t* p, uint64_t w) { memcpy(p, &w, 8); });
        break;
      case 16:
        rows_of([](uint8_t* p, uint64_t w) {
          memcpy(p, &w, 8);
          memcpy(p + 8, &w, 8);
        });
        break;
      default: {
        const size_t n = static_cast<size_t>(cols);
        rows_of([n](uint8_t* p, uint64_t w) {
          memset(p, static_cast<uint8_t>(w), n);
        });
        break;
      }
    }
  }
  // The grid cells of the w x h block at (x0, y0) that lie in the picture:
  // `cols` x `rows` cells from Cell(x0, y0); false when there are none.
  bool CellSpan(int x0, int y0, int w, int h, int* cols, int* rows) const {
    const int cx = x0 >> 2, cy = y0 >> 2;
    if (w <= 0 || h <= 0 || cx >= w4_ || cy >= h4_)
      return false;
    *cols = std::min((w + 3) >> 2, w4_ - cx);
    *rows = std::min((h + 3) >> 2, h4_ - cy);
    return true;
  }
  void BuildTileScan();
  // Initialises the context variables and, with them, the palette
  // predictor.
  void InitStates() {
    init_context_states(states_, h_.slice_type, h_.cabac_init_flag,
                        h_.slice_qp_y);
    InitPalettePredictor();
  }
  // The palette predictor from the PPS's or else the SPS's initialisers.
  void InitPalettePredictor();
  // Saves the context variables and the palette predictor of `local_`
  // into `to` (wavefront save area), and restores them from `from`.
  void SaveStates(LocalContext* to) const;
  void RestoreStates(const LocalContext* from);
  void Restart();

  int decode_sao_syntax(int rx, int ry, uint32_t ctb_addr);
  int decode_coding_quadtree(int x0, int y0, int log2, int depth);
  int decode_cu(int x0, int y0, int log2);
  int PredictionUnit(int x0, int y0, int w, int h, PuSyntax* pu);
  int MvdCoding(int16_t mvd[2]);
  int decode_transform_tree(int x0,
                            int y0,
                            int xb,
                            int yb,
                            int log2,
                            int depth,
                            int blk,
                            int cbf_cb_parent,
                            int cbf_cr_parent);
  int TransformUnit(int x0,
                    int y0,
                    int xb,
                    int yb,
                    int log2,
                    int depth,
                    int blk,
                    int cbf_luma,
                    int cbf_cb,
                    int cbf_cr);
  int decode_residual_block(int x0, int y0, int log2, int c_idx);
  int decode_residual_block_4x4(int x0, int y0, int c_idx);
  // last_sig_coeff_x/y prefixes and suffixes: the last position in the
  // block's coordinates (before the vertical scan swaps them).
  void decode_last_sig_coeff_position(int c_idx,
                                      int log2,
                                      int* last_x,
                                      int* last_y);
  // coeff_abs_level_remaining with Rice parameter `rice`; 1 when its
  // prefix or value does not fit 32 bits.
  int decode_coeff_abs_level_remaining(int rice, uint32_t* value);
  int read_pcm_samples(int x0, int y0, int log2);
  // Palette and two-colour coding units: syntax, samples and records.
  int decode_palette_cu(int x0, int y0, int log2);
  void TwoColourUnit(int x0, int y0, int log2);
  // Maps the palette state's index map through its palette into the
  // coding unit's samples (size 8, 16 or 32).
  void palette_reconstruct(int x0, int y0, int log2);
  // Block records of a palette or two-colour coding unit.
  void MarkPaletteUnit(int x0, int y0, int size);

  // Reconstruction.
  void StartQuantGroup(int x0, int y0);
  void derive_cu_qp();
  // Availability of the five neighbour groups (IntraNeighbour bits) of the
  // block at luma (x0, y0) of component `c_idx`.
  uint32_t intra_neighbour_flags(int x0, int y0, int log2, int c_idx) const;
  // Predicts the block with `neighbours` from `intra_neighbour_flags`. The
  // chroma blocks of a 4:2:0 transform unit have the luma block's flags:
  // their neighbour samples lie in the same 4x4 luma cells.
  void intra_pred_block(int x0,
                        int y0,
                        int log2,
                        int c_idx,
                        int mode,
                        uint32_t neighbours);
  // Refuses (1, after logging) a vector of a prediction unit that refers
  // to the current picture and would read samples not yet reconstructed.
  int CheckBlockVector(int xcb,
                       int ycb,
                       int xpb,
                       int ypb,
                       int w,
                       int h,
                       const int16_t mv[2]);
  // Copies the CTU at (x0, y0), clipped to the picture, from the
  // unfiltered sample set to the output planes.
  void TransferUnfilteredCtu(int x0, int y0);
  uint8_t* Sample(int c_idx, int x, int y) const {
    return plane_[c_idx] + y * stride_[c_idx] + x;
  }
  // Writes the records of the w x h area at (x0, y0): `flags`, the QP so
  // far, no edges, and `motion` (none when null).
  void MarkBlocks(int x0,
                  int y0,
                  int w,
                  int h,
                  uint8_t flags,
                  const MotionInfo* motion = nullptr);
  void MarkEdges(int x0, int y0, int w, int h, uint8_t ver, uint8_t hor);
  void StoreMotion(int x0, int y0, int w, int h, const MotionInfo& m);
  // Stores the decoded coding unit into the frame context's block grid
  // (its prediction units, through the block writers), and copies a
  // finished CTU's 16x16 anchors into the picture's motion field.
  void StoreGridCu(int x0, int y0, int log2);
  // The grid record of the current coding unit (origin, depth, QP, split
  // position and the motion of its prediction units).
  void BuildGridCu(int x0, int y0, int log2, BlockGridCu* out);
  // Whole coding unit through the block writer table (2Nx2N units), and
  // one store per prediction unit for the other partition modes.
  void store_block_info(const BlockGridCu& cu, int log2, int coded);
  void store_cu_block_info_by_part(const BlockGridCu& cu, int log2, int coded);
  // One transform unit of an inter coding unit split into several, with
  // its coded-block flag and the motion of the prediction unit(s) over it.
  void store_tu_block_info(int x0, int y0, int log2, int cbf_luma);
  void CompressCtuMotion(int rx, int ry);
  // Copies the slice's reference POCs and long-term flags into CTB
  // `addr`'s entries of the picture's per-CTB tables, which temporal
  // prediction from this picture reads.
  void save_ctb_ref_lists(uint32_t addr);
  // The deblocking entry of CTB `addr` at (rx, ry) in CTBs.
  void set_ctu_deblock_params(uint32_t addr, int rx, int ry);
  // Waits (frame-parallel decoding) or tests that luma rows 0..last_row of
  // `ref` (and the chroma rows with them) are final; non-zero when they
  // are not.
  int WaitReferenceRows(DPB_PICTURE* ref, int last_row);
  // Requests the rows of every component that the prediction of the
  // w x h block at (x, y) with vector `mv` reads from `ref`.
  void PrefetchReference(const DPB_PICTURE* ref,
                         int x,
                         int y,
                         int w,
                         int h,
                         const int16_t mv[2]) const;
  // Waits for the reference rows of the block's motion `m` and requests
  // them; non-zero when they are not available. Precedes MotionCompensate
  // for every block.
  int PrefetchMotion(int x, int y, int w, int h, const MotionInfo& m);
  // The motion of a prediction unit from its syntax (merge candidates or
  // predictor plus difference), checked; non-zero on an error.
  int derive_pu_motion(int xcb,
                       int ycb,
                       int ncbs,
                       int xpb,
                       int ypb,
                       int w,
                       int h,
                       int part_idx,
                       const PuSyntax& pu,
                       MotionInfo* out);
  int decode_pu(int xcb,
                int ycb,
                int ncbs,
                int xpb,
                int ypb,
                int w,
                int h,
                int part_idx,
                const PuSyntax& pu);
  // Predicts the three components of the w x h block at (x, y) from its
  // motion `m`, whose reference rows PrefetchMotion has waited for, and
  // requests the rows the block to its right would read with the same
  // motion. Non-zero when a reference lacks samples.
  int MotionCompensate(int x, int y, int w, int h, const MotionInfo& m);

  // Motion vector prediction (mv_prediction.cc).
  void kq_vc1_decode_merge_mv(int xcb,
                              int ycb,
                              int ncbs,
                              int xpb,
                              int ypb,
                              int w,
                              int h,
                              int part_idx,
                              int merge_idx,
                              MotionInfo* out);
  void kq_vc1_decode_mvp(int xcb,
                         int ycb,
                         int ncbs,
                         int xpb,
                         int ypb,
                         int w,
                         int h,
                         int part_idx,
                         int list,
                         int ref_idx,
                         int mvp_flag,
                         int16_t mv[2]);
  bool TemporalMv(int xpb,
                  int ypb,
                  int w,
                  int h,
                  int ref_idx,
                  int list,
                  int16_t mv[2]);
  bool add_mvp_cand_tpl(const DPB_PICTURE* col,
                        int x,
                        int y,
                        int ref_idx,
                        int list,
                        int16_t mv[2]);
  // A spatial AMVP candidate from neighbour motion `m`: its list `list`
  // vector, else its other list's, when the reference is long-term exactly
  // when the target is; scaled by the POC distances unless both are
  // long-term or the POCs match. Whether one was taken.
  bool add_mvp_cand_spatial(const MotionInfo& m,
                            int list,
                            int ref_poc,
                            int ref_lt,
                            int16_t out[2]) const;
  const MotionInfo& MotionAt(int x, int y) const {
    return blocks_[Cell(x, y)].motion;
  }

  // Decodes the CTU at tile-scan address `ts` (SAO syntax, coding
  // quadtree) after the per-CTU bookkeeping. 0, or 1 on failure.
  int DecodeCtu(uint32_t ts, uint32_t slice_index);
  // Starts loading the block records, coding-unit grids and sample rows of
  // the CTB at raster address `addr` into the caches for writing; the
  // records were last written a picture's worth of memory ago. Changes
  // nothing.
  void PrefetchCtb(uint32_t addr) const;
  // The block records of CTB `addr` alone.
  void PrefetchCtbRecords(uint32_t addr) const;
  // Where CTB `addr` lies: its luma corner and size, and the record cells
  // of one of its cell rows and how many of its cell rows the picture has.
  struct CtbArea {
    int x0, y0, size;
    size_t cells;
    int cell_rows;
  };
  CtbArea AreaOfCtb(uint32_t addr) const;
  void WaitRowAbove(WppSliceJob* job, int32_t substream, int32_t needed);
  void PublishRow(WppSliceJob* job, int32_t substream, int32_t done);

  FrameContext* c_;
  LocalContext* local_;
  const SequenceParameterSet* sps_;
  const PictureParameterSet* pps_;
  const SliceHeader& h_;
  CabacDecoder* cabac_;
  ContextStates* states_;
  const uint8_t* data_;
  uint32_t size_;
  int w4_ = 0, h4_ = 0;
  int pic_w_ = 0, pic_h_ = 0;
  uint8_t* depth_ = nullptr;
  uint8_t* skip_ = nullptr;
  uint8_t* intra_mode_ = nullptr;
  // Tile scan (H.265 6.5.1): raster to tile-scan addresses and back, the
  // tile of each tile-scan address and the first column of each tile.
  std::vector<uint32_t> rs_to_ts_, ts_to_rs_, tile_id_, col_start_of_;
  uint32_t slice_addr_ts_ = 0;
  uint32_t start_ts_ = 0;
  uint32_t cur_ts_ = 0;
  // Whether other wavefront rows decode the picture at the same time.
  bool shared_rows_ = false;
  // Current coding unit.
  int cu_intra_ = 0;
  int cu_bypass_ = 0;
  int part_mode_ = 0;
  int intra_split_ = 0;
  int max_trafo_depth_ = 0;
  int chroma_mode_ = 0;
  int is_cu_qp_delta_coded_ = 0;
  int ct_depth_ = 0;
  int x_cu_ = 0, y_cu_ = 0;
  // Reconstruction state.
  DPB_PICTURE* cur_ = nullptr;
  uint8_t* plane_[3] = {nullptr, nullptr, nullptr};
  int stride_[3] = {0, 0, 0};
  BlockInfo* blocks_ = nullptr;
  BlockGridCell* grid_ = nullptr;
  SliceRecon* srec_ = nullptr;
  int no_backward_pred_ = 0;
  int collocated_error_ = 0;
  // Availability of the CTBs around the current one (set as each CTB
  // starts): bit (dy + 1) * 3 + dx + 1 for the CTB dx, dy CTBs away, set
  // when it lies in the picture, slice and tile and comes first in tile
  // scan; near_ctb_x_, near_ctb_y_ is the CTB they belong to (-1: none).
  int near_ctb_x_ = -1, near_ctb_y_ = -1;
  uint32_t near_ctbs_ = 0;
  int qg_x_ = 0, qg_y_ = 0;
  int qg_pred_ = 0;
  int cu_qp_delta_val_ = 0;
  int qp_y_ = 0;
  // QP the coding unit's block records were marked with (INT_MIN: not
  // marked since the unit began).
  int marked_qp_ = INT_MIN;
  int qp_c_[2] = {0, 0};
  PaletteCu palette_cu_;
  // Grid record of the inter coding unit whose transform units are being
  // decoded, and whether they stored themselves.
  BlockGridCu grid_tu_cu_;
  int tu_stores_ = 0;
  // grid_tu_cu_ holds the current coding unit (built for its transform
  // units).
  int grid_tu_built_ = 0;
  // qg_pred_ + cu_qp_delta_val_ of the last QP derivation.
  int derived_qp_key_ = INT_MIN;
  // CTB size - 1: positions with these bits set are not on a CTB's first
  // row or column.
  int ctb_mask_ = 0;
  // The coefficient block is all zero when a transform block starts; the
  // cells a block stored (rows x cols at row length `coeffs_stride_`) are
  // cleared at the start of the next one instead of the whole block.
  alignas(32) int16_t coeffs_[32 * 32] = {};
  int coeffs_rows_ = 0, coeffs_cols_ = 0, coeffs_stride_ = 32;
  alignas(32) int16_t scratch_[32 * 32];
};

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_SLICE_PARSER_H_
