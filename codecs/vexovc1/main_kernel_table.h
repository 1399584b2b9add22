// The pixel kernels of a decoding context, reached through a record of
// function pointers filled once per picture. This build fills every entry
// with the portable form; the record keeps the slot order the callers index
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

struct MainKernelTable {
  TransquantBypassAddFn transquant_bypass_add;
  Idst4x4AddFn idst4x4_add;
  TransformSkipAddFn transform_skip_add[4];  // slots 0-3
  IdctAddFn idct_add[4];                     // slots 4-7
  IdctDcAddFn idct_dc_add[4];                // slots 8-11
};

// Fills `table` for bit depth 8; any other depth leaves it unchanged.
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
