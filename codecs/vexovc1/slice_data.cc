#include "codecs/vexovc1/slice_data.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codecs/vexovc1/intra_prediction.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/motion_comp.h"
#include "codecs/vexovc1/slice_parser.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

constexpr int kModePlanar = 0;
constexpr int kModeDc = 1;

// Scan positions (x, y) of 2x2, 4x4 and 8x8 sub-block grids and of the
// coefficients of a 4x4 sub-block, per scanIdx (0 diagonal, 1 horizontal,
// 2 vertical).
struct ScanTables {
  uint8_t pos[4][3][64][2];   // [log2 size 0..3][scanIdx][i]
  uint8_t index[4][3][8][8];  // [log2 size][scanIdx][y][x]: i of (x, y)
  // sigCtx of H.265 9.3.4.2.5 before the block-dependent offsets, by scan
  // position n of a 4x4 sub-block: for 4x4 blocks (ctxIdxMap), and for
  // larger ones by the coded flags of the right and lower sub-blocks.
  uint8_t sig_ctx_4x4[3][16];
  uint8_t sig_ctx[3][4][16];  // [scanIdx][prevCsbf][n]
  // y * stride + x of 4x4 scan position n in a block of stride 4 << s.
  uint8_t raster[3][4][16];  // [scanIdx][s][n]
  ScanTables() {
    for (int log2 = 0; log2 < 4; ++log2) {
      const int size = 1 << log2;
      int i = 0, x = 0, y = 0;
      while (i < size * size) {
        while (y >= 0) {
          if (x < size && y < size) {
            pos[log2][0][i][0] = static_cast<uint8_t>(x);
            pos[log2][0][i][1] = static_cast<uint8_t>(y);
            ++i;
          }
          --y;
          ++x;
        }
        y = x;
        x = 0;
      }
      for (int k = 0; k < size * size; ++k) {
        pos[log2][1][k][0] = static_cast<uint8_t>(k % size);
        pos[log2][1][k][1] = static_cast<uint8_t>(k / size);
        pos[log2][2][k][0] = static_cast<uint8_t>(k / size);
        pos[log2][2][k][1] = static_cast<uint8_t>(k % size);
      }
      for (int scan = 0; scan < 3; ++scan) {
        for (int k = 0; k < size * size; ++k)
          index[log2][scan][pos[log2][scan][k][1]][pos[log2][scan][k][0]] =
              static_cast<uint8_t>(k);
      }
    }
    static const uint8_t kCtxIdxMap[16] = {0, 1, 4, 5, 2, 3, 4, 5,
                                           6, 6, 8, 8, 7, 7, 8, 8};
    for (int scan = 0; scan < 3; ++scan) {
      for (int n = 0; n < 16; ++n) {
        const int xp = pos[2][scan][n][0], yp = pos[2][scan][n][1];
        sig_ctx_4x4[scan][n] = kCtxIdxMap[(yp << 2) + xp];
        sig_ctx[scan][0][n] = static_cast<uint8_t>((xp + yp == 0)  ? 2
                                                   : (xp + yp < 3) ? 1
                                                                   : 0);
        sig_ctx[scan][1][n] = static_cast<uint8_t>(yp == 0   ? 2
                                                   : yp == 1 ? 1
                                                             : 0);
        sig_ctx[scan][2][n] = static_cast<uint8_t>(xp == 0   ? 2
                                                   : xp == 1 ? 1
                                                             : 0);
        sig_ctx[scan][3][n] = 2;
        for (int st = 0; st < 4; ++st)
          raster[scan][st][n] = static_cast<uint8_t>((yp << (st + 2)) + xp);
      }
    }
  }
};

const ScanTables& Scans() {
  static const ScanTables tables;
  return tables;
}

// coeff_abs_level_remaining (H.265 9.3.3.11) from bypass bins: 0, or 1 for a
// prefix or suffix longer than a 32-bit value can hold. Always inlined, so
// that a caller's engine copy stays in registers.
__attribute__((always_inline)) inline int
ResidualAbsLevelRemaining(CabacDecoder* cabac, int rice, uint32_t* value) {
  namespace ci = cabac_decoder_internal;
  // Usually the prefix ends inside the bins the look-ahead holds: they are
  // decoded at once, the prefix is the run of ones at their top, and the
  // suffix follows from the same bins or from one more run.
  const int available = ci::CabacBypassAvailable(cabac);
  if (available > 0) {
    const uint32_t bins = ci::CabacBypassPeek(cabac, available);
    const int prefix = __builtin_clz(~(bins << (32 - available)));
    if (prefix < available) {
      const int length = prefix <= 3 ? rice : prefix - 3 + rice;
      const int used = prefix + 1 + length;
      uint32_t suffix;
      if (used <= available) {
        const uint32_t taken = bins >> (available - used);
        ci::CabacBypassTake(cabac, used, taken);
        suffix = taken & ((1u << length) - 1u);
      } else {
        ci::CabacBypassTake(cabac, prefix + 1,
                            bins >> (available - prefix - 1));
        suffix = decode_bypass_bins(cabac, length);
      }
      *value = (prefix <= 3 ? static_cast<uint32_t>(prefix) << rice
                            : ((1u << (prefix - 3)) + 2u) << rice) +
               suffix;
      return 0;
    }
  }
  int prefix = 0;
  while (prefix < 32 && decode_bypass(cabac))
    ++prefix;
  if (prefix >= 32)
    return 1;
  auto bits = [cabac](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v = (v << 1) | static_cast<uint32_t>(decode_bypass(cabac));
    return v;
  };
  if (prefix <= 3) {
    *value = (static_cast<uint32_t>(prefix) << rice) + bits(rice);
    return 0;
  }
  const int extra = prefix - 3;
  if (extra + rice > 31)
    return 1;
  *value = (((1u << extra) + 2u) << rice) + bits(extra + rice);
  return 0;
}

}  // namespace

namespace slice_data_internal {

const int kLevelScale[6] = {40, 45, 51, 57, 64, 72};

inline int ChromaQp(int qpi) {
  static const uint8_t kTable[14] = {29, 30, 31, 32, 33, 33, 34,
                                     34, 35, 35, 36, 36, 37, 37};
  if (qpi < 30)
    return qpi;
  if (qpi > 43)
    return qpi - 6;
  return kTable[qpi - 30];
}

}  // namespace slice_data_internal

namespace sdi = slice_data_internal;

SliceParser::SliceParser(FrameContext* c,
                         const NalUnit* unit,
                         LocalContext* local)
    : c_(c),
      local_(local ? local : &c->local),
      sps_(c->local.sps),
      pps_(c->local.pps),
      h_(unit->slice_header),
      cabac_(&local_->cabac),
      states_(&local_->states) {
  w4_ =
      static_cast<int>(sps_->pic_width_in_ctbs_y << sps_->ctb_log2_size_y) >> 2;
  h4_ = static_cast<int>(sps_->pic_height_in_ctbs_y << sps_->ctb_log2_size_y) >>
        2;
  pic_w_ = static_cast<int>(sps_->pic_width_in_luma_samples);
  pic_h_ = static_cast<int>(sps_->pic_height_in_luma_samples);
  ctb_mask_ = (1 << sps_->ctb_log2_size_y) - 1;
  const size_t cells = static_cast<size_t>(w4_) * h4_;
  depth_ = c->cu_grid;
  skip_ = c->cu_grid + cells;
  intra_mode_ = c->cu_grid + 2 * cells;
  data_ = c->nals.rbsp + unit->rbsp_offset;
  size_ = static_cast<uint32_t>(unit->rbsp_length);
  cur_ = c->local.current;
  // Reconstruction goes to the unfiltered sample set when the picture
  // keeps one (each CTU is then transferred to the output planes), else
  // straight to the output planes.
  for (int i = 0; i < 3; ++i) {
    plane_[i] = vexovc1_inner_frame_plane(&cur_->frame, i, 0);
    stride_[i] = cur_->frame.strides[i];
  }
  blocks_ = c->blocks;
  grid_ = c->grid;
}

int SliceParser::Fail(const char* what) {
  vexovc1_log("vexovc1", kLogError, "%s():%d, slice data error: %s\n",
              "vc1_decode_slice_data", 100, what);
  return 1;
}

void SliceParser::Restart() {
  const uint8_t* next = cabac_restart_position(cabac_);
  const uint8_t* end = data_ + size_;
  if (next < data_)
    next = data_;
  if (next > end)
    next = end;
  cabac_init_decoder(cabac_, next, static_cast<uint32_t>(end - next));
}

bool SliceParser::AvailableCtbZ(int cx, int cy, int nx, int ny) const {
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const uint32_t ctb_n =
      static_cast<uint32_t>(ny) * width + static_cast<uint32_t>(nx);
  const uint32_t ctb_c =
      static_cast<uint32_t>(cy) * width + static_cast<uint32_t>(cx);
  return CtbAvailable(ctb_n) && rs_to_ts_[ctb_n] < rs_to_ts_[ctb_c];
}

void SliceParser::StartQuantGroup(int x0, int y0) {
  qg_x_ = x0;
  qg_y_ = y0;
  cu_qp_delta_val_ = 0;
  const int prev = local_->qp_y_prev;
  const int l = static_cast<int>(sps_->ctb_log2_size_y);
  int a = prev, b = prev;
  if (x0 > 0 && ((x0 - 1) >> l) == (x0 >> l))
    a = blocks_[Cell(x0 - 1, y0)].qp_y;
  if (y0 > 0 && ((y0 - 1) >> l) == (y0 >> l))
    b = blocks_[Cell(x0, y0 - 1)].qp_y;
  qg_pred_ = (a + b + 1) >> 1;
}

void SliceParser::derive_cu_qp() {
  // The chroma offsets are the slice segment's: the same predicted QP and
  // delta give the same QPs as the last derivation.
  const int key = qg_pred_ + cu_qp_delta_val_;
  if (key == derived_qp_key_)
    return;
  derived_qp_key_ = key;
  qp_y_ = ((key + 52 * 2) % 52);
  const int offsets[2] = {pps_->pps_cb_qp_offset + h_.slice_cb_qp_offset,
                          pps_->pps_cr_qp_offset + h_.slice_cr_qp_offset};
  for (int i = 0; i < 2; ++i) {
    int qpi = qp_y_ + offsets[i];
    qpi = qpi < 0 ? 0 : qpi > 57 ? 57 : qpi;
    qp_c_[i] = sdi::ChromaQp(qpi);
  }
}

void SliceParser::MarkBlocks(int x0,
                             int y0,
                             int w,
                             int h,
                             uint8_t flags,
                             const MotionInfo* motion) {
  int cols, rows;
  if (!CellSpan(x0, y0, w, h, &cols, &rows))
    return;
  // Every cell is written whole, nothing read back: `motion` (none when
  // null), `flags`, no edges, and the unit's QP as derived so far (the
  // coding unit's end stores its final QP). Reading the cells first would
  // wait for their cache lines; building the value through memory would
  // stall on store forwarding.
  static_assert(
      sizeof(BlockInfo) == 16 && offsetof(BlockInfo, qp_y) == 12 &&
          offsetof(BlockInfo, flags) == 13,
      "a block cell is two 8-octet words, QP and flags in the second");
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "the second word is built for little-endian octet order");
  static_assert(sizeof(MotionInfo) == 12, "the motion is 8 + 4 octets");
  uint64_t low = 0;
  uint32_t motion_tail = 0;
  if (motion) {
    memcpy(&low, motion, 8);
    memcpy(&motion_tail, reinterpret_cast<const uint8_t*>(motion) + 8, 4);
  }
  const uint64_t high =
      motion_tail | (static_cast<uint64_t>(static_cast<uint8_t>(qp_y_)) << 32) |
      (static_cast<uint64_t>(flags) << 40);
  // Locals: the stores could alias the parser's fields. One 16-octet store
  // a cell: a 64x64 unit writes 256 cells.
  const __m128i value =
      _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
  const size_t row_step = sizeof(BlockInfo) * static_cast<size_t>(w4_);
  uint8_t* row = reinterpret_cast<uint8_t*>(&blocks_[Cell(x0, y0)]);
  for (int j = 0; j < rows; ++j, row += row_step) {
    uint8_t* cell = row;
    for (int i = 0; i < cols; ++i, cell += sizeof(BlockInfo))
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), value);
  }
  marked_qp_ = qp_y_;
}

void SliceParser::MarkEdges(int x0,
                            int y0,
                            int w,
                            int h,
                            uint8_t ver,
                            uint8_t hor) {
  int cols, rows;
  if (!CellSpan(x0, y0, w, h, &cols, &rows))
    return;
  // Locals: the byte stores could alias the parser's fields.
  const int step = w4_;
  BlockInfo* const first = &blocks_[Cell(x0, y0)];
  BlockInfo* cell = first;
  for (int j = 0; j < rows; ++j, cell += step)
    cell->edges |= ver;
  for (int i = 0; i < cols; ++i)
    first[i].edges |= hor;
  // The same edges on the 8-sample grid in the CTB's edge lines.
  const uint32_t log2 = sps_->ctb_log2_size_y;
  const int in_ctb = (1 << log2) - 1;
  CtbRecon& ctb =
      c_->ctbs[(static_cast<uint32_t>(y0) >> log2) * sps_->pic_width_in_ctbs_y +
               (static_cast<uint32_t>(x0) >> log2)];
  if (!(x0 & 7))
    ctb.edge_lines[0][(x0 & in_ctb) >> 3] |=
        static_cast<uint16_t>(((1u << rows) - 1) << ((y0 & in_ctb) >> 2));
  if (!(y0 & 7))
    ctb.edge_lines[1][(y0 & in_ctb) >> 3] |=
        static_cast<uint16_t>(((1u << cols) - 1) << ((x0 & in_ctb) >> 2));
}

void SliceParser::StoreMotion(int x0,
                              int y0,
                              int w,
                              int h,
                              const MotionInfo& m) {
  for (int y = y0; y < y0 + h; y += 4)
    for (int x = x0; x < x0 + w; x += 4)
      blocks_[Cell(x, y)].motion = m;
}

uint32_t SliceParser::intra_neighbour_flags(int x0,
                                            int y0,
                                            int log2,
                                            int c_idx) const {
  // The neighbour groups by the z-scan availability of their first sample;
  // each group is one aligned block, decoded as a whole or not at all.
  const int sh = c_idx ? 1 : 0;
  const int n = 1 << log2;
  const int xc = x0 >> sh, yc = y0 >> sh;
  auto available = [&](int xs, int ys) {
    return AvailableZ(x0, y0, xs * (1 << sh), ys * (1 << sh));
  };
  uint32_t mask = 0;
  if (available(xc - 1, yc + n))
    mask |= kIntraBelowLeft;
  if (available(xc - 1, yc))
    mask |= kIntraLeft;
  if (available(xc - 1, yc - 1))
    mask |= kIntraAboveLeft;
  if (available(xc, yc - 1))
    mask |= kIntraAbove;
  if (available(xc + n, yc - 1))
    mask |= kIntraAboveRight;
  return mask;
}

void SliceParser::intra_pred_block(int x0,
                                   int y0,
                                   int log2,
                                   int c_idx,
                                   int mode,
                                   uint32_t neighbours) {
  local_->intra_neighbours = neighbours;
  if (c_idx)
    local_->intra_chroma_mode = mode;
  else
    local_->intra_luma_mode = mode;
  local_->intra_blocks = blocks_;
  local_->intra_blocks_stride = w4_;
  local_->intra_kernel_table.intra_predict[log2 - 2](local_, x0, y0, c_idx);
}

