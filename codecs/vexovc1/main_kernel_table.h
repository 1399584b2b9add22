// The pixel kernels of a decoding context, reached through a record of
// function pointers filled once per picture: the portable forms, and AVX2
// forms of the interpolation where the processor has them (identical
// samples). The record keeps the slot order the callers index
// arithmetically (a kernel of block size 2^k at base + k - 2).
#ifndef CODECS_VEXOVC1_MAIN_KERNEL_TABLE_H_
#define CODECS_VEXOVC1_MAIN_KERNEL_TABLE_H_

#include <cstdint>

namespace vexovc1 {

using TransquantBypassAddFn = void (*)(uint8_t* dst,
                                       int32_t stride,
                                       int16_t* coeffs,
                                       int32_t n);
using Idst4x4AddFn = void (*)(uint8_t* dst,
                              int32_t stride,
                              int16_t* coeffs,
                              int16_t* scratch);
using TransformSkipAddFn = void (*)(uint8_t* dst,
                                    int32_t stride,
                                    int16_t* coeffs);
using IdctAddFn = void (*)(uint8_t* dst,
                           int32_t stride,
                           int16_t* coeffs,
                           int32_t width,
                           int32_t height,
                           int16_t* scratch);
using IdctDcAddFn = void (*)(uint8_t* dst, int32_t stride, int16_t* coeffs);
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

struct MainKernelTable {
  TransquantBypassAddFn transquant_bypass_add;
  Idst4x4AddFn idst4x4_add;
  TransformSkipAddFn transform_skip_add[4];  // slots 0-3
  IdctAddFn idct_add[4];                     // slots 4-7
  IdctDcAddFn idct_dc_add[4];                // slots 8-11
  InterpolateFn luma_interpolate;
  InterpolateFn chroma_interpolate;
};

// Test switch: with `force` set, later table fills install the portable
// forms whatever the processor offers. Process-wide.
void main_kernel_table_force_portable(bool force);
bool main_kernel_table_portable_forced();

// Fills `table` for bit depth 8, with the AVX2 forms where the processor
// offers them (`cpu_has_avx2`); any other depth leaves it unchanged.
void main_kernel_table_init(MainKernelTable* table, int32_t bit_depth);

// The portable kernels, also used by the tests.
void transquant_bypass_add(uint8_t* dst,
                           int32_t stride,
                           int16_t* coeffs,
                           int32_t n);
void idst4x4_add(uint8_t* dst,
                 int32_t stride,
                 int16_t* coeffs,
                 int16_t* scratch);
void transform_skip_add_4x4(uint8_t* dst, int32_t stride, int16_t* coeffs);
void transform_skip_add_8x8(uint8_t* dst, int32_t stride, int16_t* coeffs);
void transform_skip_add_16x16(uint8_t* dst, int32_t stride, int16_t* coeffs);
void transform_skip_add_32x32(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_add_4x4(uint8_t* dst,
                  int32_t stride,
                  int16_t* coeffs,
                  int32_t width,
                  int32_t height,
                  int16_t* scratch);
void idct_add_8x8(uint8_t* dst,
                  int32_t stride,
                  int16_t* coeffs,
                  int32_t width,
                  int32_t height,
                  int16_t* scratch);
void idct_add_16x16(uint8_t* dst,
                    int32_t stride,
                    int16_t* coeffs,
                    int32_t width,
                    int32_t height,
                    int16_t* scratch);
void idct_add_32x32(uint8_t* dst,
                    int32_t stride,
                    int16_t* coeffs,
                    int32_t width,
                    int32_t height,
                    int16_t* scratch);
void idct_dc_add_4x4(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_8x8(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_16x16(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_32x32(uint8_t* dst, int32_t stride, int16_t* coeffs);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_MAIN_KERNEL_TABLE_H_
