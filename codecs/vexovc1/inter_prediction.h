// Inter sample prediction kernels (H.265 8.5.3.3): fractional-sample
// interpolation of luma (8-tap) and chroma (4-tap) to 14-bit intermediate
// samples, and the default and explicitly weighted sample prediction that
// turns one or two intermediate blocks into 8-bit samples.
#ifndef CODECS_VEXOVC1_INTER_PREDICTION_H_
#define CODECS_VEXOVC1_INTER_PREDICTION_H_

#include <cstdint>

#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {

// Fractional-sample interpolation of a w x h block to intermediate samples
// (64 per row). `src` points at the block's integer position and holds the
// filter margins around it; fx and fy are the fractions (quarter samples
// for luma, eighth samples for chroma).
using InterpolateFn = void (*)(int16_t* dst,
                               const uint8_t* src,
                               int32_t src_stride,
                               int32_t w,
                               int32_t h,
                               int32_t fx,
                               int32_t fy);

// Largest prediction block side and the row length of intermediate blocks.
constexpr int kInterMaxBlock = 64;

// Interpolates a w x h block whose integer position in the reference plane
// (width x height samples, row stride `stride`) is (x, y) and whose
// fraction is (fx, fy) in 1/4 (luma, taps 8) or 1/8 (chroma, taps 4)
// samples, with `kernel` (an interpolation entry of the kernel table).
// Positions outside the plane repeat its edge samples. Output:
// intermediate samples, kInterMaxBlock per row; vector kernels may write
// up to the end of each 64-sample row.
void inter_interpolate(InterpolateFn kernel,
                       int16_t* dst,
                       const uint8_t* plane,
                       int32_t stride,
                       int32_t width,
                       int32_t height,
                       int32_t x,
                       int32_t y,
                       int32_t w,
                       int32_t h,
                       int32_t fx,
                       int32_t fy,
                       bool luma);

// The interpolation kernels: portable and AVX2 forms (same samples). The
// AVX2 forms read up to 16 samples past a row's filter footprint, which
// the picture margins and the edge-extension copy leave room for.
void luma_interpolate_c(int16_t* dst,
                        const uint8_t* src,
                        int32_t src_stride,
                        int32_t w,
                        int32_t h,
                        int32_t fx,
                        int32_t fy);
void chroma_interpolate_c(int16_t* dst,
                          const uint8_t* src,
                          int32_t src_stride,
                          int32_t w,
                          int32_t h,
                          int32_t fx,
                          int32_t fy);
void luma_interpolate_avx2(int16_t* dst,
                           const uint8_t* src,
                           int32_t src_stride,
                           int32_t w,
                           int32_t h,
                           int32_t fx,
                           int32_t fy);
void chroma_interpolate_avx2(int16_t* dst,
                             const uint8_t* src,
                             int32_t src_stride,
                             int32_t w,
                             int32_t h,
                             int32_t fx,
                             int32_t fy);

// Default weighted prediction of one or two lists (src1 null for one).
void inter_put_unweighted(uint8_t* dst,
                          int32_t stride,
                          const int16_t* src0,
                          const int16_t* src1,
                          int32_t w,
                          int32_t h);

// Explicit weighted prediction; log2_denom is the slice's denominator for
// the component, weights and offsets those of the used list entries.
void inter_put_weighted(uint8_t* dst,
                        int32_t stride,
                        const int16_t* src0,
                        const int16_t* src1,
                        int32_t w,
                        int32_t h,
                        int32_t log2_denom,
                        int32_t w0,
                        int32_t o0,
                        int32_t w1,
                        int32_t o1);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_INTER_PREDICTION_H_