int SliceParser::MvdCoding(int16_t mvd[2]) {
  int g0[2], g1[2] = {0, 0};
  g0[0] = Decision(kCtxAbsMvdGreater0);
  g0[1] = Decision(kCtxAbsMvdGreater0);
  if (g0[0])
    g1[0] = Decision(kCtxAbsMvdGreater1);
  if (g0[1])
    g1[1] = Decision(kCtxAbsMvdGreater1);
  for (int i = 0; i < 2; ++i) {
    mvd[i] = 0;
    if (!g0[i])
      continue;
    uint32_t abs = 1;
    if (g1[i]) {
      // abs_mvd_minus2: first-order Exp-Golomb.
      uint32_t v = 0;
      int k = 1;
      while (Bypass()) {
        v += 1u << k;
        if (++k > 16)
          return Fail("mvd");
      }
      v += Bypasses(k);
      abs = v + 2;
    }
    if (abs > 32768)
      return Fail("mvd");
    const int sign = Bypass();
    mvd[i] = static_cast<int16_t>(sign ? -static_cast<int32_t>(abs)
                                       : static_cast<int32_t>(abs));
  }
  return 0;
}

int SliceParser::PredictionUnit(int /*x0*/,
                                int /*y0*/,
                                int w,
                                int h,
                                PuSyntax* pu) {
  *pu = PuSyntax();
  pu->merge = Decision(kCtxMergeFlag);
  if (pu->merge) {
    if (h_.max_num_merge_cand > 1 && Decision(kCtxMergeIdx)) {
      int idx = 1;
      while (idx < h_.max_num_merge_cand - 1 && Bypass())
        ++idx;
      pu->merge_idx = idx;
    }
    return 0;
  }
  int pred = 0;  // 0 L0, 1 L1, 2 BI
  if (h_.slice_type == kSliceB) {
    if (w + h != 12 && Decision(kCtxInterPredIdc + ct_depth_))
      pred = 2;
    else
      pred = Decision(kCtxInterPredIdc + 4);
  }
  pu->inter_pred_idc = pred;
  for (int list = 0; list < 2; ++list) {
    if ((list == 0 && pred == 1) || (list == 1 && pred == 0))
      continue;
    const int count = static_cast<int>(h_.num_ref_idx_active[list]);
    int idx = 0;
    if (count > 1) {
      while (idx < count - 1) {
        int bin = idx < 2 ? Decision(kCtxRefIdx + idx) : Bypass();
        if (!bin)
          break;
        ++idx;
      }
    }
    pu->ref_idx[list] = idx;
    if (!(list == 1 && h_.mvd_l1_zero_flag && pred == 2)) {
      if (MvdCoding(pu->mvd[list]))
        return 1;
    }
    pu->mvp_flag[list] = Decision(kCtxMvpFlag);
  }
  return 0;
}

