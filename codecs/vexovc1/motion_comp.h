// Motion-compensated prediction of one colour component of a prediction
// block, composed from the slot kernels of the main kernel table.
#ifndef CODECS_VEXOVC1_MOTION_COMP_H_
#define CODECS_VEXOVC1_MOTION_COMP_H_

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

// Predicts the w x h block (w, h at most 64) at `dst` from one or two
// references (refs[0] list 0 when both are used). `c_idx` is the colour
// component (0 luma; 1, 2 chroma). References whose filter footprint leaves
// the plane are read from a copy with the edge samples repeated.
void motion_comp(const MainKernelTable& k,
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

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_MOTION_COMP_H_
