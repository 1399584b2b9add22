#include "codecs/vexovc1/motion_comp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {
namespace motion_comp_internal {

// Row length of the edge-extended copies and of the intermediate blocks.
constexpr int kCopyStride = 72;
constexpr int kTmpStride = 64;

// The block's top-left sample in the plane, or in `copy` when the filter
// footprint (before samples ahead of the block, taps - 1 more after it, in
// the directions whose fraction is not 0: a whole-sample direction reads
// only the block's own columns or rows) leaves the plane. The copy always
// holds the whole footprint of both directions.
const uint8_t* Source(const McReference& r,
                      int32_t plane_w,
                      int32_t plane_h,
                      int32_t w,
                      int32_t h,
                      bool luma,
                      uint8_t* copy,
                      int32_t* stride) {
  const int taps = luma ? 8 : 4;
  const int before = luma ? 3 : 1;
  const int bx = r.fx ? before : 0, by = r.fy ? before : 0;
  const int rx = r.ix - bx, ry = r.iy - by;
  if (rx >= 0 && ry >= 0 && rx + w + (r.fx ? taps - 1 : 0) <= plane_w &&
      ry + h + (r.fy ? taps - 1 : 0) <= plane_h) {
    *stride = r.stride;
    return r.plane + r.iy * r.stride + r.ix;
  }
  const int sw = w + taps - 1, sh = h + taps - 1;
  const int x0 = r.ix - before, y0 = r.iy - before;
  emulate_edge_block(copy, r.plane, r.stride, x0, y0, sw, sh, plane_w, plane_h);
  *stride = kCopyStride;
  return copy + before * kCopyStride + before;
}

}  // namespace motion_comp_internal

namespace mcc = motion_comp_internal;

void emulate_edge_block(uint8_t* buffer,
                        const uint8_t* plane,
                        int32_t stride,
                        int32_t x,
                        int32_t y,
                        int32_t block_w,
                        int32_t block_h,
                        int32_t plane_w,
                        int32_t plane_h) {
  // Per row: the samples inside the plane as one copy, the columns left and
  // right of it filled with the first and last sample of the row; rows
  // above and below the plane repeat the nearest row of the plane. The same
  // samples as clamping every coordinate on its own.
  const int inside_begin = std::min(std::max(-x, 0), block_w);
  const int inside_end = std::max(std::min(plane_w - x, block_w), inside_begin);
  for (int row = 0; row < block_h; ++row) {
    uint8_t* out = buffer + row * mcc::kCopyStride;
    const int yy = y + row;
    if (row > 0 && (yy <= 0 || yy >= plane_h)) {
      // Clamped to the same plane row as the row before.
      memcpy(out, out - mcc::kCopyStride, static_cast<size_t>(block_w));
      continue;
    }
    const uint8_t* line =
        plane +
        static_cast<ptrdiff_t>(std::min(std::max(yy, 0), plane_h - 1)) * stride;
    if (inside_begin > 0)
      memset(out, line[0], static_cast<size_t>(inside_begin));
    if (inside_end > inside_begin)
      memcpy(out + inside_begin, line + x + inside_begin,
             static_cast<size_t>(inside_end - inside_begin));
    if (inside_end < block_w)
      memset(out + inside_end, line[plane_w - 1],
             static_cast<size_t>(block_w - inside_end));
  }
}

