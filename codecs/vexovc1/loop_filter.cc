// In-loop filters of a finished picture (H.265 8.7): the deblocking filter
// and sample adaptive offset CTB by CTB in the order the samples become
// final (vertical edges of a CTB, horizontal edges of the CTB to its left,
// offsets two CTBs behind), and the compressed motion field later pictures
// read for temporal prediction. Wavefront rows run the same order CTU by
// CTU inside each row as it is decoded, with line buffers that keep each
// row's last samples unfiltered for the row below.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "codecs/vexovc1/deblock_kernels.h"
#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/sao_kernel_table.h"
#include "codecs/vexovc1/slice_data.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace loop_filter_internal {

const uint8_t kBeta[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                           0,  0,  0,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                           16, 17, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38,
                           40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64};
const uint8_t kTc[54] = {0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
                         0, 0, 0, 0,  1,  1,  1,  1,  1,  1,  1,  1, 1, 2,
                         2, 2, 2, 3,  3,  3,  3,  4,  4,  4,  5,  5, 6, 6,
                         7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 22, 24};

inline int Clip3(int lo, int hi, int v) {
  return v < lo ? lo : v > hi ? hi : v;
}
inline uint8_t Pix(int v) {
  return static_cast<uint8_t>(Clip3(0, 255, v));
}

// The neighbour word of a SAO record: the row below and the CTB to the
// right set their bits in it atomically while wavefront rows are decoded
// and filtered at the same time (the bits a filter call uses are set
// before it).
inline uint32_t SaoNeighbours(const SaoParams& record) {
  return __atomic_load_n(&record.neighbours, __ATOMIC_RELAXED);
}

inline int ChromaQpTable(int qpi) {
  static const uint8_t kTable[14] = {29, 30, 31, 32, 33, 33, 34,
                                     34, 35, 35, 36, 36, 37, 37};
  if (qpi < 30)
    return qpi;
  if (qpi > 43)
    return qpi - 6;
  return kTable[qpi - 30];
}

struct PictureView {
  FrameContext* c;
  const SequenceParameterSet* sps;
  const PictureParameterSet* pps;
  DPB_PICTURE* pic;
  int w, h, w4, ctb_log2;
  uint32_t ctb_cols;
  const BlockInfo* Block(int x, int y) const {
    return &c->blocks[(y >> 2) * w4 + (x >> 2)];
  }
  uint32_t Ctb(int x, int y) const {
    return (static_cast<uint32_t>(y) >> ctb_log2) * ctb_cols +
           (static_cast<uint32_t>(x) >> ctb_log2);
  }
  const SliceRecon& Slice(int x, int y) const {
    return c->slices[c->ctbs[Ctb(x, y)].slice_index];
  }
};

inline bool MvFar(const int16_t* a, const int16_t* b) {
  return std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4;
}

// `motion_boundary_strength` for any two motions: the pictures of each
// side's vectors compared in both pairings.
__attribute__((noinline)) int MotionStrengthAnyPairing(const BlockInfo* p,
                                                       const BlockInfo* q,
                                                       const SliceRecon& sp,
                                                       const SliceRecon& sq) {
  const MotionInfo& mp = p->motion;
  const MotionInfo& mq = q->motion;
  const DPB_PICTURE* rp[2] = {nullptr, nullptr};
  const DPB_PICTURE* rq[2] = {nullptr, nullptr};
  const int16_t* vp[2] = {nullptr, nullptr};
  const int16_t* vq[2] = {nullptr, nullptr};
  int np = 0, nq = 0;
  for (int l = 0; l < 2; ++l) {
    if (mp.pred & (1 << l)) {
      rp[np] = sp.refs[l][mp.ref_idx[l] & 15];
      vp[np++] = mp.mv[l];
    }
    if (mq.pred & (1 << l)) {
      rq[nq] = sq.refs[l][mq.ref_idx[l] & 15];
      vq[nq++] = mq.mv[l];
    }
  }
  if (np != nq)
    return 1;
  if (np == 1)
    return (rp[0] != rq[0] || MvFar(vp[0], vq[0])) ? 1 : 0;
  if (np != 2)
    return 1;
  if (!((rp[0] == rq[0] && rp[1] == rq[1]) ||
        (rp[0] == rq[1] && rp[1] == rq[0])))
    return 1;
  if (rp[0] != rp[1]) {
    if (rp[0] == rq[0])
      return (MvFar(vp[0], vq[0]) || MvFar(vp[1], vq[1])) ? 1 : 0;
    return (MvFar(vp[0], vq[1]) || MvFar(vp[1], vq[0])) ? 1 : 0;
  }
  return ((MvFar(vp[0], vq[0]) || MvFar(vp[1], vq[1])) &&
          (MvFar(vp[0], vq[1]) || MvFar(vp[1], vq[0])))
             ? 1
             : 0;
}

// Whether two motions are the same vectors of the same reference indices
// and lists (the reserved octet aside).
inline bool SameMotion(const MotionInfo& a, const MotionInfo& b) {
  uint64_t va, vb;
  uint16_t ra, rb;
  memcpy(&va, a.mv, 8);
  memcpy(&vb, b.mv, 8);
  memcpy(&ra, a.ref_idx, 2);
  memcpy(&rb, b.ref_idx, 2);
  return va == vb && ra == rb && a.pred == b.pred;
}

// `motion_boundary_strength`, inline in the deblocking driver.
__attribute__((always_inline)) inline int MotionStrength(const BlockInfo* p,
                                                         const BlockInfo* q,
                                                         const SliceRecon& sp,
                                                         const SliceRecon& sq) {
  const MotionInfo& mp = p->motion;
  const MotionInfo& mq = q->motion;
  if (&sp == &sq && mp.pred && mp.pred == mq.pred) {
    // The common case of one motion on both sides (a prediction or
    // transform edge inside a unit, neighbours merged with the same
    // candidate): the same vectors of the same pictures, strength 0.
    if (SameMotion(mp, mq))
      return 0;
    // The same lists with the same indices in one slice name the same
    // pictures: one vector each, or two of two different pictures, are
    // compared in order.
    if (mp.pred != 3) {
      const int l = mp.pred - 1;
      if (((mp.ref_idx[l] ^ mq.ref_idx[l]) & 15) == 0)
        return MvFar(mp.mv[l], mq.mv[l]) ? 1 : 0;
    } else if (((mp.ref_idx[0] ^ mq.ref_idx[0]) & 15) == 0 &&
               ((mp.ref_idx[1] ^ mq.ref_idx[1]) & 15) == 0 &&
               sp.refs[0][mp.ref_idx[0] & 15] !=
                   sp.refs[1][mp.ref_idx[1] & 15]) {
      return (MvFar(mp.mv[0], mq.mv[0]) || MvFar(mp.mv[1], mq.mv[1])) ? 1 : 0;
    }
  }
  return MotionStrengthAnyPairing(p, q, sp, sq);
}

}  // namespace loop_filter_internal

int motion_boundary_strength(const BlockInfo* p,
                             const BlockInfo* q,
                             const SliceRecon& sp,
                             const SliceRecon& sq) {
  return loop_filter_internal::MotionStrength(p, q, sp, sq);
}