namespace slice_data_internal {

// Prefetches for writing every cache line of [begin, begin + bytes).
inline void PrefetchLines(const void* begin, size_t bytes) {
  const uintptr_t first =
      reinterpret_cast<uintptr_t>(begin) & ~static_cast<uintptr_t>(63);
  const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
  for (uintptr_t line = first; line < end; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
}

// Prefetches for reading every cache line of [begin, begin + bytes).
inline void PrefetchRead(const void* begin, size_t bytes) {
  const uintptr_t first =
      reinterpret_cast<uintptr_t>(begin) & ~static_cast<uintptr_t>(63);
  const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
  for (uintptr_t line = first; line < end; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 3);
}

}  // namespace slice_data_internal

int SliceParser::decode_pu(int xcb,
                           int ycb,
                           int ncbs,
                           int xpb,
                           int ypb,
                           int w,
                           int h,
                           int part_idx,
                           const PuSyntax& pu) {
  MotionInfo m;
  if (derive_pu_motion(xcb, ycb, ncbs, xpb, ypb, w, h, part_idx, pu, &m) ||
      PrefetchMotion(xpb, ypb, w, h, m))
    return 1;
  StoreMotion(xpb, ypb, w, h, m);
  return MotionCompensate(xpb, ypb, w, h, m);
}

int SliceParser::derive_pu_motion(int xcb,
                                  int ycb,
                                  int ncbs,
                                  int xpb,
                                  int ypb,
                                  int w,
                                  int h,
                                  int part_idx,
                                  const PuSyntax& pu,
                                  MotionInfo* out) {
  MotionInfo& m = *out;
  if (pu.merge) {
    kq_vc1_decode_merge_mv(xcb, ycb, ncbs, xpb, ypb, w, h, part_idx,
                           pu.merge_idx, &m);
  } else {
    m = MotionInfo();
    for (int list = 0; list < 2; ++list) {
      if ((list == 0 && pu.inter_pred_idc == 1) ||
          (list == 1 && pu.inter_pred_idc == 0))
        continue;
      m.pred |= static_cast<uint8_t>(1 << list);
      m.ref_idx[list] = static_cast<int8_t>(pu.ref_idx[list]);
      int16_t mvp[2];
      kq_vc1_decode_mvp(xcb, ycb, ncbs, xpb, ypb, w, h, part_idx, list,
                        pu.ref_idx[list], pu.mvp_flag[list], mvp);
      // Integer vectors: with use_integer_mv_flag, and in list 0 for the
      // current picture as reference (equal POC); the predictor loses its
      // fraction and the difference counts whole samples.
      const int r = pu.ref_idx[list];
      const bool integer =
          h_.use_integer_mv_flag ||
          (list == 0 && r >= 0 && r < 16 && srec_->refs[0][r] &&
           srec_->ref_poc[0][r] == cur_->poc);
      for (int k = 0; k < 2; ++k) {
        const uint16_t p = static_cast<uint16_t>(mvp[k]);
        const uint16_t d = static_cast<uint16_t>(pu.mvd[list][k]);
        m.mv[list][k] = static_cast<int16_t>(
            integer ? static_cast<uint16_t>((p & 0xFFFCu) + (d << 2))
                    : static_cast<uint16_t>(p + d));
      }
    }
  }
  for (int list = 0; list < 2; ++list) {
    if (!(m.pred & (1 << list)))
      continue;
    if (m.ref_idx[list] < 0 || m.ref_idx[list] >= srec_->num_ref[list] ||
        !srec_->refs[list][m.ref_idx[list]])
      return Fail("missing reference picture");
  }
  // 8x8 bi-predicted merge units of a picture that keeps unfiltered
  // samples use list 0 alone when both vectors are fractional and the two
  // predictions differ.
  if (pu.merge && m.pred == 3 && w == 8 && h == 8 && h_.unfiltered_copy_flag &&
      !pps_->pps_scc_own_extension_flag) {
    auto fractional = [&](int list) {
      return ((m.mv[list][0] | m.mv[list][1]) & 3) != 0;
    };
    const bool same =
        srec_->ref_poc[0][m.ref_idx[0]] == srec_->ref_poc[1][m.ref_idx[1]] &&
        m.mv[0][0] == m.mv[1][0] && m.mv[0][1] == m.mv[1][1];
    if (!same && fractional(0) && fractional(1)) {
      m.pred = 1;
      m.ref_idx[1] = -1;
      m.mv[1][0] = m.mv[1][1] = 0;
    }
  }
  for (int list = 0; list < 2; ++list) {
    if ((m.pred & (1 << list)) && srec_->refs[list][m.ref_idx[list]] == cur_ &&
        CheckBlockVector(xcb, ycb, xpb, ypb, w, h, m.mv[list]))
      return 1;
  }
  if (collocated_error_)
    return Fail("collocated picture of another size");
  if (!m.pred)
    return Fail("prediction unit without motion");
  return 0;
}

int SliceParser::PrefetchMotion(int x,
                                int y,
                                int w,
                                int h,
                                const MotionInfo& m) {
  // Once its rows are available, every reference row the block reads is
  // requested (both lists, all components), so that they arrive while the
  // records are written and the first prediction runs.
  for (int list = 0; list < 2; ++list) {
    if (!(m.pred & (1 << list)))
      continue;
    DPB_PICTURE* ref = srec_->refs[list][m.ref_idx[list]];
    if (ref == cur_)
      continue;
    if (WaitReferenceRows(ref, y + h + (m.mv[list][1] >> 2) + 8))
      return Fail("reference line not available");
    PrefetchReference(ref, x, y, w, h, m.mv[list]);
  }
  return 0;
}

int SliceParser::MotionCompensate(int x,
                                  int y,
                                  int w,
                                  int h,
                                  const MotionInfo& m) {
  // The callers have waited for the reference rows (PrefetchMotion), so
  // the lists' pictures, vectors and weights are looked up once for the
  // three components here.
  const bool weighted =
      (h_.slice_type == kSliceP && pps_->weighted_pred_flag) ||
      (h_.slice_type == kSliceB && pps_->weighted_bipred_flag);
  const MainKernelTable& k = c_->local.main_kernel_table;
  const DPB_PICTURE* pics[2];
  int lists[2];
  int count = 0;
  for (int list = 0; list < 2; ++list) {
    if (m.pred & (1 << list)) {
      lists[count] = list;
      pics[count++] = srec_->refs[list][m.ref_idx[list]];
    }
  }
  // One component; called with constant `c`, so that each call folds its
  // shifts and footprint.
  auto predict = [&](int c) __attribute__((always_inline)) {
    const int sh = c ? 1 : 0;
    const int xc = x >> sh, yc = y >> sh;
    const int frac_bits = 2 + sh, frac_mask = (1 << frac_bits) - 1;
    const int denom = c == 0 ? h_.luma_log2_weight_denom
                             : static_cast<int>(h_.chroma_log2_weight_denom);
    McReference refs[2];
    // A weight of 1 << denom with offset 0 gives exactly the default
    // prediction (the weighted sums are the default ones times 1 << denom,
    // before a shift longer by denom), so such blocks take the cheaper
    // default kernels.
    bool weighted_c = false;
    for (int i = 0; i < count; ++i) {
      const int list = lists[i];
      const DPB_PICTURE* ref = pics[i];
      McReference& mr = refs[i];
      // The current picture as reference is read before its in-loop
      // filters, from the samples this slice has reconstructed.
      mr.plane = ref == cur_ ? vexovc1_inner_frame_plane(&ref->frame, c, 0)
                             : ref->frame.planes[c];
      if (!mr.plane)
        return Fail("reference picture without samples");
      mr.stride = ref->frame.strides[c];
      const int mvx = m.mv[list][0], mvy = m.mv[list][1];
      mr.ix = xc + (mvx >> frac_bits);
      mr.iy = yc + (mvy >> frac_bits);
      mr.fx = mvx & frac_mask;
      mr.fy = mvy & frac_mask;
      mr.weight = mr.offset = 0;
      if (weighted) {
        const int r = m.ref_idx[list];
        mr.weight =
            c == 0 ? h_.luma_weight[list][r] : h_.chroma_weight[list][r][c - 1];
        mr.offset =
            c == 0 ? h_.luma_offset[list][r] : h_.chroma_offset[list][r][c - 1];
        weighted_c |= mr.weight != (1 << denom) || mr.offset != 0;
      }
    }
    motion_comp(k, c, Sample(c, xc, yc), stride_[c], pic_w_ >> sh, pic_h_ >> sh,
                refs, count, w >> sh, h >> sh, weighted_c, denom);
    return 0;
  };
  if (predict(0) || predict(1) || predict(2))
    return 1;
  // The block to the right often comes next and moves as this one does:
  // its reference rows are requested with this block's motion, so that
  // they are on their way while this unit's residual is parsed.
  if (x + w < pic_w_) {
    for (int i = 0; i < count; ++i) {
      if (pics[i] != cur_)
        PrefetchReference(pics[i], x + w, y, w, h, m.mv[lists[i]]);
    }
  }
  return 0;
}

int SliceParser::CheckBlockVector(int xcb,
                                  int ycb,
                                  int xpb,
                                  int ypb,
                                  int w,
                                  int h,
                                  const int16_t mv[2]) {
  // A copy from the current picture reads whole samples, and reads only
  // samples this slice has already reconstructed: the block (with the
  // chroma filter's reach of two luma samples at a half-sample chroma
  // position) lies in the picture, was decoded before this coding unit in
  // the same slice and tile, does not overlap the unit, and lies no
  // further right in CTBs than it lies up, as rows decoded in parallel
  // keep behind one another.
  if ((mv[0] & 3) || (mv[1] & 3))
    return Fail("current picture reference with a fractional vector");
  const int off_x = (sps_->chroma_format_idc && (mv[0] & 7)) ? 2 : 0;
  const int off_y = (sps_->chroma_format_idc && (mv[1] & 7)) ? 2 : 0;
  const int bx = mv[0] >> 2, by = mv[1] >> 2;
  const int left = xpb + bx - off_x, top = ypb + by - off_y;
  const int right = xpb + bx + w - 1 + off_x;
  const int bottom = ypb + by + h - 1 + off_y;
  if (left < 0 || top < 0 || right >= pic_w_ || bottom >= pic_h_)
    return Fail("block vector points outside the picture");
  const int l = static_cast<int>(sps_->ctb_log2_size_y);
  if (!AvailableZ(xcb, ycb, left, top) ||
      !AvailableZ(xcb, ycb, right, bottom) ||
      !(bx + w + off_x <= 0 || by + h + off_y <= 0) ||
      (right >> l) - (xcb >> l) > (ycb >> l) - (bottom >> l))
    return Fail("block vector points outside the decoded area");
  return 0;
}

void SliceParser::PrefetchReference(const DPB_PICTURE* ref,
                                    int x,
                                    int y,
                                    int w,
                                    int h,
                                    const int16_t mv[2]) const {
  // The filter footprint (3 samples before, 4 after for luma; 1 and 2 for
  // chroma) clamped to the plane, as the prediction reads it.
  for (int c = 0; c < 3; ++c) {
    const uint8_t* plane = ref->frame.planes[c];
    if (!plane)
      continue;
    const int sh = c ? 1 : 0;
    const int frac_bits = 2 + sh;
    const int before = c ? 1 : 3, after = c ? 2 : 4;
    const int pw = pic_w_ >> sh, ph = pic_h_ >> sh;
    const int bx = (x >> sh) + (mv[0] >> frac_bits);
    const int by = (y >> sh) + (mv[1] >> frac_bits);
    const int x0 = std::min(std::max(bx - before, 0), pw - 1);
    const int x1 = std::min(std::max(bx + (w >> sh) - 1 + after, 0), pw - 1);
    const int y0 = std::min(std::max(by - before, 0), ph - 1);
    const int y1 = std::min(std::max(by + (h >> sh) - 1 + after, 0), ph - 1);
    const ptrdiff_t stride = ref->frame.strides[c];
    const uint8_t* line = plane + static_cast<ptrdiff_t>(y0) * stride + x0;
    for (int row = y0; row <= y1; ++row, line += stride)
      sdi::PrefetchRead(line, static_cast<size_t>(x1 - x0 + 1));
  }
}

int SliceParser::WaitReferenceRows(DPB_PICTURE* ref, int last_row) {
  // Rows below the picture repeat its last row, which is final only when
  // the whole picture is.
  if (last_row >= ref->frame.height - 1)
    last_row = ref->frame.height - 1;
  if (last_row < 0)
    last_row = 0;
  const LineWaitFn wait = c_->local.line_wait;
  return wait ? wait(ref, 0, last_row, 1) : 0;
}

int SliceParser::read_pcm_samples(int x0, int y0, int log2) {
  const uint8_t* p = cabac_restart_position(cabac_);
  const uint8_t* end = data_ + size_;
  if (p < data_ || p > end)
    return Fail("pcm position");
  const int n = 1 << log2;
  const int depth_y = sps_->pcm_bit_depth_y, depth_c = sps_->pcm_bit_depth_c;
  const uint64_t luma = static_cast<uint64_t>(n) * n * depth_y;
  const uint64_t chroma = 2ull * (n / 2) * (n / 2) * depth_c;
  const uint64_t octets = (luma + chroma + 7) / 8;
  if (octets > static_cast<uint64_t>(end - p))
    return Fail("pcm samples past the data");
  uint64_t bit = 0;
  auto read = [&](int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i, ++bit)
      v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return v;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      *Sample(0, x0 + x, y0 + y) =
          static_cast<uint8_t>(read(depth_y) << (8 - depth_y));
  for (int c = 1; c < 3; ++c)
    for (int y = 0; y < n / 2; ++y)
      for (int x = 0; x < n / 2; ++x)
        *Sample(c, (x0 >> 1) + x, (y0 >> 1) + y) =
            static_cast<uint8_t>(read(depth_c) << (8 - depth_c));
  p += octets;
  cabac_init_decoder(cabac_, p, static_cast<uint32_t>(end - p));
  return 0;
}
void SliceParser::InitPalettePredictor() {
  local_->palette_active = 0;
  PalettePredictor* p = &local_->palette_predictor[0];
  p->size = 0;
  if (!sps_->palette_mode_enabled_flag)
    return;
  const bool from_pps = pps_->pps_palette_predictor_initializers_present_flag;
  if (!from_pps && !sps_->sps_palette_predictor_initializers_present_flag)
    return;
  uint32_t n = from_pps ? pps_->pps_num_palette_predictor_initializers
                        : sps_->sps_num_palette_predictor_initializers;
  n = std::min<uint32_t>(n, kPaletteEntriesPerComponent);
  p->size = static_cast<uint8_t>(n);
  const int components = (sps_->chroma_format_idc != 0 && n != 0) ? 3 : 1;
  for (int c = 0; c < components; ++c) {
    for (uint32_t i = 0; i < n; ++i)
      p->entries[c][i] =
          from_pps ? pps_->pps_palette_predictor_initializer[c][i]
                   : static_cast<uint8_t>(
                         sps_->sps_palette_predictor_initializer[c][i]);
  }
}

void SliceParser::SaveStates(LocalContext* to) const {
  to->wpp_saved = *states_;
  if (sps_->palette_mode_enabled_flag)
    to->wpp_saved_palette =
        local_->palette_predictor[local_->palette_active & 1];
}

void SliceParser::RestoreStates(const LocalContext* from) {
  *states_ = from->wpp_saved;
  if (sps_->palette_mode_enabled_flag)
    local_->palette_predictor[local_->palette_active & 1] =
        from->wpp_saved_palette;
}

void SliceParser::MarkPaletteUnit(int x0, int y0, int size) {
  MarkBlocks(x0, y0, size, size,
             static_cast<uint8_t>(kBlockIntra | kBlockPalette |
                                  (cu_bypass_ ? kBlockNoFilter : 0)));
  MarkEdges(x0, y0, size, size, kEdgeVerTu | kEdgeVerPu,
            kEdgeHorTu | kEdgeHorPu);
}

int SliceParser::decode_palette_cu(int x0, int y0, int log2) {
  const int size = 1 << log2;
  cu_intra_ = 1;
  if (log2 < 3 || log2 > 5)
    return 1;
  MarkPaletteUnit(x0, y0, size);
  PaletteCu* cu = &palette_cu_;
  cu->log2_size = log2;
  cu->palette_max_size = static_cast<int32_t>(sps_->palette_max_size);
  cu->max_predictor_size =
      static_cast<int32_t>(sps_->palette_max_predictor_size);
  cu->components = sps_->chroma_format_idc == 0 ? 1 : 3;
  cu->qp_delta_to_decode =
      pps_->cu_qp_delta_enabled_flag && !is_cu_qp_delta_coded_;
  cu->transquant_bypass = cu_bypass_;
  const int active = local_->palette_active & 1;
  const PalettePredictor* old = &local_->palette_predictor[active];
  if (decode_palette_cu_syntax(cabac_, states_, old, cu))
    return 1;
  if (cu->qp_delta_coded) {
    // The QP of a palette unit is only used for its escape samples and
    // the loop filters; it stays in the range the transform path allows.
    if (cu->qp_delta < -26 || cu->qp_delta > 25)
      return Fail("cu_qp_delta_abs");
    is_cu_qp_delta_coded_ = 1;
    cu_qp_delta_val_ = cu->qp_delta;
    derive_cu_qp();
  }
  PaletteState* state = &local_->palette_state;
  state->transpose_flag = cu->transpose;
  state->escape_flag = cu->escape_present;
  state->entries = cu->palette;
  memcpy(state->index_map, cu->index_map,
         static_cast<size_t>(size) * static_cast<size_t>(size));
  palette_reconstruct(x0, y0, log2);
  if (cu->escape_present) {
    uint8_t* const planes[3] = {Sample(0, x0, y0), Sample(1, x0 >> 1, y0 >> 1),
                                Sample(2, x0 >> 1, y0 >> 1)};
    const int32_t qp[3] = {qp_y_, qp_c_[0], qp_c_[1]};
    if (decode_palette_escapes(cabac_, cu, qp, planes, stride_))
      return 1;
  }
  palette_update_predictor(cu, old, &local_->palette_predictor[active ^ 1]);
  local_->palette_active = active ^ 1;
  return 0;
}

void SliceParser::palette_reconstruct(int x0, int y0, int log2) {
  // Entries 58-60 of the intra kernel record, by size.
  local_->intra_kernel_table.palette_block[log2 - 3](local_, x0, y0);
}

void SliceParser::TwoColourUnit(int x0, int y0, int log2) {
  const int size = 1 << log2;
  const int b = Bypass();  // two_colour_idx
  cu_intra_ = 1;
  MarkPaletteUnit(x0, y0, size);
  const int components = sps_->chroma_format_idc == 0 ? 1 : 3;
  for (int c = 0; c < components; ++c) {
    const int n = c == 0 ? size : size >> 1;
    const int x = c == 0 ? x0 : x0 >> 1;
    const int y = c == 0 ? y0 : y0 >> 1;
    const uint8_t value = h_.two_colour_value[c][b];
    for (int row = 0; row < n; ++row)
      memset(Sample(c, x, y + row), value, static_cast<size_t>(n));
  }
}

int SliceParser::decode_cu(int x0, int y0, int log2) {
  const int size = 1 << log2;
  x_cu_ = x0;
  y_cu_ = y0;
  {
    // The unit's block records are written whole once its mode is known:
    // their lines come to the first-level cache meanwhile, so that the
    // stores do not hold back the stores after them.
    int cols, rows;
    if (CellSpan(x0, y0, size, size, &cols, &rows)) {
      const uint8_t* row =
          reinterpret_cast<const uint8_t*>(&blocks_[Cell(x0, y0)]);
      const size_t step = sizeof(BlockInfo) * static_cast<size_t>(w4_);
      for (int j = 0; j < rows; ++j, row += step)
        sdi::PrefetchLines(row, static_cast<size_t>(cols) * sizeof(BlockInfo));
    }
  }
  cu_bypass_ = 0;
  if (pps_->transquant_bypass_enabled_flag)
    cu_bypass_ = Decision(kCtxCuTransquantBypassFlag);
  int skip = 0;
  if (h_.slice_type != kSliceI) {
    int inc = 0;
    if (LeftAvailable(x0, y0) && skip_[Cell(x0 - 1, y0)])
      ++inc;
    if (AboveAvailable(x0, y0) && skip_[Cell(x0, y0 - 1)])
      ++inc;
    skip = Decision(kCtxCuSkipFlag + inc);
  }
  FillCu(x0, y0, size, static_cast<uint8_t>(ct_depth_),
         static_cast<uint8_t>(skip), kModeDc);
  cu_intra_ = 0;
  part_mode_ = 0;
  intra_split_ = 0;
  tu_stores_ = 0;
  grid_tu_built_ = 0;
  derive_cu_qp();
  marked_qp_ = INT_MIN;
  const uint8_t no_filter = cu_bypass_ ? kBlockNoFilter : 0;
  auto finish = [&]() {
    int cols, rows;
    // The records already hold the QP when it did not change after they
    // were marked.
    if (qp_y_ != marked_qp_ && CellSpan(x0, y0, size, size, &cols, &rows)) {
      // Locals: the byte stores could alias the parser's fields.
      const int8_t qp = static_cast<int8_t>(qp_y_);
      const int step = w4_;
      BlockInfo* row = &blocks_[Cell(x0, y0)];
      for (int j = 0; j < rows; ++j, row += step)
        for (int i = 0; i < cols; ++i)
          row[i].qp_y = qp;
    }
    local_->qp_y_prev = qp_y_;
  };
  if (skip) {
    PuSyntax pu = PuSyntax();
    pu.merge = 1;
    if (h_.max_num_merge_cand > 1 && Decision(kCtxMergeIdx)) {
      int idx = 1;
      while (idx < h_.max_num_merge_cand - 1 && Bypass())
        ++idx;
      pu.merge_idx = idx;
    }
    // The unit's motion is derived from its neighbours alone, so its
    // records are written once, with the motion, while the reference
    // rows it predicts from are on their way.
    MotionInfo m;
    if (derive_pu_motion(x0, y0, size, x0, y0, size, size, 0, pu, &m) ||
        PrefetchMotion(x0, y0, size, size, m))
      return 1;
    MarkBlocks(x0, y0, size, size, static_cast<uint8_t>(kBlockSkip | no_filter),
               &m);
    MarkEdges(x0, y0, size, size, kEdgeVerTu | kEdgeVerPu,
              kEdgeHorTu | kEdgeHorPu);
    if (MotionCompensate(x0, y0, size, size, m))
      return 1;
    finish();
    return 0;
  }
  // two_colour_cu_flag shares its context variable with palette_mode_flag.
  // No residual and no QP derivation follow: the records carry the QP
  // predicted for the unit.
  if (pps_->pps_two_colour_enabled_flag && Decision(kCtxPaletteModeFlag)) {
    TwoColourUnit(x0, y0, log2);
    finish();
    return 0;
  }
  cu_intra_ = h_.slice_type == kSliceI ? 1 : Decision(kCtxPredModeFlag);
  if (cu_intra_ && sps_->palette_mode_enabled_flag &&
      log2 <= static_cast<int>(sps_->max_tb_log2_size_y) &&
      Decision(kCtxPaletteModeFlag)) {
    if (decode_palette_cu(x0, y0, log2))
      return 1;
    finish();
    return 0;
  }
  const int min_cb = static_cast<int>(sps_->min_cb_log2_size_y);
  if (!cu_intra_ || log2 == min_cb) {
    if (cu_intra_) {
      part_mode_ = Decision(kCtxPartMode) ? 0 : 3;
    } else if (Decision(kCtxPartMode)) {
      part_mode_ = 0;
    } else if (log2 == min_cb) {
      if (Decision(kCtxPartMode + 1))
        part_mode_ = 1;
      else if (log2 == 3)
        part_mode_ = 2;
      else
        part_mode_ = Decision(kCtxPartMode + 2) ? 2 : 3;
    } else {
      const bool amp = sps_->amp_enabled_flag;
      if (Decision(kCtxPartMode + 1)) {
        part_mode_ = 1;
        if (amp && !Decision(kCtxPartMode + 3))
          part_mode_ = Bypass() ? 5 : 4;
      } else {
        part_mode_ = 2;
        if (amp && !Decision(kCtxPartMode + 3))
          part_mode_ = Bypass() ? 7 : 6;
      }
    }
  }
  MarkBlocks(x0, y0, size, size,
             static_cast<uint8_t>((cu_intra_ ? kBlockIntra : 0) | no_filter));
  MarkEdges(x0, y0, size, size, kEdgeVerTu | kEdgeVerPu,
            kEdgeHorTu | kEdgeHorPu);
  int merge_2nx2n = 0;
  int pcm = 0;
  if (cu_intra_) {
    intra_split_ = part_mode_ == 3;
    if (part_mode_ == 0 && sps_->pcm_enabled_flag &&
        log2 >= sps_->log2_min_ipcm_cb_size_y &&
        log2 <= sps_->log2_max_ipcm_cb_size_y)
      pcm = decode_terminate(cabac_);
    if (pcm) {
      if (read_pcm_samples(x0, y0, log2))
        return 1;
      if (sps_->pcm_loop_filter_disabled_flag)
        MarkBlocks(x0, y0, size, size,
                   static_cast<uint8_t>(kBlockIntra | kBlockNoFilter));
      MarkEdges(x0, y0, size, size, kEdgeVerTu | kEdgeVerPu,
                kEdgeHorTu | kEdgeHorPu);
    } else {
      const int parts = intra_split_ ? 4 : 1;
      const int pb = intra_split_ ? size / 2 : size;
      int prev[4], idx[4];
      for (int i = 0; i < parts; ++i)
        prev[i] = Decision(kCtxPrevIntraLumaPredFlag);
      for (int i = 0; i < parts; ++i) {
        if (prev[i]) {
          idx[i] = 0;
          while (idx[i] < 2 && Bypass())
            ++idx[i];
        } else {
          idx[i] = static_cast<int>(Bypasses(5));
        }
      }
      int first_mode = 0;
      for (int i = 0; i < parts; ++i) {
        const int xp = x0 + (i & 1) * pb;
        const int yp = y0 + (i >> 1) * pb;
        int a = LeftAvailable(xp, yp) ? intra_mode_[Cell(xp - 1, yp)] : kModeDc;
        int b = kModeDc;
        const int ctb_top = (yp >> sps_->ctb_log2_size_y)
                            << sps_->ctb_log2_size_y;
        if (yp - 1 >= ctb_top && AboveAvailable(xp, yp))
          b = intra_mode_[Cell(xp, yp - 1)];
        int cand[3];
        if (a == b) {
          if (a < 2) {
            cand[0] = kModePlanar;
            cand[1] = kModeDc;
            cand[2] = 26;
          } else {
            cand[0] = a;
            cand[1] = 2 + ((a + 29) % 32);
            cand[2] = 2 + ((a - 2 + 1) % 32);
          }
        } else {
          cand[0] = a;
          cand[1] = b;
          cand[2] = (a != kModePlanar && b != kModePlanar) ? kModePlanar
                    : (a != kModeDc && b != kModeDc)       ? kModeDc
                                                           : 26;
        }
        int mode;
        if (prev[i]) {
          mode = cand[idx[i]];
        } else {
          std::sort(cand, cand + 3);
          mode = idx[i];
          for (int k = 0; k < 3; ++k) {
            if (mode >= cand[k])
              ++mode;
          }
        }
        Fill(intra_mode_, xp, yp, pb, static_cast<uint8_t>(mode));
        if (i == 0)
          first_mode = mode;
      }
      int chroma = 4;
      if (Decision(kCtxIntraChromaPredMode))
        chroma = static_cast<int>(Bypasses(2));
      static const int kChromaModes[4] = {0, 26, 10, 1};
      chroma_mode_ = chroma == 4 ? first_mode
                     : kChromaModes[chroma] == first_mode
                         ? 34
                         : kChromaModes[chroma];
    }
  } else {
    const int half = size / 2, quarter = size / 4;
    struct Pu {
      int x, y, w, h;
    };
    Pu pus[4];
    int n = 0;
    switch (part_mode_) {
      case 0:
        pus[n++] = {x0, y0, size, size};
        break;
      case 1:
        pus[n++] = {x0, y0, size, half};
        pus[n++] = {x0, y0 + half, size, half};
        break;
      case 2:
        pus[n++] = {x0, y0, half, size};
        pus[n++] = {x0 + half, y0, half, size};
        break;
      case 4:
        pus[n++] = {x0, y0, size, quarter};
        pus[n++] = {x0, y0 + quarter, size, size - quarter};
        break;
      case 5:
        pus[n++] = {x0, y0, size, size - quarter};
        pus[n++] = {x0, y0 + size - quarter, size, quarter};
        break;
      case 6:
        pus[n++] = {x0, y0, quarter, size};
        pus[n++] = {x0 + quarter, y0, size - quarter, size};
        break;
      case 7:
        pus[n++] = {x0, y0, size - quarter, size};
        pus[n++] = {x0 + size - quarter, y0, quarter, size};
        break;
      default:
        pus[n++] = {x0, y0, half, half};
        pus[n++] = {x0 + half, y0, half, half};
        pus[n++] = {x0, y0 + half, half, half};
        pus[n++] = {x0 + half, y0 + half, half, half};
        break;
    }
    for (int i = 0; i < n; ++i) {
      PuSyntax pu;
      if (PredictionUnit(pus[i].x, pus[i].y, pus[i].w, pus[i].h, &pu))
        return 1;
      if (i == 0 && part_mode_ == 0)
        merge_2nx2n = pu.merge;
      MarkEdges(pus[i].x, pus[i].y, pus[i].w, pus[i].h, kEdgeVerPu, kEdgeHorPu);
      if (decode_pu(x0, y0, size, pus[i].x, pus[i].y, pus[i].w, pus[i].h, i,
                    pu))
        return 1;
    }
  }
  if (pcm) {
    finish();
    return 0;
  }
  int root_cbf = 1;
  if (!cu_intra_ && !(part_mode_ == 0 && merge_2nx2n))
    root_cbf = Decision(kCtxRqtRootCbf);
  if (root_cbf) {
    max_trafo_depth_ =
        cu_intra_
            ? static_cast<int>(sps_->max_transform_hierarchy_depth_intra) +
                  intra_split_
            : static_cast<int>(sps_->max_transform_hierarchy_depth_inter);
    if (!cu_intra_) {
      // Transform units of an inter coding unit store their blocks with
      // the motion of the prediction units that cover them.
      BuildGridCu(x0, y0, log2, &grid_tu_cu_);
      grid_tu_cu_.bypass = cu_bypass_;
      grid_tu_built_ = 1;
    }
    if (decode_transform_tree(x0, y0, x0, y0, log2, 0, 0, 0, 0))
      return 1;
  }
  finish();
  return 0;
}

int SliceParser::decode_transform_tree(int x0,
                                       int y0,
                                       int xb,
                                       int yb,
                                       int log2,
                                       int depth,
                                       int blk,
                                       int cbf_cb_parent,
                                       int cbf_cr_parent) {
  const int max_tb = static_cast<int>(sps_->max_tb_log2_size_y);
  const int min_tb = static_cast<int>(sps_->min_tb_log2_size_y);
  int split;
  if (log2 <= max_tb && log2 > min_tb && depth < max_trafo_depth_ &&
      !(intra_split_ && depth == 0)) {
    split = Decision(kCtxSplitTransformFlag + 5 - log2);
  } else {
    const int inter_split = sps_->max_transform_hierarchy_depth_inter == 0 &&
                            !cu_intra_ && part_mode_ != 0 && depth == 0;
    split = log2 > max_tb || (intra_split_ && depth == 0) || inter_split;
  }
  int cbf_cb = 0, cbf_cr = 0;
  if (log2 > 2 && sps_->chroma_array_type != 0) {
    if (depth == 0 || cbf_cb_parent)
      cbf_cb = Decision(kCtxCbfChroma + depth);
    if (depth == 0 || cbf_cr_parent)
      cbf_cr = Decision(kCtxCbfChroma + depth);
  } else if (log2 == 2) {
    cbf_cb = cbf_cb_parent;
    cbf_cr = cbf_cr_parent;
  }
  if (split) {
    const int half = 1 << (log2 - 1);
    for (int i = 0; i < 4; ++i) {
      if (decode_transform_tree(x0 + (i & 1) * half, y0 + (i >> 1) * half, x0,
                                y0, log2 - 1, depth + 1, i, cbf_cb, cbf_cr))
        return 1;
    }
    return 0;
  }
  int cbf_luma = 1;
  if (cu_intra_ || depth != 0 || cbf_cb || cbf_cr)
    cbf_luma = Decision(kCtxCbfLuma + (depth == 0 ? 1 : 0));
  return TransformUnit(x0, y0, xb, yb, log2, depth, blk, cbf_luma, cbf_cb,
                       cbf_cr);
}

int SliceParser::TransformUnit(int x0,
                               int y0,
                               int xb,
                               int yb,
                               int log2,
                               int depth,
                               int blk,
                               int cbf_luma,
                               int cbf_cb,
                               int cbf_cr) {
  const int size = 1 << log2;
  if ((cbf_luma || cbf_cb || cbf_cr) && pps_->cu_qp_delta_enabled_flag &&
      !is_cu_qp_delta_coded_) {
    int prefix = 0;
    while (prefix < 5 && Decision(kCtxCuQpDeltaAbs + (prefix ? 1 : 0)))
      ++prefix;
    int value = prefix;
    if (prefix == 5) {
      int k = 0;
      while (Bypass()) {
        if (++k > 16)
          return Fail("cu_qp_delta_abs");
      }
      value += static_cast<int>(((1u << k) - 1) + Bypasses(k));
    }
    if (value && Bypass())
      value = -value;
    if (value < -26 || value > 25)
      return Fail("cu_qp_delta_abs");
    is_cu_qp_delta_coded_ = 1;
    cu_qp_delta_val_ = value;
    derive_cu_qp();
  }
  MarkEdges(x0, y0, size, size, kEdgeVerTu, kEdgeHorTu);
  if (!cu_intra_ && depth > 0)
    store_tu_block_info(x0, y0, log2, cbf_luma);
  int cols, rows;
  if (cbf_luma && CellSpan(x0, y0, size, size, &cols, &rows)) {
    // Locals: the byte stores could alias the parser's fields.
    const int step = w4_;
    BlockInfo* row = &blocks_[Cell(x0, y0)];
    for (int j = 0; j < rows; ++j, row += step)
      for (int i = 0; i < cols; ++i)
        row[i].flags |= kBlockCoded;
  }
  uint32_t neighbours = 0;
  if (cu_intra_) {
    neighbours = intra_neighbour_flags(x0, y0, log2, 0);
    intra_pred_block(x0, y0, log2, 0, intra_mode_[Cell(x0, y0)], neighbours);
  }
  if (cbf_luma && (log2 == 2 ? decode_residual_block_4x4(x0, y0, 0)
                             : decode_residual_block(x0, y0, log2, 0)))
    return 1;
  if (log2 > 2) {
    const int cbf[2] = {cbf_cb, cbf_cr};
    for (int c = 1; c < 3; ++c) {
      if (cu_intra_)
        intra_pred_block(x0, y0, log2 - 1, c, chroma_mode_, neighbours);
      if (cbf[c - 1] &&
          (log2 == 3 ? decode_residual_block_4x4(x0, y0, c)
                     : decode_residual_block(x0, y0, log2 - 1, c)))
        return 1;
    }
  } else if (blk == 3) {
    const int cbf[2] = {cbf_cb, cbf_cr};
    if (cu_intra_)
      neighbours = intra_neighbour_flags(xb, yb, 2, 1);
    for (int c = 1; c < 3; ++c) {
      if (cu_intra_)
        intra_pred_block(xb, yb, 2, c, chroma_mode_, neighbours);
      if (cbf[c - 1] && decode_residual_block_4x4(xb, yb, c))
        return 1;
    }
  }
  return 0;
}
namespace slice_data_internal {

// last_sig_coeff_x/y_prefix and _suffix (H.265 7.3.8.11) with the caller's
// engine, so that the residual loop keeps its copy in registers.
__attribute__((always_inline)) inline void LastSigCoeffPosition(
    CabacDecoder* cabac,
    uint8_t* contexts,
    int c_idx,
    int log2,
    int* last_x,
    int* last_y) {
  int offset, shift;
  if (c_idx == 0) {
    offset = 3 * (log2 - 2) + ((log2 - 1) >> 2);
    shift = (log2 + 1) >> 2;
  } else {
    offset = 15;
    shift = log2 - 2;
  }
  const int max_prefix = (log2 << 1) - 1;
  auto bypasses = [cabac](int n) { return decode_bypass_bins(cabac, n); };
  int prefix_x = 0, prefix_y = 0;
  while (prefix_x < max_prefix &&
         decode_decision(
             cabac,
             &contexts[kCtxLastSigCoeffXPrefix + offset + (prefix_x >> shift)]))
    ++prefix_x;
  while (prefix_y < max_prefix &&
         decode_decision(
             cabac,
             &contexts[kCtxLastSigCoeffYPrefix + offset + (prefix_y >> shift)]))
    ++prefix_y;
  *last_x = prefix_x;
  *last_y = prefix_y;
  if (prefix_x > 3) {
    int bits = (prefix_x >> 1) - 1;
    *last_x =
        (1 << bits) * (2 + (prefix_x & 1)) + static_cast<int>(bypasses(bits));
  }
  if (prefix_y > 3) {
    int bits = (prefix_y >> 1) - 1;
    *last_y =
        (1 << bits) * (2 + (prefix_y & 1)) + static_cast<int>(bypasses(bits));
  }
}

}  // namespace slice_data_internal

void SliceParser::decode_last_sig_coeff_position(int c_idx,
                                                 int log2,
                                                 int* last_x,
                                                 int* last_y) {
  // A local copy of the engine across the prefixes and suffixes (see
  // decode_residual_block).
  CabacDecoder cabac = *cabac_;
  sdi::LastSigCoeffPosition(&cabac, states_->state, c_idx, log2, last_x,
                            last_y);
  *cabac_ = cabac;
}

int SliceParser::decode_coeff_abs_level_remaining(int rice, uint32_t* value) {
  return ResidualAbsLevelRemaining(cabac_, rice, value);
}

int SliceParser::decode_residual_block_4x4(int x0, int y0, int c_idx) {
  return decode_residual_block(x0, y0, 2, c_idx);
}

int SliceParser::decode_residual_block(int x0, int y0, int log2, int c_idx) {
  if (log2 > 5)
    return Fail("TU size larger than 32");
  const int n_size = 1 << log2;
  int transform_skip = 0;
  if (pps_->transform_skip_enabled_flag && !cu_bypass_ &&
      log2 <= static_cast<int>(pps_->log2_max_transform_skip_size))
    transform_skip = Decision(kCtxTransformSkipFlag + (c_idx ? 1 : 0));
  int last_x = 0, last_y = 0;
  // The engine lives in a local copy for the rest of the block: context
  // updates are byte stores, which would otherwise force the engine's
  // fields back to memory after every bin. Written back on every way out.
  CabacDecoder cabac = *cabac_;
  uint8_t* const contexts = states_->state;
  sdi::LastSigCoeffPosition(&cabac, contexts, c_idx, log2, &last_x, &last_y);
  int scan_idx = 0;
  if (cu_intra_ && (log2 == 2 || (log2 == 3 && c_idx == 0))) {
    int mode = c_idx == 0 ? intra_mode_[Cell(x0, y0)] : chroma_mode_;
    if (mode >= 6 && mode <= 14)
      scan_idx = 2;
    else if (mode >= 22 && mode <= 30)
      scan_idx = 1;
  }
  if (scan_idx == 2)
    std::swap(last_x, last_y);
  const ScanTables& scans = Scans();
  const int sb_log2 = log2 - 2;
  const int sb_width = 1 << sb_log2;
  // The last position's sub-block and its place inside it, looked up in
  // the inverse scans (the scans are permutations).
  if (last_x < 0 || last_y < 0 || last_x >= n_size || last_y >= n_size) {
    *cabac_ = cabac;
    return Fail("last position");
  }
  const int last_sub_block =
      scans.index[sb_log2][scan_idx][last_y >> 2][last_x >> 2];
  const int last_scan_pos = scans.index[2][scan_idx][last_y & 3][last_x & 3];
  // The extent is whole sub-blocks: rows of 4 to 32 coefficients cleared
  // with fixed-size stores, not a library call per row.
  {
    int16_t* row = coeffs_;
    const int cols = coeffs_cols_;
    for (int y = 0; y < coeffs_rows_; ++y, row += coeffs_stride_)
      for (int x = 0; x < cols; x += 4)
        memset(row + x, 0, 4 * sizeof(int16_t));
  }
  coeffs_rows_ = coeffs_cols_ = 0;
  coeffs_stride_ = n_size;
  auto decision = [&cabac, contexts](int ctx) {
    return decode_decision(&cabac, &contexts[ctx]);
  };
  // Scaling of H.265 8.6.2 and 8.6.3 for 8-bit samples.
  const int qp = c_idx == 0 ? qp_y_ : qp_c_[c_idx - 1];
  const int bd_shift = log2 + 3;
  const int64_t scale = static_cast<int64_t>(sdi::kLevelScale[qp % 6])
                        << (qp / 6);
  const bool use_list =
      sps_->scaling_list_enabled_flag && !(transform_skip && log2 > 2);
  const ScalingList* list = pps_->pps_scaling_list_data_present_flag
                                ? &pps_->scaling_list
                                : &sps_->scaling_list;
  const int matrix = (log2 == 5 ? 0 : c_idx) + (cu_intra_ ? 0 : 3);
  // The flat factor 16 folded into the scale.
  const int64_t flat_scale = 16 * scale;
  const int64_t round = 1ll << (bd_shift - 1);
  int16_t* const coeffs = coeffs_;
  // Context updates are octet stores, which could alias the parser's
  // fields: the flags the loop reads stay in locals.
  const bool bypass = cu_bypass_ != 0;
  const bool sign_hiding = pps_->sign_data_hiding_enabled_flag && !bypass;
  // Stores the level of scan position n of the sub-block at (xs, ys),
  // whose first coefficient is at `sub`.
  const uint8_t* const raster = scans.raster[scan_idx][log2 - 2];
  auto store = [&](int xs, int ys, int16_t* sub, int n, int level) {
    int32_t value;
    if (bypass) {
      value = level;
    } else if (!use_list) {
      const int64_t v =
          (static_cast<int64_t>(level) * flat_scale + round) >> bd_shift;
      value = static_cast<int32_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    } else {
      const int xc = (xs << 2) + scans.pos[2][scan_idx][n][0];
      const int yc = (ys << 2) + scans.pos[2][scan_idx][n][1];
      int m;
      const int size_id = log2 - 2;
      if (size_id == 0) {
        m = list->factors[0][matrix][yc * 4 + xc];
      } else if (size_id == 1) {
        m = list->factors[1][matrix][yc * 8 + xc];
      } else {
        const int r = size_id - 1;  // 1 for 16x16, 2 for 32x32
        m = (xc == 0 && yc == 0)
                ? list->dc[size_id - 2][matrix]
                : list->factors[size_id][matrix][(yc >> r) * 8 + (xc >> r)];
      }
      const int64_t v =
          (static_cast<int64_t>(level) * m * scale + round) >> bd_shift;
      value = static_cast<int32_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    sub[raster[n]] = static_cast<int16_t>(value);
  };
  uint8_t coded[8][8];
  memset(coded, 0, sizeof(coded));
  // The sub-blocks holding coefficients reach column and row max_xs and
  // max_ys; that extent, which the next block clears, goes back to the
  // parser on every way out.
  int max_xs = 0, max_ys = 0;
  int greater1_ctx = 1;
  const bool ts_ctx = sps_->transform_skip_context_enabled_flag &&
                      (transform_skip || cu_bypass_);
  for (int i = last_sub_block; i >= 0; --i) {
    const int xs = scans.pos[sb_log2][scan_idx][i][0];
    const int ys = scans.pos[sb_log2][scan_idx][i][1];
    int infer_dc = 0;
    if (i < last_sub_block && i > 0) {
      int csbf = 0;
      if (xs < sb_width - 1)
        csbf += coded[xs + 1][ys];
      if (ys < sb_width - 1)
        csbf += coded[xs][ys + 1];
      coded[xs][ys] = static_cast<uint8_t>(decision(
          kCtxCodedSubBlockFlag + std::min(csbf, 1) + (c_idx ? 2 : 0)));
      infer_dc = 1;
    } else {
      coded[xs][ys] = 1;
    }
    // Scan positions of the significant coefficients of this sub-block in
    // decoding order (descending), so that the later passes visit only them.
    uint8_t sig_pos[16];
    int count = 0;
    int n_start = 15;
    if (i == last_sub_block) {
      n_start = last_scan_pos - 1;
      sig_pos[count++] = static_cast<uint8_t>(last_scan_pos);
    }
    const int prev_csbf = (xs < sb_width - 1 ? coded[xs + 1][ys] : 0) +
                          2 * (ys < sb_width - 1 ? coded[xs][ys + 1] : 0);
    if (coded[xs][ys]) {
      // The context index of each position: a constant with the
      // transform-skip contexts, else the table value plus the offset of
      // this block and sub-block; the block's DC position has its own.
      const uint8_t* ctx_by_n;
      int ctx_offset;
      const int chroma_offset = c_idx ? 27 : 0;
      if (ts_ctx) {
        ctx_by_n = nullptr;
        ctx_offset = (c_idx == 0 ? 42 : 16) + chroma_offset;
      } else if (log2 == 2) {
        ctx_by_n = scans.sig_ctx_4x4[scan_idx];
        ctx_offset = chroma_offset;
      } else {
        ctx_by_n = scans.sig_ctx[scan_idx][prev_csbf];
        if (c_idx == 0)
          ctx_offset = ((xs > 0 || ys > 0) ? 3 : 0) +
                       (log2 == 3 ? (scan_idx == 0 ? 9 : 15) : 21);
        else
          ctx_offset = (log2 == 3 ? 9 : 12) + chroma_offset;
      }
      const bool block_dc = !ts_ctx && log2 > 2 && i == 0;
      uint8_t* const sig_contexts = contexts + kCtxSigCoeffFlag;
      // Positions n_start down to 1 share one context base and a map
      // (all zeros with the transform-skip contexts); each position's
      // index is stored and kept only when its flag is set, so the loop
      // has no branch but the engine's.
      static constexpr uint8_t kSameContext[16] = {};
      const uint8_t* const map = ctx_by_n ? ctx_by_n : kSameContext;
      uint8_t* const base = sig_contexts + ctx_offset;
      const int count_before = count;
      if (n_start > 0) {
        // Neighbouring positions often share a context: its state stays in
        // a register over such a run and is stored when the context
        // changes, so that the next bin does not wait on the store.
        int ctx = map[n_start];
        uint8_t state = base[ctx];
        for (int n = n_start; n > 0; --n) {
          const int bin = decode_decision(&cabac, &state);
          sig_pos[count] = static_cast<uint8_t>(n);
          count += bin;
          const int next = map[n - 1];
          if (next != ctx && n > 1) {
            base[ctx] = state;
            ctx = next;
            state = base[ctx];
          }
        }
        base[ctx] = state;
      }
      if (n_start >= 0) {
        if (infer_dc && count == count_before) {
          sig_pos[count++] = 0;  // inferred DC of a coded sub-block
        } else {
          // The block's DC position has a context of its own.
          uint8_t* const dc_context =
              block_dc ? sig_contexts + chroma_offset : base + map[0];
          sig_pos[count] = 0;
          count += decode_decision(&cabac, dc_context);
        }
      }
    }
    if (!count)
      continue;
    if (xs > max_xs)
      max_xs = xs;
    if (ys > max_ys)
      max_ys = ys;
    int ctx_set = (i > 0 && c_idx == 0) ? 2 : 0;
    if (i != last_sub_block && greater1_ctx == 0)
      ++ctx_set;
    // coeff_abs_level_greater1_flag of the first 8 significant
    // coefficients; `last_greater1` is the list index of the first set one.
    // Until that flag greater1Ctx goes 1, 2, 3, 3, ...; after it, 0 for
    // the rest. The repeated contexts 3 and 0 keep their states in
    // registers over their runs.
    uint8_t g1[8] = {};
    int last_greater1 = -1;
    const int greater1_count = count < 8 ? count : 8;
    uint8_t* const g1_states =
        contexts + kCtxCoeffAbsLevelGreater1 + ctx_set * 4 + (c_idx ? 16 : 0);
    g1[0] = static_cast<uint8_t>(decode_decision(&cabac, &g1_states[1]));
    if (g1[0]) {
      last_greater1 = 0;
    } else if (greater1_count > 1) {
      g1[1] = static_cast<uint8_t>(decode_decision(&cabac, &g1_states[2]));
      if (g1[1]) {
        last_greater1 = 1;
      } else if (greater1_count > 2) {
        uint8_t state = g1_states[3];
        for (int k = 2; k < greater1_count; ++k) {
          if (decode_decision(&cabac, &state)) {
            g1[k] = 1;
            last_greater1 = k;
            break;
          }
        }
        g1_states[3] = state;
      }
    }
    if (last_greater1 >= 0 && last_greater1 + 1 < greater1_count) {
      uint8_t state = g1_states[0];
      for (int k = last_greater1 + 1; k < greater1_count; ++k)
        g1[k] = static_cast<uint8_t>(decode_decision(&cabac, &state));
      g1_states[0] = state;
    }
    // greater1Ctx left for the next sub-block: 0 after a flag of 1.
    greater1_ctx = last_greater1 >= 0 ? 0 : 1;
    const int last_sig = sig_pos[0], first_sig = sig_pos[count - 1];
    const bool sign_hidden = sign_hiding && last_sig - first_sig > 3;
    int g2 = 0;
    if (last_greater1 != -1)
      g2 = decision(kCtxCoeffAbsLevelGreater2 + ctx_set + (c_idx ? 4 : 0));
    // Sign bits in list order, the first in the highest bit.
    const int sign_count = sign_hidden ? count - 1 : count;
    uint32_t signs = decode_bypass_bins(&cabac, sign_count);
    if (sign_count)
      signs <<= 32 - sign_count;  // the first sign at bit 31
    int rice = 0;
    int sum_abs = 0;
    int16_t* const sub = coeffs + ((ys << 2) << log2) + (xs << 2);
    for (int k = 0; k < count; ++k) {
      const int n = sig_pos[k];
      const int base = 1 + (k < 8 ? g1[k] : 0) + (k == last_greater1 ? g2 : 0);
      const int threshold = k < 8 ? (k == last_greater1 ? 3 : 2) : 1;
      int level = base;
      if (base == threshold) {
        uint32_t value;
        if (ResidualAbsLevelRemaining(&cabac, rice, &value)) {
          *cabac_ = cabac;
          coeffs_rows_ = 4 * (max_ys + 1);
          coeffs_cols_ = 4 * (max_xs + 1);
          return Fail("coeff_abs_level_remaining");
        }
        if (static_cast<uint64_t>(base) + value > 3ull * (1ull << rice))
          rice = std::min(rice + 1, 4);
        const uint64_t total = static_cast<uint64_t>(base) + value;
        level = total > 32768 ? 32768 : static_cast<int>(total);
      }
      sum_abs += level;
      int signed_level = level;
      if (k < sign_count) {
        if ((signs << k) & 0x80000000u)
          signed_level = -level;
      } else if (sum_abs & 1) {
        signed_level = -level;  // the hidden sign of the first coefficient
      }
      store(xs, ys, sub, n, signed_level);
    }
  }
  *cabac_ = cabac;
  coeffs_rows_ = 4 * (max_ys + 1);
  coeffs_cols_ = 4 * (max_xs + 1);
  const int sh = c_idx ? 1 : 0;
  uint8_t* dst = Sample(c_idx, x0 >> sh, y0 >> sh);
  const int stride = stride_[c_idx];
  const MainKernelTable& k = c_->local.main_kernel_table;
  if (cu_bypass_) {
    k.transquant_bypass_add(dst, stride, coeffs_, n_size);
  } else if (transform_skip) {
    k.transform_skip_add[log2 - 2](dst, stride, coeffs_);
  } else if (cu_intra_ && c_idx == 0 && log2 == 2) {
    k.idst4x4_add(dst, stride, coeffs_, scratch_);
    // The portable form leaves its residual in the block.
    coeffs_rows_ = coeffs_cols_ = 4;
  } else if (last_sub_block == 0 && last_scan_pos == 0) {
    k.idct_dc_add[log2 - 2](dst, stride, coeffs_);
  } else {
    k.idct_add[log2 - 2](dst, stride, coeffs_, 4 * (max_xs + 1),
                         4 * (max_ys + 1), scratch_);
  }
  return 0;
}
int SliceParser::decode_sao_syntax(int rx, int ry, uint32_t ctb_addr) {
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  SaoParams* records = reinterpret_cast<SaoParams*>(c_->sao_param);
  SaoParams* record =
      reinterpret_cast<SaoParams*>(c_->sao_param + 72u * ctb_addr);
  int merge_left = 0, merge_up = 0;
  if (rx > 0 && ctb_addr > h_.slice_addr_rs &&
      tile_id_[rs_to_ts_[ctb_addr - 1]] == tile_id_[cur_ts_])
    merge_left = Decision(kCtxSaoMergeFlag);
  if (ry > 0 && !merge_left && ctb_addr - width >= h_.slice_addr_rs &&
      tile_id_[rs_to_ts_[ctb_addr - width]] == tile_id_[cur_ts_])
    merge_up = Decision(kCtxSaoMergeFlag);
  const uint32_t own_neighbours = record->neighbours;
  if (merge_left || merge_up) {
    const uint32_t from = merge_left ? ctb_addr - 1 : ctb_addr - width;
    memcpy(record, c_->sao_param + 72u * from, sizeof(SaoParams));
    record->neighbours = own_neighbours;
    record->merge_left = static_cast<uint8_t>(merge_left);
    record->merge_up = static_cast<uint8_t>(merge_up);
  } else {
    memset(record, 0, sizeof(SaoParams));
    record->neighbours = own_neighbours;
    const int bit_depth = static_cast<int>(sps_->bit_depth_luma);
    const int max_offset = (1 << ((bit_depth < 10 ? bit_depth : 10) - 5)) - 1;
    for (int c_idx = 0; c_idx < (sps_->chroma_array_type ? 3 : 1); ++c_idx) {
      if (!((h_.slice_sao_luma_flag && c_idx == 0) ||
            (h_.slice_sao_chroma_flag && c_idx > 0)))
        continue;
      int type;
      if (c_idx == 2) {
        type = record->type_idx[1];
        record->eo_class[2] = record->eo_class[1];
      } else {
        type = 0;
        if (Decision(kCtxSaoTypeIdx))
          type = Bypass() ? 2 : 1;
      }
      record->type_idx[c_idx] = static_cast<uint8_t>(type);
      if (!type)
        continue;
      for (int i = 0; i < 4; ++i) {
        int v = 0;
        while (v < max_offset && Bypass())
          ++v;
        record->offset_abs[c_idx][i] = static_cast<uint8_t>(v);
      }
      if (type == 1) {
        for (int i = 0; i < 4; ++i) {
          if (record->offset_abs[c_idx][i])
            record->offset_sign[c_idx][i] = static_cast<uint8_t>(Bypass());
        }
        record->band_position[c_idx] = static_cast<uint8_t>(Bypasses(5));
      } else {
        if (c_idx != 2)
          record->eo_class[c_idx] = static_cast<uint8_t>(Bypasses(2));
        record->offset_sign[c_idx][2] = record->offset_sign[c_idx][3] = 1;
      }
      record->offset_val[c_idx][0] = 0;
      for (int j = 0; j < 4; ++j)
        record->offset_val[c_idx][j + 1] =
            static_cast<int16_t>((1 - 2 * record->offset_sign[c_idx][j]) *
                                 record->offset_abs[c_idx][j]);
    }
  }
  // Neighbours the filter may use: inside the picture, and across slice
  // and tile edges only where the slice and the picture allow it.
  const uint32_t height = sps_->pic_height_in_ctbs_y;
  auto usable = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(width) ||
        y >= static_cast<int>(height))
      return false;
    const uint32_t rs = static_cast<uint32_t>(y) * width + x;
    if (!h_.slice_loop_filter_across_slices_enabled_flag &&
        rs_to_ts_[rs] < slice_addr_ts_)
      return false;
    if (!pps_->loop_filter_across_tiles_enabled_flag &&
        tile_id_[rs_to_ts_[rs]] != tile_id_[cur_ts_])
      return false;
    return true;
  };
  uint32_t word = 0;
  if (usable(rx - 1, ry))
    word |= 1u;
  if (usable(rx, ry - 1))
    word |= 4u;
  if (usable(rx - 1, ry - 1))
    word |= 8u;
  if (usable(rx + 1, ry - 1))
    word |= 16u;
  // Wavefront rows on the pool run at once: the row below sets bits in
  // records of the row above while that row sets bits of its own, so the
  // ORs are atomic there. A slice decoded on one thread has no other
  // writer or reader meanwhile.
  const bool shared = shared_rows_;
  auto mark = [shared](SaoParams* r, uint32_t bits) {
    if (shared)
      __atomic_fetch_or(&r->neighbours, bits, __ATOMIC_RELAXED);
    else
      r->neighbours |= bits;
  };
  mark(record, word);
  if (word & 1u)
    mark(&records[ctb_addr - 1], 2u);
  if (word & 4u)
    mark(&records[ctb_addr - width], 32u);
  if (word & 8u)
    mark(&records[ctb_addr - width - 1], 128u);
  if (word & 16u)
    mark(&records[ctb_addr - width + 1], 64u);
  return 0;
}

