// The pixel kernels of a decoding context, reached through a record of
// function pointers filled once per picture: the portable forms, and SSE4.1
// or AVX2 forms where the processor has them (identical samples). The record
// keeps the slot order the callers index arithmetically (a kernel of block size
// 2^k at base + k - 2).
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
// Motion-compensation slot signatures. Strides of 8-bit planes count
// bytes, those of 16-bit intermediate blocks count elements.
using McCopyFn = void (*)(uint8_t* dst,
                          int32_t dst_stride,
                          const uint8_t* src,
                          int32_t src_stride,
                          int32_t w,
                          int32_t h);
using McToIntermediateFn = void (*)(int16_t* dst,
                                    int32_t dst_stride,
                                    const uint8_t* src,
                                    int32_t src_stride,
                                    int32_t w,
                                    int32_t h);
using McBiFn = void (*)(uint8_t* dst,
                        int32_t dst_stride,
                        const uint8_t* src,
                        int32_t src_stride,
                        const int16_t* tmp,
                        int32_t tmp_stride,
                        int32_t w,
                        int32_t h);
using McWeightedUniFn = void (*)(uint8_t* dst,
                                 int32_t dst_stride,
                                 const uint8_t* src,
                                 int32_t src_stride,
                                 int32_t w,
                                 int32_t h,
                                 int32_t weight,
                                 int32_t offset,
                                 int32_t log2_denom);
using McWeightedBiCopyFn = void (*)(uint8_t* dst,
                                    int32_t dst_stride,
                                    const uint8_t* src,
                                    int32_t src_stride,
                                    const int16_t* tmp,
                                    int32_t tmp_stride,
                                    int32_t w,
                                    int32_t h,
                                    int32_t w0,
                                    int32_t o0,
                                    int32_t w1,
                                    int32_t o1,
                                    int32_t log2_denom);
using McAverageFn = void (*)(uint8_t* dst,
                             int32_t dst_stride,
                             const uint8_t* src0,
                             int32_t stride0,
                             const uint8_t* src1,
                             int32_t stride1,
                             int32_t w,
                             int32_t h);
using McHvUniFn = void (*)(uint8_t* dst,
                           int32_t dst_stride,
                           const int16_t* src,
                           int32_t src_stride,
                           int32_t w,
                           int32_t h);
using McHvToIntermediateFn = void (*)(int16_t* dst,
                                      int32_t dst_stride,
                                      const int16_t* src,
                                      int32_t src_stride,
                                      int32_t w,
                                      int32_t h);
using McHvBiFn = void (*)(uint8_t* dst,
                          int32_t dst_stride,
                          const int16_t* src,
                          int32_t src_stride,
                          const int16_t* other,
                          int32_t other_stride,
                          int32_t w,
                          int32_t h);
using McChromaFn = void (*)(uint8_t* dst,
                            int32_t dst_stride,
                            const uint8_t* src,
                            int32_t src_stride,
                            int32_t w,
                            int32_t h,
                            int32_t frac);
using McChromaHvFn = void (*)(uint8_t* dst,
                              int32_t dst_stride,
                              const uint8_t* src,
                              int32_t src_stride,
                              int32_t w,
                              int32_t h,
                              int32_t frac_x,
                              int32_t frac_y);
using McChromaBiFn = void (*)(uint8_t* dst,
                              int32_t dst_stride,
                              const uint8_t* src_a,
                              int32_t stride_a,
                              const uint8_t* src_b,
                              int32_t stride_b,
                              int32_t w,
                              int32_t h,
                              int32_t frac_x_a,
                              int32_t frac_y_a,
                              int32_t frac_x_b,
                              int32_t frac_y_b);
using McChromaToIntermediateFn = void (*)(int16_t* dst,
                                          int32_t dst_stride,
                                          const uint8_t* src,
                                          int32_t src_stride,
                                          int32_t w,
                                          int32_t h,
                                          const int16_t* coeffs);
using McChromaHvToIntermediateFn = void (*)(int16_t* dst,
                                            int32_t dst_stride,
                                            const int16_t* src,
                                            int32_t src_stride,
                                            int32_t w,
                                            int32_t h,
                                            const int16_t* coeffs);
using McWeightedChromaFn = void (*)(uint8_t* dst,
                                    int32_t dst_stride,
                                    const uint8_t* src,
                                    int32_t src_stride,
                                    int32_t w,
                                    int32_t h,
                                    int32_t frac,
                                    int32_t weight,
                                    int32_t offset,
                                    int32_t log2_denom);
using McWeightedChromaHvFn = void (*)(uint8_t* dst,
                                      int32_t dst_stride,
                                      const uint8_t* src,
                                      int32_t src_stride,
                                      int32_t w,
                                      int32_t h,
                                      int32_t frac_x,
                                      int32_t frac_y,
                                      int32_t weight,
                                      int32_t offset,
                                      int32_t log2_denom);
using McWeightedBiFn = void (*)(uint8_t* dst,
                                int32_t dst_stride,
                                const uint8_t* src,
                                int32_t src_stride,
                                const int16_t* pred0,
                                int32_t pred0_stride,
                                int32_t w,
                                int32_t h,
                                int32_t w0,
                                int32_t o0,
                                int32_t w1,
                                int32_t o1,
                                int32_t log2_denom,
                                const int16_t* coeffs);