namespace loop_filter_internal {

// Boundary strength of the edge between p and q (H.265 8.7.2.4).
inline int Strength(const BlockInfo* p,
                    const BlockInfo* q,
                    const SliceRecon& sp,
                    const SliceRecon& sq,
                    bool transform_edge) {
  if ((p->flags | q->flags) & kBlockIntra)
    return 2;
  if (transform_edge && ((p->flags | q->flags) & kBlockCoded))
    return 1;
  return MotionStrength(p, q, sp, sq);
}

// Whether the edge between p and q is filtered at all: the q side's slice
// deblocks, and an edge on q's CTB boundary may be filtered there.
bool EdgeFiltered(const PictureView& v, int xp, int yp, int xq, int yq) {
  const uint32_t cq = v.Ctb(xq, yq);
  const CtuDeblockParams& d = v.c->deblock_params[cq];
  if (!d.enabled)
    return false;
  if (v.Ctb(xp, yp) == cq)
    return true;
  return (d.availability & (xp != xq ? kDeblockLeftEdge : kDeblockTopEdge)) !=
         0;
}

// What the 4-line segments of one edge line whose q sides all lie in one
// CTB share: the CTB's deblocking entry and slice, and the slice of the p
// sides (the CTB's own, or its neighbour's on the CTB boundary).
struct EdgeSides {
  const CtuDeblockParams* params;
  const SliceRecon* p_slice;
  const SliceRecon* q_slice;
};

// One 4-line segment of an edge: whether it is filtered (`bs` above 0)
// and with what. A value-initialised segment is not filtered. Kept small
// and without member initialisers: a stretch's array of them is filled
// entry by entry, not cleared first.
struct Segment {
  const CtuDeblockParams* params;
  int16_t qp;
  uint8_t bs;
  uint8_t no_p;
  uint8_t no_q;
};

// The segment whose q side starts at (a, b) (across, along the edge), `q`
// being the record of that block. With `sides` the edge is known to be
// filtered and its CTB inputs are given; without, they are looked up for
// the segment.
__attribute__((always_inline)) inline Segment EdgeSegment(
    const PictureView& v,
    bool vertical,
    int a,
    int b,
    const EdgeSides* sides,
    const BlockInfo* q) {
  Segment seg = {};
  const uint8_t tu_flag = vertical ? kEdgeVerTu : kEdgeHorTu;
  const uint8_t edge_flags =
      vertical ? (kEdgeVerTu | kEdgeVerPu) : (kEdgeHorTu | kEdgeHorPu);
  const int xq = vertical ? a : b, yq = vertical ? b : a;
  if (!(q->edges & edge_flags))
    return seg;
  // The p side is the 4x4 block left of or above q.
  const BlockInfo* p = vertical ? q - 1 : q - v.w4;
  const SliceRecon* sp;
  const SliceRecon* sq;
  const CtuDeblockParams* params;
  if (sides) {
    sp = sides->p_slice;
    sq = sides->q_slice;
    params = sides->params;
  } else {
    const int xp = vertical ? a - 1 : b, yp = vertical ? b : a - 1;
    if (!EdgeFiltered(v, xp, yp, xq, yq))
      return seg;
    sp = &v.Slice(xp, yp);
    sq = &v.Slice(xq, yq);
    params = &v.c->deblock_params[v.Ctb(xq, yq)];
  }
  seg.bs =
      static_cast<uint8_t>(Strength(p, q, *sp, *sq, (q->edges & tu_flag) != 0));
  if (!seg.bs)
    return seg;
  seg.qp = static_cast<int16_t>((p->qp_y + q->qp_y + 1) >> 1);
  seg.no_p = (p->flags & (kBlockNoFilter | kBlockPalette)) != 0;
  seg.no_q = (q->flags & (kBlockNoFilter | kBlockPalette)) != 0;
  seg.params = params;
  return seg;
}

// Segments of 4 lines per stretch of an edge line: a stretch of 64 lines
// (the largest CTB) is gathered first, then its luma and chroma calls read
// them.
constexpr int kStretchSegments = 16;
constexpr int kStretchLength = 4 * kStretchSegments;

// Filters the edges of one direction whose q side lies in the luma
// rectangle [x0, x1) x [y0, y1) through the deblocking kernels, 8 lines per
// call. The lines of a luma call lie in one coding block on each side
// (edges are 8 apart and coding blocks at least 8x8), so one beta and one
// pair of skip flags serve both of its segments. The rectangle's corners
// lie on the 16-sample grid so that chroma calls (16 luma lines) stay in it.
// Each edge line is taken in stretches: the strengths of a stretch's
// segments are found once and serve its luma and its chroma calls; when
// the rectangle is one CTB, what its segments share is looked up once per
// edge line.
template <bool vertical>
void DeblockEdges(const PictureView& v, int x0, int y0, int x1, int y1) {
  INTERFACE_INNER_FRAME& f = v.pic->frame;
  const DeblockKernels& k = v.c->local.deblock_kernel_table;
  const int cb_offset = v.pps->pps_cb_qp_offset;
  const int cr_offset = v.pps->pps_cr_qp_offset;
  const int across_begin = vertical ? x0 : y0;
  const int across_end = std::min(vertical ? x1 : y1, vertical ? v.w : v.h);
  const int along_begin = vertical ? y0 : x0;
  const int along_end = std::min(vertical ? y1 : x1, vertical ? v.h : v.w);
  if (across_end <= across_begin || along_end <= along_begin)
    return;
  // One CTB: its corner on the CTB grid and its last samples in it.
  const int ctb_mask = (1 << v.ctb_log2) - 1;
  const bool one_ctb = !(x0 & ctb_mask) && !(y0 & ctb_mask) &&
                       ((x0 >> v.ctb_log2) == ((x1 - 1) >> v.ctb_log2)) &&
                       ((y0 >> v.ctb_log2) == ((y1 - 1) >> v.ctb_log2));
  EdgeSides sides{};
  uint32_t cq = 0;
  const uint16_t* ctb_lines = nullptr;
  if (one_ctb) {
    cq = v.Ctb(x0, y0);
    sides.params = &v.c->deblock_params[cq];
    if (!sides.params->enabled)
      return;
    sides.q_slice = &v.c->slices[v.c->ctbs[cq].slice_index];
    ctb_lines = v.c->ctbs[cq].edge_lines[vertical ? 0 : 1];
  }
  for (int a = std::max(across_begin, 8); a < across_end; a += 8) {
    const EdgeSides* line_sides = nullptr;
    if (one_ctb) {
      sides.p_slice = sides.q_slice;
      if (a == across_begin) {
        // The CTB's own boundary: filtered where its entry allows, with the
        // neighbouring CTB's slice on the p side.
        if (!(sides.params->availability &
              (vertical ? kDeblockLeftEdge : kDeblockTopEdge)))
          continue;
        const uint32_t cp = vertical ? cq - 1 : cq - v.ctb_cols;
        sides.p_slice = &v.c->slices[v.c->ctbs[cp].slice_index];
      }
      line_sides = &sides;
    }
    for (int stretch = along_begin; stretch < along_end;
         stretch += kStretchLength) {
      Segment segs[kStretchSegments];
      const int count =
          std::min(kStretchSegments, (along_end - stretch + 3) >> 2);
      // The records of the stretch's q blocks: one apart along a
      // horizontal edge, a record row apart along a vertical one.
      const BlockInfo* q = vertical ? v.Block(a, stretch) : v.Block(stretch, a);
      const ptrdiff_t q_step = vertical ? v.w4 : 1;
      // The positions that are an edge of some block (most of the 8-sample
      // grid is none): of one CTB from its edge lines, which hold the
      // stretch (a CTB's edge line is one stretch), else from the records.
      uint32_t marked = 0;
      if (one_ctb) {
        marked = ctb_lines[(a - across_begin) >> 3] & ((1u << count) - 1);
      } else {
        const uint8_t edge_flags =
            vertical ? (kEdgeVerTu | kEdgeVerPu) : (kEdgeHorTu | kEdgeHorPu);
        for (int i = 0; i < count; ++i)
          marked |=
              static_cast<uint32_t>((q[i * q_step].edges & edge_flags) != 0)
              << i;
      }
      // Segments with strength above 0, and with strength 2; an entry of
      // `segs` is set only where its bit in `filtered` is.
      uint32_t filtered = 0, strong = 0;
      for (; marked; marked &= marked - 1) {
        const int i = __builtin_ctz(marked);
        const Segment seg = EdgeSegment(v, vertical, a, stretch + 4 * i,
                                        line_sides, q + i * q_step);
        if (!seg.bs)
          continue;
        segs[i] = seg;
        filtered |= 1u << i;
        strong |= static_cast<uint32_t>(seg.bs == 2) << i;
      }
      // Luma calls cover two segments, from an even one: tc of each, beta
      // and skip flags of the call.
      struct LumaCall {
        int32_t tc[2];
        int32_t beta;
        bool no_p, no_q;
      };
      auto luma_call = [&](int i) __attribute__((always_inline)) {
        const bool on0 = (filtered >> i) & 1, on1 = (filtered >> (i + 1)) & 1;
        const Segment& s0 = segs[i];
        const Segment& s1 = segs[i + 1];
        const Segment& any = on0 ? s0 : s1;
        LumaCall call;
        call.tc[0] =
            on0 ? kTc[Clip3(0, 53,
                            s0.qp + 2 * (s0.bs - 1) + s0.params->tc_offset)]
                : 0;
        call.tc[1] =
            on1 ? kTc[Clip3(0, 53,
                            s1.qp + 2 * (s1.bs - 1) + s1.params->tc_offset)]
                : 0;
        call.beta = kBeta[Clip3(0, 51, any.qp + any.params->beta_offset)];
        call.no_p = (on0 && s0.no_p) || (on1 && s1.no_p);
        call.no_q = (on0 && s0.no_q) || (on1 && s1.no_q);
        return call;
      };
      for (uint32_t pairs = (filtered | filtered >> 1) & 0x5555u; pairs;
           pairs &= pairs - 1) {
        const int i = __builtin_ctz(pairs);
        const LumaCall call = luma_call(i);
        const int b = stretch + 4 * i;
        const int xq = vertical ? a : b, yq = vertical ? b : a;
        uint8_t* pix = f.planes[0] + yq * f.strides[0] + xq;
        if (call.no_p || call.no_q) {
          (vertical ? k.luma_vertical_flags : k.luma_horizontal_flags)(
              pix, f.strides[0], call.beta, call.tc, call.no_p, call.no_q);
          continue;
        }
        // The next 8 lines filtered too, without skip flags: both calls at
        // once.
        if (pairs & (4u << i)) {
          const LumaCall next = luma_call(i + 2);
          if (!next.no_p && !next.no_q) {
            const int32_t beta[2] = {call.beta, next.beta};
            const int32_t tc[4] = {call.tc[0], call.tc[1], next.tc[0],
                                   next.tc[1]};
            (vertical ? k.luma_vertical_pair : k.luma_horizontal_pair)(
                pix, f.strides[0], beta, tc);
            pairs &= ~(4u << i);
            continue;
          }
        }
        (vertical ? k.luma_vertical : k.luma_horizontal)(pix, f.strides[0],
                                                         call.beta, call.tc);
      }
      // Chroma edges lie on the 8x8 chroma grid (16 luma samples); a call
      // covers 8 chroma lines, each 4-line segment with the strength of
      // the luma segment at its first line.
      if (a & 15)
        continue;
      for (uint32_t quads = (strong | strong >> 2) & 0x1111u; quads;
           quads &= quads - 1) {
        const int i = __builtin_ctz(quads);
        const Segment* pair[2] = {
            (strong >> i) & 1 ? &segs[i] : nullptr,
            (strong >> (i + 2)) & 1 ? &segs[i + 2] : nullptr};
        const int b = stretch + 4 * i;
        const int xq = vertical ? a : b, yq = vertical ? b : a;
        for (int c = 1; c < 3; ++c) {
          int32_t tc[2] = {0, 0};
          uint8_t no_p[2] = {0, 0}, no_q[2] = {0, 0};
          for (int j = 0; j < 2; ++j) {
            if (!pair[j])
              continue;
            const int qpc =
                ChromaQpTable(pair[j]->qp + (c == 1 ? cb_offset : cr_offset));
            tc[j] = kTc[Clip3(0, 53, qpc + 2 + pair[j]->params->tc_offset)];
            no_p[j] = pair[j]->no_p;
            no_q[j] = pair[j]->no_q;
          }
          uint8_t* pix = f.planes[c] + (yq >> 1) * f.strides[c] + (xq >> 1);
          if (no_p[0] || no_p[1] || no_q[0] || no_q[1]) {
            (vertical ? k.chroma_vertical_flags : k.chroma_horizontal_flags)(
                pix, f.strides[c], tc, no_p, no_q);
          } else {
            (vertical ? k.chroma_vertical : k.chroma_horizontal)(
                pix, f.strides[c], tc);
          }
        }
      }
    }
  }
}

// One form per direction, so that the record steps and kernel choices
// are constants.
void Deblock(const PictureView& v,
             bool vertical,
             int x0,
             int y0,
             int x1,
             int y1) {
  if (vertical)
    DeblockEdges<true>(v, x0, y0, x1, y1);
  else
    DeblockEdges<false>(v, x0, y0, x1, y1);
}

// The band (32 entries) or edge (5 entries) table of one component of a
// record, and the block kernel code that uses it; 0 when the component is
// not filtered.
int32_t SaoTable(const SaoParams& sao, int c, int16_t* table) {
  const int16_t* off = sao.offset_val[c];
  if (sao.type_idx[c] == 1) {
    memset(table, 0, 32 * sizeof(int16_t));
    for (int i = 0; i < 4; ++i)
      table[(i + sao.band_position[c]) & 31] = off[i + 1];
    return kSaoBandCode;
  }
  if (sao.type_idx[c] == 2) {
    const int16_t edge[5] = {off[1], off[2], 0, off[3], off[4]};
    memcpy(table, edge, sizeof(edge));
    return kSaoEdgeCode + sao.eo_class[c];
  }
  return 0;
}

// Sample adaptive offset of one CTB and component through the block
// kernel, reading deblocked samples around the CTB from `src` (a copy of
// the plane with row stride `ss`); the diagonal corners follow the exact
// per-neighbour rule, and samples of unfiltered blocks keep their values.
void SaoCtb(const PictureView& v,
            const SaoParams& sao,
            int c,
            int rx,
            int ry,
            const uint8_t* src,
            int ss,
            bool check_no_filter,
            SaoBlockFn block) {
  const int type = sao.type_idx[c];
  if (!type)
    return;
  INTERFACE_INNER_FRAME& f = v.pic->frame;
  const int sh = c ? 1 : 0;
  const int size = (1 << v.ctb_log2) >> sh;
  const int pw = v.w >> sh, ph = v.h >> sh;
  const int x0 = rx * size, y0 = ry * size;
  const int x1 = std::min(x0 + size, pw), y1 = std::min(y0 + size, ph);
  const int w = x1 - x0, h = y1 - y0;
  uint8_t* dst = f.planes[c];
  const int ds = f.strides[c];
  const int cls = sao.eo_class[c];
  int16_t table[32];
  const int32_t code = SaoTable(sao, c, table);
  uint32_t flags =
      SaoNeighbours(sao) & (kSaoLeft | kSaoRight | kSaoAbove | kSaoBelow);
  if (x0 == 0)
    flags &= ~kSaoLeft;
  if (x1 >= pw)
    flags &= ~kSaoRight;
  if (y0 == 0)
    flags &= ~kSaoAbove;
  if (y1 >= ph)
    flags &= ~kSaoBelow;
  // Deblocked neighbours, the block's own samples where there are none.
  auto at = [&](int x, int y) {
    x = Clip3(0, pw - 1, x);
    y = Clip3(0, ph - 1, y);
    return src[y * ss + x];
  };
  uint8_t left_buf[64 + 1], above_buf[64 + 2];
  const int lx = (flags & kSaoLeft) ? x0 - 1 : x0;
  const int ay = (flags & kSaoAbove) ? y0 - 1 : y0;
  left_buf[0] = at(lx, ay);
  for (int y = 0; y < h; ++y)
    left_buf[1 + y] = at(lx, y0 + y);
  for (int x = -1; x <= w; ++x)
    above_buf[1 + x] = at(x0 + x, ay);
  block(dst + y0 * ds + x0, ds, left_buf + 1, above_buf + 1, table, code, w, h,
        flags);
  if (type == 2 && cls >= 2) {
    static const int kPos[4][2][2] = {{{-1, 0}, {1, 0}},
                                      {{0, -1}, {0, 1}},
                                      {{-1, -1}, {1, 1}},
                                      {{1, -1}, {-1, 1}}};
    // Bit of the neighbour CTB at offset (dx, dy), dx and dy in -1..1.
    static const int kBit[3][3] = {{3, 2, 4}, {0, -1, 1}, {6, 5, 7}};
    const uint32_t nb = SaoNeighbours(sao);
    const int corners[4][2] = {
        {x0, y0}, {x1 - 1, y0}, {x0, y1 - 1}, {x1 - 1, y1 - 1}};
    for (const auto& corner : corners) {
      const int x = corner[0], y = corner[1];
      const int s = src[y * ss + x];
      bool skip = false;
      int sum = 0;
      for (int i = 0; i < 2 && !skip; ++i) {
        const int xn = x + kPos[cls][i][0], yn = y + kPos[cls][i][1];
        if (xn < 0 || yn < 0 || xn >= pw || yn >= ph) {
          skip = true;
          break;
        }
        const int dx = xn < x0 ? -1 : xn >= x0 + size ? 1 : 0;
        const int dy = yn < y0 ? -1 : yn >= y0 + size ? 1 : 0;
        if ((dx || dy) && !(nb & (1u << kBit[dy + 1][dx + 1]))) {
          skip = true;
          break;
        }
        const int n = src[yn * ss + xn];
        sum += (s > n) - (s < n);
      }
      dst[y * ds + x] =
          skip ? static_cast<uint8_t>(s) : Pix(s + table[sum + 2]);
    }
  }
  if (check_no_filter) {
    const int unit = 4 >> sh;
    for (int y = y0; y < y1; y += unit)
      for (int x = x0; x < x1; x += unit)
        if (v.Block(x << sh, y << sh)->flags & kBlockNoFilter)
          for (int yy = y; yy < y + unit && yy < y1; ++yy)
            memcpy(dst + yy * ds + x, src + yy * ss + x,
                   static_cast<size_t>(std::min(unit, x1 - x)));
  }
}

}  // namespace loop_filter_internal