int SliceParser::decode_coding_quadtree(int x0, int y0, int log2, int depth) {
  const int size = 1 << log2;
  const int width = static_cast<int>(sps_->pic_width_in_luma_samples);
  const int height = static_cast<int>(sps_->pic_height_in_luma_samples);
  int split;
  if (x0 + size <= width && y0 + size <= height &&
      log2 > static_cast<int>(sps_->min_cb_log2_size_y)) {
    int inc = 0;
    if (LeftAvailable(x0, y0) && depth_[Cell(x0 - 1, y0)] > depth)
      ++inc;
    if (AboveAvailable(x0, y0) && depth_[Cell(x0, y0 - 1)] > depth)
      ++inc;
    split = Decision(kCtxSplitCuFlag + inc);
  } else {
    split = log2 > static_cast<int>(sps_->min_cb_log2_size_y);
  }
  const int qg_log2 = static_cast<int>(sps_->ctb_log2_size_y) -
                      (pps_->cu_qp_delta_enabled_flag
                           ? static_cast<int>(pps_->diff_cu_qp_delta_depth)
                           : 0);
  if (log2 >= qg_log2) {
    is_cu_qp_delta_coded_ = 0;
    StartQuantGroup(x0, y0);
  }
  if (split) {
    const int half = size / 2;
    for (int i = 0; i < 4; ++i) {
      int x = x0 + (i & 1) * half;
      int y = y0 + (i >> 1) * half;
      if (x < width && y < height &&
          decode_coding_quadtree(x, y, log2 - 1, depth + 1))
        return 1;
    }
    return 0;
  }
  ct_depth_ = depth;
  if (decode_cu(x0, y0, log2))
    return 1;
  StoreGridCu(x0, y0, log2);
  return 0;
}