using McWeightedHvUniFn = void (*)(uint8_t* dst,
                                   int32_t dst_stride,
                                   const int16_t* src,
                                   int32_t src_stride,
                                   int32_t w,
                                   int32_t h,
                                   int32_t weight,
                                   int32_t offset,
                                   int32_t log2_denom);
using McWeightedBiHvFn = void (*)(uint8_t* dst,
                                  int32_t dst_stride,
                                  const int16_t* src,
                                  int32_t src_stride,
                                  const int16_t* pred0,
                                  int32_t pred0_stride,
                                  int32_t w,
                                  int32_t h,
                                  int32_t w0,
                                  int32_t o0,
                                  int32_t w1,
                                  int32_t o1,
                                  int32_t log2_denom,
                                  const int16_t* coeffs);

// Two named entries and slots 0 to 81, in the order callers index them:
// a kernel of block size 2^k sits at base + k - 2, one of fraction f at
// base + f - 1.
struct MainKernelTable {
  TransquantBypassAddFn transquant_bypass_add;
  Idst4x4AddFn idst4x4_add;
  TransformSkipAddFn transform_skip_add[4];              // slots 0-3
  IdctAddFn idct_add[4];                                 // slots 4-7
  IdctDcAddFn idct_dc_add[4];                            // slots 8-11
  McCopyFn uni_copy;                                     // slot 12
  McToIntermediateFn copy_to_intermediate;               // slot 13
  McBiFn bi_copy;                                        // slot 14
  McWeightedUniFn weighted_uni_copy;                     // slot 15
  McWeightedBiCopyFn weighted_bi_copy;                   // slot 16
  McAverageFn bi_average_copy;                           // slot 17
  McCopyFn uni_luma_h[3];                                // slots 18-20
  McCopyFn uni_luma_v[3];                                // slots 21-23
  McBiFn bi_luma_h[3];                                   // slots 24-26
  McBiFn bi_luma_v[3];                                   // slots 27-29
  McToIntermediateFn luma_h_to_intermediate[3];          // slots 30-32
  McToIntermediateFn luma_v_to_intermediate[3];          // slots 33-35
  McHvUniFn uni_luma_hv[3];                              // slots 36-38
  McHvToIntermediateFn luma_hv_to_intermediate[3];       // slots 39-41
  McHvBiFn luma_hv_bi[3];                                // slots 42-44
  McChromaFn uni_chroma_h;                               // slot 45
  McChromaFn uni_chroma_v;                               // slot 46
  McChromaHvFn uni_chroma_hv;                            // slot 47
  McChromaBiFn bi_chroma[10];                            // slots 48-57
  McChromaToIntermediateFn chroma_h_to_intermediate;     // slot 58
  McChromaToIntermediateFn chroma_v_to_intermediate;     // slot 59
  McChromaHvToIntermediateFn chroma_hv_to_intermediate;  // slot 60
  McWeightedUniFn weighted_uni_luma_h[3];                // slots 61-63
  McWeightedUniFn weighted_uni_luma_v[3];                // slots 64-66
  McWeightedChromaFn weighted_uni_chroma_h;              // slot 67
  McWeightedChromaFn weighted_uni_chroma_v;              // slot 68
  McWeightedChromaHvFn weighted_uni_chroma_hv;           // slot 69
  McWeightedBiFn weighted_bi_luma_h;                     // slot 70
  McWeightedBiFn weighted_bi_chroma_h[2];                // slots 71-72
  McWeightedBiFn weighted_bi_luma_v;                     // slot 73
  McWeightedBiFn weighted_bi_chroma_v[2];                // slots 74-75
  McWeightedHvUniFn weighted_uni_luma_hv[3];             // slots 76-78
  McWeightedBiHvFn weighted_bi_luma_hv;                  // slot 79
  McWeightedBiHvFn weighted_bi_chroma_hv[2];             // slots 80-81
};

static_assert(sizeof(MainKernelTable) == 84 * sizeof(void (*)()),
              "two named entries and 82 slots");

// The kernel sets the table fills of a decoding context choose from, in
// increasing order: each set uses the vector forms of its own level where
// there are some and those of the levels below for the rest.
enum class KernelSet : int32_t {
  kPortable = 0,  // the portable forms only
  kSse41 = 1,     // SSE4.1 residual and motion-compensation kernels, SSE4.2
                  // deblocking edges
  kAvx2 = 2,      // everything vector, AVX2 where there is an AVX2 form
};

// Test switch: later table fills (main, intra, deblocking, SAO) install no
// set above `ceiling`, whatever the processor offers. Process-wide; the
// default ceiling is kAvx2. Takes effect at the next picture's table fill.
void main_kernel_table_limit_kernel_set(KernelSet ceiling);

// The set the next table fill installs: the ceiling, lowered to what the
// processor offers (`cpu_has_avx2` for kAvx2, `cpu_has_sse42` for kSse41,
// every SSE4.2 processor having SSE4.1).
KernelSet main_kernel_table_kernel_set();

// Test switch: with `force` set the ceiling is kPortable, without it kAvx2.
void main_kernel_table_force_portable(bool force);
// True while the ceiling is kPortable.
bool main_kernel_table_portable_forced();

// Fills `table` for bit depth 8 with the forms of
// `main_kernel_table_kernel_set()`; any other depth leaves it unchanged.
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
