// Edge kernels of the deblocking filter (H.265 8.7.2.5, 8-bit samples).
// One call filters 8 lines across an edge in two segments of 4 lines, each
// with its own tc (a segment with tc 0 is left unchanged). `pix` is the
// first Q-side sample of line 0 (right of a vertical edge, below a
// horizontal one). Entries 0-3 take skip flags for sides that must not be
// modified (PCM without loop filtering, transquant bypass): one per side
// for luma, one per side and segment for chroma. Entries 4-7 are the same
// filters for edges without excluded sides; with SSE4.2 they are vector
// forms giving the same samples.
#ifndef CODECS_VEXOVC1_DEBLOCK_KERNELS_H_
#define CODECS_VEXOVC1_DEBLOCK_KERNELS_H_

#include <cstdint>

namespace vexovc1 {

using DeblockLumaFlagsFn = void (*)(uint8_t* pix,
                                    int32_t stride,
                                    int32_t beta,
                                    const int32_t* tc,
                                    int32_t no_p,
                                    int32_t no_q);
using DeblockChromaFlagsFn = void (*)(uint8_t* pix,
                                      int32_t stride,
                                      const int32_t* tc,
                                      const uint8_t* no_p,
                                      const uint8_t* no_q);
using DeblockLumaFn = void (*)(uint8_t* pix,
                               int32_t stride,
                               int32_t beta,
                               const int32_t* tc);
using DeblockChromaFn = void (*)(uint8_t* pix,
                                 int32_t stride,
                                 const int32_t* tc);
// Two plain luma calls side by side along one edge: lines 0-7 with
// beta[0], tc[0] and tc[1], lines 8-15 with beta[1], tc[2] and tc[3].
using DeblockLumaPairFn = void (*)(uint8_t* pix,
                                   int32_t stride,
                                   const int32_t* beta,
                                   const int32_t* tc);

struct DeblockKernels {
  DeblockLumaFlagsFn luma_vertical_flags;        // entry 0
  DeblockLumaFlagsFn luma_horizontal_flags;      // entry 1
  DeblockChromaFlagsFn chroma_vertical_flags;    // entry 2
  DeblockChromaFlagsFn chroma_horizontal_flags;  // entry 3
  DeblockLumaFn luma_vertical;                   // entry 4
  DeblockLumaFn luma_horizontal;                 // entry 5
  DeblockChromaFn chroma_vertical;               // entry 6
  DeblockChromaFn chroma_horizontal;             // entry 7
  // Entries 4 and 5 for two calls at once (AVX2), else two calls of them.
  DeblockLumaPairFn luma_vertical_pair;    // entry 8
  DeblockLumaPairFn luma_horizontal_pair;  // entry 9
};

// Fills `table` for bit depth 8 (other depths leave it unchanged), with
// the SSE4.2 forms in entries 4-7 when `cpu_has_sse42` is set and the
// kernel set (`main_kernel_table_kernel_set`) is SSE4.1 or AVX2, and the
// AVX2 forms in entries 8 and 9 when the set is AVX2.
void init_deblocking_kernels(DeblockKernels* table, int32_t bit_depth);

void deblock_luma_vertical_edge_flags_c(uint8_t* pix,
                                        int32_t stride,
                                        int32_t beta,
                                        const int32_t* tc,
                                        int32_t no_p,
                                        int32_t no_q);
void deblock_luma_horizontal_edge_flags_c(uint8_t* pix,
                                          int32_t stride,
                                          int32_t beta,
                                          const int32_t* tc,
                                          int32_t no_p,
                                          int32_t no_q);
void deblock_chroma_vertical_edge_flags_c(uint8_t* pix,
                                          int32_t stride,
                                          const int32_t* tc,
                                          const uint8_t* no_p,
                                          const uint8_t* no_q);
void deblock_chroma_horizontal_edge_flags_c(uint8_t* pix,
                                            int32_t stride,
                                            const int32_t* tc,
                                            const uint8_t* no_p,
                                            const uint8_t* no_q);
void deblock_luma_vertical_edge_c(uint8_t* pix,
                                  int32_t stride,
                                  int32_t beta,
                                  const int32_t* tc);
void deblock_luma_horizontal_edge_c(uint8_t* pix,
                                    int32_t stride,
                                    int32_t beta,
                                    const int32_t* tc);
void deblock_chroma_vertical_edge_c(uint8_t* pix,
                                    int32_t stride,
                                    const int32_t* tc);
void deblock_chroma_horizontal_edge_c(uint8_t* pix,
                                      int32_t stride,
                                      const int32_t* tc);
void deblock_luma_vertical_edge_sse42(uint8_t* pix,
                                      int32_t stride,
                                      int32_t beta,
                                      const int32_t* tc);
void deblock_luma_horizontal_edge_sse42(uint8_t* pix,
                                        int32_t stride,
                                        int32_t beta,
                                        const int32_t* tc);
// Entries 8 and 9: two calls of the portable or SSE4.2 plain kernel, or
// both at once in AVX2. Arguments as for `DeblockLumaPairFn`.
void deblock_luma_vertical_edge_pair_c(uint8_t* pix,
                                       int32_t stride,
                                       const int32_t* beta,
                                       const int32_t* tc);
void deblock_luma_horizontal_edge_pair_c(uint8_t* pix,
                                         int32_t stride,
                                         const int32_t* beta,
                                         const int32_t* tc);
void deblock_luma_vertical_edge_pair_sse42(uint8_t* pix,
                                           int32_t stride,
                                           const int32_t* beta,
                                           const int32_t* tc);
void deblock_luma_horizontal_edge_pair_sse42(uint8_t* pix,
                                             int32_t stride,
                                             const int32_t* beta,
                                             const int32_t* tc);
void deblock_luma_vertical_edge_pair_avx2(uint8_t* pix,
                                          int32_t stride,
                                          const int32_t* beta,
                                          const int32_t* tc);
void deblock_luma_horizontal_edge_pair_avx2(uint8_t* pix,
                                            int32_t stride,
                                            const int32_t* beta,
                                            const int32_t* tc);
void deblock_chroma_vertical_edge_sse42(uint8_t* pix,
                                        int32_t stride,
                                        const int32_t* tc);
void deblock_chroma_horizontal_edge_sse42(uint8_t* pix,
                                          int32_t stride,
                                          const int32_t* tc);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_DEBLOCK_KERNELS_H_