void SliceParser::BuildGridCu(int x0, int y0, int log2, BlockGridCu* out) {
  const int size = 1 << log2;
  const size_t first = Cell(x0, y0);
  BlockGridCu& cu = *out;
  memset(&cu, 0, sizeof(cu));
  cu.grid = grid_;
  cu.stride = w4_;
  cu.x0 = x0;
  cu.y0 = y0;
  cu.depth = ct_depth_;
  cu.skip = skip_[first];
  cu.qp_y = blocks_[first].qp_y;
  cu.bypass = (blocks_[first].flags & kBlockNoFilter) != 0;
  // Intra coding units carry no motion: stored whole with their first mode.
  cu.part_mode = cu_intra_ ? kGridPart2Nx2N : part_mode_;
  cu.intra_mode = cu_intra_ ? intra_mode_[first] : 1;
  const int half = size >> 1, quarter = size >> 2;
  int split_x = x0 + size, split_y = y0 + size;
  switch (cu.part_mode) {
    case kGridPart2NxN:
      split_y = y0 + half;
      break;
    case kGridPartNx2N:
      split_x = x0 + half;
      break;
    case kGridPartNxN:
      split_x = x0 + half;
      split_y = y0 + half;
      break;
    case kGridPart2NxnU:
      split_y = y0 + quarter;
      break;
    case kGridPart2NxnD:
      split_y = y0 + size - quarter;
      break;
    case kGridPartnLx2N:
      split_x = x0 + quarter;
      break;
    case kGridPartnRx2N:
      split_x = x0 + size - quarter;
      break;
    default:
      break;
  }
  cu.split_x = split_x;
  cu.split_y = split_y;
  for (int q = 0; q < 4; ++q) {
    const int px = (q & 1) ? split_x : x0;
    const int py = (q & 2) ? split_y : y0;
    if (px >= x0 + size || py >= y0 + size)
      continue;
    const MotionInfo& m = blocks_[Cell(px, py)].motion;
    PuMotion& pu = cu.pu[q];
    pu.list_flags = cu_intra_ ? 0 : (m.pred & 3);
    for (int l = 0; l < 2; ++l) {
      const bool used = (pu.list_flags >> l) & 1;
      pu.ref_idx[l] = used ? m.ref_idx[l] : -1;
      pu.mv[l][0] = used ? m.mv[l][0] : 0;
      pu.mv[l][1] = used ? m.mv[l][1] : 0;
    }
  }
}

