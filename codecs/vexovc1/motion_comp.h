// Motion-compensated prediction of one colour component of a prediction
// block, composed from the slot kernels of the main kernel table.
#ifndef CODECS_VEXOVC1_MOTION_COMP_H_
#define CODECS_VEXOVC1_MOTION_COMP_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {

// One reference of the block: its plane (plane_w x plane_h samples, row
// stride `stride`), the block's whole-sample position (ix, iy) in it, the
// fractions (quarter samples for luma, eighth samples for chroma) and, for
// explicit weighting, the entry's weight and offset.
struct McReference {
  const uint8_t* plane;
  int32_t stride;
  int32_t ix;
  int32_t iy;
  int32_t fx;
  int32_t fy;
  int32_t weight;
  int32_t offset;
};

// Copies the block_w x block_h block whose top-left sample is (x, y) of a
// plane_w x plane_h plane into `buffer` (row stride 72): samples outside
// the plane take the value of the nearest plane sample of their row and
// column.
void emulate_edge_block(uint8_t* buffer,
                        const uint8_t* plane,
                        int32_t stride,
                        int32_t x,
                        int32_t y,
                        int32_t block_w,
                        int32_t block_h,
                        int32_t plane_w,
                        int32_t plane_h);

// motion_comp for every case: explicit weights, two-dimensional luma
// filters, luma bi-prediction through an intermediate block, references
// whose filter footprint leaves the plane (read from a copy with the edge
// samples repeated).
void motion_comp_general(const MainKernelTable& k,
                         int c_idx,
                         uint8_t* dst,
                         int32_t dst_stride,
                         int32_t plane_w,
                         int32_t plane_h,
                         const McReference* refs,
                         int count,
                         int32_t w,
                         int32_t h,
                         bool weighted,
                         int32_t log2_denom);

namespace motion_comp_internal {

// Whether the filter footprint of the w x h block of `r` lies inside the
// plane: `before` samples ahead of the block and `after` after it in each
// direction whose fraction is not 0 (a whole-sample direction reads only
// the block's own columns or rows).
inline bool Inside(const McReference& r,
                   int32_t plane_w,
                   int32_t plane_h,
                   int32_t w,
                   int32_t h,
                   int before,
                   int after) {
  const int bx = r.fx ? before : 0, by = r.fy ? before : 0;
  const int ax = r.fx ? after : 0, ay = r.fy ? after : 0;
  return r.ix >= bx && r.iy >= by && r.ix + w + ax <= plane_w &&
         r.iy + h + ay <= plane_h;
}

inline const uint8_t* At(const McReference& r) {
  return r.plane + static_cast<ptrdiff_t>(r.iy) * r.stride + r.ix;
}

}  // namespace motion_comp_internal

// Predicts the w x h block (w, h at most 64) at `dst` from one or two
// references (refs[0] list 0 when both are used). `c_idx` is the colour
// component (0 luma; 1, 2 chroma). References whose filter footprint leaves
// the plane are read from a copy with the edge samples repeated.
__attribute__((always_inline)) inline void motion_comp(const MainKernelTable& k,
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
  // Default weighting of references inside the plane, where the kernels
  // read the plane directly and need no intermediate block: one reference
  // (luma without a two-dimensional filter), two whole-sample luma
  // references, and chroma.
  if (!weighted) {
    const McReference& r0 = refs[0];
    if (c_idx == 0) {
      if (count == 1) {
        if (!(r0.fx && r0.fy) &&
            motion_comp_internal::Inside(r0, plane_w, plane_h, w, h, 3, 4)) {
          const uint8_t* s = motion_comp_internal::At(r0);
          if (r0.fx)
            k.uni_luma_h[r0.fx - 1](dst, ds, s, r0.stride, w, h);
          else if (r0.fy)
            k.uni_luma_v[r0.fy - 1](dst, ds, s, r0.stride, w, h);
          else
            k.uni_copy(dst, ds, s, r0.stride, w, h);
          return;
        }
      } else {
        const McReference& r1 = refs[1];
        if (!(r0.fx | r0.fy | r1.fx | r1.fy) && r0.ix >= 0 && r0.iy >= 0 &&
            r0.ix + w <= plane_w && r0.iy + h <= plane_h && r1.ix >= 0 &&
            r1.iy >= 0 && r1.ix + w <= plane_w && r1.iy + h <= plane_h) {
          k.bi_average_copy(dst, ds, motion_comp_internal::At(r0), r0.stride,
                            motion_comp_internal::At(r1), r1.stride, w, h);
          return;
        }
      }
    } else if (count == 1) {
      if (motion_comp_internal::Inside(r0, plane_w, plane_h, w, h, 1, 2)) {
        const uint8_t* s = motion_comp_internal::At(r0);
        if (!r0.fx && !r0.fy)
          k.uni_copy(dst, ds, s, r0.stride, w, h);
        else if (!r0.fy)
          k.uni_chroma_h(dst, ds, s, r0.stride, w, h, r0.fx);
        else if (!r0.fx)
          k.uni_chroma_v(dst, ds, s, r0.stride, w, h, r0.fy);
        else
          k.uni_chroma_hv(dst, ds, s, r0.stride, w, h, r0.fx, r0.fy);
        return;
      }
    } else {
      const McReference& r1 = refs[1];
      if (motion_comp_internal::Inside(r0, plane_w, plane_h, w, h, 1, 2) &&
          motion_comp_internal::Inside(r1, plane_w, plane_h, w, h, 1, 2)) {
        // Two-reference kernels indexed by the classes of A (the higher)
        // and B: row 0 = slot 48, row 1 = 49, 52, row 2 = 50, 53, 54,
        // row 3 = 51, 55, 56, 57.
        static const int8_t kSlot[4][4] = {
            {0, -1, -1, -1}, {1, 4, -1, -1}, {2, 5, 6, -1}, {3, 7, 8, 9}};
        const int class0 = (r0.fx > 0) + 2 * (r0.fy > 0);
        const int class1 = (r1.fx > 0) + 2 * (r1.fy > 0);
        const McReference& a = class0 >= class1 ? r0 : r1;
        const McReference& b = class0 >= class1 ? r1 : r0;
        k.bi_chroma[kSlot[std::max(class0, class1)][std::min(class0, class1)]](
            dst, ds, motion_comp_internal::At(a), a.stride,
            motion_comp_internal::At(b), b.stride, w, h, a.fx, a.fy, b.fx,
            b.fy);
        return;
      }
    }
  }
  motion_comp_general(k, c_idx, dst, ds, plane_w, plane_h, refs, count, w, h,
                      weighted, d);
}

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_MOTION_COMP_H_