namespace lfi = loop_filter_internal;

namespace loop_filter_internal {

// The CTB row at luma row y, each block filtered by `vector_block` when
// given (the AVX2 row form), else by the context's block kernel.
void SaoRow(FrameContext* c, int32_t y, SaoBlockFn vector_block) {
  PictureView v;
  v.c = c;
  v.sps = c->local.sps;
  v.pps = c->local.pps;
  v.pic = c->local.current;
  v.w = static_cast<int>(v.sps->pic_width_in_luma_samples);
  v.h = static_cast<int>(v.sps->pic_height_in_luma_samples);
  v.ctb_log2 = static_cast<int>(v.sps->ctb_log2_size_y);
  v.ctb_cols = v.sps->pic_width_in_ctbs_y;
  v.w4 = static_cast<int>(v.ctb_cols << v.ctb_log2) >> 2;
  const SaoParams* sao = reinterpret_cast<const SaoParams*>(c->sao_param);
  const bool check_no_filter =
      v.pps->transquant_bypass_enabled_flag ||
      (v.sps->pcm_enabled_flag && v.sps->pcm_loop_filter_disabled_flag);
  uint8_t* copies[3];
  copies[0] = c->filter_copy;
  copies[1] = copies[0] + v.w * v.h;
  copies[2] = copies[1] + (v.w / 2) * (v.h / 2);
  const int ry = y >> v.ctb_log2;
  for (uint32_t rx = 0; rx < v.ctb_cols; ++rx) {
    const SaoParams& params = sao[static_cast<uint32_t>(ry) * v.ctb_cols + rx];
    for (int p = 0; p < 3; ++p)
      SaoCtb(
          v, params, p, static_cast<int>(rx), ry, copies[p], p ? v.w / 2 : v.w,
          check_no_filter,
          vector_block ? vector_block : c->local.sao_kernel_table.filter_block);
  }
}

}  // namespace loop_filter_internal