void SliceParser::StoreGridCu(int x0, int y0, int log2) {
  // An inter coding unit split into several transform units has stored
  // them one by one, each with its own coded-block flag.
  if (tu_stores_)
    return;
  BlockGridCu built;
  BlockGridCu* from = &grid_tu_cu_;
  if (grid_tu_built_) {
    // Built for the unit's transform units after its prediction units:
    // only the QP may have changed since (the unit's bypass flag is its
    // no-filter flag, an inter unit being no PCM unit).
    grid_tu_cu_.qp_y = blocks_[Cell(x0, y0)].qp_y;
  } else {
    BuildGridCu(x0, y0, log2, &built);
    from = &built;
  }
  const BlockGridCu& cu = *from;
  const int coded = (blocks_[Cell(x0, y0)].flags & kBlockCoded) != 0;
  if (cu.part_mode != kGridPart2Nx2N)
    store_cu_block_info_by_part(cu, log2, coded);
  else
    store_block_info(cu, log2, coded);
}

void SliceParser::store_block_info(const BlockGridCu& cu, int log2, int coded) {
  const PuMotion& pu = cu.pu[0];
  const uint32_t info =
      static_cast<uint32_t>(4 * (log2 - 3)) |
      (static_cast<uint32_t>(cu.depth & 3) << kGridDepthShift) |
      (static_cast<uint32_t>(pu.list_flags & 3) << kGridListShift) |
      (cu.skip ? kGridSkipBit : 0u) | (cu.bypass ? kGridBypassBit : 0u) |
      (static_cast<uint32_t>(cu.qp_y & 63) << kGridQpShift) |
      (static_cast<uint32_t>(cu.intra_mode & 63) << kGridModeShift) |
      (coded ? kGridCodedBit : 0u) |
      (block_grid_ref_code(pu.ref_idx[0]) << kGridRef0Shift) |
      (block_grid_ref_code(pu.ref_idx[1]) << kGridRef1Shift);
  vexovc1_block_writers[block_writer_index(log2, 0, pu.list_flags & 3)](
      grid_ + Cell(cu.x0, cu.y0), w4_, info, &pu.mv[0][0]);
}

void SliceParser::store_cu_block_info_by_part(const BlockGridCu& cu,
                                              int log2,
                                              int coded) {
  vexovc1_store_cu_motion(&cu, log2, coded);
}

void SliceParser::store_tu_block_info(int x0, int y0, int log2, int cbf_luma) {
  grid_tu_cu_.qp_y = qp_y_;
  const uint32_t bits =
      (static_cast<uint32_t>(grid_tu_cu_.depth & 3) << kGridDepthShift) |
      (grid_tu_cu_.bypass ? kGridBypassBit : 0u) |
      (static_cast<uint32_t>(grid_tu_cu_.intra_mode & 63) << kGridModeShift) |
      (cbf_luma ? kGridCodedBit : 0u);
  vexovc1_store_tu_motion(&grid_tu_cu_, x0, y0, log2, bits);
  tu_stores_ = 1;
}

void SliceParser::CompressCtuMotion(int rx, int ry) {
  const int ctb_log2 = static_cast<int>(sps_->ctb_log2_size_y);
  // 8x8 CTBs: the CTB at each 16x16 origin supplies that area's anchor.
  if (ctb_log2 == 3 && ((rx | ry) & 1))
    return;
  const int x = rx << ctb_log2, y = ry << ctb_log2;
  BlockGridCell* field = reinterpret_cast<BlockGridCell*>(cur_->motion_field);
  vexovc1_motion_compress[ctb_log2 - 3](
      grid_ + Cell(x, y), field + (y >> 4) * (w4_ >> 2) + (x >> 4), w4_);
}

void SliceParser::BuildTileScan() {
  vc1_tile_scan(sps_, pps_, &rs_to_ts_, &ts_to_rs_, &tile_id_, &col_start_of_);
}

int32_t SliceParser::Prepare(bool new_record) {
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const uint32_t total = width * sps_->pic_height_in_ctbs_y;
  if (h_.slice_segment_address >= total || h_.slice_addr_rs >= total)
    return Fail("Out of picture boundary");
  BuildTileScan();
  slice_addr_ts_ = rs_to_ts_[h_.slice_addr_rs];
  start_ts_ = rs_to_ts_[h_.slice_segment_address];
  if (h_.slice_data_offset >= size_)
    return Fail("no slice data");
  // CTBs between the last decoded one and this segment were lost: their
  // records read as cleared, for this segment's neighbours and the filters.
  if (new_record)
    vc1_clear_unreached_ctbs(c_, &ts_to_rs_, start_ts_);
  if (new_record &&
      (!h_.dependent_slice_segment_flag || c_->slice_count == 0)) {
    if (c_->slice_count >= static_cast<int32_t>(c_->slices_capacity))
      return Fail("too many slices");
    SliceRecon* r = &c_->slices[c_->slice_count++];
    memset(r, 0, sizeof(*r));
    for (int list = 0; list < 2; ++list) {
      const bool used =
          h_.slice_type == kSliceB || (h_.slice_type == kSliceP && list == 0);
      r->num_ref[list] =
          used
              ? static_cast<int32_t>(std::min(h_.num_ref_idx_active[list], 16u))
              : 0;
      for (int i = 0; i < r->num_ref[list]; ++i) {
        r->refs[list][i] = c_->slice_lists.ref_list[list][i];
        r->ref_poc[list][i] = c_->slice_lists.ref_poc[list][i];
        r->ref_long_term[list][i] = c_->slice_lists.ref_is_long_term[list][i];
      }
    }
    r->slice_addr_rs = h_.slice_addr_rs;
    r->beta_offset = h_.beta_offset;
    r->tc_offset = h_.tc_offset;
    r->cb_qp_offset = pps_->pps_cb_qp_offset;
    r->cr_qp_offset = pps_->pps_cr_qp_offset;
    r->deblock_disabled = h_.slice_deblocking_filter_disabled_flag;
    r->lf_across_slices = h_.slice_loop_filter_across_slices_enabled_flag;
    local_->qp_y_prev = h_.slice_qp_y;
  }
  if (c_->slice_count <= 0)
    return Fail("no slice record");
  srec_ = &c_->slices[c_->slice_count - 1];
  no_backward_pred_ = 1;
  for (int list = 0; list < 2; ++list)
    for (int i = 0; i < srec_->num_ref[list]; ++i)
      if (srec_->ref_poc[list][i] > h_.pic_order_cnt_val)
        no_backward_pred_ = 0;
  return 0;
}

void SliceParser::set_ctu_deblock_params(uint32_t addr, int rx, int ry) {
  CtuDeblockParams& d = c_->deblock_params[addr];
  d.beta_offset = static_cast<int8_t>(srec_->beta_offset);
  d.tc_offset = static_cast<int8_t>(srec_->tc_offset);
  d.enabled = srec_->deblock_disabled ? 0 : 1;
  d.slice_type = static_cast<uint8_t>(h_.slice_type);
  // A boundary with an earlier CTB may be filtered unless it is a slice
  // boundary this slice filters not across, or a tile boundary the PPS
  // filters not across.
  auto may_filter = [&](uint32_t neighbour) {
    const CtbRecon& n = c_->ctbs[neighbour];
    if (n.slice_index >= static_cast<uint32_t>(c_->slice_count))
      return false;
    if (c_->slices[n.slice_index].slice_addr_rs != srec_->slice_addr_rs &&
        !srec_->lf_across_slices)
      return false;
    return n.tile_id == c_->ctbs[addr].tile_id ||
           pps_->loop_filter_across_tiles_enabled_flag;
  };
  d.availability = 0;
  if (rx > 0 && may_filter(addr - 1))
    d.availability |= kDeblockLeftEdge;
  if (ry > 0 && may_filter(addr - sps_->pic_width_in_ctbs_y))
    d.availability |= kDeblockTopEdge;
}

void SliceParser::save_ctb_ref_lists(uint32_t addr) {
  // The availability of the eight CTBs around this one, which every
  // neighbour lookup of its blocks outside the CTB asks for.
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const uint32_t height = sps_->pic_height_in_ctbs_y;
  const int cx = static_cast<int>(addr % width);
  const int cy = static_cast<int>(addr / width);
  uint32_t near = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = cx + dx, ny = cy + dy;
      if ((dx | dy) == 0 || nx < 0 || ny < 0 || nx >= static_cast<int>(width) ||
          ny >= static_cast<int>(height))
        continue;
      if (AvailableCtbZ(cx, cy, nx, ny))
        near |= 1u << ((dy + 1) * 3 + dx + 1);
    }
  }
  near_ctb_x_ = cx;
  near_ctb_y_ = cy;
  near_ctbs_ = near;
  // Both lists' entries in list order, as the tables hold them.
  static_assert(sizeof(srec_->ref_poc) == 32 * sizeof(int32_t) &&
                    sizeof(srec_->ref_long_term) == 32,
                "two lists of 16 references");
  memcpy(cur_->ref_poc_table + static_cast<size_t>(addr) * 32, srec_->ref_poc,
         sizeof(srec_->ref_poc));
  memcpy(cur_->long_term_table + static_cast<size_t>(addr) * 32,
         srec_->ref_long_term, sizeof(srec_->ref_long_term));
}

SliceParser::CtbArea SliceParser::AreaOfCtb(uint32_t addr) const {
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const int ctb_log2 = static_cast<int>(sps_->ctb_log2_size_y);
  CtbArea area;
  area.size = 1 << ctb_log2;
  area.x0 = static_cast<int>(addr % width) << ctb_log2;
  area.y0 = static_cast<int>(addr / width) << ctb_log2;
  area.cells = static_cast<size_t>(area.size >> 2);
  area.cell_rows = std::min(area.size >> 2, h4_ - (area.y0 >> 2));
  return area;
}

void SliceParser::PrefetchCtbRecords(uint32_t addr) const {
  const CtbArea a = AreaOfCtb(addr);
  for (int j = 0; j < a.cell_rows; ++j)
    sdi::PrefetchLines(blocks_ + Cell(a.x0, a.y0 + 4 * j),
                       a.cells * sizeof(BlockInfo));
}

void SliceParser::PrefetchCtb(uint32_t addr) const {
  const CtbArea area = AreaOfCtb(addr);
  const int x0 = area.x0, y0 = area.y0, size = area.size;
  const size_t cells = area.cells;
  const int cell_rows = area.cell_rows;
  for (int j = 0; j < cell_rows; ++j) {
    const size_t first = Cell(x0, y0 + 4 * j);
    sdi::PrefetchLines(blocks_ + first, cells * sizeof(BlockInfo));
    sdi::PrefetchLines(grid_ + first, cells * sizeof(BlockGridCell));
    sdi::PrefetchLines(depth_ + first, cells);
    sdi::PrefetchLines(skip_ + first, cells);
    sdi::PrefetchLines(intra_mode_ + first, cells);
  }
  if (x0 >= pic_w_)
    return;
  for (int c = 0; c < 3; ++c) {
    if (!plane_[c])
      continue;
    const int sh = c ? 1 : 0;
    const int rows = std::min(size, pic_h_ - y0) >> sh;
    const uint8_t* row =
        plane_[c] + static_cast<ptrdiff_t>(y0 >> sh) * stride_[c] + (x0 >> sh);
    for (int y = 0; y < rows; ++y, row += stride_[c])
      sdi::PrefetchLines(row, static_cast<size_t>(size >> sh));
  }
  // The co-located area of the first reference of each list: most blocks
  // predict from near it, and its rows are far from the cache when the
  // prediction copies them.
  if (h_.slice_type == kSliceI)
    return;
  for (int list = 0; list < (h_.slice_type == kSliceB ? 2 : 1); ++list) {
    const DPB_PICTURE* ref =
        srec_->num_ref[list] > 0 ? srec_->refs[list][0] : nullptr;
    if (!ref || ref == cur_)
      continue;
    for (int c = 0; c < 3; ++c) {
      const uint8_t* plane = ref->frame.planes[c];
      if (!plane)
        continue;
      const int sh = c ? 1 : 0;
      const int rows = std::min(size, pic_h_ - y0) >> sh;
      const ptrdiff_t stride = ref->frame.strides[c];
      const uint8_t* line =
          plane + static_cast<ptrdiff_t>(y0 >> sh) * stride + (x0 >> sh);
      for (int y = 0; y < rows; ++y, line += stride)
        sdi::PrefetchRead(line, static_cast<size_t>(size >> sh));
    }
  }
}

int SliceParser::DecodeCtu(uint32_t ts, uint32_t slice_index) {
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const int ctb_log2 = static_cast<int>(sps_->ctb_log2_size_y);
  const uint32_t addr = ts_to_rs_[ts];
  if (ts + 1 < ts_to_rs_.size())
    PrefetchCtb(ts_to_rs_[ts + 1]);
  // The block records of the CTB after the next: written whole by every
  // coding unit, their lines are far from the cache a picture later.
  if (ts + 2 < ts_to_rs_.size())
    PrefetchCtbRecords(ts_to_rs_[ts + 2]);
  const int rx = static_cast<int>(addr % width);
  const int ry = static_cast<int>(addr / width);
  c_->ctbs[addr].slice_index = slice_index;
  c_->ctbs[addr].tile_id = tile_id_[ts];
  set_ctu_deblock_params(addr, rx, ry);
  save_ctb_ref_lists(addr);
  if ((h_.slice_sao_luma_flag || h_.slice_sao_chroma_flag) &&
      decode_sao_syntax(rx, ry, addr))
    return 1;
  if (decode_coding_quadtree(rx << ctb_log2, ry << ctb_log2, ctb_log2, 0))
    return 1;
  if (cur_->frame.unfiltered_selector)
    TransferUnfilteredCtu(rx << ctb_log2, ry << ctb_log2);
  CompressCtuMotion(rx, ry);
  return 0;
}

