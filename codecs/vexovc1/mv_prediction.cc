// Motion vector prediction (H.265 8.5.3.2): merge candidates (spatial,
// temporal, combined bi-predictive, zero), AMVP predictors and the
// temporal motion vector of the collocated picture.
#include <cstdlib>

#include "codecs/vexovc1/slice_parser.h"

namespace vexovc1 {
namespace mv_prediction_internal {

inline int ClipPoc(int v) {
  return v < -128 ? -128 : v > 127 ? 127 : v;
}

// Scales a vector by the ratio of two POC distances.
inline int16_t ScaleMv(int mv, int td, int tb) {
  td = ClipPoc(td);
  tb = ClipPoc(tb);
  if (td == 0)
    return static_cast<int16_t>(mv);
  const int tx = (16384 + (std::abs(td) >> 1)) / td;
  int scale = (tb * tx + 32) >> 6;
  scale = scale < -4096 ? -4096 : scale > 4095 ? 4095 : scale;
  const int product = scale * mv;
  int v = product < 0 ? -((-product + 127) >> 8) : ((product + 127) >> 8);
  v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
  return static_cast<int16_t>(v);
}

inline bool SameMotion(const MotionInfo& a, const MotionInfo& b) {
  if (a.pred != b.pred)
    return false;
  for (int l = 0; l < 2; ++l) {
    if (!(a.pred & (1 << l)))
      continue;
    if (a.ref_idx[l] != b.ref_idx[l] || a.mv[l][0] != b.mv[l][0] ||
        a.mv[l][1] != b.mv[l][1])
      return false;
  }
  return true;
}

}  // namespace mv_prediction_internal

namespace mvi = mv_prediction_internal;

bool SliceParser::add_mvp_cand_tpl(const DPB_PICTURE* col,
                                   int x,
                                   int y,
                                   int ref_idx,
                                   int list,
                                   int16_t mv[2]) {
  const int w16 = (w4_ * 4) >> 4;
  // The cell is stored when its CTB row is decoded, before that row's
  // lines are published.
  if (c_->frame_parallel)
    vexovc1_frame_wait_line(const_cast<DPB_PICTURE*>(col), 0, y, 1);
  const BlockGridCell* field =
      reinterpret_cast<const BlockGridCell*>(col->motion_field);
  const BlockGridCell& cell = field[(y >> 4) * w16 + (x >> 4)];
  const uint32_t pred = (cell.info >> kGridListShift) & 3;
  if (!pred)
    return false;
  int list_col;
  if (!(pred & 1))
    list_col = 1;
  else if (!(pred & 2))
    list_col = 0;
  else
    list_col = no_backward_pred_ ? list : h_.collocated_from_l0_flag;
  const int ref_col = block_grid_ref_idx(cell.info, list_col);
  if (ref_col < 0 || ref_col >= 16)
    return false;
  const int l = static_cast<int>(sps_->ctb_log2_size_y);
  const uint32_t ctb =
      static_cast<uint32_t>(y >> l) * sps_->pic_width_in_ctbs_y + (x >> l);
  const int col_ref_poc =
      col->ref_poc_table[ctb * 32 + list_col * 16 + ref_col];
  const int col_ref_lt =
      col->long_term_table[ctb * 32 + list_col * 16 + ref_col];
  const int cur_lt = srec_->ref_long_term[list][ref_idx];
  if (col_ref_lt != cur_lt)
    return false;
  const int col_diff = col->poc - col_ref_poc;
  const int cur_diff = h_.pic_order_cnt_val - srec_->ref_poc[list][ref_idx];
  for (int k = 0; k < 2; ++k) {
    const int v = cell.mv[list_col][k];
    mv[k] = (cur_lt || col_diff == cur_diff || col_diff == 0)
                ? static_cast<int16_t>(v)
                : mvi::ScaleMv(v, col_diff, cur_diff);
  }
  return true;
}

bool SliceParser::TemporalMv(int xpb,
                             int ypb,
                             int w,
                             int h,
                             int ref_idx,
                             int list,
                             int16_t mv[2]) {
  if (!h_.slice_temporal_mvp_enabled_flag)
    return false;
  const int col_list =
      (h_.slice_type == kSliceB && !h_.collocated_from_l0_flag) ? 1 : 0;
  const uint32_t col_idx = h_.collocated_ref_idx;
  if (static_cast<int>(col_idx) >= srec_->num_ref[col_list])
    return false;
  const DPB_PICTURE* col = srec_->refs[col_list][col_idx];
  if (!col || !col->motion_field || col == cur_)
    return false;
  // A collocated picture of another size or CTB layout is never read; the
  // slice fails.
  if (col->frame.width != cur_->frame.width ||
      col->frame.height != cur_->frame.height ||
      col->ctb_log2_size != static_cast<int32_t>(sps_->ctb_log2_size_y)) {
    collocated_error_ = 1;
    return false;
  }
  const int l = static_cast<int>(sps_->ctb_log2_size_y);
  const int xbr = xpb + w, ybr = ypb + h;
  if ((ypb >> l) == (ybr >> l) && ybr < pic_h_ && xbr < pic_w_ &&
      add_mvp_cand_tpl(col, (xbr >> 4) << 4, (ybr >> 4) << 4, ref_idx, list,
                       mv))
    return true;
  const int xc = xpb + (w >> 1), yc = ypb + (h >> 1);
  return add_mvp_cand_tpl(col, (xc >> 4) << 4, (yc >> 4) << 4, ref_idx, list,
                          mv);
}

void SliceParser::kq_vc1_decode_merge_mv(int xcb,
                                         int ycb,
                                         int ncbs,
                                         int xpb,
                                         int ypb,
                                         int w,
                                         int h,
                                         int part_idx,
                                         int merge_idx,
                                         MotionInfo* out) {
  const int orig_w = w, orig_h = h;
  const int par = static_cast<int>(pps_->log2_parallel_merge_level);
  if (par > 2 && ncbs == 8) {
    xpb = xcb;
    ypb = ycb;
    w = ncbs;
    h = ncbs;
    part_idx = 0;
  }
  const int max = h_.max_num_merge_cand;
  MotionInfo list[5];
  int count = 0;
  auto usable = [&](int xn, int yn) {
    if ((xpb >> par) == (xn >> par) && (ypb >> par) == (yn >> par))
      return false;
    return AvailablePb(xcb, ycb, ncbs, xpb, ypb, w, h, part_idx, xn, yn);
  };
  const int pm = part_mode_;
  // Spatial candidates A1, B1, B0, A0, B2; pruning compares with the
  // neighbours' availability, not with whether they were added. A
  // candidate depends only on those before it, so the search ends once
  // the one chosen is in the list.
  auto spatial = [&]() {
    const int xa1 = xpb - 1, ya1 = ypb + h - 1;
    const bool av_a1 =
        usable(xa1, ya1) && !(part_idx == 1 && (pm == 2 || pm == 6 || pm == 7));
    MotionInfo a1 = MotionInfo(), b1 = MotionInfo();
    if (av_a1) {
      a1 = MotionAt(xa1, ya1);
      list[count++] = a1;
      if (count > merge_idx)
        return;
    }
    const int xb1 = xpb + w - 1, yb1 = ypb - 1;
    const bool av_b1 =
        usable(xb1, yb1) && !(part_idx == 1 && (pm == 1 || pm == 4 || pm == 5));
    if (av_b1) {
      b1 = MotionAt(xb1, yb1);
      if (!(av_a1 && mvi::SameMotion(a1, b1))) {
        list[count++] = b1;
        if (count > merge_idx)
          return;
      }
    }
    const int xb0 = xpb + w, yb0 = ypb - 1;
    if (usable(xb0, yb0)) {
      const MotionInfo& b0 = MotionAt(xb0, yb0);
      if (!(av_b1 && mvi::SameMotion(b1, b0))) {
        list[count++] = b0;
        if (count > merge_idx)
          return;
      }
    }
    const int xa0 = xpb - 1, ya0 = ypb + h;
    if (usable(xa0, ya0)) {
      const MotionInfo& a0 = MotionAt(xa0, ya0);
      if (!(av_a1 && mvi::SameMotion(a1, a0))) {
        list[count++] = a0;
        if (count > merge_idx)
          return;
      }
    }
    const int xb2 = xpb - 1, yb2 = ypb - 1;
    if (count < 4 && usable(xb2, yb2)) {
      const MotionInfo& b2 = MotionAt(xb2, yb2);
      if (!(av_a1 && mvi::SameMotion(a1, b2)) &&
          !(av_b1 && mvi::SameMotion(b1, b2)))
        list[count++] = b2;
    }
  };
  spatial();
  if (count > merge_idx) {
    *out = list[merge_idx];
  } else {
    // Temporal candidate.
    if (count < max) {
      MotionInfo col = MotionInfo();
      int16_t mv[2];
      if (TemporalMv(xpb, ypb, w, h, 0, 0, mv)) {
        col.pred |= 1;
        col.mv[0][0] = mv[0];
        col.mv[0][1] = mv[1];
      }
      if (h_.slice_type == kSliceB && TemporalMv(xpb, ypb, w, h, 0, 1, mv)) {
        col.pred |= 2;
        col.mv[1][0] = mv[0];
        col.mv[1][1] = mv[1];
      }
      if (col.pred)
        list[count++] = col;
    }
    // Combined bi-predictive candidates.
    const int orig = count;
    if (h_.slice_type == kSliceB && orig > 1 && orig < max) {
      static const int kL0[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
      static const int kL1[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};
      for (int comb = 0;
           comb < orig * (orig - 1) && count < max && count <= merge_idx;
           ++comb) {
        const MotionInfo& l0 = list[kL0[comb]];
        const MotionInfo& l1 = list[kL1[comb]];
        if (!(l0.pred & 1) || !(l1.pred & 2))
          continue;
        const DPB_PICTURE* p0 = srec_->refs[0][l0.ref_idx[0]];
        const DPB_PICTURE* p1 = srec_->refs[1][l1.ref_idx[1]];
        if (p0 == p1 && l0.mv[0][0] == l1.mv[1][0] &&
            l0.mv[0][1] == l1.mv[1][1])
          continue;
        MotionInfo m = MotionInfo();
        m.pred = 3;
        m.ref_idx[0] = l0.ref_idx[0];
        m.ref_idx[1] = l1.ref_idx[1];
        m.mv[0][0] = l0.mv[0][0];
        m.mv[0][1] = l0.mv[0][1];
        m.mv[1][0] = l1.mv[1][0];
        m.mv[1][1] = l1.mv[1][1];
        list[count++] = m;
      }
    }
    if (count > merge_idx) {
      *out = list[merge_idx];
    } else {
      // Zero candidates.
      const int num_ref = h_.slice_type == kSliceP
                              ? srec_->num_ref[0]
                              : std::min(srec_->num_ref[0], srec_->num_ref[1]);
      const int zero_idx = merge_idx - count;
      const int ref = zero_idx < num_ref ? zero_idx : 0;
      MotionInfo m = MotionInfo();
      m.pred = h_.slice_type == kSliceP ? 1 : 3;
      m.ref_idx[0] = static_cast<int8_t>(ref);
      m.ref_idx[1] = static_cast<int8_t>(h_.slice_type == kSliceP ? 0 : ref);
      *out = m;
    }
  }
  if (out->pred == 3 && orig_w + orig_h == 12)
    out->pred = 1;
  for (int l = 0; l < 2; ++l) {
    if (!(out->pred & (1 << l))) {
      out->ref_idx[l] = -1;
      out->mv[l][0] = out->mv[l][1] = 0;
    }
  }
}

bool SliceParser::add_mvp_cand_spatial(const MotionInfo& m,
                                       int list,
                                       int ref_poc,
                                       int ref_lt,
                                       int16_t out[2]) const {
  const int poc = h_.pic_order_cnt_val;
  for (int pass = 0; pass < 2; ++pass) {
    const int l = pass == 0 ? list : 1 - list;
    if (!(m.pred & (1 << l)))
      continue;
    const int r = m.ref_idx[l];
    if (srec_->ref_long_term[l][r] != ref_lt)
      continue;
    const int nb_poc = srec_->ref_poc[l][r];
    for (int k = 0; k < 2; ++k)
      out[k] = (ref_lt || nb_poc == ref_poc)
                   ? m.mv[l][k]
                   : mvi::ScaleMv(m.mv[l][k], poc - nb_poc, poc - ref_poc);
    return true;
  }
  return false;
}

void SliceParser::kq_vc1_decode_mvp(int xcb,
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
                                    int16_t mv[2]) {
  const DPB_PICTURE* ref_pic = srec_->refs[list][ref_idx];
  const int ref_poc = srec_->ref_poc[list][ref_idx];
  const int ref_lt = srec_->ref_long_term[list][ref_idx];
  const int other = 1 - list;
  // First pass: a neighbour that uses the same reference picture.
  auto same_pic = [&](const MotionInfo& m, int16_t out[2]) {
    if ((m.pred & (1 << list)) &&
        srec_->refs[list][m.ref_idx[list]] == ref_pic) {
      out[0] = m.mv[list][0];
      out[1] = m.mv[list][1];
      return true;
    }
    if ((m.pred & (1 << other)) &&
        srec_->refs[other][m.ref_idx[other]] == ref_pic) {
      out[0] = m.mv[other][0];
      out[1] = m.mv[other][1];
      return true;
    }
    return false;
  };
  // Second pass: any reference of the same kind, scaled by POC distance.
  auto scaled = [&](const MotionInfo& m, int16_t out[2]) {
    return add_mvp_cand_spatial(m, list, ref_poc, ref_lt, out);
  };
  const int xa[2] = {xpb - 1, xpb - 1};
  const int ya[2] = {ypb + h, ypb + h - 1};
  bool av_a[2];
  for (int k = 0; k < 2; ++k)
    av_a[k] =
        AvailablePb(xcb, ycb, ncbs, xpb, ypb, w, h, part_idx, xa[k], ya[k]);
  const bool is_scaled = av_a[0] || av_a[1];
  int16_t mva[2] = {0, 0}, mvb[2] = {0, 0};
  bool have_a = false, have_b = false;
  for (int k = 0; k < 2 && !have_a; ++k)
    if (av_a[k])
      have_a = same_pic(MotionAt(xa[k], ya[k]), mva);
  for (int k = 0; k < 2 && !have_a; ++k)
    if (av_a[k])
      have_a = scaled(MotionAt(xa[k], ya[k]), mva);
  const int xb[3] = {xpb + w, xpb + w - 1, xpb - 1};
  const int yb[3] = {ypb - 1, ypb - 1, ypb - 1};
  bool av_b[3];
  for (int k = 0; k < 3; ++k)
    av_b[k] =
        AvailablePb(xcb, ycb, ncbs, xpb, ypb, w, h, part_idx, xb[k], yb[k]);
  for (int k = 0; k < 3 && !have_b; ++k)
    if (av_b[k])
      have_b = same_pic(MotionAt(xb[k], yb[k]), mvb);
  if (!is_scaled && have_b) {
    have_a = true;
    mva[0] = mvb[0];
    mva[1] = mvb[1];
  }
  if (!is_scaled) {
    have_b = false;
    for (int k = 0; k < 3 && !have_b; ++k)
      if (av_b[k])
        have_b = scaled(MotionAt(xb[k], yb[k]), mvb);
  }
  int16_t cand[3][2];
  int count = 0;
  if (have_a) {
    cand[count][0] = mva[0];
    cand[count][1] = mva[1];
    ++count;
  }
  if (have_b && !(have_a && mva[0] == mvb[0] && mva[1] == mvb[1])) {
    cand[count][0] = mvb[0];
    cand[count][1] = mvb[1];
    ++count;
  }
  if (count < 2) {
    int16_t col[2];
    if (TemporalMv(xpb, ypb, w, h, ref_idx, list, col)) {
      cand[count][0] = col[0];
      cand[count][1] = col[1];
      ++count;
    }
  }
  while (count < 2) {
    cand[count][0] = cand[count][1] = 0;
    ++count;
  }
  mv[0] = cand[mvp_flag][0];
  mv[1] = cand[mvp_flag][1];
}

}  // namespace vexovc1