namespace loop_filter_internal {

// Rows of a CTB that `sao_filter_ctb` leaves to the call for the CTB below
// (luma rows; halved for 4:2:0 chroma): deblocking of the horizontal edge
// between the two CTBs can still change them when the CTB is filtered.
constexpr int kSaoCtbLag = 4;

// Layout of a component's part of the CTB filter's buffer: two line
// buffers (even and odd CTB rows) a plane row wide plus one sample on
// each side, two column buffers of the tallest rectangle plus the corner
// in front, and one temporary row.
struct SaoCtbBuffers {
  uint8_t* line[2];
  uint8_t* column[2];
  uint8_t* temp;
};

uint32_t SaoCtbComponentSize(int plane_width, int ctb_size) {
  return static_cast<uint32_t>(2 * (plane_width + 2) + 2 * (ctb_size + 9) +
                               ctb_size + 16);
}

// Column and temporary buffers of one component for a further CTB row
// filtered at the same time (wavefront rows); the line buffers are shared.
uint32_t SaoCtbSlotComponentSize(int ctb_size) {
  return static_cast<uint32_t>(3 * ctb_size + 32);
}

uint32_t SaoCtbBufferSize(int width, int ctb, int32_t slots) {
  uint32_t need = 0;
  for (int i = 0; i < 3; ++i)
    need += SaoCtbComponentSize(i ? width / 2 : width, i ? ctb / 2 : ctb);
  for (int32_t s = 1; s < slots; ++s)
    for (int i = 0; i < 3; ++i)
      need += SaoCtbSlotComponentSize(i ? ctb / 2 : ctb);
  return need;
}

SaoCtbBuffers SaoCtbComponent(FrameContext* c, int comp, int32_t slot) {
  const int w = c->width;
  const int ctb = 1 << c->ctb_log2_size;
  uint8_t* p = c->sao_ctb_buffer;
  for (int i = 0; i < comp; ++i)
    p += SaoCtbComponentSize(i ? w / 2 : w, i ? ctb / 2 : ctb);
  const int pw = comp ? w / 2 : w, size = comp ? ctb / 2 : ctb;
  SaoCtbBuffers b;
  b.line[0] = p + 1;
  b.line[1] = b.line[0] + pw + 2;
  b.column[0] = b.line[1] + pw + 2;
  if (slot > 0) {
    uint8_t* q = c->sao_ctb_buffer + SaoCtbBufferSize(w, ctb, slot);
    for (int i = 0; i < comp; ++i)
      q += SaoCtbSlotComponentSize(i ? ctb / 2 : ctb);
    b.column[0] = q + 1;
  }
  b.column[1] = b.column[0] + size + 9;
  b.temp = b.column[1] + size + 9 + 1;
  return b;
}

}  // namespace loop_filter_internal

