// Portable motion-compensation kernels of the main kernel table: whole-sample
// copies, luma 8-tap and chroma 4-tap filters with 8-bit, bi-prediction or
// 16-bit intermediate output, the second stage of two-dimensional luma
// interpolation, two-reference chroma prediction and explicitly weighted
// prediction. Intermediate samples carry the 8-bit sample scale times 64;
// intermediate strides count 16-bit elements. Every kernel writes exactly
// its width x height block.
#ifndef CODECS_VEXOVC1_MC_KERNELS_H_
#define CODECS_VEXOVC1_MC_KERNELS_H_

#include <cstdint>
#include <type_traits>

#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {

// The interpolation filter rows: luma fractions 1..3 (quarter samples),
// chroma fractions 1..7 (eighth samples).
extern const int16_t luma_filter_coeffs[3][8];
extern const int16_t chroma_filter_coeffs[7][4];

// Fills slots 12 to 81 of `table` with the portable kernels.
void mc_kernels_install(MainKernelTable* table);
// Replaces the whole-sample slots 12 to 17, the luma filter slots 18 to
// 44, the chroma slots 45 to 59 and the weighted slots 61 to 81 with their
// SSE4.1 forms (same samples; they may read up to 8 samples past a row's
// filter footprint). The AVX2 set keeps the SSE4.1 forms of slots 16, 70
// to 75 and 79 to 81.
void mc_kernels_install_sse41(MainKernelTable* table);
// Replaces the whole-sample slots 12 to 15 and 17, the luma filter slots
// 18 to 44 and the chroma slots 45 to 59 with their AVX2 forms (same
// samples; they may read up to 16 samples past a row's filter footprint).
void mc_kernels_install_avx2(MainKernelTable* table);

// Portable forms of the interpolating slot kernels, declared by their slot
// types: luma uni-prediction (slots 18-23), the luma second stage (36-44),
// two-reference chroma (48-57) and weighted luma uni-prediction (61-66,
// 76-78).
std::remove_pointer_t<McCopyFn> uni_luma_h1;
std::remove_pointer_t<McCopyFn> uni_luma_h2;
std::remove_pointer_t<McCopyFn> uni_luma_h3;
std::remove_pointer_t<McCopyFn> uni_luma_v1;
std::remove_pointer_t<McCopyFn> uni_luma_v2;
std::remove_pointer_t<McCopyFn> uni_luma_v3;
std::remove_pointer_t<McHvUniFn> uni_luma_hv1;
std::remove_pointer_t<McHvUniFn> uni_luma_hv2;
std::remove_pointer_t<McHvUniFn> uni_luma_hv3;
std::remove_pointer_t<McHvToIntermediateFn> luma_hv_to_intermediate1;
std::remove_pointer_t<McHvToIntermediateFn> luma_hv_to_intermediate2;
std::remove_pointer_t<McHvToIntermediateFn> luma_hv_to_intermediate3;
std::remove_pointer_t<McHvBiFn> luma_hv_bi1;
std::remove_pointer_t<McHvBiFn> luma_hv_bi2;
std::remove_pointer_t<McHvBiFn> luma_hv_bi3;
std::remove_pointer_t<McChromaBiFn> bi_chroma_full_full;
std::remove_pointer_t<McChromaBiFn> bi_chroma_h_full;
std::remove_pointer_t<McChromaBiFn> bi_chroma_v_full;
std::remove_pointer_t<McChromaBiFn> bi_chroma_hv_full;
std::remove_pointer_t<McChromaBiFn> bi_chroma_h_h;
std::remove_pointer_t<McChromaBiFn> bi_chroma_v_h;
std::remove_pointer_t<McChromaBiFn> bi_chroma_v_v;
std::remove_pointer_t<McChromaBiFn> bi_chroma_hv_h;
std::remove_pointer_t<McChromaBiFn> bi_chroma_hv_v;
std::remove_pointer_t<McChromaBiFn> bi_chroma_hv_hv;
std::remove_pointer_t<McWeightedUniFn> weighted_uni_luma_h1;
std::remove_pointer_t<McWeightedUniFn> weighted_uni_luma_h2;
std::remove_pointer_t<McWeightedUniFn> weighted_uni_luma_h3;
std::remove_pointer_t<McWeightedUniFn> weighted_uni_luma_v1;
std::remove_pointer_t<McWeightedUniFn> weighted_uni_luma_v2;
std::remove_pointer_t<McWeightedUniFn> weighted_uni_luma_v3;
std::remove_pointer_t<McWeightedHvUniFn> weighted_uni_luma_hv1;
std::remove_pointer_t<McWeightedHvUniFn> weighted_uni_luma_hv2;
std::remove_pointer_t<McWeightedHvUniFn> weighted_uni_luma_hv3;
// AVX2 form of slots 49 to 57: one routine that picks the pass structure
// from the four fractions.
std::remove_pointer_t<McChromaBiFn> bi_chroma_avx2;
// SSE4.1 form of slots 49 to 57, in the same way.
std::remove_pointer_t<McChromaBiFn> bi_chroma_sse41;

// Portable forms of the slot kernels, by slot (also used by the tests).
void uni_copy(uint8_t* dst,
              int32_t ds,
              const uint8_t* src,
              int32_t ss,
              int32_t w,
              int32_t h);
void copy_to_intermediate(int16_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h);
void bi_copy(uint8_t* dst,
             int32_t ds,
             const uint8_t* src,
             int32_t ss,
             const int16_t* tmp,
             int32_t ts,
             int32_t w,
             int32_t h);
void weighted_uni_copy(uint8_t* dst,
                       int32_t ds,
                       const uint8_t* src,
                       int32_t ss,
                       int32_t w,
                       int32_t h,
                       int32_t weight,
                       int32_t offset,
                       int32_t log2_denom);
void weighted_bi_copy(uint8_t* dst,
                      int32_t ds,
                      const uint8_t* src,
                      int32_t ss,
                      const int16_t* tmp,
                      int32_t ts,
                      int32_t w,
                      int32_t h,
                      int32_t w0,
                      int32_t o0,
                      int32_t w1,
                      int32_t o1,
                      int32_t log2_denom);
void bi_average_copy(uint8_t* dst,
                     int32_t ds,
                     const uint8_t* src0,
                     int32_t s0,
                     const uint8_t* src1,
                     int32_t s1,
                     int32_t w,
                     int32_t h);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_MC_KERNELS_H_