void SliceParser::TransferUnfilteredCtu(int x0, int y0) {
  // The in-loop filters work on the output planes: the CTU goes there as
  // reconstructed, before any filter reaches it, while the unfiltered set
  // keeps it for copies from the current picture.
  const INTERFACE_INNER_FRAME& f = cur_->frame;
  const int size = 1 << sps_->ctb_log2_size_y;
  const int components = sps_->chroma_format_idc ? 3 : 1;
  for (int c = 0; c < components; ++c) {
    const int sx = c ? 1 : 0, sy = c ? 1 : 0;
    const int x = x0 >> sx, y = y0 >> sy;
    const int w = std::min(size >> sx, (pic_w_ >> sx) - x);
    const int h = std::min(size >> sy, (pic_h_ >> sy) - y);
    const uint8_t* from = vexovc1_inner_frame_plane(&f, c, 0);
    uint8_t* to = vexovc1_inner_frame_plane(&f, c, 1);
    if (!from || !to || from == to || w <= 0)
      continue;
    for (int row = 0; row < h; ++row)
      memcpy(to + (y + row) * f.strides[c] + x,
             from + (y + row) * f.strides[c] + x, static_cast<size_t>(w));
  }
}

int32_t SliceParser::Run() {
  if (Prepare(true))
    return 1;
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const uint32_t total = width * sps_->pic_height_in_ctbs_y;
  const uint32_t offset = h_.slice_data_offset;
  cabac_init_decoder(cabac_, data_ + offset, size_ - offset);
  const bool wpp = pps_->entropy_coding_sync_enabled_flag;
  const uint32_t slice_index = static_cast<uint32_t>(c_->slice_count - 1);
  const uint32_t start_ts = start_ts_;
  if (!h_.dependent_slice_segment_flag) {
    InitStates();
    // The screen-content variant starts each slice's data with one bypass
    // bin that carries nothing.
    if (c_->variant == 1)
      Bypass();
  }
  for (uint32_t ts = start_ts; ts < total; ++ts) {
    const uint32_t addr = ts_to_rs_[ts];
    cur_ts_ = ts;
    const int rx = static_cast<int>(addr % width);
    const int ry = static_cast<int>(addr / width);
    const bool tile_start = ts > 0 && tile_id_[ts] != tile_id_[ts - 1];
    const bool row_start = static_cast<uint32_t>(rx) == col_start_of_[addr];
    if (tile_start || (wpp && row_start))
      local_->qp_y_prev = h_.slice_qp_y;
    if (ts != start_ts && tile_start) {
      InitStates();
    } else if (wpp && row_start &&
               (ts != start_ts || h_.dependent_slice_segment_flag)) {
      // Row start: contexts of the CTB above-right when it is available.
      const bool above_right = ry > 0 &&
                               static_cast<uint32_t>(rx) + 1 < width &&
                               CtbAvailable(addr - width + 1);
      if (above_right)
        RestoreStates(local_);
      else
        InitStates();
    }
    if (DecodeCtu(ts, slice_index))
      return 1;
    const int end_of_slice = decode_terminate(cabac_);
    if (wpp && static_cast<uint32_t>(rx) == col_start_of_[addr] + 1)
      SaveStates(local_);
    // A finished CTB row goes through the in-loop filters at once, so that
    // pictures decoded in parallel can read it.
    if (static_cast<uint32_t>(rx) + 1 == width && !pps_->tiles_enabled_flag &&
        vc1_filter_ctb_rows(c_, static_cast<uint32_t>(ry) + 1))
      return Fail("in-loop filters");
    if (end_of_slice) {
      local_->last_ctb_addr = addr;
      local_->trailing_octets =
          static_cast<int32_t>(data_ + size_ - cabac_restart_position(cabac_));
      if (ts + 1 > c_->records_reached_ts)
        c_->records_reached_ts = ts + 1;
      return 0;
    }
    if (ts + 1 < total) {
      const uint32_t next = ts_to_rs_[ts + 1];
      const bool next_tile = tile_id_[ts + 1] != tile_id_[ts];
      const bool next_row = next % width == col_start_of_[next];
      if (next_tile || (wpp && next_row)) {
        if (!decode_terminate(cabac_))
          return Fail("end_of_subset_one_bit");
        if (cabac_restart_position(cabac_) >= data_ + size_)
          return Fail("substream past the data");
        Restart();
      }
    }
  }
  return Fail("no end of slice segment");
}

void SliceParser::WaitRowAbove(WppSliceJob* job,
                               int32_t substream,
                               int32_t needed) {
  if (substream == 0)
    return;
  pthread_mutex_lock(&c_->progress_mutex);
  while (job->row_done[substream - 1] < needed)
    pthread_cond_wait(&c_->progress_cond, &c_->progress_mutex);
  pthread_mutex_unlock(&c_->progress_mutex);
}

void SliceParser::PublishRow(WppSliceJob* job,
                             int32_t substream,
                             int32_t done) {
  pthread_mutex_lock(&c_->progress_mutex);
  job->row_done[substream] = done;
  pthread_cond_broadcast(&c_->progress_cond);
  pthread_mutex_unlock(&c_->progress_mutex);
}

int32_t SliceParser::decode_ctu_line_data(WppSliceJob* job, int32_t k) {
  const int32_t width = static_cast<int32_t>(sps_->pic_width_in_ctbs_y);
  const uint32_t row = job->first_row + static_cast<uint32_t>(k);
  const uint32_t slice_index = static_cast<uint32_t>(c_->slice_count - 1);
  int32_t result = 1;
  int32_t x = 0;
  shared_rows_ = true;
  if (Prepare(false))
    goto done;
  cabac_init_decoder(cabac_, job->starts[k], job->lengths[k]);
  local_->qp_y_prev = h_.slice_qp_y;
  if (k == 0) {
    InitStates();
    if (c_->variant == 1)
      Bypass();
  } else {
    // Contexts of the CTB above-right, saved by the row above after its
    // second CTU.
    WaitRowAbove(job, k, std::min(2, width));
    cur_ts_ = rs_to_ts_[row * static_cast<uint32_t>(width)];
    if (width > 1 &&
        CtbAvailable((row - 1) * static_cast<uint32_t>(width) + 1) &&
        !__atomic_load_n(&job->failed, __ATOMIC_ACQUIRE))
      RestoreStates(job->locals[k - 1]);
    else
      InitStates();
  }
  for (x = 0; x < width; ++x) {
    WaitRowAbove(job, k, std::min(x + (job->filter_in_row ? 3 : 2), width));
    if (__atomic_load_n(&job->failed, __ATOMIC_ACQUIRE))
      goto done;
    const uint32_t addr = row * static_cast<uint32_t>(width) + x;
    cur_ts_ = rs_to_ts_[addr];
    if (DecodeCtu(cur_ts_, slice_index))
      goto done;
    const int end_of_slice = decode_terminate(cabac_);
    if (x == 1)
      SaveStates(local_);
    if (job->filter_in_row && k + 1 < job->count &&
        vc1_filter_ctu_in_row(c_, local_, static_cast<uint32_t>(x), row)) {
      Fail("in-loop filters");
      goto done;
    }
    if (end_of_slice) {
      // Only the last substream may end the slice.
      if (k != job->count - 1) {
        Fail("slice ends before its last substream");
        goto done;
      }
      local_->last_ctb_addr = addr;
      local_->trailing_octets =
          static_cast<int32_t>(data_ + size_ - cabac_restart_position(cabac_));
      job->ended = 1;
      result = 0;
      goto done;
    }
    if (x + 1 < width)
      PublishRow(job, k, x + 1);
  }
  if (k == job->count - 1)
    Fail("no end of slice segment");
  else if (!decode_terminate(cabac_))
    Fail("end_of_subset_one_bit");
  else
    result = 0;
  // A row filtered as it was decoded is final down to the rows the filters
  // of the row below still change (published before the row below can
  // finish, so the lines only grow).
  if (!result && job->filter_in_row)
    vexovc1_frame_progress_set(
        cur_, 0, cur_->progress_columns,
        static_cast<int32_t>((row + 1) << sps_->ctb_log2_size_y) - 5, 1);
done:
  if (result)
    __atomic_store_n(&job->failed, 1, __ATOMIC_RELEASE);
  // The row counts as finished, also after a failure, so that the row
  // below never waits forever.
  PublishRow(job, k, width);
  return result;
}

namespace slice_data_wpp {

struct RowTask {
  FrameContext* context;
  const NalUnit* unit;
  WppSliceJob* job;
  int32_t substream;
};

int32_t RunRowTask(void* argument) {
  RowTask* task = static_cast<RowTask*>(argument);
  WppSliceJob* job = task->job;
  std::unique_ptr<SliceParser> parser(new (std::nothrow) SliceParser(
      task->context, task->unit, job->locals[task->substream]));
  if (!parser) {
    __atomic_store_n(&job->failed, 1, __ATOMIC_RELEASE);
    pthread_mutex_lock(&task->context->progress_mutex);
    job->row_done[task->substream] = INT32_MAX;
    pthread_cond_broadcast(&task->context->progress_cond);
    pthread_mutex_unlock(&task->context->progress_mutex);
    return 1;
  }
  return parser->decode_ctu_line_data(job, task->substream);
}

// RBSP position of the octet at `nal_position` of the escaped slice data:
// escape j was removed before RBSP octet escapes[j], so it stood at
// escapes[j] + j.
uint64_t NalToRbsp(uint64_t nal_position,
                   const int32_t* escapes,
                   int32_t escape_count) {
  uint64_t removed = 0;
  for (int32_t j = 0; j < escape_count; ++j)
    if (static_cast<uint64_t>(escapes[j]) + static_cast<uint64_t>(j) <
        nal_position)
      ++removed;
  return nal_position - removed;
}

uint64_t RbspToNal(uint64_t rbsp_position,
                   const int32_t* escapes,
                   int32_t escape_count) {
  uint64_t removed = 0;
  for (int32_t j = 0; j < escape_count; ++j)
    if (static_cast<uint64_t>(escapes[j]) <= rbsp_position)
      ++removed;
  return rbsp_position + removed;
}

int32_t EntryInvalid() {
  vexovc1_log("vexovc1", kLogError, "bitstream entry is invalid\n");
  return 1;
}

}  // namespace slice_data_wpp

bool vc1_slice_runs_on_wpp_pool(const FrameContext* context,
                                const NalUnit* unit) {
  const SequenceParameterSet* sps = context->local.sps;
  const PictureParameterSet* pps = context->local.pps;
  const SliceHeader& h = unit->slice_header;
  return context->wpp_pool_ready && pps->entropy_coding_sync_enabled_flag &&
         !pps->tiles_enabled_flag && !h.dependent_slice_segment_flag &&
         h.num_entry_point_offsets > 0 && sps->pic_width_in_ctbs_y > 0 &&
         h.slice_segment_address % sps->pic_width_in_ctbs_y == 0;
}

int32_t vexovc1_thread_decode_wpp_slice_data(FrameContext* context,
                                             const NalUnit* unit,
                                             const int32_t* escapes,
                                             int32_t escape_count) {
  const SequenceParameterSet* sps = context->local.sps;
  const SliceHeader& h = unit->slice_header;
  const uint32_t width = sps->pic_width_in_ctbs_y;
  const uint32_t height = sps->pic_height_in_ctbs_y;
  const int32_t count = static_cast<int32_t>(h.num_entry_point_offsets) + 1;
  const uint32_t first_row = h.slice_segment_address / width;
  if (static_cast<uint64_t>(first_row) + static_cast<uint64_t>(count) > height)
    return slice_data_wpp::EntryInvalid();
  // Substream k starts at the sum of the offsets before it, counted in
  // escaped octets from the first octet of the slice data.
  const uint8_t* data = context->nals.rbsp + unit->rbsp_offset;
  const uint64_t size = static_cast<uint64_t>(unit->rbsp_length);
  if (h.slice_data_offset >= size)
    return slice_data_wpp::EntryInvalid();
  WppSliceJob job;
  job.first_row = first_row;
  job.count = count;
  job.failed = 0;
  job.ended = 0;
  // The rows are filtered as they are decoded, all but the slice's last
  // row, which the next slice's intra prediction still reads unfiltered
  // and which goes to the row filter after it. The row above the slice,
  // decoded by an earlier slice and not filtered yet, is filtered first
  // the same way. 8x8 CTBs are filtered whole at the picture's end.
  job.filter_in_row =
      count > 1 && sps->ctb_log2_size_y >= 4 &&
      !context->local.pps->tiles_enabled_flag &&
      context->filtered_rows ==
          (first_row > 0 ? static_cast<int32_t>(first_row) - 1 : 0);
  job.starts.resize(count);
  job.lengths.resize(count);
  job.row_done.assign(count, 0);
  job.locals.resize(count);
  std::vector<uint64_t> begin(count + 1);
  uint64_t nal =
      slice_data_wpp::RbspToNal(h.slice_data_offset, escapes, escape_count);
  begin[0] = h.slice_data_offset;
  for (int32_t k = 1; k < count; ++k) {
    nal += h.entry_point_offset[k - 1];
    begin[k] = slice_data_wpp::NalToRbsp(nal, escapes, escape_count);
    if (begin[k] <= begin[k - 1] || begin[k] >= size)
      return slice_data_wpp::EntryInvalid();
  }
  begin[count] = size;
  for (int32_t k = 0; k < count; ++k) {
    job.starts[k] = data + begin[k];
    job.lengths[k] = static_cast<uint32_t>(begin[k + 1] - begin[k]);
  }
  // Extra decoding contexts for rows 1.., copies of the frame context's own.
  if (context->wpp_context_count < count - 1) {
    kq_free(context->wpp_contexts, "VC1_CTX_BUF");
    context->wpp_context_count = 0;
    context->wpp_contexts = static_cast<LocalContext*>(
        kq_mallocz(static_cast<uint32_t>(sizeof(LocalContext)) *
                       static_cast<uint32_t>(count - 1),
                   "VC1_CONTEXT"));
    if (!context->wpp_contexts) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc wpp contexts failed\n");
      return 1;
    }
    context->wpp_context_count = count - 1;
  }
  if (job.filter_in_row) {
    if (vexovc1_ctx_info_buffer_setup(&context->local, count))
      return 1;
    if (sps->sample_adaptive_offset_enabled_flag &&
        vexovc1_sao_ctb_buffers_init_rows(context, count))
      return 1;
  }
  context->local.sao_slot = 0;
  job.locals[0] = &context->local;
  for (int32_t k = 1; k < count; ++k) {
    context->wpp_contexts[k - 1] = context->local;
    job.locals[k] = &context->wpp_contexts[k - 1];
    job.locals[k]->sao_slot = k;
    if (job.filter_in_row)
      vexovc1_ctx_info_buffer_carve_row(&context->local, job.locals[k], k);
    else
      job.locals[k]->ctx_info_buffer = nullptr;
  }
  {
    SliceParser first(context, unit, &context->local);
    if (first.Prepare(true))
      return 1;
  }
  if (job.filter_in_row && first_row > 0 &&
      vc1_filter_row_in_line_buffers(context, first_row - 1))
    return 1;
  std::vector<slice_data_wpp::RowTask> rows(count);
  std::vector<THREAD_POOL_TASKS> tasks(count);
  for (int32_t k = 0; k < count; ++k) {
    rows[k] = {context, unit, &job, k};
    tasks[k].owner = context;
    tasks[k].argument = &rows[k];
    tasks[k].function = slice_data_wpp::RunRowTask;
    tasks[k].last = k == count - 1;
  }
  vexovc1_queue_tasks(&context->wpp_ring, tasks.data(), count);
  // Every row marks itself finished last, also after a failure.
  pthread_mutex_lock(&context->progress_mutex);
  for (int32_t k = 0; k < count; ++k) {
    while (job.row_done[k] < static_cast<int32_t>(width))
      pthread_cond_wait(&context->progress_cond, &context->progress_mutex);
  }
  pthread_mutex_unlock(&context->progress_mutex);
  if (__atomic_load_n(&job.failed, __ATOMIC_ACQUIRE))
    return 1;
  if (!job.ended) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, slice data error: %s\n",
                "vc1_decode_slice_data", 100, "no end of slice segment");
    return 1;
  }
  if (job.filter_in_row)
    vc1_hand_over_filtered_rows(context, first_row + count - 1);
  // A dependent slice segment after this one continues from the last row.
  if (count > 1) {
    const LocalContext* last = job.locals[count - 1];
    context->local.states = last->states;
    context->local.wpp_saved = last->wpp_saved;
    context->local.wpp_saved_palette = last->wpp_saved_palette;
    context->local.palette_active = last->palette_active;
    memcpy(context->local.palette_predictor, last->palette_predictor,
           sizeof(last->palette_predictor));
    context->local.qp_y_prev = last->qp_y_prev;
    context->local.last_ctb_addr = last->last_ctb_addr;
    context->local.trailing_octets = last->trailing_octets;
  }
  return 0;
}