int32_t vexovc1_sao_ctb_buffers_init(FrameContext* c) {
  return vexovc1_sao_ctb_buffers_init_rows(c, 1);
}

int32_t vexovc1_sao_ctb_buffers_init_rows(FrameContext* c, int32_t rows) {
  const int ctb = 1 << c->ctb_log2_size;
  const uint32_t need = lfi::SaoCtbBufferSize(c->width, ctb, rows);
  if (c->sao_ctb_buffer_capacity >= need)
    return 0;
  uint8_t* grown = static_cast<uint8_t*>(kq_malloc(need, "SAO_CTB_BUFFER"));
  if (!grown) {
    vexovc1_log("vexovc1", kLogError, "kq_malloc sao ctb buffer failed\n");
    return 1;
  }
  // The buffer grows between the slices of a picture (more rows filtered
  // side by side): the line buffers at its start carry the last filtered
  // row's samples to the next one and are kept.
  if (c->sao_ctb_buffer)
    memcpy(grown, c->sao_ctb_buffer, c->sao_ctb_buffer_capacity);
  kq_free(c->sao_ctb_buffer, "SAO_CTB_BUFFER");
  c->sao_ctb_buffer = grown;
  c->sao_ctb_buffer_capacity = need;
  return 0;
}

namespace loop_filter_internal {

// Deblocked samples in and around a rectangle of `sao_filter_ctb`, each
// read from where it is still kept once filtering has begun: the
// rectangle's own samples from a copy made before, the row above from the
// saved line, the column to the left from the left CTB's saved column, and
// the column to the right and the row below from the picture, whose CTBs
// there are not filtered yet.
struct SaoCtbSource {
  const uint8_t* rect;
  int rect_stride;
  const uint8_t* plane;
  int plane_stride;
  const uint8_t* above_line;
  const uint8_t* left;
  int x0, x1, r0, r1;
  int At(int px, int py) const {
    if (py == r0 - 1)
      return above_line[px];
    if (py >= r1)
      return plane[py * plane_stride + px];
    if (px == x0 - 1)
      return left[py - r0];
    if (px >= x1)
      return plane[py * plane_stride + px];
    return rect[(py - r0) * rect_stride + px - x0];
  }
};

// Edge offset of the rectangle's samples that have a neighbour in another
// CTB, recomputed per sample: such a sample keeps its deblocked value when
// that neighbour lies outside the picture or in a CTB its own CTB may not
// filter across (a slice or tile edge), diagonal corners included. The
// block kernel decides these samples from whole sides only.
void SaoCtbExactEdges(const SaoCtbSource& src,
                      uint8_t* plane,
                      int ds,
                      const SaoParams* const records[2],
                      int comp,
                      int y0,
                      int pw,
                      int ph) {
  static const int kPos[4][2][2] = {{{-1, 0}, {1, 0}},
                                    {{0, -1}, {0, 1}},
                                    {{-1, -1}, {1, 1}},
                                    {{1, -1}, {-1, 1}}};
  // Bit of the neighbour CTB at offset (dx, dy), dx and dy in -1..1.
  static const int kBit[3][3] = {{3, 2, 4}, {0, -1, 1}, {6, 5, 7}};
  int16_t tables[2][32];
  bool edge[2];
  for (int i = 0; i < 2; ++i) {
    edge[i] = records[i] && records[i]->type_idx[comp] == 2 &&
              records[i]->eo_class[comp] < 4;
    if (edge[i])
      SaoTable(*records[i], comp, tables[i]);
  }
  if (!edge[0] && !edge[1])
    return;
  for (int py = src.r0; py < src.r1; ++py) {
    const int k = py < y0 ? 0 : 1;
    if (!edge[k])
      continue;
    const SaoParams& record = *records[k];
    const int cls = record.eo_class[comp];
    const bool whole_row = y0 > 0 && (py == y0 - 1 || py == y0);
    const int step = whole_row ? 1 : std::max(1, src.x1 - 1 - src.x0);
    for (int px = src.x0; px < src.x1; px += step) {
      const int s = src.At(px, py);
      int sum = 0;
      bool keep = false;
      for (int i = 0; i < 2 && !keep; ++i) {
        const int xn = px + kPos[cls][i][0], yn = py + kPos[cls][i][1];
        if (xn < 0 || yn < 0 || xn >= pw || yn >= ph) {
          keep = true;
          break;
        }
        const int dx = xn < src.x0 ? -1 : xn >= src.x1 ? 1 : 0;
        const int dy = k == 0 ? (yn >= y0 ? 1 : 0) : (yn < y0 ? -1 : 0);
        if ((dx || dy) &&
            !(SaoNeighbours(record) & (1u << kBit[dy + 1][dx + 1]))) {
          keep = true;
          break;
        }
        const int n = src.At(xn, yn);
        sum += (s > n) - (s < n);
      }
      plane[py * ds + px] =
          keep ? static_cast<uint8_t>(s) : Pix(s + tables[k][sum + 2]);
    }
  }
}

}  // namespace loop_filter_internal

// The rectangle of a CTB is moved up by the lag: its top rows are the
// bottom rows of the CTB above, filtered with that CTB's parameters once
// the horizontal edge between the two has been deblocked. Neighbours
// already filtered by an earlier call (the left CTB's columns, the row
// above the rectangle) come from copies saved before that call changed
// them; the rest is read from the picture, which still holds deblocked
// values there.
void sao_filter_ctb(FrameContext* c, int32_t x, int32_t y) {
  sao_filter_ctb_slot(c, x, y, 0);
}

