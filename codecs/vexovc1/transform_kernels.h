// Vector forms of the residual kernels of `MainKernelTable` (inverse DCT and
// DST, transform skip, transquant bypass, DC-only addition), one SSE4.1 and
// one AVX2 set, and the coefficient tables they share. Every vector form
// gives the samples of its portable form in main_kernel_table.cc; the
// inverse DCTs of 8x8 to 32x32 use the coefficient extents the caller
// passes (every coefficient outside them must be zero) and leave the
// coefficient block unchanged.
#ifndef CODECS_VEXOVC1_TRANSFORM_KERNELS_H_
#define CODECS_VEXOVC1_TRANSFORM_KERNELS_H_

#include <cstdint>

#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {

// Pairs of transform matrix entries packed as (low 16 bits, high 16 bits),
// the operand layout of a 16-bit multiply-add. Index 0-3 of the size
// dimension is the DCT of 4, 8, 16 and 32; `dst_*` is the 4x4 DST.
struct TransformTables {
  // First stage, one output row y < N/2 of the DCT: for each step s of four
  // input rows, the even pair (M[4s][y], M[4s+2][y]) and the odd pair
  // (M[4s+1][y], M[4s+3][y]); rows y and N-1-y are even + odd and even - odd.
  int32_t column_even_odd[4][16][8][2];
  // Second stage, every output column x: the pair (M[2p][x], M[2p+1][x]).
  alignas(32) int32_t row_pairs[4][16][32];
  // 4x4 forms without the even/odd split: first stage (M[0][y], M[1][y])
  // and (M[2][y], M[3][y]); second stage as `row_pairs`.
  int32_t dct4_column_pairs[4][2];
  int32_t dst4_column_pairs[4][2];
  alignas(16) int32_t dst4_row_pairs[2][4];
};

// Built on first use from the standard's matrices; thread-safe.
const TransformTables& transform_tables();

// Replaces the residual entries of `table` (the two named entries and slots
// 0-11) with the SSE4.1 or AVX2 forms. The caller checks the processor.
void transform_kernels_install_sse41(MainKernelTable* table);
void transform_kernels_install_avx2(MainKernelTable* table);

// The vector forms, also used by the tests.
void transquant_bypass_add_sse41(uint8_t* dst,
                                 int32_t stride,
                                 int16_t* coeffs,
                                 int32_t n);
void idst4x4_add_sse41(uint8_t* dst,
                       int32_t stride,
                       int16_t* coeffs,
                       int16_t* scratch);
void transform_skip_add_4x4_sse41(uint8_t* dst,
                                  int32_t stride,
                                  int16_t* coeffs);
void transform_skip_add_8x8_sse41(uint8_t* dst,
                                  int32_t stride,
                                  int16_t* coeffs);
void transform_skip_add_16x16_sse41(uint8_t* dst,
                                    int32_t stride,
                                    int16_t* coeffs);
void transform_skip_add_32x32_sse41(uint8_t* dst,
                                    int32_t stride,
                                    int16_t* coeffs);
void idct_add_4x4_sse41(uint8_t* dst,
                        int32_t stride,
                        int16_t* coeffs,
                        int32_t width,
                        int32_t height,
                        int16_t* scratch);
void idct_add_8x8_sse41(uint8_t* dst,
                        int32_t stride,
                        int16_t* coeffs,
                        int32_t width,
                        int32_t height,
                        int16_t* scratch);
void idct_add_16x16_sse41(uint8_t* dst,
                          int32_t stride,
                          int16_t* coeffs,
                          int32_t width,
                          int32_t height,
                          int16_t* scratch);
void idct_add_32x32_sse41(uint8_t* dst,
                          int32_t stride,
                          int16_t* coeffs,
                          int32_t width,
                          int32_t height,
                          int16_t* scratch);
void idct_dc_add_4x4_sse41(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_8x8_sse41(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_16x16_sse41(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_32x32_sse41(uint8_t* dst, int32_t stride, int16_t* coeffs);

void transquant_bypass_add_avx2(uint8_t* dst,
                                int32_t stride,
                                int16_t* coeffs,
                                int32_t n);
void idst4x4_add_avx2(uint8_t* dst,
                      int32_t stride,
                      int16_t* coeffs,
                      int16_t* scratch);
void transform_skip_add_4x4_avx2(uint8_t* dst, int32_t stride, int16_t* coeffs);
void transform_skip_add_8x8_avx2(uint8_t* dst, int32_t stride, int16_t* coeffs);
void transform_skip_add_16x16_avx2(uint8_t* dst,
                                   int32_t stride,
                                   int16_t* coeffs);
void transform_skip_add_32x32_avx2(uint8_t* dst,
                                   int32_t stride,
                                   int16_t* coeffs);
void idct_add_4x4_avx2(uint8_t* dst,
                       int32_t stride,
                       int16_t* coeffs,
                       int32_t width,
                       int32_t height,
                       int16_t* scratch);
void idct_add_8x8_avx2(uint8_t* dst,
                       int32_t stride,
                       int16_t* coeffs,
                       int32_t width,
                       int32_t height,
                       int16_t* scratch);
void idct_add_16x16_avx2(uint8_t* dst,
                         int32_t stride,
                         int16_t* coeffs,
                         int32_t width,
                         int32_t height,
                         int16_t* scratch);
void idct_add_32x32_avx2(uint8_t* dst,
                         int32_t stride,
                         int16_t* coeffs,
                         int32_t width,
                         int32_t height,
                         int16_t* scratch);
void idct_dc_add_4x4_avx2(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_8x8_avx2(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_16x16_avx2(uint8_t* dst, int32_t stride, int16_t* coeffs);
void idct_dc_add_32x32_avx2(uint8_t* dst, int32_t stride, int16_t* coeffs);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_TRANSFORM_KERNELS_H_