void vc1_tile_scan(const SequenceParameterSet* sps_,
                   const PictureParameterSet* pps_,
                   std::vector<uint32_t>* rs_to_ts,
                   std::vector<uint32_t>* ts_to_rs,
                   std::vector<uint32_t>* tile_id,
                   std::vector<uint32_t>* col_start_of) {
  std::vector<uint32_t>& rs_to_ts_ = *rs_to_ts;
  std::vector<uint32_t>& ts_to_rs_ = *ts_to_rs;
  std::vector<uint32_t>& tile_id_ = *tile_id;
  std::vector<uint32_t>& col_start_of_ = *col_start_of;
  const uint32_t width = sps_->pic_width_in_ctbs_y;
  const uint32_t height = sps_->pic_height_in_ctbs_y;
  const uint32_t columns =
      pps_->tiles_enabled_flag ? pps_->num_tile_columns : 1;
  const uint32_t rows = pps_->tiles_enabled_flag ? pps_->num_tile_rows : 1;
  std::vector<uint32_t> col_bd(columns + 1, 0), row_bd(rows + 1, 0);
  for (uint32_t i = 0; i < columns; ++i)
    col_bd[i + 1] = col_bd[i] + (columns > 1 ? pps_->col_width[i] : width);
  for (uint32_t j = 0; j < rows; ++j)
    row_bd[j + 1] = row_bd[j] + (rows > 1 ? pps_->row_heights[j] : height);
  const uint32_t total = width * height;
  rs_to_ts_.assign(total, 0);
  ts_to_rs_.assign(total, 0);
  tile_id_.assign(total, 0);
  col_start_of_.assign(total, 0);
  for (uint32_t rs = 0; rs < total; ++rs) {
    const uint32_t x = rs % width, y = rs / width;
    uint32_t tx = 0, ty = 0;
    while (tx + 1 < columns && x >= col_bd[tx + 1])
      ++tx;
    while (ty + 1 < rows && y >= row_bd[ty + 1])
      ++ty;
    uint32_t ts = 0;
    for (uint32_t i = 0; i < tx; ++i)
      ts += (row_bd[ty + 1] - row_bd[ty]) * (col_bd[i + 1] - col_bd[i]);
    for (uint32_t j = 0; j < ty; ++j)
      ts += width * (row_bd[j + 1] - row_bd[j]);
    ts += (y - row_bd[ty]) * (col_bd[tx + 1] - col_bd[tx]) + x - col_bd[tx];
    if (ts >= total)
      ts = total - 1;  // only with an inconsistent layout; refused below
    rs_to_ts_[rs] = ts;
    ts_to_rs_[ts] = rs;
    tile_id_[ts] = ty * columns + tx;
    col_start_of_[rs] = col_bd[tx];
  }
}

// Grows the picture's reconstruction records to `cells` 4x4 blocks and
// the CTB count of the active SPS. 0, or 1 after logging.
int32_t vc1_prepare_picture_records(FrameContext* context, uint32_t cells) {
  const SequenceParameterSet* sps = context->local.sps;
  const uint32_t ctbs = sps->pic_width_in_ctbs_y * sps->pic_height_in_ctbs_y;
  // The picture's buffers were sized at its start: a slice whose parameter
  // sets describe another geometry (a sequence parameter set replaced
  // within the access unit) would decode past them.
  const DPB_PICTURE* current = context->local.current;
  if (!current ||
      static_cast<uint32_t>(current->frame.width) !=
          sps->pic_width_in_luma_samples ||
      static_cast<uint32_t>(current->frame.height) !=
          sps->pic_height_in_luma_samples ||
      context->ctb_log2_size != static_cast<int32_t>(sps->ctb_log2_size_y) ||
      context->sao_param_capacity < 72u * ctbs ||
      context->deblock_params_capacity < ctbs) {
    vexovc1_log("vexovc1", kLogError,
                "%s():%d, slice geometry differs from its picture\n",
                "vc1_decode_slice_data", 120);
    return 1;
  }
  if (context->grid_capacity < cells) {
    kq_free_large(context->grid, "FRAME_CONTEXT_INFO_BUF");
    context->grid_capacity = 0;
    context->grid = static_cast<BlockGridCell*>(
        kq_malloc_large(static_cast<uint32_t>(sizeof(BlockGridCell)) * cells,
                        "FRAME_CONTEXT_INFO_BUF"));
    if (!context->grid) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc block grid failed\n");
      return 1;
    }
    context->grid_capacity = cells;
  }
  if (context->blocks_capacity < cells) {
    kq_free_large(context->blocks, "BLOCK_INFO");
    context->blocks_capacity = 0;
    context->records_clear_width = 0;
    context->blocks = static_cast<BlockInfo*>(kq_malloc_large(
        static_cast<uint32_t>(sizeof(BlockInfo)) * cells, "BLOCK_INFO"));
    if (!context->blocks) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc block info failed\n");
      return 1;
    }
    context->blocks_capacity = cells;
  }
  if (context->slices_capacity < ctbs) {
    kq_free(context->slices, "SLICE_RECON");
    kq_free(context->ctbs, "CTB_RECON");
    context->slices_capacity = 0;
    context->slices = static_cast<SliceRecon*>(kq_malloc(
        static_cast<uint32_t>(sizeof(SliceRecon)) * ctbs, "SLICE_RECON"));
    context->ctbs = static_cast<CtbRecon*>(
        kq_malloc(static_cast<uint32_t>(sizeof(CtbRecon)) * ctbs, "CTB_RECON"));
    if (!context->slices || !context->ctbs) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc slice records failed\n");
      return 1;
    }
    context->slices_capacity = ctbs;
  }
  return 0;
}

namespace slice_data_records {

// Clears the records of CTB `rs` as a whole-picture clear would: block
// records 0, depth and skip 0, intra modes DC.
void ClearCtb(FrameContext* context, uint32_t rs) {
  const SequenceParameterSet* sps = context->local.sps;
  const uint32_t width = sps->pic_width_in_ctbs_y;
  const int ctb_log2 = static_cast<int>(sps->ctb_log2_size_y);
  const size_t w4 = static_cast<size_t>(width << ctb_log2) >> 2;
  const size_t cells = SliceParser::GridSize(sps) / 3;
  const size_t side = static_cast<size_t>(1) << (ctb_log2 - 2);
  size_t first = static_cast<size_t>(rs / width) * side * w4 +
                 static_cast<size_t>(rs % width) * side;
  for (size_t j = 0; j < side; ++j, first += w4) {
    memset(context->blocks + first, 0, side * sizeof(BlockInfo));
    memset(context->cu_grid + first, 0, side);
    memset(context->cu_grid + cells + first, 0, side);
    memset(context->cu_grid + 2 * cells + first, kModeDc, side);
  }
}

}  // namespace slice_data_records

// Clears the records of the current picture's CTBs from the last reached
// tile-scan address up to `end_ts` (CTBs no slice decoded, whose records
// the loop filters and later slices still read) and moves the reached
// address there. `ts_to_rs` is the picture's tile scan, null without tiles.
void vc1_clear_unreached_ctbs(FrameContext* context,
                              const std::vector<uint32_t>* ts_to_rs,
                              uint32_t end_ts) {
  for (uint32_t ts = context->records_reached_ts; ts < end_ts; ++ts)
    slice_data_records::ClearCtb(context, ts_to_rs ? (*ts_to_rs)[ts] : ts);
  if (end_ts > context->records_reached_ts)
    context->records_reached_ts = end_ts;
}

void vc1_finish_picture_records(FrameContext* context) {
  const SequenceParameterSet* sps = context->local.sps;
  if (!sps || !context->blocks || !context->cu_grid)
    return;
  const uint32_t total = sps->pic_width_in_ctbs_y * sps->pic_height_in_ctbs_y;
  if (context->records_reached_ts >= total)
    return;
  const PictureParameterSet* pps = context->local.pps;
  if (pps && pps->tiles_enabled_flag) {
    std::vector<uint32_t> rs_to_ts, ts_to_rs, tile_id, col_start;
    vc1_tile_scan(sps, pps, &rs_to_ts, &ts_to_rs, &tile_id, &col_start);
    if (ts_to_rs.size() >= total) {
      vc1_clear_unreached_ctbs(context, &ts_to_rs, total);
      return;
    }
  }
  vc1_clear_unreached_ctbs(context, nullptr, total);
}

namespace slice_data_scc {

// The screen-content whole-picture copy: a slice with
// slice_scc_ref_pic_flag carries no CTUs; the picture becomes a copy of
// RefPicList0[0] (its sample buffer with the borders), with that slice's
// reference lists in every CTB and a motion field of intra records.
int32_t CopyReferencePicture(FrameContext* context,
                             const NalUnit* unit,
                             const char* function) {
  const SequenceParameterSet* sps = context->local.sps;
  DPB_PICTURE* current = context->local.current;
  DPB_PICTURE* ref = context->slice_lists.ref_list[0][0];
  const int32_t columns = static_cast<int32_t>(sps->pic_width_in_ctbs_y);
  const int32_t last_line =
      static_cast<int32_t>(sps->pic_height_in_luma_samples) - 1;
  if (!ref || ref == current || !ref->frame.pixel_buffer ||
      ref->frame.pixel_buffer_size != current->frame.pixel_buffer_size) {
    vexovc1_log("vexovc1", kLogError,
                "%s():%d, SCC RefPic has no reference picture to copy\n",
                function, 5755);
    return 1;
  }
  const LineWaitFn wait = context->local.line_wait;
  if (wait && wait(ref, columns - 1, last_line, 1)) {
    vexovc1_log("vexovc1", kLogError,
                "%s():%d, SCC RefPic ctu_x:%d line:%d line is not available",
                function, 5761, columns - 1, last_line);
    return 1;
  }
  // The slice's record, which the in-loop filter pass of the picture
  // reads; the CTBs' filter entries stay off, so the copy stays as it is.
  if (context->slice_count >= static_cast<int32_t>(context->slices_capacity)) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, too many slices\n", function,
                5765);
    return 1;
  }
  SliceRecon* record = &context->slices[context->slice_count++];
  memset(record, 0, sizeof(*record));
  record->slice_addr_rs = unit->slice_header.slice_addr_rs;
  record->deblock_disabled = 1;
  memcpy(current->frame.pixel_buffer, ref->frame.pixel_buffer,
         static_cast<size_t>(current->frame.pixel_buffer_size));
  // A picture that keeps its unfiltered samples keeps the copy there too.
  if (current->frame.unfiltered_selector) {
    uint8_t* base = current->frame.unfiltered_planes[0] -
                    (current->frame.planes[0] - current->frame.pixel_buffer);
    memcpy(base, ref->frame.pixel_buffer,
           static_cast<size_t>(current->frame.pixel_buffer_size));
  }
  const uint32_t ctbs = sps->pic_width_in_ctbs_y * sps->pic_height_in_ctbs_y;
  for (uint32_t addr = 0; addr < ctbs; ++addr) {
    for (int list = 0; list < 2; ++list) {
      for (int i = 0; i < 16; ++i) {
        current->ref_poc_table[addr * 32 + list * 16 + i] =
            context->slice_lists.ref_poc[list][i];
        current->long_term_table[addr * 32 + list * 16 + i] =
            context->slice_lists.ref_is_long_term[list][i];
      }
    }
  }
  const uint32_t w16 = (sps->pic_width_in_ctbs_y << sps->ctb_log2_size_y) / 16;
  const uint32_t h16 = (sps->pic_height_in_ctbs_y << sps->ctb_log2_size_y) / 16;
  reset_collocated_motion(current, w16 * h16);
  context->local.last_ctb_addr = ctbs - 1;
  context->local.trailing_octets = 0;
  vexovc1_frame_progress_set(current, 0, columns, last_line + 1, 1);
  return 0;
}

}  // namespace slice_data_scc

int32_t vc1_decode_slice_data(FrameContext* context, const NalUnit* unit) {
  const SequenceParameterSet* sps = context->local.sps;
  if (!sps || !context->local.pps)
    return 1;
  // The coding-unit grid lives for the picture: dependent slice segments
  // see the neighbours of the segments before them.
  const uint32_t grid = SliceParser::GridSize(sps);
  if (context->cu_grid_capacity < grid) {
    kq_free_large(context->cu_grid, "CU_GRID");
    context->cu_grid_capacity = 0;
    context->records_clear_width = 0;
    context->cu_grid = static_cast<uint8_t*>(kq_malloc_large(grid, "CU_GRID"));
    if (!context->cu_grid) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc cu grid failed\n");
      return 1;
    }
    context->cu_grid_capacity = grid;
  }
  if (vc1_prepare_picture_records(context, grid / 3))
    return 1;
  if (unit->slice_header.first_slice_segment_in_pic_flag) {
    // The records are cleared whole only for a new geometry: decoding
    // writes every cell of the CTBs it reaches, the CTBs it does not reach
    // are cleared as slices and the picture's end pass them, and the cells
    // outside the picture keep their cleared values.
    if (context->records_clear_width != sps->pic_width_in_luma_samples ||
        context->records_clear_height != sps->pic_height_in_luma_samples ||
        context->records_clear_ctb_log2 != sps->ctb_log2_size_y) {
      memset(context->cu_grid, 0, grid);
      memset(context->cu_grid + 2 * (grid / 3), kModeDc, grid / 3);
      memset(context->blocks, 0, sizeof(BlockInfo) * (grid / 3));
      context->records_clear_width = sps->pic_width_in_luma_samples;
      context->records_clear_height = sps->pic_height_in_luma_samples;
      context->records_clear_ctb_log2 = sps->ctb_log2_size_y;
    }
    context->records_reached_ts = 0;
    // CTBs that no slice reaches (lost slices) read as the first slice's.
    memset(context->ctbs, 0,
           sizeof(CtbRecon) * sps->pic_width_in_ctbs_y *
               sps->pic_height_in_ctbs_y);
    context->slice_count = 0;
  }
  if (!context->local.current || !context->local.current->frame.planes[0])
    return 1;
  if (unit->slice_header.slice_scc_ref_pic_flag) {
    // No CTU is decoded: the loop filters that follow read cleared records.
    vc1_finish_picture_records(context);
    return slice_data_scc::CopyReferencePicture(
        context, unit,
        vc1_slice_runs_on_wpp_pool(context, unit)
            ? "vexovc1_thread_decode_wpp_slice_data"
            : "vc1_decode_slice_data");
  }
  if (vc1_slice_runs_on_wpp_pool(context, unit)) {
    if (vexovc1_thread_decode_wpp_slice_data(
            context, unit, unit->escape_positions, unit->escape_count))
      return 1;
    // Wavefront slices on the pool have no tiles: tile scan is raster.
    if (context->local.last_ctb_addr + 1 > context->records_reached_ts)
      context->records_reached_ts = context->local.last_ctb_addr + 1;
    return 0;
  }
  SliceParser parser(context, unit);
  return parser.Run();
}

}  // namespace vexovc1