void sao_filter_ctb_slot(FrameContext* c, int32_t x, int32_t y, int32_t slot) {
  const SequenceParameterSet* sps = c->local.sps;
  DPB_PICTURE* pic = c->local.current;
  if (!sps || !pic || !c->sao_param || !c->sao_ctb_buffer)
    return;
  INTERFACE_INNER_FRAME& f = pic->frame;
  const int ctb_log2 = static_cast<int>(sps->ctb_log2_size_y);
  const uint32_t cols = sps->pic_width_in_ctbs_y;
  const int rx = x >> ctb_log2, ry = y >> ctb_log2;
  const SaoParams* records = reinterpret_cast<const SaoParams*>(c->sao_param);
  const SaoParams& cur = records[static_cast<uint32_t>(ry) * cols + rx];
  const SaoParams* up =
      ry > 0 ? &records[static_cast<uint32_t>(ry - 1) * cols + rx] : nullptr;
  const int luma_w = static_cast<int>(sps->pic_width_in_luma_samples);
  const int luma_h = static_cast<int>(sps->pic_height_in_luma_samples);
  SaoBlockFn block = c->local.sao_kernel_table.filter_block
                         ? c->local.sao_kernel_table.filter_block
                         : &sao_filter_block;
  const PictureParameterSet* pps = c->local.pps;
  const BlockInfo* blocks = c->blocks;
  const bool no_filter_blocks =
      blocks && ((pps && pps->transquant_bypass_enabled_flag) ||
                 (sps->pcm_enabled_flag && sps->pcm_loop_filter_disabled_flag));
  const int w4 = static_cast<int>(cols << ctb_log2) >> 2;
  // The neighbour CTBs inside the picture that the rectangle's rows read:
  // this CTB's rows its left, right and upper neighbours, the rows of the
  // CTB above its left, right and lower ones. Where each of them may be
  // read, the block kernel's sides decide every sample already and the
  // per-sample pass over the rectangle's edges changes nothing.
  const bool has_l = rx > 0, has_r = static_cast<uint32_t>(rx) + 1 < cols;
  const uint32_t cur_need =
      (has_l ? uint32_t{kSaoLeft} : 0u) | (has_r ? uint32_t{kSaoRight} : 0u) |
      (ry > 0 ? kSaoAbove | (has_l ? uint32_t{kSaoAboveLeft} : 0u) |
                    (has_r ? uint32_t{kSaoAboveRight} : 0u)
              : 0u);
  const uint32_t up_need = (has_l ? kSaoLeft | kSaoBelowLeft : 0u) |
                           (has_r ? kSaoRight | kSaoBelowRight : 0u) |
                           kSaoBelow;
  // The records whose rows the call for the CTB to the right filters (its
  // own, and the CTB above it for the top rows), both decoded by now.
  // Only an edge offset there reads the column this call saves.
  const SaoParams* right_owners[2] = {
      has_r ? &records[static_cast<uint32_t>(ry) * cols + rx + 1] : nullptr,
      has_r && ry > 0 ? &records[static_cast<uint32_t>(ry - 1) * cols + rx + 1]
                      : nullptr};
  for (int comp = 0; comp < 3; ++comp) {
    const int sh = comp ? 1 : 0;
    const int size = (1 << ctb_log2) >> sh;
    const int lag = lfi::kSaoCtbLag >> sh;
    const int pw = luma_w >> sh, ph = luma_h >> sh;
    const int x0 = x >> sh, x1 = std::min(x0 + size, pw);
    const int y0 = y >> sh, y1 = std::min(y0 + size, ph);
    if (x0 >= pw || y0 >= ph)
      continue;
    const int r0 = ry > 0 ? y0 - lag : 0;
    const int r1 = y1 >= ph ? ph : y1 - lag;
    const int w = x1 - x0, h = r1 - r0;
    uint8_t* plane = f.planes[comp];
    const int ds = f.strides[comp];
    const lfi::SaoCtbBuffers b = lfi::SaoCtbComponent(c, comp, slot);
    uint8_t* above_line = b.line[(ry + 1) & 1];  // saved by the row above
    uint8_t* below_line = b.line[ry & 1];        // saved for the row below
    // Column buffers alternate along the row: the left CTB saved its last
    // column where this CTB reads it, this CTB saves its own in the other.
    uint8_t* left = b.column[rx & 1] + 1;
    uint8_t* right = b.column[(rx + 1) & 1] + 1;
    uint8_t* temp = b.temp + 1;
    const bool has_left = x0 > 0, has_right = x1 < pw;
    // Copies of deblocked samples, made before any sample here changes.
    if (!has_left) {
      left[-1] = r0 > 0 ? above_line[x0] : plane[r0 * ds + x0];
      for (int i = 0; i < h; ++i)
        left[i] = plane[(r0 + i) * ds + x0];
    }
    const bool right_reads =
        (right_owners[0] && right_owners[0]->type_idx[comp] == 2) ||
        (r0 < y0 && right_owners[1] && right_owners[1]->type_idx[comp] == 2);
    if (has_right && right_reads) {
      right[-1] = r0 > 0 ? above_line[x1 - 1] : plane[r0 * ds + x1 - 1];
      for (int i = 0; i < h; ++i)
        right[i] = plane[(r0 + i) * ds + x1 - 1];
    }
    if (r1 < ph) {
      const uint8_t* last = plane + (r1 - 1) * ds;
      memcpy(below_line + x0, last + x0, static_cast<size_t>(w));
      if (has_right)
        below_line[x1] = last[x1];
    }
    const uint8_t* above = above_line + x0;
    if (r0 == 0) {
      // No row above: the kernel starts at row 1 for the classes that
      // read it and gets the block's own first row.
      const uint8_t* first = plane + x0;
      temp[-1] = left[-1];
      memcpy(temp, first, static_cast<size_t>(w));
      temp[w] = first[has_right ? w : w - 1];
      above = temp;
    }
    // Picture boundaries, narrowed at CTB edges by what the records allow
    // across slice and tile boundaries. The rectangle's own top and bottom
    // edges lie inside CTBs.
    const uint32_t sides =
        (has_left ? kSaoLeft : 0u) | (has_right ? kSaoRight : 0u) |
        (r0 > 0 ? kSaoAbove : 0u) | (r1 < ph ? kSaoBelow : 0u);
    const uint32_t kSides = kSaoLeft | kSaoRight;
    uint8_t* samples = plane + r0 * ds + x0;
    int16_t table[32];
    const int top = up && !cur.merge_up ? y0 - r0 : 0;
    const bool up_filtered = r0 < y0 && up && up->type_idx[comp];
    if (!cur.type_idx[comp] && !up_filtered)
      continue;
    const SaoParams* const owners[2] = {r0 < y0 ? up : nullptr, &cur};
    auto forbids = [comp](const SaoParams* r, uint32_t need) {
      return r && r->type_idx[comp] == 2 &&
             (lfi::SaoNeighbours(*r) & need) != need;
    };
    const bool exact =
        forbids(owners[0], up_need) || forbids(owners[1], cur_need);
    // The deblocked rectangle, for the samples decided one by one after
    // the block kernel has run.
    uint8_t rect[(64 + lfi::kSaoCtbLag) * 64];
    if (exact || no_filter_blocks) {
      for (int i = 0; i < h; ++i)
        memcpy(rect + i * w, samples + i * ds, static_cast<size_t>(w));
    }
    const lfi::SaoCtbSource source = {rect, w,  plane, ds, above_line,
                                      left, x0, x1,    r0, r1};
    if (top > 0) {
      // The CTB above's last rows, with its parameters; the edge between
      // the two CTBs is its below edge.
      const int32_t code = lfi::SaoTable(*up, comp, table);
      const uint32_t up_flags = (sides & ~kSides) |
                                (sides & lfi::SaoNeighbours(*up) & kSides) |
                                (lfi::SaoNeighbours(*up) & kSaoBelow);
      // The deblocked row above the remaining rows.
      const uint8_t* last = plane + (y0 - 1) * ds;
      temp[-1] = has_left ? left[top - 1] : last[x0];
      memcpy(temp, last + x0, static_cast<size_t>(w));
      temp[w] = last[has_right ? x1 : x1 - 1];
      if (code) {
        // The kernel reads the below-left sample of the last row from the
        // picture, where the left CTB has filtered it already: give it the
        // deblocked value for the call.
        uint8_t* below_left = has_left ? plane + y0 * ds + x0 - 1 : nullptr;
        const uint8_t filtered = below_left ? *below_left : 0;
        if (below_left)
          *below_left = left[top];
        block(samples, ds, left, above, table, code, w, top, up_flags);
        if (below_left)
          *below_left = filtered;
      }
      above = temp;
      samples += top * ds;
    }
    const int32_t code = lfi::SaoTable(cur, comp, table);
    uint32_t cur_flags =
        (sides & ~kSides) | (sides & lfi::SaoNeighbours(cur) & kSides);
    if (top > 0)
      cur_flags =
          (cur_flags & ~kSaoAbove) | (lfi::SaoNeighbours(cur) & kSaoAbove);
    if (code && h > top)
      block(samples, ds, left + top, above, table, code, w, h - top, cur_flags);
    if (exact)
      lfi::SaoCtbExactEdges(source, plane, ds, owners, comp, y0, pw, ph);
    if (no_filter_blocks) {
      // Lossless and unfiltered PCM blocks keep their deblocked samples.
      const int unit = 4 >> sh;
      for (int yy = r0 & ~(unit - 1); yy < r1; yy += unit)
        for (int xx = x0; xx < x1; xx += unit) {
          if (!(blocks[(yy << sh >> 2) * w4 + (xx << sh >> 2)].flags &
                kBlockNoFilter))
            continue;
          for (int j = std::max(yy, r0); j < std::min(yy + unit, r1); ++j)
            memcpy(plane + j * ds + xx, rect + (j - r0) * w + (xx - x0),
                   static_cast<size_t>(std::min(unit, x1 - xx)));
        }
    }
  }
}