__attribute__((noinline)) void motion_comp_general(const MainKernelTable& k,
                                                   int c_idx,
                                                   uint8_t* dst,
                                                   int32_t ds,
                                                   int32_t plane_w,
                                                   int32_t plane_h,
                                                   const McReference* refs,
                                                   int count,
                                                   int32_t w,
                                                   int32_t h,
                                                   bool weighted,
                                                   int32_t d) {
  const bool luma = c_idx == 0;
  // Padded for the vector kernels' reads past the last row's footprint.
  uint8_t copy[2][(64 + 7) * mcc::kCopyStride + 32];
  // tmp: first stage of two-dimensional filtering (h + 7 or h + 3 rows);
  // pred0: the list-0 prediction of a bi-predicted block.
  alignas(32) int16_t tmp[(64 + 7) * mcc::kTmpStride];
  alignas(32) int16_t pred0[64 * mcc::kTmpStride];
  const uint8_t* src[2];
  int32_t ss[2];
  for (int i = 0; i < count; ++i)
    src[i] =
        mcc::Source(refs[i], plane_w, plane_h, w, h, luma, copy[i], &ss[i]);
  constexpr int T = mcc::kTmpStride;
  const int32_t fx0 = refs[0].fx, fy0 = refs[0].fy;
  if (luma) {
    // First horizontal stage of reference i over h + 7 rows into tmp;
    // the second stage reads from tmp + 3 rows.
    auto first_stage = [&](int i) {
      k.luma_h_to_intermediate[refs[i].fx - 1](tmp, T, src[i] - 3 * ss[i],
                                               ss[i], w, h + 7);
    };
    const int16_t* mid = tmp + 3 * T;
    if (count == 1) {
      const McReference& r = refs[0];
      if (!weighted) {
        if (!fx0 && !fy0)
          k.uni_copy(dst, ds, src[0], ss[0], w, h);
        else if (!fy0)
          k.uni_luma_h[fx0 - 1](dst, ds, src[0], ss[0], w, h);
        else if (!fx0)
          k.uni_luma_v[fy0 - 1](dst, ds, src[0], ss[0], w, h);
        else {
          first_stage(0);
          k.uni_luma_hv[fy0 - 1](dst, ds, mid, T, w, h);
        }
        return;
      }
      if (!fx0 && !fy0)
        k.weighted_uni_copy(dst, ds, src[0], ss[0], w, h, r.weight, r.offset,
                            d);
      else if (!fy0)
        k.weighted_uni_luma_h[fx0 - 1](dst, ds, src[0], ss[0], w, h, r.weight,
                                       r.offset, d);
      else if (!fx0)
        k.weighted_uni_luma_v[fy0 - 1](dst, ds, src[0], ss[0], w, h, r.weight,
                                       r.offset, d);
      else {
        first_stage(0);
        k.weighted_uni_luma_hv[fy0 - 1](dst, ds, mid, T, w, h, r.weight,
                                        r.offset, d);
      }
      return;
    }
    const int32_t fx1 = refs[1].fx, fy1 = refs[1].fy;
    if (!weighted && !fx0 && !fy0 && !fx1 && !fy1) {
      k.bi_average_copy(dst, ds, src[0], ss[0], src[1], ss[1], w, h);
      return;
    }
    if (!fx0 && !fy0)
      k.copy_to_intermediate(pred0, T, src[0], ss[0], w, h);
    else if (!fy0)
      k.luma_h_to_intermediate[fx0 - 1](pred0, T, src[0], ss[0], w, h);
    else if (!fx0)
      k.luma_v_to_intermediate[fy0 - 1](pred0, T, src[0], ss[0], w, h);
    else {
      first_stage(0);
      k.luma_hv_to_intermediate[fy0 - 1](pred0, T, mid, T, w, h);
    }
    if (!weighted) {
      if (!fx1 && !fy1)
        k.bi_copy(dst, ds, src[1], ss[1], pred0, T, w, h);
      else if (!fy1)
        k.bi_luma_h[fx1 - 1](dst, ds, src[1], ss[1], pred0, T, w, h);
      else if (!fx1)
        k.bi_luma_v[fy1 - 1](dst, ds, src[1], ss[1], pred0, T, w, h);
      else {
        first_stage(1);
        k.luma_hv_bi[fy1 - 1](dst, ds, mid, T, pred0, T, w, h);
      }
      return;
    }
    const int32_t w0 = refs[0].weight, o0 = refs[0].offset;
    const int32_t w1 = refs[1].weight, o1 = refs[1].offset;
    if (!fx1 && !fy1)
      k.weighted_bi_copy(dst, ds, src[1], ss[1], pred0, T, w, h, w0, o0, w1, o1,
                         d);
    else if (!fy1)
      k.weighted_bi_luma_h(dst, ds, src[1], ss[1], pred0, T, w, h, w0, o0, w1,
                           o1, d, luma_filter_coeffs[fx1 - 1]);
    else if (!fx1)
      k.weighted_bi_luma_v(dst, ds, src[1], ss[1], pred0, T, w, h, w0, o0, w1,
                           o1, d, luma_filter_coeffs[fy1 - 1]);
    else {
      first_stage(1);
      k.weighted_bi_luma_hv(dst, ds, mid, T, pred0, T, w, h, w0, o0, w1, o1, d,
                            luma_filter_coeffs[fy1 - 1]);
    }
    return;
  }

  // Chroma.
  if (count == 1) {
    const McReference& r = refs[0];
    if (!weighted) {
      if (!fx0 && !fy0)
        k.uni_copy(dst, ds, src[0], ss[0], w, h);
      else if (!fy0)
        k.uni_chroma_h(dst, ds, src[0], ss[0], w, h, fx0);
      else if (!fx0)
        k.uni_chroma_v(dst, ds, src[0], ss[0], w, h, fy0);
      else
        k.uni_chroma_hv(dst, ds, src[0], ss[0], w, h, fx0, fy0);
      return;
    }
    if (!fx0 && !fy0)
      k.weighted_uni_copy(dst, ds, src[0], ss[0], w, h, r.weight, r.offset, d);
    else if (!fy0)
      k.weighted_uni_chroma_h(dst, ds, src[0], ss[0], w, h, fx0, r.weight,
                              r.offset, d);
    else if (!fx0)
      k.weighted_uni_chroma_v(dst, ds, src[0], ss[0], w, h, fy0, r.weight,
                              r.offset, d);
    else
      k.weighted_uni_chroma_hv(dst, ds, src[0], ss[0], w, h, fx0, fy0, r.weight,
                               r.offset, d);
    return;
  }
  const int32_t fx1 = refs[1].fx, fy1 = refs[1].fy;
  if (!weighted) {
    // Two-reference kernels indexed by the classes of A (the higher) and
    // B: row 0 = slot 48, row 1 = 49, 52, row 2 = 50, 53, 54, row 3 = 51,
    // 55, 56, 57.
    static const int kSlot[4][4] = {
        {0, -1, -1, -1}, {1, 4, -1, -1}, {2, 5, 6, -1}, {3, 7, 8, 9}};
    const int class0 = (fx0 > 0) + 2 * (fy0 > 0);
    const int class1 = (fx1 > 0) + 2 * (fy1 > 0);
    const int a = class0 >= class1 ? 0 : 1, b = 1 - a;
    k.bi_chroma[kSlot[a == 0 ? class0 : class1][a == 0 ? class1 : class0]](
        dst, ds, src[a], ss[a], src[b], ss[b], w, h, refs[a].fx, refs[a].fy,
        refs[b].fx, refs[b].fy);
    return;
  }
  const int16_t* mid = tmp + T;
  if (!fx0 && !fy0)
    k.copy_to_intermediate(pred0, T, src[0], ss[0], w, h);
  else if (!fy0)
    k.chroma_h_to_intermediate(pred0, T, src[0], ss[0], w, h,
                               chroma_filter_coeffs[fx0 - 1]);
  else if (!fx0)
    k.chroma_v_to_intermediate(pred0, T, src[0], ss[0], w, h,
                               chroma_filter_coeffs[fy0 - 1]);
  else {
    k.chroma_h_to_intermediate(tmp, T, src[0] - ss[0], ss[0], w, h + 3,
                               chroma_filter_coeffs[fx0 - 1]);
    k.chroma_hv_to_intermediate(pred0, T, mid, T, w, h,
                                chroma_filter_coeffs[fy0 - 1]);
  }
  const int32_t w0 = refs[0].weight, o0 = refs[0].offset;
  const int32_t w1 = refs[1].weight, o1 = refs[1].offset;
  const int cc = c_idx - 1;
  if (!fx1 && !fy1)
    k.weighted_bi_copy(dst, ds, src[1], ss[1], pred0, T, w, h, w0, o0, w1, o1,
                       d);
  else if (!fy1)
    k.weighted_bi_chroma_h[cc](dst, ds, src[1], ss[1], pred0, T, w, h, w0, o0,
                               w1, o1, d, chroma_filter_coeffs[fx1 - 1]);
  else if (!fx1)
    k.weighted_bi_chroma_v[cc](dst, ds, src[1], ss[1], pred0, T, w, h, w0, o0,
                               w1, o1, d, chroma_filter_coeffs[fy1 - 1]);
  else {
    k.chroma_h_to_intermediate(tmp, T, src[1] - ss[1], ss[1], w, h + 3,
                               chroma_filter_coeffs[fx1 - 1]);
    k.weighted_bi_chroma_hv[cc](dst, ds, mid, T, pred0, T, w, h, w0, o0, w1, o1,
                                d, chroma_filter_coeffs[fy1 - 1]);
  }
}

}  // namespace vexovc1