void sao_filter_ctu_row(FrameContext* c, int32_t y) {
  lfi::SaoRow(c, y, nullptr);
}

void sao_filter_ctu_row_avx2(FrameContext* c, int32_t y) {
  lfi::SaoRow(c, y, &sao_filter_block_vector);
}

namespace loop_filter_internal {

bool MakePictureView(FrameContext* c, PictureView* v) {
  v->c = c;
  v->sps = c->local.sps;
  v->pps = c->local.pps;
  v->pic = c->local.current;
  if (!v->sps || !v->pps || !v->pic || !c->blocks || !c->slice_count)
    return false;
  v->w = static_cast<int>(v->sps->pic_width_in_luma_samples);
  v->h = static_cast<int>(v->sps->pic_height_in_luma_samples);
  v->ctb_log2 = static_cast<int>(v->sps->ctb_log2_size_y);
  v->ctb_cols = v->sps->pic_width_in_ctbs_y;
  v->w4 = static_cast<int>(v->ctb_cols << v->ctb_log2) >> 2;
  return true;
}

// The vertical, then the horizontal edges whose q side lies in CTB
// (rx, ry).
void deblock_ctu_vertical_edges(const PictureView& v,
                                uint32_t rx,
                                uint32_t ry) {
  const int size = 1 << v.ctb_log2;
  const int x0 = static_cast<int>(rx) * size, y0 = static_cast<int>(ry) * size;
  Deblock(v, true, x0, y0, x0 + size, y0 + size);
}

void deblock_ctu_horizontal_edges(const PictureView& v,
                                  uint32_t rx,
                                  uint32_t ry) {
  const int size = 1 << v.ctb_log2;
  const int x0 = static_cast<int>(rx) * size, y0 = static_cast<int>(ry) * size;
  Deblock(v, false, x0, y0, x0 + size, y0 + size);
}

// CTB by CTB as the samples become final: the vertical edges of a CTB,
// then the horizontal edges of the CTB to its left (whose last columns the
// vertical edges just changed), and the offsets two CTBs behind, once the
// CTB to the right of the filtered one is deblocked. The offsets of a CTB
// leave its last rows to the call for the CTB below, after the edge
// between the two has been deblocked. Rows [first, end) of CTBs whose
// size is 16 or more; a row needs only itself and the rows above decoded.
void FilterCtbRows(const PictureView& v,
                   bool deblock,
                   bool any_sao,
                   uint32_t first,
                   uint32_t end) {
  const uint32_t cols = v.ctb_cols;
  auto offset = [&](uint32_t rx, uint32_t ry) {
    sao_filter_ctb(v.c, static_cast<int32_t>(rx << v.ctb_log2),
                   static_cast<int32_t>(ry << v.ctb_log2));
  };
  for (uint32_t ry = first; ry < end; ++ry) {
    for (uint32_t rx = 0; rx < cols; ++rx) {
      const bool last = rx + 1 == cols;
      if (deblock) {
        deblock_ctu_vertical_edges(v, rx, ry);
        if (rx > 0)
          deblock_ctu_horizontal_edges(v, rx - 1, ry);
        if (last)
          deblock_ctu_horizontal_edges(v, rx, ry);
      }
      if (!any_sao)
        continue;
      if (rx > 1)
        offset(rx - 2, ry);
      if (last) {
        if (rx > 0)
          offset(rx - 1, ry);
        offset(rx, ry);
      }
    }
  }
}

}  // namespace loop_filter_internal

namespace loop_filter_internal {

// The stretch of a CTU's last row that its vertical edges leave final:
// from 4 luma columns (1 chroma column) before the CTU, which its left
// edge changes, up to the columns the next CTU's left edge still changes;
// to the end of the row for the last CTU.
struct RowStretch {
  int begin[3];
  int end[3];
  int line[3];  // last row of the CTU, per plane
};

RowStretch CtuRowStretch(const PictureView& v, int32_t x, int32_t y) {
  const int size = 1 << v.ctb_log2;
  const bool last = x + size >= v.w;
  RowStretch r;
  r.begin[0] = std::max(0, x - 4);
  r.end[0] = last ? v.w : x + size - 4;
  r.line[0] = std::min(y + size, v.h) - 1;
  for (int c = 1; c < 3; ++c) {
    r.begin[c] = std::max(0, (x >> 1) - 1);
    r.end[c] = last ? v.w >> 1 : ((x + size) >> 1) - 1;
    r.line[c] = (std::min(y + size, v.h) >> 1) - 1;
  }
  return r;
}

}  // namespace loop_filter_internal

void load_deblocked_row_above(FrameContext* c,
                              LocalContext* local,
                              int32_t x,
                              int32_t y) {
  lfi::PictureView v;
  if (!lfi::MakePictureView(c, &v))
    return;
  INTERFACE_INNER_FRAME& f = v.pic->frame;
  const lfi::RowStretch r = lfi::CtuRowStretch(v, x, y);
  const int parity = ((y >> v.ctb_log2) + 1) & 1;  // the row above
  for (int p = 0; p < 3; ++p) {
    const size_t n = static_cast<size_t>(r.end[p] - r.begin[p]);
    uint8_t* own = f.planes[p] + r.line[p] * f.strides[p] + r.begin[p];
    memcpy(local->deblock_temp[p], own, n);
    if (y > 0) {
      const int above = (p ? y >> 1 : y) - 1;
      memcpy(f.planes[p] + above * f.strides[p] + r.begin[p],
             local->deblock_lines[parity][p] + r.begin[p], n);
    }
  }
}

void store_deblocked_bottom_row(FrameContext* c,
                                LocalContext* local,
                                int32_t x,
                                int32_t y) {
  lfi::PictureView v;
  if (!lfi::MakePictureView(c, &v))
    return;
  INTERFACE_INNER_FRAME& f = v.pic->frame;
  const lfi::RowStretch r = lfi::CtuRowStretch(v, x, y);
  const int parity = (y >> v.ctb_log2) & 1;
  for (int p = 0; p < 3; ++p) {
    const size_t n = static_cast<size_t>(r.end[p] - r.begin[p]);
    uint8_t* own = f.planes[p] + r.line[p] * f.strides[p] + r.begin[p];
    memcpy(local->deblock_lines[parity][p] + r.begin[p], own, n);
    memcpy(own, local->deblock_temp[p], n);
  }
}

int32_t vc1_filter_ctu_in_row(FrameContext* c,
                              LocalContext* local,
                              uint32_t rx,
                              uint32_t ry) {
  lfi::PictureView v;
  if (!lfi::MakePictureView(c, &v))
    return 1;
  const int32_t x = static_cast<int32_t>(rx << v.ctb_log2);
  const int32_t y = static_cast<int32_t>(ry << v.ctb_log2);
  const bool last = rx + 1 == v.ctb_cols;
  // Every CTB goes through both filters, which leave CTBs whose slice
  // disables them unchanged (as `vc1_filter_ctb_rows`).
  load_deblocked_row_above(c, local, x, y);
  lfi::deblock_ctu_vertical_edges(v, rx, ry);
  store_deblocked_bottom_row(c, local, x, y);
  if (rx > 0)
    lfi::deblock_ctu_horizontal_edges(v, rx - 1, ry);
  if (last)
    lfi::deblock_ctu_horizontal_edges(v, rx, ry);
  if (!v.sps->sample_adaptive_offset_enabled_flag)
    return 0;
  auto offset = [&](uint32_t ox) {
    sao_filter_ctb_slot(c, static_cast<int32_t>(ox << v.ctb_log2), y,
                        local->sao_slot);
  };
  if (rx > 1)
    offset(rx - 2);
  if (last) {
    if (rx > 0)
      offset(rx - 1);
    offset(rx);
  }
  return 0;
}

int32_t vc1_filter_row_in_line_buffers(FrameContext* c, uint32_t ry) {
  lfi::PictureView v;
  if (!lfi::MakePictureView(c, &v))
    return 1;
  INTERFACE_INNER_FRAME& f = v.pic->frame;
  if (ry > 0) {
    // The row filter left the row above's last row filtered in the
    // picture, where the loads of this row expect it in its line buffer.
    const int y = static_cast<int>(ry << v.ctb_log2);
    for (int p = 0; p < 3; ++p) {
      const int line = (p ? y >> 1 : y) - 1;
      memcpy(c->local.deblock_lines[(ry - 1) & 1][p],
             f.planes[p] + line * f.strides[p],
             static_cast<size_t>(p ? v.w >> 1 : v.w));
    }
  }
  for (uint32_t rx = 0; rx < v.ctb_cols; ++rx)
    if (vc1_filter_ctu_in_row(c, &c->local, rx, ry))
      return 1;
  c->filtered_rows = static_cast<int32_t>(ry + 1);
  vexovc1_frame_progress_set(v.pic, 0, v.pic->progress_columns,
                             static_cast<int32_t>((ry + 1) << v.ctb_log2) - 5,
                             1);
  return 0;
}

void vc1_hand_over_filtered_rows(FrameContext* c, uint32_t rows) {
  lfi::PictureView v;
  if (!rows || !lfi::MakePictureView(c, &v))
    return;
  INTERFACE_INNER_FRAME& f = v.pic->frame;
  const int parity = static_cast<int>((rows - 1) & 1);
  const int y = static_cast<int>(rows << v.ctb_log2);
  for (int p = 0; p < 3; ++p) {
    const int line = (p ? y >> 1 : y) - 1;
    memcpy(f.planes[p] + line * f.strides[p], c->local.deblock_lines[parity][p],
           static_cast<size_t>(p ? v.w >> 1 : v.w));
  }
  c->filtered_rows = static_cast<int32_t>(rows);
  vexovc1_frame_progress_set(v.pic, 0, v.pic->progress_columns, y - 5, 1);
}

int32_t vc1_filter_ctb_rows(FrameContext* c, uint32_t rows_done) {
  if (c->filtered_rows < 0)
    return 0;
  lfi::PictureView v;
  if (!lfi::MakePictureView(c, &v))
    return 1;
  // 8x8 CTBs and tiles: the picture is filtered whole at its end.
  if (v.ctb_log2 < 4 || v.pps->tiles_enabled_flag) {
    c->filtered_rows = -1;
    return 0;
  }
  // Intra prediction of a row reads the unfiltered last line of the row
  // above: a row is filtered once the row below it is decoded too.
  const uint32_t rows = v.sps->pic_height_in_ctbs_y;
  const uint32_t end = rows_done >= rows ? rows : rows_done - (rows_done > 0);
  const uint32_t first = static_cast<uint32_t>(c->filtered_rows);
  if (end <= first)
    return 0;
  // Rows are filtered before later slices are known: every CTB goes
  // through both filters, which leave CTBs whose slice disables them (or
  // whose offsets are off) unchanged.
  const bool any_sao = v.sps->sample_adaptive_offset_enabled_flag != 0;
  if (any_sao && vexovc1_sao_ctb_buffers_init(c))
    return 1;
  lfi::FilterCtbRows(v, true, any_sao, first, end);
  c->filtered_rows = static_cast<int32_t>(end);
  // The filters of the next row still change the last 4 luma rows (2
  // chroma rows) of this one; the last row completes with the picture.
  if (end < rows)
    vexovc1_frame_progress_set(v.pic, 0, v.pic->progress_columns,
                               static_cast<int32_t>(end << v.ctb_log2) - 5, 1);
  return 0;
}

int32_t vc1_finish_picture(FrameContext* c) {
  lfi::PictureView v;
  if (!lfi::MakePictureView(c, &v))
    return 1;
  if (c->filtered_rows >= 0 && v.ctb_log2 >= 4 && !v.pps->tiles_enabled_flag)
    return vc1_filter_ctb_rows(c, v.sps->pic_height_in_ctbs_y);
  bool deblock = false;
  for (int32_t i = 0; i < c->slice_count; ++i)
    deblock |= !c->slices[i].deblock_disabled;
  const uint32_t cols = v.ctb_cols, rows = v.sps->pic_height_in_ctbs_y;
  const SaoParams* sao = reinterpret_cast<const SaoParams*>(c->sao_param);
  bool any_sao = false;
  for (uint32_t i = 0; i < cols * rows && !any_sao; ++i)
    any_sao = sao[i].type_idx[0] || sao[i].type_idx[1] || sao[i].type_idx[2];
  if (any_sao && vexovc1_sao_ctb_buffers_init(c))
    return 1;
  if (v.ctb_log2 < 4) {
    // 8x8 CTBs split the 16-line chroma deblocking calls: the whole
    // picture is deblocked first, then offset CTB by CTB.
    if (deblock) {
      lfi::Deblock(v, true, 0, 0, v.w, v.h);
      lfi::Deblock(v, false, 0, 0, v.w, v.h);
    }
    for (uint32_t ry = 0; ry < rows && any_sao; ++ry)
      for (uint32_t rx = 0; rx < cols; ++rx)
        sao_filter_ctb(c, static_cast<int32_t>(rx << v.ctb_log2),
                       static_cast<int32_t>(ry << v.ctb_log2));
    return 0;
  }
  lfi::FilterCtbRows(v, deblock, any_sao, 0, rows);
  return 0;
}

}  // namespace vexovc1
